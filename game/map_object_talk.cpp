// Map objects: talking, activating, region events, map clicks, and the
// update with its patrols, fades, retries and view follow.
//
// An object's Activate may run scripts at once, and a script may remove
// objects (this one too) or change the stage. After every such call the
// object looks itself up by handle and returns at once when it is gone.
#include <cstdio>
#include <cstring>

#include "engine/input/input.h"
#include "engine/objdef/objdef.h"
#include "engine/script/script_sched.h"
#include "engine/timing/random.h"
#include "game/accessors.h"
#include "game/input_record.h"
#include "game/map_object.h"
#include "game/path.h"
#include "game/route.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "game/world.h"

// ---- without the game-play process ---------------------------------------

bool CMapObjectHost::OpenTalk(int32_t) { return false; }
// With this answer StepPatrol releases a held object on its next update, unless the object's
// m_defId is 0.
int32_t CMapObjectHost::DialogueRole() { return 0; }
void CMapObjectHost::BeginLeaderScene() {}

namespace {
CMapObjectHost g_defaultHost;
CMapObjectHost* g_host = nullptr;

// Tells whether the object survived a call that may have run scripts. self is only compared, never
// dereferenced, so it may already dangle; for the same reason the caller must copy its handle
// before the call.
bool StillThere(uint32_t handle, const CMapObject* self) {
  CSpriteList* list = GetSpriteList();
  // An object outside the map's list has nobody to remove it.
  if (!list || handle == 0) return true;
  return list->Find(handle) == self;
}
}  // namespace

// Never null, so the callers use the result without a check. Setting a null host brings the
// default one back.
CMapObjectHost* map_object_host() { return g_host ? g_host : &g_defaultHost; }
void map_object_set_host(CMapObjectHost* host) { g_host = host; }

CSprite* CMapObject::FindOnMap(uint32_t handle) const {
  CSpriteList* list = GetSpriteList();
  return list ? list->Find(handle) : nullptr;
}

// ---- reach and approach ------------------------------------------------------

namespace {
// A range of cells with both ends included.
struct Box {
  int32_t x0, x1, y0, y1;
};
// An odd size is centred on its cell. An even one has no middle cell and leans to lower x and
// higher y: size 2 with half 1 at cell (10, 10) covers x 9 to 10 and y 10 to 11.
Box ReachBox(int32_t cx, int32_t cy, int32_t n, int32_t half) {
  if (n & 1) return {cx - half, cx + half, cy - half, cy + half};
  return {cx - half, cx + half - 1, cy - half + 1, cy + half};
}
}  // namespace

// Overlaps this object's footprint with the other's, widened by r cells on each side. Two objects
// of footprint 1 with r 1 are in reach when their cells touch, diagonals included: at cell x 10
// against 11 the widened box is 10 to 12, against 12 it is 11 to 13 and misses. x and y are fixed
// point, m is the other's footprint.
bool CMapObject::InReach(int32_t x, int32_t y, int32_t m, int32_t r) const {
  if (!m_stage) return false;
  const int32_t s = m_stage->m_cellShift;
  const int32_t n = m_footprint;
  const Box own = ReachBox(CellX(), CellY(), n, n / 2);
  const Box other = ReachBox((x >> 16) >> s, (y >> 16) >> s, m, m / 2 + r);
  return own.x0 <= other.x1 && other.x0 <= own.x1 && own.y0 <= other.y1 && other.y0 <= own.y1;
}

