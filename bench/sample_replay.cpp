// Recordings played on the built sample game, the whole program in-process
// on the manual clock, as fast as the machine runs it.
//
// Replay: the end-to-end road (tests/e2e/data/road.txt, made by recmake),
// from the title on; updates a second beside the 60 the game needs.
//
// Soak: recmake's soak player for SV_SOAK_MINUTES of game time (2 unless
// given; 60 for the full hour), counted in records played on the map and
// in fights alike. The player is told before each record what the game
// shows, and its record goes into the recording the game plays ("-Load")
// just before the game reads it: on the map it plays at random, in a fight
// it plays the party's turns to the fight's end (attacks, or escape and
// retreat), and once a game minute, when the map is calm, it saves through
// the main menu into the scratch slot (the first one, overwritten after it
// exists) and loads it again. Prints the saves and loads scheduled and
// those that ran (a save file written during the save, "Loading" run during
// the load), the fights met, won, left and lost, the records played in
// fights and on the map, the resident memory after the first game minute,
// at its peak and at the end, and every error report shown. The peak is the
// highest resident set seen, sampled once a game second as well as read at
// the end: the kernel's own high-water mark is updated lazily and can read
// below a figure seen earlier.
//
// The soak fails (an error row, and the program exits with 1) when it ends
// before its time, when fewer than nine tenths of the scheduled saves or of
// the scheduled loads ran, or when the resident set, sampled after the
// first game minute, grew by more than a tenth over its size then.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_play_process.h"
#include "battle/battle.h"
#include "battle/core/battle.h"
#include "battle/core/battle_result.h"
#include "battle/core/battlefield.h"
#include "battle/core/handover.h"
#include "battle/hud/battle_hud.h"
#include "battle/hud/fight_menu.h"
#include "battle/units/party_unit.h"
#include "engine/platform/message_box.h"
#include "engine/script/script_module.h"
#include "engine/script/script_native.h"
#include "engine/script/script_thread.h"
#include "engine/platform/text.h"
#include "engine/platform/window.h"
#include "game/map_object.h"
#include "game/save_game.h"
#include "game/tables_combat.h"
#include "game/world.h"
#include "ui/dialogue_window.h"
#include "ui/message_box.h"
#include "ui/window.h"
#include "tests/e2e/sample_game.h"
#include "tools/recmake/recording.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_reports;
bool g_failed = false;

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

// The game's battle host with two additions: every battle update that takes
// a record of the recording is seen by `beforeRecord` and `afterRecord`, as
// the map's updates are by the replay's hook, and `stop` ends the fight and
// the game at once. A fight runs its own loop, where the replay's hook is
// not called, so without it the recording could run out inside a fight that
// then waits for input for ever.
class WatchedBattleHost final : public CBattleHost {
 public:
  explicit WatchedBattleHost(CBattleHost* real) : real_(real) {}
  std::function<void()> beforeRecord, afterRecord;
  bool stop = false;
  long fights = 0, fightUpdates = 0;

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
    if (newUpdate && beforeRecord) beforeRecord();
    real_->RecordOrPlayBattleInput(newUpdate);
    if (!newUpdate) return;
    ++fightUpdates;
    if (afterRecord) afterRecord();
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
};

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

// A copy of the built sample game made the current folder, with its
// settings seeded and the error boxes counted; removed again, with what the
// game wrote into it, at the end.
class PlayFolder {
 public:
  PlayFolder() {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!std::getenv("SV_GAME_DIR")) setenv("SV_GAME_DIR", SV_GAME_DIR, 1);
    char pattern[] = "/tmp/svreplay.XXXXXX";
    dir_ = mkdtemp(pattern);
    sample::copy_folder(sample::built_folder(), (dir_ / "game").string());
    sample::seed_settings((dir_ / "sv.reg").string());
    oldBox_ = os_set_message_box_hook(record_box);
    before_ = fs::current_path();
    fs::current_path(dir_ / "game");
  }
  ~PlayFolder() {
    fs::current_path(before_);
    os_set_message_box_hook(oldBox_);
    fs::remove_all(dir_);
  }
  PlayFolder(const PlayFolder&) = delete;
  PlayFolder& operator=(const PlayFolder&) = delete;

  fs::path Recording() const { return dir_ / "road.rec"; }
  // When a save file last changed, the oldest time when there is none.
  fs::file_time_type NewestSave() const {
    fs::file_time_type newest = fs::file_time_type::min();
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir_ / "game", ec), end; !ec && it != end; it.increment(ec)) {
      std::string ext = it->path().extension().string();
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (ext == ".sav" && it->is_regular_file()) newest = std::max(newest, it->last_write_time());
    }
    return newest;
  }

 private:
  fs::path dir_, before_;
  OsMessageBoxHook oldBox_ = nullptr;
};

