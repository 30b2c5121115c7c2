// Small routines every loader shares: whole-file loading, existence tests,
// word cutting and path and extension handling.
#pragma once
#include <cstddef>
#include <cstdint>

// Loads the file (plain file or archive member) into a block from mem_alloc,
// stored in *result; the size, or 0 when it does not open or no memory.
// The caller releases the block with mem_free.
int32_t file_load(const char* path, void** result);
// 1 when file_open(path, 0) succeeds (the file is closed again), else 0.
int32_t file_exists(const char* path);

// Longest word text_next_word delivers; a longer word is cut to it.
constexpr size_t kTextWordMax = 255;
// Cuts the next word out of text: leading spaces skipped, the word ends at
// TAB, LF, space, '+', ',' or '=' (that one separator is stepped over) or at
// the end of the text. *rest (when not null) receives the position after it.
// The word lives in one static buffer, overwritten by the next call.
char* text_next_word(const char* text, const char** rest);
char* text_next_word(char* text, char** rest);

// Appends a backslash to a path that is not empty and does not end in a
// backslash or colon. The buffer must have room for one more character.
void path_add_backslash(char* path);
// The same within a buffer of size bytes: false (path unchanged) when the
// backslash does not fit.
bool path_add_backslash(char* path, size_t size);
// The last '.' of the name, or null.
char* path_find_extension(char* name);
const char* path_find_extension(const char* name);
// a-z to A-Z in place; every other byte stays, Big5 characters whole.
void str_upper_ascii(char* text);
