/*
 * Feeds whole command lines through ParseStartOptions and CGameWnd::ParseCommandLine and checks
 * the flags, screen mode, movie type and recording name that result, along with the message box,
 * stored setting and files they leave behind. The tests share parse, which makes a new window for
 * each call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/game_fixture.h"

namespace {
using CommandLine = GameFixture;

struct Parsed {
  uint32_t flags;
  bool fullScreen;
  int32_t movieType;
  std::string file;
};

Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "SV");
  // args has its program name by now and must not change after this, because argv points into its
  // strings. The closing null is not counted in argc.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The window lives only for this call; by the time a test checks the store it has been
  // destroyed.
  CGameWnd wnd;
  ParseStartOptions(static_cast<int>(args.size()), argv.data());
  wnd.ParseCommandLine(static_cast<int>(args.size()), argv.data());
  return {wnd.GetSettings().GetFlags(), wnd.IsFullScreen(), wnd.GetMovieType(), wnd.GetInputFileName()};
}

// Of two movie switches the last wins: -ds -vfw gives 1, -VFW -DS gives 0. -Load and -Save share
// one file name, so "f" gives way to "g".
TEST_F(CommandLine, SwitchesInAnyCaseAndOrder) {
  struct Case {
    std::vector<std::string> args;
    uint32_t flags;
    bool fullScreen;
    int32_t movieType;
    std::string file;
  } cases[] = {
      {{}, 0, true, 0, ""},
      {{"-WINDOW", "-Cheat"}, GW_CHEAT, false, 0, ""},
      {{"-MxQuRtAw"}, GW_CHEAT | GW_DEBUG, true, 0, ""},
      {{"-ds", "-vfw"}, 0, true, 1, ""},
      {{"-VFW", "-DS"}, 0, true, 0, ""},
      {{"-?", "junk", "-nothing"}, 0, true, 0, ""},
      {{"-save"}, GW_RECORD_INPUT, true, 0, ""},
      // The switch after "-Save" is not its file name and still counts.
      {{"-Save", "-window"}, GW_RECORD_INPUT, false, 0, ""},
      {{"-LOAD", "f", "-Save", "g"}, GW_RECORD_INPUT | GW_PLAY_INPUT, true, 0, "g"},
      {{"-Load", "play.rec"}, GW_PLAY_INPUT, true, 0, "play.rec"},
  };
  // -Save creates its file, so the cases run in the temporary folder.
  ScopedChdir cd(dir_.path());
  for (const Case& c : cases) {
    Parsed r = parse(c.args);
    std::string label;
    for (auto& a : c.args) label += a + " ";
    EXPECT_EQ(r.flags, c.flags) << label;
    EXPECT_EQ(r.fullScreen, c.fullScreen) << label;
    EXPECT_EQ(r.movieType, c.movieType) << label;
    EXPECT_EQ(r.file, c.file) << label;
  }
  EXPECT_TRUE(captured_boxes().empty());
}

TEST_F(CommandLine, CommandLineWinsOverTheStore) {
  SeedDword("MovieType", 1);
  EXPECT_EQ(parse({}).movieType, 1);
  EXPECT_EQ(parse({"-ds"}).movieType, 0);
  // What the command line chose is what the game writes back.
  EXPECT_EQ(StoredDword("MovieType"), 0);
}

// The box is shown and the options after it still count: the game goes on.
TEST_F(CommandLine, VersionShowsItsBoxAndTheOptionsGoOn) {
  Parsed r = parse({"-window", "-ver", "-cheat"});
  EXPECT_FALSE(r.fullScreen);
  EXPECT_EQ(r.flags, static_cast<uint32_t>(GW_CHEAT));
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].text, "V1.0");
  EXPECT_EQ(captured_boxes()[0].caption, "Selvaris");
  EXPECT_EQ(captured_boxes()[0].style, static_cast<uint32_t>(MB_OK));
  EXPECT_FALSE(captured_boxes()[0].owned);
}

TEST_F(CommandLine, SaveReplacesTheOldRecordingOnlyWhenTheNameCanBeKept) {
  ScopedChdir cd(dir_.path());
  dir_.write("old.rec", std::string(480, 'x'));
  dir_.write("load.rec", std::string(48, 'y'));
  parse({"-Save", "old.rec", "-Load", "load.rec"});
  EXPECT_EQ(std::filesystem::file_size(dir_.file("old.rec")), 0u);
  EXPECT_EQ(std::filesystem::file_size(dir_.file("load.rec")), 48u);  // -Load never deletes

  // A name of 130 characters is too long to be kept, so it is dropped and the existing file of
  // that name must survive.
  std::string longName(130, 'n');
  dir_.write(longName, "keep");
  Parsed r = parse({"-Save", longName});
  EXPECT_EQ(r.file, "");
  EXPECT_EQ(dir_.read(longName), "keep");

  // A name whose file cannot be made deletes nothing and is still kept.
  r = parse({"-Save", "no/such/folder/x.rec"});
  EXPECT_EQ(r.file, "no/such/folder/x.rec");
  EXPECT_TRUE(r.flags & GW_RECORD_INPUT);
}
}  // namespace
