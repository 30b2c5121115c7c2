// The hand-over between the map game and the battle. Placeholder until the
// battle's loop lands: no fight runs and a requested fight returns at once
// without a defeat.
#include "battle/battle.h"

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
