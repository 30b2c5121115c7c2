// The process manager's switch rules and the small processes' timings, with
// all their pictures present and with none.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/game_play_process.h"
#include "app/game_window.h"
#include "app/processes.h"
#include "engine/draw/dlist.h"
#include "engine/draw_api/draw.h"
#include "engine/files/pak.h"
#include "engine/input/input.h"
#include "engine/memory/memory.h"
#include "engine/platform/clock.h"
#include "engine/script/script_module.h"
#include "engine/script/script_native.h"
#include "engine/script/script_sched.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/process.h"
#include "game/process_manager.h"
#include "game/roles.h"
#include "tests/engine/script/script_test_util.h"
#include "tests/game/table_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/shpmake/shpmake.h"
#include "ui/window.h"

namespace {

std::vector<std::string>* g_log = nullptr;

class LoggingProcess : public CProcess {
 public:
  explicit LoggingProcess(int n) : n_(n) {}
  bool Release() override { return log("R"); }
  bool Enter() override { return log("E"); }
  bool Leave() override { return log("L"); }
  bool Update() override { return log("U"); }
  bool Draw() override { return true; }

 private:
  bool log(const char* what) {
    if (g_log) g_log->push_back(what + std::to_string(n_));
    return true;
  }
  int n_;
};

uint32_t g_mouse = 0;
void test_input(InputState* in) { in->mouseBits = g_mouse; }

class Processes : public ::testing::Test {
 protected:
  void SetUp() override {
    cd_ = std::make_unique<ScopedChdir>(dir_.path());
    pak_init();
    mem_pools_init(1 << 20, 1 << 18);
    ASSERT_TRUE(dlist_init(DL_FORMAT_565, 1 << 18));
    g_log = &log_;
    g_mouse = 0;
    input_set_handler(1, test_input);
  }
  void TearDown() override {
    CloseAllWindows();
    delete g_processManager;
    g_processManager = nullptr;
    g_log = nullptr;
    input_set_handler(1, nullptr);
    shape_shutdown();
    dlist_shutdown();
    mem_pools_free();
    pak_unmount_all();
    cd_.reset();
  }
  void shapes(const std::vector<std::string>& names) {
    shpmake::Picture p;
    p.width = 4;
    p.height = 2;
    p.pixels.assign(8, 0x1234);
    const std::vector<uint8_t> shp = shpmake::write_shp(p, 0xF81F, 0, 0);
    for (const auto& n : names) dir_.write("SHAPE/" + n + ".SHP", std::string(shp.begin(), shp.end()));
    shape_init("SHAPE\\", 64);
    shape_add_directory("SHAPE\\");
    shape_sort_table();
  }
  CProcessManager* manager() {
    g_processManager = new CProcessManager(MakeGameProcess);
    EXPECT_TRUE(g_processManager->Init());
    return g_processManager;
  }
  // Enters process n and runs updates as the main loop does (each followed
  // by the switch) until another process is current; the number of updates.
  int run_until_switch(int32_t n, int limit, const std::function<void(int)>& each = {}) {
    CProcessManager* pm = g_processManager;
    pm->SetProcess(n);
    pm->Switch();
    CProcess* p = pm->GetCurrent();
    for (int i = 1; i <= limit; ++i) {
      if (each) each(i);
      p->Update();
      pm->Switch();
      if (pm->GetCurrent() != p) return i;
    }
    return -1;
  }
  // The shade level of the command a picture process queued on layer 2400,
  // -2 when it queued none.
  int32_t drawn_shade() {
    dlist_reset();
    g_processManager->GetCurrent()->Draw();
    const LayerNode* node = dlist_layer_first(2400);
    return node ? node->command->shadeLevel : -2;
  }

