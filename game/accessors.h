// One-line ways to the game window's objects and tables (the sprite lists,
// the object data and the current map have theirs beside their classes:
// game/sprite_list.h, game/object_data.h, game/stage.h; the interface's menu
// manager and message table theirs in ui/, and the lookups that forward to
// them are the program's, app/accessors.h). Each gives what the
// game window or its globals hold: null before the start-up made the object
// and after the shutdown deleted it.
#pragma once
#include <cstdint>

#include "game/object_data.h"
#include "game/sprite_list.h"
#include "game/stage.h"

class CCursor;
class CSpriteList;
class CProcessManager;
class CFontManager;
class CObjDataTable;
class CRoleTable;
class CFixMessageTable;
class CTreasureTable;
class CThingTable;
class CWeaponTable;
class CItemTable;
class CMagicBallTable;
class CMagicBookTable;
class CMagicTable;
class CGroupTable;
class CMonsterTable;
class CAreaTable;
class CLevelTable;
class CStringTable;
class CStoreTable;
class CPlayerData;
class CWorld;
class CStage;
class CGameWnd;
struct RoleRecord;
struct StoreRecord;
struct MagicRecord;

// The screen size, 640 x 480 once the display exists.
extern int32_t g_screenWidth;
extern int32_t g_screenHeight;
int32_t GetScreenWidth();
int32_t GetScreenHeight();

extern CCursor* g_cursor;
extern CFontManager* g_fontManager;
extern CRoleTable* g_roleTable;
extern CFixMessageTable* g_fixMessageTable;
extern CTreasureTable* g_treasureTable;
extern CThingTable* g_thingTable;
extern CWeaponTable* g_weaponTable;
extern CItemTable* g_itemTable;
extern CMagicBallTable* g_magicBallTable;
extern CMagicBookTable* g_magicBookTable;
extern CMagicTable* g_magicTable;
extern CGroupTable* g_groupTable;
extern CMonsterTable* g_monsterTable;
extern CAreaTable* g_areaTable;
extern CLevelTable* g_levelTable;
extern CStringTable* g_stringTable;
extern CStoreTable* g_storeTable;
extern CPlayerData* g_playerData;
extern CWorld* g_world;

CCursor* GetCursor();
CFontManager* GetFontManager();
CRoleTable* GetRoleTable();
CFixMessageTable* GetFixMessageTable();
CTreasureTable* GetTreasureTable();
CThingTable* GetThingTable();
CWeaponTable* GetWeaponTable();
CItemTable* GetItemTable();
CMagicBallTable* GetMagicBallTable();
CMagicBookTable* GetMagicBookTable();
CMagicTable* GetMagicTable();
CGroupTable* GetGroupTable();
CMonsterTable* GetMonsterTable();
CAreaTable* GetAreaTable();
CLevelTable* GetLevelTable();
CStringTable* GetStringTable();
CStoreTable* GetStoreTable();
CPlayerData* GetParty();
CWorld* GetWorld();

// Lookups in those tables; null when the table or the record is missing.
RoleRecord* FindRole(int32_t sequence);
StoreRecord* FindStore(int32_t sequence);
MagicRecord* FindMagic(int32_t sequence);
// The treasure's item (-1 marks an ambush), 0 when missing.
int32_t GetTreasureItem(int32_t id);
// The treasure's two numbers; both 0 when missing.
void GetTreasureNumbers(int32_t id, int32_t* first, int32_t* second);
// Game text i; an empty text (never null) when there is none.
const char* GetString(int32_t i);
