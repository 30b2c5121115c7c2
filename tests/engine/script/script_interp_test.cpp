#include <bit>
#include <cmath>
#include <algorithm>
#include <iterator>
#include <random>

#include "tests/engine/script/script_test_util.h"

using namespace script_test;

namespace {

constexpr uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }
constexpr uint32_t I(int32_t i) { return static_cast<uint32_t>(i); }

struct OpCase {
  const char* code;       // body of a function of no arguments, ended by retv 0
  uint32_t type;          // expected type of the value left on the stack
  uint32_t value;         // for numbers
  const char* text;       // for strings
};

const OpCase kOpCases[] = {
    // int arithmetic, wrapping
    {"push 7\npush 5\naddi", 0, 12, nullptr},
    {"push 0x7FFFFFFF\npush 1\naddi", 0, 0x80000000u, nullptr},
    {"push 3\npush 5\nsubi", 0, I(-2), nullptr},
    {"push -2147483648\npush 1\nsubi", 0, 0x7FFFFFFFu, nullptr},
    {"push 0x10000\npush 0x10001\nmuli", 0, 0x10000u, nullptr},
    {"push -7\npush 2\ndivi", 0, I(-3), nullptr},
    {"push -7\npush 2\nmodi", 0, I(-1), nullptr},
    {"push 7\npush -2\nmodi", 0, 1, nullptr},
    {"push 5\npush 0\ndivi", 0, 0, nullptr},
    {"push 5\npush 0\nmodi", 0, 0, nullptr},
    {"push -2147483648\npush -1\ndivi", 0, 0, nullptr},
    {"push -2147483648\npush -1\nmodi", 0, 0, nullptr},
    {"push 5\nnegi", 0, I(-5), nullptr},
    {"push -2147483648\nnegi", 0, 0x80000000u, nullptr},
    {"push 0\nnot", 0, 0xFFFFFFFFu, nullptr},
    {"push 12\npush 10\nand", 0, 8, nullptr},
    {"push 12\npush 10\nor", 0, 14, nullptr},
    {"push 12\npush 10\nxor", 0, 6, nullptr},
    {"push 1\npush 33\nshl", 0, 2, nullptr},
    {"push 1\npush 31\nshl", 0, 0x80000000u, nullptr},
    {"push -8\npush 1\nsar", 0, I(-4), nullptr},
    {"push -8\npush 33\nsar", 0, I(-4), nullptr},
    {"push 0x40000000\npush 30\nsar", 0, 1, nullptr},
    // int comparisons are signed
    {"push -1\npush 1\nlti", 0, 1, nullptr},
    {"push -1\npush 1\ngti", 0, 0, nullptr},
    {"push 4\npush 4\ngei", 0, 1, nullptr},
    {"push 4\npush 4\nlei", 0, 1, nullptr},
    {"push 4\npush 5\neqi", 0, 0, nullptr},
    {"push 4\npush 5\nnei", 0, 1, nullptr},
    // logic
    {"push 0\nlnot", 0, 1, nullptr},
    {"push 9\nlnot", 0, 0, nullptr},
    {"push 2\npush 0\nland", 0, 0, nullptr},
    {"push 2\npush 3\nland", 0, 1, nullptr},
    {"push 0\npush 3\nlor", 0, 1, nullptr},
    {"push 0\npush 0\nlor", 0, 0, nullptr},
    // floats, IEEE single
    {"pushf 1.5\npushf 2.25\naddf", 0, F(3.75f), nullptr},
    {"pushf 1.5\npushf 2.25\nsubf", 0, F(-0.75f), nullptr},
    {"pushf 1.5\npushf -2\nmulf", 0, F(-3.0f), nullptr},
    {"pushf 1\npushf 3\ndivf", 0, F(1.0f / 3.0f), nullptr},
    {"pushf 1\npushf 0\ndivf", 0, F(INFINITY), nullptr},
    {"pushf 0.1\npushf 0.2\naddf", 0, F(0.1f + 0.2f), nullptr},
    {"pushf 7.5\npushf 2\nmodf", 0, 0, nullptr},
    {"push 9\npush 4\nmodf", 0, 0, nullptr},
    {"pushf 0\nnegf", 0, 0x80000000u, nullptr},
    {"pushf 2.5\nnegf", 0, F(-2.5f), nullptr},
    // float equality compares bit patterns, order compares values
    {"pushf 0\npushf -0.0\neqf", 0, 0, nullptr},
    {"pushf 0\npushf -0.0\nnef", 0, 1, nullptr},
    {"pushf nan\npushf nan\neqf", 0, 1, nullptr},
    {"pushf 0\npushf -0.0\ngef", 0, 1, nullptr},
    {"pushf -1.5\npushf 1\nltf", 0, 1, nullptr},
    {"pushf -1.5\npushf 1\ngtf", 0, 0, nullptr},
    {"pushf 2\npushf 2\nlef", 0, 1, nullptr},
    {"pushf 1\npushf nan\nltf", 0, 0, nullptr},
    // strings
    {"pushs \"ab\"\npushs \"cd\"\nconcat", 2, 0, "abcd"},
    {"pushs \"ab\"\npush 5\nconcat", 2, 0, "ab"},
    {"push 5\npushs \"cd\"\nconcat", 2, 0, "cd"},
    {"push 5\npush 6\nconcat", 2, 0, ""},
    {"pushs \"AB\"\npushs \"AB\"\neqs", 0, 1, nullptr},
    {"pushs \"AB\"\npushs \"ABC\"\nlts", 0, 1, nullptr},
    {"pushs \"B\"\npushs \"ABC\"\ngts", 0, 1, nullptr},
    {"pushs \"ab\"\npushs \"AB\"\nnes", 0, 1, nullptr},
    {"pushs \"a\"\npushs \"\\x80\"\nlts", 0, 1, nullptr},
    {"pushs \"ABC\"\npushs \"ABC\"\nges", 0, 1, nullptr},
    {"pushs \"ABC\"\npushs \"AB\"\nles", 0, 0, nullptr},
    {"pushs \"\"\npush 3\neqs", 0, 1, nullptr},  // a number counts as ""
    // conversions
    {"push -3\nitof", 0, F(-3.0f), nullptr},
    {"push 16777217\nitof", 0, F(16777216.0f), nullptr},
    {"pushf 3.9\nftoi", 0, 3, nullptr},
    {"pushf -3.9\nftoi", 0, I(-3), nullptr},
    {"push -2147483648\nitos", 2, 0, "-2147483648"},
    {"pushf 2\nftos", 2, 0, "2."},
    {"pushf 0.1\nftos", 2, 0, "0.1000000015"},
    {"pushs \"12\"\nstoi", 0, 0, nullptr},
    {"pushs \"1.5\"\nstof", 0, 0, nullptr},
    // constants, globals and their range
    {"push 42\nldg 64", 0, 42, nullptr},
    {"push 9\nstg 5\nldg 5", 0, 9, nullptr},
    {"push 42\npush 4\nldgx 60", 0, 42, nullptr},
    {"push 1\npush 7\npush 4\nstgx 60", 0, 1, nullptr},
    {"push 7\npush 3\nstgx 60\npush 3\nldgx 60", 0, 7, nullptr},
    {"push 7\nstg 2\nincg 2\nincg 2\ndecg 2\nldg 2", 0, 8, nullptr},
    {"push 7\nstg 9\npush 1\nincgx 8\npush 1\ndecgx 8\npush 1\nincgx 8\nldg 9", 0, 8, nullptr},
    {"pushs \"x\"\nstg 3\nldg 3", 0, 0, nullptr},
    {"incg 64\npush 4\nincgx 60\npush 60\ndecgx 4\nldg 0", 0, 0, nullptr},
    // module variables
    {"push 5\nstm 0\nincm 0\nldm 0", 0, 6, nullptr},
    {"push 5\nstm 2\ndecm 2\nldm 2", 0, 4, nullptr},
    {"pushf 1.1\nstm 1\nldm 1", 0, F(1.1f), nullptr},
    {"pushs \"x\"\nstm 0\nincm 0\ndecm 0\nldm 0", 2, 0, "x"},
    {"pushs \"x\"\nstm 0\npush 3\nstm 0\nldm 0", 0, 3, nullptr},
    {"push 7\npush 2\nstmx 0\npush 1\nincmx 1\npush 2\nldmx 0", 0, 8, nullptr},
    // locals
    {"reserve 2\npush 5\nstl 1\nincl 1\nldl 1", 0, 6, nullptr},
    {"reserve 2\nldl 2", 0, 0, nullptr},
    {"reserve 3\npush 7\npush 1\nstlx 1\npush 1\nldlx 1", 0, 7, nullptr},
    {"reserve 3\npush 2\ndeclx 1\npush 3\nldlx 0", 0, I(-1), nullptr},
    {"reserve 1\npushs \"s\"\nstl 1\nincl 1\nldl 1", 2, 0, "s"},
    // control
    {"push 0\njz yes\npush 1\nretv 0\nyes: push 2", 0, 2, nullptr},
    {"push 3\njnz yes\npush 1\nretv 0\nyes: push 2", 0, 2, nullptr},
    {"push 0\njnz yes\npush 1\nretv 0\nyes: push 2", 0, 1, nullptr},
    {"jmp over\npush 1\nover: push 2", 0, 2, nullptr},
    {"push 77\nnop\nnop65\nnop67\nnop68", 0, 77, nullptr},
    {"push 1\npush 2\npop", 0, 1, nullptr},
    // a case chain: the value stays until a case matches
    {"push 2\ncase 1, one\ncase 2, two\npop\npush 99\nretv 0\none: push 10\nretv 0\ntwo: push 20", 0, 20, nullptr},
    {"push 3\ncase 1, one\ncase 2, two\npop\npush 99\nretv 0\none: push 10\nretv 0\ntwo: push 20", 0, 99, nullptr},
    {"push 5\ncase 5, hit\npush 1\nretv 0\nhit: push 8\naddi", 0, 8, nullptr},  // the match dropped a
    // runs of number instructions the interpreter takes as one
    {"reserve 2\npush 3\nstl 1\npush 5\nstl 2\nldl 1\nldl 2\nlti\njz no\npush 1\nretv 0\nno: push 0", 0, 1, nullptr},
    {"reserve 2\npush 3\nstl 1\npush 5\nstl 2\nldl 1\nldl 2\ngti\njz no\npush 1\nretv 0\nno: push 0", 0, 0, nullptr},
    {"reserve 2\npush 3\nstl 1\npush 5\nstl 2\nldl 1\nldl 2\neqi\njnz yes\npush 7\nretv 0\nyes: push 8", 0, 7, nullptr},
    {"reserve 1\npush -3\nstl 1\nldl 1\npush -3\ngei\njz no\npush 1\nretv 0\nno: push 0", 0, 1, nullptr},
    {"reserve 1\npush -3\nstl 1\nldl 1\npush 2\nlei\njnz yes\npush 1\nretv 0\nyes: push 2", 0, 2, nullptr},
    {"reserve 3\npush 6\nstl 1\npush 7\nstl 2\nldl 1\nldl 2\nmuli\nstl 3\nldl 3", 0, 42, nullptr},
    {"reserve 1\npush 9\nstl 1\nldl 1\npush 4\nsubi", 0, 5, nullptr},
    {"reserve 1\npush 9\nstl 1\nldl 1\nldl 1\nxor", 0, 0, nullptr},
    {"reserve 1\npush 9\nstl 1\nldl 1\nldl 2\naddi", 0, 18, nullptr},  // the second load reads the first
    {"reserve 2\npushs \"a\"\nstl 1\nldl 1\nldl 2\naddi", 0, 0, nullptr},
    {"reserve 2\npush 5\nstl 1\nldl 1\nldl 1\naddi\nstl 2\nldl 2", 0, 10, nullptr},
    {"reserve 1\npush 2\nstl 1\nldl 1\nldl 1\naddi\nstl 1\nldl 1", 0, 4, nullptr},
    {"reserve 28\npush 4\nstl 1\nldl 1\nldl 1\naddi\nstl 2\nldl 2", 0, 8, nullptr},  // grows on the way
    {"reserve 2\npush 5\nstl 2\npush 1\njmp mid\nldl 1\nmid: ldl 2\nlti\njz no\npush 11\nretv 0\nno: push 22", 0, 11, nullptr},
    {"reserve 1\nincl 1\njmp next\nnext: ldl 1", 0, 1, nullptr},
    {"reserve 1\npushs \"s\"\nstl 1\nincl 1\njmp next\nnext: ldl 1", 2, 0, "s"},
    // a queued thread's start function counts as running
    {"pushs \"f\"\nrunning", 0, 1, nullptr},
    {"pushs \"F\"\nrunning", 0, 0, nullptr},
};

