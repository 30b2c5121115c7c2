// For the platform layer's own SDL code only (the display and the message
// boxes reach the SDL window behind a handle).
#pragma once
#include <SDL.h>

#include "engine/platform/window.h"

SDL_Window* os_window_sdl(OsWindow window);
// Set by the display while it scales a picture of that size into the window.
void os_window_set_logical_size(OsWindow window, int width, int height);
// Grows whenever the window's picture may need drawing again (shown,
// uncovered, resized): a display that skips unchanged frames redraws then.
uint32_t os_window_exposures(OsWindow window);
// True once SDL's video is up on a driver that shows something.
bool os_video_has_display();
// Brings SDL's video and events up once; false when SDL cannot start.
bool os_video_init();
