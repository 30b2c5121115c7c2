#include "game/path.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "game/save_file.h"
#include "game/stage.h"

struct PathNode {
  int32_t f, h, g;
  // Whole pixels; wider than the 16 bits the positions once had, so that a
  // map over 32767 pixels does not wrap its nodes.
  int32_t x, y;
  int32_t cell;
  PathNode* parent;
  PathNode* next;
};

namespace {

constexpr int32_t kDirs[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
// A point list read from a save is bounded by the bytes left; this keeps a
// huge count from being believed even then.
constexpr uint32_t kMaxSavedPoints = 1u << 20;

struct Pools {
  PathNode* blocks[kPathNodeBlocks] = {};
  int32_t used = 0;  // nodes handed out by the current search
  PathNode** cells = nullptr;
  uint32_t* flood = nullptr;  // the flood window's stamps
  uint32_t floodStamp = 0;
  int32_t* queue = nullptr;
  int32_t lastCount = 0;
};
Pools g_pools;

// The next node of the pool, or null when the pool is spent (or a further
// block cannot be had): the search then has no path.
PathNode* NewNode() {
  if (g_pools.used >= kPathMaxNodes) return nullptr;
  const int32_t b = g_pools.used / kPathNodesPerBlock;
  if (!g_pools.blocks[b]) {
    g_pools.blocks[b] = new (std::nothrow) PathNode[kPathNodesPerBlock];
    if (!g_pools.blocks[b]) return nullptr;
  }
  PathNode* n = &g_pools.blocks[b][g_pools.used % kPathNodesPerBlock];
  ++g_pools.used;
  *n = PathNode{};
  return n;
}

// Rewinds the pool; the cell-table entries the last search set are cleared
// through its nodes, which is the whole table's clearing at a fraction of
// the cost.
void Rewind() {
  for (int32_t i = 0; i < g_pools.used; ++i) {
    const PathNode& n = g_pools.blocks[i / kPathNodesPerBlock][i % kPathNodesPerBlock];
    if (n.cell >= 0 && n.cell < kPathMaxCells) g_pools.cells[n.cell] = nullptr;
  }
  g_pools.used = 0;
}

int32_t CellCount(const CStage& st) {
  const int64_t n = static_cast<int64_t>(st.m_gridWidth) * st.m_gridHeight;
  return n > kPathMaxCells ? kPathMaxCells + 1 : static_cast<int32_t>(n);
}

// The stage's cell index of a pixel, or -1 off the grid.
int32_t CellIndex(const CStage& st, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= st.m_mapWidth || y >= st.m_mapHeight) return -1;
  const int64_t k = st.GetCellIndex(x, y);
  return k >= 0 && k < static_cast<int64_t>(st.m_gridWidth) * st.m_gridHeight ? static_cast<int32_t>(k) : -1;
}

inline int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

// The walker's body in cells by cell row, worked out once per search: the
// step tests ask for it at every expansion. A body of one cell (the common
// walker) has its steps tested here on the row table, as the stage would
// test them, without a call and a walk of the body's edge for each; wider
// bodies ask the stage.
struct Body {
  const CStage& st;
  int32_t walkClass;
  int32_t halfWidth;
  std::vector<int32_t>& rows;
  StageCell* const* cellRows;
  int64_t gridW, gridH;
  int64_t left, top, right, bottom;  // the search box inside the grid
  uint8_t flagMask;

