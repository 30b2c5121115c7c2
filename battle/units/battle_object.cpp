#include "battle/units/battle_object.h"

#include "battle/core/battle_handles.h"

uint8_t ParticleDrift(ParticleSlot*, int32_t) { return 1; }
uint8_t ParticleAccelerate(ParticleSlot*, int32_t) { return 1; }
uint8_t ParticleFall(ParticleSlot*, int32_t) { return 1; }

CBattleObject::CBattleObject(CBattle* battle) : m_battle(battle) {}
CBattleObject::CBattleObject(CBattle* battle, CBattleObject*) : m_battle(battle) {}
CBattleObject::~CBattleObject() { battle_handles().Forget(this); }
void CBattleObject::Update() {}
void CBattleObject::Draw() {}
CMeshNode* CBattleObject::LoadModel(const char*) { return nullptr; }
CMeshNode* CBattleObject::LoadModelWithSecondTexture(const char*, int32_t) { return nullptr; }
CMeshNode* CBattleObject::LoadModelWithSecondTextureOn(const char*, int32_t, int32_t) {
  return nullptr;
}
void CBattleObject::SetPosition(float x, float y, float z) {
  m_x = x;
  m_y = y;
  m_z = z;
}
void CBattleObject::SetRotation(float x, float y, float z) {
  m_rotX = x;
  m_rotY = y;
  m_rotZ = z;
}
void CBattleObject::Rotate(float, float, float) {}
void CBattleObject::SetVelocity(float, float, float) {}
void CBattleObject::GetFacingAngle(float* angle, const float*) const { *angle = 0; }
void CBattleObject::FadeIn(int32_t) {}
void CBattleObject::FadeOut(int32_t) {}
void CBattleObject::SaveFaceMaterials() {}
void CBattleObject::RestoreFaceMaterials() {}
CParticleNode* CBattleObject::ReserveParticles(int32_t) { return nullptr; }
void CBattleObject::EmitParticles(int32_t, float, float, float, float, int32_t, int32_t, int32_t,
                                  int32_t) {}
uint32_t CBattleObject::Ref() { return battle_handles().Ref(BattleRefKind::Object, this); }
