/*
 * Registers fonts from an ini file in the engine's slots, then loads them and selects font 0. Each
 * FONT section names a slot by its ID and can fill two halves of it, the narrow one from keys
 * starting with English and the wide one from keys starting with Chinese. The remaining methods
 * pass straight through to the engine.
 */
#include "game/font_manager.h"

#include <cstdio>

#include "engine/font/font.h"
#include "engine/ini/ini.h"

namespace {

int32_t IntKey(int32_t section, const char* key) {
  int32_t v = 0;
  // The value counts only when the call returns 1; otherwise v is set back to 0, whatever the call
  // left in it.
  if (ini_get_int(section, key, 1, &v) != 1) v = 0;
  return v;
}

// One half of a slot: its glyph file, then type and sizes, each 0 when its
// key is missing (never a value from an earlier section).
void ApplyHalf(int32_t section, int32_t slot, int32_t half, const char* prefix) {
  char key[32];
  // Each key is built in the one buffer, so a returned pointer is good only until the next call of
  // k. The longest key, ChineseBytesPerWord, takes 20 of the 32 bytes with its terminator.
  auto k = [&](const char* suffix) {
    snprintf(key, sizeof key, "%s%s", prefix, suffix);
    return key;
  };
  const char* file = ini_get_value(section, k("Font"), 1);
  // Without a Font key this half is left untouched: none of the setters below runs.
  if (!file) return;
  font_set_file(slot, half, file);
  if (half == FONT_WIDE) {
    const char* index = ini_get_value(section, k("Index"), 1);
    font_set_index_file(slot, half, index ? index : "");
  }
  font_set_type(slot, half, IntKey(section, k("Type")));
  int32_t width = IntKey(section, k("Width"));
  int32_t height = IntKey(section, k("Height"));
  int32_t perWord = IntKey(section, k("BytesPerWord"));
  int32_t perLine = IntKey(section, k("BytesPerLine"));
  font_set_metrics(slot, half, width, height, perWord, perLine);
}

}  // namespace

void CFontManager::LoadFonts() { LoadFontsFrom("setting\\system.ini"); }

void CFontManager::LoadFontsFrom(const char* path) {
  if (ini_open(path) == 1) {
    // Section numbers are positive; 0 or less ends the walk.
    for (int32_t s = ini_find_section("FONT"); s > 0; s = ini_next_section("FONT", s)) {
      int32_t id = 0;
      // A section without a slot, or with one outside the 32 slots, sets
      // nothing.
      if (ini_get_int(s, "ID", 1, &id) != 1 || id < 0 || id >= kFontSlots) continue;
      ApplyHalf(s, id, FONT_NARROW, "English");
      ApplyHalf(s, id, FONT_WIDE, "Chinese");
    }
    // Only an opened file is closed, but loading and selecting run either way, so font 0 is
    // selected even when no settings were read.
    ini_close();
  }
  font_load_all();
  font_select(0);
}

void CFontManager::SelectFont(int32_t n) { font_select(n); }
int32_t CFontManager::PushFont() { return font_push(); }
int32_t CFontManager::PopFont() { return font_pop(); }
int32_t CFontManager::GetCurrentFont() const { return font_current(); }
int32_t CFontManager::GetNarrowWidth() const { return font_narrow_width(); }
int32_t CFontManager::GetNarrowHeight() const { return font_narrow_height(); }
int32_t CFontManager::GetWideWidth() const { return font_wide_width(); }
int32_t CFontManager::GetWideHeight() const { return font_wide_height(); }

void CFontManager::FreeFonts() {
  font_free_wide();
  font_free_narrow();
}
