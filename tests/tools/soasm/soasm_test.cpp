/*
 * Checks the script module assembler and disassembler against each other, against the
 * interpreter's opcode table and against fixed file offsets. One sample source feeds the layout
 * test, the round trip and the command line test, so an edit to it shifts the offsets and counts
 * those tests expect. The layout test reads header fields first and follows the offsets found
 * there to the function table, names, strings and code. The remaining tests use short sources of
 * their own for damaged images and for error texts.
 */
#include "tools/soasm/soasm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/script/script_thread.h"
#include "tests/support/temp_dir.h"

namespace {

// Copies four bytes with memcpy, so off need not be aligned, and yields them in the host's byte
// order. There is no bounds check: off + 4 must lie within the image.
uint32_t get32(const std::vector<uint8_t>& img, size_t off) {
  uint32_t v;
  memcpy(&v, img.data() + off, 4);
  return v;
}

// The order of the source matters. zeta stands before Alpha so that code order and the sorted
// function table differ, "three" and "done" are used before they are defined, and "other" is
// pushed from both functions so that sharing of constants can be seen.
const char* kSample =
    "; a sample module\n"
    ".tag \"testtag\"\n"
    ".vars 5\n"
    ".func zeta 1\n"
    "  ldl -2\n"
    "  case 3, three   ; comment after code\n"
    "  pop\n"
    "  pushs \"other\"\n"
    "  retv 1\n"
    "three: pushs \"tab\\there \\\"q\\\" \\xA4\\x40\"\n"
    "  retv 1\n"
    ".func Alpha 0\n"
    "  push -5\n"
    "  pushf 1.5\n"
    "  push 2.5\n"
    "  native 416, 2, int\n"
    "  native 7, 0, 0x12\n"
    "  push 3\n"
    "  call zeta\n"
    "  pushs \"other\"\n"  // interned: same constant as above
    "  jz done\n"
    "  .word 90, 0xFFFFFFFF, done\n"
    "done: ret 0\n";

// The count is asserted first because the loop uses one index for both tables and would run past
// the interpreter's if that were shorter. Looking each mnemonic up again must return its own
// index, which also rules out two entries with the same name.
TEST(Soasm, OpcodeTableMatchesTheInterpreter) {
  ASSERT_EQ(soasm::kOpcodeCount, static_cast<int>(SCRIPT_OPCODE_COUNT));
  for (int i = 0; i < soasm::kOpcodeCount; ++i) {
    EXPECT_EQ(soasm::kOpcodes[i].operands, g_scriptOperandCount[i]) << soasm::kOpcodes[i].mnemonic;
    EXPECT_EQ(soasm::opcode_of(soasm::kOpcodes[i].mnemonic), i);
  }
}

TEST(Soasm, WritesTheModuleLayout) {
  soasm::AsmResult r = soasm::assemble(kSample);
  ASSERT_TRUE(r.ok) << r.error;
  const std::vector<uint8_t>& img = r.image;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(img.data())), "testtag");
  EXPECT_EQ(get32(img, 16), 256u);
  EXPECT_EQ(get32(img, 20), 64u);
  EXPECT_EQ(get32(img, 40), 4u);
  EXPECT_EQ(get32(img, 44), img.size());
  // The rest of the 64-byte header must be zero; code starts right after it.
  for (int i = 48; i < 64; ++i) EXPECT_EQ(img[i], 0);
  // The function table is sorted by name in byte order: "Alpha" before "zeta".
  uint32_t ft = get32(img, 24);
  ASSERT_EQ(get32(img, 28), 2u);
  EXPECT_EQ(ft % 4, 0u);
  // A function record is 16 bytes: code offset at +0, the number given after the name in .func at
  // +4, name offset at +8. The second record's name offset is therefore at ft + 16 + 8 = ft + 24.
  EXPECT_STREQ(reinterpret_cast<const char*>(img.data() + get32(img, ft + 8)), "Alpha");
  EXPECT_STREQ(reinterpret_cast<const char*>(img.data() + get32(img, ft + 24)), "zeta");
  EXPECT_EQ(get32(img, ft + 16), 64u);      // zeta's code comes first
  EXPECT_EQ(get32(img, ft + 20), 1u);
  // Names follow the code, in table order, then the strings.
  uint32_t alphaName = get32(img, ft + 8);
  EXPECT_LT(get32(img, ft + 8), get32(img, ft + 24));
  uint32_t st = get32(img, 32);
  ASSERT_EQ(get32(img, 36), 2u);  // "other" once, then the tab text
  EXPECT_EQ(st + 8, img.size());  // the string offset table ends the file
  EXPECT_GT(get32(img, st), alphaName);
  EXPECT_STREQ(reinterpret_cast<const char*>(img.data() + get32(img, st)), "other");
  EXPECT_STREQ(reinterpret_cast<const char*>(img.data() + get32(img, st + 4)), "tab\there \"q\" \xA4\x40");
  // Code words: zeta at 64.
  EXPECT_EQ(get32(img, 64), 8u);                  // ldl
  EXPECT_EQ(get32(img, 68), 0xFFFFFFFEu);         // -2
  EXPECT_EQ(get32(img, 72), 64u);                 // case
  EXPECT_EQ(get32(img, 76), 3u);
  // A label operand is stored as an offset from the start of the file, so it can index the image
  // directly. Here ldl takes 64 to 71, case 72 to 83, pop 84, pushs 88 to 95 and retv 96 to 103,
  // which puts "three" at 104.
  uint32_t three = get32(img, 80);
  EXPECT_EQ(get32(img, three), 7u);               // the label lands on pushs
  // The operand of pushs is an index into the string offset table: 0 is "other", 1 the tab text.
  EXPECT_EQ(get32(img, three + 4), 1u);
  uint32_t alpha = get32(img, ft);
  EXPECT_EQ(get32(img, alpha + 12), 0x3FC00000u);  // pushf 1.5
  EXPECT_EQ(get32(img, alpha + 20), 0x40200000u);  // push with a float literal
  EXPECT_EQ(get32(img, alpha + 24), 5u);           // native
  EXPECT_EQ(get32(img, alpha + 28), 416u);
  // The second operand word packs the argument count in the low half and the result type in the
  // high half: 2 arguments and int (1) give 0x00010002. The numeric type 0x12 with no arguments
  // gives 0x00120000 below.
  EXPECT_EQ(get32(img, alpha + 32), 2u | (1u << 16));
  EXPECT_EQ(get32(img, alpha + 44), 0x00120000u);
}

