// The script interpreter against Lua 5.4 on the same four programs, in the
// same run: an int loop, recursive fib, a string-building loop and a native
// call with four arguments. Each benchmark runs both once a round, the two
// taking turns to go first, and reports the fastest round of each in ns per
// iteration of the script program (sv_ns) and of the Lua program (lua_ns),
// and their ratio (sv / lua; below 1 means the script machine is faster)
// beside its goal: a preemption or a busy neighbour lengthens a round of one
// side, and the fastest round of each is the least disturbed.
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/script/script_module.h"
#include "engine/script/script_native.h"
#include "engine/script/script_sched.h"
#include "tools/soasm/soasm.h"

namespace {

const char* kScript = R"(
.func intloop 1
  reserve 2          ; 1: i, 2: sum
top:
  ldl 1
  ldl -2
  lti
  jz done
  ldl 2
  ldl 1
  addi
  stl 2
  incl 1
  jmp top
done:
  ldl 2
  retv 1

.func fib 1
  ldl -2
  push 2
  lti
  jz rec
  ldl -2
  retv 1
rec:
  ldl -2
  push 1
  subi
  call fib
  ldl -2
  push 2
  subi
  call fib
  addi
  retv 1

.func strloop 1
  reserve 3          ; 1: i, 2: s, 3: total length proxy
top2:
  ldl 1
  ldl -2
  lti
  jz done2
  pushs "item"
  ldl 1
  itos
  concat
  stl 2
  incl 1
  jmp top2
done2:
  ldl 2
  retv 1

.func natloop 1
  reserve 2
top3:
  ldl 1
  ldl -2
  lti
  jz done3
  ldl 1
  push 1
  push 2
  push 3
  native 1, 4, int
  stl 2
  incl 1
  jmp top3
done3:
  ldl 2
  retv 1
)";

const char* kLua = R"(
function intloop(n)
  local i, s = 0, 0
  while i < n do s = s + i; i = i + 1 end
  return s
end
function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
function strloop(n)
  local i, s = 0, ""
  while i < n do s = "item" .. i; i = i + 1 end
  return s
end
function natloop(n)
  local i, r = 0, 0
  local add4 = add4
  while i < n do r = add4(i, 1, 2, 3); i = i + 1 end
  return r
end
)";

std::vector<uint8_t> g_image;
size_t g_pos = 0;
int32_t mem_open(const char*, int32_t) { g_pos = 0; return 1; }
int32_t mem_read(int32_t, void* b, int32_t n) {
  size_t left = g_image.size() - g_pos;
  size_t k = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
  memcpy(b, g_image.data() + g_pos, k);
  g_pos += k;
  return static_cast<int32_t>(k);
}
int32_t mem_seek(int32_t, int32_t off, int32_t origin) {
  g_pos = static_cast<size_t>(origin == 2 ? static_cast<int64_t>(g_image.size()) + off
                                          : origin == 1 ? static_cast<int64_t>(g_pos) + off : off);
  return static_cast<int32_t>(g_pos);
}
int32_t mem_close(int32_t) { return 0; }

int32_t add4(int32_t a, int32_t b, int32_t c, int32_t d) { return a + b + c + d; }
int lua_add4(lua_State* L) {
  lua_Integer s = luaL_checkinteger(L, 1) + luaL_checkinteger(L, 2) + luaL_checkinteger(L, 3) +
                  luaL_checkinteger(L, 4);
  lua_pushinteger(L, s);
  return 1;
}

struct Machines {
  lua_State* L = nullptr;
  void Reload() {
    scr_init();
    soasm::AsmResult r = soasm::assemble(kScript);
    if (!r.ok) {
      fprintf(stderr, "assemble: %s\n", r.error.c_str());
      abort();
    }
    g_image = r.image;
    if (scr_load_module("bench.so") != 0) abort();
    scr_register_native(1, scr_native<&add4>);
  }
  Machines() {
    scr_set_open_hook(mem_open);
    scr_set_read_hook(mem_read);
    scr_set_seek_hook(mem_seek);
    scr_set_close_hook(mem_close);
    Reload();
    L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "add4", lua_add4);
    if (luaL_dostring(L, kLua) != LUA_OK) abort();
  }
};

Machines& machines() {
  static Machines m;
  return m;
}

// Runs a script function to its end; the value it returned.
ScriptValue run_script(const char* fn, int32_t n, std::string* text) {
  int32_t id = scr_call_by_name(0, fn, {n});
  CScriptThread* t = scr_get_thread(id);
  g_scriptCurrentThread = t;
  t->Run();
  g_scriptCurrentThread = nullptr;
  ScriptValue v = t->count ? t->stack[t->count - 1] : ScriptValue{0, 0};
  if (text && v.type == SCRIPT_STRING) *text = scr_string_text(v.value);
  scr_kill_thread(id);
  return v;
}

