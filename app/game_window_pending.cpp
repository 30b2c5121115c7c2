/*
 * Forwards plain function calls to the world, stage, party and cursor objects, so that a caller
 * needs only a pointer or, for the cursor, nothing at all. World, stage and party are passed in by
 * the caller, who also pairs each create call with its destroy call; the cursor is the global one.
 * A missing object is tolerated: commands do nothing and queries answer 0 or false.
 */
#include "app/game_window_pending.h"

#include "game/accessors.h"
#include "game/character.h"
#include "game/cursor.h"
#include "game/map_object.h"
#include "game/player_data.h"
#include "game/stage.h"
#include "game/world.h"


CWorld* CreateWorld() { return new CWorld; }
void DestroyWorld(CWorld* world) { delete world; }
void WorldNewGame(CWorld* world) {
  if (world) world->NewGame();
}
bool WorldChangeStage(CWorld* world, int32_t stage, int32_t arrival) {
  return world && world->ChangeStage(stage, arrival);
}
void WorldSetFlag(CWorld* world, int32_t flag, int32_t value) {
  // Any nonzero value sets the flag, so a 5 stored here reads back through WorldGetFlag as 1 at
  // most.
  if (world) world->SetFlag(flag, value != 0);
}
int32_t WorldGetFlag(CWorld* world, int32_t flag) { return world && world->GetFlag(flag) ? 1 : 0; }
// The outputs are zeroed first, so even on false they hold 0, 0. Positions carry 16 fraction bits,
// which the shift drops: 163840 (2.5 * 65536) gives 2.
bool WorldLeaderPosition(CWorld* world, int32_t* x, int32_t* y) {
  *x = 0;
  *y = 0;
  CMapObject* leader = world ? world->GetLeader() : nullptr;
  if (!leader) return false;
  *x = leader->m_x >> 16;
  *y = leader->m_y >> 16;
  return true;
}

int32_t StageNumber(CStage* stage) { return stage ? stage->GetStageNumber() : 0; }
// The stage's encounter area (its Type): 999 leaves the choice to the cell.
int32_t StageBattleArea(CStage* stage) { return stage ? stage->m_type : 0; }
// The shift turns a position into a cell index: with a cell shift of 5, x = 100 falls in cell 3.
int32_t StageBattleAt(CStage* stage, int32_t x, int32_t y) {
  return stage ? stage->GetBattleAt(x >> stage->m_cellShift, y >> stage->m_cellShift) : 0;
}
void StageSetOccupancyMarking(CStage* stage, bool on) {
  if (stage) stage->SetOccupancyMarking(on);
}

CPlayerData* CreatePlayerData() { return new CPlayerData; }
void DestroyPlayerData(CPlayerData* party) { delete party; }
void PartyJoin(CPlayerData* party, int32_t n) {
  if (party) party->Join(n);
}
void PartyLeave(CPlayerData* party, int32_t n) {
  if (party) party->Leave(n);
}
void PartyAddItem(CPlayerData* party, int32_t id) {
  if (party) party->AddItem(id);
}
void PartyRemoveItem(CPlayerData* party, int32_t id) {
  if (party) party->RemoveItem(id);
}
void PartySetMagicLearned(CPlayerData* party, int32_t magic) {
  if (party) party->SetMagicLearned(magic);
}
void PartyAddGold(CPlayerData* party, int32_t gold) {
  if (party) party->AddGold(gold);
}

namespace {
CCharacter* character(CPlayerData* party, int32_t i) { return party ? party->GetCharacter(i) : nullptr; }
}  // namespace

// On false neither output is written. The equipment array needs room for kEquipSlots entries, and
// the brace list below is positional, so it must follow the field order of CharacterBase.
bool PartyGetCharacter(CPlayerData* party, int32_t i, CharacterBase* base, int32_t* equipment) {
  CCharacter* c = character(party, i);
  if (!c) return false;
  *base = CharacterBase{c->m_maxHP, c->m_hp,     c->m_maxMP,        c->m_mp,           c->m_attack,
                        c->m_defense, c->m_magicAttack, c->m_magicDefense, c->m_react, c->m_level};
  for (int32_t s = 0; s < kEquipSlots; ++s) equipment[s] = c->GetEquip(s);
  return true;
}
void PartyUnequipAll(CPlayerData* party, int32_t i) {
  if (CCharacter* c = character(party, i))
    for (int32_t s = 0; s < kEquipSlots; ++s) c->Unequip(s);
}
void PartySetCharacterBase(CPlayerData* party, int32_t i, const CharacterBase& b) {
  CCharacter* c = character(party, i);
  if (!c) return;
  // Values are stored as given, with no check here that hp fits maxHP. Experience is not part of
  // the base and goes through PartySetExperience.
  c->m_maxHP = b.maxHP;
  c->m_hp = b.hp;
  c->m_maxMP = b.maxMP;
  c->m_mp = b.mp;
  c->m_attack = b.attack;
  c->m_defense = b.defense;
  c->m_magicAttack = b.magicAttack;
  c->m_magicDefense = b.magicDefense;
  c->m_react = b.react;
  c->m_level = b.level;
}
void PartySetExperience(CPlayerData* party, int32_t i, int32_t exp) {
  if (CCharacter* c = character(party, i)) c->m_exp = exp;
}
void PartyApplyLevelUps(CPlayerData* party, int32_t i) {
  if (CCharacter* c = character(party, i)) c->ApplyLevelUps();
}
// The items go back with their bonuses onto the rebuilt values.
void PartySetEquipment(CPlayerData* party, int32_t i, const int32_t* equipment) {
  CCharacter* c = character(party, i);
  if (!c) return;
  // A 0 entry skips its slot rather than emptying it, so an item already there stays unless
  // PartyUnequipAll ran before.
  for (int32_t s = 0; s < kEquipSlots; ++s)
    if (equipment[s]) c->Equip(s, equipment[s]);
}

bool CursorIsVisible() { return g_cursor && g_cursor->IsVisible(); }
void CursorSetVisible(bool visible) {
  // With no cursor the request is dropped, not remembered for a later one.
  if (g_cursor) g_cursor->SetVisible(visible);
}
