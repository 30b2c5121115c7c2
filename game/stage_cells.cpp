// Cell queries of the running stage: standing, stepping, free spots,
// regions, battle areas and terrain; occupancy marks; markers, keyed objects
// and gateways. Path finding calls these for every node it expands, so they
// work on the row table directly and allocate nothing.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "game/sprite_list.h"
#include "game/stage.h"

namespace {

// The cell's four bytes as one little-endian word: level, region, marker, flags.
inline uint32_t CellWord(const StageCell& c) {
  uint32_t w;
  // The copy puts level in bits 0-7, region in 8-15, marker in 16-23 and flags in 24-31, so one
  // AND tests level and flags together. The masks below depend on the four bytes of StageCell
  // staying in that order.
  std::memcpy(&w, &c, 4);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
  return w;
}
// Level bit 7 and flag bit 7, and in the strict mode flag bit 0 too.
inline uint32_t BlockMask(int32_t mode) { return mode == 1 ? 0x81000080u : 0x80000080u; }

inline int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

}  // namespace

// Takes picture pixels with y growing upward, while rows are stored from the top, hence the flip
// before the shift. With a map height of 480, a shift of 4 and 40 columns, the point (35, 0) gives
// row 479 >> 4 = 29 and column 2, so index 1162. Nothing is range checked: the result is a cell of
// the grid only for a point inside the picture.
int32_t CStage::GetCellIndex(int32_t x, int32_t y) const {
  return ((m_mapHeight - y - 1) >> m_cellShift) * m_gridWidth + (x >> m_cellShift);
}

int32_t CStage::GetDirectionCode(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // By the signs of dx and dy, north being growing y.
  static const int8_t kCodes[3][3] = {{5, 4, 3}, {6, 0, 2}, {7, 0, 1}};
  // Codes run counterclockwise from east: 0 east, 2 north, 4 west, 6 south, odd ones diagonal. Two
  // equal points also give 0, so a caller that must tell "no movement" from east has to compare
  // the points itself.
  return kCodes[Sign(x1 - x0) + 1][Sign(y1 - y0) + 1];
}

// The body covers size by size cells around (cx, cy), with cy counted from the bottom. An odd size
// is centred; an even one reaches one cell further left and up. In a grid 30 rows high, (10, 5)
// with size 3 covers columns 9-11 and rows 23-25. A size of 0 or less stands anywhere, even with
// no grid loaded.
bool CStage::CanStandAt(int32_t cx, int32_t cy, int32_t mode, int32_t size) const {
  if (size <= 0) return true;
  if (!m_rows) return false;
  const int64_t col0 = static_cast<int64_t>(cx) - size / 2;
  const int64_t row0 = static_cast<int64_t>(m_gridHeight) - size / 2 - cy - 1;
  const int64_t col1 = col0 + size - 1, row1 = row0 + size - 1;
  // The search box holds inclusive columns and rows, in the order left, top, right, bottom.
  // Clipping it to the grid is what keeps the row table accesses below in range, and the 64-bit
  // sums keep extreme cell coordinates from wrapping into it.
  const int64_t left = std::max<int64_t>(m_searchBox[0], 0), top = std::max<int64_t>(m_searchBox[1], 0);
  const int64_t right = std::min<int64_t>(m_searchBox[2], m_gridWidth - 1);
  const int64_t bottom = std::min<int64_t>(m_searchBox[3], m_gridHeight - 1);
  if (col0 < left || row0 < top || col1 > right || row1 > bottom) return false;
  const uint32_t mask = BlockMask(mode);
  for (int64_t r = row0; r <= row1; ++r) {
    const StageCell* row = m_rows[r];
    // ReadMap stores level 99 as 128, which sets level bit 7, so such cells fail here in both
    // modes.
    for (int64_t c = col0; c <= col1; ++c)
      if (CellWord(row[c]) & mask) return false;
  }
  return true;
}

// The width in pixels is twice halfWidth times the 16.16 scale, which is why the shift is 15 and
// not 16. It is then rounded up to whole cells, and is at least 1. With 16-pixel cells, scale
// 0x10000 and halfWidth 20, w is 40, which is 2 cells and 8 pixels over, so 3.
int32_t CStage::ScaledSize(int32_t cy, int32_t halfWidth) const {
  const int32_t cellSize = 1 << m_cellShift;
  // The scale is sampled at the middle of the cell row, so every body in that row is measured by
  // the same scale.
  const int64_t rowY = (static_cast<int64_t>(cy) << m_cellShift) + cellSize / 2;
  const int64_t scale = GetScaleAt(static_cast<int32_t>(std::clamp<int64_t>(rowY, INT32_MIN, INT32_MAX)));
  const int64_t w = (scale * halfWidth) >> 15;
  int64_t size = (w >> m_cellShift) + ((w & (cellSize - 1)) ? 1 : 0);
  return static_cast<int32_t>(std::clamp<int64_t>(size, 1, INT32_MAX));
}

