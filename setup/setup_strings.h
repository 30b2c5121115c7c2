// The settings program's own string table (Big5).
#pragma once
#include <cstdint>

// Copies the text (at most size - 1 bytes, zero-terminated); 0 and an empty
// buffer when the number has none.
int LoadSetupString(uint32_t id, char* buffer, int size);
