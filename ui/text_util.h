// Text helpers for Big5 strings and for texts from setting files that take
// arguments.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

// The longest prefix of text, at most maxBytes long, that does not end in the
// middle of a two-byte character (a byte of 0x80 or more starts one).
size_t big5_fit(const char* text, size_t maxBytes);
// Copies text into buffer (size bytes, terminated), cut by big5_fit.
void big5_copy(char* buffer, size_t size, const char* text);

// One argument of ui_format: a number or a text.
struct FormatArg {
  enum Kind { NUMBER, TEXT } kind;
  int64_t number;
  const char* text;
  FormatArg(int32_t n) : kind(NUMBER), number(n), text(nullptr) {}
  FormatArg(uint32_t n) : kind(NUMBER), number(n), text(nullptr) {}
  FormatArg(int64_t n) : kind(NUMBER), number(n), text(nullptr) {}
  FormatArg(const char* s) : kind(TEXT), number(0), text(s) {}
};

// Formats a text that comes from a data file (printf-like: %d %i %u %x %X %c
// and %s with flags, width and precision, and %%). Each conversion must match
// the argument in its place, and every argument must be used; otherwise the
// text is given as it stands. A null text argument prints as "".
std::string ui_format(const char* format, std::initializer_list<FormatArg> args);
// The same into a buffer of size bytes, cut at a character boundary.
void ui_format_to(char* buffer, size_t size, const char* format, std::initializer_list<FormatArg> args);
