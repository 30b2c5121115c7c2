/*
 * Checks the script scheduler: the order of threads in a pass, ids and their reuse, kills, pauses,
 * owners and runs nested in other runs. Scripts call the small natives registered by the fixture,
 * which write to g_log or call back into the scheduler, and the tests compare that log with the
 * expected order. scr_call_by_name queues a thread and gives its id, scr_tick runs one pass over
 * the queue, and scr_run_thread runs one thread at once. Several scripts have a thread id written
 * into them, so their thread must be the first one created.
 */
#include "engine/script/script_state.h"
#include "tests/engine/script/script_test_util.h"

using namespace script_test;

namespace {

std::vector<std::string> g_log;

// Native 1: log a text. 2: kill a thread. 3: kill all. 4: kill by owner.
// 5: log the current owner and global 0. 6: start and run a function now.
// 7: run a thread by id, logging its result. 8: try to unload module 0 and
// load a state image.
void log_text(const char* s) { g_log.emplace_back(s); }
// Called from a script, so the id may be that of the thread now running;
// ThreadsKilledWhileRunningAreDeletedAfterwards covers that case.
int32_t kill(int32_t id) { return scr_kill_thread(id); }
void kill_all() { scr_kill_all_threads(); }
void kill_owner(int32_t owner) { scr_kill_owner_threads(owner); }
// Logs both places an owner shows up: the current owner and global 0, which the scheduler sets to
// the owner of the running thread. A nested run has to put both back.
void log_owner() {
  g_log.push_back("owner " + std::to_string(scr_current_owner()) + " g0 " + std::to_string(g_scriptGlobals[0]));
}
// Runs the new thread inside the caller's native call, so a second run is nested in the first
// until it returns.
void start_now(const char* fn, int32_t owner) { scr_run_thread(scr_call_by_name(owner, fn, {})); }
// The logged result is -1 when the thread ended and 0 when it did not run.
void run_id(int32_t id) { g_log.push_back("run " + std::to_string(scr_run_thread(id))); }
void try_destructive() {
  scr_unload_module(0);
  std::vector<uint8_t> image;
  // The bytes are copied within the callback, so the image does not depend on how long the saver's
  // buffer lives.
  scr_save_state([&](const uint8_t* p, uint32_t n) { image.assign(p, p + n); });
  g_log.push_back(scr_load_state(image.data(), image.size()) ? "loaded" : "refused");
}

class SchedTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // g_log is a global and keeps its entries between tests, so it is emptied before each one.
    g_log.clear();
    scr_register_native(1, scr_native<&log_text>);
    scr_register_native(2, scr_native<&kill>);
    scr_register_native(3, scr_native<&kill_all>);
    scr_register_native(4, scr_native<&kill_owner>);
    scr_register_native(5, scr_native<&log_owner>);
    scr_register_native(6, scr_native<&start_now>);
    scr_register_native(7, scr_native<&run_id>);
    scr_register_native(8, scr_native<&try_destructive>);
  }
  std::vector<std::string> Log() { return g_log; }
};

using Strings = std::vector<std::string>;

// A queues C with spawn, which takes the function name and four ints, and then sleeps, so one
// script shows both a thread added during a pass and one carried to the next. Forever sleeps on
// each turn of its loop; that is what hands control back to the pass.
const char* kPassOrder =
    ".func A 0\n"
    " pushs \"A\"\n native 1, 1, 0\n"
    " pushs \"C\"\n push 0\n push 0\n push 0\n push 0\n spawn\n"
    " push 1\n sleep\n"
    " pushs \"A2\"\n native 1, 1, 0\n ret 0\n"
    ".func B 0\n pushs \"B\"\n native 1, 1, 0\n ret 0\n"
    ".func C 0\n pushs \"C\"\n native 1, 1, 0\n ret 0\n"
    ".func Forever 0\ntop: push 1\n sleep\n jmp top\n";

TEST_F(SchedTest, PassRunsQueueOrderAndThreadsAddedDuringIt) {
  ASSERT_EQ(Load("m.so", kPassOrder), 0);
  int32_t a = scr_call_by_name(0, "A", {});
  int32_t b = scr_call_by_name(0, "B", {});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  scr_tick();
  EXPECT_EQ(Log(), (Strings{"A", "B", "C"}));  // C was queued by A and ran after B
  // A alone is left, asleep: B and C ran to their end and were removed within the pass.
  ASSERT_EQ(g_scriptRunList.size(), 1u);
  EXPECT_FALSE(scr_thread_exists(b));
  scr_tick();
  EXPECT_EQ(Log(), (Strings{"A", "B", "C", "A2"}));
  EXPECT_TRUE(g_scriptRunList.empty());
  // Ids are reused lowest first.
  EXPECT_EQ(scr_call_by_name(0, "B", {}), 1);
}

