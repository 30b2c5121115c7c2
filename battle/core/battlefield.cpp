/*
 * Keeps the battle ground as a 20 by 20 grid in two layers: layer 0 holds the number of the unit
 * on each cell, layer 1 is scratch space for the reach queries. UpdateView copies the camera into
 * the view matrices and the projected ground polygon, which picking and drawing then read, so it
 * has to run after a camera change and before them. The unit queries share one found list and the
 * ring query one cell list; a new query overwrites the list an earlier walk was reading. Path
 * finding passes the walker's size to its passability test through a file-level record. Draw
 * combines occupancy with the three rings into a class per cell and looks its colour up.
 */
#include "battle/core/battlefield.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "battle/core/battle.h"
#include "battle/core/battle_camera.h"
#include "battle/units/battle_unit.h"
#include "gfx3d/graphics_library.h"
#include "gfx3d/renderer.h"

namespace {
constexpr int32_t kFieldArea = kFieldCells * kFieldCells;
// Room for each of the 20 x 20 cells once; used for a ring's cells and for the field's own cell
// list.
constexpr int32_t kCellListSize = 400;
// Ground nearer to the camera than this view depth is cut away, which keeps the divisions by depth
// in project away from zero.
constexpr float kNearDepth = 50.0f;
constexpr float kHalfField = 1000.0f;

// What the path finder's passability test reads: the walker's size and the
// layer of the last FindPath.
struct PathArea {
  const CBattleField* field = nullptr;
  int32_t width = 1, height = 1, layer = 0;
};
// The passability callback receives only a cell, so the rest travels through this record. It is
// shared by all fields: the latest FindPath of any of them overwrites it.
PathArea g_pathArea;

bool in_field(int32_t x, int32_t y) {
  return x >= 0 && x < kFieldCells && y >= 0 && y < kFieldCells;
}

// Truncation toward zero that cannot overflow: values past what a cell or
// a pixel could ever be are pinned far outside the field and the screen.
int32_t trunc_int(float v) {
  // Written as a negated comparison so that NaN, which fails every comparison, is pinned here too
  // instead of reaching the cast.
  if (!(v > -1.0e6f)) return -1000000;
  if (v > 1.0e6f) return 1000000;
  return (int32_t)v;
}

// Halves go up for negative values as well: 2.5 gives 3, -2.5 gives -2.
int32_t round_half_up(float v) { return trunc_int(std::floor(v + 0.5f)); }

// A screen pixel from a projected coordinate; false when the value is not
// a number or does not fit (a point at or next to the camera's plane), the
// pixel then pinned far off the screen.
bool to_pixel(float v, int32_t* out) {
  // NaN would pass both range tests below unnoticed, so it needs its own test before the cast.
  if (std::isnan(v)) {
    *out = INT32_MIN;
    return false;
  }
  // 2147483520 is the largest float below 2^31. The next float up no longer fits an int32_t, and
  // casting it would be undefined.
  if (v >= 2147483520.0f) {
    *out = INT32_MAX;
    return false;
  }
  if (v <= -2147483520.0f) {
    *out = INT32_MIN;
    return false;
  }
  *out = (int32_t)v;
  return true;
}

float ground_distance(float dx, float dz) { return std::sqrt(dx * dx + dz * dz); }

// The field cells of the line between two cells: one per step along the
// longer axis from its lower end to its higher, the other coordinate
// rounded half up; steps outside the field's rows or columns are left out,
// so there are at most 20. Equal cells give none.
int32_t line_cells(int32_t x0, int32_t y0, int32_t x1, int32_t y1, FieldCell* out) {
  const int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
  if (dx == 0 && dy == 0) return 0;
  // On a tie the walk goes along y. The chosen axis always has a nonzero difference here, so the
  // slope's division is defined.
  const bool alongX = std::llabs(dx) > std::llabs(dy);
  int32_t lo0 = alongX ? x0 : y0, lo1 = alongX ? y0 : x0;
  int32_t hi0 = alongX ? x1 : y1, hi1 = alongX ? y1 : x1;
  // Both coordinates swap together, so the line stays the same but is walked upward. The cells
  // therefore come out in rising order, not necessarily starting at (x0, y0).
  if (lo0 > hi0) std::swap(lo0, hi0), std::swap(lo1, hi1);
  // From (2,3) to (6,5) the walk is along x with slope 0.5; the y values 3, 3.5, 4, 4.5, 5 round
  // to 3, 4, 4, 5, 5.
  const double slope = (double)((int64_t)hi1 - lo1) / (double)((int64_t)hi0 - lo0);
  int32_t n = 0;
  // The bounds limit only the longer axis; the other coordinate can still lie outside the field.
  // FindUnitsOnLine checks for that, and CAreaRing::Contains compares only with cells inside the
  // field.
  for (int64_t m = std::max(lo0, 0); m <= std::min(hi0, kFieldCells - 1); ++m) {
    const int32_t other = round_half_up((float)(lo1 + slope * (double)(m - lo0)));
    out[n++] = alongX ? FieldCell{(int32_t)m, other} : FieldCell{other, (int32_t)m};
  }
  return n;
}

// Maps view space to a 640 x 480 screen with its centre at (320, 240) and y pointing down, keeping
// the view depth in out[2]. With x 50, depth 100 and a horizontal factor of 1, the pixel column is
// 50 * 320 / 100 + 320 = 480.
void project(const ViewPoint& v, float horizontal, float vertical, float* out) {
  out[0] = v.x * 320.0f / (v.z * horizontal) + 320.0f;
  out[1] = 240.0f - v.y * 240.0f / (v.z * vertical);
  out[2] = v.z;
}

struct CellColour {
  int32_t cls;
  uint8_t r, g, b;
  bool translucent;
};
// The markings by class: bit 0 a party unit, bit 1 an enemy, bit 2 under
// the target ring (on a free cell, or a unit the command may hit), bit 3 in
// the move ring or the area ring. Other classes are not drawn.
constexpr CellColour kCellColours[] = {
    {1, 0, 255, 255, true},    {2, 255, 255, 0, true},   {4, 255, 190, 112, true},
    {5, 255, 0, 0, true},      {6, 255, 0, 0, true},     {13, 255, 0, 0, true},
    {14, 255, 0, 0, true},     {8, 0, 255, 0, false},    {9, 255, 255, 255, true},
    {10, 255, 127, 63, true},  {12, 255, 138, 0, true},
};
}  // namespace

