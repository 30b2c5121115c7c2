/*
 * Turns the queued draw list into a visible frame and keeps the clip rectangle, fades and
 * screenshots that go with it. Callers queue drawing, then screen_present renders the list either
 * straight into the display's back buffer or into the system buffer, and empties it. The state
 * lives in one file-wide g_scr, so nested presents, the fades and the clip stack share it.
 * screen_init must come first, since it sets up the list and its default target. Code that renders
 * elsewhere points the list back at the system buffer afterwards.
 */
#include "engine/screen/screen.h"

#include "engine/shape/shape.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/display/display.h"
#include "engine/draw/dlist.h"
#include "engine/memory/memory.h"
#include "engine/platform/clock.h"
#include "engine/platform/fs.h"
#include "engine/timing/ticks.h"

// Any non-zero value sends the frame through the system buffer, but only 1 saves a file and is
// then set back to 0 by screen_present.
int32_t g_screenshotRequest = 0;

namespace {
constexpr int32_t kFrameW = 640;
constexpr int32_t kFrameH = 480;
constexpr int32_t kFramePitch = kFrameW * 2;
constexpr size_t kFrameBytes = static_cast<size_t>(kFramePitch) * kFrameH;
// Four digits in the file name give 0000 to 9999.
constexpr int kMaxScreenshots = 10000;

struct Clip {
  int32_t x, y, w, h;
};

// Clip rectangles are held as origin and size here, while the draw list takes edges, so a change
// to clip has to be handed over as well.
struct ScreenState {
  Clip clip{0, 0, kFrameW, kFrameH};
  Clip stack[kScreenClipDepth]{};
  int depth = 0;
  int32_t presentMode = 1;
  // One-shot: the next screen_present or screen_render_into drops the queued commands instead of
  // drawing them, then clears it.
  bool skip = false;
  // When set, the next present renders the queue into this memory first and then queues the result
  // as a whole-screen picture. It must stay valid until then.
  void* pendingImage = nullptr;
  int32_t pendingPitch = 0;
  int fadeState = 0;
  int fadeLevel = 0;
  ScreenWaitHook waitHook = nullptr;
};
ScreenState g_scr;

// Clip edges are summed in 64 bits and limited here, so a huge x plus width saturates instead of
// wrapping to a negative edge.
int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void hand_clip_to_list() {
  const Clip& c = g_scr.clip;
  dlist_set_clip(1, c.x, c.y, clamp32(int64_t{c.x} + c.w), clamp32(int64_t{c.y} + c.h));
}

void target_system_buffer() { dlist_set_target(display_sys_buffer(), display_row_bytes()); }

// Renders the queue into the system frame buffer and shows it.
void present_through_system_buffer() {
  uint8_t* sys = display_sys_buffer();
  if (!sys) {
    // With no buffer to draw into, the queue is still emptied, or its commands would turn up in
    // the next frame.
    dlist_reset();
    return;
  }
  dlist_set_target(sys, display_row_bytes());
  dlist_render();
  dlist_reset();
  display_show_frame(kFrameW, kFrameH, sys);
}

// Counts from a start the caller took before presenting, so the time spent drawing is part of the
// wait and not added to it.
void wait_ticks(int32_t start, int32_t ticks) {
  while (tick_diff(time_ticks(), start) < ticks) {
    if (g_scr.waitHook) g_scr.waitHook();
    else if (os_clock_is_manual()) os_sleep(1);
  }
}

// Queues a whole-screen picture on layer 0 at the current shade level.
void queue_frame(const void* pixels, int32_t w, int32_t h, int32_t pitchBytes) {
  const auto* p = static_cast<const uint16_t*>(pixels);
  if (!p || w <= 0 || h <= 0 || pitchBytes < 2 * w) return;  // rows would overlap
  // The list takes the row stride in pixels, not bytes: a 640-wide picture with a pitch of 1344
  // bytes passes 672.
  if (pitchBytes == 2 * w) dlist_image(0, 0, w, h, p, 0);
  else dlist_image_part(0, 0, w, h, 0, 0, pitchBytes / 2, p, 0);
}

void put_u16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

void screen_init() {
  const int format = display_pixel_format() == 1 ? DL_FORMAT_565 : DL_FORMAT_555;
  if (!dlist_init(format, kScreenCommandArena) && g_fatalHook) g_fatalHook("Initialize System fail !!");
  target_system_buffer();
  dlist_nop_area(0, 0, display_width(), display_height());
  static const int32_t kNopRecord[2] = {1, 0};
  dlist_nop_record(kNopRecord);
  dlist_reset();
  g_scr.pendingImage = nullptr;
  g_scr.pendingPitch = 0;
  // A local-pool flush mid-frame leaves queued commands pointing at freed
  // pictures: the shape manager then asks us to drop the frame.
  shape_set_skip_frame_hook(screen_skip_frame);
}

void screen_shutdown() { dlist_shutdown(); }

void screen_set_clip(int32_t x, int32_t y, int32_t w, int32_t h) {
  g_scr.clip = {x, y, w, h};
  hand_clip_to_list();
}

// Narrows the current clip to its overlap with the given area. Clip {0,0,640,480} with
// (600,100,100,50) becomes {600,100,40,50}. Areas that don't meet leave a negative size: x 700, w
// 50 against the same clip gives left 700, right 640, width -60.
void screen_clip_intersect(int32_t x, int32_t y, int32_t w, int32_t h) {
  const Clip& c = g_scr.clip;
  const int64_t left = std::max<int64_t>(x, c.x);
  const int64_t top = std::max<int64_t>(y, c.y);
  const int64_t right = std::min<int64_t>(int64_t{x} + w, int64_t{c.x} + c.w);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + h, int64_t{c.y} + c.h);
  // c refers to g_scr.clip itself, so all four edges must be worked out before this assignment.
  g_scr.clip = {clamp32(left), clamp32(top), clamp32(right - left), clamp32(bottom - top)};
  dlist_set_clip(1, clamp32(left), clamp32(top), clamp32(right), clamp32(bottom));
}

