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
// load of it. An episode is played from the map: the random player may have
// left a window open (the main menu, a question, a message), which would take
// the episode's keys and clicks, so whatever is open is closed as it starts.
// The random player walks into fights too, which take a record an update as
// the map does; the run ends where the recording does, in a fight or not.
// Prints the updates run (the map's and the fights'), the fights begun, the
// records played in them and the episodes that began in one (whose keys the
// fight took), the load episodes the recording holds beside the
// runs of "Loading" (the script a load ends with) in them and, apart, those
// the random player's own clicks brought about, the resident memory after
// the first game minute, at its peak and at the end, and every error report
// shown. The peak is the highest resident set seen, sampled once a game
// second as well as read at the end: the kernel's own high-water mark is
// updated lazily and can read below a figure seen earlier.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "engine/platform/message_box.h"
#include "engine/script/script_module.h"
#include "engine/script/script_native.h"
#include "engine/script/script_thread.h"
#include "engine/platform/text.h"
#include "engine/platform/window.h"
#include "game/save_game.h"
#include "ui/window.h"
#include "tests/e2e/sample_game.h"
#include "tools/recmake/recording.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_reports;

// "Loading" shows the pointer: its calls from that script count the loads
// (a new game's start shows it too, from another script).
// Runs inside a load episode count apart from those the random player's own
// clicks bring about.
int g_loadingRuns = 0, g_otherLoadingRuns = 0;
bool g_inLoadEpisode = false;
ScriptNative g_showPointer = nullptr;
ScriptResult counting_show_pointer(CScriptThread* thread, const ScriptArg* args, int32_t count) {
  if (thread && thread->function && thread->function->name && std::strcmp(thread->function->name, "Loading") == 0)
    ++(g_inLoadEpisode ? g_loadingRuns : g_otherLoadingRuns);
  return g_showPointer ? g_showPointer(thread, args, count) : ScriptResult{};
}

// An episode's first record and its length.
struct Span {
  long start, length;
  bool operator<(const Span& o) const { return start < o.start; }
};

// Where each of the episodes starts in a recording that holds them whole:
// they are appended record for record, and the random player's records never
// repeat one.
std::vector<Span> episode_spans(const recmake::Recording& r, const recmake::Recording& episode) {
  std::vector<Span> out;
  const auto& e = episode.records;
  if (e.empty()) return out;
  for (size_t i = 0; i + e.size() <= r.records.size(); ++i) {
    bool same = true;
    for (size_t j = 0; j < e.size() && same; ++j) same = std::memcmp(&r.records[i + j], &e[j], sizeof e[j]) == 0;
    if (same) out.push_back({static_cast<long>(i), static_cast<long>(e.size())});
  }
  return out;
}

// The game's battle host with one addition: every battle update that takes
// a record of the recording is seen by `onRecord`, as the map's updates are
// by the replay's hook, and `stop` ends the fight and the game at once. A
// fight runs its own loop, where the replay's hook is not called, so without
// it the recording could run out inside a fight that then waits for input
// for ever.
class WatchedBattleHost final : public CBattleHost {
 public:
  WatchedBattleHost(CBattleHost* real, std::function<void()> onRecord) : real_(real), onRecord_(std::move(onRecord)) {}
  bool stop = false;
  long fights = 0, fightRecords = 0;

  CDisplay* GetDisplay() override { return real_->GetDisplay(); }
  OsWindowRec* GetWindowHandle() override { return real_->GetWindowHandle(); }
  bool IsQuitting() override { return stop || real_->IsQuitting(); }
  bool IsActive() override { return real_->IsActive(); }
  bool IsFullScreen() override { return real_->IsFullScreen(); }
  bool IsCheatMode() override { return real_->IsCheatMode(); }
  bool IsDebugMode() override { return real_->IsDebugMode(); }
  int32_t GetMagicEffect() override { return real_->GetMagicEffect(); }
  int32_t GetBattleInterlace() override { return real_->GetBattleInterlace(); }
  int32_t GetBattleShadow() override { return real_->GetBattleShadow(); }
  int32_t GetBattleScene() override { return real_->GetBattleScene(); }
  void RecordOrPlayBattleInput(bool newUpdate) override {
    real_->RecordOrPlayBattleInput(newUpdate);
    if (!newUpdate) return;
    ++fightRecords;
    onRecord_();
  }
  void PlayMusic(const char* name, int32_t loop, int32_t fadeSteps) override {
    real_->PlayMusic(name, loop, fadeSteps);
  }
  void FadeOutMusic(int32_t steps) override { real_->FadeOutMusic(steps); }
  void UpdateMusicFade() override { real_->UpdateMusicFade(); }
  int32_t GetFightArea() override {
    ++fights;  // asked once as each fight is set up
    return real_->GetFightArea();
  }
  int32_t GetFightMonsterGroup() override { return real_->GetFightMonsterGroup(); }
  int32_t GetFightFlags() override { return real_->GetFightFlags(); }

