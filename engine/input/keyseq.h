// Typed key sequences: fixed words with wildcards, matched against the
// characters the player types as they arrive. There is no input field.
#pragma once
#include <cstdint>

using KeySeqCallback = void (*)(const char* typed);

// One watched word. The table and its entries are the caller's static data.
struct KeySeqEntry {
  // Upper case, zero-terminated, at most 31 characters: "#" matches a digit,
  // "?" any character, anything else itself. Empty never matches.
  char pattern[32];
  // What was typed for each pattern position; starts as a copy of the
  // pattern and keeps the characters of the last completion.
  char typed[32];
  int32_t position;  // pattern characters matched so far
  KeySeqCallback callback;  // called with `typed` on completion; may be null
};

void keyseq_set_table(KeySeqEntry* table, int32_t count);
// Takes the last typed character (kbd_get_char) and advances every entry.
void keyseq_feed();
