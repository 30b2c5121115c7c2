/*
 * Checks how script modules are loaded, searched and unloaded. Tests assemble small script sources
 * into module images, hand them to the loader through the fixture's files() map or from disk, and
 * look at the g_scriptModules slot they land in; a load gives the slot number or -1. Function
 * lookups by name search the slots from the lowest up. Two tests damage a good image to see that
 * counts and offsets leaving the file are refused or do no harm, and the last two follow what an
 * unload does to the module's threads and string variables.
 */
#include "tests/engine/script/script_test_util.h"
#include "engine/files/pak.h"
#include "tests/support/temp_dir.h"
#include "tools/pakpack/pakpack.h"

using namespace script_test;

namespace {

// Editing StoryInit's body moves Other and breaks the offset checks below. The slot order test
// needs Other to exist here and in b.so, and StoryInit to exist here alone.
const char* kTwoFuncs =
    ".vars 3\n"
    ".string \"first\"\n"
    ".string \"\\xA4\\xA4\"\n"  // Big5 bytes stay as they are
    ".func StoryInit 0\n push 1\n retv 0\n"
    ".func Other 2\n push 2\n retv 2\n";

TEST_F(ScriptTest, LoadReadsTablesThroughOffsets) {
  ASSERT_EQ(Load("a.so", kTwoFuncs), 0);
  CScriptModule* m = g_scriptModules[0];
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Name(), "a.so");
  EXPECT_EQ(m->FunctionCount(), 2);
  EXPECT_EQ(m->VarCount(), 3);
  for (int i = 0; i < m->VarCount(); ++i) {
    EXPECT_EQ(m->Vars()[i].value, 0u);
    EXPECT_EQ(m->Vars()[i].type, SCRIPT_NUMBER);
  }
  EXPECT_STREQ(m->GetString(0), "first");
  EXPECT_STREQ(m->GetString(1), "\xA4\xA4");
  // Two strings have the indexes 0 and 1, so 2 and -1 are the nearest misses on either side.
  EXPECT_EQ(m->GetString(2), nullptr);
  EXPECT_EQ(m->GetString(-1), nullptr);
  const ScriptFunction* f = m->FindFunction("Other");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->argCount, 2);
  // Code begins at 64 and StoryInit's push and retv take 16 bytes together, which puts Other at
  // 80.
  EXPECT_EQ(f->codeOffset, 64u + 16);
  EXPECT_EQ(m->FindFunction("StoryInit")->codeOffset, 64u);
  // Names compare byte for byte.
  EXPECT_EQ(m->FindFunction("storyinit"), nullptr);
  // A prefix must not match: the lengths have to agree as well as the bytes.
  EXPECT_EQ(m->FindFunction("StoryIni"), nullptr);
  EXPECT_EQ(m->FindFunction(nullptr), nullptr);
}

TEST_F(ScriptTest, SlotsFillLowestFirstAndLowerSlotWins) {
  ASSERT_EQ(Load("a.so", kTwoFuncs), 0);
  EXPECT_EQ(scr_load_module("a.so"), 1);  // the same file again
  files()["b.so"] = assemble(".func Other 0\n push 3\n retv 0\n");
  EXPECT_EQ(scr_load_module("b.so"), 2);
  int32_t slot = -1;
  // Slots 0, 1 and 2 all hold an Other. Comparing pointers tells the copies in slots 0 and 1
  // apart, which their equal contents could not.
  EXPECT_EQ(scr_find_function("Other", &slot), g_scriptModules[0]->FindFunction("Other"));
  EXPECT_EQ(slot, 0);
  scr_unload_module(0);
  EXPECT_EQ(scr_find_function("Other", &slot), g_scriptModules[1]->FindFunction("Other"));
  EXPECT_EQ(slot, 1);
  scr_unload_module(1);
  EXPECT_NE(scr_find_function("Other", &slot), nullptr);
  EXPECT_EQ(slot, 2);
  // StoryInit came with the two a.so copies. Both are unloaded, so the search must not reach it
  // through a freed slot.
  EXPECT_EQ(scr_find_function("StoryInit", &slot), nullptr);
  // The freed slot is the next one used.
  EXPECT_EQ(scr_load_module("a.so"), 0);
}

TEST_F(ScriptTest, LoadAtAndFullSlots) {
  files()["a.so"] = assemble(kTwoFuncs);
  EXPECT_EQ(scr_load_module_at("a.so", 7), 7);
  EXPECT_EQ(scr_load_module_at("a.so", 7), -1);  // taken
  EXPECT_EQ(scr_load_module_at("a.so", 32), -1);
  EXPECT_EQ(scr_load_module_at("a.so", -1), -1);
  // With slot 7 taken, 31 more loads fill the rest of the 32 slots, and the load after them has
  // nowhere to go.
  for (int i = 0; i < 31; ++i) EXPECT_NE(scr_load_module("a.so"), -1);
  EXPECT_EQ(scr_load_module("a.so"), -1);
  scr_unload_all();
  for (int i = 0; i < SCRIPT_MODULE_SLOTS; ++i) EXPECT_EQ(g_scriptModules[i], nullptr);
}

