#include "engine/input/input.h"

#include <cstring>

#include "engine/core/error.h"
#include "engine/platform/input_os.h"
#include "engine/timing/ticks.h"

uint32_t g_keyHeld[kKeyWords] = {};
uint32_t g_keyPrev[kKeyWords] = {};
uint32_t g_keyPressed[kKeyWords] = {};
uint32_t g_engineDebug = 0;
InputState g_input = {};

namespace {
// The MK_ bits of a mouse message's wParam.
constexpr uint32_t kMkLButton = 0x0001;
constexpr uint32_t kMkRButton = 0x0002;
constexpr uint32_t kMkShift = 0x0004;
constexpr uint32_t kMkControl = 0x0008;
constexpr uint32_t kMkMButton = 0x0010;

uint32_t s_char = 0;

// A press and its release can both arrive between two updates (a tapped key,
// a quick click, a touchpad's tap): the held set alone would show neither,
// so every press since the last update is latched for its edge.
uint32_t s_keyDownSince[kKeyWords] = {};

// Raw pointer state, as the last mouse message left it.
uint32_t s_mouseX = 0;
uint32_t s_mouseY = 0;
uint32_t s_mouseButtons = 0;
int32_t s_virtualWidth = kVirtualWidth;
int32_t s_virtualHeight = kVirtualHeight;

// The buttons' edges between two polls, latched as the keys' are.
uint32_t s_mouseDownSince = 0;  // went down since the last poll
uint32_t s_mouseUpSince = 0;    // went up since the last poll
uint32_t s_mousePending = 0;    // pressed again: held at the next poll

// Polling state.
void empty_handler(InputState*) { dbg_printf("\nNULL function !!"); }

InputHandler s_handlers[kInputHandlers] = {
    empty_handler, empty_handler, empty_handler, empty_handler,
    empty_handler, empty_handler, empty_handler, empty_handler};
constexpr int kSelectedHandler = 1;

int32_t s_repeatDelay = 250;
int32_t s_repeatInterval = 40;
uint32_t s_pollButtons = 0;    // buttons at the last poll
uint32_t s_repeatButtons = 0;  // buttons at the last auto-repeat edge
int16_t s_pollX = 0;
int16_t s_pollY = 0;
enum RepeatState { kRepeatIdle, kRepeatFirst, kRepeating };
RepeatState s_repeatState = kRepeatIdle;
int32_t s_repeatStart = 0;

// -1 for a key number outside the 256-key set (a scan code of 128 or more on
// an extended key), which no key set can hold.
int key_number(uint32_t lParam) {
  int key = static_cast<int>((lParam >> 16) & 0xFF);
  if (lParam & (1u << 24)) key += 128;
  return key < 256 ? key : -1;
}
}  // namespace

void kbd_key_down(uint32_t lParam) {
  const int key = key_number(lParam);
  if (key < 0) return;
  const uint32_t bit = 1u << (key & 31);
  // The system's key repeat is no new press.
  if (!(g_keyHeld[key >> 5] & bit)) s_keyDownSince[key >> 5] |= bit;
  g_keyHeld[key >> 5] |= bit;
}

void kbd_key_up(uint32_t lParam) {
  const int key = key_number(lParam);
  if (key >= 0) g_keyHeld[key >> 5] &= ~(1u << (key & 31));
}

void kbd_update() {
  for (int i = 0; i < kKeyWords; ++i) {
    // A key that went down counts, also when it is up again by now or was
    // held at the last update and pressed anew in between.
    g_keyPressed[i] = (g_keyHeld[i] & (g_keyHeld[i] ^ g_keyPrev[i])) | s_keyDownSince[i];
    g_keyPrev[i] = g_keyHeld[i];
    s_keyDownSince[i] = 0;
  }
}

void kbd_set_char(uint32_t c) { s_char = c; }

uint32_t kbd_get_char() {
  const uint32_t c = s_char;
  s_char = 0;
  return c;
}

int32_t mouse_init() {
  s_mouseX = 0;
  s_mouseY = 0;
  s_mouseButtons = 0;
  s_mouseDownSince = s_mouseUpSince = s_mousePending = 0;
  s_virtualWidth = kVirtualWidth;
  s_virtualHeight = kVirtualHeight;
  return os_mouse_button_count();
}

void mouse_on_message(uint32_t wParam, uint32_t lParam) {
  s_mouseX = lParam & 0xFFFF;
  s_mouseY = lParam >> 16;
  uint32_t b = 0;
  if (wParam & kMkLButton) b |= MOUSE_LEFT;
  if (wParam & kMkRButton) b |= MOUSE_RIGHT;
  if (wParam & kMkMButton) b |= MOUSE_MIDDLE;
  if (wParam & kMkControl) b |= MOUSE_CTRL;
  if (wParam & kMkShift) b |= MOUSE_SHIFT;
  constexpr uint32_t kButtons = MOUSE_LEFT | MOUSE_RIGHT | MOUSE_MIDDLE;
  s_mouseDownSince |= b & ~s_mouseButtons & kButtons;
  s_mouseUpSince |= s_mouseButtons & ~b & kButtons;
  s_mouseButtons = b;
}

