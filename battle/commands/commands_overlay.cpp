// Overlay animations (768-781).
#include "battle/commands/commands_common.h"
#include "battle/core/battle.h"
#include "battle/core/battle_handles.h"
#include "battle/hud/fight_text.h"

namespace {
using bsc::battle;
using bsc::overlay;
using bsc::Ref;

// An overlay that found no free slot would be neither updated, drawn nor
// deleted by the battle: it is deleted at once and the script gets none.
Ref registered(CFightText* t) {
  // The new overlay is handed over with this call: it is either deleted here or lives on behind
  // the returned reference. Callers must not use the pointer afterwards.
  if (!t->IsRegistered()) {
    delete t;
    return 0;
  }
  return bsc::ref_of(t);
}

Ref bsc_overlay_script(const char* script) {
  CBattle* b = battle();
  // The battle is checked before the allocation, so without one nothing is created and the script
  // gets 0.
  return b ? registered(new CFightText(b, script)) : 0;
}

Ref bsc_overlay_picture(const char* picture, int32_t width, int32_t height, int32_t mode) {
  CBattle* b = battle();
  return b ? registered(new CFightText(b, picture, width, height, static_cast<uint32_t>(mode))) : 0;
}

Ref bsc_overlay_picture_alpha(const char* picture, int32_t width, const char* alphaFile,
                              int32_t height, int32_t mode) {
  CBattle* b = battle();
  if (!b) return 0;
  // The script's order is picture, width, alpha file, height, but this constructor takes both file
  // names first and then the two sizes.
  return registered(new CFightText(b, picture, alphaFile, width, height, static_cast<uint32_t>(mode)));
}

Ref bsc_overlay_number(int32_t style, int32_t number) {
  CBattle* b = battle();
  return b ? registered(new CFightText(b, style, number)) : 0;
}

void bsc_overlay_delete(Ref r) {
  if (CFightText* t = overlay(r)) {
    // The handle table must drop the overlay while the pointer is still valid. In the other order
    // it would go on holding an address that has been freed, and an old reference could lead a
    // later command to it.
    battle_handles().Forget(t);
    delete t;
  }
}

void bsc_overlay_set_position(Ref r, float x, float y, float z) {
  if (CFightText* t = overlay(r)) t->SetPosition(x, y, z);
}

void bsc_overlay_move(Ref r, float dx, float dy, float dz) {
  // The step is added to the current position, and the result goes through SetPosition as an
  // absolute move does.
  if (CFightText* t = overlay(r)) t->SetPosition(t->m_x + dx, t->m_y + dy, t->m_z + dz);
}

void bsc_overlay_set_frame_size(Ref r, int32_t frame, int32_t width, int32_t height) {
  CFightText* t = overlay(r);
  // The size is cast to a signed number so that it compares properly with the script's signed
  // frame. With 4 frames, 0 to 3 are accepted; -1 and 4 change nothing.
  if (t && frame >= 0 && frame < static_cast<int32_t>(t->m_frames.size()))
    t->SetFrameSize(frame, width, height);
}

void bsc_overlay_set_angle(Ref r, float angle) {
  if (CFightText* t = overlay(r)) t->SetAngle(angle);
}

void bsc_overlay_add_angle(Ref r, float angle) {
  if (CFightText* t = overlay(r)) t->AddAngle(angle);
}

void bsc_overlay_set_alpha(Ref r, float alpha) {
  if (CFightText* t = overlay(r)) t->SetAlpha(alpha);
}

void bsc_overlay_set_scale(Ref r, float value) {
  if (CFightText* t = overlay(r)) t->SetScale(value);
}

Ref bsc_overlay_text(const char* text, int32_t rgb) {
  CBattle* b = battle();
  if (!b) return 0;
  // The colour is read as 0xRRGGBB: 0xFF8040 gives red 255, green 128 and blue 64. The casts keep
  // the low byte of each shift, so anything above the red byte is ignored.
  return registered(new CFightText(b, text, static_cast<uint8_t>(rgb >> 16),
                                   static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)));
}

void bsc_overlay_show(Ref r, int32_t on) {
  if (CFightText* t = overlay(r)) t->SetVisible(on != 0);
}

}  // namespace

// The number is what a script uses to name the command, so it must stay with its function. The
// five commands that create an overlay are 768 to 771 and 780.
void bsc::register_overlay_commands() {
  scr_register_native(768, scr_native<&bsc_overlay_script>);
  scr_register_native(769, scr_native<&bsc_overlay_picture>);
  scr_register_native(770, scr_native<&bsc_overlay_picture_alpha>);
  scr_register_native(771, scr_native<&bsc_overlay_number>);
  scr_register_native(772, scr_native<&bsc_overlay_delete>);
  scr_register_native(773, scr_native<&bsc_overlay_set_position>);
  scr_register_native(774, scr_native<&bsc_overlay_move>);
  scr_register_native(775, scr_native<&bsc_overlay_set_frame_size>);
  scr_register_native(776, scr_native<&bsc_overlay_set_angle>);
  scr_register_native(777, scr_native<&bsc_overlay_add_angle>);
  scr_register_native(778, scr_native<&bsc_overlay_set_alpha>);
  scr_register_native(779, scr_native<&bsc_overlay_set_scale>);
  scr_register_native(780, scr_native<&bsc_overlay_text>);
  scr_register_native(781, scr_native<&bsc_overlay_show>);
}