 private:
  CBattleHost* real_;
  std::function<void()> onRecord_;
};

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
  double titleAfterSeconds = -1;  // from the program's start to the title's first update
  long newGames = 0;              // returns to the title after the first game
  // Fights begun, records played inside them, and soak episodes that began
  // inside one.
  long fights = 0, fightRecords = 0, episodesInFights = 0, loadsInFights = 0;
};

// Plays `road` from the title; at the start of each of the episodes any open
// window is closed first, and g_inLoadEpisode tells whether a load episode is
// being played.
Outcome play(const recmake::Recording& road, const std::vector<Span>& episodes = {},
             const std::vector<Span>& loads = {}) {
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
  sample::ReplayWnd* replay = nullptr;
  std::unique_ptr<WatchedBattleHost> watched;
  // Each record played, on the map or in a fight: the counters, the
  // episodes and the end of the recording.
  auto record = [&](sample::ReplayWnd& w, long played) {
    lastPlayed = played;
    o.played = played;
    if (played == 60 * 60) o.firstMinuteKb = status_kb("VmRSS:");
    if (played % 60 == 0) o.peakKb = std::max({o.peakKb, status_kb("VmRSS:"), status_kb("VmHWM:")});
    g_inLoadEpisode = std::any_of(loads.begin(), loads.end(),
                                  [played](const Span& e) { return played >= e.start && played < e.start + e.length; });
    if (played >= static_cast<long>(road.records.size())) w.Quit();
  };
  const auto start = std::chrono::steady_clock::now();
  sample::run({"-window", "-Load", (dir / "road.rec").string()}, [&](sample::ReplayWnd& w) {
    replay = &w;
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
    record(w, played);
    if (std::binary_search(episodes.begin(), episodes.end(), Span{played, 0}) && HasFocusWindow()) CloseAllWindows();
    if (played == 1 && !g_showPointer) {
      g_showPointer = scr_get_native(62);
      scr_register_native(62, counting_show_pointer);
    }
    if (played == 1 && !watched && GetBattleHost()) {
      watched = std::make_unique<WatchedBattleHost>(GetBattleHost(), [&] {
        const long p = replay ? replay->RecordsPlayed() : 0;
        if (p == lastPlayed) return;
        // An episode that starts in a fight plays its keys and clicks into
        // the fight instead of the main menu.
        if (std::binary_search(episodes.begin(), episodes.end(), Span{p, 0})) ++o.episodesInFights;
        if (std::binary_search(loads.begin(), loads.end(), Span{p, 0})) ++o.loadsInFights;
        record(*replay, p);
        if (replay->IsQuitting()) watched->stop = true;
      });
      SetBattleHost(watched.get());
    }
  });
  if (watched) {
    o.fights = watched->fights;
    o.fightRecords = watched->fightRecords;
    o.updates += o.fightRecords;  // a fight's updates are the game's too
    if (GetBattleHost() == watched.get()) SetBattleHost(nullptr);
  }
  g_showPointer = nullptr;
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.endKb = status_kb("VmRSS:");
  o.peakKb = std::max({o.peakKb, o.endKb, status_kb("VmHWM:")});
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
  std::vector<Span> all = episode_spans(r, options.episodes[0]);
  const std::vector<Span> loads = episode_spans(r, options.episodes[1]);
  all.insert(all.end(), loads.begin(), loads.end());
  std::sort(all.begin(), all.end());
  g_reports.clear();
  g_loadingRuns = g_otherLoadingRuns = 0;
  Outcome o;
  for (auto _ : state) o = play(r, all, loads);
  state.counters["loads_scheduled"] = static_cast<double>(loads.size());
  state.counters["loads"] = g_loadingRuns;
  state.counters["loads_by_random_play"] = g_otherLoadingRuns;
  state.counters["back_to_title"] = static_cast<double>(o.newGames);
  state.counters["fights"] = static_cast<double>(o.fights);
  state.counters["records_in_fights"] = static_cast<double>(o.fightRecords);
  state.counters["episodes_in_fights"] = static_cast<double>(o.episodesInFights);
  state.counters["loads_scheduled_in_fights"] = static_cast<double>(o.loadsInFights);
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