  Body(const CStage& stage, int32_t wc, int32_t hw, std::vector<int32_t>& cache)
      : st(stage), walkClass(wc), halfWidth(hw), rows(cache), cellRows(stage.m_rows),
        gridW(stage.m_gridWidth), gridH(stage.m_gridHeight),
        left(std::max<int64_t>(stage.m_searchBox[0], 0)), top(std::max<int64_t>(stage.m_searchBox[1], 0)),
        right(std::min<int64_t>(stage.m_searchBox[2], int64_t{stage.m_gridWidth} - 1)),
        bottom(std::min<int64_t>(stage.m_searchBox[3], int64_t{stage.m_gridHeight} - 1)),
        flagMask(wc == 1 ? 0x81 : 0x80) {
    rows.resize(static_cast<size_t>(std::max(st.m_gridHeight, 0)));
    for (int32_t cy = 0; cy < st.m_gridHeight; ++cy) rows[static_cast<size_t>(cy)] = st.ScaledSize(cy, hw);
  }
  int32_t Size(int32_t cy) const {
    return cy >= 0 && cy < static_cast<int32_t>(rows.size()) ? rows[static_cast<size_t>(cy)] : st.ScaledSize(cy, halfWidth);
  }
  bool OnGrid(int64_t c, int64_t r) const { return c >= 0 && r >= 0 && c < gridW && r < gridH; }
  // A one-cell body's step to the next cell toward (tx, ty): that cell in
  // the box and passable, and no more than one level from the cell left.
  bool StepOne(int32_t cx, int32_t cy, int32_t tx, int32_t ty) const {
    if (!cellRows) return false;
    const int32_t sx = Sign(tx - cx), sy = Sign(ty - cy);
    if (!sx && !sy) return true;
    const int64_t c = int64_t{cx} + sx, r = gridH - 1 - cy - sy;
    if (c < left || r < top || c > right || r > bottom) return false;
    const StageCell& to = cellRows[r][c];
    if ((to.level & 0x80) || (to.flags & flagMask)) return false;
    const int64_t fr = gridH - 1 - int64_t{cy};
    if (!OnGrid(cx, fr)) return true;
    const int32_t d = static_cast<int32_t>(to.level) - cellRows[fr][cx].level;
    return d >= -1 && d <= 1;
  }
  // A one-cell body's step onto a cell another body holds, or off the grid.
  bool BlockedOne(int32_t cx, int32_t cy, int32_t tx, int32_t ty) const {
    if (!cellRows) return true;
    const int32_t sx = Sign(tx - cx), sy = Sign(ty - cy);
    if (!sx && !sy) return false;
    const int64_t c = int64_t{cx} + sx, r = gridH - 1 - cy - sy;
    if (!OnGrid(c, r)) return true;
    return (cellRows[r][c].flags & CELL_OCCUPIED) != 0;
  }
  bool Step(int32_t cx, int32_t cy, int32_t tx, int32_t ty) const {
    const int32_t size = Size(cy);
    return size == 1 ? StepOne(cx, cy, tx, ty) : st.CanStep(cx, cy, tx, ty, walkClass, size);
  }
  bool Blocked(int32_t cx, int32_t cy, int32_t tx, int32_t ty) const {
    const int32_t size = Size(cy);
    return size == 1 ? BlockedOne(cx, cy, tx, ty) : st.IsStepBlocked(cx, cy, tx, ty, size);
  }
};

std::vector<int32_t> g_rowSizes;

// One step of a walker from cell (cx, cy) in direction d. A diagonal also
// needs both its sides open, so no corner is cut: neither side may be marked
// by another body, nor refused by the step test.
bool Allowed(const Body& b, int32_t cx, int32_t cy, int32_t d) {
  const int32_t dx = kDirs[d][0], dy = kDirs[d][1];
  if (b.Size(cy) == 1) {
    if (!b.StepOne(cx, cy, cx + dx, cy + dy)) return false;
    if (d & 1) {
      if (b.BlockedOne(cx, cy, cx + dx, cy) || b.BlockedOne(cx, cy, cx, cy + dy)) return false;
      if (!b.StepOne(cx, cy, cx + dx, cy) || !b.StepOne(cx, cy, cx, cy + dy)) return false;
    }
    return true;
  }
  if (!b.Step(cx, cy, cx + dx, cy + dy)) return false;
  if (d & 1) {
    if (b.Blocked(cx, cy, cx + dx, cy) || b.Blocked(cx, cy, cx, cy + dy)) return false;
    if (!b.Step(cx, cy, cx + dx, cy) || !b.Step(cx, cy, cx, cy + dy)) return false;
  }
  return true;
}

// The directions a walker may step in from cell (cx, cy), bit d for
// direction d. A one-cell body's neighbours are looked at once each: its
// step test already refuses a cell another body holds, so a diagonal's two
// sides need only pass the step test.
uint32_t Moves(const Body& b, int32_t cx, int32_t cy) {
  const int64_t fr = b.gridH - 1 - int64_t{cy};
  if (b.Size(cy) != 1 || !b.OnGrid(cx, fr) || !b.cellRows) {
    uint32_t m = 0;
    for (int32_t d = 0; d < 8; ++d)
      if (Allowed(b, cx, cy, d)) m |= 1u << d;
    return m;
  }
  const int32_t from = b.cellRows[fr][cx].level;
  auto open = [&](int32_t dx, int32_t dy) -> uint32_t {
    const int64_t c = int64_t{cx} + dx, r = fr - dy;
    if (c < b.left || r < b.top || c > b.right || r > b.bottom) return 0;
    const StageCell& to = b.cellRows[r][c];
    if ((to.level & 0x80) || (to.flags & b.flagMask)) return 0;
    const int32_t d = static_cast<int32_t>(to.level) - from;
    return d >= -1 && d <= 1;
  };
  const uint32_t e = open(1, 0), n = open(0, 1), w = open(-1, 0), s = open(0, -1);
  uint32_t m = e | n << 2 | w << 4 | s << 6;
  if (e & n) m |= open(1, 1) << 1;
  if (w & n) m |= open(-1, 1) << 3;
  if (w & s) m |= open(-1, -1) << 5;
  if (e & s) m |= open(1, -1) << 7;
  return m;
}

int32_t SquaredDistance(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  const int64_t dx = static_cast<int64_t>(ax) - bx, dy = static_cast<int64_t>(ay) - by;
  const int64_t d = dx * dx + dy * dy;
  return d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

}  // namespace

static bool FloodWith(const Body& b, int32_t sx, int32_t sy, int32_t tx, int32_t ty);
static bool LineWith(const Body& b, int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t stepLength);

bool PathPoolsInit() {
  if (!g_pools.blocks[0]) {
    g_pools.blocks[0] = new (std::nothrow) PathNode[kPathNodesPerBlock];
    if (!g_pools.blocks[0]) return false;
  }
  if (!g_pools.cells) {
    g_pools.cells = new PathNode*[kPathMaxCells];
    std::memset(g_pools.cells, 0, sizeof(PathNode*) * kPathMaxCells);
  }
  if (!g_pools.flood) {
    g_pools.flood = new uint32_t[kPathFloodSide * kPathFloodSide]();
    g_pools.floodStamp = 0;
  }
  if (!g_pools.queue) g_pools.queue = new int32_t[kPathFloodQueue];
  g_pools.used = 0;
  return true;
}

void PathPoolsShutdown() {
  for (PathNode*& b : g_pools.blocks) {
    delete[] b;
    b = nullptr;
  }
  delete[] g_pools.cells;
  delete[] g_pools.flood;
  delete[] g_pools.queue;
  g_pools = Pools{};
}

// ---- CPath ------------------------------------------------------------------

CPath::CPath(int32_t mode) : m_steps(0), m_mode(mode), m_walkClass(0), m_stepLength(0), m_size(0) {
  m_points.reserve(10);
}

CPath::~CPath() {}

void CPath::Clear() {
  m_points.clear();
  m_steps = 0;
}

void CPath::AddPoint(int32_t x, int32_t y) {
  m_points.push_back({x, y});
  ++m_steps;
}

void CPath::Serialize(SaveSerializer& s) {
  s.Zeros(16);
  uint32_t count = static_cast<uint32_t>(m_points.size());
  s.Count(count, kMaxSavedPoints, 8);
  if (s.loading()) {
    Clear();
    for (uint32_t i = 0; i < count && s.ok(); ++i) {
      PathPoint p{};
      s.Field(p.x);
      s.Field(p.y);
      if (s.ok()) AddPoint(p.x, p.y);
    }
  } else {
    for (PathPoint& p : m_points) {
      s.Field(p.x);
      s.Field(p.y);
    }
  }
}

bool CPath::Save(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kSaving);
  Serialize(s);
  return s.ok();
}

