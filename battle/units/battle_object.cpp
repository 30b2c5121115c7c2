#include "battle/units/battle_object.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "battle/core/battle.h"
#include "battle/core/battle_handles.h"
#include "battle/core/battle_random.h"
#include "battle/units/battle_unit.h"
#include "gfx3d/matrix.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_node.h"

// ---------------------------------------------------------------- particles

// The five parameter words of a particle slot, as EmitParticles fills them.
namespace {
enum : int { PARAM_FADE_START, PARAM_LIFE, PARAM_GROWTH, PARAM_ACCELERATION, PARAM_SPEED };

int32_t param_int(const ParticleSlot* s, int k) { return static_cast<int32_t>(s->user[k]); }
float param_float(const ParticleSlot* s, int k) { return std::bit_cast<float>(s->user[k]); }
void set_param_float(ParticleSlot* s, int k, float v) { s->user[k] = std::bit_cast<uint32_t>(v); }

// Age, alpha and size of one update; false when the particle has lived out
// its life. The subtraction is made in 64 bits: the two counts come from
// scripts and may lie anywhere.
bool age_particle(ParticleSlot* s) {
  const int64_t age = s->frames;
  const int64_t life = param_int(s, PARAM_LIFE);
  const int64_t fadeStart = param_int(s, PARAM_FADE_START);
  if (age > life) return false;
  // age > fadeStart and age <= life leave life - fadeStart at 1 or more.
  s->alpha = age > fadeStart ? static_cast<float>(life - age) / static_cast<float>(life - fadeStart)
                             : 1.0f;
  s->size += param_float(s, PARAM_GROWTH);
  return true;
}

ParticleCallback callback_of(int32_t kind) {
  switch (kind) {
    case PARTICLE_DRIFT: return ParticleDrift;
    case PARTICLE_ACCELERATE: return ParticleAccelerate;
    case PARTICLE_FALL: return ParticleFall;
    default: return nullptr;
  }
}
}  // namespace

uint8_t ParticleDrift(ParticleSlot* s, int32_t event) {
  if (event != PARTICLE_UPDATE) return 1;
  if (!age_particle(s)) return 0;
  s->x += s->vx, s->y += s->vy, s->z += s->vz;
  return 1;
}

uint8_t ParticleAccelerate(ParticleSlot* s, int32_t event) {
  if (event != PARTICLE_UPDATE) return 1;
  if (!age_particle(s)) return 0;
  // The speed before this update's increase moves the particle.
  const float speed = param_float(s, PARAM_SPEED);
  set_param_float(s, PARAM_SPEED, speed + param_float(s, PARAM_ACCELERATION));
  float d[3] = {s->vx, s->vy, s->vz};
  vec3_normalize(d);
  s->vx = d[0], s->vy = d[1], s->vz = d[2];
  s->x += speed * d[0], s->y += speed * d[1], s->z += speed * d[2];
  return 1;
}

uint8_t ParticleFall(ParticleSlot* s, int32_t event) {
  if (event != PARTICLE_UPDATE) return 1;
  if (!age_particle(s)) return 0;
  s->vy += param_float(s, PARAM_ACCELERATION);
  s->x += s->vx, s->y += s->vy, s->z += s->vz;
  return 1;
}

// ---------------------------------------------------------------- the object

CBattleObject::CBattleObject(CBattle* battle) : m_battle(battle) {
  if (battle && battle->m_scene) m_node = battle->m_scene->CreateNode(nullptr);
}

CBattleObject::CBattleObject(CBattle* battle, CBattleObject* parent) : m_battle(battle) {
  if (battle && battle->m_scene)
    m_node = battle->m_scene->CreateNode(parent ? parent->m_node : nullptr);
  if (m_node) m_node->m_hidden = false;
}

namespace {
// Every node of the subtree under (and with) n is about to be freed: no
// reference to one of them, nor to what they own (particles, actions), may
// resolve afterwards, whoever made it.
void forget_subtree(const CSceneNode* n) {
  std::vector<const CSceneNode*> pending{n};
  while (!pending.empty()) {
    const CSceneNode* node = pending.back();
    pending.pop_back();
    battle_handles().Forget(node);
    for (const CSceneNode* c = node->FirstChild(); c; c = c->NextSibling()) pending.push_back(c);
  }
}
}  // namespace

