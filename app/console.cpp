/*
 * Ties typed words to actions on the running game. RegisterCheatTable fills a table of patterns
 * and callbacks and hands it to the key sequence matcher; a callback gets the typed text, checks
 * the cheat or debug flag where its word needs one, and reads its numbers from fixed positions in
 * that text. From there it changes the party, the world's flags, the settings or the loaded
 * tables, or asks the current game-play process for a stage change or a fight. The stage and
 * gateway of the last MAP word are kept between calls for MMM.
 */
#include "app/console.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "app/game_play_process.h"
#include "app/game_window.h"
#include "engine/core/error.h"
#include "engine/core/mem_exception.h"
#include "engine/ini/ini.h"
#include "engine/sound/sound_list.h"
#include "engine/timing/random.h"
#include "game/accessors.h"
#include "game/items.h"
#include "game/object_data.h"
#include "game/process_manager.h"
#include "game/roles.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"
#include "ui/menu_manager.h"
#include "ui/message_box.h"
#include "ui/message_table.h"

namespace {
// Both are zero until a MAP word sets them, and MMM takes a zero in either as nothing to reload.
// They belong to no process, so they last until ResetRememberedMap.
int32_t g_mapStage = 0;
int32_t g_mapGateway = 0;

// Without a window the answer is false, so a callback that has passed this test, or debug_on, can
// use GetGameWnd() without testing it again.
bool cheat_on() {
  CGameWnd* w = GetGameWnd();
  return w && (w->GetSettings().GetFlags() & GW_CHEAT);
}
bool debug_on() {
  CGameWnd* w = GetGameWnd();
  return w && (w->GetSettings().GetFlags() & GW_DEBUG);
}

void feedback(const char* text) { ShowStatusMessage(text, 120, 0xFFFF, 0x2104); }

// The number in count digits of the typed text from position from.
int32_t digits(const char* typed, int from, int count) {
  // Reading stops at the first character that is not a digit, so a short number is still used and
  // no digit at all gives 0. For "MAP012003", position 3 gives 12 and position 6 gives 3.
  int32_t n = 0;
  for (int i = 0; i < count; ++i) {
    const char c = typed[from + i];
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Stage changes and fights act only on the game-play process.
CGamePlayProcess* game_play() { return dynamic_cast<CGamePlayProcess*>(GetCurrentProcess()); }

CWorld* world() { return GetWorld(); }

void on_map(const char* t) {
  if (!cheat_on()) return;
  // The numbers are stored before the process is looked up, so a MAP word typed outside game play
  // is still there for a later MMM.
  g_mapStage = digits(t, 3, 3);
  g_mapGateway = digits(t, 6, 3);
  if (CGamePlayProcess* p = game_play()) p->RequestStageChange(g_mapStage, g_mapGateway);
}

void on_ini(const char* t) {
  if (!debug_on()) return;
  // The digit picks the one file to read again: layouts, messages or map objects. Other digits do
  // nothing.
  switch (t[3]) {
    case '1':
      if (CMenuManager* m = GetMenuManager()) m->Load("setting\\control.ini");
      break;
    case '2':
      if (CMessageTable* m = GetMessageTable()) m->Load("setting\\message.ini");
      break;
    case '3':
      if (CObjDataTable* o = GetObjDataTable()) o->Load("setting\\objects.ini");
      break;
    default: break;
  }
}

void on_reset_data(const char*) {
  if (!debug_on()) return;
  for (int32_t i = 0; i < 32768; ++i) WorldSetFlag(world(), i, 0);
  feedback("Reset Data");
}

void on_reset_msg(const char*) {
  if (!debug_on()) return;
  // Despite the word, this reads the roles again; the messages are reloaded by INI2 or INIA.
  if (CRoleTable* r = GetRoleTable()) r->Load("setting\\roles.ini");
  feedback("Reset Message");
}

void on_battle_on(const char*) {
  if (!cheat_on()) return;
  // The setting says that there are no encounters, so switching battles on means clearing it.
  GetGameWnd()->GetSettings().ClearFlag(GW_NO_ENCOUNTERS);
  feedback("Battle On");
}

void on_battle_off(const char*) {
  if (!cheat_on()) return;
  GetGameWnd()->GetSettings().SetFlag(GW_NO_ENCOUNTERS);
  feedback("Battle Off");
}

void on_data_on(const char* t) {
  if (!cheat_on()) return;
  // Three digits limit this word to flags 0 to 999, while RESETDATA clears 0 to 32767. "DATA007ON"
  // sets flag 7.
  const int32_t n = digits(t, 4, 3);
  WorldSetFlag(world(), n, 1);
  char text[32];
  snprintf(text, sizeof text, "DATA%03d On", n);
  feedback(text);
}

void on_data_off(const char* t) {
  if (!cheat_on()) return;
  const int32_t n = digits(t, 4, 3);
  WorldSetFlag(world(), n, 0);
  char text[32];
  snprintf(text, sizeof text, "DATA%03d Off", n);
  feedback(text);
}

void on_join(const char* t) {
  if (cheat_on()) PartyJoin(GetParty(), digits(t, 4, 1));
}

void on_leave(const char* t) {
  if (cheat_on()) PartyLeave(GetParty(), digits(t, 5, 1));
}

void on_hold(const char* t) {
  if (!cheat_on()) return;
  CStage* stage = GetCurrentMap();
  if (!stage) return;
  // The pattern has seven places but HOLDON fills six, so only those six are compared and the
  // seventh character does not matter. HOLDOFF must match as a whole, and other endings change
  // nothing.
  if (strncasecmp(t, "HOLDON", 6) == 0)
    StageSetOccupancyMarking(stage, true);
  else if (strcasecmp(t, "HoldOff") == 0)
    StageSetOccupancyMarking(stage, false);
}

void on_mmm(const char*) {
  if (!cheat_on()) return;
  if (g_mapStage != 0 && g_mapGateway != 0)
    if (CGamePlayProcess* p = game_play()) p->RequestStageChange(g_mapStage, g_mapGateway);
  feedback("Reload Map");
}

// An id without a name counts as no item, which lets the callers below try ids without knowing
// which ones exist.
void add_if_named(int32_t id) {
  const char* name = GetItemName(id);
  if (name && name[0]) PartyAddItem(GetParty(), id);
}

void on_get_item(const char*) {
  if (!cheat_on()) return;
  for (int i = 0; i < 300; ++i) {
    // An item id has its kind above the low 16 bits and its sequence within them: kind 2 with
    // sequence 5 is 0x20005. The 300 tries may add fewer items, since ids without a name are
    // passed over.
    const uint32_t kind = rand_range(4) + 1;
    const uint32_t sequence = rand_range(250);
    add_if_named(static_cast<int32_t>(kind * 65536 + sequence));
  }
  // These two ranges are added without the name test, so the ids they can reach have to exist in
  // the tables.
  for (int i = 0; i < 6; ++i) {
    const uint32_t book = 0x50001 + rand_range(4);
    PartyAddItem(GetParty(), static_cast<int32_t>(book));
    const uint32_t ball = 0x40001 + rand_range(21);
    PartyAddItem(GetParty(), static_cast<int32_t>(ball));
  }
}

void on_get_all_item(const char*) {
  if (!cheat_on()) return;
  // Tries 5 times 300 ids and adds one of each that has a name.
  for (int32_t kind = 1; kind <= 5; ++kind)
    for (int32_t s = 0; s < 300; ++s) add_if_named(MakeItemId(kind, s));
}

void on_get_magic(const char*) {
  if (!cheat_on()) return;
  for (int32_t m = 0; m < 128; ++m) PartySetMagicLearned(GetParty(), m);
}

// Needs only the cheat flag, unlike INI# and RESETMSG. The menu layouts and the roles are not
// among the tables read here; INI1 and RESETMSG reload those.
void on_inia(const char*) {
  if (!cheat_on()) return;
  if (CObjDataTable* t = GetObjDataTable()) t->Load("setting\\objects.ini");
  if (CMonsterTable* t = GetMonsterTable()) t->Load("setting\\monster.ini");
  if (CWeaponTable* t = GetWeaponTable()) t->Load("setting\\weapon.ini");
  if (CThingTable* t = GetThingTable()) t->Load("setting\\defense.ini");
  if (CMagicBallTable* t = GetMagicBallTable()) t->Load("setting\\magicball.ini");
  if (CMagicBookTable* t = GetMagicBookTable()) t->Load("setting\\magicbook.ini");
  if (CTreasureTable* t = GetTreasureTable()) t->Load("setting\\treasure.ini");
  if (CItemTable* t = GetItemTable()) t->Load("setting\\item.ini");
  if (CGroupTable* t = GetGroupTable()) t->Load("setting\\group.ini");
  if (CAreaTable* t = GetAreaTable()) t->Load("setting\\area.ini");
  if (CMessageTable* t = GetMessageTable()) t->Load("setting\\message.ini");
  if (CLevelTable* t = GetLevelTable()) t->Load("setting\\level.ini");
  if (CStringTable* t = GetStringTable()) t->Load("setting\\strings.ini", "MISC");
  if (CMagicTable* t = GetMagicTable()) t->Load("setting\\magic.ini");
  if (CStoreTable* t = GetStoreTable()) t->Load("setting\\store.ini");
  if (CFixMessageTable* t = GetFixMessageTable()) t->Load("setting\\FixMessage.ini");
  // The old list goes before the scan fills it again, and sorting waits until the scan has
  // finished.
  snd_free_list();
  snd_scan_dir("SOUND\\");
  snd_sort_list();
  feedback("Reload all data!!");
}

void on_font(const char* t) {
  if (!cheat_on()) return;
  const int32_t n = digits(t, 4, 1);
  GetGameWnd()->SetFontStyle(n);
  char text[32];
  snprintf(text, sizeof text, "FONT %d", n);
  feedback(text);
}

void on_virtual_battle(const char*) {
  if (!debug_on()) return;
  CGameWnd* w = GetGameWnd();
  if (w->GetSettings().GetFlags() & GW_VIRTUAL_BATTLES) {
    w->GetSettings().ClearFlag(GW_VIRTUAL_BATTLES);
    feedback("Battle Real");
  } else {
    w->GetSettings().SetFlag(GW_VIRTUAL_BATTLES);
    feedback("Battle Virtual");
  }
}

void on_battle(const char* t) {
  if (!cheat_on()) return;
  CGamePlayProcess* p = game_play();
  if (!p) return;
  const int32_t area = digits(t, 6, 2);
  // The area's own table picks the group; without the table the group is 0. Flag 1 keeps a lost
  // fight from leading to process 4 in CGamePlayProcess::StepFight.
  CAreaTable* areas = GetAreaTable();
  p->EnterFight(area, areas ? areas->PickGroup(area, 0, 0) : 0, 1, nullptr);
}

void on_level(const char* t) {
  if (cheat_on()) RebuildPartyAtLevel(digits(t, 5, 2));
}

void on_insert_item(const char* t) {
  if (!cheat_on()) return;
  // Both INSERTITEM and REMOVEITEM are ten letters long, so the id starts at position 10.
  // "INSERTITEM10005" gives 0x10005, which is kind 1 with sequence 5.
  const int32_t id = ParseConsoleItemId(t + 10);
  PartyAddItem(GetParty(), id);
  char text[256];
  FormatItemFeedback(GetString(210), GetItemName(id), text, sizeof text);
  feedback(text);
}

void on_remove_item(const char* t) {
  if (!cheat_on()) return;
  const int32_t id = ParseConsoleItemId(t + 10);
  PartyRemoveItem(GetParty(), id);
  char text[256];
  FormatItemFeedback(GetString(211), GetItemName(id), text, sizeof text);
  feedback(text);
}

void on_mon(const char* t) {
  if (!cheat_on()) return;
  CGamePlayProcess* p = game_play();
  if (!p) return;
  // The five digits are split two and three: "MON05012" is area 5 with monster 12.
  const int32_t area = digits(t, 3, 2);
  const int32_t monster = digits(t, 5, 3);
  // Group 999 serves as a scratch group. Its first place is overwritten in the loaded table and
  // stays so until the groups are read again; its other places keep what the file gave them.
  if (CGroupTable* groups = GetGroupTable())
    if (GroupRecord* g = groups->Find(999)) g->Mob[0] = monster;
  p->EnterFight(area, 999, 1, nullptr);
}

// Works without cheat or debug mode, as do POS, ZMODE# and the two words that switch the modes.
void on_fps(const char*) {
  CGameWnd* w = GetGameWnd();
  w->SetShowFPS(!w->GetShowFPS());
}

void on_pos(const char*) {
  CStage* stage = GetCurrentMap();
  if (!stage) return;
  int32_t x = 0, y = 0;
  WorldLeaderPosition(world(), &x, &y);
  char text[64];
  snprintf(text, sizeof text, "MAP %d,Pos %d,%d", StageNumber(stage), x, y);
  feedback(text);
}

void on_zmode(const char* t) { GetGameWnd()->GetSettings().SetMask(t[5] == '2' ? 2 : 1); }

void on_fix_msg(const char* t) {
  if (!debug_on()) return;
  if (CFixMessageTable* f = GetFixMessageTable()) f->Apply(digits(t, 6, 3));
}

void on_game_speed(const char* t) {
  if (!cheat_on()) return;
  const int32_t n = digits(t, 9, 2);
  GetGameWnd()->SetGameSpeed(n);
  char text[32];
  snprintf(text, sizeof text, "SPEED %d", n);
  feedback(text);
}

void on_group(const char* t) {
  if (!cheat_on()) return;
  CStage* stage = GetCurrentMap();
  CGamePlayProcess* p = game_play();
  if (!stage || !p) return;
  const int32_t group = digits(t, 5, 3);
  int32_t area = StageBattleArea(stage);
  // An area of 999 means that the stage has no single battle area, so the spot where the leader
  // stands decides. A result of 0 from either lookup means no area, and no fight starts.
  if (area == 999) {
    int32_t x = 0, y = 0;
    WorldLeaderPosition(world(), &x, &y);
    area = StageBattleAt(stage, x, y);
  }
  if (area == 0) return;
  p->EnterFight(area, group, 1, nullptr);
}

void on_cheat_code(const char*) {
  CGameWnd* w = GetGameWnd();
  if (w->GetSettings().GetFlags() & GW_CHEAT) {
    w->GetSettings().ClearFlag(GW_CHEAT);
    feedback("Cheat Off");
  } else {
    w->GetSettings().SetFlag(GW_CHEAT);
    feedback("Cheat On");
  }
  snd_play("Accept", 255);
}

// The debug flag alone decides the direction, and the cheat flag follows it. Switching debug off
// therefore also ends a cheat mode that was switched on by its own word.
void on_debug_code(const char*) {
  CGameWnd* w = GetGameWnd();
  if (w->GetSettings().GetFlags() & GW_DEBUG) {
    w->GetSettings().ClearFlag(GW_DEBUG | GW_CHEAT);
    feedback("Debug Off");
  } else {
    w->GetSettings().SetFlag(GW_DEBUG | GW_CHEAT);
    feedback("Debug On");
  }
  snd_play("Accept", 255);
}

void on_get_gold(const char*) {
  if (cheat_on()) PartyAddGold(GetParty(), 100000);
}

void on_check_data(const char* t) {
  if (!cheat_on()) return;
  const int32_t n = digits(t, 9, 3);
  char text[32];
  // Both formats take the same single number, so either choice fits the argument.
  snprintf(text, sizeof text, WorldGetFlag(world(), n) ? "DATA%03d ON" : "DATA%03d OFF", n);
  feedback(text);
}

// The letters of a pattern are the word itself, and its # and ? places hold what the callback
// reads by position. Changing a word's length means changing the offsets in its callback too.
struct Word {
  const char* pattern;
  KeySeqCallback callback;
};

// The 33 words in their table order.
const Word kWords[kConsoleWords] = {
    {"MAP######", on_map},           {"INI#", on_ini},
    {"RESETDATA", on_reset_data},    {"RESETMSG", on_reset_msg},
    {"BATTLEON", on_battle_on},      {"BATTLEOFF", on_battle_off},
    {"DATA###ON", on_data_on},       {"DATA###OFF", on_data_off},
    {"JOIN#", on_join},              {"LEAVE#", on_leave},
    {"HOLD???", on_hold},            {"MMM", on_mmm},
    {"GETITEM", on_get_item},        {"GETALLITEM", on_get_all_item},
    {"GETMAGIC", on_get_magic},      {"INIA", on_inia},
    {"FONT#", on_font},              {"VIRTUALBATTLE", on_virtual_battle},
    {"BATTLE##", on_battle},         {"LEVEL##", on_level},
    {"INSERTITEM#????", on_insert_item}, {"REMOVEITEM#????", on_remove_item},
    {"MON#####", on_mon},            {"FPS", on_fps},
    {"POS", on_pos},                 {"ZMODE#", on_zmode},
    {"FIXMSG###", on_fix_msg},       {"GAMESPEED##", on_game_speed},
    {"GROUP###", on_group},          {"ZEBWOT", on_cheat_code},
    {"KRYMAXE8061", on_debug_code},  {"GETGOLD", on_get_gold},
    {"CHECKDATA###", on_check_data},
};

KeySeqEntry g_table[kConsoleEntries];

// Zeroing comes first, so that the entries from 33 to 63 stay empty. The typed text starts as a
// copy of the pattern, and filling again puts it back to that.
void fill_table() {
  memset(g_table, 0, sizeof g_table);
  for (int i = 0; i < kConsoleWords; ++i) {
    snprintf(g_table[i].pattern, sizeof g_table[i].pattern, "%s", kWords[i].pattern);
    snprintf(g_table[i].typed, sizeof g_table[i].typed, "%s", kWords[i].pattern);
    g_table[i].callback = kWords[i].callback;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The one %s a feedback text may carry, with %% allowed beside it.
bool single_string_format(const char* text) {
  // The text comes from a data file and is about to be used as a format, so anything but %s and %%
  // refuses it, including %d, %5s and a lone % at the end. "%s 100%%" passes, while "%s %s" counts
  // two and fails.
  int strings = 0;
  for (const char* p = text; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
    } else if (p[1] == 's') {
      ++strings;
      ++p;
    } else {
      return false;
    }
  }
  return strings == 1;
}
}  // namespace

// An empty first pattern shows that the table was not filled yet. A filled one is returned
// untouched, whereas RegisterCheatTable fills it anew each time.
KeySeqEntry* CheatTable() {
  if (!g_table[0].pattern[0]) fill_table();
  return g_table;
}

void RegisterCheatTable() {
  fill_table();
  keyseq_set_table(g_table, kConsoleEntries);
}

void GetRememberedMap(int32_t* stage, int32_t* gateway) {
  *stage = g_mapStage;
  *gateway = g_mapGateway;
}

void ResetRememberedMap() {
  g_mapStage = 0;
  g_mapGateway = 0;
}

// Five hexadecimal digits need only 20 bits, so the number cannot overflow. "1000A" gives 65546,
// "12G45" stops at 0x12, and a text with no valid digit gives 0.
int32_t ParseConsoleItemId(const char* five) {
  uint32_t id = 0;
  for (int i = 0; i < 5 && five[i]; ++i) {
    const int v = hex_value(five[i]);
    if (v < 0) break;
    id = id * 16 + static_cast<uint32_t>(v);
  }
  return static_cast<int32_t>(id);
}

void FormatItemFeedback(const char* text, const char* name, char* buffer, size_t size) {
  // With no room, not even a terminator may be written. A null text or name is treated as an empty
  // one.
  if (!size) return;
  if (!text) text = "";
  if (single_string_format(text)) {
    // The text is checked: its only conversion takes the name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(buffer, size, text, name ? name : "");
#pragma GCC diagnostic pop
  } else {
    snprintf(buffer, size, "%s", text);
  }
}

// Only the keys present in a matching section replace values in base, so the caller has to fill it
// beforehand. True means that the file was read, even if no section had the number; with several
// matches the later one wins.
bool ReadPlayerBase(int32_t i, CharacterBase* base) {
  if (ini_open("setting\\player.ini") != 1) {
    err_set_file(1, ERR_FILE_OPEN, 391, "Cheat");
    g_engineError.module = ERR_MODULE_GAME;
    return false;
  }
  try {
    for (int32_t h = ini_find_section("PLAYER"); h != -1; h = ini_next_section("PLAYER", h)) {
      int32_t sequence = 0;
      if (ini_get_int(h, "Sequence", 1, &sequence) != 1 || sequence != i) continue;
      int32_t v = 0;
      if (ini_get_int(h, "HP", 1, &v) == 1) {
        // The maximum is limited to 0 to 9999 first, and the current value is then limited by it:
        // 12000 gives 9999 for both and -5 gives 0 for both. MP works the same way up to 999,
        // while the values after it are taken as they stand.
        base->maxHP = v > 9999 ? 9999 : (v < 0 ? 0 : v);
        base->hp = v > base->maxHP ? base->maxHP : (v < 0 ? 0 : v);
      }
      if (ini_get_int(h, "MP", 1, &v) == 1) {
        base->maxMP = v > 999 ? 999 : (v < 0 ? 0 : v);
        base->mp = v > base->maxMP ? base->maxMP : (v < 0 ? 0 : v);
      }
      if (ini_get_int(h, "Attack", 1, &v) == 1) base->attack = v;
      if (ini_get_int(h, "Defense", 1, &v) == 1) base->defense = v;
      if (ini_get_int(h, "MagicAttack", 1, &v) == 1) base->magicAttack = v;
      if (ini_get_int(h, "MagicDefense", 1, &v) == 1) base->magicDefense = v;
      if (ini_get_int(h, "React", 1, &v) == 1) base->react = v;
      base->level = 1;
    }
  } catch (CMemException*) {
    // The file is open on this path, so it is closed before returning. Values read before the
    // failure stay in base, which is why the caller must not use it after false.
    ini_close();
    err_set_file(1, ERR_OUT_OF_MEMORY, 459, "Cheat");
    g_engineError.module = ERR_MODULE_GAME;
    return false;
  } catch (const std::bad_alloc&) {
    ini_close();
    err_set_file(1, ERR_OUT_OF_MEMORY, 459, "Cheat");
    g_engineError.module = ERR_MODULE_GAME;
    return false;
  }
  ini_close();
  return true;
}

// Characters that PartyGetCharacter does not deliver are skipped. For the others the order
// matters: remember the equipment, take it off, reset the base values, set the experience, apply
// the level ups, and put the equipment back.
void RebuildPartyAtLevel(int32_t level) {
  CPlayerData* party = GetParty();
  CLevelTable* levels = GetLevelTable();
  for (int32_t i = 0; i < 6; ++i) {
    CharacterBase base{};
    int32_t equipment[kEquipSlots] = {};
    if (!PartyGetCharacter(party, i, &base, equipment)) continue;
    // The items come off with their bonuses, so that only the setting
    // file's values are left under them when they go back on.
    PartyUnequipAll(party, i);
    int32_t none[kEquipSlots];
    // Read again because the first copy still had the bonuses in it. The slots go into a second
    // array, so that the remembered equipment is not overwritten.
    PartyGetCharacter(party, i, &base, none);
    const int32_t exp = levels ? levels->GetExp(i, level) : 0;
    // If the file cannot be read, the character keeps its present base values and only the steps
    // after this one apply.
    if (ReadPlayerBase(i, &base)) PartySetCharacterBase(party, i, base);
    PartySetExperience(party, i, exp);
    // The level ups come after the level 1 values and the new experience are stored, since they
    // work from both.
    PartyApplyLevelUps(party, i);
    PartySetEquipment(party, i, equipment);
  }
}
