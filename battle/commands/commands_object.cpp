// Objects (640-681): plain battle objects and units alike.
#include "battle/commands/commands_common.h"
#include "battle/core/battle.h"
#include "battle/core/battlefield.h"
#include "battle/units/battle_unit.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_node.h"

namespace {
using bsc::battle;
using bsc::Ref;

// A number of the referenced object; 0 for a stale reference.
float object_float(Ref r, float CBattleObject::*field) {
  // The pointer to member lets the position and rotation getters share this one lookup. A script
  // can't tell a stale reference from an object whose number really is 0.
  CBattleObject* o = bsc::object(r);
  return o ? o->*field : 0.0f;
}

// The most vertices and faces a mesh that a script builds may have.
constexpr int32_t kScriptMeshMax = 65536;

// The reference only supplies a place to stand. Position and rotation are taken from it, while its
// mesh, velocity and action step are not passed on here, so the script gives the new object a
// model separately.
Ref bsc_create_object_at(Ref model) {
  CBattle* b = battle();
  CBattleObject* m = bsc::object(model);
  if (!m) return 0;
  CBattleObject* o = b->CreateObject(m->m_x, m->m_y, m->m_z);
  if (!o) return 0;
  // The rotation has to be set in a second step because CreateObject is given a position alone.
  o->SetRotation(m->m_rotX, m->m_rotY, m->m_rotZ);
  return bsc::ref_of(o);
}

// A stale parent gives 0 and creates nothing, so a script never ends up with a parentless object
// in place of the child it asked for.
Ref bsc_create_child_object(Ref parent) {
  CBattleObject* p = bsc::object(parent);
  return p ? bsc::ref_of(battle()->CreateChildObject(p)) : 0;
}

// The battle's deletion takes a unit out of the turn, its slot and the
// input chain, and leaves objects made as children without the node tree
// that goes with their parent.
void bsc_delete_object(Ref r) {
  if (CBattleObject* o = bsc::object(r)) battle()->DeleteObject(o);
}

Ref bsc_object_add_mesh(Ref r, int32_t vertices, int32_t faces) {
  CBattle* b = battle();
  CBattleObject* o = bsc::object(r);
  // The counts come straight from a script, so they are checked before the scene sees them. 65536
  // is still accepted, 65537 or -1 gives 0, and a zero count passes this test. Nothing has been
  // created yet when the request is refused.
  if (!o || !b->m_scene || vertices < 0 || faces < 0 || vertices > kScriptMeshMax ||
      faces > kScriptMeshMax)
    return 0;
  // The node is made on first need and kept in the object. A second mesh for the same object is
  // therefore hung on the same node, and a node made here stays even if AddMesh then returns
  // nothing.
  if (!o->m_node) o->m_node = b->m_scene->CreateNode(nullptr);
  if (!o->m_node) return 0;
  // The reference is built from the new mesh together with the owning object's reference, as for
  // all the node references handed out in these commands.
  return bsc::ref_node(b->m_scene->AddMesh(o->m_node, vertices, faces), r);
}

// The model loaders' results show their first action.
Ref loaded(CBattleObject* o, Ref r, CMeshNode* mesh) {
  // The object may have no node after loading, so it is tested before the action is chosen.
  if (o->m_node) o->m_node->SetActionIndex(0);
  return bsc::ref_node(mesh, r);
}

Ref bsc_object_load_model(Ref r, const char* file) {
  CBattleObject* o = bsc::object(r);
  // LoadModel is an argument here, so it has finished before the body of loaded runs. That order
  // matters, because loaded reads the object's node as the loading left it.
  return o ? loaded(o, r, o->LoadModel(file)) : 0;
}

Ref bsc_object_mesh(Ref r) {
  CBattleObject* o = bsc::object(r);
  return o ? bsc::ref_node(o->m_mesh, r) : 0;
}

void bsc_object_set_position(Ref r, float x, float y, float z) {
  if (CBattleObject* o = bsc::object(r)) o->SetPosition(x, y, z);
}

float bsc_object_x(Ref r) { return object_float(r, &CBattleObject::m_x); }
float bsc_object_y(Ref r) { return object_float(r, &CBattleObject::m_y); }
float bsc_object_z(Ref r) { return object_float(r, &CBattleObject::m_z); }

void bsc_object_set_rotation(Ref r, float x, float y, float z) {
  if (CBattleObject* o = bsc::object(r)) o->SetRotation(x, y, z);
}

void bsc_object_rotate(Ref r, float x, float y, float z) {
  if (CBattleObject* o = bsc::object(r)) o->Rotate(x, y, z);
}

float bsc_object_rotation_x(Ref r) { return object_float(r, &CBattleObject::m_rotX); }
float bsc_object_rotation_y(Ref r) { return object_float(r, &CBattleObject::m_rotY); }
float bsc_object_rotation_z(Ref r) { return object_float(r, &CBattleObject::m_rotZ); }

// The object's node, null when the reference or the node is missing.
CSceneNode* node_of(Ref r) {
  CBattleObject* o = bsc::object(r);
  return o ? o->m_node : nullptr;
}

// Scale, alpha, factors, flags and states belong to the scene node and not to the object. These
// commands do nothing while the object has no node, so a script must load or build a mesh before
// it sets them.
void bsc_object_scale(Ref r, float x, float y, float z) {
  if (CSceneNode* n = node_of(r)) n->Scale(x, y, z);
}

void bsc_object_set_velocity(Ref r, float x, float y, float z) {
  if (CBattleObject* o = bsc::object(r)) o->SetVelocity(x, y, z);
}

// The step is stored as given, without a range check.
void bsc_object_set_action_step(Ref r, int32_t step) {
  if (CBattleObject* o = bsc::object(r)) o->m_actionStep = step;
}

void bsc_object_set_alpha(Ref r, float alpha) {
  if (CSceneNode* n = node_of(r)) n->SetAlpha(alpha);
}

void bsc_object_set_factor(Ref r, float value) {
  if (CSceneNode* n = node_of(r)) n->SetAllFactors(value);
}

void bsc_object_set_factors(Ref r, float red, float green, float blue) {
  if (CSceneNode* n = node_of(r)) n->SetFactors(red, green, blue);
}

// With the scene-models option off the two backdrops (objects 1 and 2) stay
// as the battle left them.
CBattleObject* unless_hidden_backdrop(Ref r) {
  CBattle* b = battle();
  CBattleObject* o = bsc::object(r);
  if (!o) return nullptr;
  // A reference doesn't tell which slot its object sits in, so the object is compared with the
  // pointers held in slots 1 and 2. Show and the two fades pass through this filter; the other
  // commands reach the object directly.
  if (!b->m_sceneModels && (o == b->GetObject(1) || o == b->GetObject(2))) return nullptr;
  return o;
}

void bsc_object_show(Ref r, int32_t show) {
  CBattleObject* o = unless_hidden_backdrop(r);
  // The node stores the opposite of what the script passes: show 1 makes m_hidden false, show 0
  // makes it true, and any other number counts as show.
  if (o && o->m_node) o->m_node->m_hidden = show == 0;
}

// A stale reference and an object without a node both read as 0, the same answer as for a visible
// object.
int32_t bsc_object_hidden(Ref r) {
  CSceneNode* n = node_of(r);
  return n && n->m_hidden ? 1 : 0;
}

void bsc_object_fade_in(Ref r, int32_t updates) {
  if (CBattleObject* o = unless_hidden_backdrop(r)) o->FadeIn(updates);
}

void bsc_object_fade_out(Ref r, int32_t updates) {
  if (CBattleObject* o = unless_hidden_backdrop(r)) o->FadeOut(updates);
}

// A count below one update would give an endless speed: the object then
// gets there in one update.
void move_to(CBattleObject* o, float x, float y, float z, int32_t updates) {
  // Going from x 10 to x 40 in 15 updates gives a speed of 30 / 15 = 2 per update. With 0 or -3
  // updates n is 1, and the speed is the whole distance of 30.
  const float n = static_cast<float>(updates < 1 ? 1 : updates);
  // Only a velocity is set, worked out from where the object stands now. The destination itself is
  // not stored, so changing the position or velocity before the object arrives changes where it
  // ends up.
  o->SetVelocity((x - o->m_x) / n, (y - o->m_y) / n, (z - o->m_z) / n);
}

// The target's position is read once, at the call. If the target moves afterwards the object still
// heads for the old place, and a script that wants to follow it must call again.
void bsc_object_move_toward(Ref r, Ref target, int32_t updates) {
  CBattleObject* o = bsc::object(r);
  CBattleObject* t = bsc::object(target);
  if (o && t) move_to(o, t->m_x, t->m_y, t->m_z, updates);
}

void bsc_object_move_to(Ref r, float x, float y, float z, int32_t updates) {
  if (CBattleObject* o = bsc::object(r)) move_to(o, x, y, z, updates);
}

void face(CBattleObject* o, float x, float y, float z) {
  const float point[3] = {x, y, z};
  float angle = 0;
  o->GetFacingAngle(&angle, point);
  // The facing angle is turned round before use: 0.25 becomes a Y rotation of 0.75. X and Z are
  // set to 0, so a tilt given to the object earlier is lost when it is made to face something.
  o->SetRotation(0, 1.0f - angle, 0);
}

void bsc_object_face(Ref r, Ref target) {
  CBattleObject* o = bsc::object(r);
  CBattleObject* t = bsc::object(target);
  if (o && t) face(o, t->m_x, t->m_y, t->m_z);
}

void bsc_object_face_point(Ref r, float x, float y, float z) {
  if (CBattleObject* o = bsc::object(r)) face(o, x, y, z);
}

// Script numbers are signed, so a mask with its top bit set arrives as a negative value. The cast
// keeps the bits as they are: -2147483648 becomes 0x80000000.
void bsc_object_set_node_flags(Ref r, int32_t bits) {
  if (CSceneNode* n = node_of(r)) n->SetFlags(static_cast<uint32_t>(bits));
}

void bsc_object_clear_node_flags(Ref r, int32_t bits) {
  if (CSceneNode* n = node_of(r)) n->ClearFlags(static_cast<uint32_t>(bits));
}

// The flags go back through the opposite cast, so a word with its top bit set reads as negative. A
// result of 0 means either no flags or no node.
int32_t bsc_object_node_flags(Ref r) {
  CSceneNode* n = node_of(r);
  return n ? static_cast<int32_t>(n->m_flags) : 0;
}

void bsc_object_save_faces(Ref r) {
  if (CBattleObject* o = bsc::object(r)) o->SaveFaceMaterials();
}

void bsc_object_restore_faces(Ref r) {
  if (CBattleObject* o = bsc::object(r)) o->RestoreFaceMaterials();
}

// The result has three meanings: -1 when the object holds no saved materials, 0 for a stale
// reference, a missing mesh or a face out of range, and otherwise the saved entry. The -1 test
// comes first, so it is the answer for a bad face number too.
int32_t bsc_object_saved_face(Ref r, int32_t f) {
  CBattleObject* o = bsc::object(r);
  if (!o) return 0;
  if (!o->m_savedMaterials) return -1;
  // The saved array carries no length of its own, so the mesh's face count is the limit. With 12
  // faces, 0 to 11 are read and 12 gives 0.
  if (!o->m_mesh || f < 0 || f >= o->m_mesh->FaceCount()) return 0;
  return o->m_savedMaterials[f];
}

void bsc_object_enable_states(Ref r, int32_t bits) {
  if (CSceneNode* n = node_of(r)) n->SetEnableStates(static_cast<uint32_t>(bits));
}

void bsc_object_disable_states(Ref r, int32_t bits) {
  if (CSceneNode* n = node_of(r)) n->SetDisableStates(static_cast<uint32_t>(bits));
}

Ref bsc_object_add_shadow(Ref r) {
  CBattle* b = battle();
  CBattleObject* o = bsc::object(r);
  if (!o || !o->m_mesh || !b->m_scene) return 0;
  // Together the point and the normal describe the plane the shadow is made for: it passes through
  // the origin and faces straight up the Y axis, whatever height the object stands at.
  const float point[3] = {0, 0, 0};
  const float normal[3] = {0, 1, 0};
  CShadowNode* shadow = b->m_scene->AddShadow(o->m_mesh, point, normal);
  if (!shadow) return 0;
  // The shadow is given the battle's point light and then unhidden explicitly, so it shows
  // whatever state AddShadow left it in. The object is not told about it here; the script holds
  // the reference.
  shadow->SetLight(b->m_pointLight);
  shadow->m_hidden = false;
  return bsc::ref_node(shadow, r);
}

Ref bsc_object_load_model_tex(Ref r, const char* file, const char* texture) {
  CBattleObject* o = bsc::object(r);
  if (!o) return 0;
  // The texture comes first because the model loader needs its handle. The object is checked even
  // earlier, so a stale reference loads no texture that nobody would use.
  const int32_t handle = battle()->LoadTexture(texture, 17);
  return loaded(o, r, o->LoadModelWithSecondTexture(file, handle));
}

void bsc_object_set_cell(Ref r, int32_t cx, int32_t cy) {
  CBattleObject* o = bsc::object(r);
  float point[3];
  // CellCenter fills point, which has no starting value, so SetPosition may run only after it
  // succeeds. For a cell it refuses the object stays where it was. All three coordinates are
  // replaced, the height included.
  if (o && CellCenter(cx, cy, point)) o->SetPosition(point[0], point[1], point[2]);
}

void bsc_object_play_action(Ref r, const char* name) {
  if (CSceneNode* n = node_of(r)) {
    // The action is selected before the restart, so that the restart applies to the new action and
    // not to the one that was playing.
    n->SetActionByName(name);
    n->RestartAction(0);
  }
}

Ref bsc_object_load_model_tex_on(Ref r, const char* file, int32_t material, const char* texture) {
  CBattleObject* o = bsc::object(r);
  if (!o) return 0;
  const int32_t handle = battle()->LoadTexture(texture, 1);
  // The script passes the material before the texture name, while the loader takes the texture
  // handle before the material. Both are plain integers, so swapping them would still compile.
  return loaded(o, r, o->LoadModelWithSecondTextureOn(file, handle, material));
}

}  // namespace

