// stagemake: the text forms, their round trips and the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tools/stagemake/stagemake.h"

namespace {

// Mixes both forms a layer can take, characters for levels and regions and hex for flags, and
// gives two lists one event each. The markers layer is left out.
const char kMap[] =
    "; a small stage\n"
    "map 4 3 32 version 0x300\n"
    "levels\n"
    "12#.\n"
    "~aZ9\n"
    "....\n"
    "regions\n"
    ".11.\n"
    "..2.\n"
    "....\n"
    "flags hex\n"
    "00 80 01 10\n"
    "FF 00 00 00\n"
    "00 00 00 7E\n"
    "list 0 0\n"
    "event 5 1 1 2 3 4 -5\n"
    "list 1 6\n"
    "event 3 7 0 0 0 0 0\n";

// Goes from text to structure to bytes and back, then once more from the printed text. The second
// pass must reproduce bytes and text exactly; the first text is not compared with kMap, whose
// comment and layout need not survive printing.
TEST(Stagemake, MapTextRoundTripsThroughTheFile) {
  stagemake::MapData a;
  std::string error;
  ASSERT_TRUE(stagemake::parse_map(kMap, a, &error)) << error;
  // One character stands for one level: digits for themselves, capitals up to Z = 35, small
  // letters from a = 36, with # for 128 and ~ for 99.
  EXPECT_EQ(a.at(0, 0).level, 1);
  EXPECT_EQ(a.at(2, 0).level, 128);
  EXPECT_EQ(a.at(0, 1).level, 99);
  EXPECT_EQ(a.at(1, 1).level, 36);
  EXPECT_EQ(a.at(2, 1).level, 35);
  EXPECT_EQ(a.at(0, 1).flags, 0xFF);
  const std::vector<uint8_t> bytes = stagemake::write_map(a);
  // 196 bytes: a 64-byte header, 4 for each of the 12 cells, 4 more, 12 for each list and 28 for
  // each event, whose seven numbers take 4 bytes apiece.
  ASSERT_EQ(bytes.size(), 64u + 12 * 4 + 4 + 2 * 12 + 2 * 28);

  stagemake::MapData b;
  ASSERT_TRUE(stagemake::read_map(bytes, b, &error)) << error;
  const std::string text = stagemake::print_map(b);
  stagemake::MapData c;
  ASSERT_TRUE(stagemake::parse_map(text, c, &error)) << error << "\n" << text;
  EXPECT_EQ(stagemake::write_map(c), bytes);
  EXPECT_EQ(stagemake::print_map(c), text);
  EXPECT_NE(text.find("levels\n12#.\n~aZ9\n....\n"), std::string::npos) << text;
  EXPECT_NE(text.find("event 5 1 1 2 3 4 -5\n"), std::string::npos) << text;
  // A layer with a value no character stands for prints as hex.
  c.at(3, 2).marker = 200;
  // The odd value is in the last row, yet the first row prints as hex too: the form is chosen for
  // the whole layer, not row by row.
  EXPECT_NE(stagemake::print_map(c).find("markers hex\n00 00 00 00\n"), std::string::npos);
}

TEST(Stagemake, ObjectTextRoundTripsInBothRecordSizes) {
  const char text[] =
      "objs\n"
      "object 1 -20 479 10 7 5 3 treasure=258 mapflags=3\n"
      "object 65535 32767 0 -32768 0 0 0 data=0102030405060708090A\n";
  stagemake::ObjsData a;
  std::string error;
  ASSERT_TRUE(stagemake::parse_objs(text, a, &error)) << error;
  // treasure fills the first two data bytes, low byte first: 258 is 0x0102, so 2 then 1. mapflags
  // goes into the third.
  EXPECT_EQ(a.objects[0].data[0], 2);
  EXPECT_EQ(a.objects[0].data[1], 1);
  EXPECT_EQ(a.objects[0].data[2], 3);
  std::vector<uint8_t> bytes = stagemake::write_objs(a);
  // A 32-byte header, then 26 bytes an object: 16 for the fixed fields and 10 of data.
  ASSERT_EQ(bytes.size(), 32u + 2 * 26);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OBJS");
  stagemake::ObjsData b;
  ASSERT_TRUE(stagemake::read_objs(bytes, b, &error));
  const std::string printed = stagemake::print_objs(b);
  stagemake::ObjsData c;
  ASSERT_TRUE(stagemake::parse_objs(printed, c, &error)) << error;
  EXPECT_EQ(stagemake::write_objs(c), bytes);

  a.version = 0x100;  // 16-byte records: no extra data
  bytes = stagemake::write_objs(a);
  ASSERT_EQ(bytes.size(), 32u + 2 * 16);
  ASSERT_TRUE(stagemake::read_objs(bytes, b, &error));
  EXPECT_EQ(b.objects[1].x, 32767);
  EXPECT_EQ(b.objects[1].z, -32768);
  // b still held data starting with 01 from the read above, so a zero here shows that reading the
  // short records clears what was there before.
  EXPECT_EQ(b.objects[1].data[0], 0);
}

// The map cases are, in turn: rows before the map line, a missing row, a row too long, an unknown
// character, an event before its list, a map line cut short, a hex value over a byte, and an
// unknown word. Each reason must begin with the line.
TEST(Stagemake, BadTextAndShortFilesAreRefusedWithAReason) {
  const char* maps[] = {"levels\n..\n", "map 2 2 16\nlevels\n..\n", "map 2 1 16\nlevels\n...\n",
                        "map 2 1 16\nlevels\n.?\n", "map 2 1 16\nevent 5 1 0 0 0 0 0\n", "map 2\n",
                        "map 2 1 16\nflags hex\n00 1FF\n", "map 2 1 16\nfrob\n"};
  for (const char* m : maps) {
    stagemake::MapData d;
    std::string error;
    EXPECT_FALSE(stagemake::parse_map(m, d, &error)) << m;
    EXPECT_EQ(error.rfind("line ", 0), 0u) << m;
  }
  stagemake::ObjsData o;
  EXPECT_FALSE(stagemake::parse_objs("object 1 2 3\n", o));
  // One byte of data where a record holds ten.
  EXPECT_FALSE(stagemake::parse_objs("object 1 2 3 4 5 6 7 data=12\n", o));
  stagemake::MapData d;
  ASSERT_TRUE(stagemake::parse_map("map 2 2 16\nlist 0 0\nevent 5 1 0 0 0 0 0\n", d));
  std::vector<uint8_t> bytes = stagemake::write_map(d);
  // Short by a single byte, which falls in the last event. The next cut, at 70, ends 6 bytes into
  // the 16 bytes of cells.
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
  EXPECT_FALSE(stagemake::read_map(cut, d));
  cut.assign(bytes.begin(), bytes.begin() + 70);
  EXPECT_FALSE(stagemake::read_map(cut, d));
  std::vector<uint8_t> objs = stagemake::write_objs(o);
  // Offset 4 holds the record count, low byte first.
  objs[4] = 1;  // one record the file does not hold
  EXPECT_FALSE(stagemake::read_objs(objs, o));
}

// Builds both kinds of file with the tool and prints them back. The map must match the library's
// bytes, and the object text must return unchanged, version included.
TEST(Stagemake, CommandLineWritesAndPrintsBothFiles) {
  const char* env = getenv("SV_TOOLS_DIR");
  std::string tools = env ? env : std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  std::string exe = tools + "/stagemake";
  ASSERT_TRUE(std::filesystem::exists(exe)) << "no stagemake in " << tools << ": the build makes it beside the tests";
  TempDir dir;
  dir.write("s.txt", kMap);
  dir.write("o.txt", "objs version 0x200\nobject 1 2 3 4 5 6 7\n");
  ASSERT_EQ(std::system((exe + " map " + dir.file("s.txt") + " " + dir.file("s.MAP")).c_str()), 0);
  ASSERT_EQ(std::system((exe + " objs " + dir.file("o.txt") + " " + dir.file("s.OBJ")).c_str()), 0);
  ASSERT_EQ(std::system((exe + " print " + dir.file("s.MAP") + " " + dir.file("s2.txt")).c_str()), 0);
  ASSERT_EQ(std::system((exe + " print " + dir.file("s.OBJ") + " " + dir.file("o2.txt")).c_str()), 0);
  stagemake::MapData m;
  ASSERT_TRUE(stagemake::parse_map(kMap, m));
  const std::string written = dir.read("s.MAP");
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), stagemake::write_map(m));
  EXPECT_EQ(dir.read("o2.txt"), "objs version 0x200\nobject 1 2 3 4 5 6 7\n");
  EXPECT_NE(dir.read("s2.txt").find("list 1 6"), std::string::npos);
  dir.write("bad.txt", "map 1\n");
  EXPECT_NE(std::system((exe + " map " + dir.file("bad.txt") + " " + dir.file("b.MAP") + " 2>/dev/null").c_str()), 0);
}

}  // namespace
