/*
 * Checks the pak archive code both through its library calls and through the command-line program,
 * run by the shell on files in a temporary folder. Bytes from build or read_file go through parse,
 * which fills a listing of header words and entries; extract needs both the bytes and that
 * listing. The command test reads each archive back through the library to see what the program
 * wrote.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"
#include "tools/pakpack/pakpack.h"

namespace {

// The tools are built beside the test programs.
std::string tool() {
  const char* dir = getenv("SV_TOOLS_DIR");
  if (dir && *dir) return std::string(dir) + "/pakpack";
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "pakpack").string();
}

// The arguments pass through a shell, so callers quote where needed; 0 means the command ran and
// reported success.
int run(const std::string& args) { return system((tool() + " " + args + " >/dev/null 2>&1").c_str()); }

TEST(PakPack, BuildsTheExactLayout) {
  pakpack::Options o;
  o.header_words[0] = 16447;
  std::string bytes, error;
  ASSERT_TRUE(pakpack::build({{"A\\b.txt", "xyz"}, {"c", ""}}, o, &bytes, &error));
  // The header takes 24 bytes: mark, count 2, table offset 0x1b and three header words, the first
  // being 16447 or 0x403F, low byte first. The data fills bytes 24 to 26, so the table starts at
  // 27.
  std::string expect("PAKS\x02\0\0\0\x1b\0\0\0\x3f\x40\0\0", 16);
  expect += std::string(8, '\0') + "xyz";
  // A table entry takes 64 bytes: size, offset, 16 zero bytes, then the name padded to 40.
  expect += std::string("\x03\0\0\0\x18\0\0\0", 8) + std::string(16, '\0') + "A\\b.txt" + std::string(33, '\0');
  expect += std::string("\0\0\0\0\x1b\0\0\0", 8) + std::string(16, '\0') + "c" + std::string(39, '\0');
  EXPECT_EQ(bytes, expect);

  pakpack::Listing l;
  ASSERT_TRUE(pakpack::parse(bytes, &l, &error)) << error;
  EXPECT_EQ(l.header_words[0], 16447u);
  ASSERT_EQ(l.entries.size(), 2u);
  EXPECT_EQ(l.entries[0].name, "A\\b.txt");
  EXPECT_EQ(l.entries[1].offset, 27u);

  // Forty characters would fill the name field and leave no zero after them.
  EXPECT_FALSE(pakpack::build({{std::string(40, 'n'), ""}}, {}, &bytes, &error));
  EXPECT_FALSE(pakpack::parse(bytes.substr(0, 30), &l, &error));
}

TEST(PakPack, CommandLinePacksListsExtractsAndSetsTheHeader) {
  TempDir dir;
  dir.write("src/Setting/System.ini", "[a]\r\n");
  dir.write("src/top.bin", "top");
  dir.write("extra", "dup");
  std::string pak = dir.file("out.pak");
  ASSERT_EQ(run("pack " + pak + " " + dir.file("src") + " --add 'TOP.BIN=" + dir.file("extra") + "'"), 0);
  std::string bytes, error;
  pakpack::Listing l;
  ASSERT_TRUE(pakpack::read_file(pak, &bytes, &error));
  ASSERT_TRUE(pakpack::parse(bytes, &l, &error)) << error;
  ASSERT_EQ(l.entries.size(), 3u);
  EXPECT_EQ(l.entries[0].name, "Setting\\System.ini");
  EXPECT_EQ(l.entries[1].name, "top.bin");
  EXPECT_EQ(l.entries[2].name, "TOP.BIN");  // a case variant stays

  EXPECT_EQ(run("list " + pak), 0);
  ASSERT_EQ(run("extract " + pak + " " + dir.file("all")), 0);
  EXPECT_EQ(dir.read("all/Setting/System.ini"), "[a]\r\n");
  ASSERT_EQ(run("extract " + pak + " " + dir.file("one") + " top.bin"), 0);
  EXPECT_EQ(dir.read("one/top.bin"), "top");  // the first of that name
  EXPECT_NE(run("extract " + pak + " " + dir.file("one") + " missing"), 0);

  ASSERT_EQ(run("set-header " + pak + " 16447 0 7"), 0);
  ASSERT_TRUE(pakpack::read_file(pak, &bytes, &error));
  ASSERT_TRUE(pakpack::parse(bytes, &l, &error));
  EXPECT_EQ(l.header_words[0], 16447u);
  EXPECT_EQ(l.header_words[2], 7u);
  EXPECT_NE(run("list " + dir.file("extra")), 0);
}

TEST(PakPack, ExtractRefusesNamesThatLeaveTheFolder) {
  TempDir dir;
  std::string bytes, error;
  // build accepts such a name as given; the refusal comes from extract.
  ASSERT_TRUE(pakpack::build({{"..\\evil", "x"}}, {}, &bytes, &error));
  pakpack::Listing l;
  ASSERT_TRUE(pakpack::parse(bytes, &l, &error));
  EXPECT_FALSE(pakpack::extract(bytes, l, "", dir.file("out"), &error));
  ASSERT_TRUE(pakpack::build({{"\\abs", "x"}}, {}, &bytes, &error));
  ASSERT_TRUE(pakpack::parse(bytes, &l, &error));
  EXPECT_FALSE(pakpack::extract(bytes, l, "", dir.file("out"), &error));
}

}  // namespace
