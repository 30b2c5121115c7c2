#include <gtest/gtest.h>

#include <algorithm>

#include "clock_fixture.h"

namespace {
// The shape of the main loop: an update when one is due, a frame when one
// should be drawn, each costing some milliseconds of the manual clock.
struct Loop {
  uint32_t passMs = 1;    // the cost of a pass that does nothing
  uint32_t updateMs = 0;  // the cost of one update
  uint32_t drawMs = 0;    // the cost of one frame
  int updates = 0;
  int draws = 0;
  int sinceDraw = 0;
  int longestRun = 0;  // most updates between two drawn frames

  void pass() {
    if (frame_is_due()) {
      ++updates;
      ++sinceDraw;
      frame_tick_inc();
      os_clock_advance(updateMs);
      frame_done();
    }
    if (frame_should_draw()) {
      ++draws;
      longestRun = std::max(longestRun, sinceDraw);
      sinceDraw = 0;
      os_clock_advance(drawMs);
      frame_clear_count();
      fps_sample();
    }
    os_clock_advance(passMs);
  }
  void run_ms(uint32_t ms) {
    const uint32_t end = os_tick_count() + ms;
    while (static_cast<int32_t>(end - os_tick_count()) > 0) pass();
  }
  void reset_counts() { updates = draws = longestRun = 0; }
};

using Pacing = ManualClock;

TEST_F(Pacing, PeriodFollowsTheRate) {
  EXPECT_EQ(frame_period(), 17);  // 1024 / 60
  frame_set_rate(10);
  EXPECT_EQ(frame_get_rate(), 10);
  EXPECT_EQ(frame_period(), 102);
  frame_set_rate(0);  // refused: no division by zero
  frame_set_rate(-5);
  EXPECT_EQ(frame_get_rate(), 10);
}

TEST_F(Pacing, SteadyRateOverTenSeconds) {
  struct Case {
    int rate;
    uint32_t updateMs, drawMs;
    int updates, draws;
  };
  // 10 s are 10240 ticks: 602 periods of 17, 100 of 102. A machine that keeps
  // up draws one frame per update.
  const Case cases[] = {
      {60, 0, 0, 602, 602},
      {60, 3, 5, 602, 602},
      {10, 0, 0, 100, 100},
      {10, 20, 40, 100, 100},
  };
  for (const Case& c : cases) {
    SetUp();
    frame_set_rate(c.rate);
    Loop loop;
    loop.updateMs = c.updateMs;
    loop.drawMs = c.drawMs;
    loop.run_ms(10000);
    EXPECT_EQ(loop.updates, c.updates) << "rate " << c.rate;
    EXPECT_EQ(loop.draws, c.draws) << "rate " << c.rate;
    EXPECT_EQ(loop.longestRun, 1);
  }
}

TEST_F(Pacing, StallCatchesUpAtMostSixteenPeriods) {
  for (uint32_t stallMs : {1000u, 2000u, 60000u}) {
    SetUp();
    Loop loop;
    loop.run_ms(1000);
    // The machine stops for a while; afterwards passes take no time, so every
    // update that runs is catch-up.
    loop.passMs = 0;
    os_clock_advance(stallMs);
    loop.reset_counts();
    for (int i = 0; i < 100; ++i) loop.pass();
    // The due update, then 16 periods of owed time; the rest was dropped.
    EXPECT_EQ(loop.updates, 1 + kFrameMaxCatchUp) << stallMs << " ms";
    // Drawing waits while behind, but not past 16 updates.
    EXPECT_EQ(loop.longestRun, kFrameMaxCatchUp) << stallMs << " ms";
    EXPECT_EQ(loop.draws, 2) << stallMs << " ms";
  }
}

TEST_F(Pacing, SlowDrawingSkipsAtMostSixteenFramesInARow) {
  Loop loop;
  loop.drawMs = 400;  // each frame takes longer than 16 periods
  loop.run_ms(1000);
  loop.reset_counts();
  loop.run_ms(10000);
  EXPECT_EQ(loop.longestRun, kFrameMaxCatchUp);
  // Every frame now follows exactly 16 updates: the game slows down instead
  // of never drawing.
  EXPECT_EQ(loop.updates, loop.draws * kFrameMaxCatchUp);
  EXPECT_LT(loop.updates, 602);
}

TEST_F(Pacing, DrawingSomewhatSlowerThanThePeriodKeepsTheUpdateRate) {
  Loop loop;
  loop.drawMs = 25;  // about 1.5 periods
  loop.run_ms(10000);
  EXPECT_GE(loop.updates, 600);
  EXPECT_LE(loop.updates, 602);
  EXPECT_LT(loop.draws, loop.updates);
  EXPECT_GT(loop.longestRun, 1);
  EXPECT_LE(loop.longestRun, kFrameMaxCatchUp);
}

TEST_F(Pacing, ResetDropsTheTimeSpentOutsideTheLoop) {
  Loop loop;
  loop.run_ms(500);
  os_clock_advance(3000);  // a stage load, or a pause
  frame_timer_reset();
  loop.passMs = 0;
  loop.reset_counts();
  for (int i = 0; i < 50; ++i) loop.pass();
  EXPECT_EQ(loop.updates, 0);
  EXPECT_EQ(loop.draws, 0);
}

TEST_F(Pacing, NoFrameWithoutAnUpdate) {
  EXPECT_FALSE(frame_should_draw());
  os_clock_advance(1000);
  EXPECT_FALSE(frame_should_draw());  // long since due, but nothing changed
  frame_timer_reset();
  os_clock_advance(17);  // one period
  ASSERT_TRUE(frame_is_due());
  frame_done();
  EXPECT_TRUE(frame_should_draw());
  frame_clear_count();
  EXPECT_FALSE(frame_should_draw());
}

TEST_F(Pacing, ModesChooseWaitingAndSkipping) {
  struct Case {
    int32_t mode;
    int updates, draws;  // over 50 passes of no time after a 1 s stall
  };
  const Case cases[] = {
      {0, 50, 50},  // neither waits nor skips: one update and one frame a pass
      {1, 17, 17},  // waits, draws after every update
      {2, 50, 35},  // never waits; skips 15 frames while owed time lasts
      {3, 17, 2},
  };
  for (const Case& c : cases) {
    SetUp();
    frame_set_mode(c.mode);
    Loop loop;
    loop.passMs = 0;
    os_clock_advance(1000);
    for (int i = 0; i < 50; ++i) loop.pass();
    EXPECT_EQ(loop.updates, c.updates) << "mode " << c.mode;
    EXPECT_EQ(loop.draws, c.draws) << "mode " << c.mode;
  }
}

TEST_F(Pacing, RateChangeTakesEffectAtOnce) {
  Loop loop;
  loop.run_ms(2000);
  loop.reset_counts();
  frame_set_rate(10);  // Ctrl+P
  loop.run_ms(10000);
  EXPECT_GE(loop.updates, 99);
  EXPECT_LE(loop.updates, 101);
  frame_set_rate(60);
  loop.reset_counts();
  loop.run_ms(10000);
  // Up to one slow period still owed at the switch is paid at the new rate.
  EXPECT_GE(loop.updates, 601);
  EXPECT_LE(loop.updates, 602 + 102 / 17);
}

TEST_F(Pacing, ClockRunningBackwardsDoesNotStallTheLoop) {
  // When the millisecond count wraps, the tick count jumps back by about 10^8.
  os_clock_set(0xFFFFFFFFu - 500);
  frame_timer_reset();
  Loop loop;
  loop.run_ms(1500);
  EXPECT_GE(loop.updates, 85);
  EXPECT_LE(loop.updates, 90);
}

TEST_F(Pacing, IdleWaitEndsWhenTheUpdateIsDue) {
  // A loop that sleeps for the time it is told runs the same updates as one
  // that spins.
  int updates = 0, sleeps = 0;
  const uint32_t end = os_tick_count() + 10000;
  while (static_cast<int32_t>(end - os_tick_count()) > 0) {
    if (frame_is_due()) {
      ++updates;
      frame_done();
      continue;
    }
    const int32_t wait = frame_ticks_until_due();
    ASSERT_GT(wait, 0);
    ASSERT_LE(wait, frame_period());
    os_sleep(static_cast<uint32_t>(wait * 1000 / 1024 + 1));  // whole ms, rounded up
    ++sleeps;
    ASSERT_TRUE(frame_is_due()) << "woke too early";
  }
  EXPECT_EQ(updates, 602);
  EXPECT_LE(sleeps, updates + 1);
  frame_set_mode(0);
  EXPECT_EQ(frame_ticks_until_due(), 0);
}

TEST_F(Pacing, UpdateCounterCountsEveryIncrement) {
  const uint32_t before = frame_tick_get();
  Loop loop;
  loop.run_ms(1000);
  EXPECT_EQ(frame_tick_get() - before, static_cast<uint32_t>(loop.updates));
}

using FpsMeter = ManualClock;

TEST_F(FpsMeter, ZeroUntilThirtySamplesThenOverTheLastThirty) {
  for (int i = 0; i < 29; ++i) {
    fps_sample();
    EXPECT_EQ(fps_value(), 0) << "after " << i + 1 << " samples";
    os_clock_advance(125);  // 128 ticks: 8 frames a second
  }
  fps_sample();
  EXPECT_EQ(fps_value(), 8);
  // Slower frames push the fast ones out of the ring.
  for (int i = 0; i < 29; ++i) {
    os_clock_advance(250);  // 256 ticks
    fps_sample();
  }
  EXPECT_EQ(fps_value(), 4);
  fps_reset();
  EXPECT_EQ(fps_value(), 0);
}

TEST_F(FpsMeter, ZeroWhenNoTimePassed) {
  for (int i = 0; i < 30; ++i) fps_sample();
  EXPECT_EQ(fps_value(), 0);
}
}  // namespace