TEST_F(ScriptTest, OpcodeTable) {
  for (const OpCase& c : kOpCases) {
    SCOPED_TRACE(c.code);
    for (int s = 0; s < SCRIPT_MODULE_SLOTS; ++s) scr_unload_module(s);
    for (int i = 0; i < 64; ++i) g_scriptGlobals[i] = 0;
    std::string src = std::string(".vars 4\n.func f 0\n") + c.code + "\nretv 0\n";
    ASSERT_EQ(Load("t.so", src), 0);
    CScriptThread* t = Start("f");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(RunKeep(t), -1);
    EXPECT_EQ(t->count, 1);  // only the returned value is left
    ScriptValue v = top(t);
    EXPECT_EQ(v.type, c.type);
    if (c.type == SCRIPT_STRING) EXPECT_EQ(scr_string_text(v.value), c.text);
    else EXPECT_EQ(v.value, c.value) << std::hex << v.value;
    scr_kill_thread(t->id);
  }
}

TEST_F(ScriptTest, ThreadStartsWithArgumentsAndBottomFrame) {
  ASSERT_EQ(Load("m.so", ".func f 2\n ldl -3\n ldl -2\n subi\n retv 2\n"), 0);
  CScriptThread* t = Start("f", {10, 25});
  EXPECT_EQ(t->count, 4);
  EXPECT_EQ(t->frame, 3);
  EXPECT_EQ(t->stack[0].value, 10u);
  EXPECT_EQ(t->stack[1].value, 25u);
  EXPECT_EQ(t->stack[2].value, 0u);  // saved pc 0: bottom of the thread
  EXPECT_EQ(t->capacity, 32);
  EXPECT_EQ(t->pc, 64u);
  EXPECT_EQ(RunKeep(t), -1);
  ASSERT_EQ(t->count, 1);  // the start function's return value stays
  EXPECT_EQ(static_cast<int32_t>(t->stack[0].value), -15);
}

