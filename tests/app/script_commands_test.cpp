// The game's script commands 1-91 called through the machine's one native
// signature, as a script calls them, and the start-up of the script side.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "app/game_play_process.h"
#include "app/script_system.h"
#include "engine/core/error.h"
#include "engine/platform/clock.h"
#include "engine/screen/screen.h"
#include "engine/script/script_native.h"
#include "engine/script/script_sched.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/player_data.h"
#include "tests/app/game_play_fixture.h"
#include "tests/game/party_fixture.h"
#include "tests/ui/menu_test_util.h"
#include "ui/menu_manager.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace {

// Runs a command the way the machine does, but with a null first argument, so no script thread
// stands behind the call. The check is an EXPECT because a function that returns a value can't use
// ASSERT; an absent command is reported and answers None instead of being called through null.
ScriptResult Call(int32_t id, std::vector<ScriptArg> args) {
  ScriptNative fn = scr_get_native(id);
  EXPECT_NE(fn, nullptr) << "command " << id;
  return fn ? fn(nullptr, args.data(), static_cast<int32_t>(args.size())) : ScriptResult::None();
}
ScriptArg I(int32_t v) { return ScriptArg{static_cast<uint32_t>(v), nullptr}; }
ScriptArg F(float v) { return ScriptArg{scr_float_to_bits(v), nullptr}; }
ScriptArg S(const char* t) { return ScriptArg{0, t}; }
int32_t Int(const ScriptResult& r) { return static_cast<int32_t>(r.word); }

class PartyCommands : public PartyFixture {
 protected:
  // The commands reach the party through g_playerData, so it must point at party_ before a test
  // calls one. The error record is cleared after the party is built, so nothing left by the absent
  // ini file reaches the test.
  void SetUp() override {
    PartyFixture::SetUp();
    party_ = std::make_unique<CPlayerData>("missing.ini");
    g_engineError = EngineError{};
    g_playerData = party_.get();
    RegisterGameCommands();
  }
  // The global is cleared before the party is freed, so it never points at a dead object.
  void TearDown() override {
    CloseAllWindows();
    UpdateAllWindows();
    g_playerData = nullptr;
    party_.reset();
    PartyFixture::TearDown();
  }
  std::unique_ptr<CPlayerData> party_;
};

TEST_F(PartyCommands, HPAndMPStayWithinTheirBoundsForOneOrAll) {
  // Character 3 starts at 0 and the others at 50, so the call for -1 meets both a character that
  // can lose points and one that can't.
  for (int c = 0; c < 6; ++c) {
    party_->GetCharacter(c)->m_maxHP = 100;
    party_->GetCharacter(c)->m_hp = c == 3 ? 0 : 50;
  }
  // Index -1 means all six. 50 - 9999 stops at 0, and the answer is 1 because at least one
  // character changed; the same kind of call on six zeros then answers 0.
  EXPECT_EQ(Int(Call(45, {I(-1), I(-9999)})), 1);
  for (int c = 0; c < 6; ++c) EXPECT_EQ(party_->GetCharacter(c)->m_hp, 0) << c;
  EXPECT_EQ(Int(Call(45, {I(-1), I(-1)})), 0);  // nothing changed
  EXPECT_EQ(Int(Call(45, {I(2), I(INT_MAX)})), 1);
  EXPECT_EQ(party_->GetCharacter(2)->m_hp, 100);
  EXPECT_EQ(Int(Call(45, {I(6), I(5)})), 0);  // no such character
  EXPECT_EQ(Int(Call(45, {I(-2), I(5)})), 0);
  party_->GetCharacter(1)->m_maxMP = 30;
  party_->GetCharacter(1)->m_mp = 10;
  // 10 + 100 would be 110, so the result stops at the maximum of 30.
  EXPECT_EQ(Int(Call(46, {I(1), I(100)})), 1);
  EXPECT_EQ(party_->GetCharacter(1)->m_mp, 30);
}

