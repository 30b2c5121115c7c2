// What the game window, its services and the console ask of the world with
// its stage, the party data and its characters, the pointer cursor and the
// script system's start-up, in one narrow face so that the console and the
// services are tested without them.
#pragma once
#include <cstdint>

#include "game/character.h"

class CWorld;
class CPlayerData;
class CStage;

// The script system's start-up: loads the [SCRIPT] modules into the game
// window's slots and runs the story's first function.
bool InitScriptSystem();

// The world.
CWorld* CreateWorld();
void DestroyWorld(CWorld* world);
void WorldNewGame(CWorld* world);
// False when the stage cannot be entered.
bool WorldChangeStage(CWorld* world, int32_t stage, int32_t arrival);
void WorldSetFlag(CWorld* world, int32_t flag, int32_t value);
int32_t WorldGetFlag(CWorld* world, int32_t flag);
// The leader's map position in whole pixels; false without a leader.
bool WorldLeaderPosition(CWorld* world, int32_t* x, int32_t* y);

// The current stage.
int32_t StageNumber(CStage* stage);
int32_t StageBattleArea(CStage* stage);
int32_t StageBattleAt(CStage* stage, int32_t x, int32_t y);
void StageSetOccupancyMarking(CStage* stage, bool on);

// The party data and its six characters.
CPlayerData* CreatePlayerData();
void DestroyPlayerData(CPlayerData* party);
void PartyJoin(CPlayerData* party, int32_t n);
void PartyLeave(CPlayerData* party, int32_t n);
void PartyAddItem(CPlayerData* party, int32_t id);
void PartyRemoveItem(CPlayerData* party, int32_t id);
void PartySetMagicLearned(CPlayerData* party, int32_t magic);
void PartyAddGold(CPlayerData* party, int32_t gold);

// A character's base values, as "setting\player.ini" gives them.
struct CharacterBase {
  int32_t maxHP, hp, maxMP, mp;
  int32_t attack, defense, magicAttack, magicDefense, react;
  int32_t level;
};
// False when the party has no such character.
bool PartyGetCharacter(CPlayerData* party, int32_t i, CharacterBase* base, int32_t equipment[kEquipSlots]);
// Takes every item off with its bonuses (the rebuild puts them back).
void PartyUnequipAll(CPlayerData* party, int32_t i);
void PartySetCharacterBase(CPlayerData* party, int32_t i, const CharacterBase& base);
void PartySetExperience(CPlayerData* party, int32_t i, int32_t exp);
void PartyApplyLevelUps(CPlayerData* party, int32_t i);
void PartySetEquipment(CPlayerData* party, int32_t i, const int32_t equipment[kEquipSlots]);

// The pointer cursor.
bool CursorIsVisible();
void CursorSetVisible(bool visible);
