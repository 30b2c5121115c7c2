// Map objects: path planning with the one-search-per-update throttle and
// its retries, walks to a point or a region, and the movement step.
#include <algorithm>
#include <cmath>

#include "engine/timing/random.h"
#include "game/map_object.h"
#include "game/path.h"
#include "game/route.h"
#include "game/stage.h"

namespace {
// Shared by every map object. PlanPath raises it, and WalkTo and WalkToRegion put off their own
// search while it is up, until ClearPathSearchFlag lowers it.
bool g_searchRan = false;
constexpr int32_t kSearchReach = 640;  // pixels around the object a search may use
constexpr int32_t kMaxFailedTries = 8;
constexpr int32_t kFreeSpotRadius = 15;
}  // namespace

void ClearPathSearchFlag() { g_searchRan = false; }
bool GetPathSearchFlag() { return g_searchRan; }

// Searches from the object's position to pixel (x, y) and reports whether a path was found. The
// object's own footprint is lifted for the search, so that it does not block itself, and is marked
// again before the return.
bool CMapObject::PlanPath(int32_t x, int32_t y) {
  g_searchRan = true;
  if (!m_stage || !m_path) return false;
  CStage& st = *m_stage;
  ReleaseFootprint();
  int32_t sx = m_x >> 16, sy = m_y >> 16;
  // An object standing where its footprint does not fit starts the search from the last position
  // where it did.
  if (!FootprintFreeAt(m_x, m_y)) {
    sx = m_lastFreeX >> 16;
    sy = m_lastFreeY >> 16;
  }
  const int32_t s = st.m_cellShift;
  const int32_t reach = kSearchReach >> s;
  // Grid rows run against pixel y: with 100 rows, a y in cell 10 is row 89.
  const int32_t col = (m_x >> 16) >> s, row = st.m_gridHeight - 1 - ((m_y >> 16) >> s);
  st.m_searchBox[0] = std::clamp(col - reach, 0, std::max(st.m_gridWidth - 1, 0));
  st.m_searchBox[1] = std::clamp(row - reach, 0, std::max(st.m_gridHeight - 1, 0));
  st.m_searchBox[2] = std::clamp(col + reach, 0, std::max(st.m_gridWidth - 1, 0));
  st.m_searchBox[3] = std::clamp(row + reach, 0, std::max(st.m_gridHeight - 1, 0));
  const int32_t found = m_path->FindPath(sx, sy, x, y, GetWalkClass(), m_baseSizeX >> 16, m_speed);
  if (found) m_pathActive = 1;
  // The search box belongs to the stage and bounds the path code's step tests, so it is opened to
  // the whole grid again once this search is over.
  st.m_searchBox[0] = 0;
  st.m_searchBox[1] = 0;
  st.m_searchBox[2] = st.m_gridWidth - 1;
  st.m_searchBox[3] = st.m_gridHeight - 1;
  MarkFootprint();
  return found != 0;
}

// Counts a failed search: the first seven in a row arm the retry timer, the eighth resets the
// count and calls Stop.
void CMapObject::SearchFailed(bool moveTarget) {
  if (m_failedTries + 1 >= kMaxFailedTries) {
    m_failedTries = 0;
    m_retryTimer = 0;
    Stop();
    return;
  }
  const int32_t t = m_failedTries;
  // The fixed part of the wait grows from 8 at t = 0 to 104 at t = 6, while the random range
  // shrinks from 8 to 2.
  m_retryTimer = static_cast<int32_t>(rand_range(static_cast<uint32_t>(8 - t))) + 16 * t + 8;
  m_failedTries = t + 1;
  if (moveTarget && m_stage) {
    int32_t x = m_targetX, y = m_targetY;
    ReleaseFootprint();
    const bool moved = m_stage->FindFreeSpot(x, y, GetWalkClass(), FootprintAt(y), kFreeSpotRadius);
    MarkFootprint();
    if (moved) {
      m_targetX = x;
      m_targetY = y;
    }
  }
}

