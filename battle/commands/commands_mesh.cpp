// Meshes (576-593), particles (608-619) and animations (624-627).
#include <cstring>

#include "battle/commands/commands_common.h"
#include "battle/core/battle.h"
#include "battle/units/battle_object.h"
#include "gfx3d/scene_node.h"

namespace {
using bsc::battle;
using bsc::Ref;

// The most keys a script's action, and the most particles a script's
// object, may ask for: larger counts are refused, not allocated.
constexpr int32_t kScriptKeysMax = 65536;
// Both limits are themselves still accepted: 65536 passes and 65537 is refused.
constexpr int32_t kScriptParticlesMax = 65536;

int32_t bsc_mesh_add_frame(Ref m) {
  CMeshNode* mesh = bsc::mesh(m);
  return mesh ? mesh->AddKeyFrame() : 0;
}

// Only the reference is checked here; the vertex number goes to the mesh as the script gave it.
// The same holds for the normal and face setters below.
void bsc_mesh_set_vertex(Ref m, int32_t v, float x, float y, float z, float tu, float tv) {
  if (CMeshNode* mesh = bsc::mesh(m)) mesh->SetVertex(v, x, y, z, tu, tv);
}

void bsc_mesh_set_normal(Ref m, int32_t v, float x, float y, float z) {
  if (CMeshNode* mesh = bsc::mesh(m)) mesh->SetNormal(v, x, y, z);
}

void bsc_mesh_set_face(Ref m, int32_t f, int32_t a, int32_t b, int32_t c, int32_t material) {
  if (CMeshNode* mesh = bsc::mesh(m)) mesh->SetFace(f, a, b, c, material);
}

int32_t bsc_mesh_vertex_count(Ref m) {
  CMeshNode* mesh = bsc::mesh(m);
  return mesh ? mesh->VertexCount() : 0;
}

int32_t bsc_mesh_face_count(Ref m) {
  CMeshNode* mesh = bsc::mesh(m);
  return mesh ? mesh->FaceCount() : 0;
}

// Face f of the mesh, null outside its faces.
const SceneFace* face(Ref m, int32_t f) {
  CMeshNode* mesh = bsc::mesh(m);
  if (!mesh || f < 0 || f >= mesh->FaceCount()) return nullptr;
  // Points into the mesh's own face array, so the callers use it at once and do not keep it.
  return mesh->Faces() + f;
}

void bsc_mesh_set_face_material(Ref m, int32_t f, int32_t material) {
  // SetFace takes the corners together with the material, so the present corners are read and
  // handed back to change the material alone. The second bsc::mesh call cannot give null, since
  // face() has just resolved the same reference.
  if (const SceneFace* s = face(m, f)) bsc::mesh(m)->SetFace(f, s->a, s->b, s->c, material);
}

// A face outside the mesh gives 0, which is not told apart from a face whose material is 0.
int32_t bsc_mesh_face_material(Ref m, int32_t f) {
  const SceneFace* s = face(m, f);
  return s ? s->material : 0;
}

// k picks corner 0, 1 or 2 of the face, and the result is a vertex number. It is 0 for a bad face
// or corner as well, so a script should keep f below the face count.
int32_t bsc_mesh_face_vertex(Ref m, int32_t f, int32_t k) {
  const SceneFace* s = face(m, f);
  if (!s) return 0;
  switch (k) {
    case 0: return s->a;
    case 1: return s->b;
    case 2: return s->c;
    default: return 0;
  }
}

// Vertex v of the pose now shown; all zeros outside the mesh's vertices.
SceneVertex pose_vertex(Ref m, int32_t v) {
  // Zeroed first, so that a reference that names no mesh gives 0 for each component.
  SceneVertex out{};
  if (CMeshNode* mesh = bsc::mesh(m)) mesh->GetPoseVertex(v, &out);
  return out;
}

// Each of these eight commands fetches the whole vertex and gives one component of it. They read
// the pose at the time of the call, so components read at different times may belong to different
// poses.
float bsc_mesh_vertex_x(Ref m, int32_t v) { return pose_vertex(m, v).x; }
float bsc_mesh_vertex_y(Ref m, int32_t v) { return pose_vertex(m, v).y; }
float bsc_mesh_vertex_z(Ref m, int32_t v) { return pose_vertex(m, v).z; }
float bsc_mesh_vertex_u(Ref m, int32_t v) { return pose_vertex(m, v).u; }
float bsc_mesh_vertex_v(Ref m, int32_t v) { return pose_vertex(m, v).v; }
// Normals are held scaled by 16384: a stored 16384 reads as 1.0 and 8192 as 0.5. The float divisor
// keeps the fraction.
float bsc_mesh_normal_x(Ref m, int32_t v) { return pose_vertex(m, v).nx / 16384.0f; }
float bsc_mesh_normal_y(Ref m, int32_t v) { return pose_vertex(m, v).ny / 16384.0f; }
float bsc_mesh_normal_z(Ref m, int32_t v) { return pose_vertex(m, v).nz / 16384.0f; }

Ref bsc_node_add_action(Ref n, const char* name, int32_t keys, int32_t loop) {
  CSceneNode* node = bsc::node(n);
  // The count is tested before AddAction sees it, so a refused request leaves the node unchanged.
  // 0 keys are accepted.
  if (!node || keys < 0 || keys > kScriptKeysMax) return 0;
  // The node's reference is the owner, so the action's reference goes stale together with the
  // node's.
  return bsc::ref_action(node->AddAction(name, keys, loop != 0), n);
}

Ref bsc_reserve_particles(Ref obj, int32_t count) {
  CBattleObject* o = bsc::object(obj);
  if (!o || count < 0 || count > kScriptParticlesMax) return 0;
  // The particle node is handed out as a node owned by the object, the same pairing that
  // bsc_add_particle uses for its owner.
  return bsc::ref_node(o->ReserveParticles(count), obj);
}

// Translates the script's number into the function that moves the particle. An unknown number
// gives null, which bsc_add_particle refuses before it takes a slot.
ParticleCallback particle_callback(int32_t kind) {
  switch (kind) {
    case PARTICLE_DRIFT: return ParticleDrift;
    case PARTICLE_ACCELERATE: return ParticleAccelerate;
    case PARTICLE_FALL: return ParticleFall;
    default: return nullptr;
  }
}

// A particle is owned by its particle node, so it goes stale when the node
// is replaced or its object deleted.
Ref bsc_add_particle(Ref obj, int32_t kind) {
  CBattleObject* o = bsc::object(obj);
  ParticleCallback callback = particle_callback(kind);
  // An object has no particle node until one is reserved, so a script has to reserve particles
  // before it adds one.
  if (!o || !o->m_particles || !callback) return 0;
  CParticleNode* node = o->m_particles;
  int32_t i = node->AddParticle(callback);
  // A full node hands back its first particle as it is.
  if (i < 0) i = 0;
  ParticleSlot* slot = node->GetParticle(i);
  // Slot 0 is only a fallback and need not exist, as a reservation of 0 particles is accepted.
  if (!slot) return 0;
  return bsc::ref_particle(slot, bsc::ref_node(node, obj));
}

// This and the next four setters write straight into the particle's slot and do not limit the
// values. With a stale reference they do nothing.
void bsc_particle_set_position(Ref p, float x, float y, float z) {
  if (ParticleSlot* s = bsc::particle(p)) s->x = x, s->y = y, s->z = z;
}

void bsc_particle_set_velocity(Ref p, float x, float y, float z) {
  if (ParticleSlot* s = bsc::particle(p)) s->vx = x, s->vy = y, s->vz = z;
}

void bsc_particle_set_size(Ref p, float size) {
  if (ParticleSlot* s = bsc::particle(p)) s->size = size;
}

void bsc_particle_set_alpha(Ref p, float alpha) {
  if (ParticleSlot* s = bsc::particle(p)) s->alpha = alpha;
}

void bsc_particle_set_material(Ref p, int32_t material) {
  if (ParticleSlot* s = bsc::particle(p)) s->material = material;
}

// The parameter area is the callback's five words; the callback pointer
// follows it, so an index past the area is refused.
template <class T>
void set_parameter(Ref p, int32_t k, T value) {
  ParticleSlot* s = bsc::particle(p);
  constexpr size_t area = sizeof(ParticleSlot::user);
  // k counts in units of T, so the limit depends on the type. The views overlap: int 1 covers the
  // same bytes as words 2 and 3, or bytes 4 to 7, and a later write replaces what an earlier one
  // put there.
  constexpr int32_t count = static_cast<int32_t>(area / sizeof(T));
  if (!s || k < 0 || k >= count) return;
  // Copied as bytes, so the area need not be declared with the type T.
  std::memcpy(reinterpret_cast<uint8_t*>(s->user) + k * sizeof(T), &value, sizeof(T));
}

// The cast picks the width that set_parameter steps by and keeps the low 8 bits: 300 is stored as
// 44. The word command keeps 16 bits, so 70000 becomes 4464.
void bsc_particle_set_byte(Ref p, int32_t k, int32_t value) {
  set_parameter(p, k, static_cast<uint8_t>(value));
}
void bsc_particle_set_word(Ref p, int32_t k, int32_t value) {
  set_parameter(p, k, static_cast<uint16_t>(value));
}
void bsc_particle_set_int(Ref p, int32_t k, int32_t value) { set_parameter(p, k, value); }
void bsc_particle_set_float(Ref p, int32_t k, float value) { set_parameter(p, k, value); }

// Gives the script no references to the new particles. The kind goes on as a number and is not
// looked up in particle_callback here, so an unknown kind is left to EmitParticles.
void bsc_emit_particles(Ref obj, int32_t count, float startSize, float endSize, float speed,
                        float acceleration, int32_t fadeStart, int32_t life, int32_t material,
                        int32_t kind) {
  CBattleObject* o = bsc::object(obj);
  if (!o || count < 0 || count > kScriptParticlesMax) return;
  o->EmitParticles(count, startSize, endSize, speed, acceleration, fadeStart, life, material, kind);
}

int32_t bsc_action_length(Ref a) {
  CAction* act = bsc::action(a);
  // The length is the time of the last key: keys at 0, 10 and 25 give 25. This holds only while
  // the keys are in order of time. The count is tested first because without keys the index would
  // be -1.
  return act && act->m_keyCount > 0 ? act->m_keys[act->m_keyCount - 1].time : 0;
}

int32_t bsc_action_loops(Ref a) {
  CAction* act = bsc::action(a);
  return act && act->m_loop ? 1 : 0;
}

// A stale reference gives 0, the same answer as an action that is still running, so a script that
// waits for 1 must keep the action's node alive.
int32_t bsc_action_finished(Ref a) {
  CAction* act = bsc::action(a);
  return act && act->IsFinished() ? 1 : 0;
}

void bsc_action_set_key(Ref a, int32_t k, int32_t frame, int32_t time) {
  CAction* act = bsc::action(a);
  // The number of keys was fixed when the action was added; this command overwrites one of them
  // and cannot append.
  if (!act || k < 0 || k >= act->m_keyCount) return;
  // Neither the frame number nor the order of the times is checked here, so the script has to set
  // the keys in rising order for bsc_action_length to be right.
  act->m_keys[k] = {frame, time};
}

}  // namespace