// Cells are 100 units wide and the world origin lies on the corner between cells 9 and 10, so cell
// 0 is centred at -950, cell 10 at 50 and cell 19 at 950. When false, point is left untouched.
bool CellCenter(int32_t cx, int32_t cy, float* point) {
  if (!in_field(cx, cy)) return false;
  point[0] = (float)((cx - 10) * 100 + 50);
  point[1] = 0.0f;
  point[2] = (float)((cy - 10) * 100 + 50);
  return true;
}

// The outputs are written even when the result is false; CAreaRing::SetLine uses them to run a
// line towards an end outside the field.
bool PointToCell(const float* point, int32_t* cx, int32_t* cy) {
  *cx = trunc_int((point[0] - 50.0f) * 0.01f + 10.0f);
  *cy = trunc_int((point[2] - 50.0f) * 0.01f + 10.0f);
  return in_field(*cx, *cy);
}

// Expects a closed outline, the last point repeating the first, and returns an open one. Each edge
// can add two points, so out needs room for 2 * (n - 1). A square with depths 20, 20, 120, 120
// yields a crossing, its two far corners and another crossing.
int32_t ClipNear(const ViewPoint* points, int32_t n, ViewPoint* out) {
  int32_t count = 0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    const ViewPoint& a = points[i];
    const ViewPoint& b = points[i + 1];
    if (a.z >= kNearDepth) out[count++] = a;
    // A point lying on the plane is its own crossing.
    if ((a.z < kNearDepth && b.z > kNearDepth) || (a.z > kNearDepth && b.z < kNearDepth)) {
      // The two depths lie strictly on opposite sides of the plane, so the divisor is never zero.
      // From depth 20 to 120, t is 30 / 100 = 0.3.
      const float t = (kNearDepth - a.z) / (b.z - a.z);
      out[count++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, kNearDepth};
    }
  }
  return count;
}