bool CStage::CanStandAtScaled(int32_t cx, int32_t cy, int32_t mode, int32_t halfWidth) const {
  return CanStandAt(cx, cy, mode, ScaledSize(cy, halfWidth));
}

namespace {

// The leading edge of a block of size cells moved one cell by (sx, sy) (sy
// counted upward): the cells of the moved block in its new column and row,
// each with the cell of the block it came from. Visit returns false to stop.
template <typename Visit>
bool WalkLeadingEdge(int64_t col0, int64_t row0, int32_t size, int32_t sx, int32_t sy, Visit visit) {
  const int64_t mc0 = col0 + sx, mr0 = row0 - sy;  // the moved block
  const int64_t mc1 = mc0 + size - 1, mr1 = mr0 + size - 1;
  int64_t skipRow = -1;
  if (sy != 0) {
    // Rows grow downward while sy counts upward, so a step up enters at the top row of the moved
    // block.
    const int64_t r = sy > 0 ? mr0 : mr1;
    skipRow = r;
    for (int64_t c = mc0; c <= mc1; ++c)
      if (!visit(c, r, c - sx, r + sy)) return false;
  }
  if (sx != 0) {
    const int64_t c = sx > 0 ? mc1 : mc0;
    for (int64_t r = mr0; r <= mr1; ++r) {
      // On a diagonal step the corner cell belongs to both the new row and the new column and was
      // visited in the row pass. A size of 3 thus visits 3 + 2 = 5 cells.
      if (r == skipRow) continue;
      if (!visit(c, r, c - sx, r + sy)) return false;
    }
  }
  return true;
}

}  // namespace

// Looks only at occupancy marks; terrain and levels are left to CanStep. The target gives just a
// direction, so a distant one still tests a single cell of movement. Only newly entered cells are
// examined, because those the body already covers may carry its own marks.
bool CStage::IsStepBlocked(int32_t cx, int32_t cy, int32_t tx, int32_t ty, int32_t size) const {
  if (size <= 0) return false;
  if (!m_rows) return true;
  const int64_t col0 = static_cast<int64_t>(cx) - size / 2;
  const int64_t row0 = static_cast<int64_t>(m_gridHeight) - size / 2 - cy - 1;
  const bool clear = WalkLeadingEdge(col0, row0, size, Sign(tx - cx), Sign(ty - cy),
                                     [&](int64_t c, int64_t r, int64_t, int64_t) {
                                       if (c < 0 || r < 0 || c >= m_gridWidth || r >= m_gridHeight) return false;
                                       return (m_rows[r][c].flags & CELL_OCCUPIED) == 0;
                                     });
  return !clear;
}

// The size comes from the row being left, not the one being entered, and serves for the whole
// step.
bool CStage::IsStepBlockedScaled(int32_t cx, int32_t cy, int32_t tx, int32_t ty, int32_t halfWidth) const {
  return IsStepBlocked(cx, cy, tx, ty, ScaledSize(cy, halfWidth));
}

// Checks only the cells being entered, so the answer relies on the body already standing validly
// at (cx, cy). Unlike IsStepBlocked it keeps to the search box as well as the grid.
bool CStage::CanStep(int32_t cx, int32_t cy, int32_t tx, int32_t ty, int32_t mode, int32_t size) const {
  if (size <= 0) return true;
  if (!m_rows) return false;
  const int64_t col0 = static_cast<int64_t>(cx) - size / 2;
  const int64_t row0 = static_cast<int64_t>(m_gridHeight) - size / 2 - cy - 1;
  const int64_t left = std::max<int64_t>(m_searchBox[0], 0), top = std::max<int64_t>(m_searchBox[1], 0);
  const int64_t right = std::min<int64_t>(m_searchBox[2], m_gridWidth - 1);
  const int64_t bottom = std::min<int64_t>(m_searchBox[3], m_gridHeight - 1);
  const uint32_t mask = BlockMask(mode);
  return WalkLeadingEdge(col0, row0, size, Sign(tx - cx), Sign(ty - cy),
                         [&](int64_t c, int64_t r, int64_t fc, int64_t fr) {
                           if (c < left || r < top || c > right || r > bottom) return false;
                           const StageCell& to = m_rows[r][c];
                           if (CellWord(to) & mask) return false;
                           // A body standing partly off the grid has no level
                           // there to climb from.
                           if (fc < 0 || fr < 0 || fc >= m_gridWidth || fr >= m_gridHeight) return true;
                           const int32_t from = m_rows[fr][fc].level;
                           // Each entered cell is compared with the cell one step behind it, not
                           // with the body's centre. Going from level 3 to 4 or 2 passes; going to
                           // 5 fails, and one such cell refuses the whole step.
                           return std::abs(static_cast<int32_t>(to.level) - from) <= 1;
                         });
}

