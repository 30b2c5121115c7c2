/*
 * Passes ramps to SDL when the window has an SDL window behind it. Each set is also copied to
 * g_kept first, and a read falls back to that copy, or to the identity, when SDL gives none.
 */
#include "engine/platform/gamma.h"

#include <cstring>

#include "engine/platform/window_sdl.h"

namespace {
uint16_t g_kept[3][256];
bool g_keptSet = false;

void identity(uint16_t ramp[3][256]) {
  // Entry i becomes i * 256, so 255 maps to 65280.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) ramp[c][i] = static_cast<uint16_t>(i * 256);
}
}  // namespace

bool os_get_gamma_ramp(OsWindow window, uint16_t ramp[3][256]) {
  if (SDL_Window* w = window ? os_window_sdl(window) : nullptr) {
    if (SDL_GetWindowGammaRamp(w, ramp[0], ramp[1], ramp[2]) == 0) return true;
  }
  if (g_keptSet)
    memcpy(ramp, g_kept, sizeof g_kept);
  else
    identity(ramp);
  return true;
}

bool os_set_gamma_ramp(OsWindow window, const uint16_t ramp[3][256]) {
  memcpy(g_kept, ramp, sizeof g_kept);
  g_keptSet = true;
  if (SDL_Window* w = window ? os_window_sdl(window) : nullptr)
    return SDL_SetWindowGammaRamp(w, ramp[0], ramp[1], ramp[2]) == 0;
  return false;
}
