#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <memory>

#include "engine/platform/display.h"
#include "engine/platform/window_sdl.h"

struct OsDDraw {
  const OsDisplayDevice* device = nullptr;
  OsWindow window = nullptr;
  uint32_t level = 0;
  bool fullScreen = false;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  uint32_t textureFormat = 0;
  // What the window shows, row by row (the texture holds the same): a frame
  // is uploaded only where its rows differ, and one that differs nowhere is
  // not drawn again at all. Tests read presented frames back from it.
  std::vector<uint16_t> shown;
  int shownWidth = 0, shownHeight = 0;
  int textureWidth = 0, textureHeight = 0;
  uint32_t exposuresSeen = 0;
  bool drawn = false;  // the window shows the texture
};

struct OsSurface {
  OsDDraw* dd = nullptr;
  uint32_t caps = 0;
  int width = 0, height = 0;
  int32_t pitch = 0;
  bool is555 = false;
  bool lost = false;
  bool locked = false;
  // Test seams: lost again after every restore, locks failing with a result.
  bool stuckLost = false;
  int32_t lockFailure = DD_OK;
  int lockFailuresLeft = 0;  // negative: every lock
  int restores = 0;
  std::vector<uint8_t> pixels;
  std::unique_ptr<OsSurface> back;  // the flip chain's back buffer
  OsSurfaceMirror* mirror = nullptr;
  ~OsSurface() {
    if (mirror) mirror->SurfaceGone(this);
  }
  bool IsPrimary() const { return (caps & DDSCAPS_PRIMARYSURFACE) != 0; }
};

