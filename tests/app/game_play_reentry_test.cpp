// The commands that would delete what runs them (removing the leader or the
// object whose method runs, LoadStage and ClearMap from the stage's own
// module, SetProcess, AutoSave), each run from each place that runs a script
// at once: the stage's enter and exit functions inside its load and unload,
// an object's Init inside the object file's reading, a default event inside
// a pointer event, the launch script inside the sprite list's update and the
// loading function inside a load. Each must leave the sanitizers quiet, and
// its effect must be seen only once the place has returned, at the update's
// safe point (for SetProcess: the main loop's switch after the update).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/input/input.h"
#include "engine/platform/fs.h"
#include "engine/script/script_module.h"
#include "game/accessors.h"
#include "game/player_data.h"
#include "game/process_manager.h"
#include "game/roles.h"
#include "game/save_game.h"
#include "game/stage.h"
#include "tests/app/game_play_fixture.h"

namespace {

enum class Place { Enter, Exit, Init, Click, Launch, Loading };
enum class Command { RemoveSelf, RemoveLeader, LoadStage, ClearMap, SetProcess, AutoSave };

struct ReentryCase {
  const char* name;
  Place place;
  Command command;
};

class CountingProcess : public CProcess {
 public:
  bool Release() override { return true; }
  bool Enter() override {
    ++entered;
    return true;
  }
  bool Leave() override { return true; }
  bool Update() override { return true; }
  bool Draw() override { return true; }
  int entered = 0;
};

// The region cell a click lands on (column, row from the top).
constexpr int32_t kClickColumn = 17, kClickRow = 1;
InputState g_nextInput;
void ScriptedInput(InputState* in) {
  *in = g_nextInput;
  input_set_mouse_pos(g_nextInput.x, g_nextInput.y);
}

std::string Body(Command c) {
  const std::string note = " push 1\n native 900, 1, none\n";
  switch (c) {
    // Notes its own handle, so that the test knows what went.
    case Command::RemoveSelf:
      return " native 256, 0, int\n native 268, 1, int\n pop\n native 256, 0, int\n native 900, 1, none\n";
    case Command::RemoveLeader: return " native 405, 0, int\n native 268, 1, int\n pop\n" + note;
    case Command::LoadStage: return " push 910\n native 387, 1, int\n pop\n" + note;
    case Command::ClearMap: return " native 390, 0, none\n" + note;
    case Command::SetProcess: return " push 4\n native 18, 1, int\n pop\n" + note;
    case Command::AutoSave: return " native 91, 0, none\n" + note;
  }
  return note;
}

class Reentry : public GamePlayFixture, public ::testing::WithParamInterface<ReentryCase> {
 protected:
  void SetUp() override {
    GamePlayFixture::SetUp();
    std::string defs = dir_.read("setting/things.obd");
    defs += "[OBJECT]\r\nSequence = 4021\r\nProcess = 19\r\nSPACE = 8 8 8\r\nDirectory = Hero\r\n"
            "Sprite = Wait, #3 Stand\r\n";
    dir_.write("setting/things.obd", defs);
    objdef_free();
    objdef_load("setting\\things.obd");
    party_ = std::make_unique<CPlayerData>("missing.ini");
    g_playerData = party_.get();
    g_roleTable = &roles_;
    pm_ = std::make_unique<CProcessManager>();
    gamePlay_ = new CountingProcess;
    gameOver_ = new CountingProcess;
    pm_->SetSlot(PROCESS_GAME_PLAY, gamePlay_);
    pm_->SetSlot(PROCESS_GAME_OVER, gameOver_);
    g_processManager = pm_.get();
    g_nextInput = InputState{};
    input_set_handler(1, ScriptedInput);
  }
  void TearDown() override {
    input_set_handler(1, nullptr);
    StageNoteHook() = nullptr;
    GamePlayFixture::TearDown();
    g_processManager = nullptr;
    pm_.reset();
    g_roleTable = nullptr;
    g_playerData = nullptr;
    party_.reset();
  }