TEST_F(ScriptTest, MissingFileFailsQuietly) {
  // The error code is global, so it is cleared first; a value left from earlier would otherwise
  // fail the check below.
  g_engineError.code = 0;
  EXPECT_EQ(scr_load_module("nothing.so"), -1);
  EXPECT_EQ(g_scriptModules[0], nullptr);
  EXPECT_EQ(g_engineError.code, 0);
}

TEST_F(ScriptTest, HighestVariableZeroGivesOneVariable) {
  std::vector<uint8_t> img = assemble(".func f 0\n ret 0\n");
  // The header field is the highest variable index rather than a count, so 0 stands for one
  // variable (0 + 1).
  EXPECT_EQ(get32(img, SO_MAX_VAR), 0u);
  ASSERT_EQ(LoadBytes("a.so", img), 0);
  EXPECT_EQ(g_scriptModules[0]->VarCount(), 1);
}

TEST_F(ScriptTest, ShortReadsAreCollected) {
  // The image is longer than 64 bytes, so with 7 bytes to a read the loader has to keep reading
  // until it has the whole file.
  read_chunk() = 7;
  ASSERT_EQ(Load("a.so", kTwoFuncs), 0);
  EXPECT_STREQ(g_scriptModules[0]->GetString(0), "first");
}

// By default modules come through the file layer: plain files under their
// data names first, then members of the mounted archives.
TEST_F(ScriptTest, DefaultHooksUseTheFileLayer) {
  scr_reset_file_hooks();
  TempDir dir;
  // Declared after dir and so destroyed before it: the directory object outlives the change of
  // working directory.
  ScopedChdir cd(dir.path());
  std::vector<uint8_t> img = assemble(kTwoFuncs);
  std::string bytes(img.begin(), img.end());
  dir.write("script/Story.SO", bytes);
  // The name differs from the file on disk in case and uses a backslash, and the file layer still
  // has to find it.
  EXPECT_EQ(scr_load_module("SCRIPT\\story.so"), 0);
  EXPECT_NE(scr_find_function("StoryInit", nullptr), nullptr);

  std::string pak, error;
  std::vector<uint8_t> other = assemble(".func FromPak 0\n ret 0\n");
  ASSERT_TRUE(pakpack::build({{"STAGE\\S01.SO", std::string(other.begin(), other.end())}}, {}, &pak, &error))
      << error;
  dir.write("test.pak", pak);
  pak_init();
  ASSERT_NE(pak_mount("test.pak", PAK_MOUNT_READ), nullptr);
  EXPECT_EQ(scr_load_module("stage\\s01.so"), 1);
  EXPECT_NE(scr_find_function("FromPak", nullptr), nullptr);
  EXPECT_EQ(scr_load_module("stage\\missing.so"), -1);
  pak_unmount_all();
}

// Headers, tables, names and code offsets that do not fit the file are
// refused; the sanitizers check nothing is read outside it.
TEST_F(ScriptTest, BadModulesAreRefused) {
  const std::vector<uint8_t> good = assemble(kTwoFuncs);
  // The untouched image must load, or the refusals below would prove nothing about the patches.
  // Unloading it leaves slot 0 empty for the null checks in the loop.
  ASSERT_EQ(LoadBytes("good.so", good), 0);
  scr_unload_all();
  const uint32_t size = static_cast<uint32_t>(good.size());
  const uint32_t funcTable = get32(good, SO_FUNC_TABLE);
  const uint32_t strTable = get32(good, SO_STRING_TABLE);
  // Each patch overwrites one 32-bit word of a fresh copy. Some values are picked to wrap: string
  // table entries are 4 bytes, so 0x40000001 of them take 0x100000004 bytes, which is just 4 in 32
  // bits and would pass a size check done in that width.
  struct Patch {
    const char* what;
    uint32_t offset;
    uint32_t value;
  } patches[] = {
      {"function table past the end", SO_FUNC_TABLE, size},
      {"function table straddles the end", SO_FUNC_TABLE, size - 8},
      {"function count too big", SO_FUNC_COUNT, 1000},
      {"function count negative", SO_FUNC_COUNT, 0xFFFFFFFF},
      {"function count wraps the size", SO_FUNC_COUNT, 0x10000001},
      {"string table past the end", SO_STRING_TABLE, size + 100},
      {"string count too big", SO_STRING_COUNT, 0x40000001},
      {"string count negative", SO_STRING_COUNT, 0x80000000},
      {"variable count huge", SO_MAX_VAR, 0xFFFFFFFF},
      {"code offset in the header", funcTable + 0, 0},
      {"code offset past the end", funcTable + 0, size},
      {"code offset at the last bytes", funcTable + 0, size - 2},
      {"name offset past the end", funcTable + 8, size + 5},
      {"name without an end", funcTable + 8, size - 1},
      {"argument count negative", funcTable + 4, 0xFFFFFFF0},
      {"string offset past the end", strTable + 4, size},
      {"string without an end", strTable, size - 1},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.what);
    std::vector<uint8_t> bad = good;
    put32(bad, p.offset, p.value);
    // These patches point a name or string at the last byte of the file. Making that byte 'x'
    // means no terminator follows before the end; a zero there would be a valid empty string.
    if (std::string(p.what).find("without an end") != std::string::npos) bad.back() = 'x';
    EXPECT_EQ(LoadBytes("bad.so", bad), -1);
    EXPECT_EQ(g_scriptModules[0], nullptr);
  }
  // Lengths from an empty file up to one byte short of complete; 63 stops just before the offset
  // where code begins.
  for (size_t cut : {size_t(0), size_t(10), size_t(63), size_t(size - 1)}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> bad(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
    EXPECT_EQ(LoadBytes("bad.so", bad), -1);
  }
}

