#include "engine/script/script_state.h"

#include <bit>

#include "tests/engine/script/script_test_util.h"

using namespace script_test;

namespace {

std::vector<uint8_t> save() {
  std::vector<uint8_t> image;
  int calls = 0;
  scr_save_state([&](const uint8_t* p, uint32_t n) {
    image.assign(p, p + n);
    ++calls;
  });
  EXPECT_EQ(calls, 1);
  return image;
}

int32_t g_waitLeft = 0;
// Hook 2: waits while its count is above 0, counting down.
int32_t countdown(ScriptWaitCell* cells, int32_t n) {
  if (n < 1 || static_cast<int32_t>(cells[0].word) <= 0) return 0;
  cells[0].word -= 1;
  g_waitLeft = static_cast<int32_t>(cells[0].word);
  return 1;
}
ScriptResult wait_named(CScriptThread*, const ScriptArg* a, int32_t) {
  scr_wait(2, 2, {ScriptWaitValue::Int(a[0].Int()), ScriptWaitValue::Text("door")});
  return ScriptResult::None();
}

// Version 1 of the story module; version 2 below moves one function and
// shrinks the variables.
const char* kStoryV1 =
    ".vars 4\n"
    ".func Sleeper 1\n"  // sleeps inside a called function, then stores its sum
    " push 3\n call Nap\n ldl -2\n addi\n stm 0\n ret 1\n"
    ".func Nap 1\n reserve 1\n pushs \"local text\"\n stl 1\n ldl -2\n sleep\n ldl -2\n retv 1\n"
    ".func Paused 0\n push 1\n sleep\n push 1\n stm 1\n ret 0\n"
    ".func Waiter 0\n push 2\n native 30, 1, 0\n push 7\n stm 2\n ret 0\n"
    ".func Setup 0\n pushs \"module text\"\n stm 3\n pushf 1.1\n stm 2\n pushs \"\"\n stm 1\n ret 0\n";
const char* kStoryV2 =
    ".vars 2\n"
    ".func Sleeper 1\n"
    " push 3\n call Nap\n ldl -2\n addi\n stm 0\n ret 1\n"
    ".func Nap 1\n reserve 1\n pushs \"local text\"\n stl 1\n ldl -2\n sleep\n ldl -2\n retv 1\n nop\n"
    ".func Paused 0\n push 1\n sleep\n push 1\n stm 1\n ret 0\n"  // from here on one word later
    ".func Waiter 0\n push 2\n native 30, 1, 0\n push 7\n stm 2\n ret 0\n"
    ".func Setup 0\n ret 0\n";

class StateTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    scr_register_native(30, wait_named);
    scr_set_wait_hook(2, countdown);
  }
  // A state with every kind of thing the image holds.
  void BuildRichState() {
    files()["other.so"] = assemble(".func Idle 0\ntop: push 1\n sleep\n jmp top\n");
    ASSERT_EQ(scr_load_module_at("other.so", 3), 3);
    ASSERT_EQ(Load("story.so", kStoryV1), 0);
    EXPECT_EQ(scr_run_thread(scr_call_by_name(0, "Setup", {})), -1);
    scr_call_by_name(11, "Sleeper", {4});    // id 1
    scr_call_by_name(0, "Paused", {});       // id 2
    scr_call_by_name(12, "Waiter", {});      // id 3
    scr_call_by_name(0, "Idle", {});         // id 4, from slot 3
    scr_tick();
    scr_pause_thread(2, 1);
    g_scriptGlobals[20] = 0x12345678;
  }
};

TEST_F(StateTest, EmptySystemIsTheHeaderAlone) {
  std::vector<uint8_t> img = save();
  ASSERT_EQ(img.size(), 320u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(img.data())), "VornC Save");
  for (int i = 10; i < 16; ++i) EXPECT_EQ(img[i], 0);
  EXPECT_EQ(get32(img, 16), 0x10000u);
  for (uint32_t off = 288; off < 320; off += 8) {
    EXPECT_EQ(get32(img, off), 0u);
    EXPECT_EQ(get32(img, off + 4), 320u);
  }
  ASSERT_TRUE(scr_load_state(img.data(), img.size()));
  EXPECT_EQ(save(), img);
}