// Compares images rather than texts, since comments in the source leave no trace in the image and
// cannot come back.
TEST(Soasm, DisassemblyAssemblesBackToTheSameBytes) {
  soasm::AsmResult a = soasm::assemble(kSample);
  ASSERT_TRUE(a.ok) << a.error;
  soasm::DisasmResult d = soasm::disassemble(a.image.data(), a.image.size());
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_NE(d.text.find(".func Alpha 0"), std::string::npos) << d.text;
  EXPECT_NE(d.text.find("native 416, 2, int"), std::string::npos) << d.text;
  soasm::AsmResult b = soasm::assemble(d.text);
  ASSERT_TRUE(b.ok) << b.error << "\n" << d.text;
  EXPECT_EQ(a.image, b.image) << d.text;
}

TEST(Soasm, DisassemblerRefusesBrokenFilesAndShowsOddWords) {
  soasm::AsmResult a = soasm::assemble(".func f 0\n push 1\n");  // operand-less ending is fine
  ASSERT_TRUE(a.ok);
  // 40 bytes is less than the 64-byte header, so the file must be refused before its later fields
  // are read.
  EXPECT_FALSE(soasm::disassemble(a.image.data(), 40).ok);
  std::vector<uint8_t> bad = a.image;
  // Offset 28 holds the function count. With 16-byte records this value times 16 is 0x7FFFFFFF0,
  // which cut to 32 bits is 0xFFFFFFF0, or -16; a size check done in 32 bits could wrap and accept
  // the file.
  uint32_t big = 0x7FFFFFFF;
  memcpy(bad.data() + 28, &big, 4);
  EXPECT_FALSE(soasm::disassemble(bad.data(), bad.size()).ok);
  // An instruction cut short by the end of the code shows as a raw word.
  soasm::AsmResult c = soasm::assemble(".func f 0\n .word 6\n");
  ASSERT_TRUE(c.ok);
  soasm::DisasmResult d = soasm::disassemble(c.image.data(), c.image.size());
  ASSERT_TRUE(d.ok);
  EXPECT_NE(d.text.find(".word 6"), std::string::npos) << d.text;
}