// Finds the standable cell nearest to this object on the rim of a rectangle around the target. x
// and y are map pixels, read as the target and overwritten with the choice. On a 0 return they may
// already be snapped to the target's cell, and the callers here go on with that point.
int32_t CMapObject::PickApproachPoint(int32_t& x, int32_t& y, int32_t m, int32_t r) {
  if (!m_stage) return 0;
  const int32_t s = m_stage->m_cellShift;
  const int32_t c = 1 << s;
  const int32_t n = FootprintAt(y);
  const int32_t cellX = x >> s, cellY = y >> s;
  if (n & 1) {
    // An odd footprint aims at the cell's middle, an even one at its corner. With 16-pixel cells,
    // x 37 lies in cell 2 and becomes 39 or 32.
    x = (cellX << s) + c / 2 - 1;
    y = (cellY << s) + c / 2 - 1;
  } else {
    x = cellX << s;
    y = ((cellY + 1) << s) - 1;
  }
  // Distances from the target to the rim, in pixels. For footprints n and m of 1, r 1 and 16-pixel
  // cells, a and b are 16 and h, k and g are 0, so the rim is the eight cells around the target.
  // Even sizes shift it just as ReachBox does.
  const int64_t a = static_cast<int64_t>((n + 1) / 2) * c;
  const int64_t b = a + ((n & 1) ? 0 : c);
  const int64_t h = (static_cast<int64_t>(m / 2) - ((m & 1) ? 0 : 1)) * c;
  const int64_t k = (static_cast<int64_t>(r) - 1) * c;
  const int64_t g = static_cast<int64_t>(m / 2) * c;
  const int64_t left = x - a - g - k, top = y + a + g + k, right = x + h + b + k, bottom = y - h - b - k;
  // A reach from a script could make the box enormous; one of a few hundred
  // cells across is more than any approach needs.
  if (right - left > 512LL * c || top - bottom > 512LL * c || right < left || top < bottom) return 0;
  // The object's own cells must not count as occupied during the search. Every way out from here
  // has to pass MarkFootprint again, which is why the size check returns before this point.
  ReleaseFootprint();
  bool found = false;
  int64_t best = 0, bx = x, by = y;
  const int64_t ox = m_x >> 16, oy = m_y >> 16;
  for (int64_t py = top; py >= bottom; py -= c) {
    const bool edgeRow = py == top || py - c < bottom;
    for (int64_t px = left; px <= right; px += c) {
      const bool edgeCol = px == left || px + c > right;
      if (!edgeRow && !edgeCol) continue;
      // Points off the low edges, or too large for the 32-bit casts below, are skipped.
      if (px < 0 || py < 0 || px > INT32_MAX || py > INT32_MAX) continue;
      if (!m_stage->CanStandAt(static_cast<int32_t>(px) >> s, static_cast<int32_t>(py) >> s, GetWalkClass(), n)) continue;
      // Squared distance is enough for comparing. The strict test keeps the first of equal
      // candidates, searching from high y to low and from left to right.
      const int64_t d = (px - ox) * (px - ox) + (py - oy) * (py - oy);
      if (!found || d < best) {
        found = true;
        best = d;
        bx = px;
        by = py;
      }
    }
  }
  MarkFootprint();
  if (!found) return 0;
  x = static_cast<int32_t>(bx);
  y = static_cast<int32_t>(by);
  return 1;
}

// ---- talking ----------------------------------------------------------------

void CMapObject::TalkPose() {
  if (m_flags & SPR_NO_TALK_TURN) return;
  // Definitions without a "Talk" sprite, and objects without a definition, fall back to "Wait".
  SetAction(m_def && objdef_sprite_id(m_def, "Talk") ? "Talk" : "Wait");
}

void CMapObject::StartTalk(uint32_t) {
  // Holding the object suspends its patrol, its retries and its map clicks until StepPatrol sees
  // that the dialogue role is no longer this one.
  m_held = 1;
  if (!(m_flags & SPR_NO_TALK_TURN)) {
    SetAction("Wait");
    m_velX = m_velY = 0;
    m_pathActive = 0;
  }
  map_object_host()->OpenTalk(m_defId);
  char name[32];
  // Definition 7 calls "object007Talk" with 7 as its argument. The script is called whatever
  // OpenTalk answered.
  std::snprintf(name, sizeof name, "object%03dTalk", m_defId);
  scr_call_by_name(0, name, {m_defId});
}

