// The status icons every unit draws above its model.
#include "battle/units/battle_unit.h"

void CBattleUnit::Draw() {}
