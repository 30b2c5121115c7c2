// Compiled script modules: loaded through the module loader from a file, as
// the game loads them, then every function started as a thread and run for
// a bounded number of steps (its waits honoured on a hand-stepped clock), so
// corrupt code faults out of its thread instead of reaching past the module.
// A few natives take part: one that reads every argument, including text,
// and gives a result of each kind, and two that make the thread wait.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/files/pak.h"
#include "engine/platform/clock.h"
#include "engine/script/script_module.h"
#include "engine/script/script_native.h"
#include "engine/script/script_sched.h"
#include "engine/script/script_thread.h"
#include "engine/script/script_value.h"
#include "fuzz/support/fuzz_env.h"

namespace {

constexpr int32_t kMaxFunctions = 24;
constexpr int32_t kStepsPerFunction = 3000;
constexpr int32_t kMaxRounds = 24;
// A script may spawn threads without end, each with a stack of up to 65536
// values; like the step budget, this bounds the work and memory of one input.
constexpr size_t kMaxLiveThreads = 512;
constexpr int64_t kMaxSpawnedSlots = int64_t{1} << 18;
// Stack values the threads of this input began with, plus what the threads
// run here grew their stacks to: 68 threads each reserving ~46000 locals once
// took 1.7 s of allocation.
int64_t g_spawnedSlots = 0;

// Counts the threads a step appended to the run list; false once the input
// has started more threads or stack than one input may.
bool within_budget(size_t* seen) {
  const size_t n = g_scriptRunList.size();
  for (size_t i = *seen; i < n; ++i) g_spawnedSlots += g_scriptRunList[i]->count;
  *seen = n;
  return n < kMaxLiveThreads && g_spawnedSlots < kMaxSpawnedSlots;
}

ScriptResult reader_native(CScriptThread*, const ScriptArg* args, int32_t count) {
  static std::string text;
  text.clear();
  uint32_t word = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (args[i].text) text += args[i].text;
    else word += args[i].word;
  }
  text.resize(text.size() < 64 ? text.size() : 64);
  return ScriptResult{word + static_cast<uint32_t>(count), text.c_str()};
}

ScriptResult wait_ticks_native(CScriptThread*, const ScriptArg* args, int32_t count) {
  scr_wait(SCRIPT_WAIT_TICKS, 1, {ScriptWaitValue::Int(count > 0 ? args[0].Int() & 0xFF : 1)});
  return ScriptResult::None();
}

ScriptResult wait_function_native(CScriptThread*, const ScriptArg* args, int32_t count) {
  scr_wait_function_end(count > 0 ? args[0].Str() : "");
  return ScriptResult::None();
}

// Runs one thread as the scheduler would, but stepwise, so a loop that never
// yields still ends. The bookkeeping matches the scheduler's: the thread is
// the current one while it runs and is only deleted after its run returns.
void run_bounded(int32_t id) {
  CScriptThread* t = scr_get_thread(id);
  if (!t) return;
  int32_t steps = 0;
  bool ended = false;
  for (int32_t round = 0; round < kMaxRounds && !ended && steps < kStepsPerFunction; ++round) {
    t->previous = g_scriptCurrentThread;
    g_scriptCurrentThread = t;
    g_scriptGlobals[0] = static_cast<uint32_t>(t->owner);
    ++t->runDepth;
    int r = t->CheckWait() ? 0 : 1;
    size_t seen = g_scriptRunList.size();
    int32_t peak = t->count;
    while (r == 1 && steps < kStepsPerFunction && within_budget(&seen)) {
      r = t->Step();
      ++steps;
      if (t->count > peak) {
        g_spawnedSlots += t->count - peak;
        peak = t->count;
      }
    }
    --t->runDepth;
    g_scriptCurrentThread = t->previous;
    if (t->killed) {
      delete t;
      return;
    }
    ended = r == -1;
    os_clock_advance(20);
  }
  if (ended) {
    scr_kill_thread(id);
    scr_delete_thread(id);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  os_clock_set_manual(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  fuzz::put_file("SCRIPT\\FUZZ.SO", data, size);
  os_clock_set(1000);
  // Modules are read through the file layer, so that data names and archive
  // members resolve as they do for every other loader.
  scr_set_open_hook(file_open);
  scr_set_read_hook(file_read);
  scr_set_write_hook(file_write);
  scr_set_seek_hook(file_seek);
  scr_set_close_hook(file_close);
  scr_init();
  for (int32_t i = 0; i < 16; ++i) scr_register_native(i, reader_native);
  scr_register_native(16, wait_ticks_native);
  scr_register_native(17, wait_function_native);

  g_spawnedSlots = 0;
  int32_t slot = scr_load_module("script\\fuzz.so");
  if (slot >= 0 && g_scriptModules[slot]) {
    CScriptModule* m = g_scriptModules[slot];
    int32_t n = m->FunctionCount() < kMaxFunctions ? m->FunctionCount() : kMaxFunctions;
    for (int32_t i = 0; i < m->StringCount() && i < 64; ++i) m->GetString(i);
    m->GetString(-1);
    m->GetString(m->StringCount());
    for (int32_t i = 0; i < n && g_scriptModules[slot] == m; ++i) {
      const int32_t args[] = {1, -1, 0x7FFFFFFF, INT32_MIN, 0, 3};
      int32_t id = scr_call_by_name(1, m->Function(i).name, args, 6);
      if (id > 0) run_bounded(id);
    }
    // Threads the code spawned, and the ones still waiting, get their turn too.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<int32_t> ids;
      for (CScriptThread* t : g_scriptRunList)
        if (ids.size() < 32) ids.push_back(t->id);
      for (int32_t id : ids) run_bounded(id);
    }
    scr_find_function("no such function", nullptr);
  }
  scr_kill_all_threads();
  scr_shutdown();
  for (int32_t i = 0; i < 18; ++i) scr_register_native(i, nullptr);
  // Strings a thread held must all be given back when the machine stops.
  if (scr_string_live_count() != 0) {
    std::fprintf(stderr, "fuzz: %zu script strings outlive the script machine\n", scr_string_live_count());
    std::abort();
  }
  return 0;
}