long long run_lua(const char* fn, int32_t n, std::string* text) {
  lua_State* L = machines().L;
  lua_getglobal(L, fn);
  lua_pushinteger(L, n);
  lua_call(L, 1, 1);
  long long r = 0;
  if (text && lua_type(L, -1) == LUA_TSTRING) *text = lua_tostring(L, -1);
  else r = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return r;
}

using Clock = std::chrono::steady_clock;

void compare(benchmark::State& state, const char* fn, int32_t n, double perRun, double goal) {
  machines();
  // Both give the same answer, or the comparison means nothing.
  std::string a, b;
  ScriptValue v = run_script(fn, n, &a);
  long long lv = run_lua(fn, n, &b);
  if (v.type == SCRIPT_NUMBER && static_cast<int32_t>(v.value) != static_cast<int32_t>(lv)) {
    state.SkipWithError("results differ");
    return;
  }
  if (a != b) {
    state.SkipWithError("string results differ");
    return;
  }
  auto timed = [](auto&& run) {
    const auto t0 = Clock::now();
    run();
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  };
  auto script = [&] { benchmark::DoNotOptimize(run_script(fn, n, nullptr)); };
  auto lua = [&] { benchmark::DoNotOptimize(run_lua(fn, n, nullptr)); };
  double svNs = 0, luaNs = 0;  // the fastest round of each
  int64_t rounds = 0;
  for (auto _ : state) {
    double sv, lu;
    if (rounds % 2 == 0) {
      sv = timed(script);
      lu = timed(lua);
    } else {
      lu = timed(lua);
      sv = timed(script);
    }
    svNs = rounds == 0 ? sv : std::min(svNs, sv);
    luaNs = rounds == 0 ? lu : std::min(luaNs, lu);
    ++rounds;
  }
  state.counters["sv_ns"] = svNs / perRun;
  state.counters["lua_ns"] = luaNs / perRun;
  state.counters["ratio"] = luaNs > 0 ? svNs / luaNs : 0;
  if (goal > 0) state.counters["goal"] = goal;
  state.counters["rounds"] = static_cast<double>(rounds);
}

// Rounds of some tens of milliseconds a side, so that a second holds dozens
// of them. fib(27) makes 317811 calls; its figures are per call. The goals:
// the int loop and fib no slower than Lua, the string loop at most twice its
// time; the native call has none.
void BM_IntLoop(benchmark::State& s) { compare(s, "intloop", 2000000, 2e6, 1); }
void BM_Fib27(benchmark::State& s) { compare(s, "fib", 27, 317811.0, 1); }
void BM_StringLoop(benchmark::State& s) { compare(s, "strloop", 200000, 2e5, 2); }
void BM_Native4(benchmark::State& s) { compare(s, "natloop", 500000, 5e5, 0); }

// One scheduler pass over 1000 sleeping threads and 1000 threads waiting on a
// game-style hook: the cost of holding threads, in ns per thread visited.
int32_t hold_hook(ScriptWaitCell*, int32_t) { return 1; }
ScriptResult wait_flag(CScriptThread*, const ScriptArg* a, int32_t) {
  scr_wait(1, 1, {ScriptWaitValue::Int(a[0].Int())});
  return ScriptResult::None();
}

const char* kHeld = R"(
.func Sleeps 0
top:
  push 1000000000
  sleep
  jmp top
.func Waits 0
top2:
  push 5
  native 2, 1, 0
  jmp top2
)";

void BM_TickHeld(benchmark::State& state) {
  machines();
  scr_init();  // a system of its own
  g_image = soasm::assemble(kHeld).image;
  if (scr_load_module("held.so") != 0) abort();
  scr_set_wait_hook(1, hold_hook);
  scr_register_native(2, wait_flag);
  for (int i = 0; i < 1000; ++i) {
    scr_call_by_name(0, "Sleeps", {});
    scr_call_by_name(0, "Waits", {});
  }
  scr_tick();  // all of them now held
  double ns = 0;
  int64_t passes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    scr_tick();
    ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    ++passes;
  }
  state.counters["ns_per_thread"] = ns / (2000.0 * static_cast<double>(passes));
  scr_shutdown();
  machines().Reload();
}

BENCHMARK(BM_IntLoop)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Fib27)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StringLoop)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Native4)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TickHeld)->Unit(benchmark::kMicrosecond);

}  // namespace
