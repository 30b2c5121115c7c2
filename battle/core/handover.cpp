// The hand-over between the map game and the battle. Placeholder until the
// battle's loop lands: no fight runs and a requested fight returns at once
// without a defeat.
#include "battle/battle.h"

#include "battle/core/handover.h"

CDisplayRef* g_battleDisplay = nullptr;
CRenderer* g_battleRenderer = nullptr;
CSceneManager* g_sceneManager = nullptr;
CBattle* g_battle = nullptr;
uint8_t g_inBattle = 0;
BattleMouse g_battleMouse = {};
uint8_t g_battleKeys[256] = {};

namespace {
CBattleHost* g_host = nullptr;
}

void SetBattleHost(CBattleHost* host) { g_host = host; }
CBattleHost* GetBattleHost() { return g_host; }
int32_t CreateBattleSystem(int32_t) { return 1; }
void DestroyBattleSystem() {}
bool IsInBattle() { return false; }
bool RunBattle() { return false; }
uint8_t GetBattleResult() { return 1; }
bool PumpBattleFrame() { return false; }
void ReadBattleMouse() {}
