// The window base class: one object owns one window, and every message of
// the window reaches a virtual handler of that object. The game window
// derives from it and overrides what it needs.
#pragma once
#include <cstdint>

#include "engine/platform/window.h"

class CBaseWnd {
 public:
  CBaseWnd();
  virtual ~CBaseWnd();

  // The order of these operations is the class's contract; keep it.
  virtual void GetErrorText(int32_t flag, int32_t code, char* buffer, int size);
  virtual void OnDestroy();
  virtual void OnSysChar(uintptr_t wParam, intptr_t lParam);
  virtual void OnChar(uintptr_t wParam, intptr_t lParam);
  virtual void OnKeyDown(uintptr_t wParam, intptr_t lParam);
  virtual void OnKeyUp(uintptr_t wParam, intptr_t lParam);
  virtual void OnSysKeyDown(uintptr_t wParam, intptr_t lParam);
  virtual void OnSysKeyUp(uintptr_t wParam, intptr_t lParam);
  virtual void OnCreate(uintptr_t wParam, intptr_t lParam);
  virtual void OnActivateApp(int active);
  virtual void OnMove(uintptr_t wParam, intptr_t lParam);
  virtual void OnSize(uintptr_t wParam, intptr_t lParam);
  virtual void OnMouseMove(uintptr_t wParam, intptr_t lParam);
  virtual void OnLButtonDown(uintptr_t wParam, intptr_t lParam);
  virtual void OnLButtonUp(uintptr_t wParam, intptr_t lParam);
  virtual void OnLButtonDblClk(uintptr_t wParam, intptr_t lParam);
  virtual void OnRButtonDown(uintptr_t wParam, intptr_t lParam);
  virtual void OnRButtonUp(uintptr_t wParam, intptr_t lParam);
  virtual void OnRButtonDblClk(uintptr_t wParam, intptr_t lParam);
  virtual void OnMButtonDown(uintptr_t wParam, intptr_t lParam);
  virtual void OnMButtonUp(uintptr_t wParam, intptr_t lParam);
  virtual void OnMButtonDblClk(uintptr_t wParam, intptr_t lParam);
  virtual bool OnSysCommand(uintptr_t wParam, intptr_t lParam);
  virtual intptr_t WindowProc(OsWindow window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam);

  // instance is the module handle of the Windows form; kept for the record.
  bool Create(void* instance, const char* className, const char* title, OsWindow parent);
  void Show(int command);
  void Update();
  int MessageBox(const char* text, const char* caption, uint32_t style);
  void GetTitle(char* buffer, int size);

  OsWindow GetHandle() const { return m_hWnd; }
  bool IsActive() const { return m_active != 0; }

 protected:
  OsWindow m_hWnd;
  uint8_t m_active;
  uint8_t m_cursorShown;
  void* m_hInstance;
};

// The game window's handle for the engine's plain-function modules.
extern OsWindow g_hWnd;

// Dispatches the waiting messages and returns; never waits.
void win_pump_messages();

// Engine device start and stop hooks: first in the start-up, last at exit.
void sys_devices_start();
void sys_devices_stop();
