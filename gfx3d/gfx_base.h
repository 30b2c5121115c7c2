// What every object of the 3D library shares: the ok flag, the pixel-format
// record and the library's error printer.
#pragma once

#include <cstdint>

// The ok flag. A constructor that fails clears it; every operation of such an
// object tests it first and does nothing, returning null, 0 or false.
class CStatusBase {
 public:
  bool IsOk() const { return m_ok; }

 protected:
  bool m_ok = true;
};

// Bits per pixel, then bit count and shift of red, green, blue and alpha. A
// shift is the index of the channel mask's lowest set bit.
struct PixelFormat {
  uint32_t bits = 0;
  uint8_t redBits = 0, redShift = 0;
  uint8_t greenBits = 0, greenShift = 0;
  uint8_t blueBits = 0, blueShift = 0;
  uint8_t alphaBits = 0, alphaShift = 0;
};
static_assert(sizeof(PixelFormat) == 12);

bool operator==(const PixelFormat& a, const PixelFormat& b);

// Formats the text into the module's buffer and sends it to the debug
// output, unless the module error flag is set: after the first failure
// nothing more is printed. The format is always one of the library's own.
void gfx_print_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gfx_set_error();
void gfx_clear_error();
bool gfx_error_set();
// The last message printed (empty when none), copied into the caller's buffer.
void gfx_get_last_error(char* out, int size);
// Prints the message, clears the given ok flag, sets the error flag and keeps
// two numbers for gfx_get_error_codes.
void gfx_fail(bool* ok, int32_t code1, int32_t code2, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void gfx_get_error_codes(int32_t* code1, int32_t* code2);

// Where the printed lines go; null restores the debug output. Tests capture
// the library's messages here.
using GfxErrorSink = void (*)(const char* text);
void gfx_set_error_sink(GfxErrorSink sink);
