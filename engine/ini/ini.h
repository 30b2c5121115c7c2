// The setting-file reader. One open set of files at a time: a loader opens
// its file, reads what it needs and closes it before anything else opens one.
//
// Syntax: "[section]" headers; "key = value" or "key value" lines; comments
// start with ';' or '//'; "#include name" in the opened file reads that file's
// key lines (and "#define name value" lines) as named constants for numbers;
// a "#define" line in the opened file itself is an ordinary key. Lines end
// with CR LF or LF alone. Names and values are compared without regard to
// ASCII case.
//
// Results are 1 for success and -1 for failure unless said otherwise.
#pragma once
#include <cstddef>
#include <cstdint>

// Buffer limits of the reader: the opened file's folder and an included
// file's joined name, each part of a path form ("section\key"), and a value
// read as a number hold at most this many characters.
constexpr size_t kIniShortText = 63;
constexpr size_t kIniDefinitionValueMax = 1023;

int32_t ini_open(const char* path);
void ini_close();
void ini_free();  // the same as ini_close

// Section handles are positive; -1 when there is no such section.
int32_t ini_find_section(const char* name);
int32_t ini_next_section(const char* name, int32_t handle);

// The value of the n-th key named key in the section (n of 1 or less is the
// first; a null key counts every key), "" for a key without a value. It
// stays valid until ini_close. Null when the section has fewer such keys.
const char* ini_get_value(int32_t handle, const char* key, int32_t n);

// Copies that value into the buffer of size bytes, cut to fit.
int32_t ini_get_string(int32_t handle, const char* key, int32_t n, char* buffer, size_t size);
template <size_t N>
int32_t ini_get_string(int32_t handle, const char* key, int32_t n, char (&buffer)[N]) {
  return ini_get_string(handle, key, n, buffer, N);
}
int32_t ini_get_int(int32_t handle, const char* key, int32_t n, int32_t* result);

// The same for a path "section\key" in the first section of that name; the
// first argument stands in the handle's place and is not used.
int32_t ini_get_string_path(int32_t ignored, const char* path, int32_t n, char* buffer, size_t size);
template <size_t N>
int32_t ini_get_string_path(int32_t ignored, const char* path, int32_t n, char (&buffer)[N]) {
  return ini_get_string_path(ignored, path, n, buffer, N);
}
int32_t ini_get_int_path(int32_t ignored, const char* path, int32_t n, int32_t* result);

// A named constant (the whole text, any case) or a decimal number, or a
// hexadecimal one when the text begins with 0x: 32-bit, saturating at
// 4294967295, '-' giving the two's complement, 0 for no digits. Always 1.
int32_t ini_parse_number(const char* text, int32_t* result);
