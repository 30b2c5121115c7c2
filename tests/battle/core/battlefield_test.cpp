// The battlefield: cells and occupancy, the conversions between world
// points, cells and screen pixels under the battle camera, the reach
// queries, paths on the field and the cell markings.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "battle/core/battle_camera.h"
#include "battle/core/battlefield.h"
#include "battle/units/battle_unit.h"
#include "tests/battle/battle_fixture.h"
#include "tests/gfx3d/recorder.h"

namespace {
using battletest::BattleFixture;

using Cell = std::pair<int32_t, int32_t>;

class FieldTest : public BattleFixture {
 protected:
  void TearDown() override {
    if (g_battle) {
      g_battle->m_activeUnit = nullptr;
      for (CBattleUnit* u : units_) {
        for (auto& o : g_battle->m_objects)
          if (o == u) o = nullptr;
        delete u;
      }
      for (auto& s : g_battle->m_unitSlots) s = -1;
      if (recorder_) g_battle->m_renderer = saved_;
    }
    renderer_.reset();
    BattleFixture::TearDown();
  }

  CBattleField* Field() { return g_battle->m_field; }

  // A unit in unit slot `slot` standing on its cells.
  CBattleUnit* AddUnit(int32_t slot, int32_t x, int32_t y, int32_t w = 1, int32_t h = 1,
                       bool enemy = false) {
    auto* u = new CBattleUnit(g_battle, 0, slot);
    u->m_cellX = x, u->m_cellY = y, u->m_width = w, u->m_height = h;
    if (enemy) u->m_flags |= UNIT_ENEMY;
    int32_t k = 0;
    while (g_battle->m_objects[k]) ++k;
    g_battle->m_objects[k] = u;
    g_battle->m_unitSlots[slot] = k;
    Field()->FillArea(x, y, w, h, (uint16_t)slot);
    units_.push_back(u);
    return u;
  }

  // The rest of a found-units list after its first.
  std::vector<CBattleUnit*> Found(CBattleUnit* first) {
    std::vector<CBattleUnit*> out;
    for (CBattleUnit* u = first; u; u = Field()->NextFoundUnit()) out.push_back(u);
    return out;
  }

  // Draws through a recording back-end from here on.
  void Record() {
    device_ = std::make_unique<gfx3dtest::FakeDevice>(640, 480);
    recorder_ = new scenetest::Recorder(device_.get());
    renderer_ = std::make_unique<CRenderer>(g_battleDisplay, recorder_);
    saved_ = g_battle->m_renderer;
    g_battle->m_renderer = renderer_.get();
  }

  std::vector<CBattleUnit*> units_;
  std::unique_ptr<gfx3dtest::FakeDevice> device_;
  scenetest::Recorder* recorder_ = nullptr;
  std::unique_ptr<CRenderer> renderer_;
  CRenderer* saved_ = nullptr;
};

TEST_F(FieldTest, CellsAndWorldPoints) {
  struct Centre {
    int32_t cx, cy;
    bool ok;
    float x, z;
  };
  const Centre centres[] = {{0, 0, true, -950, -950}, {19, 19, true, 950, 950},
                            {7, 12, true, -250, 250}, {-1, 0, false, 0, 0},
                            {0, 20, false, 0, 0},     {20, 5, false, 0, 0}};
  for (const Centre& c : centres) {
    SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy);
    float p[3] = {1, 1, 1};
    ASSERT_EQ(CellCenter(c.cx, c.cy, p), c.ok);
    if (c.ok) {
      EXPECT_TRUE(p[0] == c.x && p[1] == 0 && p[2] == c.z);
    }
  }