// True when a talk was started. False means either out of reach or target gone; in the second case
// Stop has been called, and StepState tells the two apart by m_state.
bool CMapObject::TryTalk(uint32_t handle) {
  // Only a map object has the map fields a talk reads.
  CMapObject* other = AsMapObject(FindOnMap(handle));
  if (!other) {
    Stop();
    return false;
  }
  // An activatable target is talked to without a reach test, and neither side is turned.
  if (other->m_mapFlags & MAP_ACTIVATABLE) {
    other->StartTalk(m_handle);
    return true;
  }
  const int32_t r = (m_footprint + other->m_footprint + 1) / 2;
  if (!InReach(other->m_x, other->m_y, other->m_footprint, r)) return false;
  Stop();
  m_facing = GetFacingAngle(m_x >> 16, m_y >> 16, other->m_x >> 16, other->m_y >> 16);
  // Turns the other by half a circle to face this object. Facing 0x400000 wraps to 0xFFC00000 and
  // is masked to 0xC00000; unsigned arithmetic keeps the wrap defined.
  if (!(other->m_flags & SPR_NO_TALK_TURN))
    other->m_facing = static_cast<int32_t>((static_cast<uint32_t>(m_facing) - 0x800000u) & 0xFF0000u);
  other->StartTalk(m_handle);
  // The poses follow StartTalk because it may set the other to "Wait", which would undo a "Talk"
  // pose chosen earlier.
  TalkPose();
  other->TalkPose();
  return true;
}

// Sets out for the approach point (x, y) of the object behind handle, in the
// given state; nothing when the object already stands in that cell. While
// another object searched this update, the search waits for the next one.
void CMapObject::ApproachFor(int32_t state, uint32_t handle, int32_t x, int32_t y) {
  const int32_t s = m_stage->m_cellShift;
  if ((x >> s) == CellX() && (y >> s) == CellY()) return;
  // State and target are stored before the search, since StepRetry repeats the order from these
  // fields alone.
  m_state = state;
  m_targetHandle = handle;
  m_targetX = x;
  m_targetY = y;
  if (GetPathSearchFlag()) {
    // A timer of 1 runs out at the next StepRetry.
    m_retryTimer = 1;
    return;
  }
  if (PlanPath(x, y)) {
    SetAction("Walk");
    m_failedTries = 0;
    return;
  }
  SearchFailed(false);
}

void CMapObject::WalkToAndTalk(uint32_t handle) {
  // A talk that can start at once needs no path, and after it this method touches no member.
  if (m_lock || TryTalk(handle)) return;
  CMapObject* other = AsMapObject(FindOnMap(handle));
  if (!other || !m_stage) return;
  m_reach = (m_footprint + other->m_footprint + 1) / 2;
  int32_t x = other->m_x >> 16, y = other->m_y >> 16;
  // The result is not needed: if no cell is free, the snapped point of the target's own cell goes
  // to the path search instead.
  PickApproachPoint(x, y, other->m_footprint, m_reach);
  ApproachFor(MAP_STATE_TALK, handle, x, y);
}

// ---- activating -------------------------------------------------------------

bool CMapObject::TryActivate(uint32_t handle) {
  CSprite* other = FindOnMap(handle);
  if (!other) {
    Stop();
    return false;
  }
  // Any sprite can be activated, not just map objects; one without a footprint counts as size 0.
  const CMapObject* mo = AsMapObject(other);
  const int32_t m = mo ? mo->m_footprint : 0;
  if (!InReach(other->m_x, other->m_y, m, (m_footprint + m + 1) / 2)) return false;
  // Stopping comes first because Activate may run a script that removes this object. Nothing after
  // that call may touch a member.
  Stop();
  other->Activate(this);
  return true;
}