bool CStage::CanStepScaled(int32_t cx, int32_t cy, int32_t tx, int32_t ty, int32_t mode, int32_t halfWidth) const {
  return CanStep(cx, cy, tx, ty, mode, ScaledSize(cy, halfWidth));
}

// Takes and returns pixels, searching cells in rings of growing column plus row distance. The
// starting cell itself is not tested, so callers check it first if staying put is acceptable. On
// failure x and y are unchanged.
bool CStage::FindFreeSpot(int32_t& x, int32_t& y, int32_t mode, int32_t size, int32_t radius) const {
  const int32_t cx = x >> m_cellShift, cy = y >> m_cellShift;
  // Rings further out than the grid's farthest corner lie wholly outside it.
  const int64_t far = std::max<int64_t>(std::abs(int64_t{cx}), std::abs(int64_t{cx} - m_gridWidth + 1)) +
                      std::max<int64_t>(std::abs(int64_t{cy}), std::abs(int64_t{cy} - m_gridHeight + 1));
  if (radius > far) radius = static_cast<int32_t>(far);
  // The four sides of the diamond at distance r: start and step of each.
  static const int32_t kSides[4][4] = {{0, 1, 1, -1}, {1, 0, -1, -1}, {0, -1, -1, 1}, {-1, 0, 1, 1}};
  for (int32_t r = 1; r <= radius; ++r) {
    for (const auto& side : kSides) {
      // Each side walks r cells and leaves its end corner to the next side, so no cell is tried
      // twice. Ring 1 goes up, right, down, left, and the first fit wins.
      int64_t c = cx + static_cast<int64_t>(side[0]) * r, yy = cy + static_cast<int64_t>(side[1]) * r;
      for (int32_t k = 0; k < r; ++k, c += side[2], yy += side[3]) {
        if (c < INT32_MIN || c > INT32_MAX || yy < INT32_MIN || yy > INT32_MAX) continue;
        if (CanStandAt(static_cast<int32_t>(c), static_cast<int32_t>(yy), mode, size)) {
          x = static_cast<int32_t>(static_cast<uint32_t>(c) << m_cellShift);
          // The result is the cell's left edge and its highest y, which still shifts back to the
          // same cell: with 16-pixel cells, cell (3, 5) gives (48, 95).
          y = static_cast<int32_t>((static_cast<uint32_t>(yy) + 1) << m_cellShift) - 1;
          return true;
        }
      }
    }
  }
  return false;
}

// Scans from the top left, row by row, and returns the first nonzero region. Leaving the search
// box or grid ends the scan with 0, but a region met earlier still counts.
int32_t CStage::FindRegionAt(int32_t cx, int32_t cy, int32_t size) const {
  if (!m_rows || size <= 0) return 0;
  const int64_t col0 = static_cast<int64_t>(cx) - size / 2;
  const int64_t row0 = static_cast<int64_t>(m_gridHeight) - size / 2 - cy - 1;
  for (int64_t r = row0; r < row0 + size; ++r) {
    if (r < m_searchBox[1] || r > m_searchBox[3] || r < 0 || r >= m_gridHeight) return 0;
    for (int64_t c = col0; c < col0 + size; ++c) {
      if (c < m_searchBox[0] || c > m_searchBox[2] || c < 0 || c >= m_gridWidth) return 0;
      if (m_rows[r][c].region) return m_rows[r][c].region;
    }
  }
  return 0;
}

// The mask records which cells this body marked itself; a cell already marked keeps its mark and
// gets a 0 bit. UnmarkOccupied must run with the same position, size and mask before the body is
// marked again, or its own cells would be taken for another's.
void CStage::MarkOccupied(int32_t cx, int32_t cy, int32_t size, uint64_t& mask) {
  if (!m_occupancyMarking || size <= 0 || !m_rows) return;
  if (size > kMaxBodyCells) {
    mask = 0;
    return;
  }
  int32_t col0, row0;
  BlockOrigin(cx, cy, size, &col0, &row0);
  int32_t i = 0;
  for (int32_t r = row0; r < row0 + size; ++r) {
    for (int32_t c = col0; c < col0 + size; ++c) {
      StageCell* cell = CellAt(c, r);
      if (!cell) continue;
      // Bits are numbered over cells inside the grid only, so both methods must skip outside cells
      // before counting.
      const uint64_t bit = uint64_t{1} << i++;
      if (cell->flags & CELL_OCCUPIED) {
        mask &= ~bit;
      } else {
        cell->flags |= CELL_OCCUPIED;
        mask |= bit;
      }
    }
  }
}