namespace {
bool g_force555 = false;
// The display that presented last, for reading its frame back; a released
// one leaves its last frame here.
OsDDraw* g_lastShown = nullptr;
std::vector<uint16_t> g_releasedFrame;
int g_releasedWidth = 0, g_releasedHeight = 0;
int g_presentCount = 0;
int g_windowDraws = 0;

bool gl_context_possible() {
  if (!os_video_init()) return false;
  SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  if (!w) return false;
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  bool ok = ctx != nullptr;
  if (ctx) SDL_GL_DeleteContext(ctx);
  SDL_DestroyWindow(w);
  return ok;
}

OsDisplayDevice make_device(uint8_t tag, const char* description, const char* driver,
                            uint32_t caps) {
  OsDisplayDevice d = {};
  // Fixed identifiers, so that a stored choice names the same device on the
  // next run.
  static const uint8_t base[16] = {0x53, 0x56, 0x44, 0x44, 0x52, 0x41, 0x57, 0x00,
                                   0x91, 0x6c, 0x2e, 0x4b, 0xa3, 0x07, 0x5d, 0x00};
  memcpy(d.guid, base, 16);
  d.guid[15] = tag;
  memcpy(d.identity, base, 16);
  d.identity[7] = 0x49;
  d.identity[15] = tag;
  snprintf(d.description, sizeof d.description, "%s", description);
  snprintf(d.driver, sizeof d.driver, "%s", driver);
  d.caps = caps;
  return d;
}

// SDL frees a window's renderer (and its textures) with the window: once the
// window is gone, what we hold of them is no longer ours to use or free.
void forget_dead_renderer(OsDDraw* dd) {
  if (dd->renderer && !os_window_sdl(dd->window)) {
    dd->renderer = nullptr;
    dd->texture = nullptr;
    dd->drawn = false;
  }
}

// Brings the window up to the primary surface's pixels. The rows that differ
// from what the window shows are copied into its mirror and uploaded; with
// `onlyIfChanged` (an unlock: the lock may only have read the screen) a
// frame that differs nowhere is no present at all, and any frame equal to
// the one drawn is not drawn again unless the window was uncovered.
void present(OsSurface* primary, bool onlyIfChanged) {
  OsDDraw* dd = primary->dd;
  if (!dd) return;
  const int w = primary->width, h = primary->height;
  const size_t rowBytes = static_cast<size_t>(w) * 2;
  int first = -1, last = -1;
  if (dd->shownWidth != w || dd->shownHeight != h || dd->shown.size() != static_cast<size_t>(w) * h) {
    dd->shown.assign(static_cast<size_t>(w) * h, 0);
    dd->shownWidth = w;
    dd->shownHeight = h;
    for (int y = 0; y < h; ++y)
      memcpy(&dd->shown[static_cast<size_t>(y) * w], primary->pixels.data() + static_cast<size_t>(y) * primary->pitch,
             rowBytes);
    first = 0;
    last = h - 1;
  } else {
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = primary->pixels.data() + static_cast<size_t>(y) * primary->pitch;
      uint16_t* mirror = &dd->shown[static_cast<size_t>(y) * w];
      if (memcmp(mirror, row, rowBytes) == 0) continue;
      memcpy(mirror, row, rowBytes);
      if (first < 0) first = y;
      last = y;
    }
  }
  if (onlyIfChanged && first < 0) return;
  ++g_presentCount;
  g_lastShown = dd;
  forget_dead_renderer(dd);
  if (!dd->renderer) return;
  const uint32_t format = primary->is555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
  bool whole = false;
  if (!dd->texture || dd->textureFormat != format || dd->textureWidth != w || dd->textureHeight != h) {
    if (dd->texture) SDL_DestroyTexture(dd->texture);
    dd->texture = SDL_CreateTexture(dd->renderer, format, SDL_TEXTUREACCESS_STREAMING, w, h);
    dd->textureFormat = format;
    dd->textureWidth = w;
    dd->textureHeight = h;
    dd->drawn = false;
    whole = true;
  }
  if (!dd->texture) return;
  if (whole) {
    first = 0;
    last = h - 1;
  }
  const uint32_t exposures = os_window_exposures(dd->window);
  // The window already shows this very frame: drawing it again would only
  // cost the renderer's copy, scale and swap.
  if (first < 0 && dd->drawn && exposures == dd->exposuresSeen) return;
  if (first >= 0) {
    SDL_Rect band = {0, first, w, last - first + 1};
    SDL_UpdateTexture(dd->texture, &band, &dd->shown[static_cast<size_t>(first) * w], static_cast<int>(rowBytes));
  }
  SDL_SetRenderDrawColor(dd->renderer, 0, 0, 0, 255);
  SDL_RenderClear(dd->renderer);
  SDL_RenderCopy(dd->renderer, dd->texture, nullptr, nullptr);
  SDL_RenderPresent(dd->renderer);
  dd->exposuresSeen = exposures;
  dd->drawn = true;
  ++g_windowDraws;
}

// An "accelerated" renderer whose GL draws on the processor (Mesa's
// llvmpipe and softpipe, a software rasteriser): it costs far more than
// SDL's own software renderer, which copies the picture straight into the
// window's surface.
bool gl_draws_in_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  if (strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = getString(kGlRenderer);
  if (!name) return false;
  std::string lower(reinterpret_cast<const char*>(name));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (lower.find(soft) != std::string::npos) return true;
  return false;
}

