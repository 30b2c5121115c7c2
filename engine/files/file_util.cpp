/*
 * Cuts words out of text and edits paths and names in place. Only the word cutter keeps state, its
 * one buffer, so copy a word before cutting the next.
 */
#include "engine/files/file_util.h"

#include <cstring>

namespace {
char g_word[kTextWordMax + 1];

bool is_separator(char c) {
  return c == '\t' || c == '\n' || c == ' ' || c == '+' || c == ',' || c == '=';
}
}  // namespace

char* text_next_word(const char* text, const char** rest) {
  const char* p = text ? text : "";
  while (*p == ' ') ++p;
  size_t n = 0;
  while (*p && !is_separator(*p)) {
    // A longer word is still read to its end: of 300 characters 255 are kept and 45 dropped.
    if (n < kTextWordMax) g_word[n++] = *p;
    ++p;
  }
  g_word[n] = 0;
  // Only one is skipped, so "a,,b" yields "a", an empty word, then "b".
  if (*p) ++p;  // the separator
  if (rest) *rest = p;
  return g_word;
}

char* text_next_word(char* text, char** rest) {
  const char* r = nullptr;
  char* word = text_next_word(static_cast<const char*>(text), &r);
  if (rest) *rest = text + (r - text);
  return word;
}

void path_add_backslash(char* path) {
  size_t n = strlen(path);
  if (n == 0 || path[n - 1] == '\\' || path[n - 1] == ':') return;
  path[n] = '\\';
  path[n + 1] = 0;
}

bool path_add_backslash(char* path, size_t size) {
  size_t n = strnlen(path, size);
  if (n >= size) return false;  // not terminated within the buffer
  if (n == 0 || path[n - 1] == '\\' || path[n - 1] == ':') return true;
  // Backslash and terminator both need room: size 4 takes "ab" but not "abc".
  if (n + 2 > size) return false;
  path[n] = '\\';
  path[n + 1] = 0;
  return true;
}

char* path_find_extension(char* name) { return strrchr(name, '.'); }
const char* path_find_extension(const char* name) { return strrchr(name, '.'); }

void str_upper_ascii(char* text) {
  for (auto* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
    // The second byte of a Big5 character may look like a letter: keep it.
    if (*p >= 0x81 && *p <= 0xFE) {
      // Without this test, a lead byte at the end would carry the loop past the terminator.
      if (p[1]) ++p;
      continue;
    }
    if (*p >= 'a' && *p <= 'z') *p = static_cast<unsigned char>(*p - 32);
  }
}
