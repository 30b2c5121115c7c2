/*
 * Translates between script text and the binary module, in both directions. Assembling splits the
 * source into lines, walks them once to fix every address and string index, walks them again to
 * emit code words, and then appends names, strings and the two tables before filling in the
 * header. Disassembling checks the tables, works out where the code ends, walks it once for
 * instruction starts and jump targets, and walks it again to print. Both directions share the
 * opcode table, whose operand counts decide every instruction's length.
 */
#include "tools/soasm/soasm.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace soasm {

// An entry's position is its opcode number in the module, so entries must not be moved or removed.
// The number beside each name counts the 32-bit words that follow the opcode word, which for
// native differs from the operands written in the text.
const Opcode kOpcodes[] = {
    {"nop", 0},     {"retv", 1},    {"ret", 1},     {"reserve", 1}, {"call", 1},   // 0-4
    {"native", 2},  {"push", 1},    {"pushs", 1},   {"ldl", 1},     {"ldm", 1},    // 5-9
    {"ldg", 1},     {"stl", 1},     {"stm", 1},     {"stg", 1},     {"pop", 0},    // 10-14
    {"addi", 0},    {"addf", 0},    {"concat", 0},  {"subi", 0},    {"subf", 0},   // 15-19
    {"muli", 0},    {"mulf", 0},    {"divi", 0},    {"divf", 0},    {"modi", 0},   // 20-24
    {"modf", 0},    {"negi", 0},    {"negf", 0},    {"not", 0},     {"incl", 1},   // 25-29
    {"incm", 1},    {"incg", 1},    {"decl", 1},    {"decm", 1},    {"decg", 1},   // 30-34
    {"and", 0},     {"or", 0},      {"xor", 0},     {"eqi", 0},     {"eqf", 0},    // 35-39
    {"eqs", 0},     {"nei", 0},     {"nef", 0},     {"nes", 0},     {"gti", 0},    // 40-44
    {"gtf", 0},     {"gts", 0},     {"gei", 0},     {"gef", 0},     {"ges", 0},    // 45-49
    {"lti", 0},     {"ltf", 0},     {"lts", 0},     {"lei", 0},     {"lef", 0},    // 50-54
    {"les", 0},     {"lnot", 0},    {"land", 0},    {"lor", 0},     {"jmp", 1},    // 55-59
    {"jnz", 1},     {"jz", 1},      {"shl", 0},     {"sar", 0},     {"case", 2},   // 60-64
    {"nop65", 0},   {"sleep", 0},   {"nop67", 0},   {"nop68", 0},   {"waitfn", 0}, // 65-69
    {"running", 0}, {"spawn", 0},   {"itof", 0},    {"itos", 0},    {"ftoi", 0},   // 70-74
    {"ftos", 0},    {"stoi", 0},    {"stof", 0},    {"ldlx", 1},    {"ldmx", 1},   // 75-79
    {"ldgx", 1},    {"stlx", 1},    {"stmx", 1},    {"stgx", 1},    {"inclx", 1},  // 80-84
    {"incmx", 1},   {"incgx", 1},   {"declx", 1},   {"decmx", 1},   {"decgx", 1},  // 85-89
};
const int kOpcodeCount = static_cast<int>(sizeof kOpcodes / sizeof kOpcodes[0]);

// Gives -1 for an unknown name; the search is exact, so capitals do not match.
int opcode_of(std::string_view m) {
  for (int i = 0; i < kOpcodeCount; ++i)
    if (m == kOpcodes[i].mnemonic) return i;
  return -1;
}