  // Stage 12 runs the case's function from its own module and object file
  // (an object with Init 5, a region with a click event); 13 is plain, with
  // an airship beside the arrival point; 910 is what LoadStage asks for.
  void WriteStages(const ReentryCase& c) {
    std::string grid = "map 20 10 16\nregions\n";
    for (int r = 0; r < 10; ++r) {
      std::string row(20, '.');
      if (r == kClickRow) row[kClickColumn] = '1';
      grid += row + "\n";
    }
    grid += "list 1 0\nevent 3 1 0 0 0 0 0\n";
    WriteMap("MAP/s12.map", grid);
    WriteObjs("MAP/s12.obj", "objs\nobject 50 100 72 0 64 0 3\nobject 50 200 40 0 0 0 4\nobject 50 150 100 0 0 5 0\n");
    WriteObjs("MAP/s13.obj", "objs\nobject 50 100 72 0 64 0 3\nobject 4021 112 72 0 0 0 0\n");
    std::string ini;
    for (int n : {12, 13, 910}) {
      const std::string id = std::to_string(n);
      ini += "[stage" + std::string(n < 100 ? "0" : "") + id + "]\r\nName = S" + id +
             "\r\nJpg = MAP\\s.jpg\r\nZ = MAP\\s.z\r\nMap = MAP\\" + (n == 12 ? "s12.map" : "s.map") +
             "\r\nObject = MAP\\" + (n == 12 ? "s12.obj" : n == 13 ? "s13.obj" : "s.obj") + "\r\n";
      if (n == 12) ini += "Script = MAP\\s12.so\r\n";
    }
    dir_.write("setting/stage.ini", ini);

    const std::string body = Body(c.command);
    std::string stageModule = ".func Unused 0\n ret 0\n", startModule = ".func Unused2 0\n ret 0\n";
    switch (c.place) {
      case Place::Enter: stageModule = ".func stageEnterStage 0\n" + body + " ret 0\n"; break;
      case Place::Exit: stageModule = ".func stageExitStage 0\n" + body + " ret 0\n"; break;
      case Place::Init: stageModule = ".func object0005Init 0\n" + body + " ret 0\n"; break;
      case Place::Click: stageModule = ".func DefaultEvent001 5\n" + body + " ret 5\n"; break;
      case Place::Launch: startModule = ".func AircraftLaunching 5\n" + body + " ret 5\n"; break;
      case Place::Loading: startModule = ".func Loading 0\n" + body + " ret 0\n"; break;
    }
    WriteModule("MAP/s12.so", stageModule);
    WriteModule("start.so", startModule);
    // A save names its modules; a load takes only the game's own.
    dir_.write("setting/system.ini", "[SCRIPT]\r\nLoad = start.so\r\n");
    ASSERT_GE(scr_load_module("start.so"), 0);
  }

  void Start(int32_t stage) {
    world_.NewGame();
    ASSERT_TRUE(world_.ChangeStage(stage, 3)) << g_engineError.code;
    play_ = std::make_unique<CGamePlayProcess>();
    ASSERT_TRUE(play_->Enter());
  }

  static bool SaveExists(int slot) {
    char name[32];
    std::snprintf(name, sizeof name, "Saves\\SV%02d.SAV", slot);
    return std::filesystem::exists(os_resolve_path(name));
  }


 public:
  // Whether the command's effect is there; noted is what the script noted.
  bool Done(Command c, int32_t noted) {
    switch (c) {
      case Command::RemoveSelf: return noted != 0 && !map_.IsValid(static_cast<uint32_t>(noted));
      case Command::RemoveLeader: return world_.GetLeader() == nullptr;
      case Command::LoadStage: return world_.GetStage() && world_.GetStage()->GetStageNumber() == 910;
      case Command::ClearMap: return world_.GetStage() == nullptr && world_.GetLeader() == nullptr;
      case Command::SetProcess: return gameOver_->entered > 0;
      case Command::AutoSave: return SaveExists(0);
    }
    return false;
  }