  struct Point {
    float x;
    int32_t cell;
    bool ok;
  };
  // The lower half of a cell counts toward the cell before it; truncation
  // toward zero keeps the field's first half cell in cell 0.
  const Point points[] = {{-250, 7, true}, {-280, 6, true},  {-201, 7, true},  {-151, 7, true},
                          {-990, 0, true}, {-1000, 0, true}, {-1060, 0, false}, {999, 19, true},
                          {1049, 19, true}, {1060, 20, false}};
  for (const Point& p : points) {
    SCOPED_TRACE(p.x);
    const float along_x[3] = {p.x, 0, -250};
    const float along_z[3] = {-250, 0, p.x};
    int32_t cx = -9, cy = -9;
    EXPECT_EQ(PointToCell(along_x, &cx, &cy), p.ok);
    if (p.ok) {
      EXPECT_EQ(cx, p.cell);
    }
    EXPECT_EQ(PointToCell(along_z, &cx, &cy), p.ok);
    if (p.ok) {
      EXPECT_EQ(cy, p.cell);
    }
  }
  for (int32_t i = 0; i < kFieldCells; ++i) {
    for (int32_t j = 0; j < kFieldCells; ++j) {
      float p[3];
      int32_t cx, cy;
      ASSERT_TRUE(CellCenter(i, j, p));
      ASSERT_TRUE(PointToCell(p, &cx, &cy));
      EXPECT_EQ(Cell(cx, cy), Cell(i, j));
    }
  }
}

TEST_F(FieldTest, OccupancyIsCutToTheField) {
  CBattleField* f = Field();
  f->FillArea(18, -1, 4, 3, 7);
  EXPECT_EQ(f->GetCell(18, 0), 7);
  EXPECT_EQ(f->GetCell(19, 1), 7);
  EXPECT_EQ(f->GetCell(17, 0), kFreeCell);
  EXPECT_EQ(f->GetCell(18, 2), kFreeCell);
  EXPECT_EQ(f->GetCell(20, 0), kFreeCell);
  EXPECT_EQ(f->GetCell(-1, -1), kFreeCell);
  f->FillArea(-5, -5, 2, 2, 3);  // wholly outside
  f->FillArea(0, 0, INT32_MAX, 1, 4);
  EXPECT_EQ(f->GetCell(17, 0), 4);

  struct Area {
    int32_t x, y, w, h;
    bool free;
  };
  const Area areas[] = {{0, 5, 20, 15, true},  {0, 4, 1, 1, true},   {5, 0, 1, 1, false},
                        {17, 1, 2, 2, false},  {19, 19, 1, 1, true}, {19, 19, 2, 1, false},
                        {-1, 5, 1, 1, false},  {3, 0, 2, 0, true},   {0, 19, 1, 2, false},
                        {INT32_MAX, 5, 2, 2, false}};
  for (const Area& a : areas) {
    SCOPED_TRACE(testing::Message() << a.x << "," << a.y << " " << a.w << "x" << a.h);
    EXPECT_EQ(f->IsAreaFree(a.x, a.y, a.w, a.h), a.free);
  }
  f->Reset();
  EXPECT_TRUE(f->IsAreaFree(0, 0, 20, 20));
}

TEST_F(FieldTest, EveryVisibleCellCentreComesBackFromItsPixel) {
  // The battle's own camera: (0, 300, 400) looking at (0, 100, 0).
  CBattleField* f = Field();
  int32_t rows = 0;
  for (int32_t j = 0; j < kFieldCells; ++j) {
    bool rowInFront = true;
    for (int32_t i = 0; i < kFieldCells; ++i) {
      float p[3], v[3];
      CellCenter(i, j, p);
      f->m_view.TransformPoint(p, v);
      if (v[2] <= 50) {
        rowInFront = false;
        continue;
      }
      int32_t sx, sy, cx = -1, cy = -1;
      ASSERT_TRUE(f->ProjectToScreen(p, &sx, &sy));
      ASSERT_TRUE(f->ScreenToCell(sx, sy, &cx, &cy)) << i << "," << j << " at " << sx << "," << sy;
      EXPECT_EQ(Cell(cx, cy), Cell(i, j)) << "at " << sx << "," << sy;
    }
    rows += rowInFront;
  }
  // The far rows up to the one under the camera's feet lie in front of it.
  EXPECT_EQ(rows, 15);

  // The aim point is the middle of the screen.
  const float aim[3] = {0, 100, 0};
  int32_t sx, sy;
  ASSERT_TRUE(f->ProjectToScreen(aim, &sx, &sy));
  EXPECT_NEAR(sx, 320, 1);
  EXPECT_NEAR(sy, 240, 1);
}

