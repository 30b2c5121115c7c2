// The program's string table: fixed Big5 texts by number, in the program.
#pragma once
#include <cstdint>

// The text with that number, or null when the table has none.
const char* os_string(uint32_t id);
// Copies the text (at most size - 1 bytes, zero-terminated) and returns the
// bytes copied; 0 and an empty buffer when the number has no text.
int os_load_string(uint32_t id, char* buffer, int size);
