#include "game/battle_link.h"

// Without the battle module linked in no battle can run; the module's own
// definition takes the place of this one.
__attribute__((weak)) bool IsInBattle() { return false; }
