// The grid path finder on ASCII grids of 16-pixel cells: waypoints, corner
// cutting, the flood window, the node pool, the grid limit, the line test
// and the point list's save block.
#include "game/path.h"

#include "game/save_file.h"
#include "tests/game/stage_fixture.h"

namespace {

// The centre pixel of a cell.
constexpr int32_t C(int32_t cell) { return cell * 16 + 8; }

class PathTest : public StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    ASSERT_TRUE(PathPoolsInit());
    SetCurrentMap(&s_);
  }
  void TearDown() override {
    SetCurrentMap(nullptr);
    PathPoolsShutdown();
    StageFixture::TearDown();
  }
  // rows top first; '#' wall, '@' occupied by a body, '.' free.
  void Grid(const std::vector<std::string>& rows) {
    const size_t w = rows[0].size(), h = rows.size();
    std::string levels, flags;
    for (const std::string& r : rows) {
      for (char c : r) {
        levels += c == '#' ? '#' : '.';
        flags += c == '@' ? "80 " : "00 ";
      }
      levels += "\n";
      flags += "\n";
    }
    ReadGrid(s_, "map " + std::to_string(w) + " " + std::to_string(h) + " 16\nlevels\n" + levels + "flags hex\n" + flags);
  }
  std::vector<PathPoint> Walk(CAStarPath& p) {
    std::vector<PathPoint> out;
    int32_t x, y;
    while (p.PopStep(x, y)) out.push_back({x, y});
    return out;
  }
  CStage s_;
};

TEST_F(PathTest, AClearLineIsOneWaypointTheExactGoal) {
  Grid(std::vector<std::string>(10, std::string(10, '.')));
  CAStarPath p(0);
  ASSERT_EQ(p.FindPath(C(1), C(1), 141, 139, 1, 4, 0x18000), 1);
  EXPECT_EQ(Walk(p), (std::vector<PathPoint>{{141, 139}}));
}

TEST_F(PathTest, AnLCorridorTurnsAtItsCorner) {
  Grid({"########",
        "######.#",  // y 6
        "######.#",
        "######.#",
        "######.#",
        "######.#",
        "#......#",  // y 1
        "########"});
  CAStarPath smooth(0);
  ASSERT_EQ(smooth.FindPath(C(1), C(1), C(6), C(6), 1, 4, 0x18000), 2);
  EXPECT_EQ(Walk(smooth), (std::vector<PathPoint>{{C(6), C(1)}, {C(6), C(6)}}));
  // Mode 1 keeps every node, the start left out, the exact goal last.
  CAStarPath every(1);
  ASSERT_EQ(every.FindPath(C(1), C(1), C(6), C(6) + 3, 1, 4, 0x18000), 11);
  std::vector<PathPoint> pts = Walk(every);
  EXPECT_EQ(pts.front(), (PathPoint{C(2), C(1)}));
  EXPECT_EQ(pts[4], (PathPoint{C(6), C(1)}));
  EXPECT_EQ(pts[9], (PathPoint{C(6), C(6)}));
  EXPECT_EQ(pts.back(), (PathPoint{C(6), C(6) + 3}));
}

TEST_F(PathTest, NoDiagonalSqueezesBetweenTwoBlockedNeighbours) {
  // Walls and occupied cells alike: the goal's only way is the diagonal.
  for (char blocker : {'#', '@'}) {
    std::string b(1, blocker);
    Grid({"#####",
          "#." + b + ".#",
          "#" + b + ".##",
          "#####"});
    CAStarPath p(0);
    EXPECT_EQ(p.FindPath(C(1), C(2), C(2), C(1), 1, 4, 0x18000), 0) << blocker;
    EXPECT_TRUE(p.Points().empty());
    EXPECT_FALSE(CAStarPath::Flood(s_, 1, 2, 2, 1, 1, 4)) << blocker;
    // One side open is still a corner: the path goes round it.
    Grid({"#####",
          "#.." + std::string(1, '#') + "#",
          "#" + b + ".##",
          "#####"});
    CAStarPath q(0);
    ASSERT_EQ(q.FindPath(C(1), C(2), C(2), C(1), 1, 4, 0x18000), 2) << blocker;
    EXPECT_EQ(Walk(q), (std::vector<PathPoint>{{C(2), C(2)}, {C(2), C(1)}}));
    EXPECT_FALSE(CAStarPath::LineClear(s_, C(1), C(2), C(2), C(1), 1, 4, 0x18000)) << blocker;
  }
}

