// The game's one screen: 640 x 480 x 16, full screen with a flipping chain or
// in a window with an off-screen back surface. The 3D library borrows m_dd,
// m_front and m_back from here (it never owns them); this header is that
// contract.
#pragma once
#include <cstdint>

#include "engine/core/error.h"
#include "engine/platform/display.h"

enum : uint32_t { DISPLAY_SYSTEM_MEMORY_FRAME = 1 };

struct DisplayRect {
  int32_t left, top, right, bottom;
};

class CDisplay : public CEngineObject {
 public:
  CDisplay();
  ~CDisplay() override;

  bool Create(OsWindow window, const uint8_t* deviceId, int32_t width, int32_t height,
              int32_t bits, bool fullScreen, uint32_t flags);
  bool SetMode(OsWindow window, int32_t width, int32_t height, int32_t bits, bool fullScreen);
  bool ToggleFullScreen(OsWindow window);
  void ReleaseSurfaces(OsWindow window);
  void ReleaseAll();
  void RestoreMode();
  bool FlipToGdi();
  uint8_t* LockFront();
  void UnlockFront();
  uint8_t* LockBack();
  void UnlockBack();
  bool Present();
  bool RestoreSurfaces();
  bool ClearFront(int r, int g, int b);
  bool ClearBack(int r, int g, int b);
  uint8_t* GetSystemBuffer();
  // The window's client area in screen coordinates (kept by the game window
  // as the window moves).
  void SetWindowRect(const DisplayRect& rect) { m_clientRect = rect; }

  uint16_t PackColour(int r, int g, int b) const;

  OsDDraw* m_dd;
  OsSurface* m_front;
  OsSurface* m_back;
  uint8_t m_wantedDevice[16];
  uint8_t m_frontLocked;
  uint8_t m_backLocked;
  int32_t m_width, m_height;
  int32_t m_bits;
  uint8_t m_fullScreen;
  uint8_t m_modeChanged;
  DisplayRect m_clientRect;
  int32_t m_windowX, m_windowY;
  int32_t m_pixelBits;
  uint32_t m_flags;
  uint8_t* m_sysBuffer;
  int32_t m_rowBytes;
  int32_t m_bytesPerPixel;
  int32_t m_lockPitch;
  int32_t m_sysPitch;

 private:
  bool SelectDevice();
  bool Check(int32_t result);
  uint8_t* LockSurface(OsSurface* surface, bool back);
};

void display_set_current(CDisplay* display);
CDisplay* display_current();
int display_pixel_format();  // 1: 5:6:5, 2: 5:5:5
int32_t display_width();
int32_t display_height();
int32_t display_row_bytes();
int32_t display_pitch();
int display_is_fullscreen();
uint8_t* display_sys_buffer();
uint8_t* display_lock_back();
void display_unlock_back();
uint8_t* display_lock_front();
void display_unlock_front();
bool display_present();
bool display_flip();
void display_show_frame(int32_t sourceRowPixels, int32_t rows, const uint8_t* source);
