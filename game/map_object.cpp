// Map objects: set-up, footprint, routes and the save chunk.
#include "game/map_object.h"

#include <cstdio>
#include <cstring>

#include "engine/core/error.h"
#include "engine/core/mem_exception.h"
#include "engine/objdef/objdef.h"
#include "game/object_data.h"
#include "game/path.h"
#include "game/route.h"
#include "game/save_file.h"
#include "game/sprite_list.h"
#include "game/stage.h"

namespace {
const char kModule[] = "MapObject";
}  // namespace

// Null in gives null out, so the result of a handle lookup can go straight in and only the result
// needs testing.
CMapObject* AsMapObject(CSprite* sprite) { return dynamic_cast<CMapObject*>(sprite); }
const CMapObject* AsMapObject(const CSprite* sprite) { return dynamic_cast<const CMapObject*>(sprite); }

CMapObject::CMapObject()
    : m_speed(0x18000), m_objDataSeq(0), m_mapFlags(0), m_held(0), m_path(nullptr), m_pathActive(0),
      m_waypointX(0), m_waypointY(0), m_lastStep(0), m_lastFreeX(0), m_lastFreeY(0), m_viewFollows(0),
      m_viewOffsetX(0), m_viewOffsetY(0), m_state(MAP_STATE_NONE), m_prevState(MAP_STATE_NONE),
      m_targetHandle(0), m_targetX(0), m_targetY(0), m_reserved1(0), m_targetRegion(0), m_reserved2(0),
      m_startX(0), m_startY(0), m_reserved3(0), m_wanderX(0), m_wanderY(0), m_reserved4{}, m_reserved5(0),
      m_reserved6{}, m_lock(0), m_walkFlags{}, m_retryTimer(0), m_footprint(0), m_footprintMask(0),
      m_ownsRoute(1), m_route(nullptr), m_reserved7(0), m_watched(0), m_reserved8(30), m_reserved9(0),
      m_lastRegion(0), m_failedTries(0), m_baseSizeX(0), m_baseSizeZ(0), m_baseSizeY(0), m_baseSpeed(0),
      m_waypointMisses(0), m_run(0), m_reach(2) {}

// The path finder always belongs to the object, the route only while m_ownsRoute is set. The cells
// marked on the stage are not given back here; OnRemove has to run for that.
CMapObject::~CMapObject() {
  delete m_path;
  if (m_ownsRoute) delete m_route;
}

// ---- footprint --------------------------------------------------------------

int32_t CMapObject::CellX() const { return m_stage ? (m_x >> 16) >> m_stage->m_cellShift : 0; }
// Whole pixels first, then cells: with a cell shift of 4, y = 100 << 16 becomes 100 and then row
// 6. Without a stage the cell is 0.
int32_t CMapObject::CellY() const { return m_stage ? (m_y >> 16) >> m_stage->m_cellShift : 0; }

