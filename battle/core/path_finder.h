// Breadth-first paths on the battle grid, in a 101 x 101 window of cells
// centred on the start, at most 49 steps; the walk back is cut into straight
// runs (waypoints) unless raw steps are asked for.
#pragma once
#include <cstdint>

class CPathFinder {
 public:
  using Passable = bool (*)(int32_t x, int32_t y);
  static constexpr int32_t kWindow = 101;
  static constexpr int32_t kMaxSteps = 200;

  CPathFinder();
  ~CPathFinder();
  CPathFinder(const CPathFinder&) = delete;
  CPathFinder& operator=(const CPathFinder&) = delete;

  void SetPassable(Passable test) { m_passable = test; }
  bool IsPassable(int32_t x, int32_t y) const;
  // The number of steps recorded, 0 for no path.
  int32_t Search(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool raw);
  // The step nearest the start, then the rest toward the target.
  bool FindFirst(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* x, int32_t* y);
  bool Next(int32_t* x, int32_t* y);
  // Whether a cell of the straight line between two window cells (both ends
  // included, the minor coordinate rounded half up) is not passable.
  bool LineIsBlocked(int32_t ax, int32_t ay, int32_t bx, int32_t by) const;

  uint16_t* m_grid = nullptr;    // 101 x 101, x + 101 * y
  int32_t* m_queue = nullptr;    // 10201 (x, y) pairs
  int32_t m_startX = 0, m_startY = 0;
  int32_t* m_steps = nullptr;    // 200 (x, y) pairs, target first
  int32_t m_stepCount = 0;
  int32_t m_stepRead = 0;
  Passable m_passable = nullptr;

 private:
  bool WindowPassable(int32_t wx, int32_t wy) const;
  void AddStep(int32_t wx, int32_t wy);
};
