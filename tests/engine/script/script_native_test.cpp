#include <bit>

#include "tests/engine/script/script_test_util.h"

using namespace script_test;

namespace {

struct Seen {
  int32_t i = 0;
  float f = 0;
  std::string s;
  bool sNull = true;
  int32_t j = 0;
  int calls = 0;
} g_seen;

int32_t four(int32_t i, float f, const char* s, int32_t j) {
  g_seen.i = i;
  g_seen.f = f;
  g_seen.sNull = s == nullptr;
  g_seen.s = s ? s : "";
  g_seen.j = j;
  ++g_seen.calls;
  return i * 10 + j;
}
float half(float f) { return f / 2; }
const char* shout(const char* s) {
  static std::string buf;
  buf = std::string(s) + "!";
  return buf.c_str();
}
const char* nothing() { return nullptr; }
int32_t first() { return 1; }
int32_t second() { return 2; }
// Returns its argument's own text: the machine must copy it before it
// releases the argument.
ScriptResult echo(CScriptThread*, const ScriptArg* a, int32_t n) {
  return ScriptResult::Text(n > 0 ? a[0].Str() : "");
}

int32_t g_hookCalls = 0;
std::string g_hookText;
// Waits while its count is above 0, counting down; sees a text argument.
int32_t countdown_hook(ScriptWaitCell* cells, int32_t n) {
  ++g_hookCalls;
  if (n != 2) return 0;
  g_hookText = cells[1].text ? cells[1].text : "(null)";
  int32_t c = static_cast<int32_t>(cells[0].word);
  if (c <= 0) return 0;
  cells[0].word = static_cast<uint32_t>(c - 1);
  return 1;
}
ScriptResult wait_countdown(CScriptThread*, const ScriptArg* a, int32_t) {
  scr_wait(3, 2, {ScriptWaitValue::Int(a[0].Int()), ScriptWaitValue::Text("tag")});
  return ScriptResult::None();
}
ScriptResult wait_missing(CScriptThread*, const ScriptArg*, int32_t) {
  scr_wait(3, 2, {});  // both arguments missing: int 0s
  return ScriptResult::None();
}
ScriptResult wait_function(CScriptThread*, const ScriptArg* a, int32_t) {
  scr_wait_function_end(a[0].Str());
  return ScriptResult::None();
}

class NativeTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    g_seen = Seen{};
    g_hookCalls = 0;
    g_hookText.clear();
    scr_register_native(10, scr_native<&four>);
    scr_register_native(11, scr_native<&half>);
    scr_register_native(12, scr_native<&shout>);
    scr_register_native(13, scr_native<&nothing>);
    scr_register_native(14, echo);
    scr_register_native(416, scr_native<&first>);
    scr_register_native(416, scr_native<&second>);
    scr_register_native(20, wait_countdown);
    scr_register_native(21, wait_missing);
    scr_register_native(22, wait_function);
    scr_set_wait_hook(3, countdown_hook);
  }
  // Runs a one-function module to its end; the value it returned.
  ScriptValue Result(const std::string& body) {
    for (int s = 0; s < SCRIPT_MODULE_SLOTS; ++s) scr_unload_module(s);
    EXPECT_EQ(Load("n.so", ".func f 0\n" + body + "\n retv 0\n"), 0);
    CScriptThread* t = Start("f");
    EXPECT_EQ(RunKeep(t), -1);
    ScriptValue v = top(t);
    last_text_ = v.type == SCRIPT_STRING ? scr_string_text(v.value) : "";
    scr_kill_thread(t->id);
    return v;
  }
  std::string last_text_;
};

TEST_F(NativeTest, ArgumentsInScriptOrderWithExactFloatsAndText) {
  ScriptValue v = Result(" push 3\n pushf 0.1\n pushs \"hi\"\n push -4\n native 10, 4, int");
  EXPECT_EQ(v.value, static_cast<uint32_t>(26));
  EXPECT_EQ(g_seen.i, 3);
  EXPECT_EQ(std::bit_cast<uint32_t>(g_seen.f), std::bit_cast<uint32_t>(0.1f));
  EXPECT_EQ(g_seen.s, "hi");
  EXPECT_EQ(g_seen.j, -4);
  // An empty string and a missing argument both arrive as "" and 0.
  Result(" push 1\n pushf 2\n pushs \"\"\n native 10, 3, int");
  EXPECT_FALSE(g_seen.sNull);
  EXPECT_EQ(g_seen.s, "");
  EXPECT_EQ(g_seen.j, 0);
  // A number where text is expected gives "", never null.
  Result(" push 1\n pushf 2\n push 77\n push 1\n native 10, 4, int");
  EXPECT_FALSE(g_seen.sNull);
  EXPECT_EQ(g_seen.s, "");
}