// Returns 1 only when a path was planned. A 0 may mean already there, put off or failed.
int32_t CMapObject::WalkTo(int32_t x, int32_t y) {
  if (!m_stage) return 0;
  const int32_t s = m_stage->m_cellShift;
  if ((x >> s) == CellX() && (y >> s) == CellY()) return 0;
  m_targetX = x;
  m_targetY = y;
  m_state = MAP_STATE_WALK;
  m_walkFlags[0] = 0;
  m_walkFlags[1] = 1;
  // Target and state are stored by now, so a walk put off here keeps what its retry needs.
  if (g_searchRan) {
    m_retryTimer = 1;
    return 0;
  }
  if (PlanPath(x, y)) {
    SetAction("Walk");
    m_failedTries = 0;
    return 1;
  }
  SearchFailed(true);
  if (m_state != MAP_STATE_WALK) return 0;
  // The destination moved to a free cell nearby: the walk goes there now,
  // or ends when that is where the object stands.
  if (m_targetX == x && m_targetY == y) return 0;
  if ((m_targetX >> s) == CellX() && (m_targetY >> s) == CellY()) {
    m_failedTries = 0;
    m_retryTimer = 0;
    Stop();
    return 0;
  }
  // A second search in the same call: the flag is tested only on entry. If this one fails too, the
  // timer SearchFailed armed stays set.
  if (PlanPath(m_targetX, m_targetY)) {
    SetAction("Walk");
    m_failedTries = 0;
    m_retryTimer = 0;
    return 1;
  }
  return 0;
}

void CMapObject::WalkToRegion(int32_t region, int32_t x, int32_t y) {
  m_targetRegion = region;
  if (!m_stage) return;
  const int32_t s = m_stage->m_cellShift;
  if ((x >> s) == CellX() && (y >> s) == CellY()) {
    // The state is changed before the events run, so whatever they set is not overwritten here.
    m_prevState = m_state;
    m_state = MAP_STATE_NONE;
    RunRegionEvents(region, 4);
    return;
  }
  m_targetX = x;
  m_targetY = y;
  m_state = MAP_STATE_REGION;
  if (g_searchRan) {
    m_retryTimer = 1;
    return;
  }
  if (PlanPath(x, y)) {
    SetAction("Walk");
    m_failedTries = 0;
    return;
  }
  SearchFailed(true);
}

void CMapObject::OnBlocked() {
  m_velX = m_velY = 0;
  m_pathActive = 0;
  SetAction("Wait");
  m_retryTimer = m_route && m_route->m_class == 1 ? 24 : static_cast<int32_t>(rand_range(6)) * 8 + 40;
}

// Takes the next path point and aims the velocity at it. PopStep returns the count before the pop,
// so m_lastStep is 1 for the final point and 0 for an empty path.
void CMapObject::FetchWaypoint(bool* got, int32_t* distance) {
  int32_t wx = 0, wy = 0;
  m_lastStep = m_path ? m_path->PopStep(wx, wy) : 0;
  *got = m_lastStep != 0;
  *distance = 0;
  if (!*got) return;
  m_waypointX = wx;
  m_waypointY = wy;
  const double dx = static_cast<double>(wx) - (m_x >> 16), dy = static_cast<double>(wy) - (m_y >> 16);
  const double d = std::sqrt(dx * dx + dy * dy);
  *distance = static_cast<int32_t>(d);
  // Already on the point: leaving here avoids a division by zero and keeps the old velocity and
  // m_pathActive.
  if (d == 0.0) return;
  m_facing = GetFacingAngle(m_x >> 16, m_y >> 16, wx, wy);
  // An offset of (30, 40) is 50 pixels long, so a speed of 131072 splits into 78643 and 104857.
  m_velX = static_cast<int32_t>(dx / d * m_speed);
  m_velY = static_cast<int32_t>(dy / d * m_speed);
  m_pathActive = 0;
}

