#include "battle/units/party_unit.h"

const char* const kPartyFileNames[6] = {"Corin", "Maren", "Tobin", "Ilse", "Kai", "Wren"};

CPartyUnit::CPartyUnit(CBattle* battle, int32_t character, int32_t unitNumber)
    : CBattleUnit(battle, 0, unitNumber), m_characterNumber(character) {}
CPartyUnit::~CPartyUnit() {}
void CPartyUnit::StartTurn() {}
void CPartyUnit::Defeat() {}
void CPartyUnit::Leave() {}
const char* CPartyUnit::GetName() { return ""; }
int32_t CPartyUnit::GetLevel() { return 0; }
int32_t CPartyUnit::GetExp() { return 0; }
int32_t CPartyUnit::GetHP() { return 0; }
int32_t CPartyUnit::GetMaxHP() { return 0; }
int32_t CPartyUnit::GetMP() { return 0; }
int32_t CPartyUnit::GetMaxMP() { return 0; }
int32_t CPartyUnit::GetAttack() { return 0; }
int32_t CPartyUnit::GetDefense() { return 0; }
int32_t CPartyUnit::GetMagicAttack() { return 0; }
int32_t CPartyUnit::GetMagicDefense() { return 0; }
int32_t CPartyUnit::GetReact() { return 0; }
void CPartyUnit::SetHP(int32_t) {}
void CPartyUnit::SetMaxHP(int32_t) {}
void CPartyUnit::SetMP(int32_t) {}
void CPartyUnit::SetMaxMP(int32_t) {}
void CPartyUnit::SetAttack(int32_t) {}
void CPartyUnit::SetDefense(int32_t) {}
void CPartyUnit::SetMagicAttack(int32_t) {}
void CPartyUnit::SetMagicDefense(int32_t) {}
void CPartyUnit::SetReact(int32_t) {}
uint32_t CPartyUnit::GetStatus() { return 0; }
void CPartyUnit::AddStatus(uint32_t) {}
void CPartyUnit::RemoveStatus(uint32_t) {}
void CPartyUnit::SetExp(int32_t) {}

CWeaponCtrl::CWeaponCtrl(CBattleUnit* owner, int32_t itemId) : m_owner(owner), m_itemId(itemId) {}
CWeaponCtrl::~CWeaponCtrl() {}
void CWeaponCtrl::Update() {}
CWeaponModel::CWeaponModel(CBattleUnit* owner, int32_t itemId) : m_owner(owner), m_itemId(itemId) {}
CWeaponModel::~CWeaponModel() {}
void CWeaponModel::Update() {}