void make_renderer(OsDDraw* dd, int width, int height) {
  SDL_Window* w = os_window_sdl(dd->window);
  if (!w) return;
  if (!dd->renderer) {
    dd->renderer = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED);
    if (dd->renderer && gl_draws_in_software(dd->renderer)) {
      SDL_DestroyRenderer(dd->renderer);
      dd->renderer = nullptr;
      // SDL would otherwise back the window's surface with a GL texture of
      // its own, on the same rasteriser: the surface goes to X directly.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (!dd->renderer) dd->renderer = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!dd->renderer) return;
  // A new picture for the window: its first frame is drawn whatever it holds.
  dd->drawn = false;
  // The picture keeps its aspect in any window size, and pointer positions
  // come back in its own coordinates.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  SDL_RenderSetLogicalSize(dd->renderer, width, height);
  os_window_set_logical_size(dd->window, width, height);
}

std::unique_ptr<OsSurface> new_surface(OsDDraw* dd, uint32_t caps, int width, int height) {
  auto s = std::make_unique<OsSurface>();
  s->dd = dd;
  s->caps = caps;
  s->width = width;
  s->height = height;
  // A pitch wider than the row, so that code which assumes otherwise shows.
  s->pitch = width * 2 + 64;
  s->is555 = g_force555;
  s->pixels.assign(static_cast<size_t>(s->pitch) * height, 0);
  return s;
}

void before_read(OsSurface* s) {
  if (s->mirror) s->mirror->BeforeRead(s);
}
void after_write(OsSurface* s) {
  if (s->mirror) s->mirror->AfterWrite(s);
}

int32_t usable(OsSurface* s) {
  if (!s) return DDERR_INVALIDOBJECT;
  if (s->lost || s->stuckLost) return DDERR_SURFACELOST;
  if (s->locked) return DDERR_SURFACEBUSY;
  return DD_OK;
}
}  // namespace

const std::vector<OsDisplayDevice>& os_display_devices() {
  static std::vector<OsDisplayDevice> devices;
  static bool listed = false;
  if (!listed) {
    listed = true;
    devices.push_back(make_device(1, "Primary Display Driver", "display", 0));
    if (gl_context_possible())
      devices.push_back(make_device(2, "OpenGL 3D Accelerator", "opengl", DDCAPS_3D));
  }
  return devices;
}

OsDDraw* os_ddraw_create(const uint8_t* guid, int32_t* result) {
  const auto& devices = os_display_devices();
  const OsDisplayDevice* device = &devices[0];
  if (guid) {
    device = nullptr;
    for (const auto& d : devices)
      if (memcmp(d.guid, guid, 16) == 0) device = &d;
  }
  if (!device || !os_video_init()) {
    if (result) *result = device ? DDERR_GENERIC : DDERR_NOTFOUND;
    return nullptr;
  }
  auto* dd = new OsDDraw;
  dd->device = device;
  if (result) *result = DD_OK;
  return dd;
}

void os_ddraw_release(OsDDraw* dd) {
  if (!dd) return;
  if (g_lastShown == dd) {
    g_releasedFrame.swap(dd->shown);
    g_releasedWidth = dd->shownWidth;
    g_releasedHeight = dd->shownHeight;
    g_lastShown = nullptr;
  }
  forget_dead_renderer(dd);
  if (dd->texture) SDL_DestroyTexture(dd->texture);
  if (dd->renderer) SDL_DestroyRenderer(dd->renderer);
  if (dd->window) os_window_set_logical_size(dd->window, 0, 0);
  delete dd;
}

const OsDisplayDevice* os_ddraw_device(OsDDraw* dd) { return dd ? dd->device : nullptr; }

int32_t os_ddraw_set_cooperative_level(OsDDraw* dd, OsWindow window, uint32_t flags) {
  if (!dd || !os_is_window(window)) return DDERR_INVALIDPARAMS;
  forget_dead_renderer(dd);
  if (dd->renderer && dd->window != window) {
    if (dd->texture) SDL_DestroyTexture(dd->texture);
    SDL_DestroyRenderer(dd->renderer);
    dd->texture = nullptr;
    dd->renderer = nullptr;
    dd->drawn = false;
  }
  dd->window = window;
  dd->level = flags;
  return DD_OK;
}

