// The battle object and its loop.
#include "battle/core/battle.h"

#include "battle/battle.h"
#include "battle/units/battle_unit.h"

CBattle* g_currentBattle = nullptr;

CBattle::CBattle() { g_currentBattle = this; }
CBattle::~CBattle() {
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
