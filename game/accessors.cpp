/*
 * Holds the screen size and the pointers to the game's shared objects and tables, and gives read
 * access to them. Everything starts as zero or null, and nothing here creates, deletes or owns an
 * object, so code that assigns a pointer must also clear it before the object goes. The plain
 * getters hand the pointer back unchecked, while the lookups below them test the table first and
 * fall back to null, 0 or an empty text.
 */
#include "game/accessors.h"

#include "game/roles.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"

int32_t g_screenWidth = 0;
int32_t g_screenHeight = 0;

CCursor* g_cursor = nullptr;
CFontManager* g_fontManager = nullptr;
CRoleTable* g_roleTable = nullptr;
CFixMessageTable* g_fixMessageTable = nullptr;
CTreasureTable* g_treasureTable = nullptr;
CThingTable* g_thingTable = nullptr;
CWeaponTable* g_weaponTable = nullptr;
CItemTable* g_itemTable = nullptr;
CMagicBallTable* g_magicBallTable = nullptr;
CMagicBookTable* g_magicBookTable = nullptr;
CMagicTable* g_magicTable = nullptr;
CGroupTable* g_groupTable = nullptr;
CMonsterTable* g_monsterTable = nullptr;
CAreaTable* g_areaTable = nullptr;
CLevelTable* g_levelTable = nullptr;
CStringTable* g_stringTable = nullptr;
CStoreTable* g_storeTable = nullptr;
CPlayerData* g_playerData = nullptr;
CWorld* g_world = nullptr;

int32_t GetScreenWidth() { return g_screenWidth; }
int32_t GetScreenHeight() { return g_screenHeight; }

CCursor* GetCursor() { return g_cursor; }
CFontManager* GetFontManager() { return g_fontManager; }
CRoleTable* GetRoleTable() { return g_roleTable; }
CFixMessageTable* GetFixMessageTable() { return g_fixMessageTable; }
CTreasureTable* GetTreasureTable() { return g_treasureTable; }
CThingTable* GetThingTable() { return g_thingTable; }
CWeaponTable* GetWeaponTable() { return g_weaponTable; }
CItemTable* GetItemTable() { return g_itemTable; }
CMagicBallTable* GetMagicBallTable() { return g_magicBallTable; }
CMagicBookTable* GetMagicBookTable() { return g_magicBookTable; }
CMagicTable* GetMagicTable() { return g_magicTable; }
CGroupTable* GetGroupTable() { return g_groupTable; }
CMonsterTable* GetMonsterTable() { return g_monsterTable; }
CAreaTable* GetAreaTable() { return g_areaTable; }
CLevelTable* GetLevelTable() { return g_levelTable; }
CStringTable* GetStringTable() { return g_stringTable; }
CStoreTable* GetStoreTable() { return g_storeTable; }
// The party is the player data object: this reads g_playerData, the one getter here whose name
// differs from its global.
CPlayerData* GetParty() { return g_playerData; }
CWorld* GetWorld() { return g_world; }

RoleRecord* FindRole(int32_t s) { return g_roleTable ? g_roleTable->Find(s) : nullptr; }
StoreRecord* FindStore(int32_t s) { return g_storeTable ? g_storeTable->Find(s) : nullptr; }
MagicRecord* FindMagic(int32_t s) { return g_magicTable ? g_magicTable->Find(s) : nullptr; }

// The 0 given without a table differs from the -1 that marks an ambush, so callers can tell the
// two apart.
int32_t GetTreasureItem(int32_t id) { return g_treasureTable ? g_treasureTable->GetItem(id) : 0; }

// Without a table either pointer may be null and is then skipped; with one, both go to the table's
// GetNumbers as they are.
void GetTreasureNumbers(int32_t id, int32_t* first, int32_t* second) {
  if (g_treasureTable) {
    g_treasureTable->GetNumbers(id, first, second);
    return;
  }
  if (first) *first = 0;
  if (second) *second = 0;
}

// Covers both a missing table and a null text from it, so callers may use the result as a C string
// without a test.
const char* GetString(int32_t i) {
  const char* text = g_stringTable ? g_stringTable->Get(i) : nullptr;
  return text ? text : "";
}
