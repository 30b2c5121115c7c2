#include "engine/platform/window_sdl.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/input_os.h"
#include "engine/platform/text.h"

struct OsWindowRec {
  SDL_Window* sdl = nullptr;
  uint32_t sdlId = 0;
  std::string title;  // Big5
  OsWindowProc proc = nullptr;
  uint32_t classStyle = 0;
  bool alive = false;
  bool active = false;
  int lastX = 0, lastY = 0;  // last pointer position, for the leave message
  // While a display scales a picture of this size into the window, pointer
  // positions come in its coordinates and the client area is this size.
  int logicalW = 0, logicalH = 0;
  // Counts the times the window's picture may have been lost or rescaled, so
  // a display that skips unchanged frames knows when to draw one again.
  uint32_t exposures = 0;
};

namespace {
struct ClassRec {
  OsWindowProc proc;
  uint32_t style;
};

// Window classes are compared without regard to ASCII case, as the system does.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};
std::map<std::string, ClassRec, NoCase> g_classes;
std::vector<std::unique_ptr<OsWindowRec>> g_windows;  // kept for the process: handles stay unique
std::deque<OsMessage> g_queue;
bool g_videoUp = false;
int g_cursorCount = 0;
uint32_t g_buttons = 0;  // MK_ bits of the buttons held
uint16_t g_mods = 0;     // SDL modifier state as the last key event left it

// The X server went away under the game: the X library would end the
// process on the spot, or (where something else has taken its exit hook)
// leave it spinning on a dead connection. It is told to come back instead,
// and the next pump asks every window to close, as the close button does.
std::atomic<bool> g_displayLost{false};
bool g_displayLostTold = false;
bool g_displayWatched = false;

int display_io_error(Display*) {
  std::fputs("SV: the connection to the display was lost; the game ends.\n", stderr);
  return 0;
}
void display_lost(Display*, void*) { g_displayLost = true; }

// X displays only, once a window shows which display SDL uses. The library
// is the one SDL has already loaded; the exit hook is asked for by name, as
// older libraries lack it (they end the process, as before).
void watch_display(SDL_Window* window) {
  if (g_displayWatched) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  g_displayWatched = true;
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return;
  using SetExitHandler = void (*)(Display*, void (*)(Display*, void*), void*);
  using SetIOHandler = int (*(*)(int (*)(Display*)))(Display*);
  auto setExit = reinterpret_cast<SetExitHandler>(dlsym(lib, "XSetIOErrorExitHandler"));
  auto setIO = reinterpret_cast<SetIOHandler>(dlsym(lib, "XSetIOErrorHandler"));
  if (!setExit || !setIO) return;
  setIO(display_io_error);
  setExit(info.info.x11.display, display_lost, nullptr);
}

// SDL scancode to virtual key, set-1 scan code and extended flag.
struct KeyInfo {
  uint8_t vk;
  uint8_t scan;
  uint8_t ext;
};
KeyInfo g_keys[SDL_NUM_SCANCODES];

void build_key_table() {
  static bool built = false;
  if (built) return;
  built = true;
  auto set = [](int sc, int vk, int scan, int ext = 0) {
    g_keys[sc] = {static_cast<uint8_t>(vk), static_cast<uint8_t>(scan), static_cast<uint8_t>(ext)};
  };
  static const uint8_t letterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int i = 0; i < 26; ++i) set(SDL_SCANCODE_A + i, 'A' + i, letterScan[i]);
  for (int i = 0; i < 9; ++i) set(SDL_SCANCODE_1 + i, '1' + i, 0x02 + i);
  set(SDL_SCANCODE_0, '0', 0x0B);
  set(SDL_SCANCODE_RETURN, 0x0D, 0x1C);
  set(SDL_SCANCODE_ESCAPE, 0x1B, 0x01);
  set(SDL_SCANCODE_BACKSPACE, 0x08, 0x0E);
  set(SDL_SCANCODE_TAB, 0x09, 0x0F);
  set(SDL_SCANCODE_SPACE, 0x20, 0x39);
  set(SDL_SCANCODE_MINUS, 0xBD, 0x0C);
  set(SDL_SCANCODE_EQUALS, 0xBB, 0x0D);
  set(SDL_SCANCODE_LEFTBRACKET, 0xDB, 0x1A);
  set(SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0x1B);
  set(SDL_SCANCODE_BACKSLASH, 0xDC, 0x2B);
  set(SDL_SCANCODE_SEMICOLON, 0xBA, 0x27);
  set(SDL_SCANCODE_APOSTROPHE, 0xDE, 0x28);
  set(SDL_SCANCODE_GRAVE, 0xC0, 0x29);
  set(SDL_SCANCODE_COMMA, 0xBC, 0x33);
  set(SDL_SCANCODE_PERIOD, 0xBE, 0x34);
  set(SDL_SCANCODE_SLASH, 0xBF, 0x35);
  set(SDL_SCANCODE_CAPSLOCK, 0x14, 0x3A);
  for (int i = 0; i < 10; ++i) set(SDL_SCANCODE_F1 + i, 0x70 + i, 0x3B + i);
  set(SDL_SCANCODE_F11, 0x7A, 0x57);
  set(SDL_SCANCODE_F12, 0x7B, 0x58);
  set(SDL_SCANCODE_PRINTSCREEN, 0x2C, 0x37, 1);
  set(SDL_SCANCODE_SCROLLLOCK, 0x91, 0x46);
  set(SDL_SCANCODE_PAUSE, 0x13, 0x45);
  set(SDL_SCANCODE_INSERT, 0x2D, 0x52, 1);
  set(SDL_SCANCODE_HOME, 0x24, 0x47, 1);
  set(SDL_SCANCODE_PAGEUP, 0x21, 0x49, 1);
  set(SDL_SCANCODE_DELETE, 0x2E, 0x53, 1);
  set(SDL_SCANCODE_END, 0x23, 0x4F, 1);
  set(SDL_SCANCODE_PAGEDOWN, 0x22, 0x51, 1);
  set(SDL_SCANCODE_RIGHT, 0x27, 0x4D, 1);
  set(SDL_SCANCODE_LEFT, 0x25, 0x4B, 1);
  set(SDL_SCANCODE_DOWN, 0x28, 0x50, 1);
  set(SDL_SCANCODE_UP, 0x26, 0x48, 1);
  set(SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0x45, 1);
  set(SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x35, 1);
  set(SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37);
  set(SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A);
  set(SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E);
  set(SDL_SCANCODE_KP_ENTER, 0x0D, 0x1C, 1);
  static const uint8_t padScan[9] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  for (int i = 0; i < 9; ++i) set(SDL_SCANCODE_KP_1 + i, 0x61 + i, padScan[i]);
  set(SDL_SCANCODE_KP_0, 0x60, 0x52);
  set(SDL_SCANCODE_KP_PERIOD, 0x6E, 0x53);
  set(SDL_SCANCODE_NONUSBACKSLASH, 0xE2, 0x56);
  set(SDL_SCANCODE_APPLICATION, 0x5D, 0x5D, 1);
  set(SDL_SCANCODE_LCTRL, 0x11, 0x1D);
  set(SDL_SCANCODE_LSHIFT, 0x10, 0x2A);
  set(SDL_SCANCODE_LALT, 0x12, 0x38);
  set(SDL_SCANCODE_LGUI, 0x5B, 0x5B, 1);
  set(SDL_SCANCODE_RCTRL, 0x11, 0x1D, 1);
  set(SDL_SCANCODE_RSHIFT, 0x10, 0x36);
  set(SDL_SCANCODE_RALT, 0x12, 0x38, 1);
  set(SDL_SCANCODE_RGUI, 0x5C, 0x5C, 1);
}