TEST_F(FieldTest, NoGroundAboveTheHorizonNorUnderTheCamerasPlane) {
  CBattleField* f = Field();
  int32_t cx, cy;
  float p[3];
  for (int32_t sy : {0, 100, 140}) {
    EXPECT_FALSE(f->ScreenToCell(320, sy, &cx, &cy)) << sy;
    EXPECT_EQ(f->GroundDepthAt(320, (float)sy), 0.0f);
  }
  EXPECT_TRUE(f->ScreenToCell(320, 200, &cx, &cy));
  EXPECT_FALSE(f->ScreenToGround(-5000, 300, p));  // beside the field

  // A point in the camera's own plane has no pixel, and no trap either.
  const CBattleCamera* c = g_battle->m_camera;
  const float eye[3] = {c->m_x, c->m_y, c->m_z};
  int32_t sx = 0, sy = 0;
  EXPECT_FALSE(f->ProjectToScreen(eye, &sx, &sy));

  // From below the ground the field shows nothing to click on.
  g_battle->m_camera->SetPosition(0, -300, 400);
  g_battle->m_camera->LookAt(0, 0, 0);
  EXPECT_EQ(f->m_groundCount, 0);
  EXPECT_FALSE(f->ScreenToCell(320, 240, &cx, &cy));
}

TEST_F(FieldTest, APixelRowThroughACornerOfTheGroundFindsGround) {
  // Seen from above a corner the field is a diamond; on the rows of its left
  // and right corners two edges meet.
  g_battle->m_camera->SetPosition(1500, 1500, 1500);
  g_battle->m_camera->LookAt(0, 0, 0);
  CBattleField* f = Field();
  ASSERT_EQ(f->m_groundCount, 4);
  float mid = 0;
  for (int32_t i = 0; i < 4; ++i) mid += f->m_ground[i][0] / 4;
  for (int32_t i = 0; i < 4; ++i) {
    const float* v = f->m_ground[i];
    const int32_t sx = (int32_t)v[0] + (mid > v[0] ? 20 : -20);
    float p[3];
    // The top and bottom corners have no ground beside them.
    const bool side = std::fabs(v[0] - mid) > 100;
    EXPECT_EQ(f->ScreenToGround(sx, (int32_t)v[1], p), side) << i;
    if (side) {
      EXPECT_NEAR(p[1], 0, 1);
    }
  }
}

TEST_F(FieldTest, ClipNearKeepsWhatLiesAtDepth50OrMore) {
  const ViewPoint square[5] = {{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}, {0, 0, 0}};
  ViewPoint out[10];
  ASSERT_EQ(ClipNear(square, 5, out), 4);
  const ViewPoint want[4] = {{0, 0, 50}, {0, 0, 100}, {100, 0, 100}, {100, 0, 50}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[i].x, want[i].x) << i;
    EXPECT_EQ(out[i].z, want[i].z) << i;
  }
  const ViewPoint behind[4] = {{0, 0, 10}, {5, 0, 49}, {9, 1, 20}, {0, 0, 10}};
  EXPECT_EQ(ClipNear(behind, 4, out), 0);
  // A corner on the plane is kept once.
  const ViewPoint touching[4] = {{0, 0, 50}, {5, 0, 10}, {9, 0, 200}, {0, 0, 50}};
  ASSERT_EQ(ClipNear(touching, 4, out), 3);
  EXPECT_EQ(out[0].z, 50);
  EXPECT_EQ(out[1].z, 50);
  EXPECT_EQ(out[2].z, 200);
}

