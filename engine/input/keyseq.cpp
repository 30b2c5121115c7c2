#include "engine/input/keyseq.h"

#include <cstring>

#include "engine/input/input.h"

namespace {
KeySeqEntry* s_table = nullptr;
int32_t s_count = 0;

bool matches(char p, uint32_t c) {
  if (p == '#') return c >= '0' && c <= '9';
  if (p == '?') return true;
  // A pattern byte of 128 or above is negative here and never equals a
  // character.
  return static_cast<int32_t>(p) == static_cast<int32_t>(c);
}
}  // namespace

void keyseq_set_table(KeySeqEntry* table, int32_t count) {
  s_table = table;
  s_count = count;
}

void keyseq_feed() {
  uint32_t c = kbd_get_char();
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  if (c == 0) return;
  // A callback may hand over another table; this character finishes the walk
  // over the table it started with.
  KeySeqEntry* const table = s_table;
  const int32_t count = s_count;
  if (count < 1 || !table) return;

  for (int32_t i = 0; i < count; ++i) {
    KeySeqEntry& e = table[i];
    const int32_t len =
        static_cast<int32_t>(strnlen(e.pattern, sizeof e.pattern - 1));
    if (len == 0) continue;
    if (e.position < 0 || e.position >= len) e.position = 0;

    for (int attempt = 0; attempt < 2; ++attempt) {
      if (matches(e.pattern[e.position], c)) {
        e.typed[e.position] = static_cast<char>(c);
        if (++e.position == len) {
          e.position = 0;
          e.typed[len] = 0;
          if (e.callback) e.callback(e.typed);
        }
        break;
      }
      // A miss part-way restarts the word with this same character, so that
      // M, M, A, P still finds MAP from the second M.
      if (e.position == 0) break;
      e.position = 0;
    }
  }
}