OsWindowRec* find_live(OsWindow w) {
  for (auto& r : g_windows)
    if (r.get() == w) return r->alive ? r.get() : nullptr;
  return nullptr;
}

// The window an SDL event is for: its id; with no id (headless drivers
// leave the keyboard focus empty) the first live window. Events of SDL
// windows that are not ours go nowhere.
OsWindowRec* window_for(uint32_t sdlId) {
  for (auto& r : g_windows)
    if (r->alive && (r->sdlId == sdlId || sdlId == 0)) return r.get();
  return nullptr;
}

void post(OsWindowRec* w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (w) g_queue.push_back({w, msg, wp, lp});
}

intptr_t point_param(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFF) |
                               ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

uintptr_t mouse_wparam() {
  uintptr_t w = g_buttons;
  if (g_mods & KMOD_SHIFT) w |= MK_SHIFT;
  if (g_mods & KMOD_CTRL) w |= MK_CONTROL;
  return w;
}

void translate_key(const SDL_KeyboardEvent& k) {
  OsWindowRec* w = window_for(k.windowID);
  g_mods = k.keysym.mod;
  int sc = k.keysym.scancode;
  if (sc <= 0 || sc >= SDL_NUM_SCANCODES) return;
  const KeyInfo& info = g_keys[sc];
  if (info.vk == 0) return;  // a key the game never sees
  bool down = k.type == SDL_KEYDOWN;
  bool altKey = sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT;
  bool alt = (k.keysym.mod & KMOD_ALT) != 0;
  bool ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
  // Alt combinations and F10 are system keys; Ctrl+Alt (AltGr) is not.
  bool sys = altKey || info.vk == VK_F10 || (alt && !ctrl);
  uint32_t lp = 1u | (static_cast<uint32_t>(info.scan) << 16) |
                (info.ext ? (1u << 24) : 0u) | (alt ? (1u << 29) : 0u);
  if (down) {
    if (k.repeat) lp |= 1u << 30;
  } else {
    lp |= (1u << 30) | (1u << 31);
  }
  uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  post(w, msg, info.vk, static_cast<intptr_t>(static_cast<int32_t>(lp)));
}