CBattleObject::~CBattleObject() {
  delete[] m_savedMaterials;
  m_savedMaterials = nullptr;
  // Scripts may still hold references to the object and to the nodes,
  // particles and actions of its tree: they all go stale here.
  battle_handles().Forget(this);
  // Whoever deletes an object, the table never keeps a pointer to it.
  if (m_battle)
    for (CBattleObject*& o : m_battle->m_objects)
      if (o == this) o = nullptr;
  if (m_node) {
    // The objects made under this one lose their nodes with it, and with
    // them what their references name.
    DetachChildObjects();
    forget_subtree(m_node);
    CSceneNode::Release(m_node);
  }
  m_node = nullptr;
}

void CBattleObject::LoseNode() {
  // The object lives on, empty: its own reference still names it, but the
  // references it gave out for its nodes, particles and actions go stale.
  battle_handles().ForgetOwned(this);
  m_node = nullptr;
  m_mesh = nullptr;
  m_shadow = nullptr;
  m_blobShadow = nullptr;
  m_particles = nullptr;
}

void CBattleObject::DetachChildObjects() {
  if (!m_battle || !m_node) return;
  auto inside = [this](const CBattleObject* o) {
    if (!o || o == this || !o->m_node) return false;
    for (const CSceneNode* n = o->m_node->Parent(); n; n = n->Parent())
      if (n == m_node) return true;
    return false;
  };
  for (CBattleObject* o : m_battle->m_objects)
    if (inside(o)) o->LoseNode();
  for (CBattleUnit* u : m_battle->m_departed)
    if (inside(u)) static_cast<CBattleObject*>(u)->LoseNode();
}

void CBattleObject::Update() {
  m_x += m_velX, m_y += m_velY, m_z += m_velZ;
  if (m_node) {
    // Undo what the node holds of the object's numbers, then apply the new
    // ones: whatever the matrix held before the object took it over stays.
    m_node->Translate(-m_prevX, -m_prevY, -m_prevZ);
    m_node->Rotate(1, 0, 0, -m_prevRotX);
    m_node->Rotate(0, 1, 0, -m_prevRotY);
    m_node->Rotate(0, 0, 1, -m_prevRotZ);
    m_node->Rotate(0, 0, 1, m_rotZ);
    m_node->Rotate(0, 1, 0, m_rotY);
    m_node->Rotate(1, 0, 0, m_rotX);
    m_node->Translate(m_x, m_y, m_z);
    m_node->UpdateAction(m_actionStep);
  }
  if (m_particles) m_particles->UpdateParticles();
  m_prevRotX = m_rotX, m_prevRotY = m_rotY, m_prevRotZ = m_rotZ;
  m_prevX = m_x, m_prevY = m_y, m_prevZ = m_z;

  if (m_fadeActive == 1 && m_fadeFrames > 0) {
    m_fadeAlpha += m_fadeStep;
    --m_fadeFrames;
    if (m_node) m_node->SetAlpha(m_fadeAlpha);
    if (m_fadeFrames == 0) {
      if (m_fadeStep < 0 && m_node) m_node->m_hidden = true;
      m_fadeActive = 0;
    }
  }

  const int32_t shadows = m_battle ? m_battle->m_shadows : 1;
  if (shadows == 1) {
    if (m_shadow) m_shadow->m_hidden = false;
    if (m_blobShadow) m_blobShadow->m_hidden = true;
  } else if (shadows == 0) {
    if (m_shadow) m_shadow->m_hidden = true;
    if (m_blobShadow) m_blobShadow->m_hidden = false;
  }
}

void CBattleObject::Draw() {}

CMeshNode* CBattleObject::LoadModel(const char* file) {
  if (!m_battle || !m_node) return nullptr;
  m_mesh = m_battle->LoadModel(file, m_battle->m_scene, m_node);
  return m_mesh;
}

CMeshNode* CBattleObject::LoadModelWithSecondTexture(const char* file, int32_t texture) {
  if (!m_battle || !m_node) return nullptr;
  m_mesh = m_battle->LoadModelWithSecondTexture(file, m_battle->m_scene, m_node, texture);
  return m_mesh;
}

