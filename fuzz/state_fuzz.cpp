// The script state image: scr_load_state over a loaded module (the one in
// fuzz/support/state_module.h), as loading a saved game does; then every
// restored thread runs for a bounded number of steps and the state is saved
// again, so that whatever an image restores is used, not only parsed.
#include <cstdint>
#include <vector>

#include "engine/files/pak.h"
#include "engine/platform/clock.h"
#include "engine/script/script_module.h"
#include "engine/script/script_sched.h"
#include "engine/script/script_state.h"
#include "engine/script/script_thread.h"
#include "engine/script/script_value.h"
#include "fuzz/support/fuzz_env.h"
#include "fuzz/support/state_module.h"
#include "tools/soasm/soasm.h"

namespace {

constexpr int32_t kSteps = 2000;
std::vector<uint8_t> g_module;
volatile uint32_t g_sink;

void run_bounded(CScriptThread* t) {
  t->previous = g_scriptCurrentThread;
  g_scriptCurrentThread = t;
  ++t->runDepth;
  int r = t->CheckWait() ? 0 : 1;
  for (int32_t i = 0; r == 1 && i < kSteps; ++i) r = t->Step();
  --t->runDepth;
  g_scriptCurrentThread = t->previous;
  if (t->killed) delete t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  os_clock_set_manual(true);
  soasm::AsmResult a = soasm::assemble(fuzz::kStateModuleSource);
  if (!a.ok) return 1;
  g_module = a.image;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  fuzz::put_file(fuzz::kStateModuleName, g_module.data(), g_module.size());
  os_clock_set(5000);
  scr_set_open_hook(file_open);
  scr_set_read_hook(file_read);
  scr_set_write_hook(file_write);
  scr_set_seek_hook(file_seek);
  scr_set_close_hook(file_close);
  scr_init();
  scr_load_module(fuzz::kStateModuleName);
  if (scr_load_state(data, size)) {
    std::vector<int32_t> ids;
    for (CScriptThread* t : g_scriptRunList)
      if (ids.size() < 64) ids.push_back(t->id);
    for (int32_t id : ids)
      if (CScriptThread* t = scr_get_thread(id)) run_bounded(t);
    uint32_t saved = 0;
    scr_save_state([&saved](const uint8_t*, uint32_t n) { saved = n; });
    g_sink = saved;
  }
  scr_kill_all_threads();
  scr_shutdown();
  if (scr_string_live_count() != 0) fuzz::guard_broken("script strings outlive the script machine");
  return 0;
}