void CMapObject::WalkToAndActivate(uint32_t handle) {
  if (m_lock) return;
  const uint32_t self = m_handle;
  if (TryActivate(handle)) return;
  if (!StillThere(self, this)) return;
  CSprite* other = FindOnMap(handle);
  if (!other || !m_stage) {
    // Clearing the state keeps StepRetry from repeating an order whose target no longer exists.
    m_state = MAP_STATE_NONE;
    m_targetHandle = 0;
    return;
  }
  const CMapObject* mo = AsMapObject(other);
  const int32_t m = mo ? mo->m_footprint : 0;
  // Kept in the object because StepState tests the arrival against this same reach.
  m_reach = (m + FootprintAt(other->m_y >> 16) + 1) / 2;
  int32_t x = other->m_x >> 16, y = other->m_y >> 16;
  PickApproachPoint(x, y, 0, m_reach);
  ApproachFor(MAP_STATE_ACTIVATE, handle, x, y);
}

// ---- regions and clicks -----------------------------------------------------

void CMapObject::RunRegionEvents(int32_t region, int32_t kind) {
  if (!m_stage) return;
  CEventList* list = m_stage->GetEventList(region);
  if (!list) return;
  for (size_t i = 0; i < list->Count(); ++i) {
    const EventRecord r = list->Record(i);
    // One region can hold events of several kinds; number 12 of the wanted kind calls
    // "DefaultEvent012" with the record's five arguments.
    if (r.kind != kind) continue;
    char name[32];
    std::snprintf(name, sizeof name, "DefaultEvent%03d", r.number);
    scr_call_by_name(0, name, r.args, 5);
  }
}

void CMapObject::OnMapClick(int32_t x, int32_t y, uint32_t handle, const InputRecord* input) {
  if (m_held || !m_stage || !input) return;
  const int32_t mx = x + m_stage->GetViewX();
  // The reverse of the flip used for drawing: with map height 480, view y 100 and a click at y 50,
  // the map row is 480 - 150 - 1 = 329.
  const int32_t my = m_stage->GetMapHeight() - (y + m_stage->GetViewY()) - 1;
  m_failedTries = 0;
  if (handle) {
    // A click on an object never turns into a walk to the ground behind it, even when the object
    // can be neither talked to nor activated. Talking goes before activating.
    if (!(input->mouseBits & INPUT_MOUSE_LEFT_DOWN)) return;
    const CMapObject* other = AsMapObject(FindOnMap(handle));
    if (!other) return;
    if (other->m_mapFlags & MAP_TALKABLE)
      WalkToAndTalk(handle);
    else if (other->m_mapFlags & MAP_ACTIVATABLE)
      WalkToAndActivate(handle);
    return;
  }
  // With path steps present only the repeat bit sets a new goal; otherwise the object must be
  // standing and the plain button bit is enough.
  if (m_path && m_path->GetStepCount() > 0) {
    if (input->mouseBits & INPUT_MOUSE_LEFT_REPEAT) WalkTo(mx, my);
  } else if (IsStanding() && (input->mouseBits & INPUT_MOUSE_LEFT)) {
    WalkTo(mx, my);
  }
}

// ---- the update -------------------------------------------------------------

