/*
 * Keeps one error state for the whole library: a flag, a message buffer and two codes. Messages
 * are formatted into the buffer and sent to the sink or the debug output until the flag is set, so
 * the text of the first failure survives later ones.
 */
#include "gfx3d/gfx_base.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/platform/debug.h"

namespace {
bool g_error = false;
char g_message[16384];
int32_t g_code1 = 0, g_code2 = 0;
GfxErrorSink g_sink = nullptr;

void print(const char* format, va_list args) {
  if (g_error) return;
  vsnprintf(g_message, sizeof g_message, format, args);
  // The sink gets the shared buffer itself, so it must copy any text it wants to keep.
  if (g_sink)
    g_sink(g_message);
  else
    os_debug_output(g_message);
}
}  // namespace

bool operator==(const PixelFormat& a, const PixelFormat& b) {
  return a.bits == b.bits && a.redBits == b.redBits && a.redShift == b.redShift &&
         a.greenBits == b.greenBits && a.greenShift == b.greenShift && a.blueBits == b.blueBits &&
         a.blueShift == b.blueShift && a.alphaBits == b.alphaBits && a.alphaShift == b.alphaShift;
}

void gfx_print_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print(format, args);
  va_end(args);
}

void gfx_set_error() { g_error = true; }
void gfx_clear_error() { g_error = false; }
bool gfx_error_set() { return g_error; }

void gfx_get_last_error(char* out, int size) {
  if (!out || size <= 0) return;
  snprintf(out, (size_t)size, "%s", g_message);
}

// Printing comes first, as the flag set at the end would silence it. The codes are replaced even
// when the message was held back, so they can belong to a later failure than the text.
void gfx_fail(bool* ok, int32_t code1, int32_t code2, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print(format, args);
  va_end(args);
  if (ok) *ok = false;
  g_code1 = code1;
  g_code2 = code2;
  g_error = true;
}

void gfx_get_error_codes(int32_t* code1, int32_t* code2) {
  if (code1) *code1 = g_code1;
  if (code2) *code2 = g_code2;
}

void gfx_set_error_sink(GfxErrorSink sink) { g_sink = sink; }
