// The stage painter draws what the cells say: ponds and houses only where
// one cannot walk, paths and exits only where one can, every wall covered;
// and its command writes the picture at the stage's size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "tests/support/temp_dir.h"
#include "tools/jpgmake/jpgmake.h"
#include "tools/stagedraw/stagedraw.h"

namespace {

// Ten by eight cells: a ramp up to a terrace, a pond (region 2) in walls,
// an exit (region 1) by the south wall.
constexpr const char* kMap =
    "map 10 8 16\n"
    "levels\n"
    "##########\n"
    "#........#\n"
    "#..12333.#\n"
    "#..12333.#\n"
    "#...##...#\n"
    "#...##...#\n"
    "#........#\n"
    "##########\n"
    "regions\n"
    "..........\n"
    "..........\n"
    "..........\n"
    "..........\n"
    "....22....\n"
    "....22....\n"
    "....11....\n"
    "..........\n";

// Together these lines account for each wall of kMap. The house takes columns 0 to 3 of the top
// row, the trees columns 4 to 9, the water the four walls of region 2, the exit its opening in the
// south wall, and the fence the walls left over. Drop one and the drawing may be refused for an
// uncovered wall.
constexpr const char* kScenery =
    "house 0 0 4 1\n"
    "trees 4 0 6 1\n"
    "water 2\n"
    "exit 1 south\n"
    "path 1 1 2 1 ; to the house\n"
    "fence\n";

// Uses EXPECT because ASSERT needs a function returning void. If parsing fails the test is marked
// failed, but the caller still gets whatever was filled in.
stagemake::MapData map() {
  stagemake::MapData m;
  std::string error;
  EXPECT_TRUE(stagemake::parse_map(kMap, m, &error)) << error;
  return m;
}

struct Rgb {
  int r, g, b;
};

// The mean colour of a cell's middle half.
Rgb cell_colour(const stagedraw::Picture& p, int c, int r) {
  // The cell size of 16 comes from the map line of kMap. Pixels 4 to 11 each way leave a border of
  // 4 out of the mean, so what is drawn along the cell's edges does not count; n ends at 64.
  long sum[3] = {};
  int n = 0;
  for (int y = r * 16 + 4; y < r * 16 + 12; ++y)
    for (int x = c * 16 + 4; x < c * 16 + 12; ++x, ++n)
      for (int k = 0; k < 3; ++k) sum[k] += p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 + k];
  return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
}

// Brown means red over green over blue, each by more than 10, and bright enough to tell from dark
// wood.
bool is_dirt(Rgb c) { return c.r > c.g + 10 && c.g > c.b + 10 && c.r > 130; }

TEST(StageDraw, DrawsEachCellAsWhatItIs) {
  stagedraw::Picture p;
  std::string error;
  ASSERT_TRUE(stagedraw::draw(map(), kScenery, p, &error)) << error;
  // Ten cells by eight at 16 pixels each give 160 by 128, with three bytes a pixel. The pointer
  // arithmetic below relies on this size.
  ASSERT_EQ(p.width, 160);
  ASSERT_EQ(p.height, 128);
  ASSERT_EQ(p.rgb.size(), 160u * 128u * 3u);
  // Each entry pairs a cell with a loose test of its mean colour, so texture and shading can
  // change without breaking it. Cell 4,7 is a wall in the map, but it lies south of the exit
  // region and must come out as dirt. The unary plus turns each lambda into a plain function
  // pointer.
  const struct {
    int c, r;
    const char* what;
    bool (*is)(Rgb);
  } cells[] = {
      {8, 6, "grass", +[](Rgb c) { return c.g > c.r + 20 && c.g > c.b + 20; }},
      {1, 1, "path", is_dirt},
      {4, 7, "exit through the wall", is_dirt},
      {6, 2, "terrace", +[](Rgb c) { return std::abs(c.r - c.g) < 20 && std::abs(c.g - c.b) < 30 && c.r > 110; }},
      {1, 0, "roof", +[](Rgb c) { return c.r > c.g + 40 && c.r > c.b + 40; }},
      {8, 0, "wood", +[](Rgb c) { return c.g > c.r + 15 && c.g > c.b && c.g < 150; }},
  };
  for (const auto& k : cells) EXPECT_TRUE(k.is(cell_colour(p, k.c, k.r))) << k.what;
  // Deep water where the pond's four cells meet, a sandy rim at its edge.
  const uint8_t* mid = &p.rgb[(80u * 160u + 80u) * 3];
  EXPECT_GT(mid[2], mid[0] + 60);
  const uint8_t* rim = &p.rgb[(64u * 160u + 72u) * 3];
  EXPECT_GT(rim[0], rim[2]);
  // A fence post of brown wood on the west wall.
  bool brown = false;
  // Searches the whole of cell 0,3 and is content with one brown pixel, so the exact place of the
  // post is not fixed.
  for (int y = 48; y < 64; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint8_t* q = &p.rgb[(static_cast<size_t>(y) * 160 + x) * 3];
      brown = brown || (q[0] > q[1] + 30 && q[1] > q[2] + 20);
    }
  EXPECT_TRUE(brown);
}