TEST_F(FieldTest, RingOfCellsAroundAOneCellUnitIsItsFourNeighbours) {
  CBattleUnit* u = AddUnit(0, 5, 5);
  std::vector<Cell> cells;
  int32_t x, y;
  for (bool ok = Field()->FindCellsInRing(u, 100, &x, &y); ok; ok = Field()->NextCell(&x, &y))
    cells.push_back({x, y});
  EXPECT_EQ(cells, (std::vector<Cell>{{4, 5}, {5, 4}, {5, 6}, {6, 5}}));
  EXPECT_EQ(Field()->m_layer, 0);
  EXPECT_EQ(Field()->GetCell(5, 5), 0);

  // A 2 x 2 unit at a ring of 200 to 300 in the corner: the cells its area
  // would cover, cut to the field.
  CBattleUnit* big = AddUnit(1, 0, 0, 2, 2);
  cells.clear();
  for (bool ok = Field()->FindCellsInRing(big, 200, &x, &y); ok; ok = Field()->NextCell(&x, &y))
    cells.push_back({x, y});
  EXPECT_EQ(cells, (std::vector<Cell>{{0, 3}, {1, 3}, {2, 2}, {3, 0}, {3, 1}}));
}

TEST_F(FieldTest, UnitsInReachOfATwoByTwoUnit) {
  CBattleUnit* big = AddUnit(0, 5, 5, 2, 2);
  CBattleUnit* right = AddUnit(1, 7, 6);
  AddUnit(2, 4, 4);  // a corner the area never covers
  AddUnit(3, 8, 5);  // two cells away
  CBattleUnit* left = AddUnit(4, 4, 6);
  CBattleUnit* enemy = AddUnit(5, 5, 7, 2, 1, true);
  // Found once each, rows first.
  EXPECT_EQ(Found(Field()->FindUnitsInReach(big, 100)),
            (std::vector<CBattleUnit*>{big, left, right, enemy}));
  EXPECT_EQ(Field()->m_layer, 0);
  EXPECT_EQ(Field()->GetCell(7, 6), 1);
  EXPECT_EQ(Field()->NextFoundUnit(), nullptr);
  EXPECT_EQ(Found(Field()->FindUnitsInReach(big, 0)), (std::vector<CBattleUnit*>{big}));
}

TEST_F(FieldTest, UnitsInRadiusCountCellCentres) {
  CBattleUnit* a = AddUnit(0, 5, 5);
  CBattleUnit* b = AddUnit(1, 6, 5);
  AddUnit(2, 6, 6);  // 141 away
  CBattleUnit* c = AddUnit(3, 5, 3, 1, 2);  // 200 and 100 away
  EXPECT_EQ(Found(Field()->FindUnitsInRadius(5, 5, 100)), (std::vector<CBattleUnit*>{c, a, b}));
  EXPECT_EQ(Field()->FindUnitsInRadius(5, 20, 1000), nullptr);
  // A number whose slot holds no unit is passed over.
  Field()->FillArea(5, 6, 1, 1, 9);
  EXPECT_EQ(Found(Field()->FindUnitsInRadius(5, 5, 100)), (std::vector<CBattleUnit*>{c, a, b}));
}

TEST_F(FieldTest, UnitsOnALineComeInOrderAlongItsLongerAxis) {
  // From (2, 2) to (12, 7): y = 2 + (x - 2) / 2, rounded half up.
  CBattleUnit* big = AddUnit(0, 4, 3, 2, 2);  // on the line at (4, 3) and (5, 4)
  CBattleUnit* first = AddUnit(1, 3, 3);
  CBattleUnit* last = AddUnit(2, 9, 6);
  AddUnit(3, 8, 6);  // beside the line
  AddUnit(4, 13, 7);  // past its end
  const std::vector<CBattleUnit*> want = {first, big, last};
  EXPECT_EQ(Found(Field()->FindUnitsOnLine(2, 2, 12, 7)), want);
  EXPECT_EQ(Found(Field()->FindUnitsOnLine(12, 7, 2, 2)), want);
  EXPECT_EQ(Field()->FindUnitsOnLine(4, 3, 4, 3), nullptr);
  // Along y, from (9, 6) up to (11, 12).
  EXPECT_EQ(Found(Field()->FindUnitsOnLine(11, 12, 9, 6)), (std::vector<CBattleUnit*>{last}));
}

