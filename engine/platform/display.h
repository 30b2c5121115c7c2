// The DirectDraw-like display of the platform layer: a display object bound
// to the game window, surfaces in memory with a real pitch (16-bit 5:6:5, or
// 5:5:5 when asked), and a primary surface that is what the window shows: an
// SDL streaming texture scaled into the window with the aspect kept. Full
// screen is the desktop's full screen. The 3D library borrows these objects
// from the display (engine/display/display.h).
#pragma once
#include <cstdint>
#include <vector>

#include "engine/platform/window.h"

// Results, in the DirectDraw family's numbering.
constexpr int32_t DD_OK = 0;
constexpr int32_t dd_result(uint32_t n) { return static_cast<int32_t>(0x88760000u | n); }
constexpr int32_t DDERR_GENERIC = static_cast<int32_t>(0x80004005u);
constexpr int32_t DDERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t DDERR_INVALIDPARAMS = static_cast<int32_t>(0x80070057u);
constexpr int32_t DDERR_INVALIDMODE = dd_result(120);
constexpr int32_t DDERR_INVALIDOBJECT = dd_result(130);
constexpr int32_t DDERR_NOEXCLUSIVEMODE = dd_result(225);
constexpr int32_t DDERR_NOTFOUND = dd_result(255);
constexpr int32_t DDERR_SURFACEBUSY = dd_result(430);
constexpr int32_t DDERR_SURFACELOST = dd_result(450);
constexpr int32_t DDERR_WASSTILLDRAWING = dd_result(540);
constexpr int32_t DDERR_NOTLOCKED = dd_result(584);

// Cooperative levels.
enum : uint32_t { DDSCL_FULLSCREEN = 0x01, DDSCL_NORMAL = 0x08, DDSCL_EXCLUSIVE = 0x10 };

// Surface kinds.
enum : uint32_t {
  DDSCAPS_FLIP = 0x10,
  DDSCAPS_OFFSCREENPLAIN = 0x40,
  DDSCAPS_PRIMARYSURFACE = 0x200,
  DDSCAPS_3DDEVICE = 0x2000,
  DDSCAPS_COMPLEX = 0x8,
};

// Driver capability bit of a device that draws 3D.
constexpr uint32_t DDCAPS_3D = 0x1;

struct OsDisplayDevice {
  uint8_t guid[16];      // names the device to os_ddraw_create
  uint8_t identity[16];  // the device identifier the settings store keeps
  char description[64];
  char driver[32];
  uint32_t caps;  // DDCAPS_3D when it draws 3D
};

// The primary device, then one 3D-capable device when an OpenGL context can
// be made on this machine.
const std::vector<OsDisplayDevice>& os_display_devices();

struct OsDDraw;
struct OsSurface;

// guid null: the primary device. Null and *result set on failure.
OsDDraw* os_ddraw_create(const uint8_t* guid, int32_t* result);
void os_ddraw_release(OsDDraw* dd);
const OsDisplayDevice* os_ddraw_device(OsDDraw* dd);
int32_t os_ddraw_set_cooperative_level(OsDDraw* dd, OsWindow window, uint32_t flags);
// Full screen at that size; only 16 bits per pixel exist.
int32_t os_ddraw_set_display_mode(OsDDraw* dd, int width, int height, int bits);
int32_t os_ddraw_restore_display_mode(OsDDraw* dd);
int32_t os_ddraw_flip_to_gdi(OsDDraw* dd);
// The desktop's bits per pixel.
int os_desktop_bits();
// The desktop's work area.
void os_desktop_work_area(int* x, int* y, int* width, int* height);

// Windowed: a framed, normal (not topmost) window whose client area is
// width x height; the position is the window's top-left on the desktop.
void os_window_make_windowed(OsWindow window, int width, int height);
void os_window_get_position(OsWindow window, int* x, int* y);
void os_window_set_position(OsWindow window, int x, int y);

OsSurface* os_surface_create(OsDDraw* dd, uint32_t caps, int width, int height,
                             int32_t* result);
// The back buffer of a flipping primary surface (owned by it).
OsSurface* os_surface_attached(OsSurface* surface);
void os_surface_release(OsSurface* surface);
int32_t os_surface_lock(OsSurface* surface, void** pixels, int32_t* pitch);
// Unlocking a primary surface shows what was written into it; a lock that
// changed nothing presents nothing.
int32_t os_surface_unlock(OsSurface* surface);
int32_t os_surface_restore(OsSurface* surface);
// Shows the back buffer: the primary's pixels become the back buffer's.
int32_t os_surface_flip(OsSurface* primary);
// Copies the whole source into the destination (the same size); a primary
// destination shows it.
int32_t os_surface_blt(OsSurface* dst, OsSurface* src);
int32_t os_surface_fill(OsSurface* surface, uint16_t colour);
uint32_t os_surface_red_mask(OsSurface* surface);
int os_surface_width(OsSurface* surface);
int os_surface_height(OsSurface* surface);

// A 3D device that draws into a surface holds its picture on the device as
// well (engine/platform/d3d_gl.cpp). Before the surface's pixels are read the
// mirror brings them up to date; after they were written it takes them over;
// when the surface goes, it lets go of it.
class OsSurfaceMirror {
 public:
  virtual void BeforeRead(OsSurface* surface) = 0;
  virtual void AfterWrite(OsSurface* surface) = 0;
  virtual void SurfaceGone(OsSurface* surface) = 0;

 protected:
  ~OsSurfaceMirror() = default;
};
void os_surface_set_mirror(OsSurface* surface, OsSurfaceMirror* mirror);
// The pixels without a lock and without the mirror, for the mirror's own use.
void os_surface_memory(OsSurface* surface, void** pixels, int32_t* pitch);
bool os_surface_is_lost(OsSurface* surface);

// Test seams.
void os_display_force_555(bool on);  // surfaces made from now on are 5:5:5
void os_surface_set_lost(OsSurface* surface);
// Lost again right after every restore, until turned off.
void os_surface_set_stuck_lost(OsSurface* surface, bool on);
// The next `count` locks (every lock when negative) fail with `result`;
// DD_OK puts back normal locks.
void os_surface_fail_locks(OsSurface* surface, int32_t result, int count = -1);
// Restores asked of the surface since it was made.
int os_surface_restore_count(OsSurface* surface);
// The picture the window shows now (16-bit pixels, top row first), read from
// the presenter's own record of it; false when nothing was presented yet.
bool os_display_last_frame(std::vector<uint16_t>* pixels, int* width, int* height);
int os_display_present_count();
// Times a presented frame was drawn into a window: a frame equal to the one
// the window shows is not drawn again.
int os_display_window_draws();