  TempDir dir_;
  std::unique_ptr<ScopedChdir> cd_;
  std::vector<std::string> log_;
};

TEST_F(Processes, SwitchRules) {
  CProcessManager pm;
  for (int n = 0; n < PROCESS_COUNT; ++n) pm.SetSlot(n, new LoggingProcess(n));
  EXPECT_EQ(pm.GetCurrent(), nullptr);
  pm.Switch();  // nothing asked: nothing happens
  EXPECT_TRUE(log_.empty());

  pm.SetProcess(3);
  pm.Switch();
  EXPECT_EQ(log_, (std::vector<std::string>{"E3"}));
  EXPECT_EQ(pm.GetCurrentNumber(), 3);

  log_.clear();
  pm.SetProcess(3);  // the current one again: no Leave, no Enter
  pm.Switch();
  EXPECT_TRUE(log_.empty());

  pm.SetProcess(1);  // two requests in one update: the last wins
  pm.SetProcess(4);
  pm.Switch();
  EXPECT_EQ(log_, (std::vector<std::string>{"L3", "E4"}));

  log_.clear();
  for (int32_t bad : {-1, 6, 18, INT32_MIN}) {
    pm.SetProcess(bad);  // a script's number outside 0 to 5 asks for nothing
    pm.Switch();
  }
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(pm.GetCurrentNumber(), 4);
}

TEST_F(Processes, SwitchEmptiesTheDisplayListAndDropsLocalShapes) {
  shapes({"Mark01"});
  CProcessManager pm;
  for (int n = 0; n < PROCESS_COUNT; ++n) pm.SetSlot(n, new LoggingProcess(n));
  pm.SetProcess(0);
  pm.Switch();
  ShapeRecord* shape = shape_load("Mark01");
  ASSERT_NE(shape->image, nullptr);
  draw_fill_rect(0, 0, 10, 10, 0xFFFF, 7);
  ASSERT_NE(dlist_layer_first(7), nullptr);
  pm.SetProcess(0);  // no switch: both stay
  pm.Switch();
  EXPECT_NE(dlist_layer_first(7), nullptr);
  pm.SetProcess(2);
  pm.Switch();
  EXPECT_EQ(dlist_layer_first(7), nullptr);
  EXPECT_EQ(shape->image, nullptr);
}

TEST_F(Processes, InitMakesTheSixInTheirOrder) {
  CProcessManager* pm = manager();
  EXPECT_NE(dynamic_cast<CTitleProcess*>(pm->GetProcess(0)), nullptr);
  EXPECT_NE(dynamic_cast<CGamePlayProcess*>(pm->GetProcess(1)), nullptr);
  EXPECT_NE(dynamic_cast<CAnnounceProcess*>(pm->GetProcess(2)), nullptr);
  EXPECT_NE(dynamic_cast<CLogoProcess*>(pm->GetProcess(3)), nullptr);
  EXPECT_NE(dynamic_cast<CGameOverProcess*>(pm->GetProcess(4)), nullptr);
  EXPECT_NE(dynamic_cast<CStaffRollProcess*>(pm->GetProcess(5)), nullptr);
  EXPECT_EQ(pm->GetProcess(6), nullptr);
  EXPECT_EQ(GetCurrentProcess(), nullptr);
  pm->SetProcess(1);
  pm->Switch();
  EXPECT_EQ(GetCurrentProcess(), pm->GetProcess(1));
}

// Two question boxes, the second opened from the first's answer: the lock
// holds until both are gone.
TEST_F(Processes, InputLockCounts) {
  LoggingProcess p(0);
  EXPECT_FALSE(p.IsInputLocked());
  p.LockInput();
  p.LockInput();
  p.UnlockInput();
  EXPECT_TRUE(p.IsInputLocked());
  p.UnlockInput();
  EXPECT_FALSE(p.IsInputLocked());
  p.UnlockInput();  // never below zero
  p.LockInput();
  EXPECT_TRUE(p.IsInputLocked());
}

TEST_F(Processes, LogosFadeInHoldFadeOutThenTheMovieAndTheTitle) {
  shapes({"Mark01", "Mark02", "Mark03"});
  CProcessManager* pm = manager();
  std::vector<int32_t> shades;
  auto* logo = static_cast<CLogoProcess*>(pm->GetProcess(PROCESS_LOGO));
  const int updates = run_until_switch(PROCESS_LOGO, 1000, [&](int) {
    if (logo->GetStep() <= 2) shades.push_back(drawn_shade());
  });
  // 180 updates a logo, one that plays the movie, one that asks for the title.
  EXPECT_EQ(updates, 3 * 180 + 2);
  EXPECT_EQ(pm->GetCurrentNumber(), PROCESS_TITLE);
  ASSERT_GE(shades.size(), 181u);
  // The shade drawn before update k is the one update k - 1 left.
  EXPECT_EQ(shades[0], 0);
  EXPECT_EQ(shades[1], 1);
  EXPECT_EQ(shades[31], 31);
  // From 32 on the picture is at full brightness: drawn without shading.
  EXPECT_EQ(shades[32], -1);
  EXPECT_EQ(shades[148], -1);
  EXPECT_EQ(shades[149], -1);
  EXPECT_EQ(shades[150], 31);  // the last 32 updates fade out
  EXPECT_EQ(shades[179], 2);
  EXPECT_EQ(shades[180], 0);  // the second logo starts dark
}

TEST_F(Processes, WithoutLogoPicturesTheStepsPassAtOnceAndDrawNothing) {
  shapes({});
  manager();
  std::vector<int32_t> shades;
  const int updates = run_until_switch(PROCESS_LOGO, 100, [&](int) { shades.push_back(drawn_shade()); });
  EXPECT_EQ(updates, 5);
  for (int32_t s : shades) EXPECT_EQ(s, -2);
}

TEST_F(Processes, GameOverRunsAtHalfRateAndLocksClicksForItsFirst240Updates) {
  shapes({"Gameover"});
  manager();
  // Left alone: 2400 counts on even updates.
  EXPECT_EQ(run_until_switch(PROCESS_GAME_OVER, 10000), 4801);
  EXPECT_EQ(g_processManager->GetCurrentNumber(), PROCESS_TITLE);
  // A click on every update: refused until the lock has run out.
  int clicked = run_until_switch(PROCESS_GAME_OVER, 10000, [](int) { g_mouse = INPUT_MOUSE_LEFT_DOWN; });
  EXPECT_EQ(clicked, 241);
  g_mouse = 0;
  // A right click after the lock ends it too; before, it is ignored.
  clicked = run_until_switch(PROCESS_GAME_OVER, 10000,
                             [](int i) { g_mouse = (i == 200 || i == 300) ? uint32_t{INPUT_MOUSE_RIGHT_DOWN} : 0u; });
  EXPECT_EQ(clicked, 301);
}

TEST_F(Processes, GameOverWithoutItsPictureGoesBackAtOnce) {
  shapes({});
  manager();
  EXPECT_EQ(run_until_switch(PROCESS_GAME_OVER, 100), 3);
}

TEST_F(Processes, StaffRollScrollsHoldsAndFades) {
  shapes({"Staff"});
  CProcessManager* pm = manager();
  auto* roll = static_cast<CStaffRollProcess*>(pm->GetProcess(PROCESS_STAFF_ROLL));
  int holdStart = 0, fadeStart = 0;
  int32_t topAtHold = 0;
  std::vector<int32_t> fadeShades;
  const int updates = run_until_switch(PROCESS_STAFF_ROLL, 20000, [&](int i) {
    if (roll->GetStep() == 1 && !holdStart) {
      holdStart = i;
      topAtHold = roll->GetTop();
    }
    if (roll->GetStep() == 2) {
      if (!fadeStart) fadeStart = i;
      fadeShades.push_back(roll->GetShade());
    }
  });
  // 2400 pixels, one every second update.
  EXPECT_EQ(holdStart - 1, 4799);
  EXPECT_EQ(topAtHold, -1920);
  EXPECT_EQ(fadeStart - holdStart, 7200);
  EXPECT_EQ(updates - fadeStart + 1, 129);
  ASSERT_FALSE(fadeShades.empty());
  EXPECT_EQ(fadeShades.front(), 32);
  EXPECT_EQ(roll->GetShade(), 0);

  // A click ends the hold once its 180-update lock has run out.
  for (int clickAt : {179, 180}) {
    int hold = 0, fade = 0;
    run_until_switch(PROCESS_STAFF_ROLL, 20000, [&](int i) {
      if (roll->GetStep() == 1 && !hold) hold = i;
      if (roll->GetStep() == 2 && !fade) fade = i;
      g_mouse = (hold && i - hold + 1 == clickAt) ? uint32_t{INPUT_MOUSE_LEFT_DOWN} : 0u;
    });
    if (clickAt == 179)
      EXPECT_EQ(fade - hold, 7200);
    else
      EXPECT_EQ(fade - hold, 180);
  }
}

TEST_F(Processes, StaffRollDrawsBlackThenThePicture) {
  shapes({"Staff"});
  CProcessManager* pm = manager();
  pm->SetProcess(PROCESS_STAFF_ROLL);
  pm->Switch();
  pm->GetCurrent()->Update();
  dlist_reset();
  pm->GetCurrent()->Draw();
  const LayerNode* black = dlist_layer_first(0);
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(black->command->param, 0u);
  const LayerNode* picture = dlist_layer_first(2400);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->command->y, 479);
}

