// Tests drive time by hand: the manual millisecond clock, started well away
// from 0 (a tick value of 0 marks an empty slot of the frame meter).
#pragma once
#include <gtest/gtest.h>

#include "engine/platform/clock.h"
#include "engine/timing/frame.h"

class ManualClock : public ::testing::Test {
 protected:
  static constexpr uint32_t kStartMs = 125000;  // 128000 ticks exactly
  void SetUp() override {
    os_clock_set_manual(true);
    os_clock_set(kStartMs);
    frame_set_mode(FRAME_MODE_WAIT | FRAME_MODE_SKIP);
    frame_set_rate(60);
    frame_timer_reset();
    frame_clear_count();
    fps_reset();
  }
  void TearDown() override { os_clock_set_manual(false); }
};