TEST_F(NativeTest, ResultTypes) {
  EXPECT_EQ(Result(" pushf 3\n native 11, 1, float").value, std::bit_cast<uint32_t>(1.5f));
  ScriptValue s = Result(" pushs \"go\"\n native 12, 1, str");
  EXPECT_EQ(s.type, SCRIPT_STRING);
  EXPECT_EQ(last_text_, "go!");
  s = Result(" native 13, 0, str");
  EXPECT_EQ(s.type, SCRIPT_STRING);
  EXPECT_EQ(last_text_, "");
  Result(" pushs \"own text\"\n native 14, 1, str");
  EXPECT_EQ(last_text_, "own text");
  // Result type 0 (and unknown ones) push nothing.
  EXPECT_EQ(Result(" push 5\n push 1\n pushf 0\n pushs \"x\"\n push 2\n native 10, 4, none").value, 5u);
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(Result(" push 5\n native 416, 0, 7").value, 5u);
  // The later registration wins.
  EXPECT_EQ(Result(" native 416, 0, int").value, 2u);
}

TEST_F(NativeTest, EmptyNativesDoNothingAndGiveZeroOrEmpty) {
  EXPECT_EQ(Result(" push 1\n push 2\n native 99, 2, int").value, 0u);
  EXPECT_EQ(Result(" native 5000, 0, int").value, 0u);
  EXPECT_EQ(Result(" native -1, 0, float").value, 0u);
  ScriptValue s = Result(" native 1023, 0, str");
  EXPECT_EQ(s.type, SCRIPT_STRING);
  EXPECT_EQ(last_text_, "");
  EXPECT_EQ(scr_get_native(2000), scr_get_native(99));
}

// A call site claiming more arguments than the stack holds is bad code: the
// thread ends there, its strings are given back and the native never runs.
TEST_F(NativeTest, CallClaimingMoreArgumentsThanPushedEndsTheThread) {
  ASSERT_EQ(Load("w.so", ".func W 0\n pushs \"x\"\n push 1\n native 10, 65535, int\n push 1\n stg 7\n ret 0\n"),
            0);
  int32_t id = scr_call_by_name(0, "W", {});
  EXPECT_EQ(scr_run_thread(id), -1);
  EXPECT_FALSE(scr_thread_exists(id));
  EXPECT_EQ(g_seen.calls, 0);
  EXPECT_EQ(g_scriptGlobals[7], 0u);
}

TEST_F(NativeTest, HookSeesChangedIntsAndItsText) {
  ASSERT_EQ(Load("w.so", ".func W 0\n push 2\n native 20, 1, 0\n push 1\n stg 7\n ret 0\n"), 0);
  int32_t id = scr_call_by_name(0, "W", {});
  scr_tick();  // 2 -> 1, held
  CScriptThread* t = scr_get_thread(id);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->waitHook, 3);
  EXPECT_EQ(t->waitArgCount, 2);
  ASSERT_GE(t->count, 2);
  EXPECT_EQ(t->stack[t->count - 2].value, 1u);  // the hook's change was kept
  EXPECT_EQ(scr_string_text(t->stack[t->count - 1].value), "tag");
  scr_tick();  // 1 -> 0, held
  EXPECT_EQ(g_scriptGlobals[7], 0u);
  scr_tick();  // 0: free, runs on
  EXPECT_EQ(g_scriptGlobals[7], 1u);
  EXPECT_FALSE(scr_thread_exists(id));
  EXPECT_EQ(g_hookCalls, 3);
  EXPECT_EQ(g_hookText, "tag");
}

