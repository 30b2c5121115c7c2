// The small services beside the game window that need nothing of it: the
// gamma ramp's numbers, random draws, stretched shapes, the script state
// inside a save, and the folders named music, voices and movies come from.
#include "game/services.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/draw_api/draw.h"
#include "engine/ini/ini.h"
#include "engine/script/script_state.h"
#include "engine/shape/shape.h"
#include "engine/timing/random.h"
#include "game/save_file.h"

namespace {
// The buffer is emptied first, so a caller that ignores the result finds an empty string, not
// stale text. snprintf returns the length it wanted, so n >= size means the path was cut. With
// size 8, "music\" plus "ab" needs 8 characters and a terminating zero, so it is refused and the
// cut text wiped.
bool build_path(const char* folder, const char* name, char* buffer, size_t size) {
  if (size) buffer[0] = 0;
  if (!IsSafeDataName(name)) return false;
  const int n = snprintf(buffer, size, "%s%s", folder, name);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    if (size) buffer[0] = 0;
    return false;
  }
  return true;
}
}  // namespace

// Two straight lines that meet at the neutral 100: setting 0 gives 52, 7 gives 94, 8 gives 100 and
// 16 gives 228.
int32_t GammaLevel(int32_t g) { return g < 8 ? 6 * g + 52 : 16 * g - 28; }

void BuildGammaRamp(int32_t level, uint16_t ramp[256]) {
  for (int i = 0; i < 256; ++i) {
    // Levels 100 and 0 have their own branches: the first is exact without pow, the second would
    // divide by zero in the exponent.
    if (level == 100) {
      ramp[i] = static_cast<uint16_t>(i * 256);
    } else if (level == 0) {
      ramp[i] = 0;
    } else {
      // Level 200 makes the exponent 0.5: entry 64 becomes 255 x sqrt(64/255), about 127.7, cut to
      // 127 and stored as 127 x 256 = 32512. The low byte stays 0, as in the neutral ramp.
      double v = 255.0 * std::pow(i / 255.0, 100.0 / level);
      if (v > 255.0) v = 255.0;
      ramp[i] = static_cast<uint16_t>(std::trunc(v) * 256.0);
    }
  }
}

int32_t RandomBetween(int32_t a, int32_t b) {
  const int32_t lo = a < b ? a : b;
  const int32_t hi = a < b ? b : a;
  // Unsigned arithmetic, because the distance between two int32 values can exceed the signed
  // range. For a = 5 and b = -2 the span is 8, and a draw of 3 gives 1.
  const uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
  return static_cast<int32_t>(rand_range(span) + static_cast<uint32_t>(lo));
}

namespace {
// Finds the 16.16 factors that bring the shape to the wanted size: width 100 for a shape 50 wide
// gives 131072, which is 2.0. The product is 64-bit because width x 65536 leaves 32 bits from
// 32768 on. On false the factors are not set, so callers must not use them.
bool stretch_of(const char* name, int32_t width, int32_t height, ShapeRecord** shape, int32_t* sx,
                int32_t* sy) {
  *shape = name ? shape_load(name) : nullptr;
  if (!*shape) return false;
  const int32_t w = shape_width(*shape), h = shape_height(*shape);
  // Keeps a shape without area from reaching the divisions below.
  if (w <= 0 || h <= 0) return false;
  *sx = static_cast<int32_t>((static_cast<int64_t>(width) * 65536) / w);
  *sy = static_cast<int32_t>((static_cast<int64_t>(height) * 65536) / h);
  return true;
}
}  // namespace

void DrawShapeStretched(int32_t x, int32_t y, int32_t width, int32_t height, int32_t layer,
                        const char* name) {
  ShapeRecord* shape;
  int32_t sx, sy;
  if (stretch_of(name, width, height, &shape, &sx, &sy)) draw_shape_add_scaled(x, y, shape, layer, sx, sy);
}

void DrawShapeStretchedBlend(int32_t x, int32_t y, int32_t width, int32_t height, int32_t blend,
                             int32_t layer, const char* name) {
  ShapeRecord* shape;
  int32_t sx, sy;
  if (stretch_of(name, width, height, &shape, &sx, &sy))
    draw_shape_alpha_map_scaled(x, y, shape, layer, sx, sy, static_cast<uint16_t>(blend));
}