// Moves the object one step in 16.16 positions. The footprint is lifted first, so each later way
// out has to mark it again.
void CMapObject::StepMovement() {
  if (m_velX == 0 && m_velY == 0 && m_velZ == 0) return;
  if (!m_stage) return;
  CStage& st = *m_stage;
  ReleaseFootprint();
  const double scale = st.GetScaleAt(m_y >> 16) / 65536.0;
  // A scale of 1.0 leaves the speed alone, while 0.5 gives 0.375.
  double factor = scale * (scale + 1.0) * 0.5;
  if (m_run) factor *= 1.8;
  factor *= st.GetSpeedFactor(m_facing);
  int32_t stepX = static_cast<int32_t>(std::clamp(m_velX * factor, -2.0e9, 2.0e9));
  int32_t stepY = static_cast<int32_t>(std::clamp(m_velY * factor, -2.0e9, 2.0e9));
  bool arrived = false;
  {
    const int64_t dx = static_cast<int64_t>(m_waypointX) - (m_x >> 16), dy = static_cast<int64_t>(m_waypointY) - (m_y >> 16);
    const int64_t px = stepX >> 16, py = stepY >> 16;
    // A step at least as long as the way left is cut to land exactly on the waypoint: a step of
    // (3, 4) pixels reaches one 5 pixels away.
    if (dx * dx + dy * dy <= px * px + py * py) {
      stepX = static_cast<int32_t>((static_cast<int64_t>(m_waypointX) << 16) - m_x);
      stepY = static_cast<int32_t>((static_cast<int64_t>(m_waypointY) << 16) - m_y);
      m_velX = m_velY = 0;
      arrived = true;
    }
  }
  const int32_t s = st.m_cellShift;
  const int32_t cx = CellX(), cy = CellY();
  const int32_t nx = static_cast<int32_t>((static_cast<int64_t>(m_x) + stepX) >> 16) >> s;
  const int32_t ny = static_cast<int32_t>((static_cast<int64_t>(m_y) + stepY) >> 16) >> s;
  // Without a state the object just halts at a refused step. With one, OnBlocked also sets a wait
  // before the retry.
  if (m_state == MAP_STATE_NONE) {
    if (!st.CanStep(cx, cy, nx, ny, GetWalkClass(), m_footprint)) {
      m_velX = m_velY = 0;
      m_pathActive = 0;
      MarkFootprint();
      return;
    }
  } else if (st.IsStepBlocked(cx, cy, nx, ny, m_footprint)) {
    MarkFootprint();
    OnBlocked();
    return;
  }
  m_x = static_cast<int32_t>(static_cast<uint32_t>(m_x) + static_cast<uint32_t>(stepX));
  m_y = static_cast<int32_t>(static_cast<uint32_t>(m_y) + static_cast<uint32_t>(stepY));
  m_z = static_cast<int32_t>(static_cast<uint32_t>(m_z) + static_cast<uint32_t>(m_velZ));
  UpdateSize();

  const bool follower = m_route && (m_route->m_class & 1);
  const int32_t region = st.FindRegionAt(CellX(), CellY(), m_footprint);
  if (region == 0 || (m_flags & SPR_NO_HIT)) {
    if (follower) m_lastRegion = 0;
  } else if (follower && region != m_lastRegion) {
    m_lastRegion = region;
    RunRegionEvents(region, 1);
  }
  // Tested before the footprint is marked again, or the object's own cells could count as taken.
  // PlanPath falls back on this position.
  if (FootprintFreeAt(m_x, m_y)) {
    m_lastFreeX = m_x;
    m_lastFreeY = m_y;
  }
  MarkFootprint();
  if (arrived && m_lastStep != 0) {
    m_pathActive = 1;
    m_waypointMisses = 2;
  }
}
