#include "battle/core/battle_camera.h"

CBattleCamera::CBattleCamera(CBattle* battle) : m_battle(battle) {}
CBattleCamera::~CBattleCamera() {}
void CBattleCamera::SetPosition(float, float, float) {}
void CBattleCamera::Move(float, float, float) {}
void CBattleCamera::SetAngles(float, float, float) {}
void CBattleCamera::Rotate(float, float, float) {}
void CBattleCamera::LookAt(float, float, float) {}
void CBattleCamera::Orbit(float, float, float, float) {}
void CBattleCamera::RebuildView(bool) {}
