/*
 * Runs the game's whole entry in two ways: inside the test process, through GameMain with a chosen
 * window factory, and as a child process started by the shell. Both ways share one pattern: a
 * settings store is seeded or left empty, the program runs to its end, and the store and the
 * messages are read back. Message boxes are captured in memory in the first case and arrive on
 * stderr in the second. Whether the store holds Hardware decides if the game starts directly or
 * turns to the settings program first, so most tests seed it even though its value is 0.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/core/mem_exception.h"
#include "tests/app/game_fixture.h"
#include "tests/app/game_folder.h"

namespace fs = std::filesystem;

namespace {
// ---- the program in this process: the whole entry with a window that
// closes itself once it is shown ----

class SelfClosingWnd : public CGameWnd {
 public:
  // Activation is the cue to close, so the run ends without a user; losing activation injects
  // nothing.
  void OnActivateApp(int active) override {
    if (active) os_inject_close(m_hWnd);
  }
};

CGameWnd* make_self_closing() { return new SelfClosingWnd; }
// Throws in place of returning, so the failure comes before GameMain has any window.
CGameWnd* make_out_of_memory() { throw mem_exception(); }

// The arguments are taken by value because argv points into their characters until GameMain
// returns. The program name goes in first, since a later insert could move the strings. The
// closing null is not counted: two arguments give an argc of 3 and four entries in argv.
int run_entry(std::vector<std::string> args, CGameWnd* (*make)()) {
  args.insert(args.begin(), "SV");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return GameMain(static_cast<int>(args.size()), argv.data(), make);
}

using ProgramEntry = GameFixture;

// Seeds outside the accepted range come back corrected: 300 as 128, 40 as 8 and 0 as 1. SoundVol
// is never seeded, so its 192 shows that defaults are written too.
TEST_F(ProgramEntry, ARunEndedByTheCloseCommandWritesEverySetting) {
  SeedDword("Hardware", 0);
  SeedDword("MusicVol", 300);
  SeedDword("Gamma", 40);
  SeedDword("Mask", 0);
  SeedString("StartScript", "Story001");
  TempDir game;
  make_game_folder(game);
  ScopedChdir inGame(game.path());
  EXPECT_EQ(run_entry({"-window", "-vfw"}, make_self_closing), 0);
  EXPECT_EQ(GetGameWnd(), nullptr);  // destroyed: the shutdown ran
  // The streamed text is evaluated only on failure, so index 0 is not touched when the list is
  // empty.
  EXPECT_TRUE(captured_boxes().empty()) << captured_boxes()[0].text;
  EXPECT_EQ(StoredDword("Hardware"), 0);
  EXPECT_EQ(StoredDword("MusicVol"), 128);
  EXPECT_EQ(StoredDword("Gamma"), 8);
  EXPECT_EQ(StoredDword("Mask"), 1);
  EXPECT_EQ(StoredDword("MovieType"), 1);
  EXPECT_EQ(StoredDword("SoundVol"), 192);
  EXPECT_EQ(StoredString("StartScript"), "Story500");
  EXPECT_EQ(StoredString("Battle"), "");
}

TEST_F(ProgramEntry, OutOfMemoryShowsItsTextAndSkipsTheShutdown) {
  SeedDword("Hardware", 0);
  EXPECT_EQ(run_entry({}, make_out_of_memory), 0);
  ASSERT_EQ(captured_boxes().size(), 1u);
  // 啟動失敗。\n\n記憶體不足。
  EXPECT_EQ(captured_boxes()[0].text,
            "\xe5\x95\x9f\xe5\x8b\x95\xe5\xa4\xb1\xe6\x95\x97\xe3\x80\x82\n\n"
            "\xe8\xa8\x98\xe6\x86\xb6\xe9\xab\x94\xe4\xb8\x8d\xe8\xb6\xb3\xe3\x80\x82");
  EXPECT_EQ(captured_boxes()[0].caption, "Selvaris");
  EXPECT_EQ(captured_boxes()[0].style, static_cast<uint32_t>(MB_ICONHAND));
  // A missing SoundVol shows that the settings were not written, unlike after a normal close.
  EXPECT_FALSE(StoredPresent("SoundVol"));
}

TEST_F(ProgramEntry, TheGameWindowMakesItsDisplayAndAltEnterSwitchesIt) {
  SeedDword("Hardware", 0);
  CGameWnd wnd;
  wnd.SetFullScreen(false);
  ASSERT_TRUE(wnd.Create(nullptr, "Selvaris", "Selvaris", nullptr));
  ASSERT_NE(wnd.GetDisplay(), nullptr);
  EXPECT_EQ(display_current(), wnd.GetDisplay());
  EXPECT_EQ(display_is_fullscreen(), 0);
  EXPECT_EQ(g_hWnd, wnd.GetHandle());
  // The second argument is the Windows key data: repeat count 1, scan code 0x1C for Enter, and bit
  // 29 set because Alt is held.
  wnd.OnSysKeyDown(VK_RETURN, 0x201C0001);
  EXPECT_EQ(display_is_fullscreen(), 1);
  EXPECT_EQ(display_pixel_format(), 1);
  wnd.OnSysKeyDown(VK_RETURN, 0x201C0001);
  EXPECT_EQ(display_is_fullscreen(), 0);
  EXPECT_FALSE(wnd.IsQuitting());
}

// ---- the program as its own process ----

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tools = getenv("SV_TOOLS_DIR");
    ASSERT_NE(tools, nullptr);
    tools_ = tools;
    store_ = dir_.file("Selvaris.reg");
    // The game looks for the settings program beside itself: a folder of its own.
    fs::create_directories(dir_.file("game"));
    std::error_code ec;
    // A hard link avoids copying the program but fails across file systems; the error code
    // overload reports that without throwing, and the copy takes over.
    fs::create_hard_link(tools_ + "/SV", dir_.file("game/SV"), ec);
    if (ec) fs::copy_file(tools_ + "/SV", dir_.file("game/SV"));
  }
  // Runs the copied SV; returns its exit code and leaves stderr in err_.
  int Run(const std::string& args) {
    // The working directory is the test's own folder, not the one holding SV, so the game finds no
    // data files there.
    std::string cmd = "cd '" + dir_.path() + "' && SV_REGISTRY='" + store_ + "' SV_PROBE_OUT='" +
                      dir_.file("probe.txt") + "' '" + dir_.file("game/SV") + "' " + args +
                      " 2>'" + dir_.file("err.txt") + "' </dev/null";
    int status = std::system(cmd.c_str());
    err_ = dir_.read("err.txt");
    // The exit code sits in bits 8 to 15 of the wait status: 768 means 3. A status of -1 means
    // that no shell could be started.
    return status == -1 ? -1 : (status >> 8) & 0xFF;
  }
  // The settings program is started and not waited for: wait for its trace.
  bool WaitForProbe() {
    // Waits up to 20 seconds for the file, then up to 2 more for its line end, because the file
    // can exist before its text is written.
    for (int i = 0; i < 2000 && !fs::exists(dir_.file("probe.txt")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int i = 0; i < 200 && dir_.read("probe.txt").find('\n') == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(dir_.file("probe.txt"));
  }
  TempDir dir_;
  std::string tools_, store_, err_;
};

const char kCannotStartSetup[] =  // 無法啟動設定程式。
    "\xe7\x84\xa1\xe6\xb3\x95\xe5\x95\x9f\xe5\x8b\x95\xe8\xa8\xad\xe5\xae\x9a\xe7\xa8\x8b\xe5\xbc\x8f\xe3\x80\x82";

// After the box the game starts: in this empty folder its start-up then
// misses the shapes and says so.
TEST_F(ProgramRun, VersionIsShownThroughTheBoxAndTheGameStartsAfterIt) {
  setenv("SV_REGISTRY", store_.c_str(), 1);
  OsRegKey* k = os_reg_create_key(kSettingsKey);
  uint32_t zero = 0;
  os_reg_set_value(k, "Hardware", REG_DWORD, &zero, 4);
  ASSERT_TRUE(os_reg_close_key(k));
  // Needed only for seeding from this process; Run hands the store's path to the child itself.
  unsetenv("SV_REGISTRY");
  EXPECT_EQ(Run("-VER"), 0);
  EXPECT_EQ(err_.rfind("Selvaris: V1.0\n", 0), 0u) << err_;
  // The search starts at 15, the length of the version line with its line end, so the shapes
  // message must come after it.
  EXPECT_NE(err_.find("Shape.pak", 15), std::string::npos) << err_;
}

TEST_F(ProgramRun, WithoutHardwareTheSettingsProgramRunsInsteadAndNothingIsWritten) {
  // The probe takes the settings program's name beside SV and leaves its own path as the trace.
  fs::copy_file(tools_ + "/probe", dir_.file("game/svsetup"));
  EXPECT_EQ(Run("-window"), 0);
  ASSERT_TRUE(WaitForProbe());
  EXPECT_EQ(dir_.read("probe.txt"), dir_.file("game/svsetup") + "\n");
  EXPECT_EQ(err_, "");
  EXPECT_FALSE(fs::exists(store_));
}

TEST_F(ProgramRun, WithoutHardwareOrSettingsProgramTheGameSaysSoAndGoesOn) {
  EXPECT_EQ(Run("-VER"), 0);
  // The order matters: the failed start of the settings program is reported before the version
  // box.
  const std::string first = std::string(kCannotStartSetup) + "\nSelvaris: V1.0\n";
  EXPECT_EQ(err_.rfind(first, 0), 0u) << err_;
  EXPECT_NE(err_.find("Shape.pak", first.size()), std::string::npos) << err_;
  EXPECT_FALSE(fs::exists(dir_.file("probe.txt")));
}
}  // namespace