void CStage::UnmarkOccupied(int32_t cx, int32_t cy, int32_t size, uint64_t mask) {
  if (size <= 0 || size > kMaxBodyCells || !m_rows) return;
  int32_t col0, row0;
  BlockOrigin(cx, cy, size, &col0, &row0);
  int32_t i = 0;
  for (int32_t r = row0; r < row0 + size; ++r) {
    for (int32_t c = col0; c < col0 + size; ++c) {
      StageCell* cell = CellAt(c, r);
      if (!cell) continue;
      // The count advances even for a 0 bit, keeping later bits aligned with their cells.
      if ((mask >> i++) & 1) cell->flags &= static_cast<uint8_t>(~CELL_OCCUPIED);
    }
  }
}

void CStage::SetOccupancyMarking(bool on) {
  // Set before PlaceAll runs, since MarkOccupied does nothing while this is 0.
  m_occupancyMarking = on ? 1 : 0;
  if (!on) {
    for (StageCell& c : m_cellStore) c.flags &= static_cast<uint8_t>(~CELL_OCCUPIED);
  } else if (CSpriteList* list = GetSpriteList()) {
    list->PlaceAll();
  }
}

// If a cell carries several battle flags, the lowest numbered wins. A 0 can mean outside the grid,
// no flag, or a battle entry whose setting is 0 or absent.
int32_t CStage::GetBattleAt(int32_t cx, int32_t cy) const {
  const StageCell* cell = CellAt(cx, m_gridHeight - 1 - cy);
  if (!cell) return 0;
  if (cell->flags & CELL_BATTLE1) return m_battle[0];
  if (cell->flags & CELL_BATTLE2) return m_battle[1];
  if (cell->flags & CELL_BATTLE3) return m_battle[2];
  if (cell->flags & CELL_BATTLE4) return m_battle[3];
  return 0;
}

int32_t CStage::GetTerrainCode(int32_t cx, int32_t cy) const {
  const StageCell* cell = CellAt(cx, m_gridHeight - 1 - cy);
  // Drops bits 0 and 7, the two that BlockMask tests, leaving 0 to 63: flags 0x8B give 5.
  return cell ? (cell->flags >> 1) & 63 : 0;
}

int32_t CStage::FindMarker(uint32_t code) const {
  for (size_t i = 0; i < m_markers.size(); ++i)
    if (m_markers[i].code == code) return static_cast<int32_t>(i);
  return -1;
}

// Steps through markers sharing a code, usually starting from FindMarker. With codes 5, 7, 5,
// index 0 returns the first and becomes 2; the next call returns the third and sets -1, which ends
// the walk.
const StageMarker* CStage::GetMarker(int32_t& index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_markers.size()) {
    index = -1;
    return nullptr;
  }
  const StageMarker* m = &m_markers[static_cast<size_t>(index)];
  int32_t next = -1;
  for (size_t i = static_cast<size_t>(index) + 1; i < m_markers.size(); ++i)
    if (m_markers[i].code == m->code) {
      next = static_cast<int32_t>(i);
      break;
    }
  index = next;
  return m;
}

int32_t CStage::FindObjectIndex(uint32_t key) const {
  for (size_t i = 0; i < m_objects.size(); ++i)
    if (m_objects[i].key == key) return static_cast<int32_t>(i);
  return -1;
}

// Walks equal keys as GetMarker walks codes. The handle is returned as stored, without looking up
// its sprite.
uint32_t CStage::GetObjectHandle(int32_t& index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_objects.size()) {
    index = -1;
    return 0;
  }
  const StageObjectEntry& e = m_objects[static_cast<size_t>(index)];
  int32_t next = -1;
  for (size_t i = static_cast<size_t>(index) + 1; i < m_objects.size(); ++i)
    if (m_objects[i].key == e.key) {
      next = static_cast<int32_t>(i);
      break;
    }
  index = next;
  return e.handle;
}

// Numbers start at 1 and count stored gateways: a setting line that did not parse takes no number.
const StageGateway* CStage::GetGateway(int32_t n) const {
  if (n < 1 || n > GetGatewayCount()) return nullptr;
  return &m_gateways[static_cast<size_t>(n - 1)];
}
