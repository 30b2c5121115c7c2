/*
 * Moves numbers and texts from an open setting file into record fields, splits number lists and
 * records load errors. The field readers write only on success, so whatever the caller put in a
 * field beforehand serves as its default. parse_number_list repeats next_number, which moves the
 * caller's pointer along the value.
 */
#include "game/table_common.h"

#include <cerrno>
#include <cstdlib>

namespace tables {

void read_int(int32_t section, const char* key, int32_t* field) { read_int_at(section, key, 1, field); }

void read_int_at(int32_t section, const char* key, int32_t occurrence, int32_t* field) {
  int32_t v = 0;
  if (ini_get_int(section, key, occurrence, &v) == 1) *field = v;
}

bool put_text(char* field, size_t size, const char* text) {
  if (!text || size == 0) return false;
  const size_t n = strlen(text);
  // Equality fails too, because the terminator needs a byte: a 16-byte field takes 15 characters.
  if (n >= size) return false;
  memcpy(field, text, n + 1);
  return true;
}

void read_text(int32_t section, const char* key, char* field, size_t size) {
  put_text(field, size, ini_get_value(section, key, 1));
}

namespace {
bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t'; }
}  // namespace

bool next_number(const char** p, int base, int32_t* out) {
  const char* s = *p;
  while (*s && is_separator(*s)) ++s;
  if (!*s) {
    *p = s;
    return false;
  }
  // The number is the token up to the next separator; what strtol does not
  // take of it is passed over.
  const char* end = s;
  while (*end && !is_separator(*end)) ++end;
  char token[64];
  // A longer token is read by its first 63 characters, yet p still passes all of it.
  const size_t n = static_cast<size_t>(end - s) < sizeof token - 1 ? static_cast<size_t>(end - s)
                                                                   : sizeof token - 1;
  memcpy(token, s, n);
  token[n] = 0;
  errno = 0;
  // "12abc" gives 12 and "abc" gives 0, and both count as numbers read.
  const long long v = strtoll(token, nullptr, base);
  // Out of range: 32-bit wrap-around of the saturated value, as a 32-bit
  // conversion would leave it.
  *out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
  *p = end;
  return true;
}

int32_t parse_number_list(const char* value, int32_t* out, int32_t max, int base) {
  if (!value) return 0;
  int32_t count = 0;
  const char* p = value;
  while (count < max && next_number(&p, base, &out[count])) ++count;
  return count;
}

void record_open_error(const TableSource& src) {
  err_set_file(1, ERR_FILE_OPEN, src.openLine, src.module);
  // Set after the call, so this module is the one that stays.
  g_engineError.module = ERR_MODULE_GAME;
}

void record_memory_error(const TableSource& src) {
  err_set_file(1, ERR_OUT_OF_MEMORY, src.memoryLine, src.module);
  g_engineError.module = ERR_MODULE_GAME;
}

}  // namespace tables