bool SaveScriptState(CSaveFile* file) {
  if (!file) return false;
  bool ok = true;
  // Each piece goes out as its little-endian size and then its bytes, the layout LoadScriptState
  // reads. Joining with the old ok keeps an earlier failure from being hidden by a later piece
  // that succeeds.
  scr_save_state([&](const uint8_t* image, uint32_t size) {
    uint8_t le[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                     static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    ok = file->Write(le, 4) && file->Write(image, size) && ok;
  });
  return ok && !file->Failed();
}

namespace {
// The top byte is widened to unsigned before the shift, since as an int it could reach the sign
// bit.
uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Gives different spellings of one path the same key, "Data/Main" and "data\main" alike, so that
// plain string comparison is enough.
std::string module_key(const char* name) {
  std::string k;
  for (const char* p = name; *p; ++p) k += (*p == '/') ? '\\' : static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  return k;
}

// The modules the game itself loads: the "Load" keys of [SCRIPT] in
// "setting\system.ini" and the "Script" key of every stage of
// "setting\stage.ini".
std::vector<std::string> game_modules() {
  std::vector<std::string> names;
  if (ini_open("setting\\system.ini") == 1) {
    const int32_t h = ini_find_section("SCRIPT");
    // The "Load" keys are counted from 1 and the list ends at the first number without a value; a
    // missing section skips the loop.
    for (int32_t n = 1; h != -1; ++n) {
      const char* v = ini_get_value(h, "Load", n);
      if (!v) break;
      names.push_back(module_key(v));
    }
    ini_close();
  }
  if (ini_open("setting\\stage.ini") == 1) {
    char section[16];
    // Stage numbers may have gaps, so all of stage000 to stage999 are tried and a missing one is
    // passed over.
    for (int32_t n = 0; n < 1000; ++n) {
      snprintf(section, sizeof section, "stage%03d", n);
      const int32_t h = ini_find_section(section);
      if (h == -1) continue;
      if (const char* v = ini_get_value(h, "Script", 1)) names.push_back(module_key(v));
    }
    ini_close();
  }
  return names;
}
}  // namespace

bool ScriptImageModulesAllowed(const uint8_t* image, size_t size) {
  // This must come before the fixed offsets below are read; the last of those reads ends at byte
  // 320.
  if (size < SCRIPT_STATE_HEADER) return false;
  const uint32_t modules = get32(image + 288), moduleOff = get32(image + 292);
  const uint32_t strings = get32(image + 312), tableOff = get32(image + 316);
  // Dividing the bytes left, instead of multiplying the count, keeps a huge count from wrapping
  // round to a small product. For the strings, 100 bytes after tableOff allow at most 25 entries.
  if (moduleOff > size || modules > (size - moduleOff) / SCRIPT_STATE_MODULE_RECORD) return false;
  if (tableOff > size || strings > (size - tableOff) / 4) return false;
  if (modules == 0) return true;
  const std::vector<std::string> allowed = game_modules();
  for (uint32_t i = 0; i < modules; ++i) {
    // A module record begins with an index into the string table, and the table entry is an offset
    // from the start of the image. Both are checked before they are followed.
    const uint32_t index = get32(image + moduleOff + SCRIPT_STATE_MODULE_RECORD * i);
    if (index >= strings) return false;
    const uint32_t at = get32(image + tableOff + 4 * index);
    if (at >= size) return false;
    // The name must end inside the image before it can be handled as a C string.
    const void* end = memchr(image + at, 0, size - at);
    if (!end) return false;
    const char* name = reinterpret_cast<const char*>(image + at);
    if (!IsSafeDataName(name)) return false;
    const std::string key = module_key(name);
    bool known = false;
    for (const std::string& a : allowed) known = known || a == key;
    if (!known) return false;
  }
  return true;
}

bool LoadScriptState(CSaveFile* file) {
  if (!file) return false;
  uint8_t le[4];
  if (!file->Read(le, 4)) return false;
  const uint32_t size = le[0] | le[1] << 8 | le[2] << 16 | static_cast<uint32_t>(le[3]) << 24;
  // Checked before the vector is made, so a damaged size cannot ask for memory far beyond the
  // file's own length.
  if (size > file->Remaining()) {
    file->Fail();
    return false;
  }
  std::vector<uint8_t> image(size);
  if (size && !file->Read(image.data(), size)) return false;
  // The module check comes first, so the script system never sees an image that names a module
  // outside the game's list. A size of 0 skips the read above and is refused here for its missing
  // header.
  if (!ScriptImageModulesAllowed(image.data(), image.size()) || !scr_load_state(image.data(), image.size())) {
    file->Fail();
    return false;
  }
  return true;
}

bool IsSafeDataName(const char* name) {
  if (!name || !name[0]) return false;
  if (name[0] == '\\' || name[0] == '/') return false;
  if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':')
    return false;
  // Each part between separators; ".." anywhere leaves the folder.
  const char* part = name;
  // The terminating zero closes a part just as a separator does, so the last part is tested too.
  // Only a part that is exactly ".." is refused: "a\..\b" fails, while "a..b" and "..." pass.
  for (const char* p = name;; ++p) {
    if (*p == '\\' || *p == '/' || *p == 0) {
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
      if (*p == 0) break;
      part = p + 1;
    }
  }
  return true;
}

bool MusicPath(const char* name, char* buffer, size_t size) { return build_path("music\\", name, buffer, size); }
bool VoicePath(const char* name, char* buffer, size_t size) { return build_path("voice\\", name, buffer, size); }
bool MoviePath(const char* name, char* buffer, size_t size) { return build_path("movie\\", name, buffer, size); }