void screen_get_clip(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  if (x) *x = g_scr.clip.x;
  if (y) *y = g_scr.clip.y;
  if (w) *w = g_scr.clip.w;
  if (h) *h = g_scr.clip.h;
}

// Returns 0 and saves nothing when the stack is full. The caller must then leave out the matching
// pop, which would restore an outer clip too early.
int screen_push_clip() {
  if (g_scr.depth >= kScreenClipDepth) return 0;
  g_scr.stack[g_scr.depth++] = g_scr.clip;
  return 1;
}

int screen_pop_clip() {
  if (g_scr.depth <= 0) return 0;
  g_scr.clip = g_scr.stack[--g_scr.depth];
  hand_clip_to_list();
  return 1;
}

void draw_set_shade_level(int level) { dlist_set_shade_level(level); }

void screen_skip_frame() { g_scr.skip = true; }

// Draws the queue into the caller's memory and empties it. A null target leaves the queue
// untouched, except on a skipped frame, where it is dropped before the pointer is looked at.
void screen_render_into(void* pixels, int32_t pitchBytes) {
  if (g_scr.skip) {
    dlist_reset();
    g_scr.skip = false;
    return;
  }
  if (!pixels) return;
  dlist_set_target(pixels, pitchBytes);
  dlist_render();
  dlist_reset();
  // The list must not go on pointing at memory that belongs to the caller.
  target_system_buffer();
}

void screen_set_pending_image(void* pixels, int32_t pitchBytes) {
  g_scr.pendingImage = pixels;
  g_scr.pendingPitch = pitchBytes;
}

void screen_set_present_mode(int32_t mode) { g_scr.presentMode = mode; }

