// The running stage's cell queries, occupancy, view and pointer events, on
// grids drawn as ASCII art.
#include <cmath>
#include <tuple>

#include "engine/input/input.h"
#include "tests/game/scoped_settings.h"
#include "tests/game/stage_fixture.h"

namespace {

class StageCellsTest : public StageFixture {
 protected:
  // A grid with every cell free at level 0.
  static std::string Open(int w, int h) {
    std::string t = "map " + std::to_string(w) + " " + std::to_string(h) + " 16\nlevels\n";
    for (int r = 0; r < h; ++r) t += std::string(static_cast<size_t>(w), '.') + "\n";
    return t;
  }
  CStage s_;
};

TEST_F(StageCellsTest, DirectionCodes) {
  const int cases[][3] = {{1, 0, 0},   {1, 1, 1},  {0, 1, 2},  {-1, 1, 3}, {-1, 0, 4},
                          {-1, -1, 5}, {0, -1, 6}, {1, -1, 7}, {0, 0, 0},  {7, 3, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(CStage::GetDirectionCode(5, 5, 5 + c[0], 5 + c[1]), c[2]) << c[0] << "," << c[1];
}

TEST_F(StageCellsTest, FootprintOfSize3CoversItsColumnsAndStoredRows) {
  ReadGrid(s_, Open(20, 40));
  uint64_t mask = 0;
  s_.MarkOccupied(10, 10, 3, mask);
  EXPECT_EQ(mask, 0x1FFu);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 20; ++c) {
      const bool inside = c >= 9 && c <= 11 && r >= 28 && r <= 30;
      EXPECT_EQ((s_.CellAt(c, r)->flags & CELL_OCCUPIED) != 0, inside) << c << "," << r;
    }
  s_.UnmarkOccupied(10, 10, 3, mask);
  for (int r = 28; r <= 30; ++r) EXPECT_EQ(s_.CellAt(10, r)->flags, 0);
}

// Grids for the stand and step tables (top row first; cell y 0 is the last row).
const char kSteps[] =
    "map 6 5 16\n"
    "levels\n"
    "...#..\n"  // y 4
    "..~...\n"  // y 3: level 99 reads as impassable
    "123...\n"  // y 2
    "1.4...\n"  // y 1
    "......\n"  // y 0
    "flags hex\n"
    "00 00 00 00 00 00\n"
    "00 00 00 00 00 80\n"
    "00 00 00 00 00 00\n"
    "00 00 00 00 01 00\n"
    "00 00 00 00 00 00\n";

TEST_F(StageCellsTest, StandTable) {
  ReadGrid(s_, kSteps);
  struct Case {
    int cx, cy, mode, size;
    bool expect;
  } cases[] = {
      {0, 0, 0, 1, true},   {3, 4, 0, 1, false},  {2, 3, 0, 1, false}, {5, 3, 0, 1, false},  // level 128, 99, occupied
      {4, 1, 0, 1, true},   {4, 1, 1, 1, false},                                             // strict mode
      {-1, 0, 0, 1, false}, {6, 0, 0, 1, false},  {0, 5, 0, 1, false},                       // off the grid
      {1, 1, 0, 2, true},   {4, 1, 0, 2, true},   {4, 1, 1, 2, false}, {4, 4, 0, 2, false},  // block 0-1 x 1-2
      {0, 0, 0, 0, true},   {-9, -9, 0, 0, true},                                            // no body
      {5, 1, 0, 3, false},  {4, 1, 0, 3, true},   {4, 2, 0, 3, false}, {1, 1, 0, 3, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s_.CanStandAt(c.cx, c.cy, c.mode, c.size), c.expect)
        << c.cx << "," << c.cy << " mode " << c.mode << " size " << c.size;
  // The search box narrows what the queries accept.
  s_.m_searchBox[0] = 1;
  EXPECT_FALSE(s_.CanStandAt(0, 0, 0, 1));
  EXPECT_TRUE(s_.CanStandAt(1, 0, 0, 1));
}

TEST_F(StageCellsTest, StepTableWithLevelsDiagonalsAndLeadingEdges) {
  ReadGrid(s_, kSteps);
  struct Case {
    int cx, cy, tx, ty, mode, size;
    bool can, blocked;
  } cases[] = {
      {0, 1, 0, 2, 0, 1, true, false},   // level 1 to 1
      {0, 2, 1, 2, 0, 1, true, false},   // 1 to 2: one level up
      {1, 2, 2, 2, 0, 1, true, false},   // 2 to 3
      {2, 2, 2, 1, 0, 1, true, false},   // 3 to 4
      {1, 1, 2, 1, 0, 1, false, false},  // 0 to 4: too steep
      {0, 2, 1, 3, 0, 1, true, false},   // 1 to 0 diagonally
      {1, 2, 2, 3, 0, 1, false, false},  // into level 99
      {4, 3, 5, 3, 0, 1, false, true},   // into an occupied cell
      {3, 1, 4, 1, 0, 1, true, false},   // into a strict-closed cell, normal mode
      {3, 1, 4, 1, 1, 1, false, false},  // the same in the strict mode
      {5, 0, 6, 0, 0, 1, false, true},   // off the grid's right edge
      {0, 0, 0, -1, 0, 1, false, true},  // off the bottom
      {4, 4, 4, 5, 0, 1, false, true},   // off the top
      {5, 1, 5, 2, 0, 1, true, false},   // below the occupied cell at y 3
      {5, 2, 5, 3, 0, 1, false, true},
      // Size 2: the block at (4, 1) covers x 3-4, y 1-2; its leading edge
      // moving north is x 3-4 at y 3, east x 5 at y 1-2.
      {4, 1, 4, 2, 0, 2, true, false},
      {4, 1, 5, 1, 0, 2, true, false},
      // North-east: row y 3 at x 4-5 (5 occupied) and the column x 5 at y 2.
      {4, 1, 5, 2, 0, 2, false, true},
      // North-west from (2, 0), covering x 1-2 at y 0-1: row y 2 at x 0-1
      // comes from y 1 at x 1-2, and (1, 2) at level 2 from (2, 1) at 4.
      {2, 0, 1, 1, 0, 2, false, false},
      {1, 0, 0, 1, 0, 1, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s_.CanStep(c.cx, c.cy, c.tx, c.ty, c.mode, c.size), c.can)
        << c.cx << "," << c.cy << " -> " << c.tx << "," << c.ty << " size " << c.size;
    EXPECT_EQ(s_.IsStepBlocked(c.cx, c.cy, c.tx, c.ty, c.size), c.blocked)
        << c.cx << "," << c.cy << " -> " << c.tx << "," << c.ty << " size " << c.size;
  }
}

TEST_F(StageCellsTest, LevelsTwoApartCannotBeCrossedDirectly) {
  ReadGrid(s_, "map 3 1 16\nlevels hex\n62 63 64\n");  // 98, 99 (impassable), 100
  EXPECT_FALSE(s_.CanStandAt(1, 0, 0, 1));
  ReadGrid(s_, "map 2 1 16\nlevels hex\n62 64\n");
  EXPECT_FALSE(s_.CanStep(0, 0, 1, 0, 0, 1));
  EXPECT_FALSE(s_.CanStep(1, 0, 0, 0, 0, 1));
  ReadGrid(s_, "map 2 1 16\nlevels hex\n62 61\n");
  EXPECT_TRUE(s_.CanStep(0, 0, 1, 0, 0, 1));
}

TEST_F(StageCellsTest, FindFreeSpotWalksTheDiamondInOrder) {
  ReadGrid(s_, Open(9, 9));
  // Each found cell is blocked in turn, so the calls list the rings' order.
  std::vector<std::pair<int, int>> order;
  for (;;) {
    int32_t x = 4 * 16 + 3, y = 4 * 16 + 9;
    if (!s_.FindFreeSpot(x, y, 0, 1, 2)) break;
    ASSERT_EQ(x % 16, 0);
    ASSERT_EQ(y % 16, 15);
    order.push_back({x / 16, y / 16});
    s_.CellAt(x / 16, 8 - y / 16)->level = 128;
  }
  const std::vector<std::pair<int, int>> expect = {
      {4, 5}, {5, 4}, {4, 3}, {3, 4},  // radius 1: north, east, south, west
      {4, 6}, {5, 5}, {6, 4}, {5, 3}, {4, 2}, {3, 3}, {2, 4}, {3, 5}};
  EXPECT_EQ(order, expect);
  // The start cell itself is never taken.
  EXPECT_TRUE(s_.CanStandAt(4, 4, 0, 1));
}

TEST_F(StageCellsTest, FindFreeSpotFromOffTheGridReachesItsEdge) {
  ReadGrid(s_, Open(9, 9));
  int32_t x = -5 * 16, y = 4 * 16;
  ASSERT_TRUE(s_.FindFreeSpot(x, y, 0, 1, 1000000));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 4 * 16 + 15);
  x = -5 * 16;
  y = 4 * 16;
  EXPECT_FALSE(s_.FindFreeSpot(x, y, 0, 1, 4));
  EXPECT_EQ(x, -5 * 16);
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c) s_.CellAt(c, r)->level = 128;
  EXPECT_FALSE(s_.FindFreeSpot(x, y, 0, 1, INT32_MAX));  // ends at the far corner
}

TEST_F(StageCellsTest, RegionsBattleAreasAndTerrain) {
  ReadGrid(s_,
           "map 4 2 16\n"
           "regions\n.3.5\n..7.\n"
           "flags hex\n10 30 40 08\n7E 28 00 00\n");
  s_.m_battle[0] = 1;
  s_.m_battle[1] = -2;
  s_.m_battle[2] = 3;
  s_.m_battle[3] = 4;
  // Stored order: the top row first.
  EXPECT_EQ(s_.FindRegionAt(1, 0, 2), 3);
  EXPECT_EQ(s_.FindRegionAt(2, 0, 1), 7);
  EXPECT_EQ(s_.FindRegionAt(0, 0, 1), 0);
  EXPECT_EQ(s_.FindRegionAt(3, 1, 1), 5);
  EXPECT_EQ(s_.FindRegionAt(0, 0, 3), 0);  // the first column lies outside the grid
  s_.m_searchBox[3] = 0;                   // the bottom row leaves the box
  EXPECT_EQ(s_.FindRegionAt(2, 0, 1), 0);

  const int battles[][3] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 3}, {3, 1, 4}, {0, 0, 1}, {1, 0, -2}, {4, 0, 0}, {0, -1, 0}};
  for (const auto& b : battles) EXPECT_EQ(s_.GetBattleAt(b[0], b[1]), b[2]) << b[0] << "," << b[1];
  EXPECT_EQ(s_.GetTerrainCode(0, 0), 63);
  EXPECT_EQ(s_.GetTerrainCode(1, 0), 20);
  EXPECT_EQ(s_.GetTerrainCode(9, 0), 0);
  EXPECT_EQ(s_.GetCellIndex(20, 0), 5);
  EXPECT_EQ(s_.GetCellIndex(63, 31), 3);
}

