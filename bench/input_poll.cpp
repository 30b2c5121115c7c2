// One input poll with the game's handler (mouse with a held button, so the
// repeat clock runs, and the twelve game keys), and the pacing queries of one
// idle pass of the main loop, each beside a plain read of the millisecond
// clock, which both make at least once.
#include <benchmark/benchmark.h>

#include "engine/input/input.h"
#include "engine/platform/clock.h"
#include "engine/platform/input_os.h"
#include "engine/timing/frame.h"

namespace {

void BM_InputPollGameHandler(benchmark::State& state) {
  os_input_set_client_size(1280, 960);
  mouse_init();
  InstallGameInputHandler();
  input_set_repeat_times(200, 200);
  mouse_on_message(0x1, 300 | 200 << 16);
  kbd_key_down(1u | 72u << 16 | 1u << 24);
  kbd_update();
  for (auto _ : state) {
    input_poll();
    benchmark::DoNotOptimize(input_state()->mouseBits);
  }
  state.SetLabel("engine");
}

void BM_PacingIdlePass(benchmark::State& state) {
  frame_set_mode(FRAME_MODE_WAIT | FRAME_MODE_SKIP);
  frame_set_rate(60);
  frame_timer_reset();
  for (auto _ : state) {
    bool due = frame_is_due();
    if (due) frame_done();
    bool draw = frame_should_draw();
    if (draw) frame_clear_count();
    benchmark::DoNotOptimize(due);
    benchmark::DoNotOptimize(draw);
  }
  state.SetLabel("engine");
}

void BM_ReferenceClockRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(os_tick_count());
  state.SetLabel("reference");
}

}  // namespace

BENCHMARK(BM_InputPollGameHandler);
BENCHMARK(BM_PacingIdlePass);
BENCHMARK(BM_ReferenceClockRead);