// Before the first FindPath, or once the field of the last one is destroyed, no cell is passable.
bool IsAreaFreeForPath(int32_t x, int32_t y) {
  if (!g_pathArea.field) return false;
  return g_pathArea.field->IsAreaFreeIn(g_pathArea.layer, x, y, g_pathArea.width,
                                        g_pathArea.height);
}

// ---------------------------------------------------------------------------

CAreaRing::CAreaRing(CBattle* battle, int32_t kind, float radius)
    : m_battle(battle), m_radius(radius), m_cells(new FieldCell[kCellListSize]), m_kind(kind) {}

CAreaRing::~CAreaRing() { delete[] m_cells; }

void CAreaRing::SetCentre(float x, float y, float z) {
  m_centre[0] = x, m_centre[1] = y, m_centre[2] = z;
}

// The line starts at m_centre, so SetCentre has to come first.
void CAreaRing::SetLine(float x, float y, float z) {
  m_end[0] = x, m_end[1] = y, m_end[2] = z;
  int32_t x0, y0, x1, y1;
  PointToCell(m_centre, &x0, &y0);
  PointToCell(m_end, &x1, &y1);
  // line_cells would return 0 for equal cells and empty the list; returning here keeps the cells
  // of the previous line.
  if (x0 == x1 && y0 == y1) return;
  m_cellCount = line_cells(x0, y0, x1, y1, m_cells);
}