TEST(StageDraw, RefusesSceneryThatDisagreesWithTheCells) {
  const struct {
    std::string scenery;
    const char* reason;
  } cases[] = {
      {"house 1 1 2 1\nfence\n", "line 1: house covers cell 1,1, where one can walk"},
      {"trees 0 3 2 1\nfence\n", "line 1: trees covers cell 1,3, where one can walk"},
      {"path 0 1 2 1\nfence\n", "line 1: path covers cell 0,1, a wall"},
      {"fence\nmeadow 3\n", "line 2: the stage has no region 3"},
      {"water 1\nfence\n", "line 1: the pond's cell 4,6 is not a wall"},
      {"exit 2 south\nfence\n", "line 1: the exit's cell 4,4 is a wall"},
      {"exit 1 up\n", "line 1: no direction 'up'"},
      {"house 0 0 2 1\ntrees 1 0 2 1\nfence\n", "line 2: cell 1,0 is drawn twice"},
      {"house 8 0 4 1\n", "line 1: house lies outside the stage"},
      {"path 1 1 2\n", "line 1: path takes a column, a row, a width and a height"},
      {"fence now\n", "line 1: fence takes nothing more"},
      {"; a comment\n\nlake 2\n", "line 3: no statement 'lake'"},
      {"house 0 0 4 1\n", "the wall at cell 4,0 is not drawn"},
  };
  for (const auto& k : cases) {
    stagedraw::Picture p;
    std::string error;
    EXPECT_FALSE(stagedraw::draw(map(), k.scenery, p, &error)) << k.scenery;
    // rfind with position 0 can match only at the start, so this tests for a prefix and lets the
    // error say more after it.
    EXPECT_EQ(error.rfind(k.reason, 0), 0u) << k.scenery << " gave: " << error;
  }
}

// Returns the command's exit code, or -1 if it could not be started or did not exit normally.
// Output is read to the end even when out is null, so that the command cannot stall on a full pipe
// or be cut off by an early close.
int run(const std::string& command, std::string* out = nullptr) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    if (out) out->append(buf, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StageDrawCommand, WritesThePictureAtTheStagesSize) {
  const char* tools = std::getenv("SV_TOOLS_DIR");
  // Must stop the test here, because building a std::string from a null pointer is undefined.
  ASSERT_TRUE(tools) << "SV_TOOLS_DIR is not set";
  const std::string tool = std::string(tools) + "/stagedraw";
  TempDir dir;
  // Each stream is a temporary that closes at the end of its statement, so the contents are on
  // disk before the tool starts.
  std::ofstream(dir.file("s.map.txt")) << kMap;
  std::ofstream(dir.file("s.txt")) << kScenery;
  std::ofstream(dir.file("bad.txt")) << "house 1 1 1 1\n";
  std::string out;
  EXPECT_EQ(run("'" + tool + "' --help 2>/dev/null", &out), 0);
  EXPECT_NE(out.find("usage: stagedraw"), std::string::npos);
  // Exit code 2 stands for a wrong command line: an unknown option, a quality of 0, a missing
  // output name. Code 1 is for input that was read and refused, and must leave no picture behind.
  EXPECT_EQ(run("'" + tool + "' --shiny 2>/dev/null"), 2);
  EXPECT_EQ(run("'" + tool + "' --quality 0 a b c 2>/dev/null"), 2);
  EXPECT_EQ(run("'" + tool + "' " + dir.file("s.map.txt") + " " + dir.file("s.txt") + " 2>/dev/null"), 2);
  EXPECT_EQ(run("'" + tool + "' " + dir.file("s.map.txt") + " " + dir.file("bad.txt") + " " + dir.file("bad.jpg") +
                " 2>/dev/null"),
            1);
  EXPECT_FALSE(std::ifstream(dir.file("bad.jpg")).good());
  ASSERT_EQ(run("'" + tool + "' " + dir.file("s.map.txt") + " " + dir.file("s.txt") + " " + dir.file("s.jpg")), 0);
  std::ifstream in(dir.file("s.jpg"), std::ios::binary);
  const std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 0xC0 marks the baseline frame header of a JPEG. After the two marker bytes come a two-byte
  // length and one byte of precision, then height at +5 and width at +7, high byte first: 128 is
  // stored as 00 80. The size check keeps those reads in range.
  const int64_t sof = jpgmake_find_marker(jpeg, 0xC0);
  ASSERT_GE(sof, 0);
  ASSERT_GT(jpeg.size(), static_cast<size_t>(sof + 9));
  EXPECT_EQ(jpeg[sof + 5] << 8 | jpeg[sof + 6], 128);  // height
  EXPECT_EQ(jpeg[sof + 7] << 8 | jpeg[sof + 8], 160);  // width
}

}  // namespace
