// A window, a display made current and the screen services started on it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/basewnd.h"
#include "engine/display/display.h"
#include "engine/draw/dlist.h"
#include "engine/screen/screen.h"

namespace screentest {

class ScreenTest : public ::testing::Test {
 public:
  // What the window shows now, top row first.
  static std::vector<uint16_t> Frame() {
    std::vector<uint16_t> f;
    int w = 0, h = 0;
    EXPECT_TRUE(os_display_last_frame(&f, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    f.resize(640 * 480);
    return f;
  }

 protected:
  void SetUp() override {
    g_engineError = {};
    os_display_force_555(false);
    ASSERT_TRUE(wnd_.Create(nullptr, "ScreenTest", "Selvaris", nullptr));
    win_pump_messages();
  }
  void TearDown() override {
    screen_shutdown();
    screen_set_present_mode(1);
    screen_set_wait_hook(nullptr);
    g_screenshotRequest = 0;
    display_set_current(nullptr);
    display_.reset();
    os_display_force_555(false);
  }

  void Open(bool fullScreen, bool force555 = false) {
    os_display_force_555(force555);
    display_ = std::make_unique<CDisplay>();
    ASSERT_TRUE(display_->Create(wnd_.GetHandle(), nullptr, 640, 480, 16, fullScreen, 0));
    display_set_current(display_.get());
    ASSERT_NE(display_sys_buffer(), nullptr);
    screen_init();
    screen_set_clip(0, 0, 640, 480);
  }

  // A colour given as 5:6:5, as the list stores it for its format.
  static uint16_t InFormat(uint16_t c) {
    return dlist_pixel_format() == DL_FORMAT_555 ? static_cast<uint16_t>(((c >> 6) << 5) | (c & 31)) : c;
  }
  // A picture with a different value at nearly every pixel, valid in both
  // formats.
  static std::vector<uint16_t> Pattern() {
    std::vector<uint16_t> p(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) p[y * 640 + x] = static_cast<uint16_t>((x * 3 + y * 41) & 0x7FFF);
    return p;
  }

  CBaseWnd wnd_;
  std::unique_ptr<CDisplay> display_;
};

}  // namespace screentest