namespace {

// These numbers repeat positions in kOpcodes and must stay in step with it.
enum Op : int {
  OP_CALL = 4, OP_NATIVE = 5, OP_PUSH = 6, OP_PUSHS = 7,
  OP_JMP = 59, OP_JNZ = 60, OP_JZ = 61, OP_CASE = 64,
};

// True for instructions whose first operand is a code address. case is left out because its
// address is the second operand, so callers handle it on their own.
bool is_target_op(int op) { return op == OP_CALL || op == OP_JMP || op == OP_JNZ || op == OP_JZ; }

// Code starts right after the header, and all addresses in the module count bytes from the start
// of the file, so the first instruction is at 64.
constexpr uint32_t kHeader = 64;

// Copies in the machine's own byte order, like get32. The four bytes must already exist in out,
// since nothing is grown here.
void put32(std::vector<uint8_t>& out, uint32_t off, uint32_t v) {
  memcpy(out.data() + off, &v, 4);
}
uint32_t get32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// Characters allowed in a label before its colon. Quotes, spaces and ';' are not among them, so a
// colon inside a string or a comment is not taken for a label.
bool ident_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '@' || c == '$';
}

// One operand token: a quoted string, or a bare word.
struct Token {
  // Kept so that "5" in quotes, a string, can be told from a bare 5, a number or an index.
  bool quoted = false;
  std::string text;
};

struct Line {
  int number = 0;
  std::string head;  // directive or mnemonic, empty for label-only lines
  std::vector<Token> args;
};

struct Parser {
  std::string error;
  int line = 0;

  bool fail(const std::string& why) {
    // The first error is kept, as later ones may only follow from it.
    if (error.empty()) error = "line " + std::to_string(line) + ": " + why;
    return false;
  }

  // Reads a quoted string starting at s[i] == '"'; i ends past the quote.
  bool quoted(std::string_view s, size_t& i, std::string& out) {
    ++i;
    while (i < s.size() && s[i] != '"') {
      char c = s[i++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i >= s.size()) return fail("unfinished escape");
      char e = s[i++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        // Takes at most two hex digits, so \x414 is the byte 0x41 followed by the character 4.
        case 'x': {
          int v = 0, n = 0;
          while (n < 2 && i < s.size() && isxdigit(static_cast<unsigned char>(s[i]))) {
            char h = s[i++];
            v = v * 16 + (isdigit(static_cast<unsigned char>(h)) ? h - '0' : (tolower(h) - 'a' + 10));
            ++n;
          }
          if (n == 0) return fail("\\x needs hex digits");
          // Strings are stored in the module with a zero byte at their end, so a zero inside would
          // cut them short for a reader.
          if (v == 0) return fail("a string cannot hold a zero byte");
          out += static_cast<char>(v);
          break;
        }
        default:
          return fail(std::string("unknown escape \\") + e);
      }
    }
    if (i >= s.size()) return fail("unterminated string");
    ++i;
    return true;
  }

  // Turns the text into a flat list in which each label is an entry of its own, ahead of the
  // statement that shares its line. Blank and comment lines leave no entry but still count towards
  // the line numbers in messages.
  bool split(std::string_view s, std::vector<Line>& lines) {
    size_t pos = 0;
    while (pos <= s.size()) {
      size_t end = s.find('\n', pos);
      if (end == std::string_view::npos) end = s.size();
      std::string_view raw = s.substr(pos, end - pos);
      pos = end + 1;
      ++line;
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      size_t i = 0;
      auto skip_space = [&] {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
      };
      Line l;
      l.number = line;
      // Labels first: "name:" possibly followed by a statement.
      for (;;) {
        skip_space();
        size_t st = i;
        while (i < raw.size() && ident_char(raw[i])) ++i;
        if (i > st && i < raw.size() && raw[i] == ':') {
          Line lab;
          lab.number = line;
          // A head of ":" marks a label entry, with the label's name as its only argument.
          lab.head = ":";
          lab.args.push_back(Token{false, std::string(raw.substr(st, i - st))});
          lines.push_back(lab);
          ++i;
          continue;
        }
        // The word had no colon after it, so it is read again from its start as the directive or
        // mnemonic.
        i = st;
        break;
      }
      skip_space();
      size_t st = i;
      while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t' && raw[i] != ';') ++i;
      l.head = std::string(raw.substr(st, i - st));
      while (true) {
        skip_space();
        if (i >= raw.size() || raw[i] == ';') break;
        // A comma only separates, just as a space does: "native 1, 2, int" and "native 1 2 int"
        // give the same tokens.
        if (raw[i] == ',') {
          ++i;
          continue;
        }
        Token tok;
        if (raw[i] == '"') {
          tok.quoted = true;
          if (!quoted(raw, i, tok.text)) return false;
        } else {
          size_t a = i;
          while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t' && raw[i] != ',' && raw[i] != ';') ++i;
          tok.text = std::string(raw.substr(a, i - a));
        }
        l.args.push_back(std::move(tok));
      }
      if (!l.head.empty()) lines.push_back(std::move(l));
      if (end == s.size()) break;
    }
    return true;
  }
};