int32_t os_ddraw_set_display_mode(OsDDraw* dd, int width, int height, int bits) {
  if (!dd || !dd->window) return DDERR_INVALIDOBJECT;
  if ((dd->level & (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) != (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN))
    return DDERR_NOEXCLUSIVEMODE;
  if (bits != 16 || width <= 0 || height <= 0) return DDERR_INVALIDMODE;
  SDL_Window* w = os_window_sdl(dd->window);
  if (!w || SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return DDERR_GENERIC;
  dd->fullScreen = true;
  return DD_OK;
}

int32_t os_ddraw_restore_display_mode(OsDDraw* dd) {
  if (!dd) return DDERR_INVALIDOBJECT;
  if (dd->fullScreen) {
    if (SDL_Window* w = os_window_sdl(dd->window)) SDL_SetWindowFullscreen(w, 0);
    dd->fullScreen = false;
  }
  return DD_OK;
}

int32_t os_ddraw_flip_to_gdi(OsDDraw* dd) { return dd ? DD_OK : DDERR_INVALIDOBJECT; }

int os_desktop_bits() {
  SDL_DisplayMode mode;
  if (os_video_init() && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    if (bits > 0) return bits;
  }
  return 32;
}

void os_desktop_work_area(int* x, int* y, int* width, int* height) {
  SDL_Rect r = {0, 0, 640, 480};
  if (os_video_init() && SDL_GetDisplayUsableBounds(0, &r) != 0) {
    os_screen_size(&r.w, &r.h);
    r.x = r.y = 0;
  }
  if (x) *x = r.x;
  if (y) *y = r.y;
  if (width) *width = r.w;
  if (height) *height = r.h;
}

void os_window_make_windowed(OsWindow window, int width, int height) {
  SDL_Window* w = os_window_sdl(window);
  if (!w) return;
  SDL_SetWindowFullscreen(w, 0);
  SDL_SetWindowBordered(w, SDL_TRUE);
  SDL_SetWindowResizable(w, SDL_TRUE);
  SDL_SetWindowAlwaysOnTop(w, SDL_FALSE);
  SDL_SetWindowSize(w, width, height);
}

void os_window_get_position(OsWindow window, int* x, int* y) {
  os_get_client_origin(window, x, y);
}

void os_window_set_position(OsWindow window, int x, int y) {
  if (SDL_Window* w = os_window_sdl(window)) SDL_SetWindowPosition(w, x, y);
}

OsSurface* os_surface_create(OsDDraw* dd, uint32_t caps, int width, int height,
                             int32_t* result) {
  int32_t r = DD_OK;
  OsSurface* out = nullptr;
  if (!dd || !dd->window) {
    r = DDERR_INVALIDOBJECT;
  } else if (caps & DDSCAPS_PRIMARYSURFACE) {
    // The primary surface is the window's picture, of the display's size.
    int w = 640, h = 480;
    if (width > 0 && height > 0) {
      w = width;
      h = height;
    }
    auto s = new_surface(dd, caps, w, h);
    if (caps & DDSCAPS_FLIP) s->back = new_surface(dd, caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP), w, h);
    make_renderer(dd, w, h);
    out = s.release();
  } else if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
    r = DDERR_INVALIDPARAMS;
  } else {
    out = new_surface(dd, caps, width, height).release();
  }
  if (result) *result = r;
  return out;
}

OsSurface* os_surface_attached(OsSurface* surface) {
  return surface ? surface->back.get() : nullptr;
}

void os_surface_release(OsSurface* surface) { delete surface; }

int32_t os_surface_lock(OsSurface* s, void** pixels, int32_t* pitch) {
  int32_t r = usable(s);
  if (r == DD_OK && s->lockFailure != DD_OK && s->lockFailuresLeft != 0) {
    if (s->lockFailuresLeft > 0) --s->lockFailuresLeft;
    r = s->lockFailure;
  }
  if (r != DD_OK) return r;
  before_read(s);
  s->locked = true;
  if (pixels) *pixels = s->pixels.data();
  if (pitch) *pitch = s->pitch;
  return DD_OK;
}