void translate_text(const SDL_TextInputEvent& t) {
  // With Alt held the characters come as system characters from the key.
  if ((g_mods & KMOD_ALT) && !(g_mods & KMOD_CTRL)) return;
  OsWindowRec* w = window_for(t.windowID);
  // A window of Big5 text gets a double-byte character as its two bytes.
  std::string big5 = os_utf8_to_big5(t.text);
  for (unsigned char c : big5) post(w, WM_CHAR, c, 1);
}

void translate_button(const SDL_MouseButtonEvent& b) {
  OsWindowRec* w = window_for(b.windowID);
  uint32_t bit, base;
  switch (b.button) {
    case SDL_BUTTON_LEFT: bit = MK_LBUTTON; base = WM_LBUTTONDOWN; break;
    case SDL_BUTTON_RIGHT: bit = MK_RBUTTON; base = WM_RBUTTONDOWN; break;
    case SDL_BUTTON_MIDDLE: bit = MK_MBUTTON; base = WM_MBUTTONDOWN; break;
    default: return;
  }
  uint32_t msg;
  if (b.type == SDL_MOUSEBUTTONDOWN) {
    g_buttons |= bit;
    // Double clicks only for classes that ask for them.
    msg = (b.clicks >= 2 && w && (w->classStyle & CS_DBLCLKS)) ? base + 2 : base;
  } else {
    g_buttons &= ~bit;
    msg = base + 1;
  }
  if (w) {
    w->lastX = b.x;
    w->lastY = b.y;
  }
  post(w, msg, mouse_wparam(), point_param(b.x, b.y));
}