void screen_present() {
  if (g_scr.skip) {
    dlist_reset();
    g_scr.skip = false;
    return;
  }

  if (g_scr.pendingImage) {
    void* image = g_scr.pendingImage;
    screen_render_into(image, g_scr.pendingPitch);
    queue_frame(image, display_width(), display_height(), g_scr.pendingPitch);
    g_scr.pendingImage = nullptr;
    screen_present();
  }

  if (g_scr.fadeState == 1) {
    // Turned off during the nested screen_present below, which would otherwise enter this branch
    // again without end.
    g_scr.fadeState = 0;
    uint8_t* sys = display_sys_buffer();
    screen_render_into(sys, display_row_bytes());
    if (sys) {
      // The buffer is shaded onto itself: the image blitter reads each
      // pixel before it writes it whenever a shade level is set.
      dlist_set_shade_level(g_scr.fadeLevel);
      queue_frame(sys, kFrameW, kFrameH, display_row_bytes());
      // The level is taken when the picture is queued, so it can be reset before the nested
      // present draws it.
      dlist_set_shade_level(-1);
    }
    screen_present();
    g_scr.fadeState = 1;
    // Moves two levels per presented frame, so with 32 levels the fade shows 0, 2, up to 30 and
    // ends after 16 frames. Skipped frames return earlier and don't advance it.
    g_scr.fadeLevel += 2;
    if (g_scr.fadeLevel >= dlist_level_count()) g_scr.fadeState = 0;
    return;
  }

  bool shown = false;
  // A screenshot needs the finished pixels in the system buffer, so a pending request rules out
  // drawing directly to the back buffer.
  if (g_scr.presentMode == 1 && g_screenshotRequest == 0) {
    // Full screen flips, a window blits: display_present does either.
    if (uint8_t* back = display_lock_back()) {
      dlist_set_target(back, display_pitch());
      dlist_render();
      dlist_reset();
      display_unlock_back();
      target_system_buffer();  // the surface's memory is not ours to keep
      display_present();
      shown = true;
    }
  }
  if (!shown) present_through_system_buffer();

  if (g_screenshotRequest == 1) {
    if (const uint8_t* sys = display_sys_buffer()) screen_save_tga(kFrameW, kFrameH, sys);
    g_screenshotRequest = 0;
  }
}