TEST_F(SchedTest, RunThreadEndsAndFreesTheId) {
  ASSERT_EQ(Load("m.so", kPassOrder), 0);
  int32_t id = scr_call_by_name(0, "B", {});
  EXPECT_EQ(scr_run_thread(id), -1);
  EXPECT_FALSE(scr_thread_exists(id));
  EXPECT_TRUE(g_scriptRunList.empty());
  EXPECT_EQ(scr_call_by_name(0, "B", {}), id);
  // An unknown id gives 0, distinct from the -1 of a thread that ended.
  EXPECT_EQ(scr_run_thread(999), 0);
  // Id 0 is never given to a thread, so it can stand for failure.
  EXPECT_EQ(scr_call_by_name(0, "Nothing", {}), 0);
}

// Loop, Killer and Last sit at places 0, 1 and 2. When Killer deletes Loop, it moves to place 0
// and Last to place 1, so a pass that simply stepped on to place 2 would miss Last.
TEST_F(SchedTest, KillingAnEarlierThreadContinuesWithTheNext) {
  const char* src =
      ".func Loop 0\ntop: push 1\n sleep\n jmp top\n"
      ".func Killer 1\n ldl -2\n native 2, 1, 0\n pushs \"K\"\n native 1, 1, 0\n ret 1\n"
      ".func Last 0\n pushs \"L\"\n native 1, 1, 0\n ret 0\n";
  ASSERT_EQ(Load("m.so", src), 0);
  int32_t loop = scr_call_by_name(0, "Loop", {});
  scr_call_by_name(0, "Killer", {loop});
  scr_call_by_name(0, "Last", {});
  scr_tick();
  EXPECT_EQ(Log(), (Strings{"K", "L"}));
  EXPECT_FALSE(scr_thread_exists(loop));
  EXPECT_TRUE(g_scriptRunList.empty());
}

// Deleting what runs the native must wait until the run is over.
TEST_F(SchedTest, ThreadsKilledWhileRunningAreDeletedAfterwards) {
  const char* src =
      ".func Self 0\n push 1\n native 2, 1, 0\n pushs \"after\"\n native 1, 1, 0\n ret 0\n"
      ".func All 0\n native 3, 0, 0\n pushs \"after\"\n native 1, 1, 0\n ret 0\n"
      ".func Owner 0\n push 7\n native 4, 1, 0\n pushs \"after\"\n native 1, 1, 0\n ret 0\n"
      ".func Other 0\ntop: push 1\n sleep\n jmp top\n";
  ASSERT_EQ(Load("m.so", src), 0);
  for (const char* fn : {"Self", "All", "Owner"}) {
    SCOPED_TRACE(fn);
    g_log.clear();
    // Both threads belong to owner 7, so the kill by owner reaches the running thread and the
    // bystander alike.
    int32_t id = scr_call_by_name(7, fn, {});
    int32_t other = scr_call_by_name(7, "Other", {});
    if (std::string(fn) == "Self") {
      // Self passes the number 1 to the kill native, so the test means something just when its own
      // id is 1.
      ASSERT_EQ(id, 1);
    }
    scr_tick();
    EXPECT_TRUE(g_log.empty());  // it stopped at the native that killed it
    EXPECT_FALSE(scr_thread_exists(id));
    // Self removes itself alone; the other two scripts take the second thread with them.
    EXPECT_EQ(scr_thread_exists(other), std::string(fn) == "Self");
    // In the Self round the second thread is still alive. Clearing it frees the ids for the next
    // round.
    scr_kill_all_threads();
  }
}