TEST_F(Processes, StaffRollWithoutItsPictureOnlyHolds) {
  shapes({});
  manager();
  EXPECT_EQ(run_until_switch(PROCESS_STAFF_ROLL, 20000), 1 + 7200 + 128 + 1);
}

TEST_F(Processes, TitleWaits1800UpdatesUnlessAWindowIsOverIt) {
  shapes({});
  manager();
  EXPECT_EQ(run_until_switch(PROCESS_TITLE, 5000), 1800);
  EXPECT_EQ(g_processManager->GetCurrentNumber(), PROCESS_LOGO);

  // A window over the title (its load screen, a question) holds the
  // countdown; when it goes the full wait starts again.
  CTopWindow* over = nullptr;
  const int updates = run_until_switch(PROCESS_TITLE, 5000, [&](int i) {
    if (i == 100) over = new CTopWindow(0, 0, 10, 10);
    if (i == 1000) over->Close();
  });
  EXPECT_EQ(updates, 999 + 1800);
}

TEST_F(Processes, NewGameResetsTheRolesBeforeTheFirstStageThenPlays) {
  shapes({});
  os_clock_set_manual(true);
  dir_.write("setting/roles.ini", crlf({"[ROLE]", "Sequence = 1", "Message = 10"}));
  CRoleTable roles;
  ASSERT_TRUE(roles.Load("setting\\roles.ini"));
  g_roleTable = &roles;
  roles.SetMessage(1, 99);
  setenv("SV_REGISTRY", dir_.file("Selvaris.reg").c_str(), 1);
  {
    CGameWnd wnd;
    CProcessManager* pm = manager();
    pm->SetProcess(PROCESS_TITLE);
    pm->Switch();
    auto* title = static_cast<CTitleProcess*>(pm->GetCurrent());
    title->StartNewGame();
    // Reset at once, before anything of the first stage could run.
    EXPECT_EQ(roles.Find(1)->Message, 10);
    EXPECT_TRUE(title->IsNewGame());
    EXPECT_EQ(pm->GetCurrentNumber(), PROCESS_TITLE);
    title->Update();
    EXPECT_EQ(pm->GetCurrentNumber(), PROCESS_GAME_PLAY);
    delete g_processManager;
    g_processManager = nullptr;
  }
  unsetenv("SV_REGISTRY");
  g_roleTable = nullptr;
  os_clock_set_manual(false);
}

