// The game idling: SV started in a window on the sample game folder, left
// alone for a warm-up, then the processor time it takes over a measuring span
// read from /proc, as a share of one core. Rows beside each other: the title
// on SDL's dummy video driver (no picture at all, the reference), and the
// title and the village on a real X display (a private Xvfb, with SDL's
// default driver and whatever present path it chooses there). The village is
// reached by clicking New game with xdotool. The X server's own share is
// shown beside the game's.
//
// SV_IDLE_SECONDS sets the measuring span (15 unless given), SV_IDLE_WARMUP the
// warm-up (8: the title takes a few seconds to appear whole). A row fails,
// with the reason, when Xvfb or xdotool is missing or SV did not start.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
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

// The child's environment is this one with `extraEnv` (NAME=value, or NAME=
// alone to leave the name out) in place of what it names.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<std::string> env;
  auto name_of = [](const std::string& e) { return e.substr(0, e.find('=')); };
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const std::string& x : extraEnv) replaced = replaced || name_of(x) == name_of(*e);
    if (!replaced) env.emplace_back(*e);
  }
  for (const std::string& e : extraEnv)
    if (e.find('=') + 1 < e.size()) env.push_back(e);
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

// True while the process runs; one that ended is reaped (a zombie's /proc
// entry would still read as a process that takes no time).
bool running(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

// Runs a command to its end; its first line of output.
std::string run_line(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = spawn(args, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while (pid > 0 && (n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return out.substr(0, out.find('\n'));
}

// A private X display: Xvfb on the first free number, which it writes to
// the pipe once it is ready. The pipe stays open while the server runs: it
// fails when it cannot write the whole number.
struct XServer {
  pid_t pid = -1;
  int readEnd = -1;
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
    readEnd = fds[0];
    if (pid <= 0) return false;
    // Up to the newline, for at most ten seconds.
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p = {readEnd, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char c;
      if (read(readEnd, &c, 1) != 1) break;
      number += c;
    }
    if (number.find('\n') == std::string::npos) return false;
    number.pop_back();
    display = ":" + number;
    return true;
  }
  ~XServer() {
    stop(pid);
    if (readEnd >= 0) close(readEnd);
  }
};

enum class Where { Title, Village };

void BM_IdleGame(benchmark::State& state, bool realDisplay, Where where) {
  const double warmup = seconds_env("SV_IDLE_WARMUP", 8), span = seconds_env("SV_IDLE_SECONDS", 15);
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "main_loop_idle: %s\n", why.c_str());
    state.SkipWithError(why.c_str());
  };
  XServer x;
  std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy"};
  if (realDisplay) {
    if (!x.Start()) return fail("Xvfb could not start (is it installed?)");
    // SDL's own choice of driver on that display, as a player's.
    env.push_back("SDL_VIDEODRIVER=");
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
    if (chdir(SV_GAME_DIR) != 0) return fail("no sample game folder at " + std::string(SV_GAME_DIR));
    pid_t game = spawn({program, "-window"}, env);
    if (game <= 0) return fail("SV could not be started");
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    if (!running(game)) return fail("SV ended before the measuring began: it did not start");
    if (realDisplay) {
      const std::vector<std::string> xenv = {"DISPLAY=" + x.display};
      const std::string window =
          run_line({"xdotool", "search", "--pid", std::to_string(game)}, xenv);
      if (window.empty()) {
        stop(game);
        return fail("SV runs but has no window on the display");
      }
      if (where == Where::Village) {
        // New game, the title's first button, then the stage's arrival.
        run_line({"xdotool", "mousemove", "--window", window, "320", "312", "click", "1"}, xenv);
        std::this_thread::sleep_for(std::chrono::seconds(6));
      }
    }
    const double g0 = cpu_seconds(game), x0 = realDisplay ? cpu_seconds(x.pid) : 0;
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(span));
    const bool stillRunning = running(game);
    const double g1 = cpu_seconds(game), x1 = realDisplay ? cpu_seconds(x.pid) : 0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stop(game);
    if (!stillRunning || g0 < 0 || g1 < 0) return fail("SV ended while it was measured");
    state.SetIterationTime(wall);
    state.counters["game_core_percent"] = 100 * (g1 - g0) / wall;
    if (realDisplay) state.counters["xserver_core_percent"] = 100 * (x1 - x0) / wall;
  }
  state.SetLabel(realDisplay ? (where == Where::Title ? "title, Xvfb, default driver"
                                                      : "village, Xvfb, default driver")
                             : "title, reference, dummy video driver");
}

}  // namespace

BENCHMARK_CAPTURE(BM_IdleGame, dummy_title, false, Where::Title)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_IdleGame, xvfb_title, true, Where::Title)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_IdleGame, xvfb_village, true, Where::Village)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
