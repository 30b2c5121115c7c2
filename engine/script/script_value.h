// Script values: two 32-bit words, as the scripts see them. A string value's
// word is a handle into one string pool, so a value never holds a pointer and
// stays 8 bytes on a 64-bit build.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

enum : uint32_t {
  SCRIPT_NUMBER = 0,
  SCRIPT_STRING = 2,
  // Only inside a state image: the word is an index into the image's strings.
  SCRIPT_IMAGE_STRING = 0x10002,
};

struct ScriptValue {
  uint32_t value;
  uint32_t type;
};

// 64 plain words shared by every thread; word 0 is the running thread's owner.
extern uint32_t g_scriptGlobals[64];

// String objects. Each has exactly one owner slot; creating one copies the
// text. Handle 0 is never given out.
uint32_t scr_string_new(std::string_view text);
void scr_string_release(uint32_t handle);
// The text of a live handle; an unknown handle reads as the empty string.
const std::string& scr_string_text(uint32_t handle);
std::string& scr_string_mutable(uint32_t handle);
// Live string objects, for tests that check ownership.
size_t scr_string_live_count();

inline void scr_value_release(ScriptValue& v) {
  if (v.type == SCRIPT_STRING) scr_string_release(v.value);
  v = ScriptValue{0, SCRIPT_NUMBER};
}

// Numbers come back unchanged; a string comes back as a new object.
ScriptValue scr_value_copy(const ScriptValue& v);

inline std::string_view scr_value_text(const ScriptValue& v) {
  if (v.type != SCRIPT_STRING) return {};
  return scr_string_text(v.value);
}

inline float scr_bits_to_float(uint32_t w) {
  float f;
  memcpy(&f, &w, 4);
  return f;
}
inline uint32_t scr_float_to_bits(float f) {
  uint32_t w;
  memcpy(&w, &f, 4);
  return w;
}

// Conversions with the system's exact results.
int32_t scr_float_to_int(float f);
std::string scr_int_to_text(int32_t v);
// Ten significant digits; plain from 0.1 up to below 1e10, else d.ddde+XXX;
// trailing fraction zeros dropped, the point kept ("2.", "1.e+010").
std::string scr_float_to_text(float f);

// Byte-wise unsigned comparison; on equal bytes the shorter is smaller.
int scr_compare_text(std::string_view a, std::string_view b);