TEST_F(PathTest, TheGoalInTheStartCellOrOnAWallIsNoPath) {
  Grid({"....", "..#.", "...."});
  CAStarPath p(0);
  EXPECT_EQ(p.FindPath(C(1), C(1), C(1) + 5, C(1) - 4, 1, 4, 0x18000), 0);
  EXPECT_EQ(p.FindPath(C(0), C(0), C(2), C(1), 1, 4, 0x18000), 0);
  EXPECT_EQ(p.FindPath(C(0), C(0), -5, C(1), 1, 4, 0x18000), 0);
  EXPECT_EQ(p.GetStepCount(), 0);
}

TEST_F(PathTest, AGoalBeyondTheFloodWindowIsUnreachable) {
  Grid(std::vector<std::string>(3, std::string(100, '.')));
  CAStarPath p(0);
  EXPECT_EQ(p.FindPath(C(0), C(1), C(80), C(1), 1, 4, 0x18000), 1);
  EXPECT_EQ(p.FindPath(C(0), C(1), C(81), C(1), 1, 4, 0x18000), 0);
  EXPECT_EQ(p.FindPath(C(99), C(1), C(10), C(1), 1, 4, 0x18000), 0);
}

TEST_F(PathTest, ASpentNodePoolGivesNoPath) {
  // Corridors two cells high between one-cell walls, open at alternating
  // ends: the way from the middle to the bottom corner is longer than the
  // pool.
  const int n = 161;
  std::vector<std::string> rows(n, std::string(n, '.'));
  bool left = true;
  for (int r = 2; r < n; r += 3) {
    rows[r] = std::string(n, '#');
    if (left)
      rows[r][0] = rows[r][1] = '.';
    else
      rows[r][n - 1] = rows[r][n - 2] = '.';
    left = !left;
  }
  Grid(rows);
  const int row = 81;  // a corridor row, cell y 79
  ASSERT_NE(rows[row][80], '#');
  CAStarPath p(0);
  EXPECT_EQ(p.FindPath(C(80), C(n - 1 - row), C(n - 1), C(0), 1, 4, 0x18000), 0);
  EXPECT_EQ(CAStarPath::LastNodeCount(), kPathMaxNodes);
  EXPECT_TRUE(p.Points().empty());
  // The pool is rewound for the next search.
  EXPECT_EQ(p.FindPath(C(80), C(n - 1 - row), C(85), C(n - 1 - row), 1, 4, 0x18000), 1);
}

TEST_F(PathTest, AGridOverTheCellTableIsRefused) {
  Grid(std::vector<std::string>(300, std::string(301, '.')));
  CAStarPath p(0);
  EXPECT_EQ(p.FindPath(C(1), C(1), C(3), C(3), 1, 4, 0x18000), 0);
  Grid(std::vector<std::string>(300, std::string(300, '.')));
  EXPECT_EQ(p.FindPath(C(1), C(1), C(3), C(3), 1, 4, 0x18000), 1);
}

