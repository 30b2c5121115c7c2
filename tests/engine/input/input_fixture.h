// Input tests inject window messages as the game window's handlers pass them
// and step the manual clock in ticks.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "engine/input/input.h"
#include "engine/platform/clock.h"
#include "engine/platform/input_os.h"
#include "engine/timing/ticks.h"

// The key message's lParam for a key number: repeat count 1, the scan code in
// bits 16-23, the extended flag in bit 24.
inline uint32_t key_lparam(int key) {
  return 1u | static_cast<uint32_t>(key & 127) << 16 | (key >= 128 ? 1u << 24 : 0u);
}

// The MK_ bits of a mouse message's wParam.
constexpr uint32_t MK_L = 0x1, MK_R = 0x2, MK_SHIFT_KEY = 0x4, MK_CTRL_KEY = 0x8,
                   MK_M = 0x10;

inline uint32_t pos_lparam(uint32_t x, uint32_t y) { return (x & 0xFFFF) | y << 16; }

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os_clock_set_manual(true);
    os_clock_set(100000);
    os_input_set_client_size(640, 480);
    memset(g_keyHeld, 0, sizeof g_keyHeld);
    kbd_update();
    kbd_update();
    kbd_get_char();
    mouse_init();
    for (int i = 0; i < kInputHandlers; ++i) input_set_handler(i, nullptr);
    g_engineDebug = 0;
    input_set_repeat_times(200, 200);
    InputState settle{};
    input_read_mouse(&settle);  // no buttons: the repeat clock idles
    input_set_mouse_pos(0, 0);
    rebase();
  }
  void TearDown() override {
    os_clock_set_manual(false);
    os_input_set_client_size(0, 0);
  }
  // Sets the clock to the first millisecond whose tick count is base + t.
  bool at_tick(int32_t t) {
    const int32_t target = static_cast<int32_t>(static_cast<uint32_t>(base_) + t);
    uint32_t ms = baseMs_ + static_cast<uint32_t>(t / 1.024) - 3;
    for (;; ++ms) {
      os_clock_set(ms);
      if (tick_diff(time_ticks(), target) >= 0) break;
    }
    return time_ticks() == target;
  }
  static InputState poll_mouse() {
    InputState s{};
    input_read_mouse(&s);
    return s;
  }
  // Counts ticks from the clock as it stands.
  void rebase() {
    baseMs_ = os_tick_count();
    base_ = time_ticks();
  }
  uint32_t baseMs_ = 0;
  int32_t base_ = 0;
};