// The kind picks the shape: 0 is half a cell around the centre, 1 the cells of the line, 2 a
// circle of m_radius, 3 everything. Height plays no part, and an inactive ring contains nothing.
bool CAreaRing::Contains(float x, float y, float z) const {
  if (!m_active) return false;
  switch (m_kind) {
    case 0:
      return ground_distance(x - m_centre[0], z - m_centre[2]) <= 50.0f;
    case 1: {
      const float point[3] = {x, y, z};
      int32_t cx, cy;
      if (!PointToCell(point, &cx, &cy)) return false;
      for (int32_t i = 0; i < m_cellCount; ++i)
        if (m_cells[i].x == cx && m_cells[i].y == cy) return true;
      return false;
    }
    case 2:
      return ground_distance(x - m_centre[0], z - m_centre[2]) <= m_radius;
    case 3:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------

CBattleField::CBattleField(CBattle* battle)
    : m_battle(battle),
      m_pathFinder(new CPathFinder),
      m_cellList(new FieldCell[kCellListSize]),
      m_moveRing(new CAreaRing(battle, 2, 350.0f)),
      m_areaRing(new CAreaRing(battle, 2, 150.0f)),
      m_targetRing(new CAreaRing(battle, 2, 150.0f)) {
  m_pathFinder->SetPassable(IsAreaFreeForPath);
  m_layers[0] = new uint16_t[kFieldArea];
  m_layers[1] = new uint16_t[kFieldArea];
  // Needs both layers allocated, as it writes to them.
  Reset();
}

CBattleField::~CBattleField() {
  // The passability test could otherwise still read this field's layers after they are deleted.
  if (g_pathArea.field == this) g_pathArea = PathArea{};
  delete m_targetRing;
  delete m_areaRing;
  delete m_moveRing;
  delete[] m_cellList;
  delete[] m_layers[1];
  delete[] m_layers[0];
  delete m_pathFinder;
}

void CBattleField::Reset() {
  for (int32_t i = 0; i < kFieldArea; ++i) m_layers[0][i] = m_layers[1][i] = kFreeCell;
}

// A cell outside the field reads as free, whereas IsAreaFreeIn refuses an area that reaches
// outside. Use the latter to decide whether something fits.
uint16_t CBattleField::GetCell(int32_t x, int32_t y) const {
  return in_field(x, y) ? m_layers[m_layer][x + kFieldCells * y] : kFreeCell;
}

// Writes to the layer chosen by m_layer and clips the rectangle to the field: x -1 with width 3
// fills columns 0 and 1. The sums are 64-bit so that x + w cannot overflow.
void CBattleField::FillArea(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t value) {
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>((int64_t)x + w, kFieldCells);
  const int64_t y1 = std::min<int64_t>((int64_t)y + h, kFieldCells);
  uint16_t* layer = m_layers[m_layer];
  for (int64_t j = y0; j < y1; ++j)
    for (int64_t i = x0; i < x1; ++i) layer[i + kFieldCells * j] = value;
}

bool CBattleField::IsAreaFree(int32_t x, int32_t y, int32_t w, int32_t h) const {
  return IsAreaFreeIn(m_layer, x, y, w, h);
}

bool CBattleField::IsAreaFreeIn(int32_t layer, int32_t x, int32_t y, int32_t w,
                                int32_t h) const {
  if (x < 0 || y < 0 || (int64_t)x + w > kFieldCells || (int64_t)y + h > kFieldCells)
    return false;
  const uint16_t* cells = m_layers[layer & 1];
  for (int32_t j = y; j < y + h; ++j)
    for (int32_t i = x; i < x + w; ++i)
      if (cells[i + kFieldCells * j] != kFreeCell) return false;
  return true;
}

// --- Geometry ---------------------------------------------------------------

bool CBattleField::ProjectToScreen(const float* point, int32_t* sx, int32_t* sy) const {
  float v[3];
  m_view.TransformPoint(point, v);
  // Both conversions run before the results are combined, so sx and sy are both written even if
  // one fails. Success means only that the pixel fits in an integer, not that the point is in
  // front of the camera.
  const bool okX = to_pixel(v[0] * 320.0f / (v[2] * m_horizontal) + 320.0f, sx);
  const bool okY = to_pixel(240.0f - v[1] * 240.0f / (v[2] * m_vertical), sy);
  return okX && okY;
}

void CBattleField::UpdateView() {
  const CBattleCamera* camera = m_battle ? m_battle->m_camera : nullptr;
  if (!camera) return;
  m_horizontal = camera->m_horizontal;
  m_vertical = camera->m_vertical;

  // The inverse undoes the view step by step: the same moves with opposite signs in reverse order.
  // A change to one chain needs the mirrored change in the other, or clicks no longer land where
  // the ground is drawn.
  m_inverseView.SetIdentity();
  m_inverseView.Rotate(1, 0, 0, camera->m_pitch);
  m_inverseView.Rotate(0, 1, 0, camera->m_yaw);
  m_inverseView.Rotate(0, 0, 1, camera->m_roll);
  m_inverseView.Translate(camera->m_x, camera->m_y, camera->m_z);
  m_view.SetIdentity();
  m_view.Translate(-camera->m_x, -camera->m_y, -camera->m_z);
  m_view.Rotate(0, 0, 1, -camera->m_roll);
  m_view.Rotate(0, 1, 0, -camera->m_yaw);
  m_view.Rotate(1, 0, 0, -camera->m_pitch);

  // The field has no underside to show or to click on: from the ground
  // plane or below it there is no ground polygon.
  m_groundCount = 0;
  if (!(camera->m_y > 0.0f)) return;
  const float corners[4][3] = {{-kHalfField, 0, -kHalfField},
                               {-kHalfField, 0, kHalfField},
                               {kHalfField, 0, kHalfField},
                               {kHalfField, 0, -kHalfField}};
  ViewPoint view[5];
  for (int32_t i = 0; i < 4; ++i) {
    float v[3];
    m_view.TransformPoint(corners[i], v);
    view[i] = {v[0], v[1], v[2]};
  }
  view[4] = view[0];
  ViewPoint clipped[10];
  // Cutting a square with one plane leaves at most five corners; fewer than three means no ground
  // is in view, and the count stays 0.
  const int32_t n = std::min(ClipNear(view, 5, clipped), 6);
  if (n < 3) return;
  for (int32_t i = 0; i < n; ++i) project(clipped[i], m_horizontal, m_vertical, m_ground[i]);
  // Repeats the first corner so that GroundDepthAt can walk the edges as pairs i and i + 1.
  for (int32_t k = 0; k < 3; ++k) m_ground[n][k] = m_ground[0][k];
  m_groundCount = n;
}

// Returns the view depth of the ground at a pixel, or 0 where there is none. It interpolates 1 /
// depth, which is linear across the screen while depth is not: halfway between depths 100 and 300
// the result is 150, not 200.
float CBattleField::GroundDepthAt(float sx, float sy) const {
  // Every edge whose rows hold sy crosses it; of a convex polygon the
  // leftmost and rightmost crossings bound the ground on that row, also on
  // a row through a corner, which two edges meet.
  bool any = false;
  float leftX = 0, leftInv = 0, rightX = 0, rightInv = 0;
  auto add = [&](float x, float inv) {
    if (!any || x < leftX) leftX = x, leftInv = inv;
    if (!any || x > rightX) rightX = x, rightInv = inv;
    any = true;
  };
  int32_t crossings = 0;
  for (int32_t i = 0; i < m_groundCount; ++i) {
    const float* a = m_ground[i];
    const float* b = m_ground[i + 1];
    const int32_t rowA = trunc_int(a[1]), rowB = trunc_int(b[1]);
    // Rows are compared as whole pixels, so an edge from y 100.7 to 200.2 also accepts row 100; t
    // then runs slightly past the edge's end.
    if (sy < (float)std::min(rowA, rowB) || sy > (float)std::max(rowA, rowB)) continue;
    const float invA = 1.0f / a[2], invB = 1.0f / b[2];
    // A level edge has no single crossing and would divide by zero, so both its ends count.
    if (b[1] == a[1]) {
      add(a[0], invA);
      add(b[0], invB);
    } else {
      const float t = (sy - a[1]) / (b[1] - a[1]);
      add(a[0] + (b[0] - a[0]) * t, invA + (invB - invA) * t);
    }
    ++crossings;
  }
  if (crossings < 2) return 0.0f;
  if (sx < (float)trunc_int(leftX) || sx > (float)trunc_int(rightX)) return 0.0f;
  const float t = rightX != leftX ? (sx - leftX) / (rightX - leftX) : 0.0f;
  const float inv = leftInv + (rightInv - leftInv) * t;
  return inv > 0.0f ? 1.0f / inv : 0.0f;
}

bool CBattleField::ScreenToGround(int32_t sx, int32_t sy, float* point) const {
  const float d = GroundDepthAt((float)sx, (float)sy);
  // Also turns away the 0 that stands for no ground under the pixel.
  if (!(d > kNearDepth)) return false;
  // Reverses project: 0.003125 is 1/320 and 0.004166667 is 1/240, so the pixel offset times depth
  // gives back the view coordinates.
  const float view[3] = {d * m_horizontal * ((float)sx - 320.0f) * 0.003125f,
                         d * m_vertical * (240.0f - (float)sy) * 0.004166667f, d};
  m_inverseView.TransformPoint(view, point);
  return true;
}

// Shifts the ground point by 1000 so that cells start at 0: x 130 gives 1130 / 100 = 11. The clamp
// keeps a point on the far edge, 2000 / 100 = 20, in cell 19.
bool CBattleField::ScreenToCell(int32_t sx, int32_t sy, int32_t* cx, int32_t* cy) const {
  float point[3];
  if (!ScreenToGround(sx, sy, point)) return false;
  *cx = std::clamp(trunc_int(point[0] + kHalfField) / 100, 0, kFieldCells - 1);
  *cy = std::clamp(trunc_int(point[2] + kHalfField) / 100, 0, kFieldCells - 1);
  return true;
}

// --- Queries ----------------------------------------------------------------

void CBattleField::AddFound(uint16_t number) {
  // A unit wider than one cell turns up once per cell but is listed once. Numbers beyond
  // kFoundUnits are dropped.
  for (int32_t i = 0; i < m_foundCount; ++i)
    if (m_found[i] == number) return;
  if (m_foundCount < kFoundUnits) m_found[m_foundCount++] = number;
}

CBattleUnit* CBattleField::FirstFound() {
  m_foundRead = 0;
  return NextFoundUnit();
}

CBattleUnit* CBattleField::NextFoundUnit() {
  // A number whose slot holds no unit is passed over.
  while (m_foundRead < m_foundCount) {
    CBattleUnit* unit = m_battle ? m_battle->GetUnit(m_found[m_foundRead]) : nullptr;
    // Moves on before returning, so the next call starts after this unit.
    ++m_foundRead;
    if (unit) return unit;
  }
  return nullptr;
}

// Measures between cell centres, so a large unit is found as soon as one of its cells is in range.
// Units come out row by row, not nearest first.
CBattleUnit* CBattleField::FindUnitsInRadius(int32_t cx, int32_t cy, float radius) {
  m_foundCount = m_foundRead = 0;
  float centre[3];
  if (!CellCenter(cx, cy, centre)) return nullptr;
  for (int32_t y = 0; y < kFieldCells; ++y) {
    for (int32_t x = 0; x < kFieldCells; ++x) {
      const uint16_t v = m_layers[0][x + kFieldCells * y];
      if (v == kFreeCell) continue;
      float c[3];
      CellCenter(x, y, c);
      if (ground_distance(c[0] - centre[0], c[2] - centre[2]) <= radius) AddFound(v);
    }
  }
  return FirstFound();
}

// One entry per row or column is enough for cells, as line_cells gives one per step of the longer
// axis. If both ends are the same cell nothing is found, not even a unit standing there.
CBattleUnit* CBattleField::FindUnitsOnLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  m_foundCount = m_foundRead = 0;
  FieldCell cells[kFieldCells];
  const int32_t n = line_cells(x0, y0, x1, y1, cells);
  for (int32_t i = 0; i < n; ++i) {
    if (!in_field(cells[i].x, cells[i].y)) continue;
    const uint16_t v = m_layers[0][cells[i].x + kFieldCells * cells[i].y];
    if (v != kFreeCell) AddFound(v);
  }
  return FirstFound();
}

// Tries each cell within the radius as a new position for the unit's lowest-numbered corner and
// fills the whole footprint from there. A unit two cells wide at x 5 with radius 100 covers x 4 to
// 7 in its own row. It writes to the current layer, so callers select layer 1 first.
void CBattleField::MarkReach(const CBattleUnit* unit, float radius, uint16_t value) {
  for (int32_t y = 0; y < kFieldCells; ++y)
    for (int32_t x = 0; x < kFieldCells; ++x)
      if (ground_distance((float)(x - unit->m_cellX) * 100.0f,
                          (float)(y - unit->m_cellY) * 100.0f) <= radius)
        FillArea(x, y, unit->m_width, unit->m_height, value);
}

CBattleUnit* CBattleField::FindUnitsInReach(CBattleUnit* unit, float radius) {
  m_foundCount = m_foundRead = 0;
  if (!unit) return nullptr;
  for (int32_t i = 0; i < kFieldArea; ++i) m_layers[1][i] = kFreeCell;
  m_layer = 1;
  MarkReach(unit, radius, 1);
  // Has to go back to 0 before returning, since GetCell, FillArea and IsAreaFree all work on the
  // current layer.
  m_layer = 0;
  for (int32_t y = 0; y < kFieldCells; ++y) {
    for (int32_t x = 0; x < kFieldCells; ++x) {
      const int32_t i = x + kFieldCells * y;
      // With a radius of 0 or more the unit's own cells are in reach, so it finds itself too if it
      // is entered in layer 0.
      if (m_layers[1][i] != kFreeCell && m_layers[0][i] != kFreeCell) AddFound(m_layers[0][i]);
    }
  }
  return FirstFound();
}

bool CBattleField::FindCellsInRing(CBattleUnit* unit, float radius, int32_t* x, int32_t* y) {
  m_cellCount = m_cellRead = 0;
  if (!unit) return false;
  for (int32_t i = 0; i < kFieldArea; ++i) m_layers[1][i] = kFreeCell;
  m_layer = 1;
  MarkReach(unit, radius, 1);
  // Clearing the reach of one cell less leaves the outer band, so it must follow the marking. For
  // a one-cell unit and radius 200, eight cells remain: the four diagonal neighbours and the four
  // two steps straight out. Below radius 100 nothing is cleared.
  MarkReach(unit, radius - 100.0f, kFreeCell);
  m_layer = 0;
  for (int32_t cx = 0; cx < kFieldCells; ++cx)
    for (int32_t cy = 0; cy < kFieldCells; ++cy)
      if (m_layers[1][cx + kFieldCells * cy] != kFreeCell && m_cellCount < kCellListSize)
        m_cellList[m_cellCount++] = {cx, cy};
  return NextCell(x, y);
}

bool CBattleField::NextCell(int32_t* x, int32_t* y) {
  if (m_cellRead >= m_cellCount) return false;
  *x = m_cellList[m_cellRead].x;
  *y = m_cellList[m_cellRead].y;
  ++m_cellRead;
  return true;
}

bool CBattleField::FindPath(int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t x1, int32_t y1,
                            int32_t* sx, int32_t* sy) {
  g_pathArea = {this, w, h, m_layer};
  // Any occupied cell blocks the start, the walker's own number included, so its cells must be
  // free in the current layer before the call.
  if (!IsAreaFree(x0, y0, w, h)) return false;
  return m_pathFinder->FindFirst(x0, y0, x1, y1, sx, sy);
}

bool CBattleField::NextStep(int32_t* x, int32_t* y) { return m_pathFinder->Next(x, y); }

// --- Drawing ----------------------------------------------------------------

void CBattleField::Draw() {
  const CBattleUnit* acting = m_battle ? m_battle->m_activeUnit : nullptr;
  if (!acting || acting->IsEnemy() || acting->m_turnState == 4) return;
  for (int32_t x = 0; x < kFieldCells; ++x) {
    for (int32_t y = 0; y < kFieldCells; ++y) {
      const uint16_t number = m_layers[0][x + kFieldCells * y];
      // A number without a unit counts as a free cell in the classes below.
      const CBattleUnit* occupant = number != kFreeCell ? m_battle->GetUnit(number) : nullptr;
      int32_t cls = occupant ? (occupant->IsEnemy() ? 2 : 1) : 0;
      float centre[3];
      CellCenter(x, y, centre);
      // While the move ring is active, the target and area rings are not shown.
      if (m_moveRing->m_active) {
        if (m_moveRing->Contains(centre[0], centre[1], centre[2])) cls |= 8;
      } else {
        if (m_targetRing->Contains(centre[0], centre[1], centre[2])) {
          if (!occupant)
            cls = 4;
          else if (((acting->m_sideMask & 1) && occupant->IsEnemy()) ||
                   ((acting->m_sideMask & 2) && !occupant->IsEnemy()))
            cls |= 4;
        }
        if (m_areaRing->Contains(centre[0], centre[1], centre[2])) cls |= 8;
      }
      for (const CellColour& c : kCellColours) {
        if (c.cls != cls) continue;
        DrawCell(x, y, 100, c.r, c.g, c.b, c.translucent);
        break;
      }
    }
  }
}

void CBattleField::DrawCell(int32_t cx, int32_t cy, int32_t size, uint8_t r, uint8_t g, uint8_t b,
                            bool translucent) {
  CRenderer* renderer = m_battle ? m_battle->m_renderer : nullptr;
  if (!renderer) return;
  // size is a percentage of the cell's edge: 100 fills the cell, 80 leaves 10 units free on each
  // side.
  const float inset = (float)(100 - size) * 0.5f;
  const float x0 = ((float)cx - 10.0f) * 100.0f + inset, x1 = ((float)cx - 9.0f) * 100.0f - inset;
  const float z0 = ((float)cy - 10.0f) * 100.0f + inset, z1 = ((float)cy - 9.0f) * 100.0f - inset;
  const float corners[4][3] = {{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}};
  ViewPoint view[5];
  for (int32_t i = 0; i < 4; ++i) {
    float v[3];
    m_view.TransformPoint(corners[i], v);
    view[i] = {v[0], v[1], v[2]};
  }
  view[4] = view[0];
  ViewPoint clipped[10];
  const int32_t n = ClipNear(view, 5, clipped);
  if (n < 3) return;
  const uint8_t alpha = translucent ? 127 : 255;
  renderer->BindTexture(0);
  renderer->BindTexture2(0);
  renderer->Begin(translucent ? PRIM_POLYGON : PRIM_OUTLINE);
  for (int32_t i = 0; i < n; ++i) {
    float s[3];
    project(clipped[i], m_horizontal, m_vertical, s);
    renderer->Color(r, g, b, alpha);
    renderer->Vertex3(s[0], s[1], s[2]);
  }
  renderer->End();
}
