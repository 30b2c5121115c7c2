// Cameras (544-559) and lights (560-567).
#include "battle/commands/commands_common.h"
#include "battle/core/battle.h"
#include "battle/core/battle_camera.h"
#include "battle/core/battle_handles.h"
#include "battle/core/battlefield.h"
#include "battle/units/battle_object.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_manager.h"

namespace {
using bsc::battle;
using bsc::Ref;

// Null both without a battle and when the battle holds no camera, so the commands below test this
// one pointer and otherwise do nothing or give 0.
CBattleCamera* current() {
  CBattle* b = battle();
  return b ? b->m_camera : nullptr;
}

Ref bsc_create_camera() {
  CBattle* b = battle();
  if (!b) return 0;
  auto* c = new CBattleCamera(b);
  // The new camera is not made current here, so only the known list lets bsc::camera resolve the
  // reference that is returned; without this step the script could never switch to it.
  bsc::know_camera(c);
  return bsc::ref_of(c);
}

// The battle always needs a camera to draw through, so the current camera
// is never deleted: a script switches to another one first (546).
void bsc_delete_camera(Ref r) {
  CBattleCamera* c = bsc::camera(r);
  if (!c || c == current()) return;
  // Has to come before the delete: it takes the pointer out of the known list and the handle
  // table, so an old reference cannot lead to freed memory.
  bsc::forget_camera(c);
  delete c;
}

Ref bsc_set_camera(Ref r) {
  CBattle* b = battle();
  CBattleCamera* c = bsc::camera(r);
  if (!c) return 0;
  CBattleCamera* previous = b->m_camera;
  // The outgoing camera may be one that no script made. Once it is no longer current, only the
  // known list keeps its reference usable, and the script needs that reference to switch back or
  // to delete it.
  bsc::know_camera(previous);
  b->m_camera = c;
  // The ground polygon and the other view-dependent field data follow the
  // new camera at once.
  if (b->m_field) b->m_field->UpdateView();
  return bsc::ref_of(previous);
}

void bsc_camera_set_position(float x, float y, float z) {
  if (CBattleCamera* c = current()) c->SetPosition(x, y, z);
}

// Only stores the point in the battle and leaves the camera as it is, unlike bsc_camera_look_at.
// bsc_look_at_point reads the same three values back.
void bsc_set_look_at(float x, float y, float z) {
  if (CBattle* b = battle()) {
    b->m_lookAt[0] = x;
    b->m_lookAt[1] = y;
    b->m_lookAt[2] = z;
  }
}

void bsc_camera_set_angles(float pitch, float yaw, float roll) {
  if (CBattleCamera* c = current()) c->SetAngles(pitch, yaw, roll);
}

void bsc_camera_move(float dx, float dy, float dz) {
  if (CBattleCamera* c = current()) c->Move(dx, dy, dz);
}

void bsc_camera_rotate(float dpitch, float dyaw, float droll) {
  if (CBattleCamera* c = current()) c->Rotate(dpitch, dyaw, droll);
}

void bsc_camera_orbit(float cx, float cy, float cz, float angle) {
  if (CBattleCamera* c = current()) c->Orbit(cx, cy, cz, angle);
}

void bsc_camera_look_at(float x, float y, float z) {
  if (CBattleCamera* c = current()) c->LookAt(x, y, z);
}

// Passes on the object's coordinates of this moment, not the object itself, so following a moving
// object takes a new call after each move.
void bsc_camera_look_at_object(Ref object) {
  CBattleCamera* c = current();
  CBattleObject* o = bsc::object(object);
  if (c && o) c->LookAt(o->m_x, o->m_y, o->m_z);
}

void bsc_camera_lock(int32_t on) {
  if (CBattleCamera* c = current()) c->m_locked = on != 0;
}

// Axis 0, 1 and 2 give x, y and z. Any other axis gives 0.0, which a script cannot tell from a
// real coordinate of 0.
float bsc_camera_position(int32_t axis) {
  CBattleCamera* c = current();
  if (!c) return 0.0f;
  switch (axis) {
    case 0: return c->m_x;
    case 1: return c->m_y;
    case 2: return c->m_z;
    default: return 0.0f;
  }
}

float bsc_look_at_point(int32_t axis) {
  CBattle* b = battle();
  // The whole && chain is the condition of the ?:, so the array is read only with a battle and an
  // index of 0 to 2.
  return b && axis >= 0 && axis < 3 ? b->m_lookAt[axis] : 0.0f;
}

// Axis 0 is pitch, 1 yaw and 2 roll, the order in which bsc_camera_set_angles takes them.
float bsc_camera_angle(int32_t axis) {
  CBattleCamera* c = current();
  if (!c) return 0.0f;
  switch (axis) {
    case 0: return c->m_pitch;
    case 1: return c->m_yaw;
    case 2: return c->m_roll;
    default: return 0.0f;
  }
}

Ref bsc_get_camera() { return bsc::ref_of(current()); }

// The fixed number of slots, not the number of lights in use: the valid arguments of bsc_get_light
// run from 0 to this value less one.
int32_t bsc_light_capacity() { return battle() ? kLightSlots : 0; }

Ref bsc_get_light(int32_t slot) {
  CBattle* b = battle();
  if (!b || !b->m_scene || slot < 0 || slot >= kLightSlots) return 0;
  return bsc::ref_of(b->m_scene->Light(slot));
}

Ref bsc_add_light(int32_t type, int32_t range, float r, float g, float b) {
  CBattle* bt = battle();
  if (!bt || !bt->m_scene) return 0;
  // With r 1.0, g 0.5 and b 0.0 the channels are 255, 127 and 0, and the colour word is
  // 0x007FFF00.
  const uint32_t colour = bsc::light_colour(bsc::channel(r), bsc::channel(g), bsc::channel(b));
  return bsc::ref_of(bt->m_scene->AddLight(static_cast<uint32_t>(type), colour,
                                           static_cast<float>(range)));
}

// The battle's point light stays: every projected shadow is lit by it.
void bsc_remove_light(Ref r) {
  CBattle* b = battle();
  CLight* l = bsc::light(r);
  // The order of the tests matters: bsc::light gives null without a battle or scene, so b is
  // followed only once l is known to be there. The same result covers b->m_scene below.
  if (!l || l == b->m_pointLight) return;
  battle_handles().Forget(l);
  b->m_scene->RemoveLight(l);
}

void bsc_light_set_position(Ref r, float x, float y, float z) {
  if (CLight* l = bsc::light(r)) {
    l->m_position[0] = x;
    l->m_position[1] = y;
    l->m_position[2] = z;
  }
}

// light_colour leaves byte 0 clear, so the light keeps its own low byte: 0x11223344 set to (1, 2,
// 3) becomes 0x03020144.
void set_rgb(CLight* l, uint8_t r, uint8_t g, uint8_t b) {
  l->m_color = (l->m_color & 0xFFu) | bsc::light_colour(r, g, b);
}

// Takes 0xRRGGBB, so 0xFF8000 gives red 255, green 128 and blue 0; the casts drop the bits above
// the lowest 24.
void bsc_light_set_colour(Ref r, int32_t rgb) {
  if (CLight* l = bsc::light(r))
    set_rgb(l, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
            static_cast<uint8_t>(rgb));
}

void bsc_light_set_colour_f(Ref r, float red, float green, float blue) {
  if (CLight* l = bsc::light(r)) set_rgb(l, bsc::channel(red), bsc::channel(green), bsc::channel(blue));
}

// Packs the channels as 0xRRGGBB, the form bsc_light_set_colour takes, and leaves out the low byte
// of the light's word. Black and a reference that names no light both give 0.
int32_t bsc_light_colour(Ref r) {
  CLight* l = bsc::light(r);
  if (!l) return 0;
  return color_red(l->m_color) << 16 | color_green(l->m_color) << 8 | color_blue(l->m_color);
}

}  // namespace