TEST_F(ScriptTest, ReturnOperandDecidesWhatIsDropped) {
  // The record says 2 arguments, the return drops only 1.
  ASSERT_EQ(Load("m.so", ".func f 2\n reserve 3\n ret 1\n"), 0);
  CScriptThread* t = Start("f", {10, 20});
  EXPECT_EQ(RunKeep(t), -1);
  ASSERT_EQ(t->count, 1);
  EXPECT_EQ(t->stack[0].value, 10u);
}

TEST_F(ScriptTest, CallsNestAndReturnStrings) {
  const char* src =
      ".func main 0\n"
      " push 3\n push 4\n call add\n"      // 7
      " push 5\n call twice\n addi\n"      // 7 + 10
      " itos\n pushs \"!\"\n call join\n"  // "17!"
      " retv 0\n"
      ".func add 2\n ldl -3\n ldl -2\n addi\n retv 2\n"
      ".func twice 1\n reserve 1\n ldl -2\n stl 1\n ldl 1\n ldl 1\n call add\n retv 1\n"
      ".func join 2\n reserve 1\n ldl -3\n ldl -2\n concat\n stl 1\n ldl 1\n retv 2\n";
  ASSERT_EQ(Load("m.so", src), 0);
  CScriptThread* t = Start("main");
  EXPECT_EQ(RunKeep(t), -1);
  ASSERT_EQ(t->count, 1);
  EXPECT_EQ(t->stack[0].type, SCRIPT_STRING);
  EXPECT_EQ(scr_string_text(t->stack[0].value), "17!");
}