// One module with one string variable and one thread, checked byte by byte.
TEST_F(StateTest, SmallImageLayout) {
  ASSERT_EQ(Load("a.so", ".func Init 0\n pushs \"xy\"\n stm 0\n.func Main 2\n push 3\n sleep\n ret 2\n"), 0);
  ASSERT_EQ(scr_run_thread(scr_call_by_name(0, "Init", {})), 0);  // runs into Main's code and sleeps
  scr_kill_all_threads();
  scr_call_by_name(6, "Main", {8, 9});
  scr_tick();
  g_scriptGlobals[1] = 77;
  std::vector<uint8_t> img = save();
  // Header
  EXPECT_EQ(get32(img, 32 + 4), 77u);
  EXPECT_EQ(get32(img, 288), 1u);
  EXPECT_EQ(get32(img, 292), 320u);
  EXPECT_EQ(get32(img, 296), 1u);
  EXPECT_EQ(get32(img, 300), 336u);
  EXPECT_EQ(get32(img, 304), 1u + 5u);  // one variable, five stack slots
  EXPECT_EQ(get32(img, 308), 388u);
  EXPECT_EQ(get32(img, 312), 3u);  // module name, "xy", function name
  EXPECT_EQ(get32(img, 316), 388u + 48u);
  // Module record
  EXPECT_EQ(get32(img, 320), 0u);
  EXPECT_EQ(get32(img, 324), 0u);
  EXPECT_EQ(get32(img, 328), 1u);
  EXPECT_EQ(get32(img, 332), 0u);
  // Thread record
  const uint32_t mainCode = g_scriptModules[0]->FindFunction("Main")->codeOffset;
  const uint32_t want[13] = {2, 1, mainCode, 12, 3, 5, 0, 1, 32, 6, 80, 1, 0};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(get32(img, 336 + 4 * i), want[i]) << "word " << i;
  // Values: the string variable, then 8, 9, saved pc 0, saved frame 0, sleep count 2.
  EXPECT_EQ(get32(img, 388), 1u);
  EXPECT_EQ(get32(img, 392), 0x10002u);
  const uint32_t stack[5] = {8, 9, 0, 0, 2};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(get32(img, 396 + 8 * i), stack[i]);
    EXPECT_EQ(get32(img, 400 + 8 * i), 0u);
  }
  // Strings
  EXPECT_EQ(get32(img, 436), 448u);
  EXPECT_EQ(get32(img, 440), 453u);
  EXPECT_EQ(get32(img, 444), 456u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(img.data() + 448)), "a.so");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(img.data() + 453)), "xy");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(img.data() + 456)), "Main");
  EXPECT_EQ(img.size(), 461u);
}

TEST_F(StateTest, SaveLoadSaveIsByteIdenticalAndRunsOn) {
  BuildRichState();
  std::vector<uint8_t> first = save();
  ASSERT_TRUE(scr_load_state(first.data(), first.size()));
  EXPECT_EQ(save(), first);
  ASSERT_TRUE(scr_load_state(first.data(), first.size()));  // twice in a row: the same
  EXPECT_EQ(save(), first);

  // What came back: module slots, variables of every kind, threads in order.
  ASSERT_NE(g_scriptModules[0], nullptr);
  ASSERT_NE(g_scriptModules[3], nullptr);
  ScriptValue* v = g_scriptModules[0]->Vars();
  EXPECT_EQ(v[1].type, SCRIPT_STRING);  // the empty string stays a string
  EXPECT_EQ(scr_string_text(v[1].value), "");
  EXPECT_EQ(v[2].value, std::bit_cast<uint32_t>(1.1f));
  EXPECT_EQ(v[2].type, SCRIPT_NUMBER);
  EXPECT_EQ(scr_string_text(v[3].value), "module text");
  EXPECT_EQ(g_scriptGlobals[20], 0x12345678u);
  ASSERT_EQ(g_scriptRunList.size(), 4u);
  const int32_t ids[4] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g_scriptRunList[i]->id, ids[i]);
  EXPECT_EQ(scr_get_thread(1)->owner, 11);
  EXPECT_EQ(scr_get_thread(2)->flags, 1u);  // still paused
  EXPECT_EQ(scr_get_thread(3)->waitHook, 2);
  EXPECT_EQ(scr_get_thread(4)->moduleSlot, 3);

  // The sleeper slept 3 in the pass before the save: it wakes in the third
  // pass after it.
  for (int pass = 0; pass < 2; ++pass) scr_tick();
  EXPECT_EQ(v[0].value, 0u);
  scr_tick();
  EXPECT_EQ(v[0].value, 7u);  // 3 + 4, back through the nested frame
  EXPECT_FALSE(scr_thread_exists(1));
  EXPECT_EQ(v[2].value, 7u);  // the waiter's count ran out too
  EXPECT_TRUE(scr_thread_exists(2));
  scr_pause_thread(2, 0);
  scr_tick();
  scr_tick();
  EXPECT_EQ(v[1].value, 1u);
}

TEST_F(StateTest, ChangedModulesDropWhatNoLongerFits) {
  BuildRichState();
  std::vector<uint8_t> img = save();
  files()["story.so"] = assemble(kStoryV2);
  files().erase("other.so");
  ASSERT_TRUE(scr_load_state(img.data(), img.size()));
  // The slot of the missing module is empty; its thread is gone.
  EXPECT_EQ(g_scriptModules[3], nullptr);
  EXPECT_FALSE(scr_thread_exists(4));
  // Sleeper kept its code offset: restored whole. Paused moved: dropped.
  // Waiter moved (the functions before it grew): dropped.
  EXPECT_TRUE(scr_thread_exists(1));
  EXPECT_FALSE(scr_thread_exists(2));
  EXPECT_FALSE(scr_thread_exists(3));
  ASSERT_EQ(g_scriptRunList.size(), 1u);
  // Two variables now: the first two recorded ones are kept.
  CScriptModule* m = g_scriptModules[0];
  ASSERT_EQ(m->VarCount(), 2);
  EXPECT_EQ(m->Vars()[1].type, SCRIPT_STRING);

  // Back to version 1 with more variables than recorded: the rest are 0.
  scr_shutdown();
  scr_init();
  files()["story.so"] = assemble(std::string(".vars 6\n") + (kStoryV1 + 8));
  files()["other.so"] = assemble(".func Idle 0\ntop: push 1\n sleep\n jmp top\n");
  ASSERT_TRUE(scr_load_state(img.data(), img.size()));
  EXPECT_EQ(g_scriptModules[0]->VarCount(), 6);
  EXPECT_EQ(scr_string_text(g_scriptModules[0]->Vars()[3].value), "module text");
  EXPECT_EQ(g_scriptModules[0]->Vars()[5].value, 0u);
  EXPECT_EQ(g_scriptRunList.size(), 4u);
}