// Messages are compared whole, so their wording is part of what is tested. The limits sit just
// past what fits: 0x100000000 is one more than a 32-bit word holds, and the 16-character tag
// leaves no room for its ending zero in the 16 bytes before the field at offset 16.
TEST(Soasm, ErrorsNameTheLine) {
  struct Case {
    const char* src;
    const char* error;
  } cases[] = {
      {"push 1\nfrob 2\n", "line 2: unknown instruction: frob"},
      {"jmp nowhere\n", "line 1: unknown label: nowhere"},
      {"a:\na:\n", "line 2: label defined twice: a"},
      {".func f 0\n.func f 1\n", "line 2: function defined twice: f"},
      {"push\n", "line 1: push takes 1 operand(s)"},
      {"push 1, 2\n", "line 1: push takes 1 operand(s)"},
      {"push 0x100000000\n", "line 1: not a number: 0x100000000"},
      {"pushs \"open\n", "line 1: unterminated string"},
      {"pushs \"\\x00\"\n", "line 1: a string cannot hold a zero byte"},
      {".vars 0\n", "line 1: .vars takes a count of 1 or more"},
      {".tag \"0123456789abcdef\"\n", "line 1: tag longer than 15 bytes"},
      {"native 1, 2, bogus\n", "line 1: native takes an index, an argument count and a result type"},
  };
  for (const Case& c : cases) {
    soasm::AsmResult r = soasm::assemble(c.src);
    EXPECT_FALSE(r.ok) << c.src;
    EXPECT_EQ(r.error, c.error) << c.src;
  }
}

TEST(Soasm, CommandLineAssemblesAndDisassembles) {
  // The tools sit beside the test programs in the build's bin folder.
  const char* env = getenv("SV_TOOLS_DIR");
  // Without SV_TOOLS_DIR the folder comes from the link to the running test program, which exists
  // only where /proc does.
  std::string tools = env ? env : std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  std::string exe = tools + "/soasm";
  ASSERT_TRUE(std::filesystem::exists(exe)) << "no soasm in " << tools << ": the build makes it beside the tests";
  TempDir dir;
  dir.write("m.sas", kSample);
  std::string cmd = exe + " " + dir.file("m.sas") + " " + dir.file("m.SO");
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string bytes = dir.read("m.SO");
  soasm::AsmResult a = soasm::assemble(kSample);
  // The command must write the same bytes as the library call, so the layout checks above hold for
  // its files too.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), a.image);
  cmd = exe + " -d " + dir.file("m.SO") + " " + dir.file("m.txt");
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_NE(dir.read("m.txt").find(".func zeta 1"), std::string::npos);
  dir.write("bad.sas", "frob\n");
  // The error output is discarded because this run is meant to fail; only the exit status counts.
  cmd = exe + " " + dir.file("bad.sas") + " " + dir.file("bad.SO") + " 2>/dev/null";
  EXPECT_NE(std::system(cmd.c_str()), 0);
}

}  // namespace
