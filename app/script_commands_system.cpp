// Commands of the system and flow block: debug output, numbers, starting
// functions, processes, pause, speed and the automatic save.
#include <cmath>

#include "app/game_play_process.h"
#include "app/game_window.h"
#include "app/script_system.h"
#include "engine/core/error.h"
#include "engine/script/script_sched.h"
#include "engine/script/script_thread.h"
#include "engine/timing/random.h"
#include "engine/util/fixed.h"
#include "game/process_manager.h"

namespace {
constexpr float kPi = 3.14159265358979f;

// The script's text is data, never a format.
void DebugPrint(const char* text) {
  dbg_printf("%s", text);
  dbg_printf("\n");
}

// Bounds in either order; the span is counted in 64 bits so that extreme
// bounds do not overflow, and a span past 32 bits draws from the widest.
int32_t Random(int32_t a, int32_t b) {
  const int64_t low = a < b ? a : b, high = a < b ? b : a;
  const uint64_t span = static_cast<uint64_t>(high - low) + 1;
  const uint32_t n = span > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(span);
  return static_cast<int32_t>(low + static_cast<int64_t>(rand_range(n)));
}

template <int N>
ScriptResult StartFunction(CScriptThread* thread, const ScriptArg* args, int32_t count) {
  const char* name = count > 0 ? args[0].Str() : "";
  int32_t values[N] = {};
  for (int32_t i = 0; i < N; ++i) values[i] = i + 1 < count ? args[i + 1].Int() : 0;
  const int32_t owner = thread ? thread->owner : 0;
  return ScriptResult::Int(scr_call_by_name(owner, name, values, N));
}

float Sin(float angle) { return std::sin(angle * kPi / 128.0f); }
float Cos(float angle) { return std::cos(angle * kPi / 128.0f); }
int32_t FixedMul(int32_t a, int32_t b) { return fixed_mul(a, b); }
int32_t FixedDiv(int32_t a, int32_t b) { return fixed_div(a, b); }

// A process switch is a request the main loop carries out after the update,
// when no script runs any more; numbers outside 0 to 5 ask for nothing.
int32_t SetProcess(int32_t n) {
  if (n < 0 || n > 5) return 0;
  CProcessManager* pm = GetProcessManager();
  return pm && pm->SetProcess(n) ? 1 : 0;
}

void TogglePause() {
  if (CGameWnd* wnd = GetGameWnd()) wnd->TogglePause();
}

int32_t GameOver() { return SetProcess(4); }

// A speed of 0 would run no update at all, and the game would stand still
// for good.
void SetGameSpeed(int32_t n) {
  if (CGameWnd* wnd = GetGameWnd()) wnd->SetGameSpeed(n < 1 ? 1 : n);
}

int32_t StaffRoll() { return SetProcess(5); }

// The save writes the script state with the running thread in it: it is
// done at the update's safe point, after the thread has stopped.
void AutoSave() {
  game_defer([] {
    if (g_gamePlayProcess) g_gamePlayProcess->AutoSave();
  });
}
}  // namespace

void RegisterSystemCommands() {
  scr_register_native(1, scr_native<&DebugPrint>);
  scr_register_native(2, scr_native<&Random>);
  scr_register_native(3, StartFunction<5>);
  scr_register_native(4, StartFunction<6>);
  scr_register_native(5, StartFunction<7>);
  scr_register_native(6, StartFunction<8>);
  scr_register_native(7, StartFunction<9>);
  scr_register_native(8, StartFunction<10>);
  scr_register_native(9, scr_native<&Sin>);
  scr_register_native(10, scr_native<&Cos>);
  scr_register_native(11, scr_native<&FixedMul>);
  scr_register_native(12, scr_native<&FixedDiv>);
  scr_register_native(18, scr_native<&SetProcess>);
  scr_register_native(21, scr_native<&TogglePause>);
  scr_register_native(71, scr_native<&GameOver>);
  scr_register_native(88, scr_native<&SetGameSpeed>);
  scr_register_native(90, scr_native<&StaffRoll>);
  scr_register_native(91, scr_native<&AutoSave>);
}