// Accepts decimal and 0x numbers from -0x80000000 to 0xFFFFFFFF and returns the 32-bit pattern, so
// -1 and 0xFFFFFFFF give the same word. A leading 0 does not mean octal: 010 is ten.
std::optional<uint32_t> parse_int(const std::string& s) {
  if (s.empty()) return std::nullopt;
  const char* p = s.c_str();
  bool neg = false;
  if (*p == '-' || *p == '+') {
    neg = *p == '-';
    ++p;
  }
  if (!*p) return std::nullopt;
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  char* end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(p, &end, base);
  if (errno || *end || end == p) return std::nullopt;
  // The magnitude is checked before the sign is applied, because a negative number has a smaller
  // range than an unsigned one.
  if (neg ? v > 0x80000000ull : v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(neg ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v));
}

// Returns the bits of the float, not its value rounded to an integer: 1.5 gives 0x3FC00000.
std::optional<uint32_t> parse_float(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  float f = strtof(s.c_str(), &end);
  if (*end) return std::nullopt;
  uint32_t w;
  memcpy(&w, &f, 4);
  return w;
}

// A number is accepted as well, which lets the disassembler's output for types without a name be
// read back.
std::optional<uint32_t> result_type(const std::string& s) {
  if (s == "none") return 0;
  if (s == "int") return 1;
  if (s == "float") return 2;
  if (s == "str" || s == "text") return 3;
  return parse_int(s);
}

// "pushf" is push with a float literal written as its bit pattern.
int op_for(const std::string& head) { return head == "pushf" ? OP_PUSH : opcode_of(head); }

struct Func {
  std::string name;
  uint32_t nargs;
  uint32_t offset;
};

}  // namespace

