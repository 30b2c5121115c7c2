// The hand-over's module state: the four long-lived battle objects and the
// battle's own copies of the mouse and the held keys.
#pragma once
#include <cstdint>

class CDisplayRef;
class CRenderer;
class CSceneManager;
class CBattle;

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
