#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/platform/process.h"
#include "tests/support/temp_dir.h"

namespace {
// The test programs live beside our tools in the build's bin folder, so the
// probe program is one of "our own folder"'s programs.
TEST(ProcessStart, FindsProgramsInItsOwnFolderWithoutRegardToCase) {
  std::string probe = os_find_program("PROBE.EXE");
  ASSERT_FALSE(probe.empty());
  EXPECT_EQ(probe, os_program_dir() + "/probe");
  EXPECT_EQ(os_find_program("probe"), probe);
  EXPECT_EQ(os_find_program("Probe.exe"), probe);
  for (const char* bad : {"", "NoSuchProgram.EXE", "../bin/probe", "/bin/sh", ".EXE", ".."})
    EXPECT_EQ(os_find_program(bad), "") << bad;
  EXPECT_EQ(os_start_program("NoSuchProgram.EXE"), 0);
}

TEST(ProcessStart, PassesArgumentsAsTheyAreAndReportsTheExitCode) {
  TempDir dir;
  std::string out = dir.file("out.txt");
  setenv("SV_PROBE_OUT", out.c_str(), 1);
  setenv("SV_PROBE_EXIT", "3", 1);
  // No shell between us and the program: these reach it untouched.
  OsProcessId pid = os_start_program("probe.EXE", {"a b", "$HOME", ";x"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(os_wait_process(pid), 3);
  unsetenv("SV_PROBE_OUT");
  unsetenv("SV_PROBE_EXIT");
  EXPECT_EQ(dir.read("out.txt"), os_program_dir() + "/probe a b $HOME ;x\n");
  EXPECT_EQ(os_wait_process(pid), -1);  // already reaped
  EXPECT_EQ(os_wait_process(0), -1);
}
}  // namespace