// A thread is found by name, lowest slot first: another module of the image
// with the same function at the same offset takes over the thread of a
// module that is missing.
TEST_F(StateTest, ThreadsRebindByName) {
  files()["a.so"] = assemble(".func Other 0\n ret 0\n");
  files()["b.so"] = assemble(".func Idle 0\ntop: push 1\n sleep\n jmp top\n");
  ASSERT_EQ(scr_load_module_at("a.so", 0), 0);
  ASSERT_EQ(scr_load_module_at("b.so", 5), 5);
  scr_call_by_name(0, "Idle", {});
  scr_tick();
  std::vector<uint8_t> img = save();
  files().erase("b.so");
  files()["a.so"] = assemble(".func Idle 0\ntop: push 1\n sleep\n jmp top\n.func Other 0\n ret 0\n");
  ASSERT_TRUE(scr_load_state(img.data(), img.size()));
  EXPECT_EQ(g_scriptModules[5], nullptr);
  ASSERT_EQ(g_scriptRunList.size(), 1u);
  EXPECT_EQ(g_scriptRunList[0]->moduleSlot, 0);
  scr_tick();  // runs on in its new module
  EXPECT_EQ(g_scriptRunList.size(), 1u);
  // Moved by one word: dropped.
  files()["a.so"] = assemble(".func Other 0\n ret 0\n.func Idle 0\ntop: push 1\n sleep\n jmp top\n");
  ASSERT_TRUE(scr_load_state(img.data(), img.size()));
  EXPECT_TRUE(g_scriptRunList.empty());
}

TEST_F(StateTest, BrokenImagesAreRefusedAndChangeNothing) {
  BuildRichState();
  const std::vector<uint8_t> good = save();
  const uint32_t threadOff = get32(good, 300), valueOff = get32(good, 308), strOff = get32(good, 316);
  const uint32_t size = static_cast<uint32_t>(good.size());
  struct Patch {
    const char* what;
    uint32_t offset;
    uint32_t value;
  } patches[] = {
      {"module count", 288, 1000},
      {"module offset", 292, size},
      {"thread count", 296, 0x40000000},
      {"value count", 304, 0x20000001},
      {"string count", 312, 100000},
      {"string table offset", 316, size - 2},
      {"string offset", strOff, size},
      {"module name index", 320, 999},
      {"module slot", 324, 32},
      {"repeated module slot", 320 + 16 + 4, 0},
      {"module values", 332, 10000},
      {"module variable count", 328, 0x80000000},
      {"thread name index", threadOff, 999},
      {"thread id zero", threadOff + 4, 0},
      {"thread id huge", threadOff + 4, 0x7FFFFFFF},
      {"repeated thread id", threadOff + 52 + 4, 1},
      {"stack count", threadOff + 20, 100000},
      {"stack values", threadOff + 28, 0xFFFFFFF0},
      {"capacity below count", threadOff + 32, 1},
      {"wait argument count", threadOff + 44, 6},
      {"value type", valueOff + 4, 2},
      {"value string index", valueOff + 8 * 3 + 4, 0x10002},  // with a huge word below
  };
  const std::vector<uint8_t> before = save();
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.what);
    std::vector<uint8_t> bad = good;
    put32(bad, p.offset, p.value);
    if (std::string(p.what) == "value string index") put32(bad, valueOff + 8 * 3, 5000);
    EXPECT_FALSE(scr_load_state(bad.data(), bad.size()));
    EXPECT_EQ(save(), before);  // the system is as it was
  }
  for (size_t cut : {size_t(0), size_t(100), size_t(319), size_t(size - 1)}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(scr_load_state(good.data(), cut));
    EXPECT_EQ(save(), before);
  }
  EXPECT_FALSE(scr_load_state(nullptr, 400));
}

TEST_F(StateTest, RandomDamageNeverCrashes) {
  BuildRichState();
  const std::vector<uint8_t> good = save();
  uint32_t seed = 4242;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bad = good;
    for (int i = 0; i < 3; ++i) bad[next() % bad.size()] = static_cast<uint8_t>(next() >> 8);
    if (scr_load_state(bad.data(), bad.size())) {
      for (int i = 0; i < 3; ++i) scr_tick();
    }
    ASSERT_TRUE(scr_load_state(good.data(), good.size()));
  }
}

}  // namespace