// The title: a new game starts, tried again while the title stays (a box
// may have been over it). Returns true while the title is up.
struct TitleDoor {
  long updates = 0;
  bool Pass(sample::ReplayWnd& w) {
    if (!w.In(PROCESS_TITLE)) return false;
    ++updates;
    if (updates % 400 == 392) os_inject_mouse_button(w.GetHandle(), 1, true, 320, 312);
    if (updates % 400 == 394) os_inject_mouse_button(w.GetHandle(), 1, false, 320, 312);
    return true;
  }
};

// However the recording goes wrong, the run ends.
bool overran(sample::ReplayWnd& w, long records) {
  if (w.updates <= 2 * records + 20000) return false;
  CProcessManager* pm = GetProcessManager();
  g_reports.push_back("the recording did not end: " + std::to_string(w.RecordsPlayed()) + " played, process " +
                      std::to_string(pm ? pm->GetCurrentNumber() : -1) + ", paused " +
                      std::to_string(w.IsPaused()));
  w.Quit();
  return true;
}

struct ReplayOutcome {
  long updates = 0;
  double seconds = 0;
  double titleAfterSeconds = -1;  // from the program's start to the title's first update
};

ReplayOutcome replay(const recmake::Recording& road) {
  PlayFolder folder;
  {
    std::ofstream out(folder.Recording(), std::ios::binary);
    const std::string bytes = recmake::to_bytes(road);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ReplayOutcome o;
  TitleDoor title;
  const long records = static_cast<long>(road.records.size());
  const auto start = std::chrono::steady_clock::now();
  sample::run({"-window", "-Load", folder.Recording().string()}, [&](sample::ReplayWnd& w) {
    o.updates = w.updates;
    if (overran(w, records)) return;
    if (title.Pass(w)) {
      if (title.updates == 1)
        o.titleAfterSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      return;
    }
    if (w.RecordsPlayed() >= records) w.Quit();
  });
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
  ReplayOutcome o;
  for (auto _ : state) o = replay(r);
  const double ups = o.seconds > 0 ? o.updates / o.seconds : 0;
  state.counters["updates"] = static_cast<double>(o.updates);
  state.counters["updates_per_s"] = ups;
  state.counters["game_needs_per_s"] = 60;
  state.counters["times_real_time"] = ups / 60;
  state.counters["title_after_ms"] = o.titleAfterSeconds * 1000;
}
BENCHMARK(BM_ReplayRoad)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---------------------------------------------------------------- the soak

// The episodes of the soak: the main menu's save (the first row, with yes
// for its overwrite question once the slot exists) and its load, each
// closing what it opened; the sample's layouts place the buttons.
constexpr char kSaveEpisode[] =
    "key esc\nwait 90\nclick 490 424\nwait 90\nclick 300 130\nwait 60\nclick 260 272\nwait 150\n"
    "rclick 320 240\nwait 90\nrclick 320 240\nwait 90\n";
constexpr char kLoadEpisode[] =
    "key esc\nwait 90\nclick 590 424\nwait 90\nclick 300 130\nwait 60\nclick 260 272\nwait 150\n";
enum { kSave = 0, kLoad = 1 };

// What the map shows the player.
recmake::Sight map_sight() {
  recmake::Sight s;
  const CGamePlayProcess* g = g_gamePlayProcess;
  CWorld* world = GetWorld();
  const CMapObject* leader = world ? world->GetLeader() : nullptr;
  const CDialogueWindow* dialogue = g ? g->GetDialogueWindow() : nullptr;
  s.windowOpen = HasFocusWindow() || (dialogue && dialogue->IsOpen()) || (g && g->IsShopOpen());
  // A question closes only on an answer: "no".
  if (CTopWindow* top = GetFocusWindow())
    for (const CWindow* child : top->GetChildren())
      if (child->GetCommandId() == CMD_NO) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        child->GetScreenRect(&x, &y, &w, &h);
        s.closer = true;
        s.closerX = x + w / 2;
        s.closerY = y + h / 2;
      }
  s.calm = g && !s.windowOpen && !g->IsFightPending() && !g->IsChangingStage() && !g->IsFrozen() &&
           !g->IsInputLocked() && leader && leader->IsStanding();
  return s;
}