// Cells per side, rounded up and at least 1. The shift by 15 instead of 16 doubles the scaled
// width: a base of 32 pixels at scale 0x10000 gives 64, which is 4 cells of 16 pixels. Without a
// base size or a stage the answer is 0.
int32_t CMapObject::FootprintAt(int32_t y) const {
  if (m_baseSizeX == 0 || !m_stage) return 0;
  const int64_t cell = int64_t{1} << m_stage->m_cellShift;
  const int64_t width = (static_cast<int64_t>(m_stage->GetScaleAt(y)) * (m_baseSizeX >> 16)) >> 15;
  int64_t n = (width + cell - 1) / cell;
  if (n < 1) n = 1;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// Works from the base sizes and never from the current ones, so repeated calls do not shrink or
// grow the object step by step. A base of 32 << 16 at scale 0x8000 gives 16 << 16 each time.
void CMapObject::UpdateSize() {
  m_footprint = FootprintAt(m_y >> 16);
  const int64_t scale = m_stage ? m_stage->GetScaleAt(m_y >> 16) : 0x10000;
  m_sizeX = static_cast<int32_t>((static_cast<int64_t>(m_baseSizeX) * scale) >> 16);
  m_sizeY = static_cast<int32_t>((static_cast<int64_t>(m_baseSizeY) * scale) >> 16);
  m_sizeZ = static_cast<int32_t>((static_cast<int64_t>(m_baseSizeZ) * scale) >> 16);
}

void CMapObject::MarkFootprint() {
  if (!m_stage) return;
  // Marks are taken back where they were made, wherever the object is then.
  ReleaseFootprint();
  // The cell and size are kept because the object may have moved or been resized by the time
  // ReleaseFootprint runs. The size is the one the last UpdateSize left in m_footprint.
  m_markedX = CellX();
  m_markedY = CellY();
  m_markedSize = m_footprint;
  m_footprintMask = 0;
  m_stage->MarkOccupied(m_markedX, m_markedY, m_markedSize, m_footprintMask);
}

// A mask of 0 means nothing is marked, so a second release does nothing and callers need not check
// first.
void CMapObject::ReleaseFootprint() {
  if (!m_stage || m_footprintMask == 0) return;
  m_stage->UnmarkOccupied(m_markedX, m_markedY, m_markedSize, m_footprintMask);
  m_footprintMask = 0;
}

// Takes the footprint size of the row asked about, not of the current one, since the depth scale
// differs from row to row.
bool CMapObject::FootprintFreeAt(int32_t x, int32_t y) const {
  if (!m_stage) return false;
  const int32_t s = m_stage->m_cellShift;
  return m_stage->CanStandAt((x >> 16) >> s, (y >> 16) >> s, GetWalkClass(), FootprintAt(y >> 16));
}

// ---- set-up -----------------------------------------------------------------

bool CMapObject::Init() {
  // A finder that is already there is kept, so a repeated call leaks none.
  if (!m_path) {
    try {
      m_path = new CAStarPath(0);
    } catch (CMemException*) {
      err_set_file(1, ERR_OUT_OF_MEMORY, 345, kModule);
      return false;
    }
  }
  // The base sizes must be taken before UpdateSize overwrites the current ones with scaled values.
  // Running this on sizes already scaled would scale them twice: at half scale 32 becomes 16, then
  // 8.
  m_baseSizeX = m_sizeX;
  m_baseSizeY = m_sizeY;
  m_baseSizeZ = m_sizeZ;
  UpdateSize();
  MarkFootprint();
  // Start and waypoint are whole pixels, while the position is 16.16.
  m_startX = m_waypointX = m_x >> 16;
  m_startY = m_waypointY = m_y >> 16;
  return true;
}

void CMapObject::SetPosition(int32_t x, int32_t y) {
  ReleaseFootprint();
  m_x = x;
  m_y = y;
  MarkFootprint();
  if (m_viewFollows && m_stage) m_stage->ScrollTo((x >> 16) - m_viewOffsetX, (y >> 16) + m_viewOffsetY);
}

// The last chance to give the cells back; marks left behind would stay on the stage without an
// object.
void CMapObject::OnRemove() { ReleaseFootprint(); }

// Puts the object on the asked cell or on a free one nearby. Its own cells are released first so
// that they do not count as taken in the search.
void CMapObject::PlaceAt(int32_t x, int32_t y) {
  ReleaseFootprint();
  if (!m_stage) {
    SetPosition(x, y);
    return;
  }
  const int32_t s = m_stage->m_cellShift;
  int32_t px = x >> 16, py = y >> 16;
  const int32_t n = FootprintAt(py);
  if (!m_stage->CanStandAt(px >> s, py >> s, GetWalkClass(), n)) m_stage->FindFreeSpot(px, py, GetWalkClass(), n, 11);
  // The position snaps to the left edge and the last row of the cell: with a shift of 4, pixel
  // (100, 100) lies in cell (6, 6) and becomes (96, 111). The shifts go through uint32_t because
  // shifting a negative signed value left is not defined in older C++.
  const int32_t cx = px >> s, cy = py >> s;
  const int32_t nx = static_cast<int32_t>(static_cast<uint32_t>(cx) << s);
  const int32_t ny = static_cast<int32_t>((static_cast<uint32_t>(cy + 1) << s) - 1);
  SetPosition(static_cast<int32_t>(static_cast<uint32_t>(nx) << 16), static_cast<int32_t>(static_cast<uint32_t>(ny) << 16));
}

// Turns the requested name into an animation the definition has. A running object in viewport 2
// asked for "Walk" tries "Run2", then "Run"; m_lastAction still becomes "Walk".
void CMapObject::SetAction(const char* name) {
  char want[kSpriteActionSize] = {};
  if (name) std::strncpy(want, name, sizeof want - 1);
  if (m_run && std::strcmp(want, "Walk") == 0) std::strcpy(want, "Run");
  if (!m_def) return;
  const int32_t viewport = m_stage ? m_stage->m_viewport : 1;
  char variant[kSpriteActionSize + 2] = {};
  const char* chosen = nullptr;
  if (viewport == 2 || viewport == 3) {
    std::snprintf(variant, sizeof variant, "%s%d", want, viewport);
    // A variant name too long for an action buffer counts as missing, and the plain name is tried.
    if (std::strlen(variant) < kSpriteActionSize && objdef_sprite_id(m_def, variant)) chosen = variant;
  }
  if (!chosen && objdef_sprite_id(m_def, want)) chosen = want;
  // With no matching animation both the current one and m_lastAction stay as they were.
  if (!chosen) return;
  CSprite::SetAction(chosen);
  // The requested name is the action the object is in; the animation may be
  // a viewport's variant of it.
  std::memset(m_lastAction, 0, sizeof m_lastAction);
  std::strncpy(m_lastAction, name ? name : "", sizeof m_lastAction - 1);
}

// The new base sizes are read between SetShape and UpdateSize, before scaling. The cells already
// marked stay as they are until the next MarkFootprint, and m_markedSize keeps their release
// correct.
void CMapObject::ReloadShape() {
  SetShape(m_defId);
  m_baseSizeX = m_sizeX;
  m_baseSizeY = m_sizeY;
  m_baseSizeZ = m_sizeZ;
  UpdateSize();
}

// Compares the requested name, so an object showing "Wait2" for its viewport still counts as idle.
bool CMapObject::IsIdle() const {
  return m_velX == 0 && m_velY == 0 && std::strncmp(m_lastAction, "Wait", sizeof m_lastAction) == 0;
}

// Looks at the animation actually playing, hence the viewport variants, and ignores the velocity.
bool CMapObject::IsStanding() const {
  return std::strcmp(m_action, "Wait") == 0 || std::strcmp(m_action, "Wait2") == 0 ||
         std::strcmp(m_action, "Wait3") == 0;
}

void CMapObject::SetViewFollow(bool on, int32_t offsetX, int32_t offsetY) {
  m_viewFollows = on ? 1 : 0;
  m_viewOffsetX = offsetX;
  m_viewOffsetY = offsetY;
}

void CMapObject::SetWaypointHere(bool far) {
  if (far) {
    m_waypointX = m_waypointY = -9999;
  } else {
    m_waypointX = m_x >> 16;
    m_waypointY = m_y >> 16;
  }
}

// The waypoints inside m_path are left alone; m_pathActive = 0 alone ends their use. A second call
// in a row overwrites m_prevState with none.
void CMapObject::Stop() {
  m_prevState = m_state;
  m_state = MAP_STATE_NONE;
  SetAction("Wait");
  m_velX = m_velY = 0;
  m_pathActive = 0;
}

// Goes further than Stop: the path is emptied and m_held stays set until ReleaseHold.
void CMapObject::StopAndHold() {
  SetAction("Wait");
  m_prevState = m_state;
  m_velX = m_velY = 0;
  m_pathActive = 0;
  m_state = MAP_STATE_NONE;
  if (m_path) m_path->Clear();
  m_held = 1;
}

// Lifts the hold only. The state before it is not resumed; a new command has to start the next
// walk.
void CMapObject::ReleaseHold() {
  m_held = 0;
  SetAction("Wait");
}

// ---- routes -----------------------------------------------------------------

namespace {

// The flags are added to those already set, so taking another record does not clear the flags of
// an earlier one. m_baseSpeed is what RestoreSpeed returns to.
void TakeRecordSpeed(CMapObject& o, const ObjDataRecord& r) {
  o.m_speed = r.speed;
  o.m_baseSpeed = r.speed;
  o.m_mapFlags |= static_cast<uint32_t>(r.flag);
}

// The first matching flag wins, talkable before red hover before activatable. With none of them
// set, an earlier highlight and m_hitTestable stay untouched.
void SetHighlight(CMapObject& o) {
  int32_t colour = -1;
  if (o.m_mapFlags & MAP_TALKABLE)
    colour = 2016;
  else if (o.m_mapFlags & MAP_RED_HOVER)
    colour = 63488;
  else if (o.m_mapFlags & MAP_ACTIVATABLE)
    colour = 31;
  if (colour < 0) return;
  o.m_highlightColour = colour;
  o.m_highlightStep = 0;
  o.m_hitTestable = 1;
}

}  // namespace

CRoute* CMapObject::SetRoute(int32_t sequence, bool owns) {
  m_ownsRoute = owns ? 1 : 0;
  m_objDataSeq = sequence;
  if (sequence == 0) return nullptr;
  if (const ObjDataRecord* r = FindObjData(sequence)) {
    // An existing route is refilled in place, so pointers to it stay valid.
    if (!m_route) m_route = new CRoute;
    m_route->m_class = r->classId;
    std::memcpy(m_route->m_name, r->name, sizeof m_route->m_name);
    // The copy takes the whole array, which may lack a terminator, so the last byte is forced to
    // 0.
    m_route->m_name[sizeof m_route->m_name - 1] = 0;
    m_route->m_id = sequence;
    if (r->classId & 0x41) TakeRecordSpeed(*this, *r);
    if (r->classId == kRouteClassWithPoints) {
      m_route->m_mode = r->paseoMode;
      // The count is held within 0 to kObjDataPoints, as it later bounds access to the arrays. All
      // points are copied whatever the count.
      const int32_t count = r->pointCount < 0 ? 0 : r->pointCount > kObjDataPoints ? kObjDataPoints : r->pointCount;
      m_route->m_count = count;
      for (int32_t i = 0; i < kObjDataPoints; ++i) {
        m_route->m_first[i] = r->first[i];
        m_route->m_second[i] = r->second[i];
        m_route->m_third[i] = r->third[i];
      }
      m_route->m_current = 0;
    }
  }
  // Comes after the record's flags were taken over, since those decide the colour.
  SetHighlight(*this);
  return m_route;
}

// Attaching the route already held changes only its ownership. A different route replaces the old
// one, which is deleted only if this object owned it.
void CMapObject::AttachRoute(CRoute* route, bool owns) {
  if (m_route && m_route != route && m_ownsRoute) delete m_route;
  m_route = route;
  m_ownsRoute = owns ? 1 : 0;
  if (route && (route->m_class & 0x41))
    if (const ObjDataRecord* r = FindObjData(route->m_id)) TakeRecordSpeed(*this, *r);
}

// ---- saving -----------------------------------------------------------------

bool CMapObject::SerializeBody(SaveSerializer& s) {
  // The order and width of these fields are the save format, shared by both directions; moving,
  // adding or dropping one makes existing saves unreadable.
  s.Field(m_speed);
  s.Field(m_objDataSeq);
  s.Field(m_mapFlags);
  s.Field(m_held);
  s.Field(m_pathActive);
  s.Field(m_waypointX);
  s.Field(m_waypointY);
  s.Field(m_lastStep);
  s.Field(m_lastFreeX);
  s.Field(m_lastFreeY);
  s.Field(m_viewFollows);
  s.Field(m_viewOffsetX);
  s.Field(m_viewOffsetY);
  s.Field(m_state);
  s.Field(m_prevState);
  s.Field(m_targetHandle);
  s.Field(m_targetX);
  s.Field(m_targetY);
  s.Field(m_reserved1);
  s.Field(m_reserved2);
  s.Field(m_startX);
  s.Field(m_startY);
  s.Field(m_reserved3);
  s.Field(m_wanderX);
  s.Field(m_wanderY);
  for (uint32_t& v : m_reserved4) s.Field(v);
  s.Field(m_reserved5);
  for (uint32_t& v : m_reserved6) s.Field(v);
  s.Field(m_lock);
  for (uint8_t& v : m_walkFlags) s.Field(v);
  s.Field(m_retryTimer);
  s.Field(m_footprint);
  // The 64-bit mask travels as two 32-bit words, low word first. A load reads them only to keep
  // its place in the file and then drops them.
  uint32_t mask[2] = {static_cast<uint32_t>(m_footprintMask), static_cast<uint32_t>(m_footprintMask >> 32)};
  s.Field(mask[0]);
  s.Field(mask[1]);
  s.Field(m_ownsRoute);

  bool made = true;
  uint32_t hasPath = m_path ? 1 : 0;
  s.Field(hasPath);
  if (s.loading()) {
    if (hasPath > 1) s.Fail();
    // Every map object walks by its own finder, whatever the flag said.
    if (!m_path) {
      try {
        m_path = new CAStarPath(0);
      } catch (CMemException*) {
        err_set_file(1, ERR_OUT_OF_MEMORY, 2146, kModule);
        s.Fail();
        made = false;
      }
    }
    if (hasPath == 1 && m_path) m_path->Serialize(s);
  } else if (m_path) {
    m_path->Serialize(s);
  }

  uint32_t hasRoute = m_route ? 1 : 0;
  s.Field(hasRoute);
  if (s.loading()) {
    CRoute* route = nullptr;
    if (hasRoute > 1) s.Fail();
    if (hasRoute == 1 && s.ok()) {
      try {
        route = new CRoute;
        route->Serialize(s);
      } catch (CMemException*) {
        err_set_file(1, ERR_OUT_OF_MEMORY, 2163, kModule);
        s.Fail();
        made = false;
      }
    }
    // A route read only in part is freed here, and null is attached in its place.
    if (!s.ok()) {
      delete route;
      route = nullptr;
    }
    // A route read from the save is the object's own until the world takes
    // it back as the leader's, so none is left without an owner.
    AttachRoute(route, route != nullptr || m_ownsRoute != 0);
  } else if (m_route) {
    m_route->Serialize(s);
  }

  s.Field(m_reserved7);
  s.Field(m_watched);
  s.Field(m_reserved8);
  s.Field(m_reserved9);
  s.Field(m_lastRegion);
  s.Bounded(m_failedTries, 0, 8);
  s.Field(m_baseSizeX);
  s.Field(m_baseSizeZ);
  s.Field(m_baseSizeY);
  s.Field(m_baseSpeed);
  s.Field(m_waypointMisses);
  s.Field(m_run);
  s.Field(m_reach);
  if (s.loading()) {
    // The marks of the saved session do not exist on this stage. A leftover mask would make the
    // MarkFootprint in Load first take back cells that were never marked.
    m_footprintMask = 0;
    // The footprint is as wide as the mask the stage keeps for it.
    if (m_footprint < 0 || m_footprint > CStage::kMaxBodyCells) m_footprint = 0;
  }
  return made && s.ok();
}

bool CMapObject::Save(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kSaving);
  s.Zeros(16);
  SerializeChunk(s);
  SerializeBody(s);
  return s.ok();
}

// Reads in the exact order Save writes: 16 bytes, the sprite's chunk, then the body. The cells are
// marked last, so a load that fails has marked nothing.
bool CMapObject::Load(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kLoading);
  s.Zeros(16);
  SerializeChunk(s);
  if (!s.ok()) return false;
  if (!SerializeBody(s)) return false;
  if (!m_def) return false;
  MarkFootprint();
  return true;
}
