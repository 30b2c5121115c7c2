/*
 * Types cheat words into the key-sequence matcher one character at a time and checks what they do
 * to the window's flags, speed and mask, the remembered map and the open windows. Other tests
 * cover reading an item id, building the feedback text and loading a character's base values from
 * an ini file. Console sets up the window and the word table for the typing tests; the id and
 * feedback tests need neither.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/console.h"
#include "app/game_window.h"
#include "engine/core/error.h"
#include "engine/input/input.h"
#include "engine/input/keyseq.h"
#include "tests/app/game_fixture.h"
#include "ui/window.h"

namespace {

class Console : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    wnd_ = std::make_unique<CGameWnd>();
    RegisterCheatTable();
    ResetRememberedMap();
    kbd_get_char();
  }
  // Windows are closed and the word table is taken away while wnd_ still exists; the base fixture
  // goes last, as it came first in SetUp.
  void TearDown() override {
    CloseAllWindows();
    keyseq_set_table(nullptr, 0);
    wnd_.reset();
    GameFixture::TearDown();
  }
  void Type(const std::string& text) {
    for (char c : text) {
      // The cast keeps bytes above 0x7F from turning negative. Each character is fed before the
      // next one is set.
      kbd_set_char(static_cast<unsigned char>(c));
      keyseq_feed();
    }
  }
  // Clears both mode bits first, so the mode is exactly bits; other flags, such as
  // GW_VIRTUAL_BATTLES, stay as they are.
  void SetMode(uint32_t bits) {
    wnd_->GetSettings().ClearFlag(GW_CHEAT | GW_DEBUG);
    wnd_->GetSettings().SetFlag(bits);
  }
  std::unique_ptr<CGameWnd> wnd_;
};

TEST_F(Console, TheTableHoldsThirtyThreeWordsAndEmptyEntriesAfterThem) {
  KeySeqEntry* t = CheatTable();
  EXPECT_STREQ(t[0].pattern, "MAP######");
  EXPECT_STREQ(t[20].pattern, "INSERTITEM#????");
  EXPECT_STREQ(t[32].pattern, "CHECKDATA###");
  for (int i = kConsoleWords; i < kConsoleEntries; ++i) EXPECT_EQ(t[i].pattern[0], 0) << i;
}

// What each word does to the window's state in each mode.
struct GateCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* typed;
  uint32_t mode;
  uint32_t flagsAfter;  // mode bits and the encounter/virtual bits
  int32_t speedAfter;
  int32_t maskAfter;
};

class ConsoleGate : public Console, public ::testing::WithParamInterface<GateCase> {};

TEST_P(ConsoleGate, TheWordActsOnlyInItsMode) {
  const GateCase c = GetParam();
  SetMode(c.mode);
  Type(c.typed);
  const uint32_t watched = GW_CHEAT | GW_DEBUG | GW_NO_ENCOUNTERS | GW_VIRTUAL_BATTLES;
  EXPECT_EQ(wnd_->GetSettings().GetFlags() & watched, c.flagsAfter);
  EXPECT_EQ(wnd_->GetGameSpeed(), c.speedAfter);
  EXPECT_EQ(wnd_->GetSettings().GetMask(), c.maskAfter);
}

constexpr uint32_t kCheat = GW_CHEAT;
// Debug mode carries the cheat bit too, as KRYMAXE8061 sets and clears both together.
constexpr uint32_t kDebug = GW_DEBUG | GW_CHEAT;

// Speed and mask are 1 when no word has acted: GAMESPEED03 gives 3 in cheat mode and leaves 1
// without it. ZMODE7 must give 1, not 7.
INSTANTIATE_TEST_SUITE_P(
    Words, ConsoleGate,
    ::testing::Values(
        GateCase{"BattleOffWithoutCheat", "battleoff", 0, 0, 1, 1},
        GateCase{"BattleOffInCheat", "BATTLEOFF", kCheat, kCheat | GW_NO_ENCOUNTERS, 1, 1},
        GateCase{"CheatCodeSwitchesCheatOn", "zebwot", 0, kCheat, 1, 1},
        GateCase{"CheatCodeSwitchesCheatOff", "ZEBWOT", kCheat, 0, 1, 1},
        GateCase{"DebugCodeSetsBoth", "KRYMAXE8061", 0, kDebug, 1, 1},
        GateCase{"DebugCodeFromCheatSetsBoth", "KRYMAXE8061", kCheat, kDebug, 1, 1},
        GateCase{"DebugCodeAgainClearsBoth", "KRYMAXE8061", kDebug, 0, 1, 1},
        GateCase{"GameSpeedInCheat", "GAMESPEED03", kCheat, kCheat, 3, 1},
        GateCase{"GameSpeedZeroFreezes", "GAMESPEED00", kCheat, kCheat, 0, 1},
        GateCase{"GameSpeedWithoutCheat", "GAMESPEED03", 0, 0, 1, 1},
        GateCase{"VirtualBattleNeedsDebug", "VIRTUALBATTLE", kCheat, kCheat, 1, 1},
        GateCase{"VirtualBattleInDebug", "VIRTUALBATTLE", kDebug, kDebug | GW_VIRTUAL_BATTLES, 1, 1},
        GateCase{"ZModeTwoInAnyMode", "ZMODE2", 0, 0, 1, 2},
        GateCase{"ZModeOtherDigitIsOne", "ZMODE7", 0, 0, 1, 1}),
    [](const ::testing::TestParamInfo<GateCase>& i) { return std::string(i.param.name); });

TEST_F(Console, VirtualBattleTogglesBackAndFpsTogglesInAnyMode) {
  SetMode(kDebug);
  Type("VIRTUALBATTLE");
  Type("VIRTUALBATTLE");
  EXPECT_EQ(wnd_->GetSettings().GetFlags() & GW_VIRTUAL_BATTLES, 0u);
  SetMode(0);
  const bool fps = wnd_->GetShowFPS();
  Type("FPS");
  EXPECT_EQ(wnd_->GetShowFPS(), !fps);
}

// The six digits split in two: 990001 is stage 990, gateway 1. After the first try, outside cheat
// mode, both -1 values come back as 0, which shows that nothing was remembered.
TEST_F(Console, MapIsRememberedInCheatModeOnlyAndRefusedOutsideGamePlay) {
  int32_t stage = -1, gateway = -1;
  Type("MAP990001");
  GetRememberedMap(&stage, &gateway);
  EXPECT_EQ(stage, 0);
  EXPECT_EQ(gateway, 0);
  SetMode(kCheat);
  Type("MAP990001");
  GetRememberedMap(&stage, &gateway);
  EXPECT_EQ(stage, 990);
  EXPECT_EQ(gateway, 1);
}

TEST_F(Console, FeedbackOpensAStatusLineOnlyWhenTheWordActs) {
  const int32_t before = GetOpenWindowCount();
  Type("BATTLEON");
  EXPECT_EQ(GetOpenWindowCount(), before);
  SetMode(kCheat);
  Type("BATTLEON");
  EXPECT_GT(GetOpenWindowCount(), before);
}

struct IdCase {
  const char* five;
  int32_t id;
};

class ConsoleItemId : public ::testing::TestWithParam<IdCase> {};

// Reading stops at the first bad character and keeps what came before: 1Z002 gives 1, not 0x1002.
// The short "12" ends at its terminator and gives 0x12.
TEST_P(ConsoleItemId, FiveCharactersReadAsHexUntilOneIsNot) {
  EXPECT_EQ(ParseConsoleItemId(GetParam().five), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(Ids, ConsoleItemId,
                         ::testing::Values(IdCase{"10002", 0x10002}, IdCase{"5000a", 0x5000A},
                                           IdCase{"1000G", 0x1000}, IdCase{"1Z002", 1},
                                           IdCase{"G0002", 0}, IdCase{"FFFFF", 0xFFFFF},
                                           IdCase{"12", 0x12}));

struct FeedbackCase {
  const char* text;
  const char* expected;
};

class ConsoleFeedbackText : public ::testing::TestWithParam<FeedbackCase> {};

// The name goes in only when the text has exactly one plain %s; %% stands for a percent sign, so
// "100%% %s" becomes "100% Sword". With two %s, a %d, a %n or a width, the text is copied
// unchanged.
TEST_P(ConsoleFeedbackText, OnlyASingleStringConversionTakesTheName) {
  char out[128];
  FormatItemFeedback(GetParam().text, "Sword", out, sizeof out);
  EXPECT_STREQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConsoleFeedbackText,
    ::testing::Values(FeedbackCase{"Got %s", "Got Sword"}, FeedbackCase{"100%% %s", "100% Sword"},
                      FeedbackCase{"%s and %s", "%s and %s"}, FeedbackCase{"%d items", "%d items"},
                      FeedbackCase{"%n%s", "%n%s"}, FeedbackCase{"%5s", "%5s"},
                      FeedbackCase{"plain", "plain"}, FeedbackCase{"", ""},
                      FeedbackCase{"ends in %", "ends in %"}));

class PlayerBase : public GameFixture {
 protected:
  TempDir game_;
};

// Both sections with Sequence=1 apply, so the second adds Defense without resetting HP. HP 12000
// becomes 9999 and -5 becomes 0, MP 1200 becomes 999, and the current value is set along with the
// maximum.
TEST_F(PlayerBase, TheCharactersSectionsSetClampedValuesAndLevelOne) {
  game_.write("setting/player.ini",
              "[PLAYER]\r\nSequence=1\r\nHP=12000\r\nMP=500\r\nAttack=30\r\n"
              "[PLAYER]\r\nSequence=2\r\nHP=-5\r\nMP=1200\r\nReact=9\r\n"
              "[PLAYER]\r\nSequence=1\r\nDefense=44\r\n");
  ScopedChdir in(game_.path());
  CharacterBase one{};
  one.magicAttack = 77;
  one.level = 30;
  ASSERT_TRUE(ReadPlayerBase(1, &one));
  EXPECT_EQ(one.maxHP, 9999);
  EXPECT_EQ(one.hp, 9999);
  EXPECT_EQ(one.maxMP, 500);
  EXPECT_EQ(one.mp, 500);
  EXPECT_EQ(one.attack, 30);
  EXPECT_EQ(one.defense, 44);      // from the second section for 1
  EXPECT_EQ(one.magicAttack, 77);  // missing keys leave their value
  EXPECT_EQ(one.level, 1);
  CharacterBase two{};
  ASSERT_TRUE(ReadPlayerBase(2, &two));
  EXPECT_EQ(two.maxHP, 0);
  EXPECT_EQ(two.hp, 0);
  EXPECT_EQ(two.maxMP, 999);
  EXPECT_EQ(two.mp, 999);
  EXPECT_EQ(two.react, 9);
  CharacterBase none{};
  none.level = 12;
  // A character without a section still counts as success.
  ASSERT_TRUE(ReadPlayerBase(5, &none));
  EXPECT_EQ(none.level, 12);  // no section: nothing changes
}

TEST_F(PlayerBase, AMissingFileRecordsTheOpenErrorAndChangesNothing) {
  ScopedChdir in(game_.path());
  CharacterBase c{};
  c.attack = 5;
  // Cleared first so that the code found below comes from this call.
  g_engineError = EngineError{};
  EXPECT_FALSE(ReadPlayerBase(0, &c));
  EXPECT_EQ(c.attack, 5);
  EXPECT_EQ(g_engineError.code, ERR_FILE_OPEN);
  // 391 and "Cheat" are literal parts of the expected record, so the reader must go on reporting
  // them even when its source lines move.
  EXPECT_EQ(g_engineError.line, 391);
  EXPECT_STREQ(g_engineError.file, "Cheat");
}

}  // namespace
