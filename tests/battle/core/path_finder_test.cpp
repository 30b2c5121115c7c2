// The path finder on an open plane larger than the field, through a
// passability test of the test's own: the 49-step reach, refused targets,
// the walk back's tie rule and waypoints around a wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "battle/core/path_finder.h"

namespace {
using Cell = std::pair<int32_t, int32_t>;

std::set<Cell>& blocked() {
  static std::set<Cell> cells;
  return cells;
}
bool passable(int32_t x, int32_t y) { return blocked().count({x, y}) == 0; }

class PathFinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    blocked().clear();
    finder_.SetPassable(passable);
  }
  void TearDown() override { blocked().clear(); }

  // The recorded steps, target first.
  std::vector<Cell> Steps() const {
    std::vector<Cell> out;
    for (int32_t i = 0; i < finder_.m_stepCount; ++i)
      out.push_back({finder_.m_steps[i * 2], finder_.m_steps[i * 2 + 1]});
    return out;
  }
  // The waypoints as a walker reads them, start side first.
  std::vector<Cell> Waypoints(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    std::vector<Cell> out;
    int32_t x, y;
    for (bool ok = finder_.FindFirst(x0, y0, x1, y1, &x, &y); ok; ok = finder_.Next(&x, &y))
      out.push_back({x, y});
    return out;
  }

  CPathFinder finder_;
};

TEST_F(PathFinderTest, PathsReachFortyNineStepsAndNoFarther) {
  struct Case {
    int32_t x1, y1;
    int32_t steps;
  };
  const Case cases[] = {{49, 0, 49}, {50, 0, 0},   {0, -49, 49}, {-50, 0, 0},
                        {49, 49, 49}, {-50, 50, 0}, {30, -49, 49}, {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1);
    EXPECT_EQ(finder_.Search(100, 200, 100 + c.x1, 200 + c.y1, true), c.steps);
    if (c.steps) {
      const std::vector<Cell> steps = Steps();
      EXPECT_EQ(steps.front(), Cell(100 + c.x1, 200 + c.y1));
      // Each step one king's move from the next; the last beside the start.
      Cell prev = {100, 200};
      for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        EXPECT_LE(std::max(std::abs(it->first - prev.first), std::abs(it->second - prev.second)), 1);
        prev = *it;
      }
      // In the open a straight line needs no turn: one waypoint, the target.
      EXPECT_EQ(Waypoints(100, 200, 100 + c.x1, 200 + c.y1),
                (std::vector<Cell>{{100 + c.x1, 200 + c.y1}}));
    }
  }
}

TEST_F(PathFinderTest, RefusedTargets) {
  EXPECT_EQ(finder_.Search(3, 3, 3, 3, true), 0);  // the same cell
  blocked().insert({6, 3});
  EXPECT_EQ(finder_.Search(3, 3, 6, 3, true), 0);  // occupied
  // Walled in on all eight sides.
  for (int32_t dx = -1; dx <= 1; ++dx)
    for (int32_t dy = -1; dy <= 1; ++dy)
      if (dx || dy) blocked().insert({20 + dx, 20 + dy});
  EXPECT_EQ(finder_.Search(20, 20, 25, 20, true), 0);
  EXPECT_EQ(finder_.Search(25, 20, 20, 20, true), 0);
  // The start of one search is not taken for passable in the next.
  blocked().clear();
  EXPECT_GT(finder_.Search(0, 0, 5, 0, true), 0);
  blocked().insert({0, 0});
  EXPECT_EQ(finder_.Search(5, 5, 0, 0, true), 0);
  // The walker's own cell is passable to it.
  EXPECT_EQ(finder_.Search(0, 0, 3, 0, true), 3);
  // No test: nothing is passable.
  CPathFinder bare;
  EXPECT_EQ(bare.Search(0, 0, 1, 0, true), 0);
  int32_t x, y;
  EXPECT_FALSE(bare.FindFirst(0, 0, 1, 0, &x, &y));
  EXPECT_FALSE(bare.Next(&x, &y));
}

TEST_F(PathFinderTest, TheWalkBackTakesTheFirstNeighbourOfTheLeastValue) {
  // Two cells one step from the start lie beside the target each time; the
  // one that comes first in the neighbour order wins.
  EXPECT_EQ(finder_.Search(0, 0, 2, 1, true), 2);
  EXPECT_EQ(Steps(), (std::vector<Cell>{{2, 1}, {1, 1}}));
  EXPECT_EQ(finder_.Search(0, 0, 1, -2, true), 2);
  EXPECT_EQ(Steps(), (std::vector<Cell>{{1, -2}, {1, -1}}));
}

TEST_F(PathFinderTest, AWallWithAGapGivesStraightRunsThroughIt) {
  // A wall across x = 5 from y = -30 to 30 with a gap at y = 8.
  for (int32_t y = -30; y <= 30; ++y)
    if (y != 8) blocked().insert({5, y});

  // The raw walk is a shortest one: 8 moves to the gap, 8 back down.
  ASSERT_EQ(finder_.Search(0, 0, 10, 0, true), 16);
  std::vector<Cell> raw = Steps();
  EXPECT_EQ(raw.front(), Cell(10, 0));
  EXPECT_NE(std::find(raw.begin(), raw.end(), Cell(5, 8)), raw.end());
  for (const Cell& c : raw) EXPECT_TRUE(passable(c.first, c.second));

  const std::vector<Cell> path = Waypoints(0, 0, 10, 0);
  ASSERT_GE(path.size(), 2u);
  EXPECT_EQ(path.back(), Cell(10, 0));
  // Stored target first, read start first.
  const std::vector<Cell> stored = Steps();
  EXPECT_EQ(std::vector<Cell>(stored.rbegin(), stored.rend()), path);
  Cell from = {0, 0};
  for (const Cell& c : path) {
    // Window cells of the search about its start.
    EXPECT_FALSE(finder_.LineIsBlocked(from.first + 50, from.second + 50, c.first + 50,
                                       c.second + 50))
        << from.first << "," << from.second << " to " << c.first << "," << c.second;
    from = c;
  }
  // A blocked line is seen as one.
  EXPECT_TRUE(finder_.LineIsBlocked(50, 50, 60, 50));
}
}  // namespace