TEST_F(FieldTest, AreaRingsOfEachKind) {
  CAreaRing ring(g_battle, 2, 150);
  ring.SetCentre(-750, 0, -750);  // the centre of cell (2, 2)
  EXPECT_FALSE(ring.Contains(-750, 0, -750));  // inactive
  ring.m_active = 1;
  EXPECT_TRUE(ring.Contains(-600, 0, -750));
  EXPECT_FALSE(ring.Contains(-600, 0, -640));
  ring.m_kind = 0;
  EXPECT_TRUE(ring.Contains(-700, 0, -750));
  EXPECT_FALSE(ring.Contains(-650, 0, -750));
  ring.m_kind = 3;
  EXPECT_TRUE(ring.Contains(5000, 0, 5000));
  ring.m_kind = 7;
  EXPECT_FALSE(ring.Contains(-750, 0, -750));

  ring.m_kind = 1;
  ring.SetLine(-350, 0, -550);  // the centre of cell (6, 4)
  // The cells (2, 2), (3, 3), (4, 3), (5, 4), (6, 4).
  const float onLine[][2] = {{-750, -750}, {-650, -650}, {-550, -650}, {-450, -550}, {-350, -550}};
  for (const auto& p : onLine) EXPECT_TRUE(ring.Contains(p[0], 0, p[1])) << p[0] << "," << p[1];
  EXPECT_FALSE(ring.Contains(-650, 0, -750));
  EXPECT_FALSE(ring.Contains(-250, 0, -550));
  // An end point in the centre's own cell keeps the line as it was; one far
  // past the field gives the cells of the line inside it.
  ring.SetLine(-740, 0, -740);
  EXPECT_EQ(ring.m_cellCount, 5);
  ring.SetLine(1.0e9f, 0, -750);
  EXPECT_EQ(ring.m_cellCount, 18);
  EXPECT_TRUE(ring.Contains(950, 0, -750));
}

TEST_F(FieldTest, PathsOnTheFieldWalkAroundUnits) {
  CBattleField* f = Field();
  AddUnit(0, 5, 0, 1, 19);  // a wall with a gap in row 19
  AddUnit(1, 9, 9, 1, 1, true);
  int32_t x, y;
  EXPECT_FALSE(f->FindPath(2, 2, 1, 1, 2, 2, &x, &y));  // already there
  EXPECT_FALSE(f->FindPath(2, 2, 1, 1, 9, 9, &x, &y));  // someone stands there
  EXPECT_FALSE(f->FindPath(5, 3, 1, 1, 2, 2, &x, &y));  // the walker is still on the field

  // Start-first waypoints end on the target, each a straight walk from the
  // one before.
  ASSERT_TRUE(f->FindPath(2, 2, 1, 1, 8, 2, &x, &y));
  std::vector<Cell> path = {{x, y}};
  while (f->NextStep(&x, &y)) path.push_back({x, y});
  EXPECT_EQ(path.back(), Cell(8, 2));
  EXPECT_GE(path.size(), 2u);
  const CPathFinder* finder = f->m_pathFinder;
  Cell from = {2, 2};
  for (const Cell& c : path) {
    EXPECT_FALSE(finder->LineIsBlocked(from.first - 2 + 50, from.second - 2 + 50,
                                       c.first - 2 + 50, c.second - 2 + 50))
        << from.first << "," << from.second << " to " << c.first << "," << c.second;
    from = c;
  }

  // A 2 x 2 walker needs the gap two wide: there is none.
  EXPECT_FALSE(f->FindPath(2, 2, 2, 2, 8, 2, &x, &y));
  f->FillArea(5, 18, 1, 1, kFreeCell);
  EXPECT_TRUE(f->FindPath(2, 2, 2, 2, 8, 2, &x, &y));
}

