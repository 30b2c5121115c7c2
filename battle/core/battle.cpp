// The battle object and its loop.
#include "battle/core/battle.h"

#include "battle/battle.h"
#include "battle/commands/battle_commands.h"
#include "battle/core/battle_camera.h"
#include "battle/core/battlefield.h"
#include "battle/core/handover.h"
#include "battle/units/battle_unit.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_manager.h"

CBattle* g_currentBattle = nullptr;

namespace {
// Light colour words: byte 1 red, byte 2 green, byte 3 blue.
uint32_t light_colour(uint32_t r, uint32_t g, uint32_t b) { return r << 8 | g << 16 | b << 24; }
}  // namespace

CBattle::CBattle() {
  g_currentBattle = this;
  m_display = g_battleDisplay;
  m_renderer = g_battleRenderer;
  m_sceneManager = g_sceneManager;
  m_mouseButtons = g_battleMouse.buttons;
  m_keys = g_battleKeys;
  m_assets.Attach(m_renderer, m_sceneManager);
  m_field = new CBattleField(this);
  if (m_sceneManager) m_scene = m_sceneManager->CreateScene();
  m_camera = new CBattleCamera(this);
  m_camera->m_locked = 1;
  m_camera->SetPosition(0, 300, 400);
  m_camera->LookAt(0, 100, 0);
  if (m_scene) {
    m_scene->AddLight(LIGHT_AMBIENT, light_colour(127, 127, 127), 0);
    m_pointLight = m_scene->AddLight(LIGHT_POINT, light_colour(207, 207, 207), 0);
    if (m_pointLight) m_pointLight->Move(0, 2000, 0);
  }
  RegisterBattleCommands();
}

CBattle::~CBattle() {
  delete m_camera;
  m_camera = nullptr;
  if (m_scene && m_sceneManager) m_sceneManager->DestroyScene(m_scene);
  m_scene = nullptr;
  delete m_field;
  m_field = nullptr;
  if (g_currentBattle == this) g_currentBattle = nullptr;
}
bool CBattle::Run(BattleSetup*) { return false; }
bool CBattle::Load(BattleSetup* setup) {
  m_setup = setup;
  return true;
}
void CBattle::End() {}
void CBattle::Update() {}
void CBattle::Render() {}
void CBattle::QueueTurn(CBattleUnit*) {}
void CBattle::RemoveFromTurnQueue(CBattleUnit*) {}
CBattleUnit* CBattle::AddMonster(int32_t) { return nullptr; }
CBattleUnit* CBattle::GetUnit(int32_t unitSlot) const {
  if (unitSlot < 0 || unitSlot >= kBattleUnitSlots) return nullptr;
  return dynamic_cast<CBattleUnit*>(GetObject(m_unitSlots[unitSlot]));
}
CBattleHost* CBattle::Host() const {
  return m_setup && m_setup->gameWindow ? m_setup->gameWindow : GetBattleHost();
}
