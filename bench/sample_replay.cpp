// Recordings played on the built sample game, the whole program in-process
// on the manual clock, as fast as the machine runs it.
//
// Replay: the end-to-end road (tests/e2e/data/road.txt, made by recmake),
// from the title on; updates a second beside the 60 the game needs.
//
// Soak: recmake's random player (clicks, moves, keys, the main menu opened
// and closed) for SV_SOAK_MINUTES of game time (2 unless given; 60 for the
// full hour); once a game minute, in turn, a save through the main menu
// into the scratch slot (the first one, overwritten after it exists) and a
// load of it. Prints the updates run, the loads that ran "Loading", the
// resident memory after the first game minute, at its peak and at the end,
// and every error report shown.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/message_box.h"
#include "engine/script/script_native.h"
#include "engine/platform/text.h"
#include "engine/platform/window.h"
#include "game/save_game.h"
#include "tests/e2e/sample_game.h"
#include "tools/recmake/recording.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_reports;

// "Loading" shows the pointer: its calls count the loads.
int g_pointerCalls = 0;
ScriptNative g_showPointer = nullptr;
ScriptResult counting_show_pointer(CScriptThread* thread, const ScriptArg* args, int32_t count) {
  ++g_pointerCalls;
  return g_showPointer ? g_showPointer(thread, args, count) : ScriptResult{};
}

// The episodes of the soak: the main menu's save (the first row, with yes
// for its overwrite question once the slot exists) and its load, each
// closing what it opened; the sample's layouts place the buttons.
constexpr char kSaveEpisode[] =
    "key esc\nwait 90\nclick 490 424\nwait 90\nclick 300 130\nwait 60\nclick 260 272\nwait 150\n"
    "rclick 320 240\nwait 90\nrclick 320 240\nwait 90\n";
constexpr char kLoadEpisode[] =
    "key esc\nwait 90\nclick 590 424\nwait 90\nclick 300 130\nwait 60\nclick 260 272\nwait 150\n";
int record_box(OsWindow, const char* text, const char*, uint32_t) {
  g_reports.push_back(text ? os_big5_to_utf8(text) : "");
  return IDOK;
}

// kB of the process's resident set now ("VmRSS") or at its peak ("VmHWM").
long status_kb(const char* key) {
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key) + 1);
  return -1;
}

struct Outcome {
  long updates = 0, played = 0;
  double seconds = 0;
  long firstMinuteKb = -1, endKb = -1, peakKb = -1;
  double titleAfterSeconds = -1;
  long newGames = 0;  // returns to the title after the first game  // from the program's start to the title's first update
};

