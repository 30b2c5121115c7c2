// Every tool answers --help with its usage on standard output and success,
// without touching any file; a bad command line still fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

#include "tests/support/temp_dir.h"

namespace {

std::string tools_dir() {
  const char* dir = std::getenv("SV_TOOLS_DIR");
  return dir ? dir : "";
}

// The tool's exit code and what it printed on standard output.
int run(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The tool's exit code and what it printed on standard error.
int run_err(const std::string& command, std::string* err) {
  return run(command + " 2>&1 >/dev/null", err);
}

// The game's programs and every data tool.
const char* const kPrograms[] = {
    "SV", "SVSetup", "sfxunzip", "svpatch",
    "avimake", "fontmake", "fontrender", "jpgmake", "modelmake", "pakpack", "recmake", "regtool",
    "scenemake", "settingmake", "sfxmake", "shapegen", "shpmake", "soasm", "stagedraw",
    "stagemake", "texmake", "wavmake", "zbufmake"};

class ToolHelp : public ::testing::TestWithParam<const char*> {};

// Every program of the game and every data tool: help in every place it
// can be asked for, in a folder that must stay empty, and an option it does
// not know, with two dashes or one, named in the error. The game alone
// passes over words of one dash it does not know, as its command line has
// always done.
TEST_P(ToolHelp, PrintsItsUsageAndSucceedsAndNamesABadOption) {
  ASSERT_FALSE(tools_dir().empty()) << "SV_TOOLS_DIR is not set";
  TempDir dir;
  ScopedChdir cd(dir.path());
  // The programs' settings store and private folders land here too, so
  // nothing they would create escapes the check.
  const std::string env = "HOME='" + dir.path() + "' TMPDIR='" + dir.path() + "' XDG_CONFIG_HOME='" +
                          dir.path() + "' SV_REGISTRY='" + dir.file("store.reg") + "' ";
  const std::string tool = env + "'" + tools_dir() + "/" + GetParam() + "'";
  for (const char* words : {"--help", "-h", "out.bin --help"}) {
    SCOPED_TRACE(words);
    std::string out;
    EXPECT_EQ(run(tool + " " + words + " 2>/dev/null", &out), 0);
    EXPECT_NE(out.find("usage:"), std::string::npos) << out;
    EXPECT_EQ(out.find("\\n"), std::string::npos) << out;
  }
  std::vector<std::string> bad = {"--no-such-option", "out.bin --no-such-option", "x y z --no-such-option"};
  if (std::string(GetParam()) != "SV") bad.insert(bad.end(), {"-Q", "out.bin -Q", "build x y -Q", "print -Q"});
  for (const std::string& words : bad) {
    SCOPED_TRACE(words);
    std::string err;
    EXPECT_EQ(run_err(tool + " " + words, &err), 2);
    const std::string option = words.substr(words.rfind(' ') + 1);
    EXPECT_NE(err.find("unknown option " + option), std::string::npos) << err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a file was created";
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolHelp, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param); });

// A tool added to tools/ is added to the table too.
TEST(ToolHelpTable, HoldsEveryTool) {
  std::set<std::string> tools;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(SV_SOURCE_DIR) + "/tools"))
    if (std::filesystem::exists(entry.path() / "main.cpp")) tools.insert(entry.path().filename().string());
  ASSERT_FALSE(tools.empty());
  const std::set<std::string> table(std::begin(kPrograms), std::end(kPrograms));
  for (const std::string& tool : tools) EXPECT_TRUE(table.count(tool)) << tool << " is not in the table";
}

// regtool says why a value could not be read and what types it takes.
TEST(RegTool, ExplainsAFailedGetAndListsItsTypes) {
  TempDir dir;
  const std::string store = dir.file("s.reg");
  const std::string tool = "SV_REGISTRY='" + store + "' '" + tools_dir() + "/regtool'";
  std::string out;
  ASSERT_EQ(run(tool + " --help", &out), 0);
  for (const char* type : {"dword", "sz", "hex"}) EXPECT_NE(out.find(type), std::string::npos) << type;
  out.clear();
  EXPECT_EQ(run(tool + " get Nothing 2>&1", &out), 1);
  EXPECT_NE(out.find("Nothing"), std::string::npos) << out;
  ASSERT_EQ(run(tool + " set Speed dword 3", &out), 0);
  out.clear();
  EXPECT_EQ(run(tool + " get Missing 2>&1", &out), 1);
  EXPECT_NE(out.find("no value named Missing"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(run(tool + " get Speed", &out), 0);
  EXPECT_EQ(out, "3\n");
}

// The two tools whose input is a text form say where the form is described.
TEST(ToolHelpText, NamesWhereTheInputFormIsDescribed) {
  for (auto [tool, where] : {std::pair{"fontmake", "tools/fontmake/fontmake.h"},
                             std::pair{"soasm", "tools/soasm/soasm.h"}}) {
    std::string out;
    ASSERT_EQ(run("'" + tools_dir() + "/" + tool + "' --help", &out), 0);
    EXPECT_NE(out.find(where), std::string::npos) << out;
  }
}

}  // namespace

namespace {

// shapegen reads several sources into one folder; a name given twice, in
// any case, is refused before anything is written.
TEST(ShapeGenTool, SeveralSourcesFillOneFolderAndANameGivenTwiceFails) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  std::ofstream("a.txt") << "shape menu\\One 2 2 0 0\nfill 1 2 3\nend\n";
  std::ofstream("b.txt") << "shape menu\\Two 2 2 0 0\nfill 1 2 3\nend\n";
  std::ofstream("c.txt") << "shape MENU\\one 2 2 0 0\nfill 1 2 3\nend\n";
  const std::string tool = "'" + tools_dir() + "/shapegen' ";
  std::string out;
  ASSERT_EQ(run(tool + "a.txt b.txt out", &out), 0);
  EXPECT_TRUE(std::ifstream("out/menu/One.SHP").good());
  EXPECT_TRUE(std::ifstream("out/menu/Two.SHP").good());
  EXPECT_EQ(run(tool + "a.txt c.txt twice 2>&1", &out), 1);
  EXPECT_NE(out.find("defined twice"), std::string::npos) << out;
  EXPECT_FALSE(std::ifstream("twice/menu/One.SHP").good());
}

}  // namespace
