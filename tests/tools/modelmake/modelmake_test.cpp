// modelmake: the model file it writes from text, the text it prints back,
// what it refuses, and its command line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/modelmake/modelmake.h"

namespace {

// memcpy is used because the fields are packed: the counts start at offset 2, so they are not
// aligned. The caller keeps at + 4 within b.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  memcpy(&v, &b[at], 4);
  return v;
}
float f32(const std::vector<uint8_t>& b, size_t at) {
  float v;
  memcpy(&v, &b[at], 4);
  return v;
}

// For text that must parse. A failure is recorded with the parser's message, but the test goes on
// with whatever m holds.
modelmake::Model parse(const std::string& text) {
  modelmake::Model m;
  std::string error;
  EXPECT_TRUE(modelmake::parse_text(text, &m, &error)) << error;
  return m;
}

// Walks the file from front to back with one of each record, so each offset depends on the sizes
// of the records before it: header 22 bytes, material 17, face 16, vertex 36, action 27.
TEST(Modelmake, TheFileHoldsTheRecordsInOrder) {
  const auto b = modelmake::write_model(parse(
      "head 0x0102\n"
      "material double=3 texture=a.bmp colors=010203,040506,070809  # a comment\n"
      "face 0 1 2 0\n"
      "frame\n"
      "v 1 2 3 0.5 0.25 0 1 0 7\n"
      "action Walk loop=2 0:0 0:-30\n"));
  // The head number is stored low byte first, so 0x0102 gives 2, then 1.
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(u32(b, 2), 1u);   // materials
  EXPECT_EQ(u32(b, 6), 1u);   // vertices
  EXPECT_EQ(u32(b, 10), 1u);  // faces
  EXPECT_EQ(u32(b, 14), 1u);  // key frames
  EXPECT_EQ(u32(b, 18), 1u);  // actions
  // Nine colour bytes, the double value 3, the name length 5, the five letters and a zero make 17.
  const std::vector<uint8_t> material(b.begin() + 22, b.begin() + 22 + 17);
  EXPECT_EQ(material, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 3, 5, 'a', '.', 'b', 'm', 'p', 0}));
  // 22 + 17 = 39 is where the face starts: its corners are at 0, 4 and 8, within four 32-bit
  // numbers.
  size_t at = 39;
  EXPECT_EQ(u32(b, at + 4), 1u);
  EXPECT_EQ(u32(b, at + 8), 2u);
  at += 16;
  // The file's order is not the text's: the ninth number of the v line, 7, is stored sixth, ahead
  // of 0 1 0.
  const float want[9] = {1, 2, 3, 0.5f, 0.25f, 7, 0, 1, 0};  // the unused float after v
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f32(b, at + 4 * i), want[i]) << i;
  at += 36;
  EXPECT_EQ(b[at], 4);
  EXPECT_EQ(b[at + 1], 0);
  EXPECT_EQ(std::string(b.begin() + at + 2, b.begin() + at + 6), "Walk");
  EXPECT_EQ(b[at + 6], 2);
  // The key count is followed by eight bytes a key, frame then time. The second key starts at 11 +
  // 8 = 19, so its time is at 23; times are signed.
  EXPECT_EQ(u32(b, at + 7), 2u);
  EXPECT_EQ((int32_t)u32(b, at + 23), -30);
  // The last key ends at 11 + 2 * 8 = 27, and nothing may follow it.
  EXPECT_EQ(b.size(), at + 27);
}

// Goes from text to bytes, to a model, to text and to bytes again. Comparing bytes rather than
// floats also catches a lost sign on -0 or a last digit dropped in printing. The source mixes in
// infinity, omitted ninth numbers, an empty action name and an action without keys.
TEST(Modelmake, PrintedTextBuildsTheSameBytes) {
  const std::string source =
      "material\n"
      "material double alpha=\"sp ace\\\\\\x22\\xA4\\x40.tga\" texture=Unit\\skin.bmp\n"
      "vertices 2\n"
      "face 1 0 1 1\n"
      "frame\n"
      "v 0.1 -0 1e30 0.333333343 -0.25 0 0 1\n"
      "v inf 2 3 4 5 6 7 8 -1.5\n"
      "frame\n"
      "v 1 1 1 1 1 1 1 1\n"
      "v 2 2 2 2 2 2 2 2\n"
      "action \"\" once\n"
      "action run loop 1:5 0:10\n";
  const modelmake::Model a = parse(source);
  // Inside quotes a doubled backslash gives one and \x22 gives a quote mark; the unquoted texture
  // name keeps its single backslash as it is.
  EXPECT_EQ(a.materials[1].alpha, "sp ace\\\"\xA4\x40.tga");
  EXPECT_EQ(a.materials[1].texture, "Unit\\skin.bmp");
  const auto bytes = modelmake::write_model(a);
  modelmake::Model b;
  std::string error;
  ASSERT_TRUE(modelmake::read_model(bytes, &b, &error)) << error;
  const std::string text = modelmake::print_text(b);
  EXPECT_EQ(modelmake::write_model(parse(text)), bytes) << text;
  // Printing must also settle at once: the printed text, parsed and printed again, is unchanged.
  EXPECT_EQ(modelmake::print_text(parse(text)), text);
}

