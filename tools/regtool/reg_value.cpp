/*
 * Turns a type word and a text into the bytes the settings store keeps, and such bytes back into
 * printable text. Both directions agree on one layout: a number is four bytes with the lowest
 * first, a string is stored without a terminator, and binary data is written as two hex digits a
 * byte.
 */
#include "tools/regtool/reg_value.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/platform/registry.h"

bool reg_value_from_text(const char* type, const char* text, uint32_t* regType,
                         std::string* bytes) {
  if (!type || !text) return false;
  if (!strcmp(type, "dword")) {
    if (!*text || *text == '-') return false;
    char* end = nullptr;
    unsigned long long v = strtoull(text, &end, 0);
    // strtoull stops at the first character it cannot use, so 12x fails on *end, while 4294967296
    // fails on the range.
    if (*end || v > 0xFFFFFFFFull) return false;
    bytes->clear();
    for (int i = 0; i < 4; ++i) *bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    *regType = REG_DWORD;
    return true;
  }
  if (!strcmp(type, "sz")) {
    *bytes = text;
    *regType = REG_SZ;
    return true;
  }
  if (!strcmp(type, "hex")) {
    size_t n = strlen(text);
    if (n % 2) return false;
    bytes->clear();
    for (size_t i = 0; i < n; i += 2) {
      char pair[3] = {text[i], text[i + 1], 0};
      char* end = nullptr;
      long v = strtol(pair, &end, 16);
      // strtol accepts a sign or a leading space, so +5 has to be refused by hand; a bad digit
      // shows in *end.
      if (*end || pair[0] == '-' || pair[0] == '+' || pair[0] == ' ') return false;
      *bytes += static_cast<char>(v);
    }
    *regType = REG_BINARY;
    return true;
  }
  return false;
}

std::string reg_value_to_text(uint32_t regType, const void* data, uint32_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (regType == REG_DWORD && size == 4) {
    uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return std::to_string(v);
  }
  // strnlen ends the text at a stored terminator, or at size when there is none.
  if (regType == REG_SZ) return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size));
  std::string out;
  char h[3];
  for (uint32_t i = 0; i < size; ++i) {
    snprintf(h, sizeof h, "%02x", p[i]);
    out += h;
  }
  return out;
}
