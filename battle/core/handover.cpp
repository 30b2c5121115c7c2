// The hand-over between the map game and the battle: the battle's objects
// over the game's display, one call that runs a whole fight, and the pump
// the battle's own loop calls in place of the game's main loop.
#include "battle/battle.h"

#include <utility>

#include "battle/core/battle.h"
#include "battle/core/battle_setup.h"
#include "battle/core/handover.h"
#include "engine/core/basewnd.h"
#include "engine/core/error.h"
#include "engine/display/display.h"
#include "engine/input/input.h"
#include "engine/platform/window.h"
#include "engine/sound/sound_list.h"
#include "engine/timing/frame.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/items.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "gfx3d/d3d/battle_renderer.h"
#include "gfx3d/display_device.h"
#include "gfx3d/renderer.h"
#include "gfx3d/scene_manager.h"

CDisplayRef* g_battleDisplay = nullptr;
CRenderer* g_battleRenderer = nullptr;
CSceneManager* g_sceneManager = nullptr;
CBattle* g_battle = nullptr;
uint8_t g_inBattle = 0;
BattleMouse g_battleMouse = {};
uint8_t g_battleKeys[256] = {};

namespace {
CBattleHost* g_host = nullptr;
// The game display's objects as they were when the battle system was made.
OsDDraw* g_gameDirectDraw = nullptr;
OsSurface* g_gamePrimary = nullptr;
OsSurface* g_gameBack = nullptr;
std::function<bool(BattleSetup*)> g_runSeam;
// A fight asked for while there is no battle object is said once, not at
// every encounter, until the battle system is made again.
bool g_missingReported = false;

// The "Type" of the weapon character c wears. A character without a weapon,
// or whose weapon names no WEAPON record, gets 0, as a record without a
// "Type" key gives: one value for every weapon the data does not describe.
int32_t weapon_type(CPlayerData* party, const CWeaponTable* weapons, int32_t c) {
  CCharacter* ch = party ? party->GetCharacter(c) : nullptr;
  if (!ch || !weapons) return 0;
  const int32_t id = ch->GetEquip(EQUIP_WEAPON);
  if (id == 0) return 0;
  const WeaponRecord* w = weapons->Find(ItemSequence(id));
  return w ? w->Type : 0;
}
}  // namespace

void SetBattleHost(CBattleHost* host) { g_host = host; }
CBattleHost* GetBattleHost() { return g_host; }
void SetBattleRunSeam(std::function<bool(BattleSetup*)> seam) { g_runSeam = std::move(seam); }

int32_t CreateBattleSystem(int32_t hardware) {
  // Objects of an earlier call would otherwise be lost.
  DestroyBattleSystem();
  CDisplay* display = g_host ? g_host->GetDisplay() : nullptr;
  if (!display) {
    dbg_printf("CreateBattleSystem: no game display to build on");
    return 0;
  }
  g_gameDirectDraw = display->m_dd;
  g_gamePrimary = display->m_front;
  g_gameBack = display->m_back;
  g_battleDisplay = new CDisplayRef(g_host->GetWindowHandle(), 640, 480, 16, g_gameDirectDraw,
                                    g_gamePrimary, g_gameBack);
  // A renderer that failed stays in the global, for DestroyBattleSystem.
  CRenderer* renderer = nullptr;
  const bool ok = CreateBattleRenderer(g_battleDisplay, hardware != 0, &renderer);
  g_battleRenderer = renderer;
  if (!ok) return 0;
  g_sceneManager = new CSceneManager(g_battleRenderer);
  g_battle = new CBattle();
  g_inBattle = 0;
  g_missingReported = false;
  return 1;
}

void DestroyBattleSystem() {
  delete g_battle;
  g_battle = nullptr;
  delete g_sceneManager;
  g_sceneManager = nullptr;
  delete g_battleRenderer;
  g_battleRenderer = nullptr;
  delete g_battleDisplay;
  g_battleDisplay = nullptr;
}

bool IsInBattle() { return g_inBattle != 0; }

void FillBattleSetup(BattleSetup* setup) {
  *setup = BattleSetup{};
  CPlayerData* party = GetParty();
  for (int32_t slot = 0; slot < 6; ++slot)
    setup->partySlots[slot] = party ? party->GetPartyMember(slot) : -1;
  if (g_host) {
    setup->group = g_host->GetFightMonsterGroup();
    setup->area = g_host->GetFightArea();
  }
  setup->party = party;
  setup->monsters = GetMonsterTable();
  setup->weapons = GetWeaponTable();
  setup->things = GetThingTable();
  setup->items = GetItemTable();
  setup->groups = GetGroupTable();
  setup->areas = GetAreaTable();
  setup->magic = GetMagicTable();
  setup->gameWindow = g_host;
  if (g_host) {
    setup->magicEffect = g_host->GetMagicEffect();
    setup->interlace = g_host->GetBattleInterlace();
    setup->shadow = g_host->GetBattleShadow();
    setup->scene = g_host->GetBattleScene();
    // Bit 0 is the game-play process's own (a defeat that does not end the
    // game); the battle sees the rest.
    setup->fightOptions = g_host->GetFightFlags() >> 1;
  }
  for (int32_t c = 0; c < 6; ++c) setup->weaponTypes[c] = weapon_type(party, setup->weapons, c);
}

bool RunBattle() {
  // After a full-screen switch whose re-creation failed there is no battle:
  // the fight does not take place and counts as not lost.
  if (!g_battle) {
    if (!g_missingReported)
      dbg_printf("RunBattle: the battle system is missing; the fight is skipped");
    g_missingReported = true;
    return false;
  }
  BattleSetup setup;
  FillBattleSetup(&setup);
  g_inBattle = 1;
  const bool result = g_runSeam ? g_runSeam(&setup) : g_battle->Run(&setup);
  g_inBattle = 0;
  return result;
}

uint8_t GetBattleResult() { return g_battle ? g_battle->m_result : 1; }

bool PumpBattleFrame() {
  win_pump_messages();
  while (g_host && !g_host->IsActive() && !g_host->IsQuitting()) {
    os_wait_message();
    win_pump_messages();
  }
  input_poll();
  // The frame clock counts the battle's updates (and the results screen's).
  static uint32_t s_lastUpdate = 0;
  const uint32_t update = frame_tick_get();
  if (g_host) g_host->RecordOrPlayBattleInput(update != s_lastUpdate);
  s_lastUpdate = update;
  ReadBattleMouse();
  snd_flush_queue(0, 0, 0);
  if (g_host) g_host->UpdateMusicFade();
  // A key tapped between two pumps is down for this pump, so the battle's
  // listeners see its press and, at the next pump, its release.
  kbd_update();
  for (int32_t k = 0; k < 256; ++k) g_battleKeys[k] = kbd_is_held(k) || kbd_was_pressed(k) ? 1 : 0;
  return !(g_host && g_host->IsQuitting());
}

void ReadBattleMouse() {
  const InputState* in = input_state();
  g_battleMouse.buttons[0] = (in->mouseBits & INPUT_MOUSE_LEFT) ? 1 : 0;
  g_battleMouse.buttons[1] = (in->mouseBits & INPUT_MOUSE_RIGHT) ? 1 : 0;
  g_battleMouse.buttons[2] = 0;
  g_battleMouse.x = in->x;
  g_battleMouse.y = in->y;
}