TEST_F(ScriptTest, RecursionComputesFib) {
  const char* src =
      ".func fib 1\n"
      " ldl -2\n push 2\n lti\n jz rec\n ldl -2\n retv 1\n"
      "rec:\n ldl -2\n push 1\n subi\n call fib\n"
      " ldl -2\n push 2\n subi\n call fib\n addi\n retv 1\n";
  ASSERT_EQ(Load("m.so", src), 0);
  CScriptThread* t = Start("fib", {15});
  EXPECT_EQ(RunKeep(t), -1);
  ASSERT_EQ(t->count, 1);
  EXPECT_EQ(t->stack[0].value, 610u);
}

TEST_F(ScriptTest, PushedStringLocalsAreIndependentCopies) {
  const char* src =
      ".func f 0\n reserve 1\n pushs \"one\"\n stl 1\n"
      " ldl 1\n ldl 1\n pushs \"+\"\n concat\n"  // stack: "one", "one+"
      " pushs \"two\"\n stl 1\n"                  // replaces the local only
      " concat\n retv 0\n";
  ASSERT_EQ(Load("m.so", src), 0);
  CScriptThread* t = Start("f");
  EXPECT_EQ(RunKeep(t), -1);
  EXPECT_EQ(scr_string_text(top(t).value), "oneone+");
}