// Writes a 16-bit uncompressed TGA under the first number whose file can't be opened for reading,
// and nothing when all are taken. The rows of pixels must be packed, width * 2 bytes apart, as no
// pitch is passed.
void screen_save_tga(int32_t width, int32_t height, const void* pixels) {
  if (!pixels || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return;
  char name[32];
  int number = 0;
  for (; number < kMaxScreenshots; ++number) {
    std::snprintf(name, sizeof name, "SCREEN\\SCREEN%04d.TGA", number);
    const int32_t h = os_open(name, OS_OPEN_READ);
    if (h < 0) break;
    os_close(h);
  }
  if (number == kMaxScreenshots) return;
  os_create_dir("SCREEN");
  const int32_t file = os_create(name, OS_ATTR_NORMAL);
  if (file < 0) return;

  uint8_t header[18] = {};
  header[2] = 2;
  put_u16(header + 12, static_cast<uint32_t>(width));
  put_u16(header + 14, static_cast<uint32_t>(height));
  header[16] = 16;
  bool ok = os_write(file, header, sizeof header) == static_cast<int32_t>(sizeof header);

  // Rows are converted into a buffer of their own, so the caller's picture
  // stays as it was.
  const bool from565 = display_pixel_format() == 1;
  const size_t rowBytes = static_cast<size_t>(width) * 2;
  uint8_t* row = static_cast<uint8_t*>(mem_alloc(rowBytes));
  if (!row) ok = false;
  const auto* src = static_cast<const uint8_t*>(pixels);
  // The header's descriptor byte stays 0, which in TGA means the origin is bottom left, so the
  // last row goes first.
  for (int32_t y = height - 1; ok && y >= 0; --y) {
    const uint8_t* s = src + static_cast<size_t>(y) * rowBytes;
    for (int32_t x = 0; x < width; ++x) {
      uint32_t p = static_cast<uint32_t>(s[2 * x]) | (static_cast<uint32_t>(s[2 * x + 1]) << 8);
      // TGA stores 16-bit pixels as 555. Red and green move down one bit and green loses its
      // lowest: 0xF800 becomes 0x7C00, 0x07E0 becomes 0x03E0.
      if (from565) p = ((p >> 1) & 0x7FE0u) | (p & 0x1Fu);
      put_u16(row + 2 * x, p);
    }
    ok = os_write(file, row, static_cast<int32_t>(rowBytes)) == static_cast<int32_t>(rowBytes);
  }
  mem_free(row);
  os_close(file);
}

// Blocks until the fade is done. It works on a private copy of the shown picture, because
// presenting overwrites the buffers it came from.
void screen_fade_to_black(int32_t ticksPerLevel) {
  auto* copy = static_cast<uint8_t*>(mem_alloc(kFrameBytes));
  if (!copy) return;
  std::memset(copy, 0, kFrameBytes);
  const uint8_t* from = nullptr;
  int32_t pitch = 0;
  int locked = 0;  // 1 front, 2 back
  // Prefers the front buffer, then the back buffer, and falls back to the system buffer when
  // neither can be locked or frames aren't flipped full screen.
  if (display_is_fullscreen() && g_scr.presentMode == 1) {
    if ((from = display_lock_front()) != nullptr) {
      locked = 1;
    } else if ((from = display_lock_back()) != nullptr) {
      locked = 2;
    }
    pitch = display_pitch();
  }
  if (!from) {
    from = display_sys_buffer();
    pitch = display_row_bytes();
  }
  // A source smaller than 640x480 is not read at all; the copy then stays black.
  if (from && pitch >= kFramePitch && display_height() >= kFrameH)
    for (int32_t y = 0; y < kFrameH; ++y)
      std::memcpy(copy + static_cast<size_t>(y) * kFramePitch, from + static_cast<size_t>(y) * pitch, kFramePitch);
  if (locked == 1) display_unlock_front();
  if (locked == 2) display_unlock_back();

  const int n = dlist_level_count();
  for (int i = 0; i < n; ++i) {
    const int32_t start = time_ticks();
    // Runs from the brightest shaded level, n - 1, down to 0.
    dlist_set_shade_level(n - 1 - i);
    dlist_image(0, 0, kFrameW, kFrameH, reinterpret_cast<const uint16_t*>(copy), 0);
    screen_present();
    wait_ticks(start, ticksPerLevel);
  }
  dlist_set_shade_level(-1);
  // Every present has emptied the list by now, so no queued command still points at the copy.
  mem_free(copy);
}

// Expects the new frame to be queued but not yet presented: it is rendered once into the copy,
// which is then shown at rising levels.
void screen_fade_from_black(int32_t ticksPerLevel) {
  auto* copy = static_cast<uint8_t*>(mem_alloc(kFrameBytes));
  if (!copy) return;
  // Black where nothing is drawn (or when the frame is being skipped).
  std::memset(copy, 0, kFrameBytes);
  screen_render_into(copy, kFramePitch);
  const int n = dlist_level_count();
  for (int i = 1; i <= n; ++i) {
    const int32_t start = time_ticks();
    dlist_set_shade_level(i);  // level n is out of range: full brightness
    dlist_image(0, 0, kFrameW, kFrameH, reinterpret_cast<const uint16_t*>(copy), 0);
    screen_present();
    wait_ticks(start, ticksPerLevel);
  }
  dlist_set_shade_level(-1);
  mem_free(copy);
}

// The non-blocking fade: it only arms the state, and later screen_present calls carry it forward.
void screen_start_fade_from_black() {
  g_scr.fadeState = 1;
  g_scr.fadeLevel = 0;
}

void screen_set_wait_hook(ScreenWaitHook hook) { g_scr.waitHook = hook; }