// Where a cell's centre shows, when a click there lands on that cell and
// not on the command menu's rows.
bool cell_on_screen(const CBattleField* field, int32_t cx, int32_t cy, int* x, int* y) {
  float centre[3];
  int32_t sx = 0, sy = 0, hx = 0, hy = 0;
  if (!CellCenter(cx, cy, centre) || !field->ProjectToScreen(centre, &sx, &sy)) return false;
  if (sx < 0 || sx > 639 || sy < 0 || sy > 479 || (sx < 160 && sy >= 340)) return false;
  if (!field->ScreenToCell(sx, sy, &hx, &hy) || hx != cx || hy != cy) return false;
  *x = sx;
  *y = sy;
  return true;
}

float ground_distance(float x0, float z0, float x1, float z1) {
  return std::sqrt((x1 - x0) * (x1 - x0) + (z1 - z0) * (z1 - z0));
}

// What a fight shows the player: the turn of the acting party member, its
// foe (the nearest enemy standing) and where it may walk toward it.
struct FightWatch {
  const CBattleUnit* lastActive = nullptr;
  int turn = 0;
};
recmake::Sight fight_sight(FightWatch& watch) {
  using Ask = recmake::Sight::Ask;
  recmake::Sight s;
  s.fight = true;
  CBattle* b = g_battle;
  if (!b || !b->m_field) return s;
  if (b->m_ending) {
    if (dynamic_cast<CBattleResult*>(b->m_listeners)) s.ask = Ask::kResults;
    return s;
  }
  auto* unit = dynamic_cast<CPartyUnit*>(b->m_activeUnit);
  if (b->m_activeUnit != watch.lastActive) {
    watch.lastActive = b->m_activeUnit;
    if (unit) ++watch.turn;
  }
  s.turn = watch.turn;
  if (!unit || !unit->m_acting || unit->m_walking || (unit->GetStatus() & STATUS_CONFUSION)) return s;
  const CBattleField* field = b->m_field;

  CBattleUnit* foe = nullptr;
  for (int32_t i = 0; i < kBattleUnitSlots; ++i) {
    CBattleUnit* u = b->GetUnit(i);
    if (u && u->IsEnemy() && !(u->GetStatus() & STATUS_DEATH) &&
        (!foe || unit->GroundDistance(u) < unit->GroundDistance(foe)))
      foe = u;
  }
  float foeCentre[3];
  if (foe && CellCenter(foe->m_cellX, foe->m_cellY, foeCentre)) {
    s.foe = cell_on_screen(field, foe->m_cellX, foe->m_cellY, &s.foeX, &s.foeY);
    // The attack's reach as the menu sets it from the weapon.
    const WeaponRecord* w = unit->m_weapon ? unit->m_weapon->m_record : nullptr;
    const float reach = unit->m_turnState == 3 ? unit->m_range : w ? w->Distance * 100.0f + 50 : 150;
    s.foeInReach = ground_distance(unit->m_x, unit->m_z, foeCentre[0], foeCentre[2]) <= reach;
  }

  if (unit->m_turnState == 3 && unit->m_targetCount == -1) {
    s.ask = Ask::kTarget;
    return s;
  }
  if (unit->m_turnState != 1 || !b->m_menu || !b->m_menu->m_active) return s;
  if (b->m_menu->m_listPicture && b->m_menu->m_listPicture->m_visible) {
    s.ask = Ask::kBack;
    return s;
  }
  s.ask = Ask::kCommand;
  for (int32_t i = 0; i < std::min(unit->m_commandCount, 6); ++i) {
    if (!unit->m_commandEnabled[i]) continue;
    switch (unit->m_commands[i]) {
      case COMMAND_ATTACK: s.attack = i; break;
      case COMMAND_DEFEND: s.defend = i; break;
      case COMMAND_ESCAPE: s.leave[0] = i; break;
      case COMMAND_RETREAT: s.leave[1] = i; break;
      default: break;
    }
  }
  // One walk a turn, from where the turn began, to the free cell of the
  // move ring nearest the foe.
  const CAreaRing* ring = field->m_moveRing;
  if (!s.foe || s.foeInReach || !unit->m_canMove || !ring || !ring->m_active ||
      unit->m_cellX != unit->m_turnStartX || unit->m_cellY != unit->m_turnStartY)
    return s;
  float best = ground_distance(unit->m_x, unit->m_z, foeCentre[0], foeCentre[2]);
  for (int32_t cy = 0; cy < kFieldCells; ++cy)
    for (int32_t cx = 0; cx < kFieldCells; ++cx) {
      float c[3];
      if (field->GetCell(cx, cy) != kFreeCell || !CellCenter(cx, cy, c) || !ring->Contains(c[0], c[1], c[2]))
        continue;
      const float d = ground_distance(c[0], c[2], foeCentre[0], foeCentre[2]);
      int x = 0, y = 0;
      if (d < best && cell_on_screen(field, cx, cy, &x, &y)) {
        best = d;
        s.step = true;
        s.stepX = x;
        s.stepY = y;
      }
    }
  return s;
}