struct Marking {
  Cell cell;
  uint8_t r, g, b, a;
  int32_t type;
};

TEST_F(FieldTest, CellMarkingsByClass) {
  // From high above, the whole field in sight.
  g_battle->m_camera->SetPosition(0, 3000, 1);
  g_battle->m_camera->LookAt(0, 0, 0);
  Record();
  CBattleField* f = Field();
  CBattleUnit* actor = AddUnit(0, 2, 2);
  AddUnit(1, 3, 2, 1, 1, true);
  AddUnit(2, 10, 10, 1, 1, true);
  actor->m_turnState = 1;
  g_battle->m_activeUnit = actor;

  auto centre = [](int32_t cx, int32_t cy, CAreaRing* ring, float radius) {
    float p[3];
    CellCenter(cx, cy, p);
    ring->SetCentre(p[0], 0, p[2]);
    ring->m_radius = radius;
    ring->m_active = 1;
  };
  // What each drawn primitive marks, found from the middle of its corners.
  auto drawn = [&]() {
    recorder_->prims.clear();
    f->Draw();
    std::map<Cell, Marking> out;
    for (const auto& prim : recorder_->prims) {
      float sx = 0, sy = 0;
      for (const auto& v : prim.vertices) sx += v.x / prim.vertices.size(), sy += v.y / prim.vertices.size();
      int32_t cx = -1, cy = -1;
      EXPECT_EQ(prim.vertices.size(), 4u);
      EXPECT_TRUE(f->ScreenToCell((int32_t)sx, (int32_t)sy, &cx, &cy));
      const auto& v = prim.vertices[0];
      EXPECT_EQ(out.count({cx, cy}), 0u);
      out[{cx, cy}] = {{cx, cy}, v.r, v.g, v.b, v.a, prim.type};
    }
    return out;
  };
  auto expect = [](const std::map<Cell, Marking>& got, const std::vector<Marking>& want,
                   size_t total) {
    EXPECT_EQ(got.size(), total);
    for (const Marking& m : want) {
      SCOPED_TRACE(testing::Message() << m.cell.first << "," << m.cell.second);
      auto it = got.find(m.cell);
      if (m.type == 0) {
        EXPECT_TRUE(it == got.end());
        continue;
      }
      ASSERT_TRUE(it != got.end());
      const Marking& g = it->second;
      EXPECT_EQ(std::vector<int>({g.r, g.g, g.b, g.a, g.type}),
                std::vector<int>({m.r, m.g, m.b, m.a, m.type}));
    }
  };
  constexpr int32_t kTranslucent = PRIM_POLYGON, kOpaque = PRIM_OUTLINE;

  // No rings: the units only.
  expect(drawn(),
         {{{2, 2}, 0, 255, 255, 127, kTranslucent}, {{3, 2}, 255, 255, 0, 127, kTranslucent}}, 3);

  // The move ring of 150 about the actor, the 3 x 3 block; while it is shown
  // the target ring does not count.
  centre(2, 2, f->m_moveRing, 150);
  centre(10, 10, f->m_targetRing, 150);
  expect(drawn(),
         {{{2, 2}, 255, 255, 255, 127, kTranslucent},
          {{3, 2}, 255, 127, 63, 127, kTranslucent},
          {{1, 1}, 0, 255, 0, 255, kOpaque},
          {{3, 3}, 0, 255, 0, 255, kOpaque},
          {{10, 10}, 255, 255, 0, 127, kTranslucent},
          {{4, 2}, 0, 0, 0, 0, 0},
          {{10, 11}, 0, 0, 0, 0, 0}},
         10);

  // Target ring over (3, 2) and (4, 2), area ring of 150 about (3, 2); the
  // command hits enemies.
  f->m_moveRing->m_active = 0;
  f->m_targetRing->SetCentre(-600, 0, -750);
  f->m_targetRing->m_radius = 60;
  centre(3, 2, f->m_areaRing, 150);
  actor->m_sideMask = 1;
  expect(drawn(),
         {{{3, 2}, 255, 0, 0, 127, kTranslucent},
          {{4, 2}, 255, 138, 0, 127, kTranslucent},
          {{2, 2}, 255, 255, 255, 127, kTranslucent},
          {{2, 1}, 0, 255, 0, 255, kOpaque},
          {{4, 3}, 0, 255, 0, 255, kOpaque},
          {{10, 10}, 255, 255, 0, 127, kTranslucent}},
         10);
  // One that hits party units only: the enemy under the ring is a plain
  // enemy in the area ring.
  actor->m_sideMask = 2;
  expect(drawn(), {{{3, 2}, 255, 127, 63, 127, kTranslucent}}, 10);

  // No area ring, a target ring of 100 about (3, 2), both sides accepted.
  f->m_areaRing->m_active = 0;
  centre(3, 2, f->m_targetRing, 100);
  actor->m_sideMask = 3;
  expect(drawn(),
         {{{2, 2}, 255, 0, 0, 127, kTranslucent},
          {{3, 2}, 255, 0, 0, 127, kTranslucent},
          {{3, 1}, 255, 190, 112, 127, kTranslucent},
          {{4, 2}, 255, 190, 112, 127, kTranslucent},
          {{10, 10}, 255, 255, 0, 127, kTranslucent}},
         6);

  // Nothing while the actor is past choosing, is an enemy, or none acts.
  actor->m_turnState = 4;
  EXPECT_TRUE(drawn().empty());
  actor->m_turnState = 3;
  actor->m_flags |= UNIT_ENEMY;
  EXPECT_TRUE(drawn().empty());
  actor->m_flags &= ~UNIT_ENEMY;
  g_battle->m_activeUnit = nullptr;
  EXPECT_TRUE(drawn().empty());
}

