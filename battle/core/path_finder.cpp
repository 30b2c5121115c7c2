#include "battle/core/path_finder.h"

#include <cmath>
#include <cstdlib>

namespace {
constexpr int32_t kCentre = 50;  // the start's window coordinate
constexpr int32_t kCells = CPathFinder::kWindow * CPathFinder::kWindow;
constexpr uint16_t kUnreached = 0xFFFF;
// A search gives up when the next value would pass this: paths have at most
// 49 steps (the start holds 1).
constexpr int32_t kMaxValue = 50;

// The eight neighbours, orthogonal ones first; the walk back breaks ties by
// this order.
constexpr int32_t kNeighbours[8][2] = {{0, -1}, {1, 0},   {0, 1},  {-1, 0},
                                       {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

bool in_window(int32_t x, int32_t y) {
  return x >= 0 && x < CPathFinder::kWindow && y >= 0 && y < CPathFinder::kWindow;
}

int32_t round_half_up(float v) { return (int32_t)std::floor(v + 0.5f); }
}  // namespace

CPathFinder::CPathFinder()
    : m_grid(new uint16_t[kCells]), m_queue(new int32_t[kCells * 2]),
      m_steps(new int32_t[kMaxSteps * 2]) {}

CPathFinder::~CPathFinder() {
  delete[] m_grid;
  delete[] m_queue;
  delete[] m_steps;
}

bool CPathFinder::IsPassable(int32_t x, int32_t y) const {
  if (!m_passable) return false;
  // The walker stands on its own cell, which its own area would block.
  if (x == m_startX && y == m_startY) return true;
  return m_passable(x, y);
}

bool CPathFinder::WindowPassable(int32_t wx, int32_t wy) const {
  return IsPassable(wx - kCentre + m_startX, wy - kCentre + m_startY);
}

bool CPathFinder::LineIsBlocked(int32_t ax, int32_t ay, int32_t bx, int32_t by) const {
  const int32_t dx = ax - bx, dy = ay - by;
  int32_t steps;
  float stepX, stepY;
  if (std::abs(dx) > std::abs(dy)) {
    steps = std::abs(dx);
    stepX = bx > ax ? 1.0f : -1.0f;
    stepY = (float)(by - ay) / (float)steps;
  } else {
    steps = std::abs(dy);
    stepY = by > ay ? 1.0f : -1.0f;
    stepX = steps ? (float)(bx - ax) / (float)steps : 0.0f;
  }
  for (int32_t i = 0; i <= steps; ++i) {
    const int32_t x = round_half_up((float)ax + stepX * (float)i);
    const int32_t y = round_half_up((float)ay + stepY * (float)i);
    if (!WindowPassable(x, y)) return true;
  }
  return false;
}

int32_t CPathFinder::Search(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool raw) {
  m_stepCount = 0;
  m_stepRead = 0;
  if (x0 == x1 && y0 == y1) return 0;
  // The start is stored before the target is tested, so that the previous
  // search's start cell is not taken for passable here.
  m_startX = x0, m_startY = y0;
  if (!IsPassable(x1, y1)) return 0;
  const int64_t tx = (int64_t)x1 - x0 + kCentre, ty = (int64_t)y1 - y0 + kCentre;
  if (tx < 0 || tx >= kWindow || ty < 0 || ty >= kWindow) return 0;
  const int32_t targetX = (int32_t)tx, targetY = (int32_t)ty;

  // Breadth-first flood from the start.
  for (int32_t i = 0; i < kCells; ++i) m_grid[i] = kUnreached;
  m_grid[kCentre + kWindow * kCentre] = 1;
  int32_t head = 0, tail = 0;
  m_queue[tail * 2] = kCentre, m_queue[tail * 2 + 1] = kCentre, ++tail;
  bool reached = false;
  while (!reached) {
    if (head == tail) return 0;
    const int32_t x = m_queue[head * 2], y = m_queue[head * 2 + 1];
    ++head;
    const int32_t value = m_grid[x + kWindow * y] + 1;
    if (value > kMaxValue) return 0;
    for (const auto& n : kNeighbours) {
      const int32_t nx = x + n[0], ny = y + n[1];
      if (!in_window(nx, ny) || m_grid[nx + kWindow * ny] != kUnreached) continue;
      if (!WindowPassable(nx, ny)) continue;
      if (tail >= kCells) return 0;
      m_grid[nx + kWindow * ny] = (uint16_t)value;
      m_queue[tail * 2] = nx, m_queue[tail * 2 + 1] = ny, ++tail;
      if (nx == targetX && ny == targetY) {
        reached = true;
        break;
      }
    }
  }

  // Walk back from the target down the values; the walk is kept in the
  // queue's storage, which the flood no longer needs (target first, the
  // start last).
  const uint16_t targetValue = m_grid[targetX + kWindow * targetY];
  int32_t* walk = m_queue;
  int32_t walkCount = 0;
  int32_t x = targetX, y = targetY;
  walk[0] = x, walk[1] = y, walkCount = 1;
  while (x != kCentre || y != kCentre) {
    int32_t best = kUnreached, bestX = -1, bestY = -1;
    for (const auto& n : kNeighbours) {
      const int32_t nx = x + n[0], ny = y + n[1];
      if (!in_window(nx, ny)) continue;
      const int32_t v = m_grid[nx + kWindow * ny];
      if (v == kUnreached || v > targetValue || v >= best) continue;
      if (!WindowPassable(nx, ny)) continue;
      best = v, bestX = nx, bestY = ny;
    }
    // Values fall by one each step, so the walk cannot be longer than the
    // target's value; a longer one means the test changed its mind.
    if (bestX < 0 || walkCount >= targetValue) return 0;
    x = bestX, y = bestY;
    walk[walkCount * 2] = x, walk[walkCount * 2 + 1] = y, ++walkCount;
  }

  const int32_t last = walkCount - 1;  // the start
  if (raw) {
    if (last > kMaxSteps) return 0;
    for (int32_t i = 0; i < last; ++i) AddStep(walk[i * 2], walk[i * 2 + 1]);
    return m_stepCount;
  }
  // Straight runs: from each anchor, the farthest cell of the walk that it
  // sees becomes the next anchor.
  int32_t anchor = 0;
  while (anchor != last) {
    int32_t visible = anchor + 1;
    for (int32_t i = anchor + 1; i <= last; ++i) {
      if (!LineIsBlocked(walk[anchor * 2], walk[anchor * 2 + 1], walk[i * 2], walk[i * 2 + 1]))
        visible = i;
    }
    if (m_stepCount >= kMaxSteps) {
      m_stepCount = 0;
      return 0;
    }
    AddStep(walk[anchor * 2], walk[anchor * 2 + 1]);
    anchor = visible;
  }
  return m_stepCount;
}

void CPathFinder::AddStep(int32_t wx, int32_t wy) {
  m_steps[m_stepCount * 2] = wx - kCentre + m_startX;
  m_steps[m_stepCount * 2 + 1] = wy - kCentre + m_startY;
  ++m_stepCount;
}

bool CPathFinder::FindFirst(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* x,
                            int32_t* y) {
  if (Search(x0, y0, x1, y1, false) == 0) return false;
  *x = m_steps[(m_stepCount - 1) * 2];
  *y = m_steps[(m_stepCount - 1) * 2 + 1];
  m_stepRead = 1;
  return true;
}

bool CPathFinder::Next(int32_t* x, int32_t* y) {
  if (m_stepRead >= m_stepCount) return false;
  const int32_t i = m_stepCount - 1 - m_stepRead;
  *x = m_steps[i * 2];
  *y = m_steps[i * 2 + 1];
  ++m_stepRead;
  return true;
}
