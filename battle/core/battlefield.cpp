#include "battle/core/battlefield.h"

bool CellCenter(int32_t, int32_t, float*) { return false; }
bool PointToCell(const float*, int32_t*, int32_t*) { return false; }
int32_t ClipNear(const ViewPoint*, int32_t, ViewPoint*) { return 0; }
bool IsAreaFreeForPath(int32_t, int32_t) { return false; }

CAreaRing::CAreaRing(CBattle* battle, int32_t kind, float radius)
    : m_battle(battle), m_radius(radius), m_kind(kind) {}
CAreaRing::~CAreaRing() {}
void CAreaRing::SetCentre(float, float, float) {}
void CAreaRing::SetLine(float, float, float) {}
bool CAreaRing::Contains(float, float, float) const { return false; }

CBattleField::CBattleField(CBattle* battle) : m_battle(battle) {}
CBattleField::~CBattleField() {}
void CBattleField::Reset() {}
uint16_t CBattleField::GetCell(int32_t, int32_t) const { return kFreeCell; }
void CBattleField::FillArea(int32_t, int32_t, int32_t, int32_t, uint16_t) {}
bool CBattleField::IsAreaFree(int32_t, int32_t, int32_t, int32_t) const { return false; }
bool CBattleField::ProjectToScreen(const float*, int32_t*, int32_t*) const { return false; }
void CBattleField::UpdateView() {}
float CBattleField::GroundDepthAt(float, float) const { return 0; }
bool CBattleField::ScreenToGround(int32_t, int32_t, float*) const { return false; }
bool CBattleField::ScreenToCell(int32_t, int32_t, int32_t*, int32_t*) const { return false; }
CBattleUnit* CBattleField::FindUnitsInRadius(int32_t, int32_t, float) { return nullptr; }
CBattleUnit* CBattleField::FindUnitsOnLine(int32_t, int32_t, int32_t, int32_t) { return nullptr; }
CBattleUnit* CBattleField::FindUnitsInReach(CBattleUnit*, float) { return nullptr; }
CBattleUnit* CBattleField::NextFoundUnit() { return nullptr; }
bool CBattleField::FindCellsInRing(CBattleUnit*, float, int32_t*, int32_t*) { return false; }
bool CBattleField::NextCell(int32_t*, int32_t*) { return false; }
bool CBattleField::FindPath(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*,
                            int32_t*) {
  return false;
}
bool CBattleField::NextStep(int32_t*, int32_t*) { return false; }
void CBattleField::Draw() {}
void CBattleField::DrawCell(int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t, bool) {}