void set_active(OsWindowRec* w, bool active, bool send) {
  if (!w || w->active == active) return;
  w->active = active;
  if (send && w->proc)
    w->proc(w, WM_ACTIVATEAPP, active ? 1 : 0, 0);
  else
    post(w, WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

// The input module scales pointer positions by the game window's client
// area: tell it whenever that area may have changed.
void report_client_size(OsWindowRec* w) {
  int cw = 0, ch = 0;
  if (w && os_get_client_size(w, &cw, &ch)) os_input_set_client_size(cw, ch);
}

void translate_window(const SDL_WindowEvent& e) {
  OsWindowRec* w = window_for(e.windowID);
  switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      if (w) ++w->exposures;
      break;
    case SDL_WINDOWEVENT_CLOSE: post(w, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: set_active(w, true, false); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: set_active(w, false, false); break;
    case SDL_WINDOWEVENT_MOVED: post(w, WM_MOVE, 0, point_param(e.data1, e.data2)); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (w) ++w->exposures;
      report_client_size(w);
      post(w, WM_SIZE, 0, point_param(e.data1, e.data2));
      break;
    case SDL_WINDOWEVENT_MINIMIZED: post(w, WM_SIZE, 1, 0); break;
    // The pointer left the client area: what the system reports for the
    // frame around it, so the system cursor comes back.
    case SDL_WINDOWEVENT_LEAVE:
      if (w) post(w, WM_NCMOUSEMOVE, 0, point_param(w->lastX, w->lastY));
      break;
    default: break;
  }
}

void translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: translate_key(e.key); break;
    case SDL_TEXTINPUT: translate_text(e.text); break;
    case SDL_MOUSEMOTION: {
      OsWindowRec* w = window_for(e.motion.windowID);
      if (w) {
        w->lastX = e.motion.x;
        w->lastY = e.motion.y;
      }
      post(w, WM_MOUSEMOVE, mouse_wparam(), point_param(e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: translate_button(e.button); break;
    case SDL_WINDOWEVENT: translate_window(e.window); break;
    case SDL_QUIT: post(window_for(0), WM_SYSCOMMAND, SC_CLOSE, 0); break;
    default: break;
  }
}

void tell_display_lost() {
  if (!g_displayLost || g_displayLostTold) return;
  g_displayLostTold = true;
  for (auto& r : g_windows)
    if (r->alive) post(r.get(), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void pump_sdl() {
  if (!g_videoUp) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) translate(e);
  tell_display_lost();
}

void push_event(SDL_Event& e) {
  if (!os_video_init()) return;
  SDL_PushEvent(&e);
}

uint16_t sdl_mods(uint32_t mods) {
  uint16_t m = 0;
  if (mods & OSMOD_SHIFT) m |= KMOD_LSHIFT;
  if (mods & OSMOD_CTRL) m |= KMOD_LCTRL;
  if (mods & OSMOD_ALT) m |= KMOD_LALT;
  return m;
}

uint32_t sdl_id(OsWindow w) {
  OsWindowRec* r = find_live(w);
  return r ? r->sdlId : 0;
}
}  // namespace

bool os_video_init() {
  if (g_videoUp) return true;
  build_key_table();
  // The game decides itself what closing the window means.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  g_videoUp = true;
  return true;
}

bool os_video_has_display() {
  if (!g_videoUp) return false;
  const char* d = SDL_GetCurrentVideoDriver();
  return d && strcmp(d, "dummy") != 0 && strcmp(d, "offscreen") != 0;
}

void os_window_set_logical_size(OsWindow window, int width, int height) {
  if (OsWindowRec* r = find_live(window)) {
    r->logicalW = width;
    r->logicalH = height;
    report_client_size(r);
  }
}

uint32_t os_window_exposures(OsWindow window) {
  OsWindowRec* r = find_live(window);
  return r ? r->exposures : 0;
}

SDL_Window* os_window_sdl(OsWindow window) {
  OsWindowRec* r = find_live(window);
  return r ? r->sdl : nullptr;
}

bool os_register_class(const char* name, OsWindowProc proc, uint32_t style) {
  if (!name || !proc) return false;
  auto it = g_classes.find(name);
  if (it != g_classes.end()) return it->second.proc == proc && it->second.style == style;
  g_classes[name] = {proc, style};
  return true;
}

OsWindow os_create_window(uint32_t exStyle, const char* className, const char* titleBig5,
                          uint32_t style, int x, int y, int width, int height, OsWindow) {
  if (!className) return nullptr;
  auto it = g_classes.find(className);
  if (it == g_classes.end() || !os_video_init()) return nullptr;
  uint32_t flags = SDL_WINDOW_HIDDEN;
  if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
  if (exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  std::string title = titleBig5 ? titleBig5 : "";
  SDL_Window* sdl = SDL_CreateWindow(os_big5_to_utf8(title).c_str(), x, y, std::max(1, width),
                                     std::max(1, height), flags);
  if (!sdl) return nullptr;
  watch_display(sdl);
  auto rec = std::make_unique<OsWindowRec>();
  rec->sdl = sdl;
  rec->sdlId = SDL_GetWindowID(sdl);
  rec->title = title;
  rec->proc = it->second.proc;
  rec->classStyle = it->second.style;
  rec->alive = true;
  OsWindowRec* w = rec.get();
  g_windows.push_back(std::move(rec));
  // The first message arrives before creation returns, as the engine expects.
  intptr_t r = w->proc(w, WM_CREATE, 0, 0);
  if (r == -1) {
    os_destroy_window(w);
    return nullptr;
  }
  report_client_size(w);
  return w;
}

bool os_destroy_window(OsWindow window) {
  OsWindowRec* w = find_live(window);
  if (!w) return false;
  w->proc(w, WM_DESTROY, 0, 0);
  w->alive = false;
  // On a display that is gone, SDL would wait for the server forever.
  if (!g_displayLost) SDL_DestroyWindow(w->sdl);
  w->sdl = nullptr;
  g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(),
                               [w](const OsMessage& m) { return m.window == w; }),
                g_queue.end());
  // With the last window gone no release can reach us: a button or modifier
  // held now would be held forever in the next window, and its first mouse
  // move would carry a press nobody made.
  if (std::none_of(g_windows.begin(), g_windows.end(), [](const auto& r) { return r->alive; })) {
    g_buttons = 0;
    g_mods = 0;
  }
  return true;
}

bool os_is_window(OsWindow window) { return find_live(window) != nullptr; }

void os_show_window(OsWindow window, int command) {
  OsWindowRec* w = find_live(window);
  if (!w) return;
  if (command == SW_HIDE) {
    SDL_HideWindow(w->sdl);
    return;
  }
  SDL_ShowWindow(w->sdl);
  SDL_RaiseWindow(w->sdl);
  set_active(w, true, true);
}

void os_update_window(OsWindow) {}

int os_get_window_text(OsWindow window, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  OsWindowRec* w = find_live(window);
  std::string t = w ? w->title : std::string();
  size_t n = std::min(t.size(), static_cast<size_t>(size) - 1);
  memcpy(buffer, t.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

bool os_get_client_size(OsWindow window, int* width, int* height) {
  OsWindowRec* w = find_live(window);
  int cw = 0, ch = 0;
  if (w && w->logicalW > 0) {
    cw = w->logicalW;
    ch = w->logicalH;
  } else if (w) {
    SDL_GetWindowSize(w->sdl, &cw, &ch);
  }
  if (width) *width = cw;
  if (height) *height = ch;
  return w != nullptr;
}

bool os_get_client_origin(OsWindow window, int* x, int* y) {
  OsWindowRec* w = find_live(window);
  int wx = 0, wy = 0;
  if (w) SDL_GetWindowPosition(w->sdl, &wx, &wy);
  if (x) *x = wx;
  if (y) *y = wy;
  return w != nullptr;
}

void os_screen_size(int* width, int* height) {
  int w = 640, h = 480;
  SDL_DisplayMode mode;
  if (os_video_init() && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    w = mode.w;
    h = mode.h;
  }
  if (width) *width = w;
  if (height) *height = h;
}

bool os_peek_message(OsMessage* msg, bool remove) {
  pump_sdl();
  if (g_queue.empty()) return false;
  if (msg) *msg = g_queue.front();
  if (remove) g_queue.pop_front();
  return true;
}

bool os_get_message(OsMessage* msg) {
  while (!os_peek_message(msg, true)) os_wait_message();
  return msg->message != WM_QUIT;
}

void os_wait_message() {
  pump_sdl();
  while (g_queue.empty()) {
    tell_display_lost();
    if (!g_queue.empty()) break;
    if (!g_videoUp) {
      SDL_Delay(10);
      continue;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 100)) translate(e);
  }
}

void os_translate_message(const OsMessage* msg) {
  if (!msg) return;
  OsWindowRec* w = find_live(msg->window);
  if (!w) return;
  uint32_t vk = static_cast<uint32_t>(msg->wParam);
  if (msg->message == WM_KEYDOWN) {
    uint32_t c = 0;
    if (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB) c = vk;
    // Control and a letter types the control character.
    else if ((g_mods & KMOD_CTRL) && !(g_mods & KMOD_ALT) && vk >= 'A' && vk <= 'Z')
      c = vk - 'A' + 1;
    if (c) g_queue.push_front({w, WM_CHAR, c, msg->lParam});
  } else if (msg->message == WM_SYSKEYDOWN && (msg->lParam & (1 << 29))) {
    uint32_t c = 0;
    if (vk >= 'A' && vk <= 'Z')
      c = (g_mods & KMOD_SHIFT) ? vk : vk + ('a' - 'A');
    else if ((vk >= '0' && vk <= '9') || vk == VK_RETURN || vk == VK_SPACE)
      c = vk;
    if (c) g_queue.push_front({w, WM_SYSCHAR, c, msg->lParam});
  }
}

intptr_t os_dispatch_message(const OsMessage* msg) {
  if (!msg) return 0;
  OsWindowRec* w = find_live(msg->window);
  if (!w) return 0;
  return w->proc(w, msg->message, msg->wParam, msg->lParam);
}

void os_post_message(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  OsWindowRec* w = find_live(window);
  if (w) g_queue.push_back({w, message, wParam, lParam});
}

intptr_t os_send_message(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  OsWindowRec* w = find_live(window);
  return w ? w->proc(w, message, wParam, lParam) : 0;
}

void os_post_quit_message(int code) {
  g_queue.push_back({nullptr, WM_QUIT, static_cast<uintptr_t>(code), 0});
}

intptr_t os_def_window_proc(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t) {
  OsWindowRec* w = find_live(window);
  if (!w) return 0;
  if (message == WM_SYSCOMMAND) {
    switch (wParam & 0xFFF0) {
      case SC_CLOSE: os_destroy_window(w); break;
      case SC_MINIMIZE: SDL_MinimizeWindow(w->sdl); break;
      default: break;
    }
  }
  return 0;
}

int os_show_cursor(bool show) {
  g_cursorCount += show ? 1 : -1;
  if (g_videoUp) SDL_ShowCursor(g_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return g_cursorCount;
}

void os_inject_key(OsWindow window, int key, bool down, uint32_t mods, bool repeat) {
  SDL_Event e = {};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = sdl_id(window);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = static_cast<SDL_Scancode>(key);
  e.key.keysym.mod = sdl_mods(mods);
  push_event(e);
}

void os_inject_text(OsWindow window, const char* utf8) {
  SDL_Event e = {};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = sdl_id(window);
  snprintf(e.text.text, sizeof e.text.text, "%s", utf8 ? utf8 : "");
  push_event(e);
}

void os_inject_mouse_move(OsWindow window, int x, int y) {
  SDL_Event e = {};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = sdl_id(window);
  e.motion.x = x;
  e.motion.y = y;
  push_event(e);
}

void os_inject_mouse_button(OsWindow window, int button, bool down, int x, int y, int clicks) {
  SDL_Event e = {};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = sdl_id(window);
  e.button.button = static_cast<uint8_t>(button);
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = static_cast<uint8_t>(clicks);
  e.button.x = x;
  e.button.y = y;
  push_event(e);
}

static void inject_window_event(OsWindow window, uint8_t what) {
  SDL_Event e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = sdl_id(window);
  e.window.event = what;
  push_event(e);
}

void os_inject_mouse_leave(OsWindow window) { inject_window_event(window, SDL_WINDOWEVENT_LEAVE); }
void os_inject_close(OsWindow window) { inject_window_event(window, SDL_WINDOWEVENT_CLOSE); }
void os_inject_expose(OsWindow window) { inject_window_event(window, SDL_WINDOWEVENT_EXPOSED); }
void os_inject_display_lost() { g_displayLost = true; }
void os_inject_focus(OsWindow window, bool gained) {
  inject_window_event(window, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}
