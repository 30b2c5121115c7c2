/*
 * Connects operating system windows to C++ objects. Every window is registered with one static
 * procedure, which looks the handle up in a map and passes the message to that object's virtual
 * WindowProc, which in turn calls the matching On... handler. Create must announce the object in
 * g_creating before it makes the window, because the map entry is made by the first message. After
 * that, win_pump_messages drives the flow by dispatching what is queued. The newest window created
 * also becomes the owner of the global error record.
 */
#include "engine/core/basewnd.h"

#include <map>

#include "engine/core/error.h"
#include "engine/platform/message_box.h"

// Create does not set this; it stores the new handle only in the object's m_hWnd.
OsWindow g_hWnd = nullptr;

namespace {
// Handle to object, for every window of the process; a pair is made by the
// window's first message and stays (handles are never reused).
std::map<OsWindow, CBaseWnd*> g_windowMap;
// The object whose window is being made. It is non-null only from Create until the first message
// claims it.
CBaseWnd* g_creating = nullptr;

intptr_t static_window_proc(OsWindow window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam) {
  if (g_creating) {
    // Cleared right after the claim, so a second window made while this message is being handled
    // is not tied to the same object.
    g_windowMap.insert_or_assign(window, g_creating);
    g_creating = nullptr;
  }
  auto it = g_windowMap.find(window);
  // A handle that belongs to no object is answered with 0 and gets no default handling.
  if (it == g_windowMap.end()) return 0;
  return it->second->WindowProc(window, message, wParam, lParam);
}
}  // namespace

CBaseWnd::CBaseWnd() : m_hWnd(nullptr), m_active(0), m_cursorShown(0), m_hInstance(nullptr) {}

CBaseWnd::~CBaseWnd() {
  // From here on the base's own handlers answer: the WM_DESTROY that the
  // destruction sends never reaches a derived object that is already gone.
  if (m_hWnd) {
    os_destroy_window(m_hWnd);
    m_hWnd = nullptr;
  }
  // err_report calls the owner's virtual methods, so the record must not keep a pointer to a dead
  // object. The test leaves another window's ownership alone.
  if (g_engineError.owner == this) g_engineError.owner = nullptr;
}

// Leaves the buffer untouched. err_report passes one that starts empty, so without an override the
// report has no message text.
void CBaseWnd::GetErrorText(int32_t, int32_t, char*, int) {}
void CBaseWnd::OnDestroy() {}
void CBaseWnd::OnSysChar(uintptr_t, intptr_t) {}
void CBaseWnd::OnChar(uintptr_t, intptr_t) {}
void CBaseWnd::OnKeyDown(uintptr_t, intptr_t) {}
void CBaseWnd::OnKeyUp(uintptr_t, intptr_t) {}
void CBaseWnd::OnSysKeyDown(uintptr_t, intptr_t) {}
void CBaseWnd::OnSysKeyUp(uintptr_t, intptr_t) {}
void CBaseWnd::OnCreate(uintptr_t, intptr_t) {}
void CBaseWnd::OnActivateApp(int) {}
void CBaseWnd::OnMove(uintptr_t, intptr_t) {}
void CBaseWnd::OnSize(uintptr_t, intptr_t) {}
void CBaseWnd::OnMouseMove(uintptr_t, intptr_t) {}
void CBaseWnd::OnLButtonDown(uintptr_t, intptr_t) {}
void CBaseWnd::OnLButtonUp(uintptr_t, intptr_t) {}
void CBaseWnd::OnLButtonDblClk(uintptr_t, intptr_t) {}
void CBaseWnd::OnRButtonDown(uintptr_t, intptr_t) {}
void CBaseWnd::OnRButtonUp(uintptr_t, intptr_t) {}
void CBaseWnd::OnRButtonDblClk(uintptr_t, intptr_t) {}
void CBaseWnd::OnMButtonDown(uintptr_t, intptr_t) {}
void CBaseWnd::OnMButtonUp(uintptr_t, intptr_t) {}
void CBaseWnd::OnMButtonDblClk(uintptr_t, intptr_t) {}
// False means not handled, and WindowProc then gives the command to the system. An override
// returns true to swallow it.
bool CBaseWnd::OnSysCommand(uintptr_t, intptr_t) { return false; }

