#include "battle/core/battle_result.h"

CBattleResult::CBattleResult(CBattle* battle) : m_battle(battle) {}
bool CBattleResult::OnInput(int32_t, int32_t) { return false; }
void CBattleResult::Run() {}
void CBattleResult::AwardExperience() {}
void CBattleResult::RaiseMagicBalls() {}
void CBattleResult::Draw(void*, int32_t) {}