TEST_F(StageCellsTest, OccupancyMarksBelongToTheBodyThatMadeThem) {
  ReadGrid(s_, Open(10, 10));
  uint64_t a = 0, b = 0;
  s_.MarkOccupied(5, 5, 2, a);
  s_.MarkOccupied(6, 5, 2, b);  // shares one column with a
  EXPECT_EQ(a, 0xFu);
  EXPECT_EQ(b, 0xAu);  // cells 0 and 2 were a's
  s_.UnmarkOccupied(5, 5, 2, a);
  // a's marks are gone, b still stands there but its shared cells are free.
  EXPECT_TRUE(s_.CanStandAt(4, 5, 0, 1));
  EXPECT_TRUE(s_.CanStandAt(5, 5, 0, 1));
  EXPECT_FALSE(s_.CanStandAt(6, 5, 0, 1));

  // Bodies at the edge number only their cells inside the grid.
  uint64_t edge = 0;
  s_.MarkOccupied(0, 0, 2, edge);
  EXPECT_EQ(edge, 0x3u);
  // Wider than the mask holds: refused.
  uint64_t wide = ~uint64_t{0};
  s_.MarkOccupied(5, 5, 9, wide);
  EXPECT_EQ(wide, 0u);
  EXPECT_TRUE(s_.CanStandAt(1, 1, 0, 1));
  // Eight cells wide fills all 64 bits.
  ReadGrid(s_, Open(10, 10));
  uint64_t full = 0;
  s_.MarkOccupied(5, 5, 8, full);
  EXPECT_EQ(full, ~uint64_t{0});

  s_.SetOccupancyMarking(false);
  EXPECT_TRUE(s_.CanStandAt(5, 5, 0, 1));
  uint64_t off = 0;
  s_.MarkOccupied(5, 5, 1, off);
  EXPECT_EQ(off, 0u);
  EXPECT_TRUE(s_.CanStandAt(5, 5, 0, 1));
  s_.SetOccupancyMarking(true);
  s_.MarkOccupied(5, 5, 1, off);
  EXPECT_EQ(off, 1u);
}

