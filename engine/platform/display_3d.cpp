/*
 * Reads a surface's 16-bit format off its red mask, hands back-buffer copies to os_surface_blt,
 * and places or raises a window through SDL, doing nothing when the window has no SDL counterpart.
 */
#include "engine/platform/display_3d.h"

#include <SDL.h>

#include "engine/platform/window_sdl.h"

int32_t os_surface_get_pixel_format(OsSurface* surface, OsPixelFormat* format) {
  if (!surface) return DDERR_INVALIDOBJECT;
  if (!format) return DDERR_INVALIDPARAMS;
  // Every surface of the layer is 16-bit, 5:6:5 or 5:5:5.
  const bool is555 = os_surface_red_mask(surface) == 0x7C00u;
  format->bits = 16;
  format->redMask = is555 ? 0x7C00u : 0xF800u;
  format->greenMask = is555 ? 0x03E0u : 0x07E0u;
  format->blueMask = 0x001Fu;
  format->alphaMask = 0;
  return DD_OK;
}

int32_t os_surface_blt_client(OsSurface* primary, OsWindow window, OsSurface* source) {
  if (!os_is_window(window)) return DDERR_INVALIDPARAMS;
  // The window is only checked; rows are copied one for one, so a source whose size differs from
  // the primary's is refused with DDERR_INVALIDPARAMS.
  return os_surface_blt(primary, source);
}

void os_window_place(OsWindow window, int x, int y, int width, int height) {
  SDL_Window* w = os_window_sdl(window);
  if (!w) return;
  SDL_SetWindowPosition(w, x, y);
  SDL_SetWindowSize(w, width, height);
  os_show_window(window, SW_SHOW);
}

void os_window_focus(OsWindow window) {
  if (SDL_Window* w = os_window_sdl(window)) SDL_RaiseWindow(w);
}