// Two passes are needed because a jump may name a label further down. The first pass must advance
// pc by exactly the bytes the second one emits, or labels and function offsets would point at the
// wrong words.
AsmResult assemble(std::string_view source) {
  AsmResult res;
  Parser ps;
  std::vector<Line> lines;
  if (!ps.split(source, lines)) {
    res.error = ps.error;
    return res;
  }
  std::string tag = "soasm";
  uint32_t vars = 1;
  std::vector<std::string> strings;
  std::map<std::string, uint32_t> interned;
  std::map<std::string, uint32_t> labels;
  std::vector<Func> funcs;

  auto fail = [&](int line, const std::string& why) {
    res.error = "line " + std::to_string(line) + ": " + why;
    return res;
  };
  // Returns the index of a text already in the table or adds it at the end, so the same quoted
  // string used twice takes one entry.
  auto intern = [&](const std::string& s) {
    auto it = interned.find(s);
    if (it != interned.end()) return it->second;
    uint32_t idx = static_cast<uint32_t>(strings.size());
    strings.push_back(s);
    interned.emplace(s, idx);
    return idx;
  };

  // Pass 1: offsets, labels, functions, directives and strings.
  uint32_t pc = kHeader;
  for (const Line& l : lines) {
    const auto& a = l.args;
    if (l.head == ":") {
      // The label takes the address of whatever code comes next, and several labels may share an
      // address.
      if (!labels.emplace(a[0].text, pc).second) return fail(l.number, "label defined twice: " + a[0].text);
    } else if (l.head == ".tag") {
      if (a.size() != 1 || !a[0].quoted) return fail(l.number, ".tag takes one string");
      // The tag field is 16 bytes and starts as zeros, so 15 bytes of text leave a zero at its
      // end.
      if (a[0].text.size() > 15) return fail(l.number, "tag longer than 15 bytes");
      tag = a[0].text;
    } else if (l.head == ".vars") {
      auto n = a.size() == 1 ? parse_int(a[0].text) : std::nullopt;
      if (!n || *n < 1 || *n > 0x7FFFFFFF) return fail(l.number, ".vars takes a count of 1 or more");
      vars = *n;
    } else if (l.head == ".func") {
      auto n = a.size() == 2 ? parse_int(a[1].text) : std::nullopt;
      if (!n || a[0].quoted) return fail(l.number, ".func takes a name and an argument count");
      for (const Func& f : funcs)
        if (f.name == a[0].text) return fail(l.number, "function defined twice: " + a[0].text);
      funcs.push_back(Func{a[0].text, *n, pc});
      // The function's name is entered as a label too, which is what lets call take it as its
      // target.
      if (!labels.emplace(a[0].text, pc).second) return fail(l.number, "label defined twice: " + a[0].text);
    } else if (l.head == ".string") {
      if (a.size() != 1 || !a[0].quoted) return fail(l.number, ".string takes one string");
      uint32_t idx = static_cast<uint32_t>(strings.size());
      // Adds an entry even when the text is already there, so that explicit indexes keep counting
      // the .string lines. The emplace below does not overwrite, so pushs with quoted text goes on
      // using the first entry.
      strings.push_back(a[0].text);
      interned.emplace(a[0].text, idx);
    } else if (l.head == ".word") {
      if (a.empty()) return fail(l.number, ".word takes one or more words");
      pc += 4 * static_cast<uint32_t>(a.size());
    } else {
      int op = op_for(l.head);
      if (op < 0) return fail(l.number, "unknown instruction: " + l.head);
      // native has three operands in the text but only two words in the code, because the argument
      // count and the result type share one.
      size_t want = op == OP_NATIVE ? 3 : kOpcodes[op].operands;
      if (a.size() != want)
        return fail(l.number, l.head + " takes " + std::to_string(want) + " operand(s)");
      // Doing this here gives strings their indexes in source order, together with the .string
      // lines; the second pass then finds each one already present.
      if (op == OP_PUSHS && a[0].quoted) intern(a[0].text);
      // One word for the opcode and four bytes for each operand word: jmp takes 8 bytes, native
      // and case take 12.
      pc += 4 * (1 + kOpcodes[op].operands);
    }
  }
  // Pass 2: code words.
  std::vector<uint32_t> code;
  code.reserve((pc - kHeader) / 4);
  for (const Line& l : lines) {
    const auto& a = l.args;
    // A number is tried before a label, so a label named 10 cannot be reached by that name as an
    // operand.
    auto word_of = [&](const Token& t) -> std::optional<uint32_t> {
      if (t.quoted) return std::nullopt;
      if (auto v = parse_int(t.text)) return v;
      auto it = labels.find(t.text);
      if (it != labels.end()) return it->second;
      return std::nullopt;
    };
    if (l.head == ".word") {
      for (const Token& t : a) {
        auto w = word_of(t);
        // Text that is neither an integer nor a label may still be a float: 1 gives the word 1,
        // while 1.0 gives 0x3F800000.
        if (!w) w = parse_float(t.text);
        if (!w) return fail(l.number, "not a number or label: " + t.text);
        code.push_back(*w);
      }
      continue;
    }
    // Labels and the other directives did their work in the first pass and emit nothing.
    if (l.head.empty() || l.head[0] == '.' || l.head == ":") continue;
    int op = op_for(l.head);
    code.push_back(static_cast<uint32_t>(op));
    if (op == OP_NATIVE) {
      auto idx = parse_int(a[0].text);
      auto argc = parse_int(a[1].text);
      auto rt = result_type(a[2].text);
      if (!idx || !argc || *argc > 0xFFFF || !rt || *rt > 0xFFFF)
        return fail(l.number, "native takes an index, an argument count and a result type");
      code.push_back(*idx);
      // The argument count fills the low half and the result type the high half: two arguments and
      // float give 0x00020002.
      code.push_back(*argc | (*rt << 16));
    } else if (op == OP_PUSHS) {
      std::optional<uint32_t> idx = a[0].quoted ? std::optional<uint32_t>(intern(a[0].text)) : parse_int(a[0].text);
      if (!idx) return fail(l.number, "pushs takes a string or a string index");
      code.push_back(*idx);
    } else if (op == OP_CASE) {
      auto v = parse_int(a[0].text);
      auto t = word_of(a[1]);
      if (!v || !t) return fail(l.number, "case takes a value and a target");
      code.push_back(*v);
      code.push_back(*t);
    } else if (kOpcodes[op].operands == 1) {
      std::optional<uint32_t> w;
      if (is_target_op(op)) {
        w = word_of(a[0]);
        if (!w) return fail(l.number, "unknown label: " + a[0].text);
      } else if (l.head == "pushf") {
        w = parse_float(a[0].text);
        if (!w) return fail(l.number, "not a float: " + a[0].text);
      } else if (op == OP_PUSH) {
        w = parse_int(a[0].text);
        // The integer reading comes first, so 0x1E is a hex number despite its E; only text that
        // fails it and looks like a float is tried as one.
        if (!w && (a[0].text.find_first_of(".eE") != std::string::npos || a[0].text == "inf" ||
                   a[0].text == "-inf" || a[0].text == "nan"))
          w = parse_float(a[0].text);  // a float literal: its bit pattern
        if (!w) return fail(l.number, "not a number: " + a[0].text);
      } else {
        w = parse_int(a[0].text);
        if (!w) return fail(l.number, "not a number: " + a[0].text);
      }
      code.push_back(*w);
    }
  }

  // Layout: header, code, names (function-table order), strings, padding,
  // function table sorted by name, string offset table.
  std::vector<Func> sorted = funcs;
  // Compares bytes as unsigned, so names with bytes above 0x7F sort after ASCII whether or not
  // char is signed. Only the table order changes; the code offsets travel with each entry.
  std::sort(sorted.begin(), sorted.end(), [](const Func& x, const Func& y) {
    return std::lexicographical_compare(
        x.name.begin(), x.name.end(), y.name.begin(), y.name.end(),
        [](char p, char q) { return static_cast<unsigned char>(p) < static_cast<unsigned char>(q); });
  });
  std::vector<uint8_t>& out = res.image;
  out.assign(kHeader, 0);
  for (uint32_t w : code) {
    size_t at = out.size();
    out.resize(at + 4);
    memcpy(out.data() + at, &w, 4);
  }
  std::vector<uint32_t> nameOff, strOff;
  for (const Func& f : sorted) {
    nameOff.push_back(static_cast<uint32_t>(out.size()));
    out.insert(out.end(), f.name.begin(), f.name.end());
    out.push_back(0);
  }
  for (const std::string& s : strings) {
    strOff.push_back(static_cast<uint32_t>(out.size()));
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  }
  while (out.size() % 4) out.push_back(0);
  // The padding above puts this table on a four-byte boundary, and its 16-byte records keep the
  // string table after it aligned too.
  uint32_t funcTable = static_cast<uint32_t>(out.size());
  out.resize(out.size() + 16 * sorted.size(), 0);
  for (size_t i = 0; i < sorted.size(); ++i) {
    uint32_t r = funcTable + static_cast<uint32_t>(16 * i);
    put32(out, r, sorted[i].offset);
    put32(out, r + 4, sorted[i].nargs);
    // nameOff was filled by walking the same sorted list, so index i means the same function in
    // both.
    put32(out, r + 8, nameOff[i]);
    put32(out, r + 12, 0);
  }
  uint32_t strTable = static_cast<uint32_t>(out.size());
  out.resize(out.size() + 4 * strings.size(), 0);
  for (size_t i = 0; i < strings.size(); ++i) put32(out, strTable + static_cast<uint32_t>(4 * i), strOff[i]);

  memcpy(out.data(), tag.data(), tag.size());
  put32(out, 16, 256);
  put32(out, 20, kHeader);
  put32(out, 24, funcTable);
  put32(out, 28, static_cast<uint32_t>(sorted.size()));
  put32(out, 32, strTable);
  put32(out, 36, static_cast<uint32_t>(strings.size()));
  // The header holds the highest variable index, not the count; .vars is at least 1, so this
  // cannot wrap.
  put32(out, 40, vars - 1);
  put32(out, 44, static_cast<uint32_t>(out.size()));
  res.ok = true;
  return res;
}

