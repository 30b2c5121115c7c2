// The battle's 3D object: one scene node in the fight's scene with its own
// position, rotation, velocity and alpha fade, and optionally a model, two
// kinds of ground shadow and a particle emitter. The object rebuilds its
// node's transform from its numbers every update, so scripts and units move
// objects by setting numbers.
#pragma once
#include <cstdint>

class CBattle;
class CSceneNode;
class CMeshNode;
class CShadowNode;
class CParticleNode;
struct ParticleSlot;

// The particle motion kinds of EmitParticles.
enum : int32_t { PARTICLE_DRIFT = 0, PARTICLE_ACCELERATE = 1, PARTICLE_FALL = 2 };

// The particle callbacks: (slot, event) -> keep the particle.
uint8_t ParticleDrift(ParticleSlot* slot, int32_t event);
uint8_t ParticleAccelerate(ParticleSlot* slot, int32_t event);
uint8_t ParticleFall(ParticleSlot* slot, int32_t event);

class CBattleObject {
 public:
  explicit CBattleObject(CBattle* battle);
  CBattleObject(CBattle* battle, CBattleObject* parent);
  virtual ~CBattleObject();
  CBattleObject(const CBattleObject&) = delete;
  CBattleObject& operator=(const CBattleObject&) = delete;

  virtual void Update();
  virtual void Draw();

  CMeshNode* LoadModel(const char* file);
  CMeshNode* LoadModelWithSecondTexture(const char* file, int32_t texture);
  CMeshNode* LoadModelWithSecondTextureOn(const char* file, int32_t texture, int32_t material);
  void SetPosition(float x, float y, float z);
  void SetRotation(float x, float y, float z);
  void Rotate(float dx, float dy, float dz);
  void SetVelocity(float x, float y, float z);
  void GetFacingAngle(float* angle, const float* point) const;
  void FadeIn(int32_t n);
  void FadeOut(int32_t n);
  void SaveFaceMaterials();
  void RestoreFaceMaterials();
  CParticleNode* ReserveParticles(int32_t n);
  void EmitParticles(int32_t n, float sizeStart, float sizeEnd, float speed, float acceleration,
                     int32_t fadeStart, int32_t life, int32_t material, int32_t kind);

  // The object's reference in the battle's handle table (made on first use).
  uint32_t Ref();

  // The most particle slots one object reserves: a script's count beyond it
  // would only ask the scene for work arrays it cannot have.
  static constexpr int32_t kMaxParticles = 65536;

  CBattle* m_battle = nullptr;
  CSceneNode* m_node = nullptr;
  CMeshNode* m_mesh = nullptr;
  CShadowNode* m_shadow = nullptr;
  CMeshNode* m_blobShadow = nullptr;
  CParticleNode* m_particles = nullptr;
  int32_t* m_savedMaterials = nullptr;
  int32_t m_savedCount = 0;  // entries of m_savedMaterials
  float m_x = 0, m_y = 0, m_z = 0;
  float m_prevX = 0, m_prevY = 0, m_prevZ = 0;
  float m_rotX = 0, m_rotY = 0, m_rotZ = 0;
  float m_prevRotX = 0, m_prevRotY = 0, m_prevRotZ = 0;
  float m_velX = 0, m_velY = 0, m_velZ = 0;
  int32_t m_actionStep = 33;
  int32_t m_fadeActive = 0;
  int32_t m_fadeFrames = 0;
  float m_fadeAlpha = 0;
  float m_fadeStep = 0;
  float m_fullAlpha = 1.0f;
  // Set by the battle's render while it culls units behind the camera.
  uint8_t m_shownBeforeCulling = 0;

 protected:
  // The node went with its parent object's subtree: forget every pointer
  // into it, so the object lives on as an empty one.
  virtual void LoseNode();

 private:
  // Tells every other object of the battle whose node lies in this object's
  // subtree that it loses its node: the subtree goes with this node.
  void DetachChildObjects();
};
