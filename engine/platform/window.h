// The window and its message queue: SDL2 windows and events, delivered as the
// window messages the engine's window base class handles. One queue for the
// process, read on the main thread.
#pragma once
#include <cstdint>

struct OsWindowRec;
using OsWindow = OsWindowRec*;  // handles are never reused within a process

using OsWindowProc = intptr_t (*)(OsWindow window, uint32_t message, uintptr_t wParam,
                                  intptr_t lParam);

// Window messages.
enum : uint32_t {
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_QUIT = 0x0012,
  WM_ACTIVATEAPP = 0x001C,
  WM_SETCURSOR = 0x0020,
  WM_NCMOUSEMOVE = 0x00A0,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_DEADCHAR = 0x0103,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCHAR = 0x0106,
  WM_SYSCOMMAND = 0x0112,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MBUTTONDBLCLK = 0x0209,
};

// System commands (wParam of WM_SYSCOMMAND).
enum : uint32_t { SC_MINIMIZE = 0xF020, SC_CLOSE = 0xF060 };

// Mouse message wParam bits.
enum : uint32_t { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08,
                  MK_MBUTTON = 0x10 };

// Virtual keys the game looks at (wParam of the key messages).
enum : uint32_t {
  VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
  VK_MENU = 0x12, VK_PAUSE = 0x13, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_LEFT = 0x25,
  VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_MULTIPLY = 0x6A, VK_F1 = 0x70,
  VK_F4 = 0x73, VK_F10 = 0x79,
};

// Window styles the engine asks for.
enum : uint32_t { WS_POPUP = 0x80000000u, WS_EX_TOPMOST = 0x00000008u };
// Show commands.
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5 };
// Class styles.
enum : uint32_t { CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008 };

struct OsMessage {
  OsWindow window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// Classes: a name bound to a window procedure. Registering a name again fails,
// unless it is the same procedure and style again.
bool os_register_class(const char* name, OsWindowProc proc, uint32_t style);

// Creates a hidden window of the class. WM_CREATE reaches the class's procedure
// before this returns. Null when the class is unknown or SDL cannot make it.
OsWindow os_create_window(uint32_t exStyle, const char* className, const char* titleBig5,
                          uint32_t style, int x, int y, int width, int height, OsWindow parent);
// Sends WM_DESTROY, then closes the window; later messages for it are dropped.
bool os_destroy_window(OsWindow window);
bool os_is_window(OsWindow window);
// Showing the window makes it the active application: headless drivers never
// report focus, so the activation is delivered here (once per activation).
void os_show_window(OsWindow window, int command);
void os_update_window(OsWindow window);
// The Big5 title; returns the bytes copied (at most size - 1).
int os_get_window_text(OsWindow window, char* buffer, int size);
bool os_get_client_size(OsWindow window, int* width, int* height);
bool os_get_client_origin(OsWindow window, int* x, int* y);
void os_screen_size(int* width, int* height);

// The queue.
bool os_peek_message(OsMessage* msg, bool remove);
// Waits for a message; false when it is WM_QUIT.
bool os_get_message(OsMessage* msg);
// Turns key presses into character messages where the keyboard does.
void os_translate_message(const OsMessage* msg);
intptr_t os_dispatch_message(const OsMessage* msg);
void os_wait_message();
void os_post_message(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t os_send_message(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void os_post_quit_message(int code);
// What the system does with a message nobody handled.
intptr_t os_def_window_proc(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The system cursor's display count (visible while it is 0 or more); returns
// the new count.
int os_show_cursor(bool show);

// Test seams: these go through SDL's own event queue and the same translation
// as real input. Keys are USB HID usage codes (SDL scancodes).
enum : int {
  OSKEY_A = 4, OSKEY_1 = 30, OSKEY_RETURN = 40, OSKEY_ESCAPE = 41, OSKEY_SPACE = 44,
  OSKEY_F1 = 58, OSKEY_F4 = 61, OSKEY_F10 = 67, OSKEY_F11 = 68, OSKEY_PAUSE = 72,
  OSKEY_RIGHT = 79, OSKEY_LEFT = 80, OSKEY_DOWN = 81, OSKEY_UP = 82, OSKEY_KP_MULTIPLY = 85,
  OSKEY_KP_ENTER = 88, OSKEY_LCTRL = 224, OSKEY_LSHIFT = 225, OSKEY_LALT = 226,
  OSKEY_RCTRL = 228, OSKEY_RALT = 230,
};
enum : uint32_t { OSMOD_SHIFT = 1, OSMOD_CTRL = 2, OSMOD_ALT = 4 };
void os_inject_key(OsWindow window, int key, bool down, uint32_t mods, bool repeat = false);
void os_inject_text(OsWindow window, const char* utf8);
void os_inject_mouse_move(OsWindow window, int x, int y);
void os_inject_mouse_button(OsWindow window, int button /*1 left, 2 middle, 3 right*/,
                            bool down, int x, int y, int clicks = 1);
void os_inject_mouse_leave(OsWindow window);
void os_inject_close(OsWindow window);
// The window was uncovered: its picture must be drawn again.
void os_inject_expose(OsWindow window);
void os_inject_focus(OsWindow window, bool gained);
// The display went away (the X server ended): what the platform does when
// the X library reports the lost connection.
void os_inject_display_lost();