CMeshNode* CBattleObject::LoadModelWithSecondTextureOn(const char* file, int32_t texture,
                                                       int32_t material) {
  if (!m_battle || !m_node) return nullptr;
  m_mesh = m_battle->LoadModelWithSecondTextureOn(file, m_battle->m_scene, m_node, material, texture);
  return m_mesh;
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

void CBattleObject::Rotate(float dx, float dy, float dz) {
  m_rotX += dx;
  m_rotY += dy;
  m_rotZ += dz;
}

void CBattleObject::SetVelocity(float x, float y, float z) {
  m_velX = x;
  m_velY = y;
  m_velZ = z;
}

void CBattleObject::GetFacingAngle(float* angle, const float* point) const {
  if (!angle || !point) return;
  float d[3] = {point[0] - m_x, 0, point[2] - m_z};
  vec3_normalize(d);
  // Rounding may leave the cosine a hair outside -1..1.
  const float c = std::clamp(d[2], -1.0f, 1.0f);
  float a = std::acos(c) / 3.14159265358979f;
  if (d[0] > 0) a = -a;
  *angle = a;
}

void CBattleObject::FadeIn(int32_t n) {
  m_fadeActive = 1;
  m_fadeFrames = n;
  m_fadeAlpha = 0;
  // With n of 0 or less no fade update runs, so the step is never used.
  m_fadeStep = n > 0 ? m_fullAlpha / static_cast<float>(n) : 0.0f;
  if (m_node) m_node->m_hidden = false;
}

void CBattleObject::FadeOut(int32_t n) {
  m_fadeActive = 1;
  m_fadeFrames = n;
  m_fadeAlpha = m_fullAlpha;
  m_fadeStep = n > 0 ? -m_fullAlpha / static_cast<float>(n) : 0.0f;
}

void CBattleObject::SaveFaceMaterials() {
  if (!m_mesh) return;
  const int32_t n = m_mesh->FaceCount();
  // A model loaded since the last save may have another face count.
  if (!m_savedMaterials || m_savedCount != n) {
    delete[] m_savedMaterials;
    m_savedMaterials = new int32_t[static_cast<size_t>(std::max(n, 1))]();
    m_savedCount = n;
  }
  const SceneFace* faces = m_mesh->Faces();
  for (int32_t i = 0; i < n; ++i) m_savedMaterials[i] = faces[i].material;
}

void CBattleObject::RestoreFaceMaterials() {
  if (!m_mesh || !m_savedMaterials) return;
  const int32_t n = std::min(m_mesh->FaceCount(), m_savedCount);
  const SceneFace* faces = m_mesh->Faces();
  for (int32_t i = 0; i < n; ++i) {
    const SceneFace f = faces[i];
    m_mesh->SetFace(i, f.a, f.b, f.c, m_savedMaterials[i]);
  }
}

CParticleNode* CBattleObject::ReserveParticles(int32_t n) {
  // A negative count asks for nothing, as 0 does.
  n = std::clamp(n, 0, kMaxParticles);
  if (m_particles && m_particles->SlotCount() >= n) return m_particles;
  if (m_particles) {
    battle_handles().Forget(m_particles);
    CSceneNode::Release(m_particles);
    m_particles = nullptr;
  }
  if (n == 0 || !m_battle || !m_battle->m_scene || !m_node) return nullptr;
  m_particles = m_battle->m_scene->AddParticleNode(m_node, n);
  return m_particles;
}

void CBattleObject::EmitParticles(int32_t n, float sizeStart, float sizeEnd, float speed,
                                  float acceleration, int32_t fadeStart, int32_t life,
                                  int32_t material, int32_t kind) {
  CParticleNode* node = ReserveParticles(n);
  if (n <= 0 || !node) return;
  const ParticleCallback callback = callback_of(kind);
  if (!callback) return;
  // A life of 0 ends the particle at its first update, before any growth.
  const float growth = life != 0 ? (sizeEnd - sizeStart) / static_cast<float>(life) : 0.0f;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = node->AddParticle(callback);
    if (i < 0) break;
    ParticleSlot* s = node->GetParticle(i);
    s->size = sizeStart;
    s->material = material;
    const int32_t a = battle_rand(), b = battle_rand(), c = battle_rand();
    const int32_t d = battle_rand(), e = battle_rand(), f = battle_rand();
    float v[3] = {static_cast<float>(a - b), static_cast<float>(c - d), static_cast<float>(e - f)};
    // Three equal pairs give no direction: the vector stays zero, so such a
    // particle does not move of itself (a falling one only falls) but still
    // fades, grows and dies like the others.
    vec3_normalize(v);
    s->vx = v[0] * speed, s->vy = v[1] * speed, s->vz = v[2] * speed;
    s->user[PARAM_FADE_START] = static_cast<uint32_t>(fadeStart);
    s->user[PARAM_LIFE] = static_cast<uint32_t>(life);
    set_param_float(s, PARAM_GROWTH, growth);
    set_param_float(s, PARAM_ACCELERATION, acceleration);
    set_param_float(s, PARAM_SPEED, speed);
  }
}

uint32_t CBattleObject::Ref() { return battle_handles().Ref(BattleRefKind::Object, this); }
