// Script commands on map objects: walks by search or by given points, holds,
// talks and regions, the stand-point search, view follow and speed, and the
// world's leader and vehicles; and the registration of the map's three
// blocks of commands (256-418).
#include "app/script_commands_map.h"

#include <algorithm>

#include "game/accessors.h"
#include "game/map_object.h"
#include "game/map_object_kinds.h"
#include "game/path.h"
#include "game/sprite_list.h"
#include "game/world.h"

namespace {

// Shared by every script, as the commands that read them are.
int32_t g_standX = 0, g_standY = 0;

CMapObject* MapObj(int32_t h) { return ScriptMapObject(h); }
int32_t HandleOf(const CSprite* s) { return s ? static_cast<int32_t>(s->m_handle) : 0; }

int32_t WalkTo(int32_t o, int32_t x, int32_t y) {
  CMapObject* m = MapObj(o);
  if (!m) return 0;
  // A walk a script asks of the party's walker is never a run.
  if (dynamic_cast<CPlayerObject*>(m)) m->SetRun(false);
  return m->WalkTo(x, y);
}
void SetWalkTarget(int32_t o, int32_t x, int32_t y) {
  CMapObject* m = MapObj(o);
  if (!m) return;
  m->m_targetX = x;
  m->m_targetY = y;
  m->m_walkFlags[0] = 0;
  m->m_walkFlags[1] = 1;
  if (CAStarPath* p = m->GetPath()) {
    p->Clear();
    p->AddPoint(x, y);
  }
}
void AddWaypoint(int32_t o, int32_t x, int32_t y) {
  CMapObject* m = MapObj(o);
  if (m && m->GetPath()) m->GetPath()->AddPoint(x, y);
}
void StartWalk(int32_t o) {
  CMapObject* m = MapObj(o);
  if (!m) return;
  m->m_state = MAP_STATE_WALK;
  m->SetAction("Walk");
  m->m_pathActive = 1;
}
int32_t IsIdle(int32_t o) { CMapObject* m = MapObj(o); return m && m->IsIdle() ? 1 : 0; }
void Hold(int32_t o) { if (CMapObject* m = MapObj(o)) m->StopAndHold(); }
// A size or reach beyond a thousand cells finds nothing either way: the
// script's value is held to that before it is worked with.
int32_t FindStandPoint(int32_t o, int32_t size, int32_t reach) {
  CMapObject* m = MapObj(o);
  if (!m) return 0;
  size = std::clamp(size, -1024, 1024);
  reach = std::clamp(reach, -1024, 1024);
  int32_t x = m->m_x >> 16, y = m->m_y >> 16;
  const int32_t found = m->PickApproachPoint(x, y, size, reach);
  g_standX = x;
  g_standY = y;
  return found ? 1 : 0;
}
int32_t StandPointX() { return g_standX; }
int32_t StandPointY() { return g_standY; }
void SetWaypointHere(int32_t o, int32_t far) { if (CMapObject* m = MapObj(o)) m->SetWaypointHere(far == 1); }
void FollowWithView(int32_t o, int32_t on) { if (CMapObject* m = MapObj(o)) m->SetViewFollow(on != 0, 320, 285); }
void SetSpeed(int32_t o, float speed) { if (CMapObject* m = MapObj(o)) m->m_speed = ScriptToFixed(speed); }
void WalkToAndActivate(int32_t o, int32_t target) {
  if (CMapObject* m = MapObj(o)) m->WalkToAndActivate(static_cast<uint32_t>(target));
}
void WalkToRegion(int32_t o, int32_t region, int32_t x, int32_t y) {
  if (CMapObject* m = MapObj(o)) m->WalkToRegion(region, x, y);
}
int32_t GetLeader() {
  CWorld* w = GetWorld();
  return w ? HandleOf(w->GetLeader()) : 0;
}
void SetHeld(int32_t o, int32_t on) { if (CMapObject* m = MapObj(o)) m->m_held = on != 0 ? 1 : 0; }
void ClearHeld(int32_t o) { if (CMapObject* m = MapObj(o)) m->m_held = 0; }
void Release(int32_t o) { if (CMapObject* m = MapObj(o)) m->ReleaseHold(); }
float GetSpeed(int32_t o) {
  CMapObject* m = MapObj(o);
  return m ? static_cast<float>(m->m_speed) / 65536.0f : 0.0f;
}
int32_t GetVehicle1() {
  CWorld* w = GetWorld();
  return w ? HandleOf(w->GetVehicle(1)) : 0;
}
int32_t GetVehicle2() {
  CWorld* w = GetWorld();
  return w ? HandleOf(w->GetVehicle(2)) : 0;
}

}  // namespace

void ResetStandPoint() {
  g_standX = 0;
  g_standY = 0;
}

void RegisterMapObjectCommands() {
  scr_register_native(303, scr_native<&WalkTo>);
  scr_register_native(304, scr_native<&SetWalkTarget>);
  scr_register_native(305, scr_native<&AddWaypoint>);
  scr_register_native(306, scr_native<&StartWalk>);
  scr_register_native(307, scr_native<&IsIdle>);
  scr_register_native(308, scr_native<&Hold>);
  scr_register_native(313, scr_native<&FindStandPoint>);
  scr_register_native(314, scr_native<&StandPointX>);
  scr_register_native(315, scr_native<&StandPointY>);
  scr_register_native(317, scr_native<&SetWaypointHere>);
  scr_register_native(391, scr_native<&FollowWithView>);
  scr_register_native(392, scr_native<&SetSpeed>);
  scr_register_native(403, scr_native<&WalkToAndActivate>);
  scr_register_native(404, scr_native<&WalkToRegion>);
  scr_register_native(405, scr_native<&GetLeader>);
  scr_register_native(406, scr_native<&SetHeld>);
  scr_register_native(407, scr_native<&ClearHeld>);
  scr_register_native(410, scr_native<&Release>);
  scr_register_native(416, scr_native<&GetSpeed>);
  scr_register_native(417, scr_native<&GetVehicle1>);
  scr_register_native(418, scr_native<&GetVehicle2>);
}

void RegisterObjectCommands() {
  RegisterSpriteCommands();
  RegisterMapObjectCommands();
  RegisterStageCommands();
}