TEST_F(PartyCommands, MaximaAreClampedAndHPIsLeftAlone) {
  CCharacter* ch = party_->GetCharacter(0);
  ch->m_maxHP = 9000;
  ch->m_hp = 123;
  // 9000 + 5000 = 14000 is cut to 9999. Adding INT_MIN to that must then end at 0 without
  // wrapping. The MP maximum has its own limit: 990 + 50 = 1040 becomes 999.
  EXPECT_EQ(Int(Call(51, {I(0), I(5000)})), 1);
  EXPECT_EQ(ch->m_maxHP, 9999);
  EXPECT_EQ(ch->m_hp, 123);
  EXPECT_EQ(Int(Call(51, {I(0), I(INT_MIN)})), 1);
  EXPECT_EQ(ch->m_maxHP, 0);
  ch->m_maxMP = 990;
  Call(52, {I(0), I(50)});
  EXPECT_EQ(ch->m_maxMP, 999);
  const int32_t attack = ch->m_attack;
  EXPECT_EQ(Int(Call(53, {I(0), I(7)})), 1);
  EXPECT_EQ(ch->m_attack, attack + 7);
}

TEST_F(PartyCommands, StatusBitsGoldAndItems) {
  CCharacter* ch = party_->GetCharacter(0);
  ch->m_status = 0;
  // Command 48 sets bits and 47 clears them. Clearing 0x2 from 0x5 finds nothing to clear and
  // answers 0; clearing 0x4 answers 1 and leaves 0x1.
  EXPECT_EQ(Int(Call(48, {I(0), I(0x5)})), 1);
  EXPECT_EQ(ch->m_status, 0x5u);
  EXPECT_EQ(Int(Call(47, {I(0), I(0x2)})), 0);
  EXPECT_EQ(Int(Call(47, {I(0), I(0x4)})), 1);
  EXPECT_EQ(ch->m_status, 0x1u);
  // Command 59 adds to the gold and answers the new total, here 0 + 50 = 50. Then 50 - 80 = -30 is
  // held at 0, which command 58 reads back.
  EXPECT_EQ(Int(Call(59, {I(50)})), 50);
  EXPECT_EQ(Int(Call(59, {I(-80)})), 0);  // never below 0
  EXPECT_EQ(Int(Call(58, {})), 0);
  EXPECT_EQ(Int(Call(87, {})), 1);  // a new party wears nothing
}

TEST_F(PartyCommands, NoArmorWornCountsEveryArmourSlotOfThePartyButNotTheWeapon) {
  // Joining comes first because command 87 looks at party members alone; mail on a character
  // outside the party would not change its answer.
  ASSERT_TRUE(party_->Join(1));
  CCharacter* ch = party_->GetCharacter(1);
  ASSERT_EQ(ch->Equip(EQUIP_WEAPON, kSword), 1);
  EXPECT_EQ(Int(Call(87, {})), 1);  // a weapon is no armour
  ASSERT_EQ(ch->Equip(EQUIP_ARMOR, kMail), 1);
  EXPECT_EQ(Int(Call(87, {})), 0);
  ASSERT_TRUE(party_->Leave(1));
  EXPECT_EQ(Int(Call(87, {})), 1);  // only the party counts
}

TEST(ScriptCommands, RandomTakesItsBoundsInEitherOrderAndAnyRange) {
  RegisterGameCommands();
  // The bounds come high first, so a draw that trusts their order would fail here. ASSERT ends the
  // test at the first value outside 2 to 5 instead of reporting it up to 200 times.
  for (int i = 0; i < 200; ++i) {
    const int32_t v = Int(Call(2, {I(5), I(2)}));
    ASSERT_GE(v, 2);
    ASSERT_LE(v, 5);
  }
  EXPECT_EQ(Int(Call(2, {I(7), I(7)})), 7);
  // The distance between these bounds is 4294967295, too large for an int32_t. The results are not
  // compared, since any int32_t is a valid draw.
  for (int i = 0; i < 50; ++i) Call(2, {I(INT_MIN), I(INT_MAX)});  // no overflow under the sanitizer
  const int32_t v = Int(Call(2, {I(INT_MAX - 1), I(INT_MAX)}));
  EXPECT_GE(v, INT_MAX - 1);
}