TEST_F(NativeTest, MissingWaitArgumentsAreZero) {
  ASSERT_EQ(Load("w.so", ".func W 0\n native 21, 0, 0\n push 1\n stg 7\n ret 0\n"), 0);
  int32_t id = scr_call_by_name(0, "W", {});
  EXPECT_EQ(scr_run_thread(id), -1);  // count 0: free at the first test
  EXPECT_EQ(g_hookText, "(null)");  // an int cell carries no text
  EXPECT_EQ(g_scriptGlobals[7], 1u);
}

TEST_F(NativeTest, PausedWaitingThreadIsNotTested) {
  ASSERT_EQ(Load("w.so", ".func W 0\n push 3\n native 20, 1, 0\n ret 0\n"), 0);
  int32_t id = scr_call_by_name(0, "W", {});
  scr_tick();
  EXPECT_EQ(g_hookCalls, 1);
  scr_pause_thread(id, 1);
  scr_tick();
  scr_tick();
  EXPECT_EQ(g_hookCalls, 1);
  CScriptThread* t = scr_get_thread(id);
  EXPECT_EQ(t->stack[t->count - 2].value, 2u);
  scr_pause_thread(id, 0);
  scr_tick();
  EXPECT_EQ(t->stack[t->count - 2].value, 1u);
}

// Sleep n resumes in the n-th pass after the one it slept in.
TEST_F(NativeTest, SleepCountsPasses) {
  ASSERT_EQ(Load("s.so", ".func S 1\n ldl -2\n sleep\n incg 9\n ret 1\n"), 0);
  for (int n : {-2, 0, 1, 3}) {
    SCOPED_TRACE(n);
    g_scriptGlobals[9] = 0;
    scr_call_by_name(0, "S", {n});
    int pass = 0;
    while (g_scriptGlobals[9] == 0 && pass < 10) {
      scr_tick();
      ++pass;
    }
    EXPECT_EQ(pass, n < 1 ? 1 : n + 1);  // counting the pass it slept in
    EXPECT_TRUE(g_scriptRunList.empty());
  }
}

TEST_F(NativeTest, WaitingForFunctions) {
  const char* src =
      ".func Waiter 0\n pushs \"Worker\"\n waitfn\n push 1\n stg 8\n ret 0\n"
      ".func Worker 0\n push 2\n sleep\n ret 0\n"
      ".func SelfWait 0\n pushs \"SelfWait\"\n native 22, 1, 0\n push 1\n stg 9\n ret 0\n"
      ".func Quick 0\n pushs \"Nobody\"\n waitfn\n pushs \"Worker\"\n running\n stg 10\n ret 0\n";
  ASSERT_EQ(Load("f.so", src), 0);
  // Nobody runs "Nobody": released within the same run.
  EXPECT_EQ(scr_run_thread(scr_call_by_name(0, "Quick", {})), -1);
  EXPECT_EQ(g_scriptGlobals[10], 0u);
  scr_call_by_name(0, "Worker", {});
  scr_call_by_name(0, "Waiter", {});
  int32_t self = scr_call_by_name(0, "SelfWait", {});
  EXPECT_EQ(scr_function_running_name("Worker"), 1);
  int pass = 0;
  while (g_scriptGlobals[8] == 0 && pass < 10) {
    scr_tick();
    ++pass;
  }
  EXPECT_EQ(pass, 3);  // the worker ends in the third pass, the waiter with it
  for (int i = 0; i < 5; ++i) scr_tick();
  EXPECT_TRUE(scr_thread_exists(self));  // its own entry keeps it waiting
  EXPECT_EQ(g_scriptGlobals[9], 0u);
}

TEST_F(NativeTest, WaitOutsideAThreadOrOnNoHook) {
  scr_wait(3, 1, {ScriptWaitValue::Int(1)});  // no running thread: ignored
  ASSERT_EQ(Load("w.so", ".func W 0\n push 1\n stg 7\n ret 0\n"), 0);
  CScriptThread* t = Start("W");
  t->waitHook = 50;  // nothing registered there: never held
  t->waitArgCount = 1;
  EXPECT_EQ(scr_run_thread(t->id), -1);
  EXPECT_EQ(g_scriptGlobals[7], 1u);
}

}  // namespace