bool CPath::Load(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kLoading);
  Serialize(s);
  if (!s.ok()) Clear();
  return s.ok();
}

// ---- CAStarPath -------------------------------------------------------------

CAStarPath::~CAStarPath() {}

int32_t CAStarPath::LastNodeCount() { return g_pools.lastCount; }

int32_t CAStarPath::PopStep(int32_t& x, int32_t& y) {
  if (m_points.empty()) return 0;
  const int32_t before = static_cast<int32_t>(m_points.size());
  x = m_points.back().x;
  y = m_points.back().y;
  m_points.pop_back();
  --m_steps;
  return before;
}

bool CAStarPath::Flood(const CStage& st, int32_t sx, int32_t sy, int32_t tx, int32_t ty, int32_t walkClass,
                       int32_t size) {
  std::vector<int32_t> rows;
  return FloodWith(Body(st, walkClass, size, rows), sx, sy, tx, ty);
}

static bool FloodWith(const Body& b, int32_t sx, int32_t sy, int32_t tx, int32_t ty) {
  if (!g_pools.flood || !g_pools.queue) return false;
  const int64_t twx = static_cast<int64_t>(tx) - sx + kPathFloodReach;
  const int64_t twy = static_cast<int64_t>(ty) - sy + kPathFloodReach;
  // A target outside the window is never entered.
  if (twx < 0 || twy < 0 || twx >= kPathFloodSide || twy >= kPathFloodSide) return false;
  // A window cell is seen when it holds this flood's stamp, so the window
  // is cleared only when the stamps wrap round.
  uint32_t* seen = g_pools.flood;
  if (++g_pools.floodStamp == 0) {
    std::memset(seen, 0, sizeof(uint32_t) * kPathFloodSide * kPathFloodSide);
    g_pools.floodStamp = 1;
  }
  const uint32_t stamp = g_pools.floodStamp;
  const int32_t target = static_cast<int32_t>(twy * kPathFloodSide + twx);
  seen[kPathFloodReach * kPathFloodSide + kPathFloodReach] = stamp;
  // Every window cell enters the queue at most once, so it never wraps.
  int32_t* queue = g_pools.queue;
  int32_t read = 0, write = 1;
  queue[0] = kPathFloodReach * kPathFloodSide + kPathFloodReach;
  do {
    const int32_t w = queue[read++];
    const int32_t wx = w % kPathFloodSide, wy = w / kPathFloodSide;
    const int32_t cx = wx - kPathFloodReach + sx, cy = wy - kPathFloodReach + sy;
    const uint32_t moves = Moves(b, cx, cy);
    for (int32_t d = 0; d < 8; ++d) {
      if (!(moves >> d & 1)) continue;
      const int32_t nx = wx + kDirs[d][0], ny = wy + kDirs[d][1];
      if (nx < 0 || ny < 0 || nx >= kPathFloodSide || ny >= kPathFloodSide) continue;
      const int32_t n = ny * kPathFloodSide + nx;
      if (seen[n] == stamp) continue;
      seen[n] = stamp;
      if (n == target) return true;
      queue[write++] = n;
    }
  } while (read != write);
  return false;
}