TEST(ScriptCommands, NumbersAndTextThatIsNotAFormat) {
  RegisterGameCommands();
  // Angles count 256 units to a full turn: 64 is a quarter turn, whose sine is 1, and 128 is half
  // a turn, whose cosine is -1.
  EXPECT_NEAR(scr_bits_to_float(Call(9, {F(64.0f)}).word), 1.0f, 1e-5f);
  EXPECT_NEAR(scr_bits_to_float(Call(10, {F(128.0f)}).word), -1.0f, 1e-5f);
  // These are 16.16 fixed-point numbers, 3.0 times 2.0. The raw product 6 << 32 does not fit in 32
  // bits, so the multiplication needs a wider step before it shifts back.
  EXPECT_EQ(Int(Call(11, {I(3 << 16), I(2 << 16)})), 6 << 16);
  EXPECT_EQ(Int(Call(12, {I(1), I(0)})), INT_MAX);  // guarded division
  Call(1, {S("%s%s%n%d")});                       // printed as it stands
  // Processes outside 0 to 5 ask for nothing.
  EXPECT_EQ(Int(Call(18, {I(6)})), 0);
  EXPECT_EQ(Int(Call(18, {I(-1)})), 0);
}

using WorldCommands = GamePlayFixture;

TEST_F(WorldCommands, FlagsGatewaysVehiclesAndTheStageState) {
  EnterPlay();
  // 262143 is the last valid flag number. A flag keeps only set or clear, so the 5 written here
  // reads back as 1.
  Call(30, {I(262143), I(5)});
  EXPECT_EQ(Int(Call(31, {I(262143)})), 1);
  Call(30, {I(262144), I(1)});  // outside the flags: nothing
  EXPECT_EQ(Int(Call(31, {I(262144)})), 0);
  EXPECT_EQ(Int(Call(31, {I(-1)})), 0);
  EXPECT_EQ(Int(Call(27, {I(0)})), 0);
  EXPECT_EQ(Int(Call(27, {I(1000)})), 0);
  // The floats are stored as 16.16 fixed point: 10.5 becomes 10 << 16 plus 0x8000 for the half.
  Call(64, {I(12), F(10.5f), F(20.0f), F(64.0f)});
  EXPECT_EQ(world_.m_vehicles[0].stage, 12);
  EXPECT_EQ(world_.m_vehicles[0].x, (10 << 16) + 0x8000);
  EXPECT_EQ(world_.m_vehicles[0].facing, 64 << 16);
  Call(66, {I(3), F(1.0f), F(2.0f)});
  EXPECT_EQ(world_.m_partyMode, 3);
  EXPECT_EQ(world_.m_overrideY, 2 << 16);
  Call(84, {I(17)});
  EXPECT_EQ(Int(Call(85, {})), 17);
  // The scripts' word is the leader form, whole.
  for (int32_t v : {42, 256, 100000, -1, INT_MIN}) {
    // Values above 255 and negative ones would come back changed if the word were cut to a byte or
    // had other data packed into it.
    Call(67, {I(v)});
    EXPECT_EQ(Int(Call(68, {})), v);
    EXPECT_EQ(world_.m_leaderForm, v);
  }
  // Storing a leader form must not spill into this neighbouring field.
  EXPECT_EQ(world_.m_reserved, 0);
  world_.m_clockSeconds = 99;
  EXPECT_EQ(Int(Call(70, {})), 99);
}

TEST_F(WorldCommands, ScreenEffectFightFlagsAndAutoSaveAtTheSafePoint) {
  EnterPlay();
  Call(43, {I(EFFECT_OUT_STAY), I(20), I(2)});
  EXPECT_EQ(play_->GetEffectKind(), EFFECT_OUT_STAY);
  EXPECT_EQ(play_->GetEffectLevel(), 20);
  Call(60, {I(1)});
  EXPECT_EQ(play_->GetFightFlags(), 1);
  EXPECT_EQ(Int(Call(37, {})), 1);
  Call(91, {});
  EXPECT_EQ(game_pending_count(), 1);  // not inside the script
  play_->Update();
  EXPECT_EQ(game_pending_count(), 0);
  EXPECT_EQ(Int(Call(86, {})), 0);
}

