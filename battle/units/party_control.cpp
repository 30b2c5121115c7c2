// The player's control of the acting party unit: walking by clicks and
// choosing targets.
#include "battle/units/party_unit.h"

void CPartyUnit::Update() { CBattleUnit::Update(); }
bool CPartyUnit::OnInput(int32_t, int32_t) { return false; }