TEST_F(ScriptTest, StackGrowsInStepsOf32) {
  std::string src = ".func f 0\n";
  for (int i = 0; i < 70; ++i) src += " push " + std::to_string(i) + "\n";
  src += " ret 0\n";
  ASSERT_EQ(Load("m.so", src), 0);
  CScriptThread* t = Start("f");
  // 2 on the stack at the start; growth when count + 2 reaches the capacity.
  std::vector<std::pair<int32_t, int32_t>> seen;  // (count, capacity) at each change
  int32_t cap = t->capacity;
  for (int i = 0; i < 70; ++i) {
    ASSERT_EQ(t->Step(), 1);
    if (t->capacity != cap) {
      cap = t->capacity;
      seen.emplace_back(t->count, cap);
    }
  }
  std::vector<std::pair<int32_t, int32_t>> want = {{31, 64}, {63, 96}};
  EXPECT_EQ(seen, want);
  for (int i = 0; i < 70; ++i) ASSERT_EQ(t->stack[2 + i].value, static_cast<uint32_t>(i));
  // Reserve grows once, to the smallest step that holds the whole request.
  t->Reserve(100);  // count 72 + 100 = 172 -> 192
  EXPECT_EQ(t->capacity, 192);
  EXPECT_EQ(t->count, 172);
  scr_kill_thread(t->id);
}

TEST_F(ScriptTest, WordAboveOpcodesYieldsAndIsSkipped) {
  ASSERT_EQ(Load("m.so", ".func f 0\n push 1\n .word 90\n push 2\n .word 0xFFFFFFFF\n addi\n retv 0\n"), 0);
  CScriptThread* t = Start("f");
  EXPECT_EQ(RunKeep(t), 0);
  EXPECT_EQ(t->pc, 64u + 12);
  EXPECT_EQ(RunKeep(t), 0);
  EXPECT_EQ(RunKeep(t), -1);
  EXPECT_EQ(top(t).value, 3u);
  scr_kill_thread(t->id);
}

TEST_F(ScriptTest, PopOnEmptyStackGivesZero) {
  ASSERT_EQ(Load("m.so", ".func f 0\n pop\n pop\n pop\n pop\n push 1\n addi\n retv 0\n"), 0);
  CScriptThread* t = Start("f");
  // The pops eat the bottom frame too; the return then finds saved pc 0.
  EXPECT_EQ(RunKeep(t), -1);
  EXPECT_EQ(top(t).value, 1u);
  scr_kill_thread(t->id);
}

// Code no compiler writes: each ends the thread, never reads or writes outside.
TEST_F(ScriptTest, BadCodeEndsTheThread) {
  const char* bodies[] = {
      "jmp 0",                 // into the header
      "jmp 4",
      "jmp 100000",            // beyond the file
      "call 0x7FFFFFF0",
      "push 1",                // runs off the end of the code into the tables
      "ldl 5",                 // beyond the stack
      "ldl -3",                // below the bottom
      "push 1\nstl 2",
      "push 1\nstl -100",
      "ldm 4",                 // the module has 4 variables
      "ldm -1",
      "push 1\nstm 4",
      "pushs \"s\"\nstm 99",   // a string dropped on a bad store is released
      "pushs 5",               // one string constant only
      "pushs -1",
      "push 1000\nldlx 0",
      "push 9\npush -50\nstlx 0",
      "push 100\nldmx 0",
      "top:\npush 1\njmp top",  // runaway stack
      "top:\ncall top",         // runaway recursion
      "reserve 0x7FFFFFFF",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    for (int s = 0; s < SCRIPT_MODULE_SLOTS; ++s) scr_unload_module(s);
    std::string src = std::string(".vars 4\n.string \"only\"\n.func f 0\n") + body + "\n";
    if (std::string(body) != "push 1") src += "retv 0\n";
    ASSERT_EQ(Load("m.so", src), 0);
    int32_t id = scr_call_by_name(0, "f", {});
    // Running into the tables may first meet words that only yield.
    int runs = 0;
    while (scr_thread_exists(id) && runs < 100) {
      scr_run_thread(id);
      ++runs;
    }
    EXPECT_FALSE(scr_thread_exists(id));
  }
}

