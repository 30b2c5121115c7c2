// Until the battle lands no battle exists: there are no battle objects to
// make (so making them cannot fail and the game starts without them), none
// runs, and a requested fight returns at once without a defeat.
#include "battle/battle.h"

int32_t CreateBattleSystem(int32_t) { return 1; }
void DestroyBattleSystem() {}
bool IsInBattle() { return false; }
void RunBattle() {}
uint8_t GetBattleResult() { return 1; }
bool PumpBattleFrame() { return false; }
