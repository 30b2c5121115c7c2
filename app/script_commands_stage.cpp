// Script commands on the current stage: its keyed objects and markers read
// through cursors shared by every script, gateways and stage changes, the
// freeze of the map, scene changes, and Assert.
#include <algorithm>
#include <cstdint>

#include "app/game_play_process.h"
#include "app/script_commands_map.h"
#include "engine/core/error.h"
#include "game/accessors.h"
#include "game/map_object_kinds.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "game/world.h"

void ResetStandPoint();

namespace {

constexpr int32_t kGatewayEncounterCountdown = 65535;

int32_t g_objectCursor = -1;
int32_t g_markerCursor = -1;
int32_t g_markerX = 0, g_markerY = 0;

CStage* Stage() { return GetCurrentMap(); }

int32_t FindTagged(int32_t key) {
  CStage* s = Stage();
  g_objectCursor = s ? s->FindObjectIndex(static_cast<uint32_t>(key)) : -1;
  return g_objectCursor;
}
int32_t NextTagged() {
  CStage* s = Stage();
  if (g_objectCursor == -1) return 0;
  if (!s) {
    g_objectCursor = -1;
    return 0;
  }
  return static_cast<int32_t>(s->GetObjectHandle(g_objectCursor));
}
int32_t GetTagged(int32_t key) {
  CStage* s = Stage();
  if (!s) return 0;
  int32_t i = s->FindObjectIndex(static_cast<uint32_t>(key));
  return i < 0 ? 0 : static_cast<int32_t>(s->GetObjectHandle(i));
}
int32_t FindMarker(int32_t code) {
  CStage* s = Stage();
  g_markerCursor = s ? s->FindMarker(static_cast<uint32_t>(code)) : -1;
  return g_markerCursor;
}
int32_t NextMarker() {
  CStage* s = Stage();
  if (g_markerCursor == -1) return -1;
  const StageMarker* m = s ? s->GetMarker(g_markerCursor) : nullptr;
  if (!m) {
    g_markerCursor = -1;
    return -1;
  }
  const int32_t shift = s->m_cellShift;
  g_markerX = static_cast<int32_t>(static_cast<uint32_t>(m->column) << shift);
  g_markerY = static_cast<int32_t>((static_cast<uint32_t>(m->y) + 1u) << shift) - 1;
  return g_markerCursor;
}
int32_t MarkerX() { return g_markerX; }
int32_t MarkerY() { return g_markerY; }
int32_t StageQuery(int32_t, int32_t, int32_t) { return 0; }

// A gateway number outside the stage's gateways names none: the process
// starts nothing for it.
void UseGateway(int32_t n) {
  if (g_gamePlayProcess) g_gamePlayProcess->UseGateway(n);
  CWorld* w = GetWorld();
  if (auto* leader = dynamic_cast<CPlayerObject*>(w ? w->GetLeader() : nullptr))
    leader->SetEncounterCountdown(kGatewayEncounterCountdown);
}
void ChangeStage(int32_t stage, int32_t key) {
  if (g_gamePlayProcess) g_gamePlayProcess->RequestStageChange(stage, key);
}
// The fade-out lasts 32 updates and the script's extra ones, which must
// leave that count a number.
void UseGatewayDelayed(int32_t n, int32_t extra) {
  if (g_gamePlayProcess) g_gamePlayProcess->UseGatewayDelayed(n, std::clamp(extra, 0, INT32_MAX - 32));
}
// The stage's own script (its enter function, an object's Init, a default
// event) may be what calls this: the stage and its module are replaced at
// the update's safe point, after that script has returned. 1 when the world
// is there to take the request.
int32_t LoadStage(int32_t stage) {
  if (!GetWorld()) return 0;
  game_defer([stage] {
    if (CWorld* w = GetWorld()) w->EnterStage(stage, 1);
  });
  return 1;
}
void FreezeMap() { if (g_gamePlayProcess) g_gamePlayProcess->FreezeMap(); }
void UnfreezeMap() { if (g_gamePlayProcess) g_gamePlayProcess->UnfreezeMap(); }
// As LoadStage: what runs the calling script may be among what goes.
void ClearMap() {
  game_defer([] {
    CWorld* w = GetWorld();
    if (w) w->RemoveLeader();
    if (CSpriteList* list = GetSpriteList()) list->Clear();
    if (w) w->DeleteStage();
  });
}
void BeginSceneChange(int32_t) {
  if (g_gamePlayProcess) g_gamePlayProcess->SetStageChange(STAGE_CHANGE_SCENE, g_gamePlayProcess->GetStageChangeTimer());
}
// Any count below 1 ends the arrival in its first update.
void EndSceneChange(int32_t n) {
  if (g_gamePlayProcess) g_gamePlayProcess->SetStageChange(STAGE_CHANGE_SCENE_END, std::max(n, 0));
}
ScriptResult WaitSceneChange(CScriptThread*, const ScriptArg*, int32_t) {
  scr_wait(WAIT_SCENE_CHANGE, 0, {});
  return ScriptResult::None();
}
// The script's text is printed as it stands, never as a format.
int32_t Assert(int32_t condition, const char* text) {
  if (condition == 0) {
    dbg_printf("%s", text);
    dbg_printf("\n");
  }
  return condition;
}

}  // namespace

void ResetMapCommandState() {
  g_objectCursor = -1;
  g_markerCursor = -1;
  g_markerX = 0;
  g_markerY = 0;
  ResetStandPoint();
}

void RegisterStageCommands() {
  scr_register_native(384, scr_native<&UseGateway>);
  scr_register_native(385, scr_native<&ChangeStage>);
  scr_register_native(386, scr_native<&UseGatewayDelayed>);
  scr_register_native(387, scr_native<&LoadStage>);
  scr_register_native(388, scr_native<&FreezeMap>);
  scr_register_native(389, scr_native<&UnfreezeMap>);
  scr_register_native(390, scr_native<&ClearMap>);
  scr_register_native(393, scr_native<&FindTagged>);
  scr_register_native(394, scr_native<&NextTagged>);
  scr_register_native(395, scr_native<&GetTagged>);
  scr_register_native(396, scr_native<&FindMarker>);
  scr_register_native(397, scr_native<&NextMarker>);
  scr_register_native(398, scr_native<&MarkerX>);
  scr_register_native(399, scr_native<&MarkerY>);
  scr_register_native(400, scr_native<&BeginSceneChange>);
  scr_register_native(401, scr_native<&EndSceneChange>);
  scr_register_native(402, WaitSceneChange);
  scr_register_native(413, scr_native<&Assert>);
  scr_register_native(415, scr_native<&StageQuery>);
}