// scr_native builds the adapter from the function's own signature, so changing a command's
// parameters also changes what the scripts have to pass. Numbers 594-607 and 620-623 are not
// filled here.
void bsc::register_mesh_commands() {
  scr_register_native(576, scr_native<&bsc_mesh_add_frame>);
  scr_register_native(577, scr_native<&bsc_mesh_set_vertex>);
  scr_register_native(578, scr_native<&bsc_mesh_set_normal>);
  scr_register_native(579, scr_native<&bsc_mesh_set_face>);
  scr_register_native(580, scr_native<&bsc_mesh_vertex_count>);
  scr_register_native(581, scr_native<&bsc_mesh_face_count>);
  scr_register_native(582, scr_native<&bsc_mesh_set_face_material>);
  scr_register_native(583, scr_native<&bsc_mesh_face_material>);
  scr_register_native(584, scr_native<&bsc_mesh_face_vertex>);
  scr_register_native(585, scr_native<&bsc_mesh_vertex_x>);
  scr_register_native(586, scr_native<&bsc_mesh_vertex_y>);
  scr_register_native(587, scr_native<&bsc_mesh_vertex_z>);
  scr_register_native(588, scr_native<&bsc_mesh_vertex_u>);
  scr_register_native(589, scr_native<&bsc_mesh_vertex_v>);
  scr_register_native(590, scr_native<&bsc_mesh_normal_x>);
  scr_register_native(591, scr_native<&bsc_mesh_normal_y>);
  scr_register_native(592, scr_native<&bsc_mesh_normal_z>);
  scr_register_native(593, scr_native<&bsc_node_add_action>);
  scr_register_native(608, scr_native<&bsc_reserve_particles>);
  scr_register_native(609, scr_native<&bsc_add_particle>);
  scr_register_native(610, scr_native<&bsc_particle_set_position>);
  scr_register_native(611, scr_native<&bsc_particle_set_velocity>);
  scr_register_native(612, scr_native<&bsc_particle_set_size>);
  scr_register_native(613, scr_native<&bsc_particle_set_alpha>);
  scr_register_native(614, scr_native<&bsc_particle_set_material>);
  scr_register_native(615, scr_native<&bsc_particle_set_byte>);
  scr_register_native(616, scr_native<&bsc_particle_set_word>);
  scr_register_native(617, scr_native<&bsc_particle_set_int>);
  scr_register_native(618, scr_native<&bsc_particle_set_float>);
  scr_register_native(619, scr_native<&bsc_emit_particles>);
  scr_register_native(624, scr_native<&bsc_action_length>);
  scr_register_native(625, scr_native<&bsc_action_loops>);
  scr_register_native(626, scr_native<&bsc_action_finished>);
  scr_register_native(627, scr_native<&bsc_action_set_key>);
}