TEST_F(PathTest, TheLineTest) {
  Grid({"......", "...#..", "......"});
  struct Case {
    int32_t ax, ay, bx, by, step;
    bool clear;
  } cases[] = {
      {C(0), C(1), C(5), C(1), 0x18000, false},  // through the wall
      {C(0), C(1), C(5), C(1), 0, false},        // no speed: still tested
      {C(0), C(0), C(5), C(0), 0, true},
      {C(0), C(2), C(5), C(2), 0x100000, true},
      {C(3), C(1), C(3) + 0, C(1), 0x18000, true},  // under a pixel
      {C(0), C(0), C(0), C(0) + 0, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CAStarPath::LineClear(s_, c.ax, c.ay, c.bx, c.by, 1, 4, c.step), c.clear)
        << c.ax << "," << c.ay << " -> " << c.bx << "," << c.by << " step " << c.step;
}

TEST_F(PathTest, ThePointsSaveGoalFirstAndLoadInTheSameOrder) {
  CAStarPath p(0);
  p.AddPoint(300, 200);
  p.AddPoint(-4, 7);
  std::vector<uint8_t> bytes;
  {
    CSaveFile f;
    f.CreateInMemory(&bytes);
    ASSERT_TRUE(p.Save(f));
    ASSERT_TRUE(f.Finish());
  }
  std::vector<uint8_t> want(16, 0);
  for (uint32_t v : {2u, 300u, 200u, static_cast<uint32_t>(-4), 7u})
    for (int i = 0; i < 4; ++i) want.push_back(static_cast<uint8_t>(v >> (8 * i)));
  EXPECT_EQ(bytes, want);
  CAStarPath q(0);
  q.AddPoint(1, 1);
  CSaveFile in;
  in.OpenInMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(q.Load(in));
  EXPECT_EQ(q.GetStepCount(), 2);
  EXPECT_EQ(Walk(q), (std::vector<PathPoint>{{-4, 7}, {300, 200}}));
  // A count the bytes cannot hold is refused and leaves no points.
  bytes[16] = 3;
  CSaveFile bad;
  bad.OpenInMemory(bytes.data(), bytes.size());
  EXPECT_FALSE(q.Load(bad));
  EXPECT_EQ(q.GetStepCount(), 0);
}

}  // namespace

// Random stages (levels that climb and drop, walls, occupied and strict-mode
// cells, a search box smaller than the grid, a depth scale that widens the
// body toward the bottom rows) searched, flooded and line-tested from random
// pairs: the digest of every answer is the one the finder gave before its
// step tests were folded into the search.
TEST_F(PathTest, RandomStagesGiveTheKnownAnswers) {
  uint64_t digest = 1469598103934665603ull;
  auto mix = [&](int64_t v) {
    for (int i = 0; i < 8; ++i) digest = (digest ^ static_cast<uint8_t>(v >> (i * 8))) * 1099511628211ull;
  };
  uint32_t seed = 2024;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int32_t>((seed >> 8) % n);
  };
  for (int32_t stage = 0; stage < 12; ++stage) {
    const int32_t w = 12 + next(40), h = 10 + next(30);
    Grid(std::vector<std::string>(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.')));
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) {
        StageCell* cell = s_.CellAt(c, r);
        const int32_t k = next(100);
        cell->level = static_cast<uint8_t>(k < 14 ? 0x80 : k < 18 ? 3 : next(2));
        cell->flags = static_cast<uint8_t>(k >= 18 && k < 21 ? 0x80 : k >= 21 && k < 24 ? 0x01 : 0);
      }
    if (stage % 3 == 1) {
      s_.m_searchBox[0] = 1;
      s_.m_searchBox[1] = 2;
      s_.m_searchBox[2] = w - 3;
      s_.m_searchBox[3] = h - 2;
    }
    s_.m_bottomScale = stage % 2 ? 0x30000 : 0x10000;
    for (int32_t q = 0; q < 40; ++q) {
      const int32_t x1 = next(w * 16), y1 = next(h * 16), x2 = next(w * 16), y2 = next(h * 16);
      const int32_t mode = next(3), size = 2 + next(8), step = next(4) ? 0x18000 : 0x140000;
      for (int32_t m : {0, 1}) {
        CAStarPath p(m);
        mix(p.FindPath(x1, y1, x2, y2, mode, size, step));
        for (const PathPoint& pt : p.Points()) mix(pt.x * 65536 + pt.y);
      }
      mix(CAStarPath::Flood(s_, x1 >> 4, y1 >> 4, x2 >> 4, y2 >> 4, mode, size));
      mix(CAStarPath::LineClear(s_, x1, y1, x2, y2, mode, size, step));
    }
  }
  EXPECT_EQ(digest, 15724829683176158927ull);
}
