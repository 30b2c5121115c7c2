// Battle and scene (512-527) and materials (528-532).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "battle/commands/commands_common.h"
#include "battle/core/battle.h"
#include "battle/core/battlefield.h"
#include "battle/hud/battle_hud.h"
#include "battle/units/battle_unit.h"
#include "game/player_data.h"
#include "gfx3d/renderer.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"

namespace {
using bsc::battle;
using bsc::Ref;

// The longest width or precision a script's format may ask for.
constexpr int kFormatFieldMax = 255;

// A script's text is used as a format only when it takes exactly what the
// command passes: at most one integer conversion (flags, width and
// precision allowed, no length modifier, no '*') besides "%%".
bool is_int_format(const char* s) {
  // Counts the conversions that would take an argument. Plain text and "%%" take none, so a text
  // with neither is still accepted as a format.
  int conversions = 0;
  for (const char* p = s; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    // The first pass reads the width, the second the precision, which is there only after a dot.
    // In "%05.3d" the 0 is already taken as a flag, so the passes read 5 and then 3. A missing
    // number simply counts as 0.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        if (*p != '.') break;
        ++p;
      }
      int value = 0;
      while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        // Testing after every digit keeps the sum small: value is at most 255 before the next
        // digit, so it can't pass 2559 and never overflows. 255 is accepted and 256 refused.
        if (value > kFormatFieldMax) return false;
      }
    }
    // strchr also finds the terminating zero, so the end of the text must be tested first.
    // Returning here for a lone '%' at the end also keeps the loop from stepping past the
    // terminator. "%s", "%ld" and "%*d" are refused at this point.
    if (!*p || !std::strchr("diouxX", *p)) return false;
    // A second conversion would read an argument that bsc_format doesn't pass.
    if (++conversions > 1) return false;
  }
  return true;
}