// A bad index in an increment or decrement ends the thread like every other
// bad operand: the code after it never runs, and a debug line says why.
TEST_F(ScriptTest, IncrementOutOfRangeEndsTheThread) {
  const char* bodies[] = {
      "incl 40", "decl 40", "incl -5", "incm 1", "decm 1", "incm -1",
      "push 40\ninclx 0", "push 40\ndeclx 0", "push 1\nincmx 0", "push -2\ndecmx 0",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    for (int s = 0; s < SCRIPT_MODULE_SLOTS; ++s) scr_unload_module(s);
    g_scriptGlobals[0] = 0;
    std::string src = std::string(".vars 1\n.func f 0\n") + body + "\npush 7\nstg 0\npush 1\nretv 0\n";
    ASSERT_EQ(Load("m.so", src), 0);
    int32_t id = scr_call_by_name(0, "f", {});
    testing::internal::CaptureStderr();
    EXPECT_EQ(scr_run_thread(id), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(scr_thread_exists(id));
    EXPECT_EQ(g_scriptGlobals[0], 0u);
    EXPECT_NE(err.find("out"), std::string::npos) << err;
  }
  // Globals out of range stay a quiet no-op, and the code runs on.
  for (int s = 0; s < SCRIPT_MODULE_SLOTS; ++s) scr_unload_module(s);
  ASSERT_EQ(Load("g.so", ".func g 0\nincg 64\npush 300\ndecgx 0\npush 7\nstg 0\npush 1\nretv 0\n"), 0);
  int32_t id = scr_call_by_name(0, "g", {});
  scr_run_thread(id);
  EXPECT_EQ(g_scriptGlobals[0], 7u);
}

// Random words, many of them real opcodes with small operands, under the
// sanitizers: threads may yield or end, nothing may crash.
TEST_F(ScriptTest, RandomCodeNeverCrashes) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    for (int s = 0; s < SCRIPT_MODULE_SLOTS; ++s) scr_unload_module(s);
    std::string src = ".vars 3\n.string \"a\"\n.string \"bc\"\n.func f 0\n.word ";
    int words = 8 + static_cast<int>(rng() % 120);
    for (int i = 0; i < words; ++i) {
      uint32_t w;
      switch (rng() % 4) {
        case 0: w = rng(); break;
        case 1: w = rng() % 96; break;
        case 2: w = 64 + 4 * (rng() % (words + 4)); break;  // plausible targets
        default: w = static_cast<uint32_t>(static_cast<int32_t>(rng() % 9) - 4); break;
      }
      if (i) src += ", ";
      src += std::to_string(w);
    }
    src += "\n";
    ASSERT_EQ(Load("r.so", src), 0);
    CScriptThread* t = Start("f");
    for (int step = 0; step < 2000; ++step) {
      t->flags = 0;
      t->waitHook = -1;  // never held, so every step runs code
      if (t->Step() == -1) break;
    }
    scr_kill_thread(t->id);
  }
}

// The same through Run, whose fast cases must fall back cleanly on anything
// odd. The code only moves forward (no calls, returns or backward jumps), so
// every run comes to an end.
TEST_F(ScriptTest, RandomStraightCodeThroughRunNeverCrashes) {
  std::mt19937 rng(777);
  const uint32_t banned[] = {1, 2, 4, 64, 66, 69};
  for (int round = 0; round < 300; ++round) {
    for (int s = 0; s < SCRIPT_MODULE_SLOTS; ++s) scr_unload_module(s);
    std::vector<uint32_t> words;
    std::vector<size_t> targets;
    int count = 4 + static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) {
      uint32_t op = rng() % 92;
      if (std::find(std::begin(banned), std::end(banned), op) != std::end(banned)) op = 6;
      words.push_back(op);
      int operands = op < SCRIPT_OPCODE_COUNT ? g_scriptOperandCount[op] : 0;
      for (int k = 0; k < operands; ++k) {
        uint32_t w = static_cast<uint32_t>(static_cast<int32_t>(rng() % 11) - 5);
        if (op >= 59 && op <= 61) {
          w = 64 + 4 * static_cast<uint32_t>(words.size() + 1 + rng() % 8);  // forward
          targets.push_back(words.size());
        }
        if (op == 5 && k == 1) w = rng() % 4 | ((rng() % 4) << 16);
        words.push_back(w);
      }
    }
    const uint32_t end = 64 + 4 * static_cast<uint32_t>(words.size());
    for (size_t i : targets) words[i] = std::min(words[i], end);
    std::string src = ".vars 3\n.string \"a\"\n.string \"bc\"\n.func f 0\n.word ";
    for (size_t i = 0; i < words.size(); ++i) src += (i ? ", " : "") + std::to_string(words[i]);
    src += "\njmp 0\n";  // the end, should the code get there
    ASSERT_EQ(Load("r.so", src), 0);
    int32_t id = scr_call_by_name(0, "f", {});
    for (int runs = 0; runs < 200 && scr_thread_exists(id); ++runs) scr_run_thread(id);
    EXPECT_FALSE(scr_thread_exists(id));
  }
}