bool CAStarPath::LineClear(const CStage& st, int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t walkClass,
                           int32_t size, int32_t stepLength) {
  std::vector<int32_t> rows;
  return LineWith(Body(st, walkClass, size, rows), ax, ay, bx, by, stepLength);
}

static bool LineWith(const Body& b, int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t stepLength) {
  const CStage& st = b.st;
  const double ddx = static_cast<double>(bx) - ax, ddy = static_cast<double>(by) - ay;
  const float dist = static_cast<float>(std::sqrt(ddx * ddx + ddy * ddy));
  if (dist < 1.0f) return true;
  // A walker without a speed still has its line tested, a pixel at a time,
  // rather than divided by nothing.
  float step = static_cast<float>(stepLength) * (1.0f / 65536.0f);
  if (!(step > 0.0f)) step = 1.0f;
  const float sx = static_cast<float>(ddx) / dist * step;
  const float sy = static_cast<float>(ddy) / dist * step;
  const float advance = std::sqrt(sx * sx + sy * sy);
  if (!(advance > 0.0f)) return true;
  const double stepsF = std::ceil(static_cast<double>(dist) / advance);
  if (!(stepsF >= 1.0)) return true;
  const int64_t steps = stepsF > 1e7 ? 10000000 : static_cast<int64_t>(stepsF);
  const int32_t shift = st.m_cellShift;
  const int64_t incX = static_cast<int64_t>(static_cast<double>(sx) * 65536.0);
  const int64_t incY = static_cast<int64_t>(static_cast<double>(sy) * 65536.0);
  int64_t px16 = static_cast<int64_t>(ax) << 16, py16 = static_cast<int64_t>(ay) << 16;
  int32_t pcx = ax >> shift, pcy = ay >> shift;
  // The walk goes from one change of cell straight to the next: the steps
  // in between only move the point inside the cell it is in.
  const int32_t cellBits = 16 + shift;
  auto stepsToLeave = [&](int64_t p16, int64_t inc) -> int64_t {
    const int64_t start = (p16 >> cellBits) << cellBits;  // the cell's first 16.16 position
    if (inc > 0) return (start + (int64_t{1} << cellBits) - p16 + inc - 1) / inc;
    if (inc < 0) return (p16 - start) / -inc + 1;
    return INT64_MAX;
  };
  for (int64_t i = 0; i < steps;) {
    const int64_t k = std::min(stepsToLeave(px16, incX), stepsToLeave(py16, incY));
    if (k > steps - i) break;
    i += k;
    px16 += k * incX;
    py16 += k * incY;
    const int32_t ncx = static_cast<int32_t>((px16 >> 16) >> shift);
    const int32_t ncy = static_cast<int32_t>((py16 >> 16) >> shift);
    if (!b.Step(pcx, pcy, ncx, ncy)) return false;
    if (b.Blocked(pcx, pcy, ncx, pcy) || b.Blocked(pcx, pcy, pcx, ncy)) return false;
    // A diagonal change of cell cuts no corner either.
    if (ncx != pcx && ncy != pcy && (!b.Step(pcx, pcy, ncx, pcy) || !b.Step(pcx, pcy, pcx, ncy))) return false;
    pcx = ncx;
    pcy = ncy;
  }
  return true;
}