TEST_F(FieldTest, ACellIsInsetAndClippedAtTheNearPlane) {
  Record();
  CBattleField* f = Field();
  // Under the battle's camera, row 14 reaches behind the near plane.
  f->DrawCell(10, 14, 100, 1, 2, 3, false);
  ASSERT_EQ(recorder_->prims.size(), 1u);
  const auto& cut = recorder_->prims[0];
  EXPECT_EQ(cut.type, PRIM_OUTLINE);
  ASSERT_EQ(cut.vertices.size(), 4u);
  int32_t onPlane = 0;
  for (const auto& v : cut.vertices) {
    EXPECT_GE(v.z, 50.0f);
    onPlane += v.z == 50.0f;
    EXPECT_EQ(std::vector<int>({v.r, v.g, v.b, v.a}), std::vector<int>({1, 2, 3, 255}));
    EXPECT_EQ(v.texture, 0);
  }
  EXPECT_EQ(onPlane, 2);

  // A square of 60 sits 20 in from every side of cell (10, 10).
  f->DrawCell(10, 10, 60, 9, 9, 9, true);
  ASSERT_EQ(recorder_->prims.size(), 2u);
  const auto& inset = recorder_->prims[1];
  EXPECT_EQ(inset.type, PRIM_POLYGON);
  ASSERT_EQ(inset.vertices.size(), 4u);
  const float want[4][2] = {{20, 20}, {20, 80}, {80, 80}, {80, 20}};
  for (int i = 0; i < 4; ++i) {
    float p[3];
    ASSERT_TRUE(f->ScreenToGround((int32_t)std::lround(inset.vertices[i].x),
                                  (int32_t)std::lround(inset.vertices[i].y), p));
    EXPECT_NEAR(p[0], want[i][0], 3) << i;
    EXPECT_NEAR(p[2], want[i][1], 3) << i;
    EXPECT_EQ(inset.vertices[i].a, 127);
  }
}
}  // namespace
