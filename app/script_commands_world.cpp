// Commands of the world and stage state block.
#include "app/script_system.h"
#include "game/accessors.h"
#include "game/stage.h"
#include "game/world.h"

namespace {
CStage* Stage() {
  CWorld* world = GetWorld();
  return world ? world->GetStage() : nullptr;
}

// Outside 1 to the stage's gateway count there is no such gateway: 0.
int32_t GetGatewayKey(int32_t n) {
  CStage* stage = Stage();
  const StageGateway* g = stage ? stage->GetGateway(n) : nullptr;
  return g ? g->arrivalKey : 0;
}

// The world ignores flags outside 0 to 262143.
void SetStoryFlag(int32_t n, int32_t on) {
  if (CWorld* world = GetWorld()) world->SetFlag(n, on != 0);
}

int32_t GetStoryFlag(int32_t n) {
  CWorld* world = GetWorld();
  return world && world->GetFlag(n) ? 1 : 0;
}

template <int32_t Vehicle>
void SetVehicle(int32_t stage, float x, float y, float facing) {
  if (CWorld* world = GetWorld())
    world->SetVehicle(Vehicle, stage, ScriptToFixed(x), ScriptToFixed(y), ScriptToFixed(facing));
}

void SetPartyMode(int32_t mode, float x, float y) {
  if (CWorld* world = GetWorld()) world->SetPartyMode(mode, ScriptToFixed(x), ScriptToFixed(y));
}

// The scripts' word in the world is the leader form: the whole 32-bit value,
// saved with the world, where 1 has the walking leader use definition 2.
void SetWorldWord(int32_t value) {
  if (CWorld* world = GetWorld()) world->m_leaderForm = value;
}

int32_t GetWorldWord() {
  CWorld* world = GetWorld();
  return world ? world->m_leaderForm : 0;
}

int32_t GetPlayTime() {
  CWorld* world = GetWorld();
  return world ? world->m_clockSeconds : 0;
}

void SetEncounterArea(int32_t area) {
  if (CStage* stage = Stage()) stage->m_type = area;
}

int32_t GetEncounterArea() {
  CStage* stage = Stage();
  return stage ? stage->m_type : 0;
}
}  // namespace

void RegisterWorldCommands() {
  scr_register_native(27, scr_native<&GetGatewayKey>);
  scr_register_native(30, scr_native<&SetStoryFlag>);
  scr_register_native(31, scr_native<&GetStoryFlag>);
  scr_register_native(64, scr_native<&SetVehicle<1>>);
  scr_register_native(65, scr_native<&SetVehicle<2>>);
  scr_register_native(66, scr_native<&SetPartyMode>);
  scr_register_native(67, scr_native<&SetWorldWord>);
  scr_register_native(68, scr_native<&GetWorldWord>);
  scr_register_native(70, scr_native<&GetPlayTime>);
  scr_register_native(84, scr_native<&SetEncounterArea>);
  scr_register_native(85, scr_native<&GetEncounterArea>);
}