TEST_F(StageCellsTest, ScaledSizesAndTheDepthScale) {
  ReadGrid(s_, Open(8, 64));  // 1024 pixels tall
  // In 64 bits: 0x40000000 * 1000 does not fit 32.
  s_.m_bottomScale = 0;
  s_.m_topScale = 0x40000000;
  EXPECT_EQ(s_.GetScaleAt(1000), static_cast<int32_t>(int64_t{0x40000000} * 1000 / 1024));
  s_.m_bottomScale = -0x10000;
  s_.m_topScale = 0x10000;
  EXPECT_EQ(s_.GetScaleAt(0), 0);
  EXPECT_EQ(s_.GetScaleAt(1024), 0x10000);
  // Scale 1.0: a half width of 8 is 16 pixels wide, one cell; 9 is two.
  s_.m_bottomScale = s_.m_topScale = 0x10000;
  EXPECT_EQ(s_.ScaledSize(3, 8), 1);
  EXPECT_EQ(s_.ScaledSize(3, 9), 2);
  EXPECT_EQ(s_.ScaledSize(3, 0), 1);
  EXPECT_EQ(s_.ScaledSize(3, 24), 3);
  EXPECT_TRUE(s_.CanStandAtScaled(1, 1, 0, 16));
  EXPECT_FALSE(s_.CanStandAtScaled(0, 1, 0, 24));  // three wide from column -1
}

