/*
 * Builds a game window over a seeded, empty or broken settings store and checks what it reads when
 * constructed and what it stores when destroyed. The usual path is to seed values, construct the
 * window in an inner block, compare its getters, close the block and then compare the store. That
 * order matters, since the destructor does the writing. The last three tests turn to error texts,
 * report boxes and system commands.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/app/game_fixture.h"

namespace {
using Settings = GameFixture;

const char* const kAllDwords[] = {
    "SoundVol", "MusicVol", "Gamma", "TalkSpeed", "SceneEffect", "MagicEffect", "Mask",
    "Walk", "Font", "Movie", "BattleScene", "BattleInterlace", "BattleShadow",
    "ShowAllItem", "MovieType", "JumpProc", "JumpLocation", "JumpPos", "ShowFPS",
};

TEST_F(Settings, WithoutAStoreEveryDefaultHoldsAndExitWritesThemAll) {
  {
    // The block ends the window's life, and the checks below it read what the destructor stored.
    // They would run too early if the window lived until the end of the test.
    CGameWnd wnd;
    EXPECT_EQ(GetGameWnd(), &wnd);
    // -1 marks a Hardware value that was not in the store, which keeps it apart from a stored 0.
    EXPECT_EQ(wnd.GetHardware(), -1);
    const CGameSettings& s = wnd.GetSettings();
    EXPECT_EQ(GetGameSettings(), &s);
    EXPECT_EQ(s.GetSoundVolume(), 192);
    EXPECT_EQ(s.GetMusicVolume(), 192);
    EXPECT_EQ(s.GetGamma(), 8);
    for (int32_t v : {s.GetTalkSpeed(), s.GetSceneEffect(), s.GetMagicEffect(), s.GetMask(), s.GetWalk(),
                      s.GetFont(), s.GetMovie(), s.GetBattleScene(), s.GetBattleShadow(), wnd.GetJumpLocation(),
                      wnd.GetJumpPos()})
      EXPECT_EQ(v, 1);
    for (int32_t v : {s.GetBattleInterlace(), s.GetShowAllItem(), wnd.GetMovieType(), wnd.GetJumpProc(),
                      wnd.GetD3DDevice()})
      EXPECT_EQ(v, 0);
    EXPECT_TRUE(wnd.GetShowFPS());
    EXPECT_TRUE(wnd.IsFullScreen());
    EXPECT_EQ(wnd.GetGameSpeed(), 1);
    EXPECT_EQ(wnd.GetSettings().GetFlags(), 0u);
    EXPECT_STREQ(wnd.GetStartScript(), "Story500");
    for (int i = 0; i < 16; ++i) EXPECT_EQ(wnd.GetDeviceId()[i], 0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(wnd.GetScriptModule(i), -1);
  }
  EXPECT_EQ(GetGameWnd(), nullptr);
  EXPECT_EQ(GetGameSettings(), nullptr);
  for (const char* name : kAllDwords) EXPECT_NE(StoredDword(name), -2) << name;
  EXPECT_EQ(StoredDword("SoundVol"), 192);
  EXPECT_EQ(StoredDword("JumpLocation"), 1);
  EXPECT_EQ(StoredString("StartScript"), "Story500");
  EXPECT_EQ(StoredString("Battle"), "");
  // Only a Hardware value that was read is written back; ID and D3DDevice never.
  EXPECT_FALSE(StoredPresent("Hardware"));
  EXPECT_FALSE(StoredPresent("ID"));
  EXPECT_FALSE(StoredPresent("D3DDevice"));
}

// Each case seeds one number, constructs a window and reads the number back through its getter. An
// out-of-range volume becomes 128, not the 192 used when nothing is stored: MusicVol 256 is kept,
// while 257 gives 128.
TEST_F(Settings, RangeRulesApplyWhenRead) {
  // The user settings are the game's; the display and start-up choices stay
  // with the window.
  using Get = int32_t (*)(const CGameWnd&);
  const Get music = [](const CGameWnd& w) { return w.GetSettings().GetMusicVolume(); };
  const Get sound = [](const CGameWnd& w) { return w.GetSettings().GetSoundVolume(); };
  const Get gamma = [](const CGameWnd& w) { return w.GetSettings().GetGamma(); };
  const Get mask = [](const CGameWnd& w) { return w.GetSettings().GetMask(); };
  const Get font = [](const CGameWnd& w) { return w.GetSettings().GetFont(); };
  const Get jumpProc = [](const CGameWnd& w) { return w.GetJumpProc(); };
  const Get jumpLocation = [](const CGameWnd& w) { return w.GetJumpLocation(); };
  const Get hardware = [](const CGameWnd& w) { return w.GetHardware(); };
  const Get device = [](const CGameWnd& w) { return w.GetD3DDevice(); };
  const Get movieType = [](const CGameWnd& w) { return w.GetMovieType(); };
  struct Case {
    const char* name;
    uint32_t stored;
    Get get;
    int32_t want;
  } cases[] = {
      {"MusicVol", 256, music, 256},
      {"MusicVol", 257, music, 128},
      {"SoundVol", 0, sound, 0},
      {"SoundVol", 0xFFFFFFFFu, sound, 128},  // unsigned compare
      {"Gamma", 16, gamma, 16},
      {"Gamma", 17, gamma, 8},
      {"Mask", 0, mask, 1},
      {"Mask", 7, mask, 1},
      {"Font", 2, font, 2},
      {"JumpProc", 1, jumpProc, 1},
      {"JumpLocation", 990, jumpLocation, 990},
      {"Hardware", 0, hardware, 0},
      {"Hardware", 1, hardware, 1},
      {"D3DDevice", 3, device, 3},
      {"MovieType", 1, movieType, 1},
  };
  // The window dies at the end of each round, before the next seed is written. What it stores on
  // the way out therefore cannot overwrite the value the next window is meant to read.
  for (const Case& c : cases) {
    SeedDword(c.name, c.stored);
    CGameWnd wnd;
    EXPECT_EQ(c.get(wnd), c.want) << c.name << "=" << c.stored;
  }
}

// Shows that exit stores the corrected values, not the ones read: MusicVol 257 becomes 128, Gamma
// 17 becomes 8, ShowFPS 5 becomes 1 and Mask 0 becomes 1.
TEST_F(Settings, ExitWritesTheRulesResultsBack) {
  SeedDword("MusicVol", 257);
  SeedDword("Gamma", 17);
  SeedDword("ShowFPS", 5);
  SeedDword("Mask", 0);
  SeedDword("Hardware", 1);
  SeedDword("D3DDevice", 4);
  SeedString("StartScript", "Story123");
  SeedString("Battle", "VIRTUAL");
  const uint8_t id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  SeedBinary("ID", id, 16);
  {
    CGameWnd wnd;
    EXPECT_TRUE(wnd.GetShowFPS());
    // The stored start script has no effect: Story500 is in force despite the seeded Story123, and
    // exit then replaces the stored text as well.
    EXPECT_STREQ(wnd.GetStartScript(), "Story500");
    // VIRTUAL sets the flag although exit writes the word as Virtual, so the match does not depend
    // on case.
    EXPECT_TRUE(wnd.GetSettings().GetFlags() & GW_VIRTUAL_BATTLES);
    EXPECT_EQ(memcmp(wnd.GetDeviceId(), id, 16), 0);
  }
  EXPECT_EQ(StoredDword("MusicVol"), 128);
  EXPECT_EQ(StoredDword("Gamma"), 8);
  EXPECT_EQ(StoredDword("ShowFPS"), 1);
  EXPECT_EQ(StoredDword("Mask"), 1);
  EXPECT_EQ(StoredDword("Hardware"), 1);
  EXPECT_EQ(StoredDword("D3DDevice"), 4);  // left as the settings program wrote it
  EXPECT_EQ(StoredString("StartScript"), "Story500");
  EXPECT_EQ(StoredString("Battle"), "Virtual");
}

// Virtually starts with the accepted word but does not set the flag, so the whole text has to
// match. With the flag clear, exit stores an empty text in its place.
TEST_F(Settings, OtherBattleTextsAndValuesOfTheWrongShapeAreIgnored) {
  SeedString("Battle", "Virtually");
  SeedString("SoundVol", "12");  // a string where a number belongs
  uint8_t eight[8] = {1};
  SeedBinary("Gamma", eight, 8);  // more than 4 bytes
  SeedBinary("ID", eight, 8);     // shorter than an identifier: the rest stays zero
  {
    CGameWnd wnd;
    EXPECT_FALSE(wnd.GetSettings().GetFlags() & GW_VIRTUAL_BATTLES);
    // 192 rather than 128 shows that a value of the wrong type counts as absent, not as out of
    // range.
    EXPECT_EQ(wnd.GetSettings().GetSoundVolume(), 192);
    EXPECT_EQ(wnd.GetSettings().GetGamma(), 8);
    EXPECT_EQ(wnd.GetDeviceId()[0], 1);
    EXPECT_EQ(wnd.GetDeviceId()[15], 0);
  }
  EXPECT_EQ(StoredString("Battle"), "");
}

TEST_F(Settings, ACorruptStoreGivesTheDefaultsALineOnStderrAndIsRepairedAtExit) {
  dir_.write("Selvaris.reg", "[Software\\ROZUREZUR\\Selvaris]\n\"MusicVol\"=dword:zz\n");
  // Capturing has to begin before the window exists, because the store is read in its constructor.
  // It ends after the block, so output from the destructor is collected too.
  testing::internal::CaptureStderr();
  {
    CGameWnd wnd;
    EXPECT_EQ(wnd.GetSettings().GetMusicVolume(), 192);
    EXPECT_EQ(wnd.GetHardware(), -1);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Selvaris.reg"), std::string::npos);
  EXPECT_EQ(StoredDword("MusicVol"), 192);
}

// A flag of 1 looks the code up among the engine's own errors, and 0 treats it as a system result.
// Unknown codes get one shared message in both modes, as 0 and 0x12345678 do here, while some
// results leave the buffer untouched.
TEST_F(Settings, ErrorTextsByEngineCodeAndByResult) {
  CGameWnd wnd;
  struct Case {
    int32_t flag;
    uint32_t code;
    const char* want;  // UTF-8; "(kept)" = the buffer is left alone
  } cases[] = {
      {1, static_cast<uint32_t>(-1), "\xe8\xa8\x98\xe6\x86\xb6\xe9\xab\x94\xe4\xb8\x8d\xe8\xb6\xb3\xe3\x80\x82"},
      {1, static_cast<uint32_t>(-3), "\xe9\x96\x8b\xe5\x95\x9f\xe6\xaa\x94\xe6\xa1\x88\xe5\xa4\xb1\xe6\x95\x97\xe3\x80\x82"},
      {1, static_cast<uint32_t>(-6), "\xe8\xb3\x87\xe6\x96\x99\xe9\x8c\xaf\xe8\xaa\xa4\xe3\x80\x82"},
      {1, static_cast<uint32_t>(-7), "\xe9\x8c\xaf\xe8\xaa\xa4\xe4\xb8\x8d\xe6\x98\x8e\xe3\x80\x82"},
      {1, 0, "\xe9\x8c\xaf\xe8\xaa\xa4\xe4\xb8\x8d\xe6\x98\x8e\xe3\x80\x82"},
      {0, 0x88760000u | 5, "DirectX object already been initialized."},
      {0, 0x88760000u | 450, "Surface lost."},
      {0, 0x88760000u | 680, "No page lock."},
      {0, 0x88760000u | 587, "This surface cannot be restored because it was created in a different mode"},
      {0, 0x88760000u | 6, "\xe9\x8c\xaf\xe8\xaa\xa4\xe4\xb8\x8d\xe6\x98\x8e\xe3\x80\x82"},
      {0, 0x80004001u, "The operation is not supported."},
      {0, 0x80004005u, "Undefine error."},
      {0, 0x800401F0u, "Not initialize."},
      {0, 0x8007000Eu, "DirectDraw does not have enough memory to perform the operation."},
      {0, 0x80070057u, "Invalid parameters."},
      {0, 0x8878000Au, "(kept)"},
      {0, 0x887800AAu, "(kept)"},
      {0, 0x88780014u, "\xe9\x8c\xaf\xe8\xaa\xa4\xe4\xb8\x8d\xe6\x98\x8e\xe3\x80\x82"},
      {0, 0x80004002u, "(kept)"},
      {0, 0x80040110u, "(kept)"},
      {0, 0x80044065u, "(kept)"},  // MAKE_AVIERR(101)
      {0, 0x80044075u, "(kept)"},  // 117
      {0, 0x800440C7u, "(kept)"},  // 199
      {0, 0x80044073u, "\xe9\x8c\xaf\xe8\xaa\xa4\xe4\xb8\x8d\xe6\x98\x8e\xe3\x80\x82"},  // 115
      {0, 0x12345678u, "\xe9\x8c\xaf\xe8\xaa\xa4\xe4\xb8\x8d\xe6\x98\x8e\xe3\x80\x82"},
  };
  for (const Case& c : cases) {
    // The buffer is filled afresh each round, so a call that writes nothing is told apart from one
    // that writes a text. The text is Big5 and is converted before the comparison with UTF-8.
    char buf[512] = "(kept)";
    wnd.GetErrorText(c.flag, static_cast<int32_t>(c.code), buf, sizeof buf);
    EXPECT_EQ(os_big5_to_utf8(buf), c.want) << std::hex << c.code;
  }
  // Five bytes leave room for four characters and the terminator, so "Surface lost." is cut to
  // "Surf" and still ends properly.
  char small[5];
  wnd.GetErrorText(0, static_cast<int32_t>(0x88760000u | 450), small, sizeof small);
  EXPECT_STREQ(small, "Surf");
}

TEST_F(Settings, ReportsThroughTheGameWindowUseItsTextsAndTitle) {
  CGameWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "SelvarisReportTest", "Selvaris", nullptr));
  captured_boxes().clear();
  g_engineError.text[0] = 0;
  err_set(1, ERR_BAD_DATA, 96, ERR_MODULE_DEPTHMAP);
  // 建立系統失敗。
  err_report("\xab\xd8\xa5\xdf\xa8\x74\xb2\xce\xa5\xa2\xb1\xd1\xa1\x43");
  err_set_file(1, ERR_FILE_OPEN, 120, "Svdata");
  g_engineError.module = 0;
  err_report(nullptr);
  ASSERT_EQ(captured_boxes().size(), 2u);
  // The heading comes first, then the error text, with code, module and line in brackets: -6, 5
  // and the 96 given to err_set.
  EXPECT_EQ(captured_boxes()[0].text,
            "\xe5\xbb\xba\xe7\xab\x8b\xe7\xb3\xbb\xe7\xb5\xb1\xe5\xa4\xb1\xe6\x95\x97\xe3\x80\x82\n\n=>"
            "\xe8\xb3\x87\xe6\x96\x99\xe9\x8c\xaf\xe8\xaa\xa4\xe3\x80\x82(Code=-6:5:96)");
  EXPECT_EQ(captured_boxes()[0].caption, "Selvaris");
  EXPECT_TRUE(captured_boxes()[0].owned);
  EXPECT_EQ(captured_boxes()[0].style, static_cast<uint32_t>(MB_ICONHAND));
  EXPECT_EQ(captured_boxes()[1].text,
            "\xe9\x96\x8b\xe5\x95\x9f\xe6\xaa\x94\xe6\xa1\x88\xe5\xa4\xb1\xe6\x95\x97\xe3\x80\x82\n"
            "File : Svdata\nLine : 120\nCode : -3");
}

TEST_F(Settings, TheWindowQuitsOnTheCloseCommandAndAltF4AndRefusesOtherCommands) {
  CGameWnd wnd;
  EXPECT_FALSE(wnd.OnSysCommand(SC_MINIMIZE, 0));
  EXPECT_FALSE(wnd.IsQuitting());
  EXPECT_TRUE(wnd.OnSysCommand(SC_CLOSE, 0));
  EXPECT_TRUE(wnd.IsQuitting());
  // A second window is needed because the first is already quitting and could not show that Alt+F4
  // has the same effect.
  CGameWnd other;
  other.OnSysKeyDown(VK_F4, 0x203E0001);
  EXPECT_TRUE(other.IsQuitting());
  // No battle runs in this program: the full-screen switch is allowed.
  EXPECT_TRUE(other.CanToggleFullScreen());
}
}  // namespace
