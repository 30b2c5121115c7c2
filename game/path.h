// Grid path finding for map objects: a walk from here to there becomes a
// short list of waypoints on the current stage's cell grid. `CAStarPath`
// floods a bounded window first (so an unreachable goal costs no nodes),
// then searches the cells in eight directions without cutting corners, then
// drops the waypoints a walker can skip by straight lines.
//
// Positions are whole map pixels (y grows upward); the points are kept goal
// first, so the last one is the next waypoint.
#pragma once
#include <cstdint>
#include <vector>

class CSaveFile;
class SaveSerializer;
class CStage;

struct PathPoint {
  int32_t x, y;
  bool operator==(const PathPoint&) const = default;
};

// The shared search memory: node blocks, the cell table, the flood window.
// False when the first node block cannot be had; the rest raise CMemException
// when memory runs out, as every allocation of the start-up does.
bool PathPoolsInit();
void PathPoolsShutdown();

constexpr int32_t kPathNodeBlocks = 8;
constexpr int32_t kPathNodesPerBlock = 1024;
constexpr int32_t kPathMaxNodes = kPathNodeBlocks * kPathNodesPerBlock;
// The largest grid the finder serves; larger ones get no path.
constexpr int32_t kPathMaxCells = 90000;
constexpr int32_t kPathFloodSide = 161;  // cells; the start sits in the middle
constexpr int32_t kPathFloodReach = kPathFloodSide / 2;
constexpr int32_t kPathFloodQueue = kPathFloodSide * kPathFloodSide;

class CPath {
 public:
  explicit CPath(int32_t mode);
  // 16 zero bytes, a u32 count, then the points first to last.
  virtual bool Save(CSaveFile& file);
  virtual bool Load(CSaveFile& file);
  virtual ~CPath();
  // The number of waypoints stored, 0 when there is no path.
  virtual int32_t FindPath(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
  // The next waypoint: the number of points there were, or 0 (x, y left
  // alone) when none is left.
  virtual int32_t PopStep(int32_t&, int32_t&) { return 0; }

  void Clear();
  // Appends a point; it becomes the next waypoint.
  void AddPoint(int32_t x, int32_t y);
  void Serialize(SaveSerializer& s);

  int32_t GetStepCount() const { return m_steps; }
  const std::vector<PathPoint>& Points() const { return m_points; }

  int32_t m_steps;
  int32_t m_mode;  // 1 keeps every node of the found path; others smooth it
  int32_t m_walkClass;
  int32_t m_stepLength;  // 16.16 pixels
  int32_t m_size;        // pixels
  std::vector<PathPoint> m_points;
};

struct PathNode;

class CAStarPath : public CPath {
 public:
  explicit CAStarPath(int32_t mode) : CPath(mode) {}
  ~CAStarPath() override;
  int32_t FindPath(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t walkClass, int32_t size,
                   int32_t stepLength) override;
  int32_t PopStep(int32_t& x, int32_t& y) override;

  // Tests and the benchmark: whether the flood from cell (sx, sy) reaches
  // cell (tx, ty) inside the window, and whether a straight line is clear.
  static bool Flood(const CStage& stage, int32_t sx, int32_t sy, int32_t tx, int32_t ty, int32_t walkClass,
                    int32_t size);
  static bool LineClear(const CStage& stage, int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t walkClass,
                        int32_t size, int32_t stepLength);
  // The nodes the last search handed out.
  static int32_t LastNodeCount();

 private:
  PathNode* m_open = nullptr;
  PathNode* m_closed = nullptr;
  PathNode* m_path = nullptr;
  PathNode* m_smoothed = nullptr;
  int32_t m_goalX = 0, m_goalY = 0;
};