TEST_F(StageCellsTest, SpeedFactorAndView) {
  s_.m_speedX = 1.0f;
  s_.m_speedY = 0.5f;
  EXPECT_FLOAT_EQ(s_.GetSpeedFactor(0), 1.0f);
  EXPECT_NEAR(s_.GetSpeedFactor(64 << 16), 0.5f, 1e-6);
  EXPECT_NEAR(s_.GetSpeedFactor(32 << 16), std::sqrt(0.5 + 0.125), 1e-6);
  s_.m_speedY = 1.0f;
  EXPECT_FLOAT_EQ(s_.GetSpeedFactor(77 << 16), 1.0f);

  // A view 540 wide leaves 100 pixels: the picture shifts right while the
  // scroll runs past the map's left edge, at most by those 100.
  s_.m_mapHeight = 480;
  s_.SetViewRect(100, 0, 540, 480);
  s_.ScrollTo(-30, 479);
  EXPECT_EQ(s_.m_viewOffsetX, 30);
  EXPECT_EQ(s_.m_viewOffsetY, 0);
  s_.ScrollTo(-150, 479);
  EXPECT_EQ(s_.m_viewOffsetX, 100);
  s_.ScrollTo(20, 479);
  EXPECT_EQ(s_.m_viewOffsetX, 0);
  s_.SetViewRect(0, 0, 640, 470);
  s_.ScrollTo(0, 484);  // picture row -5
  EXPECT_EQ(s_.m_viewOffsetY, 5);

  s_.SetViewRect(0, 0, 640, 480);
  s_.m_scrollX = 100;
  s_.m_scrollY = 50;
  s_.m_viewOffsetX = s_.m_viewOffsetY = 0;
  EXPECT_EQ(s_.GetViewX(), 100);
  EXPECT_EQ(s_.GetViewY(), 50);
  EXPECT_TRUE(s_.IsNearView(-100 << 16, 429 << 16));  // 200 left of the view
  EXPECT_FALSE(s_.IsNearView(-101 << 16, 429 << 16));
  EXPECT_TRUE(s_.IsNearView(740 << 16, 0));  // the right edge
  EXPECT_FALSE(s_.IsNearView(741 << 16, 0));
  EXPECT_TRUE(s_.IsNearView(200 << 16, 479 << 16));  // the map's top row
}