TEST_F(ScriptTest, RandomHeadersNeverCrash) {
  const std::vector<uint8_t> good = assemble(kTwoFuncs);
  uint32_t seed = 99;
  // A fixed seed and unsigned arithmetic that wraps give the same 500 images in each run, so a
  // failure can be repeated.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> bad = good;
    int flips = 1 + static_cast<int>(next() % 4);
    for (int i = 0; i < flips; ++i) {
      // Aims at the first byte of one of six header words, at offsets 24 to 44. About one time in
      // three the next line picks a byte anywhere in the file instead.
      size_t at = 24 + 4 * (next() % 6);
      if (next() % 3 == 0) at = next() % bad.size();
      bad[at] = static_cast<uint8_t>(next());
    }
    int32_t slot = LoadBytes("r.so", bad);
    // Some damage leaves a valid module, so either result is fine. What was accepted must be
    // usable: its functions can be found by name and its string indexes give text.
    if (slot >= 0) {
      CScriptModule* m = g_scriptModules[slot];
      for (int32_t i = 0; i < m->FunctionCount(); ++i) EXPECT_NE(m->FindFunction(m->Function(i).name), nullptr);
      for (int32_t i = 0; i < m->StringCount(); ++i) EXPECT_NE(m->GetString(i), nullptr);
      // Without this, 32 accepted images would fill the slots and the later rounds would be
      // refused for lack of room.
      scr_unload_module(slot);
    }
  }
}

TEST_F(ScriptTest, UnloadDeletesOnlyThatModulesThreads) {
  ASSERT_EQ(Load("a.so", ".func A 0\ntop: push 1\n sleep\n jmp top\n"), 0);
  ASSERT_EQ(Load("b.so", ".func B 0\ntop: push 1\n sleep\n jmp top\n"), 1);
  // The threads of the two modules are interleaved, so the unload has to take out entries on both
  // sides of b1 in the run list.
  int32_t a1 = scr_call_by_name(0, "A", {});
  int32_t b1 = scr_call_by_name(0, "B", {});
  int32_t a2 = scr_call_by_name(0, "A", {});
  scr_tick();
  scr_unload_module(0);
  EXPECT_FALSE(scr_thread_exists(a1));
  EXPECT_FALSE(scr_thread_exists(a2));
  ASSERT_TRUE(scr_thread_exists(b1));
  ASSERT_EQ(g_scriptRunList.size(), 1u);
  EXPECT_EQ(g_scriptRunList[0]->id, b1);
  scr_tick();
  EXPECT_TRUE(scr_thread_exists(b1));
  // Empty slots and slots past the end are left alone.
  scr_unload_module(0);
  scr_unload_module(32);
  scr_unload_module(-1);
  EXPECT_TRUE(scr_thread_exists(b1));
  EXPECT_NE(g_scriptModules[1], nullptr);
}

TEST_F(ScriptTest, ModuleStringVariablesAreReleasedWithIt) {
  ASSERT_EQ(Load("a.so", ".vars 2\n.func f 0\n pushs \"kept\"\n stm 1\n ret 0\n"), 0);
  int32_t id = scr_call_by_name(0, "f", {});
  // The thread has ended here, so the text checked next is held by the module variable and not by
  // a stack.
  EXPECT_EQ(scr_run_thread(id), -1);
  EXPECT_EQ(scr_string_text(g_scriptModules[0]->Vars()[1].value), "kept");
  scr_unload_module(0);  // the fixture's teardown checks nothing is left
}

}  // namespace
