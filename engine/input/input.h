// Keyboard and mouse as plain state: the window's message handlers write it,
// the logic reads it once per update through input_poll. Main thread only.
#pragma once
#include <cstdint>

// ---- Keyboard ---------------------------------------------------------------
// A key's number is its set-1 scan code (bits 16-23 of the key message's
// lParam), plus 128 for an extended key (lParam bit 24).
enum : int32_t {
  KEY_ESC = 1,
  KEY_P = 25,
  KEY_LCTRL = 29,
  KEY_LSHIFT = 42,
  KEY_SPACE = 57,
  KEY_F1 = 59,
  KEY_F2 = 60,
  KEY_F10 = 68,
  KEY_F11 = 87,
  KEY_F12 = 88,
  KEY_RCTRL = 157,
  KEY_UP = 200,
  KEY_LEFT = 203,
  KEY_RIGHT = 205,
  KEY_DOWN = 208,
};

// 256-bit key sets, key k in word k / 32, bit k % 32. The input recording
// copies g_keyHeld as its 32 raw bytes (key k in byte k / 8, bit k % 8).
constexpr int kKeyWords = 8;
extern uint32_t g_keyHeld[kKeyWords];     // held now
extern uint32_t g_keyPrev[kKeyWords];     // held at the last kbd_update
extern uint32_t g_keyPressed[kKeyWords];  // went down between the last two kbd_update

// Key messages: the game window's key-down and key-up handlers (plain and
// system keys alike) pass the message's lParam.
void kbd_key_down(uint32_t lParam);
void kbd_key_up(uint32_t lParam);
// Once after each update: derives g_keyPressed and moves held into previous.
void kbd_update();
// The last typed character (0 when none); a later one replaces an earlier one
// nobody took. kbd_get_char takes it and leaves 0.
void kbd_set_char(uint32_t c);
uint32_t kbd_get_char();

inline bool kbd_is_held(int32_t key) {
  return key >= 0 && key < 256 && ((g_keyHeld[key >> 5] >> (key & 31)) & 1u);
}
inline bool kbd_was_pressed(int32_t key) {
  return key >= 0 && key < 256 && ((g_keyPressed[key >> 5] >> (key & 31)) & 1u);
}

// ---- Mouse ------------------------------------------------------------------
enum : uint32_t {
  MOUSE_LEFT = 1,
  MOUSE_RIGHT = 2,
  MOUSE_MIDDLE = 4,
  MOUSE_CTRL = 8,
  MOUSE_SHIFT = 16,
};

constexpr int32_t kVirtualWidth = 640;
constexpr int32_t kVirtualHeight = 480;

// Clears the pointer state; returns the pointing device's button count.
int32_t mouse_init();
// Every mouse message of the window: the position from lParam (x low word,
// y high word, client pixels), the buttons from wParam's MK_ bits.
void mouse_on_message(uint32_t wParam, uint32_t lParam);
// The position scaled from the window's client area to 640 x 480, rounded to
// the nearest pixel (0, 0 while the client area is empty), and the buttons.
void mouse_get_scaled(int32_t* x, int32_t* y, uint32_t* buttons);

// ---- Polling ----------------------------------------------------------------
// The polled record. Its 12 bytes are copied raw by the input recording.
struct InputState {
  uint32_t keyBits;    // the installed handler's key bits
  uint32_t mouseBits;  // INPUT_MOUSE_* below
  int16_t x;           // pointer in 640 x 480 screen coordinates
  int16_t y;
};
static_assert(sizeof(InputState) == 12, "InputState is a 12-byte record");
static_assert(sizeof(g_keyHeld) == 32, "the held-key set is 32 bytes");

enum : uint32_t {
  INPUT_MOUSE_LEFT = 0x1,
  INPUT_MOUSE_RIGHT = 0x2,
  INPUT_MOUSE_LEFT_DOWN = 0x10000,
  INPUT_MOUSE_RIGHT_DOWN = 0x20000,
  INPUT_MOUSE_LEFT_REPEAT = 0x100000,
  INPUT_MOUSE_RIGHT_REPEAT = 0x200000,
  INPUT_MOUSE_MOVED = 0x40000000,
  INPUT_VALID = 0x80000000,
};

// The game's key bits (GameInputHandler). A key that went down since the
// last update also sets its held bit shifted left by 16.
enum : uint32_t {
  INPUT_KEY_UP = 0x1,
  INPUT_KEY_DOWN = 0x2,
  INPUT_KEY_LEFT = 0x4,
  INPUT_KEY_RIGHT = 0x8,
  INPUT_KEY_SPACE = 0x10,
  INPUT_KEY_ESC = 0x20,
  INPUT_KEY_SHIFT = 0x40,
  INPUT_KEY_F10 = 0x80,
  INPUT_KEY_F11 = 0x100,
  INPUT_KEY_F12 = 0x200,
  INPUT_KEY_F1 = 0x400,
  INPUT_KEY_F2 = 0x800,
};
constexpr int kInputEdgeShift = 16;

using InputHandler = void (*)(InputState* record);
constexpr int kInputHandlers = 8;

// The engine's debug word; with bit 0x100 set input_poll leaves g_input alone.
// The game never sets it.
extern uint32_t g_engineDebug;
constexpr uint32_t kDebugNoInputPoll = 0x100;

extern InputState g_input;

// Puts a handler in one of the 8 slots; null puts back the empty handler
// (which only writes a debug line). Out-of-range slots are ignored.
void input_set_handler(int32_t index, InputHandler handler);
// Runs the selected handler (slot 1) on g_input.
void input_poll();
InputState* input_state();
// Mouse auto-repeat: the first repeat after more than `delay` ticks of
// holding, then one every time more than `interval` ticks have passed.
void input_set_repeat_times(int32_t delay, int32_t interval);
// The pointer position of the last poll; input playback overwrites it.
void input_get_mouse_pos(int32_t* x, int32_t* y);
void input_set_mouse_pos(int32_t x, int32_t y);
// The mouse part of a handler: buttons, edges, auto-repeat, movement and
// position into the record.
void input_read_mouse(InputState* record);

// The game's handler and its installation at slot 1.
void GameInputHandler(InputState* record);
void InstallGameInputHandler();