TEST_F(StageCellsTest, PointerEventsRunClicksAtOnceAndQueueHovers) {
  WriteModule("p.so", NoteFunction("DefaultEvent001", 5, "arg") + NoteFunction("DefaultEvent002", 5, "arg") +
                          NoteFunction("DefaultEvent003", 5, "arg"));
  ASSERT_GE(scr_load_module("p.so"), 0);
  ReadGrid(s_,
           "map 6 1 16\n"
           "levels\n.#....\n"
           "regions\n1.2345\n"
           "list 1 6\n"
           "event 3 1 11 0 0 0 0\nevent 2 2 12 0 0 0 0\nevent 3 3 13 0 0 0 0\n"
           "list 3 99\nevent 2 2 14 0 0 0 0\n"
           "list 4 29\nlist 5 30\n");
  ASSERT_TRUE(s_.ReadMapEvents("grid.map"));
  s_.SetViewRect(0, 0, 640, 480);
  s_.PointerEvent(5, 5, true);
  EXPECT_EQ(StageNotes(), (std::vector<StageNote>{{11, 0}, {13, 0}}));  // both clicks, in order
  EXPECT_EQ(s_.m_regionClicked, 1);
  EXPECT_EQ(s_.GetCursorKind(), 0);
  StageNotes().clear();
  s_.m_regionClicked = 0;
  s_.PointerEvent(5, 5, false);
  EXPECT_TRUE(StageNotes().empty());  // the hover is queued, not run
  EXPECT_EQ(s_.GetCursorKind(), 6);
  scr_tick();
  EXPECT_EQ(StageNotes(), (std::vector<StageNote>{{12, 0}}));
  EXPECT_EQ(s_.m_regionClicked, 0);

  s_.PointerEvent(20, 5, false);  // impassable, no region
  EXPECT_EQ(s_.GetCursorKind(), 4);
  s_.PointerEvent(40, 5, false);  // region 2 has no list
  EXPECT_EQ(s_.GetCursorKind(), 0);
  s_.PointerEvent(56, 5, false);  // a type outside the pointer's shapes
  EXPECT_EQ(s_.GetCursorKind(), 0);
  s_.PointerEvent(72, 5, false);  // the pointer's last shape
  EXPECT_EQ(s_.GetCursorKind(), 29);
  s_.PointerEvent(88, 5, false);  // one past it
  EXPECT_EQ(s_.GetCursorKind(), 0);
  s_.PointerEvent(100, 5, false);  // off the grid
  EXPECT_EQ(s_.GetCursorKind(), 0);
  s_.PointerEvent(5, 20, false);
  EXPECT_EQ(s_.GetCursorKind(), 0);
}

}  // namespace

namespace {

// In cheat mode, holding the right Shift key overlays the cells: occupied
// red, regions by their number, open ground blue, nothing over closed cells.
TEST_F(StageCellsTest, CheatOverlayColoursTheCellsWhileRightShiftIsHeld) {
  ScopedGameSettings scope;
  CGameSettings& settings = scope.settings;
  ReadGrid(s_, "map 5 1 16\nlevels\n..#..\nregions\n.3...\nflags hex\n80 00 00 01 00\n");
  s_.SetViewRect(0, 0, 640, 480);
  const int32_t overlay = 3000;
  s_.Draw();
  EXPECT_TRUE(Queued(overlay).empty());  // not in cheat mode
  settings.SetFlag(GW_CHEAT);
  s_.Draw();
  EXPECT_TRUE(Queued(overlay).empty());  // the key is up
  kbd_key_down(54u << 16);
  s_.Draw();
  std::vector<DrawCommand> cells = Queued(overlay);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[2].x, 64);
  EXPECT_EQ(cells[2].param & 0xFFFF, 0x001Fu);
  EXPECT_EQ(cells[0].x, 0);
  EXPECT_EQ(cells[1].x, 16);
  EXPECT_EQ(cells[0].param & 0xFFFF, 0xF800u);
  EXPECT_EQ(cells[1].param & 0xFFFF, 0x3660u);  // region 3
  kbd_key_up(54u << 16);
  dlist_reset();
}

}  // namespace
