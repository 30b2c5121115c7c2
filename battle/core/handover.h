// The hand-over's module state: the four long-lived battle objects and the
// battle's own copies of the mouse and the held keys.
#pragma once
#include <cstdint>
#include <functional>

class CDisplayRef;
class CRenderer;
class CSceneManager;
class CBattle;
struct BattleSetup;

struct BattleMouse {
  uint8_t buttons[3];  // left, right, third (always 0); 1 held
  int32_t x, y;        // 640 x 480 screen coordinates
};

extern CDisplayRef* g_battleDisplay;
extern CRenderer* g_battleRenderer;
extern CSceneManager* g_sceneManager;
extern CBattle* g_battle;
extern uint8_t g_inBattle;
extern BattleMouse g_battleMouse;
extern uint8_t g_battleKeys[256];

// Fills a set-up from the party, the tables, the host's settings and its
// pending fight, as RunBattle hands it to the battle.
void FillBattleSetup(BattleSetup* setup);

// Tests: when set, RunBattle hands its filled set-up here instead of to the
// battle's Run (and returns what this returns). Empty: the battle runs.
void SetBattleRunSeam(std::function<bool(BattleSetup*)> seam);
