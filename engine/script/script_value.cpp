#include "engine/script/script_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

uint32_t g_scriptGlobals[64];

namespace {

// A deque keeps every text where it is while others are added, so a text
// handed to a native stays valid while that native creates new strings.
struct StringPool {
  std::deque<std::string> texts;  // handle h lives at h - 1
  std::vector<uint8_t> live;
  std::vector<uint32_t> free;
  size_t liveCount = 0;
};

StringPool& pool() {
  static StringPool p;
  return p;
}

const std::string kEmpty;

}  // namespace

uint32_t scr_string_new(std::string_view text) {
  StringPool& p = pool();
  uint32_t h;
  if (!p.free.empty()) {
    h = p.free.back();
    p.free.pop_back();
    p.texts[h - 1].assign(text.data(), text.size());
  } else {
    p.texts.emplace_back(text);
    p.live.push_back(0);
    h = static_cast<uint32_t>(p.texts.size());
  }
  p.live[h - 1] = 1;
  ++p.liveCount;
  return h;
}

void scr_string_release(uint32_t handle) {
  StringPool& p = pool();
  if (handle == 0 || handle > p.texts.size() || !p.live[handle - 1]) return;
  p.live[handle - 1] = 0;
  --p.liveCount;
  std::string& s = p.texts[handle - 1];
  // Keep small buffers for reuse; give big ones back.
  if (s.capacity() > 4096) std::string().swap(s);
  else s.clear();
  p.free.push_back(handle);
}

const std::string& scr_string_text(uint32_t handle) {
  StringPool& p = pool();
  if (handle == 0 || handle > p.texts.size() || !p.live[handle - 1]) return kEmpty;
  return p.texts[handle - 1];
}

std::string& scr_string_mutable(uint32_t handle) {
  StringPool& p = pool();
  static std::string scratch;
  if (handle == 0 || handle > p.texts.size() || !p.live[handle - 1]) {
    scratch.clear();
    return scratch;
  }
  return p.texts[handle - 1];
}

size_t scr_string_live_count() { return pool().liveCount; }

ScriptValue scr_value_copy(const ScriptValue& v) {
  if (v.type != SCRIPT_STRING) return ScriptValue{v.value, SCRIPT_NUMBER};
  // The source is live, so the new object never lands on its storage, and the
  // deque never moves it.
  return ScriptValue{scr_string_new(scr_string_text(v.value)), SCRIPT_STRING};
}

int32_t scr_float_to_int(float f) {
  double d = std::trunc(static_cast<double>(f));
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;  // NaN too
  int64_t wide = static_cast<int64_t>(d);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}

std::string scr_int_to_text(int32_t v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string scr_float_to_text(float f) {
  double d = static_cast<double>(f);
  if (std::isnan(d)) return std::signbit(d) ? "-nan" : "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  // The exponent after rounding to ten digits decides the notation.
  snprintf(buf, sizeof buf, "%.9e", d);
  const char* e = strchr(buf, 'e');
  int exp10 = e ? atoi(e + 1) : 0;
  std::string out;
  if (exp10 >= -1 && exp10 <= 9) {
    snprintf(buf, sizeof buf, "%#.*f", 9 - exp10, d);
    out = buf;
    size_t end = out.size();
    while (end > 0 && out[end - 1] == '0') --end;
    out.resize(end);  // the '#' flag guarantees a point to stop at
    return out;
  }
  std::string mant(static_cast<const char*>(buf), e);
  size_t end = mant.size();
  while (end > 0 && mant[end - 1] == '0') --end;
  mant.resize(end);
  int a = exp10 < 0 ? -exp10 : exp10;
  snprintf(buf, sizeof buf, "e%c%03d", exp10 < 0 ? '-' : '+', a);
  return mant + buf;
}

int scr_compare_text(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  int c = n ? memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}