// The scripts the title and the announcement start: each calls a native
// that notes its number and the owner of the thread it runs in.
std::vector<std::pair<int32_t, int32_t>>* g_started = nullptr;
ScriptResult note_start(CScriptThread*, const ScriptArg* a, int32_t n) {
  if (g_started && n > 0) g_started->push_back({a[0].Int(), scr_current_owner()});
  return ScriptResult::None();
}

class ProcessScripts : public Processes {
 protected:
  void SetUp() override {
    Processes::SetUp();
    using namespace script_test;
    files().clear();
    open_files().clear();
    scr_init();
    scr_set_open_hook(mem_open);
    scr_set_read_hook(mem_read);
    scr_set_seek_hook(mem_seek);
    scr_set_close_hook(mem_close);
    scr_register_native(900, note_start);
    files()["game.so"] = assemble(
        ".func Story500 0\n push 500\n native 900, 1, none\n ret 0\n"
        ".func systemAnnounce 0\n push 2\n native 900, 1, none\n ret 0\n");
    ASSERT_GE(scr_load_module("game.so"), 0);
    g_started = &started_;
  }
  void TearDown() override {
    g_started = nullptr;
    scr_shutdown();
    scr_reset_file_hooks();
    scr_register_native(900, nullptr);
    Processes::TearDown();
  }
  std::vector<std::pair<int32_t, int32_t>> started_;
};

TEST_F(ProcessScripts, NewGameStartsTheStartScriptWithOwnerZero) {
  shapes({});
  os_clock_set_manual(true);
  setenv("SV_REGISTRY", dir_.file("Selvaris.reg").c_str(), 1);
  {
    CGameWnd wnd;
    CProcessManager* pm = manager();
    pm->SetProcess(PROCESS_TITLE);
    pm->Switch();
    auto* title = static_cast<CTitleProcess*>(pm->GetCurrent());
    title->StartNewGame();
    title->Update();
    scr_tick();
    EXPECT_EQ(started_, (std::vector<std::pair<int32_t, int32_t>>{{500, 0}}));
    delete g_processManager;
    g_processManager = nullptr;
  }
  unsetenv("SV_REGISTRY");
  os_clock_set_manual(false);
}

TEST_F(ProcessScripts, AnnouncementRunsItsScriptUntilTheScriptAsksForAnotherProcess) {
  shapes({});
  CProcessManager* pm = manager();
  pm->SetProcess(PROCESS_ANNOUNCE);
  pm->Switch();
  CProcess* announce = pm->GetCurrent();
  announce->Update();
  EXPECT_EQ(started_, (std::vector<std::pair<int32_t, int32_t>>{{2, 0}}));
  for (int i = 0; i < 100; ++i) {
    announce->Update();
    pm->Switch();
  }
  EXPECT_EQ(pm->GetCurrent(), announce);  // nothing sets its done flag
  dlist_reset();
  announce->Draw();
  ASSERT_NE(dlist_layer_first(0), nullptr);  // the black screen
  pm->SetProcess(PROCESS_TITLE);
  pm->Switch();
  EXPECT_EQ(pm->GetCurrentNumber(), PROCESS_TITLE);
}

}  // namespace