 protected:
  std::unique_ptr<CPlayerData> party_;
  CRoleTable roles_;
  std::unique_ptr<CProcessManager> pm_;
  CountingProcess* gamePlay_ = nullptr;
  CountingProcess* gameOver_ = nullptr;
};

Reentry* g_test = nullptr;
bool g_doneWhileRunning = false;

TEST_P(Reentry, TheCommandTakesEffectOnlyAtTheSafePoint) {
  const ReentryCase c = GetParam();
  WriteStages(c);
  g_test = this;
  g_doneWhileRunning = false;
  // The script notes after its command: the effect must not be there yet.
  static Command s_command;
  s_command = c.command;
  StageNoteHook() = [](int32_t v) { g_doneWhileRunning = g_doneWhileRunning || g_test->Done(s_command, v); };

  switch (c.place) {
    case Place::Enter:
    case Place::Init:
      Start(13);
      ASSERT_TRUE(world_.EnterStage(12, 1));
      break;
    case Place::Exit:
      Start(12);
      ASSERT_TRUE(world_.EnterStage(13, 1));
      break;
    case Place::Click: {
      Start(12);
      CStage* s = world_.GetStage();
      g_nextInput.x = static_cast<int16_t>(kClickColumn * 16 + 8 - s->GetViewX());
      g_nextInput.y = static_cast<int16_t>(kClickRow * 16 + 8 - s->GetViewY());
      g_nextInput.mouseBits = INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_DOWN;
      play_->Update();
      break;
    }
    case Place::Launch: {
      Start(13);
      auto* leader = world_.GetLeader();
      ASSERT_NE(leader, nullptr);
      uint32_t airship = 0;
      for (uint32_t slot = 1; slot <= kSpriteListSlots; ++slot)
        if (CSprite* sp = map_.SlotSprite(slot); sp && sp->m_defId == 4021) airship = sp->m_handle;
      ASSERT_NE(airship, 0u);
      // The leader reaches the airship in its own update and activates it.
      leader->m_state = MAP_STATE_ACTIVATE;
      leader->m_targetHandle = airship;
      leader->m_retryTimer = 1;
      play_->Update();
      break;
    }
    case Place::Loading:
      Start(13);
      ASSERT_TRUE(SaveGame(1));
      ASSERT_TRUE(LoadGame(1));
      break;
  }
  ASSERT_FALSE(StageNotes().empty()) << "the script never ran";
  EXPECT_FALSE(g_doneWhileRunning);
  const int32_t noted = StageNotes().back().value;

  // The safe point: the next update's start (for the places the update runs,
  // the one after its scripts' tick), then the main loop's switch.
  play_->Update();
  pm_->Switch();
  if (c.command == Command::SetProcess && c.place == Place::Loading) {
    // The load asks for the game play itself once its loading function
    // has run, and that request is the one that stands.
    EXPECT_EQ(gameOver_->entered, 0);
    EXPECT_EQ(gamePlay_->entered, 1);
  } else {
    EXPECT_TRUE(Done(c.command, noted));
  }
  EXPECT_EQ(game_pending_count(), 0);
  Updates(3);
  g_test = nullptr;
}

constexpr ReentryCase kCases[] = {
    {"EnterRemoveLeader", Place::Enter, Command::RemoveLeader},
    {"EnterLoadStage", Place::Enter, Command::LoadStage},
    {"EnterClearMap", Place::Enter, Command::ClearMap},
    {"EnterSetProcess", Place::Enter, Command::SetProcess},
    {"EnterAutoSave", Place::Enter, Command::AutoSave},
    {"ExitRemoveLeader", Place::Exit, Command::RemoveLeader},
    {"ExitLoadStage", Place::Exit, Command::LoadStage},
    {"ExitClearMap", Place::Exit, Command::ClearMap},
    {"ExitSetProcess", Place::Exit, Command::SetProcess},
    {"ExitAutoSave", Place::Exit, Command::AutoSave},
    {"InitRemoveSelf", Place::Init, Command::RemoveSelf},
    {"InitRemoveLeader", Place::Init, Command::RemoveLeader},
    {"InitLoadStage", Place::Init, Command::LoadStage},
    {"InitClearMap", Place::Init, Command::ClearMap},
    {"InitSetProcess", Place::Init, Command::SetProcess},
    {"InitAutoSave", Place::Init, Command::AutoSave},
    {"ClickRemoveLeader", Place::Click, Command::RemoveLeader},
    {"ClickLoadStage", Place::Click, Command::LoadStage},
    {"ClickClearMap", Place::Click, Command::ClearMap},
    {"ClickSetProcess", Place::Click, Command::SetProcess},
    {"ClickAutoSave", Place::Click, Command::AutoSave},
    // The leader's own update is what activates the airship.
    {"LaunchRemoveLeader", Place::Launch, Command::RemoveLeader},
    {"LaunchLoadStage", Place::Launch, Command::LoadStage},
    {"LaunchClearMap", Place::Launch, Command::ClearMap},
    {"LaunchSetProcess", Place::Launch, Command::SetProcess},
    {"LaunchAutoSave", Place::Launch, Command::AutoSave},
    {"LoadingRemoveLeader", Place::Loading, Command::RemoveLeader},
    {"LoadingLoadStage", Place::Loading, Command::LoadStage},
    {"LoadingClearMap", Place::Loading, Command::ClearMap},
    {"LoadingSetProcess", Place::Loading, Command::SetProcess},
    {"LoadingAutoSave", Place::Loading, Command::AutoSave},
};

INSTANTIATE_TEST_SUITE_P(EachCommandFromEachPlace, Reentry, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReentryCase>& i) { return std::string(i.param.name); });

}  // namespace