int32_t os_surface_unlock(OsSurface* s) {
  if (!s) return DDERR_INVALIDOBJECT;
  if (!s->locked) return DDERR_NOTLOCKED;
  s->locked = false;
  after_write(s);
  // What was written into the primary surface is on the screen; a lock that
  // only read it (a fade taking its picture) shows nothing new.
  if (s->IsPrimary() && !s->lost && !s->stuckLost) present(s, true);
  return DD_OK;
}

int32_t os_surface_restore(OsSurface* s) {
  if (!s) return DDERR_INVALIDOBJECT;
  ++s->restores;
  s->lost = false;
  if (s->back) s->back->lost = false;
  return DD_OK;
}

int32_t os_surface_flip(OsSurface* primary) {
  int32_t r = usable(primary);
  if (r != DD_OK) return r;
  if (!primary->back) return DDERR_INVALIDOBJECT;
  r = usable(primary->back.get());
  if (r != DD_OK) return r;
  before_read(primary->back.get());
  std::swap(primary->pixels, primary->back->pixels);
  after_write(primary->back.get());
  present(primary, false);
  return DD_OK;
}

int32_t os_surface_blt(OsSurface* dst, OsSurface* src) {
  int32_t r = usable(dst);
  if (r == DD_OK) r = usable(src);
  if (r != DD_OK) return r;
  if (dst->width != src->width || dst->height != src->height) return DDERR_INVALIDPARAMS;
  before_read(src);
  for (int y = 0; y < src->height; ++y)
    memcpy(dst->pixels.data() + static_cast<size_t>(y) * dst->pitch,
           src->pixels.data() + static_cast<size_t>(y) * src->pitch,
           static_cast<size_t>(src->width) * 2);
  after_write(dst);
  if (dst->IsPrimary()) present(dst, false);
  return DD_OK;
}

int32_t os_surface_fill(OsSurface* s, uint16_t colour) {
  int32_t r = usable(s);
  if (r != DD_OK) return r;
  for (int y = 0; y < s->height; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(s->pixels.data() + static_cast<size_t>(y) * s->pitch);
    std::fill(row, row + s->width, colour);
  }
  after_write(s);
  if (s->IsPrimary()) present(s, false);
  return DD_OK;
}

uint32_t os_surface_red_mask(OsSurface* s) { return s && s->is555 ? 0x7C00u : 0xF800u; }
int os_surface_width(OsSurface* s) { return s ? s->width : 0; }
int os_surface_height(OsSurface* s) { return s ? s->height : 0; }

void os_surface_set_mirror(OsSurface* s, OsSurfaceMirror* mirror) {
  if (s) s->mirror = mirror;
}

void os_surface_memory(OsSurface* s, void** pixels, int32_t* pitch) {
  if (pixels) *pixels = s ? s->pixels.data() : nullptr;
  if (pitch) *pitch = s ? s->pitch : 0;
}

bool os_surface_is_lost(OsSurface* s) { return s && s->lost; }

void os_display_force_555(bool on) { g_force555 = on; }

void os_surface_set_lost(OsSurface* s) {
  if (s) s->lost = true;
}

void os_surface_set_stuck_lost(OsSurface* s, bool on) {
  if (s) s->stuckLost = on;
}

void os_surface_fail_locks(OsSurface* s, int32_t result, int count) {
  if (!s) return;
  s->lockFailure = result;
  s->lockFailuresLeft = count;
}

int os_surface_restore_count(OsSurface* s) { return s ? s->restores : 0; }

bool os_display_last_frame(std::vector<uint16_t>* pixels, int* width, int* height) {
  const std::vector<uint16_t>& frame = g_lastShown ? g_lastShown->shown : g_releasedFrame;
  if (g_presentCount == 0 || frame.empty()) return false;
  if (pixels) *pixels = frame;
  if (width) *width = g_lastShown ? g_lastShown->shownWidth : g_releasedWidth;
  if (height) *height = g_lastShown ? g_lastShown->shownHeight : g_releasedHeight;
  return true;
}

int os_display_present_count() { return g_presentCount; }
int os_display_window_draws() { return g_windowDraws; }