void CMapObject::StepPatrol() {
  if (m_held) {
    // The hold ends here, but the patrol itself resumes only with the next update.
    if (map_object_host()->DialogueRole() != m_defId) m_held = 0;
    return;
  }
  CRoute* r = m_route;
  if (!r || r->m_class != kRouteClassWithPoints || r->m_count <= 0 || !m_stage) return;
  if (!m_stage->IsNearView(m_x, m_y) || !IsStanding()) return;
  // m_state is the pause left, counted only while standing near the view. A pause of 3 returns
  // twice and moves on in the third such update.
  if (r->m_state > 0) --r->m_state;
  if (r->m_state > 0) return;
  // The index is wrapped here rather than when it is advanced, so m_current may equal m_count
  // between updates.
  if (r->m_current >= r->m_count || r->m_current < 0) r->m_current = 0;
  const int32_t i = r->m_current;
  const int32_t s = m_stage->m_cellShift;
  switch (r->m_mode) {
    case 0:
      WalkTo(r->m_first[i], r->m_second[i]);
      break;
    case 1: {
      // The point's value is the radius in cells of the walk around the start.
      const int32_t radius = r->m_first[i] < 0 ? 0 : r->m_first[i];
      int64_t off[2];
      for (int64_t& o : off) {
        // The bound is radius + 1, so a radius of 0 still gives a valid range. Each axis draws its
        // own distance and then its own sign.
        o = static_cast<int64_t>(rand_range(static_cast<uint32_t>(radius) + 1) + 1) << s;
        if (rand_next() & 1) o = -o;
      }
      // Measured from the start position, not the current one, so repeated walks do not drift
      // away.
      m_wanderX = static_cast<int32_t>(m_startX + off[0]);
      m_wanderY = static_cast<int32_t>(m_startY + off[1]);
      WalkTo(m_wanderX, m_wanderY);
      break;
    }
    case 2: {
      // Here the point's value names another object, and the walk goes to where it stands now. If
      // it is not found there is no walk, but the pause and the advance below still happen.
      int32_t index = m_stage->FindObjectIndex(static_cast<uint32_t>(r->m_first[i]));
      if (index >= 0) {
        if (const CSprite* t = FindOnMap(m_stage->GetObjectHandle(index))) {
          m_wanderX = t->m_x >> 16;
          m_wanderY = t->m_y >> 16;
          WalkTo(m_wanderX, m_wanderY);
        }
      }
      break;
    }
    default:
      break;
  }
  // The pause is set as the walk begins, but the standing test above keeps it from running down on
  // the way.
  r->m_state = r->m_third[i];
  r->m_current = i + 1;
}

// True means the object has been removed, and the caller must return without touching it.
bool CMapObject::StepFade() {
  const bool walker = m_route && (m_route->m_class & 1);
  // Steps in at the last count, before StepEffect would finish the fade in the ordinary way.
  if (m_effectKind == SPR_EFFECT_FADE_OUT && walker && m_effectCount <= 1) {
    // The party's walker does not just vanish: the scene goes dark with it
    // until a script brings the map back.
    m_effectCount = 0;
    m_effectKind = 0;
    m_alpha = 0;
    if (m_stage) m_stage->ScrollTo((m_x >> 16) - m_viewOffsetX, (m_y >> 16) + m_viewOffsetY);
    map_object_host()->BeginLeaderScene();
    CWorld* world = GetWorld();
    // The leader is removed through the world, which holds its handle; any other walker goes
    // straight from the sprite list.
    if (world && world->GetLeaderHandle() == m_handle) {
      world->RemoveLeader();
    } else if (CSpriteList* list = GetSpriteList()) {
      list->Remove(m_handle);
    }
    return true;
  }
  return StepEffect(GetSpriteList(), false);
}

void CMapObject::StepRetry() {
  if (m_held || m_retryTimer <= 0) return;
  if (--m_retryTimer > 0) return;
  // Another search has used this update, so the order waits one more.
  if (GetPathSearchFlag()) {
    m_retryTimer = 1;
    return;
  }
  // Each order is issued again in full from the stored target, so a target that has moved is
  // looked up at its new place.
  switch (m_state) {
    case MAP_STATE_WALK: WalkTo(m_targetX, m_targetY); break;
    case MAP_STATE_TALK: WalkToAndTalk(m_targetHandle); break;
    case MAP_STATE_ACTIVATE: WalkToAndActivate(m_targetHandle); break;
    case MAP_STATE_REGION: WalkToRegion(m_targetRegion, m_targetX, m_targetY); break;
    default: break;
  }
}

