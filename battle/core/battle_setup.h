// The record one fight reads: the party, the data tables, the game window,
// the monster group, the party slots, the characters' weapon types, the area
// and the game settings. The original form was 305 32-bit words, several of
// them pointers; in memory it is a typed record, and each field keeps its word
// number in a comment (words 0-275 and 299 were reserved and are not kept).
#pragma once
#include <cstdint>

class CPlayerData;
class CMonsterTable;
class CWeaponTable;
class CThingTable;
class CItemTable;
class CGroupTable;
class CAreaTable;
class CMagicTable;
class CBattleHost;

struct BattleSetup {
  CPlayerData* party = nullptr;          // word 276 (borrowed)
  CMonsterTable* monsters = nullptr;     // word 277
  CWeaponTable* weapons = nullptr;       // word 278
  CThingTable* things = nullptr;         // word 279
  CItemTable* items = nullptr;           // word 280
  CGroupTable* groups = nullptr;         // word 281
  CAreaTable* areas = nullptr;           // word 282
  CMagicTable* magic = nullptr;          // word 283
  CBattleHost* gameWindow = nullptr;     // word 284: the game window
  int32_t group = 0;                     // word 285: GROUP "Sequence" of the enemy group
  int32_t partySlots[6] = {-1, -1, -1, -1, -1, -1};  // words 286-291: character number, -1 empty
  int32_t weaponTypes[6] = {};           // words 292-297: by character number, the weapon's "Type"
  int32_t area = 0;                      // word 298: AREA "Sequence"
  int32_t magicEffect = 0;               // word 300: MagicEffect (0, 1 or 2)
  int32_t interlace = 0;                 // word 301: BattleInterlace
  int32_t shadow = 0;                    // word 302: BattleShadow
  int32_t scene = 0;                     // word 303: BattleScene
  int32_t fightOptions = 0;              // word 304: the request's flag word >> 1 (arithmetic)
};