// Run and Step (the handlers alone) agree on every row of the opcode table.
TEST_F(ScriptTest, FastPathsAgreeWithHandlers) {
  for (const OpCase& c : kOpCases) {
    SCOPED_TRACE(c.code);
    for (int s = 0; s < SCRIPT_MODULE_SLOTS; ++s) scr_unload_module(s);
    std::string src = std::string(".vars 4\n.func f 0\n") + c.code + "\nretv 0\n";
    ASSERT_EQ(Load("t.so", src), 0);
    for (int i = 0; i < 64; ++i) g_scriptGlobals[i] = 0;
    CScriptThread* a = Start("f");
    EXPECT_EQ(RunKeep(a), -1);
    const int32_t count = a->count, capacity = a->capacity;
    const uint32_t lastType = a->lastType;
    const ScriptValue va = top(a);
    const std::string text = va.type == SCRIPT_STRING ? scr_string_text(va.value) : "";
    scr_kill_thread(a->id);
    for (int i = 0; i < 64; ++i) g_scriptGlobals[i] = 0;
    for (int s = 0; s < SCRIPT_MODULE_SLOTS; ++s) scr_unload_module(s);
    ASSERT_EQ(Load("t.so", src), 0);
    CScriptThread* b = Start("f");
    g_scriptCurrentThread = b;
    int r = 1;
    for (int i = 0; i < 1000 && r == 1; ++i) r = b->Step();
    g_scriptCurrentThread = nullptr;
    EXPECT_EQ(r, -1);
    ASSERT_EQ(count, b->count);
    EXPECT_EQ(capacity, b->capacity);
    EXPECT_EQ(lastType, b->lastType);
    ScriptValue vb = top(b);
    EXPECT_EQ(va.type, vb.type);
    if (va.type == SCRIPT_STRING) EXPECT_EQ(text, scr_string_text(vb.value));
    else EXPECT_EQ(va.value, vb.value);
    scr_kill_thread(b->id);
  }
}

}  // namespace

namespace {
TEST_F(ScriptTest, FusedRunsAreFoundWhereCodeHasThem) {
  ASSERT_EQ(Load("m.so",
                 ".func f 1\n reserve 2\ntop: ldl 1\n ldl -2\n lti\n jz done\n ldl 2\n ldl 1\n addi\n stl 2\n"
                 " ldl 1\n push 1\n subi\n pop\n incl 1\n jmp top\ndone: ldl 2\n retv 1\n"),
            0);
  const uint8_t* fuse = g_scriptModules[0]->Fusion();
  EXPECT_EQ(fuse[64 >> 2], 0);             // reserve
  EXPECT_NE(fuse[72 >> 2], 0);             // load, load, compare, branch
  EXPECT_EQ(fuse[80 >> 2], 0);             // the second load alone is no run
  EXPECT_NE(fuse[100 >> 2], 0);            // load, load, add, store
  EXPECT_NE(fuse[128 >> 2], 0);            // load, push, subtract
  EXPECT_NE(fuse[72 >> 2], fuse[100 >> 2]);
  int32_t id = scr_call_by_name(0, "f", {100});
  CScriptThread* t = scr_get_thread(id);
  EXPECT_EQ(RunKeep(t), -1);
  EXPECT_EQ(top(t).value, 4950u);
  scr_kill_thread(id);
}
}  // namespace