TEST(Modelmake, BadTextIsNamedByItsLine) {
  struct Case {
    const char *text, *error;
  } cases[] = {
      {"frame\nv 0 0 0 0 0 0 0 0\nframe\nv 1 1 1 1 1 1 1 1\nv 2 2 2 2 2 2 2 2\n", "line 3: the frame has 2 vertices, not 1"},
      {"vertices 2\nframe\nv 0 0 0 0 0 0 0 0\nface 0 1 2\n", "line 2: the frame has 1 vertices, not 2"},
      {"\nv 0 0 0 0 0 0 0 0\n", "line 2: a vertex outside a frame"},
      {"material texture=\"open\n", "line 1: a quote is not closed"},
      {"material shiny\n", "line 1: unknown material word shiny"},
      {"face 0 1\n", "line 1: face takes A B C [M]"},
      {"action Walk sometimes\n", "line 1: an action is loop, once or loop=N, not sometimes"},
      {"action Walk loop 1-2\n", "line 1: a key is FRAME:TIME, not 1-2"},
      {"head 70000\n", "line 1: head takes one number 0-65535"},
      {"cube 1\n", "line 1: unknown statement cube"},
  };
  for (const Case& c : cases) {
    modelmake::Model m;
    std::string error;
    EXPECT_FALSE(modelmake::parse_text(c.text, &m, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// These texts all parse; the limits are found by check(), which returns the problem or an empty
// string. The bad cases sit just past a limit: 33 materials for 32, a 120-byte name for 119,
// vertex 3 of 0-2, material 1 where only 0 exists, and key frame 0 where there are none.
TEST(Modelmake, WhatTheGameWouldRefuseIsFoundAndCutFilesAreNotRead) {
  std::string many;
  for (int i = 0; i < 33; ++i) many += "material\n";
  struct Case {
    std::string text;
    const char* problem;
  } cases[] = {
      {"material texture=a.bmp\nface 0 0 0\nframe\nv 0 0 0 0 0 0 0 0\naction a loop 0:0\n", ""},
      {many, "more than 32 materials"},
      {"material texture=" + std::string(120, 't') + "\n", "material 0: texture name over 119 bytes"},
      {"vertices 3\nface 0 1 3\n", "face 0: a vertex index past the vertex count"},
      {"material\nvertices 3\nface 0 1 2 1\n", "face 0: a material number past the materials"},
      {"action a loop 0:0\n", "action a: a key past the key frames"},
  };
  for (const Case& c : cases) EXPECT_EQ(modelmake::check(parse(c.text)), c.problem) << c.text;

  const auto bytes = modelmake::write_model(parse(cases[0].text));
  modelmake::Model m;
  std::string error;
  // The cuts leave nothing, a header one byte short of its 22, a material broken off after 8
  // bytes, and a file lacking only its last byte.
  for (size_t cut : {size_t{0}, size_t{21}, size_t{30}, bytes.size() - 1}) {
    EXPECT_FALSE(modelmake::read_model(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut), &m, &error)) << cut;
    EXPECT_FALSE(error.empty());
  }
}

// The path is quoted for the shell, and the space at the end lets the arguments be appended
// directly.
std::string tool() {
  const char* dir = std::getenv("SV_TOOLS_DIR");
  return std::string("'") + (dir ? dir : "") + "/modelmake' ";
}
// Unpacks the wait status into the exit code, since some checks below want exactly 1; a tool ended
// by a signal gives -1.
int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
// A file that cannot be opened reads as an empty string, so comparing two missing files would
// succeed; the commands that write them are therefore asserted first.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Modelmake, CommandLineBuildsAndPrints) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  ASSERT_EQ(run(tool() + "--help > help.txt"), 0);
  const std::string help = read("help.txt");
  EXPECT_NE(help.find("usage: modelmake"), std::string::npos);
  EXPECT_NE(help.find("tools/modelmake/modelmake.h"), std::string::npos);
  EXPECT_NE(run(tool() + "--no-such-option 2>/dev/null"), 0);

  // The unnamed stream is closed at the end of the statement, so the text is on disk before the
  // tool starts.
  std::ofstream("a.txt") << "material double texture=a.bmp\nface 0 1 2\nframe\n"
                            "v 0 0 0 0 0 0 1 0\nv 1 0 0 1 0 0 1 0\nv 0 1 0 0 1 0 1 0\naction Walk loop 0:0\n";
  ASSERT_EQ(run(tool() + "build a.txt a.mdl"), 0);
  ASSERT_EQ(run(tool() + "print a.mdl b.txt"), 0);
  ASSERT_EQ(run(tool() + "build b.txt b.mdl"), 0);
  EXPECT_EQ(read("a.mdl"), read("b.mdl"));
  // Without an output name, print writes to standard output, and the text must be the same as in
  // the file.
  ASSERT_EQ(run(tool() + "print a.mdl > c.txt"), 0);
  EXPECT_EQ(read("c.txt"), read("b.txt"));

  // The text parses but has no vertices, so the build must fail with exit code 1, name the problem
  // and leave no bad.mdl behind.
  std::ofstream("bad.txt") << "face 0 1 2\n";
  EXPECT_EQ(run(tool() + "build bad.txt bad.mdl 2> err.txt"), 1);
  EXPECT_NE(read("err.txt").find("a vertex index past the vertex count"), std::string::npos) << read("err.txt");
  EXPECT_FALSE(std::ifstream("bad.mdl").good());
  // Thirty bytes hold the whole header but end inside the first material.
  std::ofstream("cut.mdl") << read("a.mdl").substr(0, 30);
  EXPECT_EQ(run(tool() + "print cut.mdl 2>/dev/null"), 1);
}

}  // namespace
