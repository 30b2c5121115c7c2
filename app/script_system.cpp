// The script system's start-up, the game's wait hooks and what every
// command shares.
#include "app/script_system.h"

#include <strings.h>

#include <cmath>
#include <cstdio>

#include "app/game_play_process.h"
#include "app/game_window.h"
#include "app/shop_visit.h"
#include "engine/core/error.h"
#include "engine/ini/ini.h"
#include "engine/script/script_module.h"
#include "engine/script/script_sched.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/map_object.h"
#include "game/player_data.h"
#include "game/sprite.h"
#include "game/sprite_list.h"

namespace {
constexpr char kSystemIni[] = "setting\\system.ini";
constexpr int32_t kScriptSourceLine = 36;
}  // namespace

bool InitScriptSystem() {
  if (ini_open(kSystemIni) != 1) {
    err_set_file(1, -3, kScriptSourceLine, "scrfunc");
    return false;
  }
  // The module names are copied out first: loading a module may open files
  // of its own while the setting file is still open.
  char names[kStartupModuleSlots][256] = {};
  int32_t count = 0;
  const int32_t section = ini_find_section("SCRIPT");
  if (section > 0) {
    // The game window keeps 64 start-up slots; further keys are not read.
    for (int32_t n = 1; n <= kStartupModuleSlots; ++n) {
      const char* value = ini_get_value(section, "Load", n);
      if (!value) break;
      std::snprintf(names[count++], sizeof names[0], "%s", value);
    }
  }
  ini_close();
  CGameWnd* wnd = GetGameWnd();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t slot = scr_load_module(names[i]);
    if (wnd) wnd->SetScriptModule(i, slot);
  }
  RegisterGameCommands();
  RegisterWaitHooks();
  const int32_t thread = scr_call_by_name(0, "StoryInit");
  if (thread > 0) scr_run_thread(thread);
  // What StoryInit asked for that waits for a safe point is done now: no
  // script is running any more.
  game_apply_pending();
  return true;
}

void RegisterGameCommands() {
  RegisterSystemCommands();
  RegisterScreenCommands();
  RegisterDialogueCommands();
  RegisterShopCommands();
  RegisterPartyCommands();
  RegisterWorldCommands();
  RegisterObjectCommands();
}

// ---- wait hooks

int32_t WaitDialogueHook(ScriptWaitCell*, int32_t) {
  CDialogueWindow* d = GetGameDialogue();
  return d && d->IsOpen() ? 1 : 0;
}

int32_t WaitSceneChangeHook(ScriptWaitCell*, int32_t) {
  return g_gamePlayProcess && (g_gamePlayProcess->GetStageChange() & 5) ? 1 : 0;
}

int32_t WaitActionHook(ScriptWaitCell* cells, int32_t count) {
  if (count < 2) return 0;
  CSprite* s = ScriptMapSprite(static_cast<int32_t>(cells[0].word));
  const char* name = cells[1].text ? cells[1].text : "";
  return s && strncasecmp(s->m_action, name, kSpriteActionSize) == 0 ? 1 : 0;
}

int32_t WaitShopHook(ScriptWaitCell*, int32_t) {
  CShopVisit* v = g_gamePlayProcess ? g_gamePlayProcess->GetShopVisit() : nullptr;
  return v && v->IsActive() ? 1 : 0;
}

int32_t WaitFightHook(ScriptWaitCell*, int32_t) {
  return g_gamePlayProcess && g_gamePlayProcess->IsFightPending() ? 1 : 0;
}

void RegisterWaitHooks() {
  scr_set_wait_hook(WAIT_DIALOGUE, WaitDialogueHook);
  scr_set_wait_hook(WAIT_SCENE_CHANGE, WaitSceneChangeHook);
  scr_set_wait_hook(WAIT_ACTION, WaitActionHook);
  scr_set_wait_hook(WAIT_SHOP, WaitShopHook);
  scr_set_wait_hook(WAIT_FIGHT, WaitFightHook);
}

// ---- shared

CSprite* ScriptMapSprite(int32_t handle) {
  CSpriteList* list = GetSpriteList();
  return list && handle != 0 ? list->Find(static_cast<uint32_t>(handle)) : nullptr;
}

CMapObject* ScriptMapObject(int32_t handle) {
  CSprite* s = ScriptMapSprite(handle);
  return s && SpriteClassOf(s->m_type) == SPRITE_CLASS_MAP_OBJECT ? static_cast<CMapObject*>(s) : nullptr;
}

CSprite* ScriptScreenSprite(int32_t handle) {
  CSpriteList* list = GetUISpriteList();
  return list && handle != 0 ? list->Find(static_cast<uint32_t>(handle)) : nullptr;
}

CCharacter* ScriptCharacter(int32_t c) {
  CPlayerData* party = GetParty();
  return party && c >= 0 && c < 6 ? party->GetCharacter(c) : nullptr;
}

float ScriptFromFixed(int32_t v) { return static_cast<float>(v) * (1.0f / 65536.0f); }

int32_t ScriptToFixed(float v) {
  // Out-of-range values (and NaN) saturate instead of overflowing.
  const double d = static_cast<double>(v) * 65536.0;
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}
