// The game idling: SV started in a window on the sample game folder, left
// alone for a warm-up, then the processor time it takes over a measuring span
// read from /proc, as a share of one core. Two rows beside each other: on
// SDL's dummy video driver (no picture at all, the reference) and on a real X
// display (a private Xvfb, where Mesa's software GL draws every presented
// frame). The X server's own share is shown beside the game's.
//
// SV_IDLE_SECONDS sets the measuring span (15 unless given), SV_IDLE_WARMUP the
// warm-up (3). The row is skipped when Xvfb is not installed.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/registry.h"

extern char** environ;

namespace {

double seconds_env(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atof(v) : fallback;
}

// User plus system time of a process, in seconds; negative when it is gone.
double cpu_seconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& e : extraEnv) env.push_back(e);
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// A private X display: Xvfb on the first free number, which it reports.
struct XServer {
  pid_t pid = -1;
  std::string display;
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {},
                &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = pid > 0 ? read(fds[0], buf, sizeof buf - 1) : -1;
    close(fds[0]);
    if (n <= 0) return false;
    display.assign(1, ':');
    display.append(buf, static_cast<size_t>(n));
    while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
    return true;
  }
  ~XServer() { stop(pid); }
};

void BM_IdleGame(benchmark::State& state, bool realDisplay) {
  const double warmup = seconds_env("SV_IDLE_WARMUP", 3), span = seconds_env("SV_IDLE_SECONDS", 15);
  XServer x;
  std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy"};
  if (realDisplay) {
    if (!x.Start()) {
      state.SkipWithError("Xvfb could not start");
      return;
    }
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("DISPLAY=" + x.display);
  } else {
    env.push_back("SDL_VIDEODRIVER=dummy");
  }
  // A store of its own that says the display settings were chosen, so the
  // game starts instead of its settings program.
  const std::string store = std::string(SV_GAME_DIR) + "/idle-bench.reg";
  setenv("SV_REGISTRY", store.c_str(), 1);
  if (OsRegKey* k = os_reg_create_key("Software\\ROZUREZUR\\Selvaris")) {
    uint32_t zero = 0;
    os_reg_set_value(k, "Hardware", REG_DWORD, &zero, 4);
    os_reg_close_key(k);
  }
  env.push_back("SV_REGISTRY=" + store);

  for (auto _ : state) {
    const std::string program = std::string(SV_BIN_DIR) + "/SV";
    if (chdir(SV_GAME_DIR) != 0) {
      state.SkipWithError("no sample game folder");
      return;
    }
    pid_t game = spawn({program, "-window"}, env);
    if (game <= 0) {
      state.SkipWithError("SV could not start");
      return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    const double g0 = cpu_seconds(game), x0 = realDisplay ? cpu_seconds(x.pid) : 0;
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(span));
    const double g1 = cpu_seconds(game), x1 = realDisplay ? cpu_seconds(x.pid) : 0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stop(game);
    if (g0 < 0 || g1 < 0) {
      state.SkipWithError("SV ended early");
      return;
    }
    state.SetIterationTime(wall);
    state.counters["game_core_percent"] = 100 * (g1 - g0) / wall;
    if (realDisplay) state.counters["xserver_core_percent"] = 100 * (x1 - x0) / wall;
  }
  state.SetLabel(realDisplay ? "engine, Xvfb and Mesa" : "reference, dummy video driver");
}

}  // namespace

BENCHMARK_CAPTURE(BM_IdleGame, dummy, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_IdleGame, xvfb, true)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