TEST_F(SchedTest, ThreadArrayGrowsBy128) {
  ASSERT_EQ(Load("m.so", kPassOrder), 0);
  EXPECT_EQ(g_scriptThreadCapacity, 128);
  // Id 0 is unused, so a capacity of 128 has room for the ids 1 to 127, and the next thread makes
  // the array grow.
  for (int i = 1; i <= 127; ++i) ASSERT_EQ(scr_call_by_name(0, "Forever", {}), i);
  EXPECT_EQ(g_scriptThreadCapacity, 128);
  EXPECT_EQ(scr_call_by_name(0, "Forever", {}), 128);
  EXPECT_EQ(g_scriptThreadCapacity, 256);
  scr_kill_thread(5);
  EXPECT_EQ(scr_call_by_name(0, "Forever", {}), 5);
  // Always the lowest free id, however the ids were freed or taken.
  scr_kill_thread(9);
  scr_kill_thread(3);
  EXPECT_EQ(scr_call_by_name(0, "Forever", {}), 3);
  EXPECT_EQ(scr_call_by_name(0, "Forever", {}), 9);
  // Creates a thread under a chosen id without queueing it. Ids 1 to 128 are in use, so with 129
  // taken too the next call gets 130.
  ASSERT_NE(scr_new_thread_at(129), nullptr);
  EXPECT_EQ(scr_call_by_name(0, "Forever", {}), 130);
  CScriptThread* t = scr_new_thread_at(600);
  ASSERT_NE(t, nullptr);
  // Growth goes in whole steps of 128: an index of 600 needs five of them, 5 * 128 = 640.
  EXPECT_EQ(g_scriptThreadCapacity, 640);
  EXPECT_EQ(scr_new_thread_at(600), nullptr);  // taken
  EXPECT_EQ(scr_new_thread_at(0), nullptr);
  EXPECT_EQ(scr_delete_thread(600), 1);
  EXPECT_EQ(scr_delete_thread(7), 1);  // a queued one leaves the run list too
  // The queue held ids 1 to 128 and 130, which is 129 threads, less the deleted 7. Id 129 does not
  // count, as it was never queued.
  EXPECT_EQ(g_scriptRunList.size(), 128u);
  scr_tick();
  EXPECT_EQ(scr_delete_thread(600), 0);
  EXPECT_EQ(scr_delete_thread(0), 0);
  EXPECT_EQ(scr_delete_thread(100000), 0);
}

TEST_F(SchedTest, PauseHoldsThreadsWhereTheyAre) {
  ASSERT_EQ(Load("m.so", ".func Count 0\ntop: incg 5\n push 1\n sleep\n jmp top\n"), 0);
  int32_t a = scr_call_by_name(0, "Count", {});
  int32_t b = scr_call_by_name(0, "Count", {});
  scr_tick();
  EXPECT_EQ(g_scriptGlobals[5], 2u);
  // The code positions are kept to show that a paused thread does not advance, beyond the counter
  // standing still.
  uint32_t pcA = scr_get_thread(a)->pc, pcB = scr_get_thread(b)->pc;
  scr_pause_all(1);
  for (int i = 0; i < 3; ++i) scr_tick();
  EXPECT_EQ(scr_get_thread(a)->pc, pcA);
  EXPECT_EQ(scr_get_thread(b)->pc, pcB);
  EXPECT_EQ(g_scriptGlobals[5], 2u);
  scr_pause_thread(b, 0);
  scr_tick();  // a sleep of 1 resumes in the next pass
  scr_tick();
  // b alone runs, once in each of the two passes: 2 + 2 = 4.
  EXPECT_EQ(g_scriptGlobals[5], 4u);
  scr_pause_all(0);
  scr_tick();
  scr_tick();
  // Two threads over two passes add four: 4 + 4 = 8.
  EXPECT_EQ(g_scriptGlobals[5], 8u);
}

TEST_F(SchedTest, OwnersAndNestedRuns) {
  const char* src =
      ".func Outer 0\n native 5, 0, 0\n pushs \"Inner\"\n push 9\n native 6, 2, 0\n native 5, 0, 0\n ret 0\n"
      ".func Inner 0\n native 5, 0, 0\n ret 0\n"
      ".func Late 0\n ret 0\n";
  ASSERT_EQ(Load("m.so", src), 0);
  scr_call_by_name(5, "Outer", {});
  scr_call_by_name(3, "Late", {});
  scr_tick();
  // Outer reports owner 5, starts Inner under owner 9, and sees 5 again once the nested run
  // returns.
  EXPECT_EQ(Log(), (Strings{"owner 5 g0 5", "owner 9 g0 9", "owner 5 g0 5"}));
  EXPECT_EQ(g_scriptGlobals[0], 3u);  // the owner of the thread that ran last
  EXPECT_EQ(g_scriptCurrentThread, nullptr);
  // Outside a run there is no current thread, and the owner reads as 0.
  EXPECT_EQ(scr_current_owner(), 0);
  int32_t id = scr_call_by_name(4, "Late", {});
  EXPECT_EQ(scr_get_thread_owner(id), 4);
  scr_set_thread_owner(id, 8);
  EXPECT_EQ(scr_get_thread_owner(id), 8);
  EXPECT_EQ(scr_get_thread_owner(999), 0);
}

TEST_F(SchedTest, KillByOwnerKeepsTheOrderOfTheRest) {
  ASSERT_EQ(Load("m.so", kPassOrder), 0);
  int32_t ids[6];
  for (int i = 0; i < 6; ++i) ids[i] = scr_call_by_name(i % 2, "Forever", {});
  scr_kill_owner_threads(1);
  ASSERT_EQ(g_scriptRunList.size(), 3u);
  // Owners alternate 0, 1, 0, 1, so the threads at even places stay: ids[0], ids[2] and ids[4], in
  // their old order.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g_scriptRunList[i]->id, ids[2 * i]);
  EXPECT_EQ(scr_kill_thread(ids[1]), 0);  // already gone
  scr_kill_all_threads();
  EXPECT_TRUE(g_scriptRunList.empty());
  EXPECT_FALSE(scr_thread_exists(ids[0]));
}

