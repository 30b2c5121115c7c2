// What the 3D library's display devices need of the display beyond the 2D
// game's use: a surface's pixel format as masks, the copy of a back buffer
// into a window's client area, and window placement and focus.
#pragma once
#include <cstdint>

#include "engine/platform/display.h"
#include "engine/platform/window.h"

struct OsPixelFormat {
  uint32_t bits;
  uint32_t redMask, greenMask, blueMask, alphaMask;
};

int32_t os_surface_get_pixel_format(OsSurface* surface, OsPixelFormat* format);
// The window's client rectangle on the screen receives the whole source,
// scaled to it. The primary surface is the window's client picture, so the
// rectangle is the primary's own.
int32_t os_surface_blt_client(OsSurface* primary, OsWindow window, OsSurface* source);
// Top-left on the desktop and client size, then shown.
void os_window_place(OsWindow window, int x, int y, int width, int height);
void os_window_focus(OsWindow window);