intptr_t CBaseWnd::WindowProc(OsWindow window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam) {
  switch (message) {
    case WM_CREATE: OnCreate(wParam, lParam); return 0;
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_MOVE: OnMove(wParam, lParam); return 0;
    case WM_SIZE: OnSize(wParam, lParam); return 0;
    case WM_ACTIVATEAPP:
      // Both non-zero values count as active and reach the handler as a plain 1; anything else
      // means inactive.
      if (wParam == 1 || wParam == 2) {
        m_active = 1;
        OnActivateApp(1);
      } else {
        m_active = 0;
        OnActivateApp(0);
      }
      return 0;
    case WM_NCMOUSEMOVE:
      // The pointer is over the window's frame, so the cursor is shown; WM_MOUSEMOVE hides it
      // again. The flag limits the calls to one per crossing instead of one per mouse message.
      if (m_cursorShown == 0) {
        os_show_cursor(true);
        m_cursorShown = 1;
      }
      return os_def_window_proc(window, message, wParam, lParam);
    case WM_KEYDOWN: OnKeyDown(wParam, lParam); return 0;
    case WM_KEYUP: OnKeyUp(wParam, lParam); return 0;
    case WM_CHAR: OnChar(wParam, lParam); return 0;
    case WM_SYSKEYDOWN: OnSysKeyDown(wParam, lParam); return 0;
    case WM_SYSKEYUP: OnSysKeyUp(wParam, lParam); return 0;
    case WM_SYSCHAR: OnSysChar(wParam, lParam); return 0;
    case WM_SYSCOMMAND:
      if (OnSysCommand(wParam, lParam)) return 0;
      return os_def_window_proc(window, message, wParam, lParam);
    case WM_MOUSEMOVE:
      if (m_cursorShown == 1) {
        os_show_cursor(false);
        m_cursorShown = 0;
      }
      OnMouseMove(wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(wParam, lParam); return 0;
    case WM_LBUTTONUP: OnLButtonUp(wParam, lParam); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(wParam, lParam); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(wParam, lParam); return 0;
    case WM_RBUTTONUP: OnRButtonUp(wParam, lParam); return 0;
    case WM_RBUTTONDBLCLK: OnRButtonDblClk(wParam, lParam); return 0;
    case WM_MBUTTONDOWN: OnMButtonDown(wParam, lParam); return 0;
    case WM_MBUTTONUP: OnMButtonUp(wParam, lParam); return 0;
    case WM_MBUTTONDBLCLK: OnMButtonDblClk(wParam, lParam); return 0;
    default: return os_def_window_proc(window, message, wParam, lParam);
  }
}

bool CBaseWnd::Create(void* instance, const char* className, const char* title,
                      OsWindow parent) {
  m_hInstance = instance;
  // No double-click style: the three double-click handlers stay quiet.
  if (!os_register_class(className, static_window_proc, CS_HREDRAW | CS_VREDRAW)) return false;
  int w = 0, h = 0;
  os_screen_size(&w, &h);
  // Must come before os_create_window, which sends the first messages before it returns. m_hWnd is
  // still null while those are handled, so GetHandle() gives null inside OnCreate.
  g_creating = this;
  OsWindow hwnd = os_create_window(WS_EX_TOPMOST, className, title, WS_POPUP, 0, 0, w, h, parent);
  if (!hwnd) {
    // If no message claimed the object, the next window made would be tied to it.
    g_creating = nullptr;
    return false;
  }
  m_hWnd = hwnd;
  g_engineError.owner = this;
  return true;
}

void CBaseWnd::Show(int command) { os_show_window(m_hWnd, command); }
void CBaseWnd::Update() { os_update_window(m_hWnd); }

// Shows the cursor for as long as the box is open and hides it afterwards. m_cursorShown is not
// changed.
int CBaseWnd::MessageBox(const char* text, const char* caption, uint32_t style) {
  os_show_cursor(true);
  int r = os_message_box(m_hWnd, text, caption, style);
  os_show_cursor(false);
  return r;
}

void CBaseWnd::GetTitle(char* buffer, int size) { os_get_window_text(m_hWnd, buffer, size); }

void win_pump_messages() {
  OsMessage msg;
  // Peeking with false leaves the message queued, and os_get_message then takes it. That call is
  // made only when something is waiting, so it does not block. If it returns false, the pump stops
  // at once.
  while (os_peek_message(&msg, false)) {
    if (!os_get_message(&msg)) return;
    os_translate_message(&msg);
    os_dispatch_message(&msg);
  }
}
