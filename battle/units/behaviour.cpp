// A monster's choice of what to do in its turn.
#include "battle/units/battle_unit.h"

void CBattleUnit::SetBehaviourCount(int32_t) {}
void CBattleUnit::SetBehaviour(int32_t, int32_t, int32_t, int32_t, float, int32_t) {}
void CBattleUnit::ChooseAction() {}
