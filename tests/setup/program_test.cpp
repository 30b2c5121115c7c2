// The programs themselves under the virtual display: the settings program
// opened and closed by a key, starting the game beside it, and the game
// starting it when no display choice is stored.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/display.h"
#include "tests/setup/setup_fixture.h"
#include "tests/setup/virtual_display.h"
#include "tests/setup/x_client.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {
const char kCaptionUtf8[] = "Selvaris\xe8\xa8\xad\xe5\xae\x9a\xe7\xa8\x8b\xe5\xbc\x8f";  // Selvaris設定程式

class ProgramTest : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    // The programs are built beside the test programs.
    const char* tools = getenv("SV_TOOLS_DIR");
    tools_ = tools && *tools ? tools : fs::read_symlink("/proc/self/exe").parent_path().string();
    if (!virtual_display_installed()) GTEST_SKIP() << "Xvfb is not installed: no display to run the programs on";
    ASSERT_FALSE(virtual_display().empty()) << "Xvfb is installed but gave no display";
    x_ = std::make_unique<XClient>(virtual_display());
    ASSERT_TRUE(x_->ok()) << "cannot open " << virtual_display();
    // The programs read the keys this test sends on GDK's core input path,
    // and find OpenGL on the virtual display as a user's would.
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    fs::create_directories(dir_.file("bin"));
    fs::create_directories(dir_.file("game"));
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    x_.reset();
    unsetenv("SV_PROBE_OUT");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SetupFixture::TearDown();
  }

  // Copies a program of the build into the private bin folder under a name.
  void Install(const char* program, const char* as) {
    fs::copy_file(tools_ + "/" + program, dir_.file(std::string("bin/") + as),
                  fs::copy_options::overwrite_existing);
  }

  // Starts bin/<name> with the game folder as its current directory.
  void Start(const char* name) {
    std::string path = dir_.file(std::string("bin/") + name);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.file("game").c_str());
    char* argv[] = {path.data(), nullptr};
    ASSERT_EQ(posix_spawn(&child_, path.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // The exit code of the started program, or -1 when it did not end in time.
  int WaitChild(int seconds = 30) {
    for (int i = 0; i < seconds * 50; ++i) {
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        child_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  // The settings program's window once it is on screen, or 0.
  unsigned long FindDialog() { return x_->FindWindow(kCaptionUtf8, 30); }

  void Key(unsigned long w, const char* key) {
    // Let the program finish showing the window before it gets input.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x_->SendKey(w, key);
  }

  std::string tools_;
  std::unique_ptr<XClient> x_;
  pid_t child_ = 0;
};

// Without OpenGL (SDL's dummy driver) the only device is the plain display;
// on the virtual display Mesa gives the accelerator, which is chosen.
TEST_F(ProgramTest, EnterSavesTheChoiceAndEndsTheProgramWithTheGamesDeviceIdentifier) {
  for (const bool withGl : {false, true}) {
    SCOPED_TRACE(withGl ? "with OpenGL" : "without OpenGL");
    setenv("SDL_VIDEODRIVER", withGl ? "x11" : "dummy", 1);
    fs::remove(store_);
    Install("SVSetup", "SVSetup");
    Start("SVSetup");
    unsigned long w = FindDialog();
    ASSERT_NE(w, 0u) << "the dialog never appeared";
    Key(w, "Return");
    ASSERT_EQ(WaitChild(), 0);
    if (!withGl) {
      EXPECT_EQ(StoredDword("Hardware"), 0);
      EXPECT_FALSE(Value("ID").present);
      continue;
    }
    // The same display layer, asked the same way, lists the same devices.
    const OsDisplayDevice* accel = nullptr;
    for (const OsDisplayDevice& d : os_display_devices())
      if ((d.caps & DDCAPS_3D) && !accel) accel = &d;
    ASSERT_NE(accel, nullptr) << "no OpenGL on the virtual display";
    EXPECT_EQ(StoredDword("Hardware"), 1);
    EXPECT_EQ(StoredDword("D3DDevice"), 0);
    EXPECT_EQ(Value("DeviceName").bytes, accel->description);
    EXPECT_EQ(Value("ID").bytes, std::string(reinterpret_cast<const char*>(accel->identity), 16));
  }
}

TEST_F(ProgramTest, EscapeEndsTheProgramWithoutWriting) {
  Install("SVSetup", "SVSetup");
  Start("SVSetup");
  unsigned long w = FindDialog();
  ASSERT_NE(w, 0u) << "the dialog never appeared";
  Key(w, "Escape");
  ASSERT_EQ(WaitChild(), 0);
  EXPECT_FALSE(fs::exists(store_));
}

TEST_F(ProgramTest, RunStartsTheGameBesideTheProgramInTheGameFolder) {
  Install("SVSetup", "SVSetup");
  Install("probe", "sv");  // found without regard to case
  SeedDword("Hardware", 0);  // the list is off, so the run button has the focus
  setenv("SV_PROBE_OUT", "probe.txt", 1);  // relative: lands in the game's current directory
  Start("SVSetup");
  unsigned long w = FindDialog();
  ASSERT_NE(w, 0u) << "the dialog never appeared";
  Key(w, "space");
  ASSERT_EQ(WaitChild(), 0);
  std::string line;
  for (int i = 0; i < 200 && line.empty(); ++i) {
    std::ifstream f(dir_.file("game/probe.txt"));
    std::getline(f, line);
    if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_EQ(line, dir_.file("bin/sv"));
  EXPECT_EQ(StoredDword("Hardware"), 0);
}

TEST_F(ProgramTest, TheGameStartsTheSettingsProgramWhenNoDisplayChoiceIsStored) {
  Install("SV", "SV");
  Install("SVSetup", "SVSetup");
  Start("SV");
  ASSERT_EQ(WaitChild(), 0);  // the game leaves at once, the settings program stays
  unsigned long w = FindDialog();
  ASSERT_NE(w, 0u) << "the settings program never appeared";
  Key(w, "Escape");
  EXPECT_TRUE(x_->WaitGone(w, 30));
  EXPECT_FALSE(fs::exists(store_));
}
}  // namespace