// Plays `road` from the title.
Outcome play(const recmake::Recording& road) {
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!std::getenv("SV_GAME_DIR")) setenv("SV_GAME_DIR", SV_GAME_DIR, 1);
  char pattern[] = "/tmp/svreplay.XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  sample::copy_folder(sample::built_folder(), (dir / "game").string());
  sample::seed_settings((dir / "sv.reg").string());
  {
    std::ofstream out(dir / "road.rec", std::ios::binary);
    const std::string bytes = recmake::to_bytes(road);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const OsMessageBoxHook old = os_set_message_box_hook(record_box);
  const fs::path before = fs::current_path();
  fs::current_path(dir / "game");
  Outcome o;
  long titleUpdates = 0, lastPlayed = -1;
  const auto start = std::chrono::steady_clock::now();
  sample::run({"-window", "-Load", (dir / "road.rec").string()}, [&](sample::ReplayWnd& w) {
    o.updates = w.updates;
    // However the recording goes wrong, the run ends.
    if (w.updates > 2 * static_cast<long>(road.records.size()) + 20000) {
      CProcessManager* pm = GetProcessManager();
      g_reports.push_back("the recording did not end: " + std::to_string(w.RecordsPlayed()) + " played, process " +
                          std::to_string(pm ? pm->GetCurrentNumber() : -1) + ", paused " +
                          std::to_string(w.IsPaused()));
      w.Quit();
      return;
    }
    // On the title (at the start, or after the random player quit to it
    // from the main menu) a new game starts: playback goes on in it.
    if (w.In(PROCESS_TITLE)) {
      if (++titleUpdates == 1 && o.titleAfterSeconds < 0)
        o.titleAfterSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Tried again while the title stays: a box may have been over it.
      if (titleUpdates % 400 == 392) os_inject_mouse_button(w.GetHandle(), 1, true, 320, 312);
      if (titleUpdates % 400 == 394) os_inject_mouse_button(w.GetHandle(), 1, false, 320, 312);
      return;
    }
    if (titleUpdates > 0 && w.In(PROCESS_GAME_PLAY)) {
      if (o.played > 0) ++o.newGames;
      titleUpdates = 0;
    }
    const long played = w.RecordsPlayed();
    if (played == lastPlayed) return;
    lastPlayed = played;
    o.played = played;
    if (played == 60 * 60) o.firstMinuteKb = status_kb("VmRSS:");
    if (played == 1 && !g_showPointer) {
      g_showPointer = scr_get_native(62);
      scr_register_native(62, counting_show_pointer);
    }
    if (played >= static_cast<long>(road.records.size())) w.Quit();
  });
  g_showPointer = nullptr;
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.endKb = status_kb("VmRSS:");
  o.peakKb = status_kb("VmHWM:");
  fs::current_path(before);
  os_set_message_box_hook(old);
  fs::remove_all(dir);
  return o;
}

recmake::Recording road() {
  std::ifstream in(fs::path(SV_SOURCE_DIR) / "tests" / "e2e" / "data" / "road.txt");
  std::stringstream text;
  text << in.rdbuf();
  recmake::Recording r;
  std::string error;
  if (!recmake::parse_script(text.str(), &r, &error)) std::fprintf(stderr, "road: %s\n", error.c_str());
  return r;
}

void BM_ReplayRoad(benchmark::State& state) {
  const recmake::Recording r = road();
  Outcome o;
  for (auto _ : state) o = play(r);
  const double ups = o.seconds > 0 ? o.updates / o.seconds : 0;
  state.counters["updates"] = static_cast<double>(o.updates);
  state.counters["updates_per_s"] = ups;
  state.counters["game_needs_per_s"] = 60;
  state.counters["times_real_time"] = ups / 60;
  state.counters["title_after_ms"] = o.titleAfterSeconds * 1000;
}
BENCHMARK(BM_ReplayRoad)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Soak(benchmark::State& state) {
  const char* minutes = std::getenv("SV_SOAK_MINUTES");
  recmake::SoakOptions options;
  options.updates = 60 * 60 * (minutes ? std::max(1, std::atoi(minutes)) : 2);
  for (const char* episode : {kSaveEpisode, kLoadEpisode}) {
    recmake::Recording e;
    std::string error;
    if (!recmake::parse_script(episode, &e, &error)) std::fprintf(stderr, "episode: %s\n", error.c_str());
    options.episodes.push_back(e);
  }
  const recmake::Recording r = recmake::random_soak(options);
  g_reports.clear();
  g_pointerCalls = 0;
  Outcome o;
  for (auto _ : state) o = play(r);
  state.counters["loads"] = g_pointerCalls;
  state.counters["back_to_title"] = static_cast<double>(o.newGames);
  state.counters["updates"] = static_cast<double>(o.updates);
  state.counters["recorded_played"] = static_cast<double>(o.played);
  state.counters["rss_first_minute_kB"] = static_cast<double>(o.firstMinuteKb);
  state.counters["rss_peak_kB"] = static_cast<double>(o.peakKb);
  state.counters["rss_end_kB"] = static_cast<double>(o.endKb);
  state.counters["error_reports"] = static_cast<double>(g_reports.size());
  state.counters["updates_per_s"] = o.seconds > 0 ? o.updates / o.seconds : 0;
  for (const std::string& r : g_reports) std::fprintf(stderr, "error report: %s\n", r.c_str());
}
BENCHMARK(BM_Soak)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
