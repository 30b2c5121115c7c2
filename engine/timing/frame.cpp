#include "engine/timing/frame.h"

#include <cstring>

namespace {
int32_t s_mode = FRAME_MODE_WAIT | FRAME_MODE_SKIP;
int32_t s_rate = 60;
int32_t s_owed = 0;
int32_t s_lastTick = 0;
int32_t s_updatesSinceDraw = 0;
uint32_t s_updateCounter = 0;

constexpr int kFpsRing = 30;
int32_t s_fpsRing[kFpsRing] = {};
int s_fpsIndex = 0;

int32_t period() { return 1024 / s_rate; }

// Brings owed time up to date. Time that runs backwards (the millisecond
// count wrapping after 49 days moves the tick count back by a large step) is
// counted as no time, so the loop never stalls waiting to pay it back.
void catch_up_owed() {
  const int32_t now = time_ticks();
  int32_t elapsed = tick_diff(now, s_lastTick);
  if (elapsed < 0) elapsed = 0;
  s_owed = static_cast<int32_t>(static_cast<uint32_t>(s_owed) +
                                static_cast<uint32_t>(elapsed));
  s_lastTick = now;
}

bool waits_for_period() { return s_mode == 1 || s_mode == 3; }
bool may_skip_draw() { return s_mode == 2 || s_mode == 3; }
}  // namespace

void frame_set_mode(int32_t mode) { s_mode = mode; }

void frame_set_rate(int32_t rate) {
  if (rate >= 1) s_rate = rate;
}

int32_t frame_get_rate() { return s_rate; }
int32_t frame_period() { return period(); }

void frame_timer_reset() {
  s_owed = 0;
  s_lastTick = time_ticks();
}

bool frame_is_due() {
  if (!waits_for_period()) return true;
  catch_up_owed();
  return s_owed >= period();
}

int32_t frame_ticks_until_due() {
  if (!waits_for_period()) return 0;
  catch_up_owed();
  return s_owed >= period() ? 0 : period() - s_owed;
}

void frame_done() {
  ++s_updatesSinceDraw;
  catch_up_owed();
  s_owed -= period();
  catch_up_owed();
  const int32_t cap = kFrameMaxCatchUp * period();
  if (s_owed > cap) s_owed = cap;  // the rest is dropped
}

bool frame_should_draw() {
  // Never draw the same state twice.
  if (s_updatesSinceDraw == 0) return false;
  if (may_skip_draw()) {
    catch_up_owed();
    if (s_owed >= period() && s_updatesSinceDraw < kFrameMaxCatchUp)
      return false;
  }
  return true;
}

void frame_clear_count() { s_updatesSinceDraw = 0; }

void fps_reset() {
  memset(s_fpsRing, 0, sizeof s_fpsRing);
  s_fpsIndex = 0;
}

void fps_sample() {
  s_fpsRing[s_fpsIndex] = time_ticks();
  s_fpsIndex = (s_fpsIndex + 1) % kFpsRing;
}

int32_t fps_value() {
  const int32_t oldest = s_fpsRing[s_fpsIndex];
  const int32_t newest = s_fpsRing[(s_fpsIndex + kFpsRing - 1) % kFpsRing];
  if (oldest == 0) return 0;  // fewer than 30 samples so far
  const int32_t span = tick_diff(newest, oldest);
  if (span <= 0) return 0;
  return (kFpsRing - 1) * 1024 / span;
}

uint32_t frame_tick_get() { return s_updateCounter; }
void frame_tick_inc() { ++s_updateCounter; }