void mouse_get_scaled(int32_t* x, int32_t* y, uint32_t* buttons) {
  int32_t w = 0, h = 0;
  os_input_client_size(&w, &h);
  int32_t sx = 0, sy = 0;
  if (w > 0 && h > 0) {
    sx = static_cast<int32_t>((w / 2 + int64_t{s_mouseX} * s_virtualWidth) / w);
    sy = static_cast<int32_t>((h / 2 + int64_t{s_mouseY} * s_virtualHeight) / h);
  }
  if (x) *x = sx;
  if (y) *y = sy;
  if (buttons) *buttons = s_mouseButtons;
}

void input_set_handler(int32_t index, InputHandler handler) {
  if (index < 0 || index >= kInputHandlers) return;
  s_handlers[index] = handler ? handler : empty_handler;
}

void input_poll() {
  if (g_engineDebug & kDebugNoInputPoll) return;
  s_handlers[kSelectedHandler](&g_input);
}

InputState* input_state() { return &g_input; }

void input_set_repeat_times(int32_t delay, int32_t interval) {
  s_repeatDelay = delay;
  s_repeatInterval = interval;
}

void input_get_mouse_pos(int32_t* x, int32_t* y) {
  if (x) *x = s_pollX;
  if (y) *y = s_pollY;
}

void input_set_mouse_pos(int32_t x, int32_t y) {
  s_pollX = static_cast<int16_t>(x);
  s_pollY = static_cast<int16_t>(y);
}

void input_read_mouse(InputState* record) {
  if (!record) return;
  uint32_t bits = 0;
  int32_t x = 0, y = 0;
  uint32_t buttons = 0;
  mouse_get_scaled(&x, &y, &buttons);
  {
    // Every edge since the last poll counts: a button pressed and released
    // in between is held for this poll; one released and pressed again is
    // released for this poll and held from the next.
    constexpr uint32_t kButtons = MOUSE_LEFT | MOUSE_RIGHT | MOUSE_MIDDLE;
    const uint32_t before = s_pollButtons & kButtons;
    const uint32_t tapped = s_mouseDownSince & ~before & ~buttons;
    const uint32_t again = s_mouseUpSince & before & buttons;
    const uint32_t retapped = s_mouseDownSince & before & ~buttons;
    // A press kept from the poll before is seen now, held or not.
    buttons = (buttons | tapped | s_mousePending) & ~again;
    s_mousePending = again | retapped;
    s_mouseDownSince = s_mouseUpSince = 0;
  }

  // The repeat clock runs while any mouse button is held; forgetting the
  // buttons of the last repeat edge makes the repeat edge fire again.
  if (buttons & (MOUSE_LEFT | MOUSE_RIGHT | MOUSE_MIDDLE)) {
    const int32_t now = time_ticks();
    switch (s_repeatState) {
      case kRepeatIdle:
        s_repeatState = kRepeatFirst;
        s_repeatStart = now;
        break;
      case kRepeatFirst:
        if (tick_diff(now, s_repeatStart) > s_repeatDelay) {
          s_repeatStart = now;
          s_repeatButtons = 0;
          s_repeatState = kRepeating;
        }
        break;
      case kRepeating:
        if (tick_diff(now, s_repeatStart) > s_repeatInterval) {
          s_repeatStart = now;
          s_repeatButtons = 0;
        }
        break;
    }
  } else {
    s_repeatState = kRepeatIdle;
  }

  if (buttons & MOUSE_LEFT) bits |= INPUT_MOUSE_LEFT;
  if (buttons & MOUSE_RIGHT) bits |= INPUT_MOUSE_RIGHT;

  const uint32_t down = (s_pollButtons ^ buttons) & buttons;
  if (down & MOUSE_LEFT) bits |= INPUT_MOUSE_LEFT_DOWN;
  if (down & MOUSE_RIGHT) bits |= INPUT_MOUSE_RIGHT_DOWN;
  s_pollButtons = buttons;

  const int16_t px = static_cast<int16_t>(x);
  const int16_t py = static_cast<int16_t>(y);
  if (px != s_pollX || py != s_pollY) bits |= INPUT_MOUSE_MOVED;

  const uint32_t r = (s_repeatButtons ^ buttons) & buttons;
  if (r & MOUSE_LEFT) bits |= INPUT_MOUSE_LEFT_REPEAT;
  if (r & MOUSE_RIGHT) bits |= INPUT_MOUSE_RIGHT_REPEAT;
  s_repeatButtons = buttons;

  record->x = px;
  record->y = py;
  s_pollX = px;
  s_pollY = py;
  record->mouseBits = bits | INPUT_VALID;
}