struct SoakOutcome {
  long updates = 0, played = 0, fightRecords = 0;
  double seconds = 0;
  long savesScheduled = 0, savesRun = 0, loadsScheduled = 0, loadsRun = 0;
  long fights = 0, won = 0, left = 0, lost = 0;
  long newGames = 0;  // returns to the title after the first game
  long firstMinuteKb = -1, laterPeakKb = -1, peakKb = -1, endKb = -1;
};

SoakOutcome soak(const recmake::SoakOptions& options) {
  PlayFolder folder;
  // The recording grows a record at a time, each written just before the
  // game reads it.
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(folder.Recording().c_str(), "wb"), std::fclose);
  recmake::SoakPlayer player(options);
  std::vector<signed char> episodeOf;  // of each record written
  long written = 0;
  const long total = options.updates;

  SoakOutcome o;
  TitleDoor title;
  FightWatch fightWatch;
  sample::ReplayWnd* replay = nullptr;
  std::unique_ptr<WatchedBattleHost> watched;
  long lastPlayed = -1, judged = 0;
  bool everPlayed = false;

  auto feed = [&](const recmake::Sight& sight) {
    if (!replay || !out || written != replay->RecordsPlayed() || written >= total) return;
    recmake::Recording one;
    one.records.push_back(player.Next(sight));
    const std::string bytes = recmake::to_bytes(one);
    std::fwrite(bytes.data(), 1, bytes.size(), out.get());
    std::fflush(out.get());
    episodeOf.push_back(static_cast<signed char>(player.Episode()));
    ++written;
  };

  // The episode the next record belongs to; at the end of a save or a load,
  // whether it did its work.
  int episode = -1;
  fs::file_time_type savedBefore;
  int loadingBefore = 0;
  auto close_episode = [&] {
    if (episode == kSave && folder.NewestSave() > savedBefore) ++o.savesRun;
    if (episode == kLoad && g_loadingRuns > loadingBefore) ++o.loadsRun;
  };
  auto track = [&](long next) {
    const int now = next < written ? episodeOf[next] : -1;
    if (now == episode) return;
    close_episode();
    episode = now;
    g_inLoadEpisode = episode == kLoad;
    if (episode == kSave) savedBefore = folder.NewestSave();
    loadingBefore = g_loadingRuns;
  };

  // Each record played, on the map or in a fight: the memory and the end.
  auto played = [&](long p) {
    if (p == lastPlayed) return;
    lastPlayed = p;
    o.played = p;
    if (p == 60 * 60) o.firstMinuteKb = status_kb("VmRSS:");
    if (p % 60 == 0) {
      const long now = status_kb("VmRSS:");
      o.peakKb = std::max({o.peakKb, now, status_kb("VmHWM:")});
      if (p > 60 * 60) o.laterPeakKb = std::max(o.laterPeakKb, now);
    }
    if (p >= total) {
      replay->Quit();
      if (watched) watched->stop = true;
    }
  };

  const auto start = std::chrono::steady_clock::now();
  sample::run({"-window", "-Load", folder.Recording().string()}, [&](sample::ReplayWnd& w) {
    replay = &w;
    o.updates = w.updates;
    if (overran(w, total)) return;
    if (title.Pass(w)) return;
    if (!w.In(PROCESS_GAME_PLAY)) return;
    if (title.updates > 0) {
      if (everPlayed) ++o.newGames;
      title.updates = 0;
    }
    everPlayed = true;
    if (!g_showPointer) {
      g_showPointer = scr_get_native(62);
      scr_register_native(62, counting_show_pointer);
    }
    if (!watched && GetBattleHost()) {
      watched = std::make_unique<WatchedBattleHost>(GetBattleHost());
      watched->beforeRecord = [&] {
        feed(fight_sight(fightWatch));
        track(replay->RecordsPlayed());
      };
      watched->afterRecord = [&] {
        if (replay->RecordsPlayed() > lastPlayed) ++o.fightRecords;
        played(replay->RecordsPlayed());
      };
      SetBattleHost(watched.get());
    }
    // A fight just over: how it ended.
    if (watched && watched->fights > judged && !IsInBattle() && g_battle) {
      judged = watched->fights;
      ++(g_battle->m_result == 0 ? o.lost : g_battle->m_escaped ? o.left : o.won);
    }
    if (g_gamePlayProcess && !g_gamePlayProcess->IsFightPending()) feed(map_sight());
    track(w.RecordsPlayed());
    played(w.RecordsPlayed());
  });
  close_episode();
  if (watched) {
    o.fights = watched->fights;
    o.updates += watched->fightUpdates;  // a fight's updates are the game's too
    if (GetBattleHost() == watched.get()) SetBattleHost(nullptr);
  }
  g_showPointer = nullptr;
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.endKb = status_kb("VmRSS:");
  o.peakKb = std::max({o.peakKb, o.endKb, status_kb("VmHWM:")});
  o.laterPeakKb = std::max(o.laterPeakKb, o.endKb);
  // Both episodes come due each period.
  o.savesScheduled = o.loadsScheduled = player.Scheduled() / 2;
  return o;
}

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
  g_reports.clear();
  g_loadingRuns = g_otherLoadingRuns = 0;
  SoakOutcome o;
  for (auto _ : state) o = soak(options);
  const long mapRecords = o.played - o.fightRecords;
  const double growth =
      o.firstMinuteKb > 0 ? 100.0 * static_cast<double>(o.laterPeakKb - o.firstMinuteKb) / o.firstMinuteKb : 0;
  state.counters["saves_scheduled"] = static_cast<double>(o.savesScheduled);
  state.counters["saves"] = static_cast<double>(o.savesRun);
  state.counters["loads_scheduled"] = static_cast<double>(o.loadsScheduled);
  state.counters["loads"] = static_cast<double>(o.loadsRun);
  state.counters["loads_by_random_play"] = g_otherLoadingRuns;
  state.counters["back_to_title"] = static_cast<double>(o.newGames);
  state.counters["fights"] = static_cast<double>(o.fights);
  state.counters["fights_won"] = static_cast<double>(o.won);
  state.counters["fights_left"] = static_cast<double>(o.left);
  state.counters["fights_lost"] = static_cast<double>(o.lost);
  state.counters["records_in_fights"] = static_cast<double>(o.fightRecords);
  state.counters["records_on_map"] = static_cast<double>(mapRecords);
  state.counters["updates"] = static_cast<double>(o.updates);
  state.counters["recorded_played"] = static_cast<double>(o.played);
  state.counters["rss_first_minute_kB"] = static_cast<double>(o.firstMinuteKb);
  state.counters["rss_peak_kB"] = static_cast<double>(o.peakKb);
  state.counters["rss_end_kB"] = static_cast<double>(o.endKb);
  state.counters["rss_growth_pct"] = growth;
  state.counters["error_reports"] = static_cast<double>(g_reports.size());
  state.counters["updates_per_s"] = o.seconds > 0 ? o.updates / o.seconds : 0;
  for (const std::string& r : g_reports) std::fprintf(stderr, "error report: %s\n", r.c_str());
  // The figures again as lines: an error row shows no counters.
  std::printf("soak: %ld records played, %ld on the map and %ld in fights\n", o.played, mapRecords, o.fightRecords);
  std::printf("soak: saves %ld of %ld scheduled ran, loads %ld of %ld\n", o.savesRun, o.savesScheduled, o.loadsRun,
              o.loadsScheduled);
  std::printf("soak: fights %ld met, %ld won, %ld left, %ld lost; %ld returns to the title\n", o.fights, o.won,
              o.left, o.lost, o.newGames);
  std::printf("soak: resident kB after the first minute %ld, peak %ld, end %ld (%+.1f%% after the first minute)\n",
              o.firstMinuteKb, o.peakKb, o.endKb, growth);

  std::string why;
  if (o.played < options.updates) why += "the soak ended early; ";
  if (o.savesRun * 10 < o.savesScheduled * 9) why += "fewer than nine tenths of the saves ran; ";
  if (o.loadsRun * 10 < o.loadsScheduled * 9) why += "fewer than nine tenths of the loads ran; ";
  if (o.firstMinuteKb > 0 && growth > 10) why += "the resident set grew by more than 10% after the first minute; ";
  if (!why.empty()) {
    why.resize(why.size() - 2);
    std::printf("soak: FAILED: %s\n", why.c_str());
    g_failed = true;
    state.SkipWithError(why.c_str());
  }
}
BENCHMARK(BM_Soak)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_failed ? 1 : 0;
}