const char* bsc_format(const char* format, int32_t value) {
  // The buffer is shared by all calls, so a result holds only until the next formatted text.
  // Results longer than 1023 characters are cut.
  static char buffer[1024];
  if (!battle()) return "";
  // A refused text is returned as it came, so a "%%" in it stays doubled.
  if (!is_int_format(format)) return format;
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

float bsc_length(float x, float y, float z) {
  if (!battle()) return 0.0f;
  return std::sqrt(x * x + y * y + z * z);
}

// Both outputs are set to 0 before anything can fail. The two screen commands rely on this: they
// ignore the result and return a coordinate either way.
bool project(float x, float y, float z, int32_t* sx, int32_t* sy) {
  CBattle* b = battle();
  *sx = *sy = 0;
  if (!b || !b->m_field) return false;
  const float point[3] = {x, y, z};
  return b->m_field->ProjectToScreen(point, sx, sy);
}

int32_t bsc_screen_x(float x, float y, float z) {
  int32_t sx, sy;
  project(x, y, z, &sx, &sy);
  return sx;
}

int32_t bsc_screen_y(float x, float y, float z) {
  int32_t sx, sy;
  project(x, y, z, &sx, &sy);
  return sy;
}

// This is the number of slots, not of objects present, and so the upper limit for a script that
// walks them with bsc_get_object.
int32_t bsc_object_capacity() { return battle() ? kBattleObjects : 0; }

Ref bsc_get_object(int32_t slot) {
  CBattle* b = battle();
  return b ? bsc::ref_of(b->GetObject(slot)) : 0;
}

int32_t bsc_unit_capacity() { return battle() ? kBattleUnitSlots : 0; }

Ref bsc_get_unit(int32_t slot) {
  CBattle* b = battle();
  return b ? bsc::ref_of(b->GetUnit(slot)) : 0;
}

// The nodes of the scene models: the stage (object 0) always, the two
// backdrops (objects 1 and 2) only with the scene-models option on.
template <class F>
void for_scene_nodes(F f) {
  CBattle* b = battle();
  if (!b) return;
  // With the option on, slots 0 to 2 are visited, otherwise slot 0 alone. An empty slot or an
  // object without a node is skipped and the walk goes on.
  const int count = b->m_sceneModels ? 3 : 1;
  for (int i = 0; i < count; ++i)
    if (CBattleObject* o = b->GetObject(i); o && o->m_node) f(o->m_node);
}

void bsc_show_scene(int32_t show) {
  for_scene_nodes([show](CSceneNode* n) { n->m_hidden = show == 0; });
}

void bsc_set_scene_alpha(float alpha) {
  for_scene_nodes([alpha](CSceneNode* n) { n->SetAlpha(alpha); });
}

void bsc_set_scene_factor(float value) {
  for_scene_nodes([value](CSceneNode* n) { n->SetAllFactors(value); });
}

void bsc_set_scene_factors(float r, float g, float b) {
  for_scene_nodes([=](CSceneNode* n) { n->SetFactors(r, g, b); });
}

void bsc_message(const char* text, int32_t updates) {
  CBattle* b = battle();
  if (b && b->m_messageBox) b->m_messageBox->Show(text, updates);
}

void bsc_set_full_clear(int32_t on) {
  if (CBattle* b = battle()) b->m_fullClear = on != 0;
}

void bsc_set_clear_colour(float r, float g, float b) {
  CBattle* bt = battle();
  if (bt && bt->m_renderer)
    bt->m_renderer->SetClearColor(bsc::channel(r), bsc::channel(g), bsc::channel(b));
}

int32_t bsc_show_magic_effect(int32_t effect) {
  CBattle* b = battle();
  if (!b) return 0;
  // Setting 1 shows every effect and setting 2 asks the party's flag for this effect: a flag
  // already set gives 0, a clear one gives 1. With no party data setting 2 also gives 1. All other
  // settings show nothing.
  switch (b->m_magicEffect) {
    case 1:
      return 1;
    case 2: {
      CPlayerData* p = bsc::party();
      return p && p->TestFlagBit(effect) ? 0 : 1;
    }
    default:
      return 0;
  }
}

// Script colours are 0xAARRGGBB; the library's colour word holds the same
// bytes the other way round (byte 1 red, byte 2 green, byte 3 blue).
uint32_t library_colour(int32_t argb) { return __builtin_bswap32(static_cast<uint32_t>(argb)); }

int32_t bsc_add_material(int32_t a, int32_t b, int32_t c, float highlight, float opacity) {
  CBattle* bt = battle();
  if (!bt || !bt->m_sceneManager) return 0;
  // For example 0xFF804020 becomes 0x204080FF: alpha FF in the lowest byte, then red 80, green 40
  // and blue 20. All three colours need the same reversal.
  return bt->m_sceneManager->AddMaterial(0, library_colour(a), library_colour(b),
                                         library_colour(c), highlight, opacity);
}

void bsc_delete_material(int32_t material) {
  CBattle* b = battle();
  if (!b || !b->m_sceneManager) return;
  CMaterial* m = b->m_sceneManager->GetMaterial(material);
  if (!m) return;
  // A shared texture stays with whoever supplied it.
  if (m->m_texture != -1 && !m->m_shared && b->m_renderer) {
    // The texture goes before the material because its handle is stored there. It is then set to
    // -1, the mark for no texture, so that freeing the material finds no handle to a deleted one.
    b->m_renderer->DeleteTextures(1, &m->m_texture);
    m->m_texture = -1;
  }
  b->m_sceneManager->FreeMaterial(material);
}

void bsc_load_material_texture(int32_t material, int32_t mode, const char* file) {
  // Bit 0 is set whatever the script passes: mode 2 arrives as 3.
  if (CBattle* b = battle()) b->LoadMaterialTexture(file, static_cast<uint32_t>(mode) | 1, material);
}

void bsc_load_material_texture_alpha(int32_t material, int32_t mode, const char* file,
                                     const char* alphaFile) {
  // Bits 0 and 2 are forced on here, so mode 2 arrives as 7.
  if (CBattle* b = battle())
    b->LoadMaterialTextureWithAlpha(file, alphaFile, static_cast<uint32_t>(mode) | 5, material);
}

int32_t bsc_get_dot_material(int32_t n) {
  CBattle* b = battle();
  // The valid numbers are 0 to 4; others give 0 without touching the array.
  if (!b || n < 0 || n >= 5) return 0;
  return b->m_dotMaterials[n];
}

}  // namespace

// These numbers are how scripts call the commands, so each must keep its function. 512 to 527 act
// on the battle and scene, 528 to 532 on materials.
void bsc::register_scene_commands() {
  scr_register_native(512, scr_native<&bsc_format>);
  scr_register_native(513, scr_native<&bsc_length>);
  scr_register_native(514, scr_native<&bsc_screen_x>);
  scr_register_native(515, scr_native<&bsc_screen_y>);
  scr_register_native(516, scr_native<&bsc_object_capacity>);
  scr_register_native(517, scr_native<&bsc_get_object>);
  scr_register_native(518, scr_native<&bsc_unit_capacity>);
  scr_register_native(519, scr_native<&bsc_get_unit>);
  scr_register_native(520, scr_native<&bsc_show_scene>);
  scr_register_native(521, scr_native<&bsc_set_scene_alpha>);
  scr_register_native(522, scr_native<&bsc_set_scene_factor>);
  scr_register_native(523, scr_native<&bsc_set_scene_factors>);
  scr_register_native(524, scr_native<&bsc_message>);
  scr_register_native(525, scr_native<&bsc_set_full_clear>);
  scr_register_native(526, scr_native<&bsc_set_clear_colour>);
  scr_register_native(527, scr_native<&bsc_show_magic_effect>);
  scr_register_native(528, scr_native<&bsc_add_material>);
  scr_register_native(529, scr_native<&bsc_delete_material>);
  scr_register_native(530, scr_native<&bsc_load_material_texture>);
  scr_register_native(531, scr_native<&bsc_load_material_texture_alpha>);
  scr_register_native(532, scr_native<&bsc_get_dot_material>);
}