int32_t CAStarPath::FindPath(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t walkClass, int32_t size,
                             int32_t stepLength) {
  m_walkClass = walkClass;
  m_stepLength = stepLength;
  m_size = size;
  Clear();
  m_open = m_closed = m_path = m_smoothed = nullptr;
  const CStage* stp = GetCurrentMap();
  if (!stp || !stp->IsLoaded() || !g_pools.cells || !g_pools.blocks[0]) return 0;
  const CStage& st = *stp;
  if (CellCount(st) > kPathMaxCells) return 0;
  const int32_t s = st.m_cellShift;
  const int32_t startCell = CellIndex(st, x1, y1), goalCell = CellIndex(st, x2, y2);
  if (startCell < 0 || goalCell < 0 || startCell == goalCell) return 0;
  if (!st.CanStandAtScaled(x2 >> s, y2 >> s, walkClass, size)) return 0;
  const Body body(st, walkClass, size, g_rowSizes);
  if (!FloodWith(body, x1 >> s, y1 >> s, x2 >> s, y2 >> s)) return 0;

  Rewind();
  m_goalX = x2;
  m_goalY = y2;
  PathNode* heads[4];
  for (PathNode*& h : heads) {
    h = NewNode();
    if (!h) return 0;
    h->cell = -1;
  }
  m_open = heads[0];
  m_closed = heads[1];
  m_path = heads[2];
  m_smoothed = heads[3];

  PathNode* start = NewNode();
  if (!start) return 0;
  start->h = SquaredDistance(x1, y1, x2, y2);
  start->f = start->h;
  start->x = x1;
  start->y = y1;
  start->cell = startCell;
  m_open->next = start;

  PathNode* found = nullptr;
  bool spent = false;
  while (m_open->next && !spent) {
    PathNode* n = m_open->next;
    m_open->next = n->next;
    g_pools.cells[n->cell] = n;
    n->next = m_closed->next;
    m_closed->next = n;
    if (n->cell == goalCell) {
      found = n;
      break;
    }
    const uint32_t moves = Moves(body, n->x >> s, n->y >> s);
    for (int32_t d = 0; d < 8; ++d) {
      if (!(moves >> d & 1)) continue;
      const int32_t nx = n->x + (kDirs[d][0] << s), ny = n->y + (kDirs[d][1] << s);
      const int32_t k = CellIndex(st, nx, ny);
      if (k < 0) continue;
      const int32_t g = n->g + 1;
      if (PathNode* old = g_pools.cells[k]) {
        if (g < old->g) {
          old->g = g;
          old->parent = n;
          old->f = old->h + g;
        }
        continue;
      }
      PathNode* m = NewNode();
      if (!m) {
        spent = true;
        break;
      }
      m->parent = n;
      m->g = g;
      m->cell = k;
      m->x = nx;
      m->y = ny;
      m->h = SquaredDistance(nx, ny, x2, y2);
      m->f = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(m->h) + g, INT32_MAX));
      g_pools.cells[k] = m;
      PathNode* at = m_open;
      while (at->next && at->next->f < m->f) at = at->next;
      m->next = at->next;
      at->next = m;
    }
  }
  g_pools.lastCount = g_pools.used;
  if (!found || !found->parent) return 0;

  if (m_mode == 1) {
    AddPoint(x2, y2);
    for (PathNode* p = found; p && p->parent; p = p->parent) AddPoint(p->x, p->y);
    return m_steps;
  }

  // The chain from the node after the start to the exact goal.
  std::vector<PathPoint> chain;
  for (PathNode* p = found; p && p->parent; p = p->parent) chain.push_back({p->x, p->y});
  std::reverse(chain.begin(), chain.end());
  chain.push_back({x2, y2});
  // Each pass moves cur strictly toward the start, so the walk ends; every
  // element a straight line needs is kept, the one beside the start too.
  size_t cur = chain.size() - 1;
  for (;;) {
    const PathPoint c = chain[cur];
    if (LineWith(body, x1, y1, c.x, c.y, stepLength)) {
      AddPoint(c.x, c.y);
      break;
    }
    size_t e = 0;
    while (e < cur && !LineWith(body, chain[e].x, chain[e].y, c.x, c.y, stepLength)) ++e;
    AddPoint(c.x, c.y);
    if (e < cur) {
      cur = e;
    } else if (cur > 0) {
      --cur;
    } else {
      break;
    }
  }
  return m_steps;
}
