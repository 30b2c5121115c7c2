// The script assembler: turns a small text form into a compiled script module
// (.SO), and a disassembler that turns a module back into that text.
//
// Text form, one statement a line; ';' starts a comment:
//   .tag "text"          compiler tag (at most 15 bytes; default "soasm")
//   .vars N              number of module variables (1 or more; default 1)
//   .func name nargs     a function starts here; its name is also a label
//   .string "text"       declares the next string constant
//   .word W, W, ...      raw code words (numbers or labels)
//   name:                a label
//   mnemonic operands    an instruction, e.g. push 5 / pushf 1.5 / pushs "hi"
//                        jz done / native 416, 4, int / case 3, three
// Numbers are decimal or 0x hex, negative allowed. Strings take \" \\ \n \r
// \t and \xHH escapes; other bytes (Big5 too) stand as they are.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace soasm {

struct Opcode {
  const char* mnemonic;
  uint8_t operands;
};
// Indexed by opcode word, 90 entries.
extern const Opcode kOpcodes[];
extern const int kOpcodeCount;
// -1 when the mnemonic is unknown.
int opcode_of(std::string_view mnemonic);

struct AsmResult {
  bool ok = false;
  std::vector<uint8_t> image;
  std::string error;  // "line N: ..." when !ok
};

AsmResult assemble(std::string_view source);

struct DisasmResult {
  bool ok = false;
  std::string text;
  std::string error;
};

DisasmResult disassemble(const uint8_t* data, size_t size);

}  // namespace soasm
