// The field of 20 x 20 cells of 100 units in the plane y = 0, centred on the
// origin: which unit stands where, conversions between world points, cells
// and screen pixels, the reach queries, the cell markings and the rings the
// acting party unit shows, and walking paths.
#pragma once
#include <cstdint>

#include "battle/core/path_finder.h"
#include "gfx3d/matrix.h"

class CBattle;
class CBattleUnit;

constexpr int kFieldCells = 20;
constexpr uint16_t kFreeCell = 0xFFFF;
constexpr int kFoundUnits = 16;

struct FieldCell {
  int32_t x, y;
};

// Cell centres and the cell of a world point; false outside 0-19.
bool CellCenter(int32_t cx, int32_t cy, float* point);
bool PointToCell(const float* point, int32_t* cx, int32_t* cy);
struct ViewPoint {
  float x, y, z;
};
// Cuts a closed polygon of view-space points (the first repeated after the
// last, n points in all) at depth 50, keeping what lies at 50 or more.
// Returns the new count (not closed again); out holds room for 2 * n points.
int32_t ClipNear(const ViewPoint* points, int32_t n, ViewPoint* out);
// The path finder's passability test: the area of the last FindPath's size
// at (x, y) is free in the layer that call chose.
bool IsAreaFreeForPath(int32_t x, int32_t y);

// A shape on the field: 0 the disc of radius 50 about the centre, 1 the cells
// of the line from the centre to the end point, 2 the disc of the ring's
// radius, 3 the whole plane.
class CAreaRing {
 public:
  CAreaRing(CBattle* battle, int32_t kind, float radius);
  ~CAreaRing();
  CAreaRing(const CAreaRing&) = delete;
  CAreaRing& operator=(const CAreaRing&) = delete;

  void SetCentre(float x, float y, float z);
  void SetLine(float x, float y, float z);
  bool Contains(float x, float y, float z) const;

  CBattle* m_battle = nullptr;
  float m_centre[3] = {0, 0, 0};
  float m_end[3] = {0, 0, 0};
  float m_radius = 0;
  FieldCell* m_cells = nullptr;  // 400
  int32_t m_cellCount = 0;
  int32_t m_kind = 0;
  uint8_t m_active = 0;
};

class CBattleField {
 public:
  explicit CBattleField(CBattle* battle);
  ~CBattleField();
  CBattleField(const CBattleField&) = delete;
  CBattleField& operator=(const CBattleField&) = delete;

  // Cells and layers.
  void Reset();
  uint16_t GetCell(int32_t x, int32_t y) const;
  void FillArea(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t value);
  bool IsAreaFree(int32_t x, int32_t y, int32_t w, int32_t h) const;
  // The same test in a given layer.
  bool IsAreaFreeIn(int32_t layer, int32_t x, int32_t y, int32_t w, int32_t h) const;

  // Geometry under the current camera. ProjectToScreen is false only when
  // the point lies at or next to the camera's plane, where no pixel fits.
  bool ProjectToScreen(const float* point, int32_t* sx, int32_t* sy) const;
  void UpdateView();
  float GroundDepthAt(float sx, float sy) const;
  bool ScreenToGround(int32_t sx, int32_t sy, float* point) const;
  bool ScreenToCell(int32_t sx, int32_t sy, int32_t* cx, int32_t* cy) const;

  // Queries: the first result, the rest from NextFoundUnit / NextCell /
  // NextStep. Units come back as the battle's unit objects.
  CBattleUnit* FindUnitsInRadius(int32_t cx, int32_t cy, float radius);
  CBattleUnit* FindUnitsOnLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  CBattleUnit* FindUnitsInReach(CBattleUnit* unit, float radius);
  CBattleUnit* NextFoundUnit();
  bool FindCellsInRing(CBattleUnit* unit, float radius, int32_t* x, int32_t* y);
  bool NextCell(int32_t* x, int32_t* y);
  bool FindPath(int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t x1, int32_t y1, int32_t* sx,
                int32_t* sy);
  bool NextStep(int32_t* x, int32_t* y);

  // Drawing.
  void Draw();
  void DrawCell(int32_t cx, int32_t cy, int32_t size, uint8_t r, uint8_t g, uint8_t b,
                bool translucent);

  CBattle* m_battle = nullptr;
  CPathFinder* m_pathFinder = nullptr;
  uint16_t* m_layers[2] = {};  // 400 cells each, x + 20 * y
  int32_t m_layer = 0;
  float m_ground[7][3] = {};   // screen x, screen y, view depth; first repeated
  int32_t m_groundCount = 0;   // without the repeated point
  uint16_t m_found[kFoundUnits] = {};
  int32_t m_foundCount = 0;
  int32_t m_foundRead = 0;
  FieldCell* m_cellList = nullptr;  // 400
  int32_t m_cellCount = 0;
  int32_t m_cellRead = 0;
  CMatrix m_inverseView;
  CMatrix m_view;
  CAreaRing* m_moveRing = nullptr;
  CAreaRing* m_areaRing = nullptr;
  CAreaRing* m_targetRing = nullptr;
  // The current camera's extents as of the last UpdateView.
  float m_horizontal = 0.96f, m_vertical = 0.72f;

 private:
  void AddFound(uint16_t number);
  CBattleUnit* FirstFound();
  // Marks the unit's area in the current layer at every cell within radius
  // of its cell.
  void MarkReach(const CBattleUnit* unit, float radius, uint16_t value);
};
