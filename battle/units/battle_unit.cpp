#include "battle/units/battle_unit.h"

#include "battle/core/battle_handles.h"

const char* const kUnitActionNames[22] = {
    "Stand", "Walk",   "Attack1", "Attack1", "Attack2", "Attack3", "Attack4", "Attack5",
    "Defence", "Evade", "Hurt",   "Use",     "Throw",   "Use1",    "Die",     "Awake",
    "Sleep", "Dying",  "Recover", "Read",    "Attack6", "Attack7"};

CBattleUnit::CBattleUnit(CBattle* battle, int32_t type, int32_t unitNumber)
    : CBattleObject(battle), m_unitNumber(unitNumber), m_type(type) {}
CBattleUnit::~CBattleUnit() {}
void CBattleUnit::Update() {}
void CBattleUnit::StartTurn() {}
void CBattleUnit::BeginTurn() {}
void CBattleUnit::EndTurn() {}
void CBattleUnit::Defeat() {}
void CBattleUnit::Leave() {}
const char* CBattleUnit::GetName() { return ""; }
int32_t CBattleUnit::GetLevel() { return 0; }
int32_t CBattleUnit::GetExp() { return 0; }
int32_t CBattleUnit::GetMoney() { return 0; }
int32_t CBattleUnit::GetHP() { return m_hp; }
int32_t CBattleUnit::GetMaxHP() { return m_maxHp; }
int32_t CBattleUnit::GetMP() { return m_mp; }
int32_t CBattleUnit::GetMaxMP() { return m_maxMp; }
int32_t CBattleUnit::GetAttack() { return m_attack; }
int32_t CBattleUnit::GetDefense() { return m_defense; }
int32_t CBattleUnit::GetMagicAttack() { return m_magicAttack; }
int32_t CBattleUnit::GetMagicDefense() { return m_magicDefense; }
int32_t CBattleUnit::GetReact() { return m_react; }
void CBattleUnit::SetHP(int32_t v) { m_hp = v; }
void CBattleUnit::SetMaxHP(int32_t v) { m_maxHp = v; }
void CBattleUnit::SetMP(int32_t v) { m_mp = v; }
void CBattleUnit::SetMaxMP(int32_t v) { m_maxMp = v; }
void CBattleUnit::SetAttack(int32_t v) { m_attack = v; }
void CBattleUnit::SetDefense(int32_t v) { m_defense = v; }
void CBattleUnit::SetMagicAttack(int32_t v) { m_magicAttack = v; }
void CBattleUnit::SetMagicDefense(int32_t v) { m_magicDefense = v; }
void CBattleUnit::SetReact(int32_t v) { m_react = v; }
uint32_t CBattleUnit::GetStatus() { return m_status; }
void CBattleUnit::AddStatus(uint32_t bits) { m_status |= bits; }
void CBattleUnit::RemoveStatus(uint32_t bits) { m_status &= ~bits; }
bool CBattleUnit::IsQueued() const { return false; }
void CBattleUnit::MarkCells(uint16_t) {}
void CBattleUnit::PlaceAt(int32_t, int32_t) {}
bool CBattleUnit::MoveTo(int32_t, int32_t) { return false; }
void CBattleUnit::FaceObject(CBattleObject*) {}
void CBattleUnit::FaceCell(int32_t, int32_t) {}
CAction* CBattleUnit::SetAction(int32_t) { return nullptr; }
int32_t CBattleUnit::GetStatusResistance(uint32_t) const { return 0; }
int32_t CBattleUnit::GetAttribute(uint32_t) const { return 0; }
CBattleUnit* CBattleUnit::GetTarget(int32_t k) const {
  if (k < 0 || k >= kUnitTargets) return nullptr;
  return dynamic_cast<CBattleUnit*>(
      battle_handles().Get<CBattleObject>(m_targets[k], BattleRefKind::Object));
}
void CBattleUnit::SetTarget(int32_t k, CBattleUnit* unit) {
  if (k < 0 || k >= kUnitTargets) return;
  m_targets[k] = unit ? unit->Ref() : 0;
}
int32_t CBattleUnit::EffectiveValue(int32_t base, int32_t, int32_t) const { return base; }
