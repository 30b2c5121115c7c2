// Fixed-step pacing: logic updates at a constant rate, frames are drawn at
// most once per update and dropped while the loop is behind. Also the
// frames-per-second meter and the update counter. Main thread only.
#pragma once
#include <cstdint>

#include "engine/timing/ticks.h"

enum : int32_t {
  FRAME_MODE_WAIT = 1,  // updates wait for their period
  FRAME_MODE_SKIP = 2,  // drawing may be skipped while behind
};

// Owed time is capped at this many periods, and at most this many updates run
// between two drawn frames.
constexpr int32_t kFrameMaxCatchUp = 16;

void frame_set_mode(int32_t mode);
// Updates per second; the period is 1024 / rate ticks. Rates below 1 are
// refused (the rate stays as it was).
void frame_set_rate(int32_t rate);
int32_t frame_get_rate();
int32_t frame_period();

void frame_timer_reset();
bool frame_is_due();
// How long until the next update is due (0 when it is due now, or when
// updates do not wait): an idle loop sleeps this long instead of spinning.
int32_t frame_ticks_until_due();
// One due step has run (once per step, however many updates it ran).
void frame_done();
bool frame_should_draw();
// Called after a frame was drawn.
void frame_clear_count();

void fps_reset();
void fps_sample();  // once per drawn frame
int32_t fps_value();

uint32_t frame_tick_get();
void frame_tick_inc();
