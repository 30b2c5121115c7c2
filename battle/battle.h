// What the game asks of the battle: making and dropping its objects over the
// game's display, running one fight modally, and its result.
#pragma once
#include <cstdint>

// 1 when the battle's objects were made over the game's display (hardware 0:
// the software renderer, otherwise the first 3D device), 0 on failure.
int32_t CreateBattleSystem(int32_t hardware);
// Drops them, the battle object first and the display facade last.
void DestroyBattleSystem();
// True while a battle runs; the game window refuses the full-screen toggle
// then.
bool IsInBattle();
// Runs the requested fight to its end on the main thread, in its own loop.
void RunBattle();
// 1 when the party won or the fight ended without its defeat, 0 when it lost.
uint8_t GetBattleResult();
// The battle loop's per-frame hook: messages, input, queued sounds, the
// music fade, the held keys. False once the game is quitting.
bool PumpBattleFrame();