// Without its layout the box is an empty window that waits out its time:
// the script is told there was nothing to see.
TEST_F(WorldCommands, MessageBoxAnswersWhetherItsBoxCanBeSeen) {
  EnterPlay();
  CMenuManager menus;
  // The pass without a layout has to come first: once the manager is loaded and made global, it
  // stays so for the rest of the loop.
  for (const bool layout : {false, true}) {
    if (layout) {
      settingmake::ControlIni ini;
      ini.menus.push_back(menu_template(LAYOUT_MESSAGE_BOX, {100, 50, 540, 150}, "0x1", {}));
      dir_.write("setting/control.ini", settingmake::control_ini(ini));
      ASSERT_TRUE(menus.Load("setting\\control.ini"));
      g_menuManager = &menus;
    }
    for (const char* text : {"", "Hello"}) {
      // Boxes from earlier calls are still open, so each call is measured against the count just
      // before it. One window is added in both settings; only the answer differs.
      const int32_t open = GetOpenWindowCount();
      EXPECT_EQ(Int(Call(41, {S(text), I(60), I(0xFFFF), I(0), I(2)})), layout ? 1 : 0) << '"' << text << '"';
      EXPECT_EQ(GetOpenWindowCount(), open + 1) << '"' << text << '"';
    }
  }
  // The windows go while the menu manager still exists, and the global is cleared before the local
  // manager leaves scope.
  CloseAllWindows();
  UpdateAllWindows();
  g_menuManager = nullptr;
}

TEST_F(WorldCommands, BlockingCommandsWaitOnTheirHooksInAScript) {
  // StartBattle then a note: the note comes only once the hand-over ended.
  WriteModule("b.so",
              ".func Fight 0\n push 0\n push 7\n push 1\n push 3\n native 36, 4, none\n push 9\n"
              " native 900, 1, none\n ret 0\n");
  ASSERT_GE(scr_load_module("b.so"), 0);
  EnterPlay();
  const int32_t t = scr_call_by_name(0, "Fight");
  ASSERT_GT(t, 0);
  // Runs the thread up to command 36, which blocks it: the fight is pending and the note behind it
  // is not written yet.
  scr_run_thread(t);
  EXPECT_TRUE(play_->IsFightPending());
  EXPECT_TRUE(StageNotes().empty());
  // The hand-over is finished after these 92 updates. One more update lets the waiting script go
  // on and write its 9.
  Updates(92);
  EXPECT_FALSE(play_->IsFightPending());
  play_->Update();
  ASSERT_EQ(StageNotes().size(), 1u);
  EXPECT_EQ(StageNotes()[0].value, 9);
}

TEST_F(WorldCommands, StartUpLoadsTheListedModulesAndRunsStoryInitAtOnce) {
  // Each module notes a different number, so the single 11 shows that only StoryInit ran. Finding
  // Other afterwards shows that the second Load line was read too.
  WriteModule("Script/a.so", NoteFunction("StoryInit", 0, "11"));
  WriteModule("Script/b.so", NoteFunction("Other", 0, "12"));
  dir_.write("setting/system.ini", "[SCRIPT]\r\nLoad = Script\\a.so\r\nLoad = Script\\b.so\r\n");
  ASSERT_TRUE(InitScriptSystem());
  ASSERT_EQ(StageNotes().size(), 1u);
  EXPECT_EQ(StageNotes()[0].value, 11);
  EXPECT_NE(scr_find_function("Other", nullptr), nullptr);
  EXPECT_NE(scr_get_native(91), nullptr);
  EXPECT_EQ(scr_get_wait_hook(WAIT_FIGHT), &WaitFightHook);
}