void CMapObject::StepState() {
  if (!m_pathActive) return;
  bool got = false;
  int32_t d = 0;
  switch (m_state) {
    case MAP_STATE_WALK:
      FetchWaypoint(&got, &d);
      // A waypoint with d 0 ends the walk. A miss is tolerated until the counter runs out: with
      // m_waypointMisses at 3, the third miss stops the object.
      if (got && d == 0) {
        Stop();
      } else if (!got && --m_waypointMisses < 1) {
        Stop();
      }
      break;
    case MAP_STATE_TALK:
      // Tried on each update, so the talk starts as soon as the target is in reach, not at the end
      // of the path.
      if (TryTalk(m_targetHandle)) break;
      if (m_state != MAP_STATE_TALK) break;  // the target is gone
      FetchWaypoint(&got, &d);
      // The path ended without reaching the target, for instance because it walked off, so the
      // approach is planned anew.
      if (!got || d == 0) {
        SetAction("Wait");
        m_velX = m_velY = 0;
        m_pathActive = 0;
        WalkToAndTalk(m_targetHandle);
      }
      break;
    case MAP_STATE_ACTIVATE: {
      CSprite* other = FindOnMap(m_targetHandle);
      if (!other) {
        Stop();
        break;
      }
      const CMapObject* mo = AsMapObject(other);
      if (InReach(other->m_x, other->m_y, mo ? mo->m_footprint : 0, m_reach)) {
        Stop();
        other->Activate(this);
        break;
      }
      FetchWaypoint(&got, &d);
      if (!got) {
        SetAction("Wait");
        m_velX = m_velY = 0;
        m_pathActive = 0;
      }
      break;
    }
    case MAP_STATE_REGION:
      FetchWaypoint(&got, &d);
      if (!got || d == 0) {
        m_prevState = m_state;
        // Cleared before the events run, so that a new order given by a script is not wiped out
        // afterwards.
        m_state = MAP_STATE_NONE;
        RunRegionEvents(m_targetRegion, 4);
      }
      break;
    default:
      break;
  }
}

void CMapObject::StepAirborne() {
  if (!(m_flags & SPR_AIRBORNE)) return;
  // On the ground, height and fall speed are both zeroed, so gravity does not build up while
  // standing. The airborne flag stays set.
  if (m_z < 1) {
    m_z = 0;
    m_velZ = 0;
  } else {
    m_velZ = static_cast<int32_t>(static_cast<uint32_t>(m_velZ) - static_cast<uint32_t>(m_gravity));
  }
}

void CMapObject::StepViewFollow() {
  if (!m_viewFollows || !m_stage) return;
  // The view rises by only three quarters of the height: 40 pixels up moves it by 30.
  m_stage->ScrollTo((m_x >> 16) - m_viewOffsetX, (m_y >> 16) + (m_z >> 16) * 3 / 4 + m_viewOffsetY);
}

void CMapObject::StepAnimation() {
  const int32_t r = AdvanceFrame();
  if (r == -1) {
    char action[kSpriteActionSize];
    // The name is copied so that PlayOnce does not read from the object's own action buffer while
    // setting a new one.
    std::memcpy(action, m_action, sizeof action);
    PlayOnce(action);
    std::memset(m_oneShot, 0, sizeof m_oneShot);
  } else if (r == 0) {
    SetAction("Wait");
  }
  if (m_flags & SPR_HIGHLIGHTED) PulseOutline();
}

// Returns 0 when the object is gone, 1 otherwise. The handle is copied first because the steps up
// to StepState may run scripts that remove the object; each is followed by a check before any
// member is used again. A new step that can run scripts needs the same check. Movement precedes
// the view follow, so the view uses this update's position.
int32_t CMapObject::Update(const InputRecord*) {
  const uint32_t self = m_handle;
  StepPatrol();
  if (!StillThere(self, this)) return 0;
  if (StepFade()) return 0;  // removed: this is gone
  StepRetry();
  if (!StillThere(self, this)) return 0;
  StepState();
  if (!StillThere(self, this)) return 0;
  StepMovement();
  StepAirborne();
  StepViewFollow();
  StepAnimation();
  return 1;
}
