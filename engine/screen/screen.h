// The screen services: they start the display list in the display's pixel
// format, keep the clip rectangle and its stack, turn the queued commands into
// a frame and show it, save screenshots and fade the whole screen to or from
// black. There is one screen; all of it is module state, main thread only.
#pragma once
#include <cstdint>

constexpr int kScreenClipDepth = 16;
constexpr int32_t kScreenCommandArena = 2 * 1024 * 1024;

// Set by the game window (numpad *): the next present writes a screenshot.
extern int32_t g_screenshotRequest;

void screen_init();
void screen_shutdown();

void screen_set_clip(int32_t x, int32_t y, int32_t w, int32_t h);
void screen_clip_intersect(int32_t x, int32_t y, int32_t w, int32_t h);
// The current clip rectangle (the width or height is zero or less when an
// intersection left nothing).
void screen_get_clip(int32_t* x, int32_t* y, int32_t* w, int32_t* h);
// 1, or 0 (and nothing changes) on a full stack / an empty one.
int screen_push_clip();
int screen_pop_clip();

// Later commands carry this shade level (out of range: none).
void draw_set_shade_level(int level);

// Commands already queued may point at memory about to go away: the next
// render or present only empties the queue.
void screen_skip_frame();
// pixels: 480 rows of at least 640 pixels, pitchBytes apart.
void screen_render_into(void* pixels, int32_t pitchBytes);
// The next present first renders the queue into this picture, then shows it.
void screen_set_pending_image(void* pixels, int32_t pitchBytes);
void screen_present();
// 1: render straight into the locked back surface when no screenshot is
// asked for; anything else: through the system frame buffer.
void screen_set_present_mode(int32_t mode);

// Writes "SCREEN\SCREEN%04d.TGA" under the first free number: 16-bit
// uncompressed, 5:5:5, bottom row first. Rows of pixels are 2 x width bytes
// apart.
void screen_save_tga(int32_t width, int32_t height, const void* pixels);

// Blocking fades: one shade level every ticksPerLevel ticks.
void screen_fade_to_black(int32_t ticksPerLevel);
void screen_fade_from_black(int32_t ticksPerLevel);
// The following presents show their frames at levels 0, 2, 4, ... .
void screen_start_fade_from_black();

// Called on every turn of the blocking fades' wait loop; tests use it to
// look at each step and move the clock. Null: the loop only spins (on the
// manual clock it moves the clock itself, so a fade cannot hang a test).
using ScreenWaitHook = void (*)();
void screen_set_wait_hook(ScreenWaitHook hook);