TEST_F(WorldCommands, StartUpFailsWithoutTheSystemFileAndNeedsNoStoryInit) {
  // A system file without a SCRIPT section is enough to start; only the absence of the file itself
  // is an error.
  dir_.write("setting/system.ini", "[OTHER]\r\n");
  EXPECT_TRUE(InitScriptSystem());
  EXPECT_TRUE(StageNotes().empty());
  std::remove(dir_.file("setting/system.ini").c_str());
  // Cleared so that the -3 below can only come from the second start.
  g_engineError = EngineError{};
  EXPECT_FALSE(InitScriptSystem());
  EXPECT_EQ(g_engineError.code, -3);
}

}  // namespace

// Every game command given the extreme words in every argument, on a world
// without a stage, on a stage with no game-play process and on a stage in
// play (whose updates then run what the command began): nothing may
// overflow, read out of bounds or crash, which the sanitizers report.
TEST_F(WorldCommands, EveryCommandTakesTheExtremeWordsInEveryArgument) {
  // Number 74 holds no command, so whatever the lookup gives for it marks the other empty numbers
  // as well.
  const ScriptNative none = scr_get_native(74);
  std::vector<int32_t> ids;
  for (int32_t id = 1; id <= 418; ++id)
    if (scr_get_native(id) != none) ids.push_back(id);
  // Keeps the test from passing on a nearly empty list if the commands were not registered.
  ASSERT_GT(ids.size(), 150u);  // 1-91 and 256-418 less their gaps
  // A fade waits on the clock: the test's own, which each wait moves on by
  // a whole second.
  os_clock_set_manual(true);
  screen_set_wait_hook([] { os_clock_advance(1000); });
  enum Where { kNoStage, kStageOnly, kInPlay };
  for (const Where where : {kNoStage, kStageOnly, kInPlay}) {
    for (const int32_t id : ids) {
      SCOPED_TRACE("command " + std::to_string(id) + " in setting " + std::to_string(where));
      // Every command starts from a clean state. The process goes before the world is cleared, and
      // requests queued by the previous command are dropped so they can't run under this one.
      play_.reset();
      game_clear_pending();
      world_.Clear();
      if (where == kInPlay) {
        EnterPlay();
      } else if (where == kStageOnly) {
        world_.NewGame();
        ASSERT_TRUE(world_.ChangeStage(12, 3));
      }
      for (const int32_t v : {0, -1, INT_MIN, INT_MAX}) {
        // Each argument carries both the extreme word and a valid empty text, so a command that
        // reads text is not handed a null pointer.
        std::vector<ScriptArg> args(10, ScriptArg{static_cast<uint32_t>(v), ""});
        Call(id, args);
        // play_ is null in the first two settings, where there is nothing to update.
        if (play_)
          for (int i = 0; i < 3; ++i) play_->Update();
      }
      CloseAllWindows();
      UpdateAllWindows();
    }
  }
  // The hook and the manual clock are global, so they are put back for the tests that follow.
  screen_set_wait_hook(nullptr);
  os_clock_set_manual(false);
}

// A number that holds no command answers 0 and says so once per number.
TEST_F(WorldCommands, AnUnregisteredNumberAnswersZeroWithOneDebugLineEach) {
  std::string code = ".func Calls 0\n";
  // Each call leaves its result for command 900 to note. The argument is 5, so a note of 0 can't
  // be the argument left on the stack.
  for (const char* n : {"74", "-1", "1024", "74", "-1", "1024", "250"})
    code += std::string(" push 5\n native ") + n + ", 1, int\n native 900, 1, none\n";
  WriteModule("u.so", code + " ret 0\n");
  ASSERT_GE(scr_load_module("u.so"), 0);
  testing::internal::CaptureStderr();
  const int32_t t = scr_call_by_name(0, "Calls");
  ASSERT_GT(t, 0);
  scr_run_thread(t);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(StageNotes().size(), 7u);
  for (const StageNote& note : StageNotes()) EXPECT_EQ(note.value, 0);
  for (const char* n : {"74", "-1", "1024", "250"}) {
    // The colon ends the number, so a search for 74 can't match a longer number that starts with
    // the same digits.
    const std::string line = std::string("number ") + n + ":";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << n << "\n" << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << n << " twice\n" << err;
  }
}