namespace {

// Writes a string so that Parser::quoted reads the same bytes back. The hex form always has two
// digits, so a following letter such as A is not taken as part of the escape.
std::string quote(const char* s) {
  std::string out = "\"";
  for (; *s; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

const char* result_name(uint32_t t) {
  switch (t) {
    case 0: return "none";
    case 1: return "int";
    case 2: return "float";
    case 3: return "str";
    default: return nullptr;
  }
}

}  // namespace

// The table extents and every name and string are checked before any code is decoded, and the
// first failure ends the work with a message. Unknown code words are no error; they are printed as
// data.
DisasmResult disassemble(const uint8_t* data, size_t size) {
  DisasmResult res;
  auto bad = [&](const char* why) {
    res.error = why;
    return res;
  };
  if (size < kHeader) return bad("shorter than a module header");
  uint32_t funcTable = get32(data + 24), funcCount = get32(data + 28);
  uint32_t strTable = get32(data + 32), strCount = get32(data + 36);
  uint32_t maxVar = get32(data + 40);
  // The sum is done in 64 bits, because a large offset or count could wrap in 32 bits and pass the
  // test.
  if (funcTable + uint64_t(funcCount) * 16 > size) return bad("function table outside the file");
  if (strTable + uint64_t(strCount) * 4 > size) return bad("string table outside the file");
  // Returns null unless a zero byte follows within the file, so the result can be used as a C
  // string without running past the data.
  auto str_at = [&](uint32_t off) -> const char* {
    if (off >= size || !memchr(data + off, 0, size - off)) return nullptr;
    return reinterpret_cast<const char*>(data + off);
  };

  // The code ends where the first name, string or table begins.
  uint64_t codeEnd = size;
  // Offsets inside the header are ignored, since they would leave no code at all.
  auto lower = [&](uint64_t off) {
    if (off >= kHeader && off < codeEnd) codeEnd = off;
  };
  lower(funcTable);
  lower(strTable);
  // A multimap, because two functions may start at the same address and both need their .func
  // line.
  std::multimap<uint32_t, std::pair<std::string, uint32_t>> funcAt;
  for (uint32_t i = 0; i < funcCount; ++i) {
    const uint8_t* r = data + funcTable + 16 * i;
    const char* name = str_at(get32(r + 8));
    if (!name) return bad("function name outside the file");
    lower(get32(r + 8));
    funcAt.emplace(get32(r), std::make_pair(std::string(name), get32(r + 4)));
  }
  std::vector<const char*> strs;
  for (uint32_t i = 0; i < strCount; ++i) {
    uint32_t off = get32(data + strTable + 4 * i);
    const char* s = str_at(off);
    if (!s) return bad("string constant outside the file");
    lower(off);
    strs.push_back(s);
  }
  // Code comes in whole words, while a name or string may start at any byte, so a partial word at
  // the end is dropped.
  codeEnd &= ~uint64_t(3);
  if (codeEnd < kHeader) codeEnd = kHeader;

  // Decode once to find instruction starts and the targets that are labels.
  std::set<uint32_t> starts, targets;
  for (uint32_t pc = kHeader; pc + 4 <= codeEnd;) {
    uint32_t op = get32(data + pc);
    starts.insert(pc);
    // A known opcode counts as an instruction only if its operands also fit before the end of the
    // code. The printing loop below makes the same test, and the two must agree or labels would
    // fall between printed lines.
    if (op < static_cast<uint32_t>(kOpcodeCount) && pc + 4 + 4u * kOpcodes[op].operands <= codeEnd) {
      if (is_target_op(static_cast<int>(op))) targets.insert(get32(data + pc + 4));
      // case keeps its value in the first operand word and its target in the second, hence 8
      // rather than 4.
      if (op == OP_CASE) targets.insert(get32(data + pc + 8));
      pc += 4 + 4 * kOpcodes[op].operands;
    } else {
      pc += 4;
    }
  }
  // A target that is not the start of a printed line can have no label, so it stays a plain
  // number, which the assembler accepts as an address.
  auto target_text = [&](uint32_t t) {
    if (starts.count(t)) return std::string(1, 'L').append(std::to_string(t));
    return std::to_string(t);
  };

  std::string& o = res.text;
  // One byte more than the field, so that a tag filling all 16 bytes still ends in a zero.
  char tagbuf[17] = {};
  memcpy(tagbuf, data, 16);
  o += ".tag " + quote(tagbuf) + "\n";
  // Widened before adding 1, so that a stored 0xFFFFFFFF prints as 4294967296 and not as 0.
  o += ".vars " + std::to_string(uint64_t(maxVar) + 1) + "\n";
  // All strings are listed first and in table order, because the code below refers to them by
  // index and the assembler numbers .string lines from 0.
  for (uint32_t i = 0; i < strs.size(); ++i)
    o += ".string " + quote(strs[i]) + "   ; " + std::to_string(i) + "\n";
  // The loop below prints .func lines only at addresses it stops at, so functions that start
  // elsewhere are mentioned here in a comment.
  for (auto& [off, f] : funcAt)
    if (!starts.count(off)) o += "; function " + f.first + " starts at " + std::to_string(off) + ", not at an instruction\n";

  for (uint32_t pc = kHeader; pc + 4 <= codeEnd;) {
    auto range = funcAt.equal_range(pc);
    for (auto it = range.first; it != range.second; ++it)
      o += ".func " + it->second.first + " " + std::to_string(it->second.second) + "\n";
    if (targets.count(pc)) o.append(1, 'L').append(std::to_string(pc)).append(":\n");
    uint32_t op = get32(data + pc);
    if (op >= static_cast<uint32_t>(kOpcodeCount) || pc + 4 + 4u * kOpcodes[op].operands > codeEnd) {
      o += "    .word " + std::to_string(op) + "\n";
      pc += 4;
      continue;
    }
    const uint8_t* w = data + pc + 4;
    std::string line = std::string("    ") + kOpcodes[op].mnemonic;
    if (op == OP_NATIVE) {
      uint32_t word = get32(w + 4);
      const char* rn = result_name(word >> 16);
      line += " " + std::to_string(get32(w)) + ", " + std::to_string(word & 0xFFFF) + ", " +
              (rn ? rn : std::to_string(word >> 16));
    } else if (op == OP_CASE) {
      // Printed as signed, so 0xFFFFFFFF appears as -1, which parse_int turns back into the same
      // word.
      line += " " + std::to_string(static_cast<int32_t>(get32(w))) + ", " + target_text(get32(w + 4));
    } else if (is_target_op(static_cast<int>(op))) {
      line += " " + target_text(get32(w));
    } else if (op == OP_PUSHS) {
      uint32_t idx = get32(w);
      line += " " + std::to_string(idx);
      // The text is only a comment for the reader; an index beyond the table is printed without
      // one.
      if (idx < strs.size()) line += "   ; " + quote(strs[idx]);
    } else if (kOpcodes[op].operands == 1) {
      // Nothing in the code tells a float from an integer, so a push of 1.5 is printed as
      // 1069547520, which assembles to the same bits.
      line += " " + std::to_string(static_cast<int32_t>(get32(w)));
    }
    o += line + "\n";
    pc += 4 + 4 * kOpcodes[op].operands;
  }
  res.ok = true;
  return res;
}

}  // namespace soasm