// Scripts reach these functions by number, so a number must keep its function: changing a pair
// here would make existing scripts run something else. The block fills 640 to 681 without a gap.
void bsc::register_object_commands() {
  scr_register_native(640, scr_native<&bsc_create_object_at>);
  scr_register_native(641, scr_native<&bsc_create_child_object>);
  scr_register_native(642, scr_native<&bsc_delete_object>);
  scr_register_native(643, scr_native<&bsc_object_add_mesh>);
  scr_register_native(644, scr_native<&bsc_object_load_model>);
  scr_register_native(645, scr_native<&bsc_object_mesh>);
  scr_register_native(646, scr_native<&bsc_object_set_position>);
  scr_register_native(647, scr_native<&bsc_object_x>);
  scr_register_native(648, scr_native<&bsc_object_y>);
  scr_register_native(649, scr_native<&bsc_object_z>);
  scr_register_native(650, scr_native<&bsc_object_set_rotation>);
  scr_register_native(651, scr_native<&bsc_object_rotate>);
  scr_register_native(652, scr_native<&bsc_object_rotation_x>);
  scr_register_native(653, scr_native<&bsc_object_rotation_y>);
  scr_register_native(654, scr_native<&bsc_object_rotation_z>);
  scr_register_native(655, scr_native<&bsc_object_scale>);
  scr_register_native(656, scr_native<&bsc_object_set_velocity>);
  scr_register_native(657, scr_native<&bsc_object_set_action_step>);
  scr_register_native(658, scr_native<&bsc_object_set_alpha>);
  scr_register_native(659, scr_native<&bsc_object_set_factor>);
  scr_register_native(660, scr_native<&bsc_object_set_factors>);
  scr_register_native(661, scr_native<&bsc_object_show>);
  scr_register_native(662, scr_native<&bsc_object_hidden>);
  scr_register_native(663, scr_native<&bsc_object_fade_in>);
  scr_register_native(664, scr_native<&bsc_object_fade_out>);
  scr_register_native(665, scr_native<&bsc_object_move_toward>);
  scr_register_native(666, scr_native<&bsc_object_move_to>);
  scr_register_native(667, scr_native<&bsc_object_face>);
  scr_register_native(668, scr_native<&bsc_object_face_point>);
  scr_register_native(669, scr_native<&bsc_object_set_node_flags>);
  scr_register_native(670, scr_native<&bsc_object_clear_node_flags>);
  scr_register_native(671, scr_native<&bsc_object_node_flags>);
  scr_register_native(672, scr_native<&bsc_object_save_faces>);
  scr_register_native(673, scr_native<&bsc_object_restore_faces>);
  scr_register_native(674, scr_native<&bsc_object_saved_face>);
  scr_register_native(675, scr_native<&bsc_object_enable_states>);
  scr_register_native(676, scr_native<&bsc_object_disable_states>);
  scr_register_native(677, scr_native<&bsc_object_add_shadow>);
  scr_register_native(678, scr_native<&bsc_object_load_model_tex>);
  scr_register_native(679, scr_native<&bsc_object_set_cell>);
  scr_register_native(680, scr_native<&bsc_object_play_action>);
  scr_register_native(681, scr_native<&bsc_object_load_model_tex_on>);
}