// Has to run after RegisterBattleCommands has emptied slots 512-833, or the loop there would wipe
// these entries. Scripts call by number, so moving a command to another slot breaks the scripts
// that use it.
void bsc::register_camera_light_commands() {
  scr_register_native(544, scr_native<&bsc_create_camera>);
  scr_register_native(545, scr_native<&bsc_delete_camera>);
  scr_register_native(546, scr_native<&bsc_set_camera>);
  scr_register_native(547, scr_native<&bsc_camera_set_position>);
  scr_register_native(548, scr_native<&bsc_set_look_at>);
  scr_register_native(549, scr_native<&bsc_camera_set_angles>);
  scr_register_native(550, scr_native<&bsc_camera_move>);
  scr_register_native(551, scr_native<&bsc_camera_rotate>);
  scr_register_native(552, scr_native<&bsc_camera_orbit>);
  scr_register_native(553, scr_native<&bsc_camera_look_at>);
  scr_register_native(554, scr_native<&bsc_camera_look_at_object>);
  scr_register_native(555, scr_native<&bsc_camera_lock>);
  scr_register_native(556, scr_native<&bsc_camera_position>);
  scr_register_native(557, scr_native<&bsc_look_at_point>);
  scr_register_native(558, scr_native<&bsc_camera_angle>);
  scr_register_native(559, scr_native<&bsc_get_camera>);
  scr_register_native(560, scr_native<&bsc_light_capacity>);
  scr_register_native(561, scr_native<&bsc_get_light>);
  scr_register_native(562, scr_native<&bsc_add_light>);
  scr_register_native(563, scr_native<&bsc_remove_light>);
  scr_register_native(564, scr_native<&bsc_light_set_position>);
  scr_register_native(565, scr_native<&bsc_light_set_colour>);
  scr_register_native(566, scr_native<&bsc_light_set_colour_f>);
  scr_register_native(567, scr_native<&bsc_light_colour>);
}