TEST_F(SchedTest, RefusedFromInsideAScript) {
  const char* src =
      ".func Me 0\n push 1\n native 7, 1, 0\n native 8, 0, 0\n pushs \"still\"\n native 1, 1, 0\n ret 0\n";
  ASSERT_EQ(Load("m.so", src), 0);
  int32_t id = scr_call_by_name(0, "Me", {});
  // The script asks to run thread 1, which has to be itself for the refusal to be tested.
  ASSERT_EQ(id, 1);
  EXPECT_EQ(scr_run_thread(id), -1);
  // Running itself again is refused (held), the unload and the load too.
  EXPECT_EQ(Log(), (Strings{"run 0", "refused", "still"}));
  // The native's unload came while the module's code was running, so the slot must still be
  // filled.
  EXPECT_NE(g_scriptModules[0], nullptr);
}

TEST_F(SchedTest, CallArgumentsMissingAreZeroExtraIgnored) {
  ASSERT_EQ(Load("m.so", ".func Three 3\n ret 3\n.func Many 22\n ret 22\n"), 0);
  CScriptThread* t = Start("Three", {7});
  // Three arguments plus the saved code position and saved frame make five stack slots.
  ASSERT_EQ(t->count, 5);
  EXPECT_EQ(t->stack[0].value, 7u);
  EXPECT_EQ(t->stack[1].value, 0u);
  EXPECT_EQ(t->stack[2].value, 0u);
  std::vector<int32_t> args(30);
  // Argument i holds i + 1, so a value on the stack tells which argument it came from.
  for (int i = 0; i < 30; ++i) args[i] = i + 1;
  t = scr_get_thread(scr_call_by_name(0, "Many", args.data(), 30));
  // All 22 declared arguments get a slot, plus the two saved values, although at most 20 are
  // copied from the caller.
  ASSERT_EQ(t->count, 24);
  EXPECT_EQ(t->stack[19].value, 20u);
  EXPECT_EQ(t->stack[20].value, 0u);  // at most 20 are taken
  EXPECT_EQ(t->stack[21].value, 0u);
}

// A declared argument count past what a stack holds makes no thread, whether
// started by name, by id (a state load) or spawned by a script.
TEST_F(SchedTest, FunctionWhoseArgumentsCannotFitStartsNothing) {
  ASSERT_EQ(Load("m.so", ".func Huge 65535\n ret 65535\n"
                         ".func Parent 0\n pushs \"Huge\"\n push 0\n push 0\n push 0\n push 0\n spawn\n ret 0\n"), 0);
  EXPECT_EQ(scr_call_by_name(0, "Huge", {}), 0);
  EXPECT_EQ(scr_call_by_name_at(5, 0, "Huge"), nullptr);
  // The failed start must not leave an empty thread behind under the id it asked for.
  EXPECT_EQ(scr_get_thread(5), nullptr);
  int32_t id = scr_call_by_name(0, "Parent", {});
  ASSERT_GT(id, 0);
  EXPECT_EQ(scr_run_thread(id), -1);
  // The parent has ended and its spawn failed, so the whole array must be empty; a half-made child
  // would show up here.
  for (int32_t i = 1; i < g_scriptThreadCapacity; ++i) EXPECT_EQ(scr_get_thread(i), nullptr) << i;
}

// Spawned threads take as many of the four ints as they declare.
TEST_F(SchedTest, SpawnPassesOwnerAndArguments) {
  // The last argument is at -2, below the saved code position at -1 and the saved frame at 0.
  // Child declares two arguments, so -3 is 10 and -2 is 20, their sum 30 goes to global 6, and the
  // values 30 and 40 are dropped.
  const char* src =
      ".func Parent 0\n pushs \"Child\"\n push 10\n push 20\n push 30\n push 40\n spawn\n ret 0\n"
      ".func Child 2\n ldl -3\n ldl -2\n addi\n stg 6\n native 5, 0, 0\n ret 2\n";
  ASSERT_EQ(Load("m.so", src), 0);
  scr_call_by_name(42, "Parent", {});
  scr_tick();
  EXPECT_EQ(g_scriptGlobals[6], 30u);
  // The child was given no owner by the script and runs under its parent's, 42.
  EXPECT_EQ(Log(), (Strings{"owner 42 g0 42"}));
}

}  // namespace
