/*
 * Exercises the INI reader from text on disk to the values it hands back. A test writes its text
 * into a temporary folder, opens it by relative name, gets a section handle by name and reads keys
 * through that handle, mostly via two helpers that turn a failed read into a marker value. The
 * reader's open set is shared state: a further open appends to it and only a close empties it, so
 * the fixture closes before and after each test. The cases cover syntax, repeated names, number
 * parsing, included constants, buffer limits, packed files and malformed text.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/pak.h"
#include "engine/ini/ini.h"
#include "tests/support/temp_dir.h"
#include "tools/pakpack/pakpack.h"

namespace {

// Puts eol after the last line as well, so a caller that wants an unterminated final line has to
// trim it off.
std::string lines(const std::vector<std::string>& ls, const std::string& eol) {
  std::string out;
  for (const auto& l : ls) out += l + eol;
  return out;
}

class Ini : public ::testing::Test {
 protected:
  // Closing first matters because an open adds to whatever is already loaded; leftover sections
  // would be found ahead of the test's own.
  void SetUp() override {
    pak_init();
    ini_close();
  }
  void TearDown() override {
    ini_close();
    pak_unmount_all();
  }
  // The bare name resolves because cd_ has made the temporary folder the working directory.
  // Nothing is closed here, so calling it twice in one test leaves both texts loaded.
  int32_t open_text(const std::string& text, const std::string& name = "t.ini") {
    dir_.write(name, text);
    return ini_open(name.c_str());
  }
  std::string str(int32_t section, const char* key, int32_t n = 1) {
    char buf[256];
    if (ini_get_string(section, key, n, buf) != 1) return "<none>";
    return buf;
  }
  // 12345 marks a failed read. A key that exists but holds no number gives 0 instead, which lets
  // tests tell the two apart.
  int32_t num(int32_t section, const char* key, int32_t n = 1) {
    int32_t v = 12345;
    return ini_get_int(section, key, n, &v) == 1 ? v : 12345;
  }

  // Keep dir_ above cd_: members are built in declaration order and cd_ needs dir_.path().
  // Destruction runs in reverse, so cd_ goes before the folder does.
  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
};

const std::vector<std::string> kSyntax = {
    "; a comment line",
    "  // another",
    "orphan = 5",
    "[Main]",
    "a = 1",
    "b 2",
    "c=3   ; comment after blanks",
    "d == 4",
    "path = a/b/c",
    "cut = x//y",
    "empty =",
    "bare",
    "quoted = \"hi there\"  ",
    "tabbed\t=\t7\t",
    "semi=;nothing",
    "big5 = \xA4\xA4\xA4\xE5",  // "中文"
    "[ Spaced ]",
    "k = v",
    "[NoClose",
    "z = 26",
    "last = end",  // the final line has no line end
};

struct Expect {
  const char* section;
  const char* key;
  const char* text;
};
const Expect kSyntaxExpect[] = {
    {"Main", "a", "1"},
    {"main", "B", "2"},
    {"Main", "c", "3"},
    {"Main", "d", "4"},
    {"Main", "path", "a/b/c"},
    {"Main", "cut", "x"},
    {"Main", "empty", ""},
    {"Main", "bare", ""},
    {"Main", "quoted", "\"hi there\""},
    {"Main", "tabbed", "7"},
    {"Main", "semi", ""},
    {"Main", "big5", "\xA4\xA4\xA4\xE5"},
    {"Main", "orphan", "<none>"},  // above the first section: unreadable
    {" Spaced ", "k", "v"},
    {"Spaced", "k", "<no section>"},
    {"NoClose", "z", "26"},
    {"NoClose", "last", "end"},
};

TEST_F(Ini, SyntaxReadsTheSameWithCrLfAndLf) {
  for (const char* eol : {"\r\n", "\n"}) {
    std::string text = lines(kSyntax, eol);
    // Cuts the final line end, two characters for CRLF or one for LF, so that "last = end" stops
    // exactly at the end of the file.
    text.resize(text.size() - strlen(eol));
    ASSERT_EQ(open_text(text), 1);
    for (const Expect& e : kSyntaxExpect) {
      int32_t s = ini_find_section(e.section);
      std::string got = s == -1 ? "<no section>" : str(s, e.key);
      EXPECT_EQ(got, e.text) << e.section << "\\" << e.key << " with " << (eol[0] == '\r' ? "CRLF" : "LF");
    }
    EXPECT_EQ(num(ini_find_section("Main"), "empty"), 0);
    ini_close();
  }
}

TEST_F(Ini, RepeatedSectionsAndKeyOccurrences) {
  std::vector<std::string> ls;
  for (int i = 0; i < 200; ++i) {
    ls.push_back("[Fix]");
    ls.push_back("id = " + std::to_string(i));
  }
  ls.push_back("[Multi]");
  ls.push_back("item = first");
  ls.push_back("other = x");
  ls.push_back("ITEM = second");
  ASSERT_EQ(open_text(lines(ls, "\r\n")), 1);
  int count = 0;
  // Walks sections sharing a name in file order, each call continuing from the previous handle
  // until -1. The two spellings differ in case to show that matching ignores it.
  for (int32_t s = ini_find_section("fix"); s != -1; s = ini_next_section("FIX", s)) {
    EXPECT_EQ(num(s, "id"), count);
    ++count;
  }
  EXPECT_EQ(count, 200);

  int32_t m = ini_find_section("Multi");
  EXPECT_EQ(str(m, "item", 1), "first");
  // Occurrence numbers start at 1, and anything lower is treated as 1.
  EXPECT_EQ(str(m, "item", 0), "first");
  EXPECT_EQ(str(m, "item", -3), "first");
  EXPECT_EQ(str(m, "item", 2), "second");
  EXPECT_EQ(str(m, "item", 3), "<none>");
  EXPECT_EQ(str(m, nullptr, 2), "x");  // a null key counts every key
  EXPECT_EQ(str(m, nullptr, 4), "<none>");
  EXPECT_EQ(ini_next_section("Multi", m), -1);
  EXPECT_EQ(ini_find_section("Nothing"), -1);

  char buf[8];
  for (int32_t bad : {-1, 0, 2, 1 << 30}) {  // no section handle (2 is a key)
    EXPECT_EQ(ini_get_string(bad, "id", 1, buf), -1) << bad;
    EXPECT_EQ(ini_next_section("Fix", bad), -1) << bad;
  }
}

// Values are built as unsigned 32-bit and clamped at the top, then read as signed: 4294967296
// clamps to 0xFFFFFFFF, giving -1, while 2147483648 fits and becomes INT_MIN. Hex needs its prefix
// at the very start, so " 0x10" is read as decimal and stops at the x with 0.
TEST_F(Ini, NumbersDecimalHexAndSaturating) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"0003", 3},         {"0x10", 16},         {"0X1f", 31},         {"-1", -1},
      {"4294967295", -1},  {"4294967296", -1},   {"99999999999", -1},  {"abc", 0},
      {"", 0},             {" 0x10", 0},         {" 12", 12},          {"+5", 5},
      {"12abc", 12},       {"-2147483648", INT_MIN}, {"0x", 0},       {"0xFFFFFFFF", -1},
      {"0x100000000", -1}, {"-0x10", 0},         {"0x-5", 0},          {"2147483648", INT_MIN},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so text without digits must really store 0 to pass.
    int32_t v = 777;
    EXPECT_EQ(ini_parse_number(c.text, &v), 1);
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
  }
}

TEST_F(Ini, IncludedFilesDefineNamedConstants) {
  dir_.write("setting/defs.ini", lines({"#define FLAG 0x20", "other = 7", "#include nested.ini", "[Ignored]",
                                        "FLAG = 99", "#DEFINE\tTabbed 3", "novalue"},
                                       "\r\n"));
  dir_.write("setting/nested.ini", "NESTED = 5\r\n");
  dir_.write("plain.ini", "PLAIN 11\n");
  // Covers an include found beside the main file, one that does not exist and must not fail the
  // open, and one found from the working directory.
  dir_.write("setting/main.ini", lines({"#include defs.ini", "#include missing.ini", "#include plain.ini",
                                        "#pragma whatever", "#define", "[S]", "a = FLAG", "b = OTHER",
                                        "c = nested", "d = LOCAL", "#define LOCAL 9", "e = tabbed",
                                        "f = PLAIN", "g = novalue"},
                                       "\r\n"));
  ASSERT_EQ(ini_open("SETTING\\MAIN.INI"), 1);
  int32_t s = ini_find_section("S");
  EXPECT_EQ(num(s, "a"), 32);  // the first definition wins
  EXPECT_EQ(num(s, "b"), 7);   // a plain key line of an included file defines too
  EXPECT_EQ(num(s, "c"), 0);   // includes do not nest
  EXPECT_EQ(num(s, "d"), 0);   // a definition in the opened file defines nothing...
  EXPECT_EQ(num(s, "LOCAL"), 9);  // ...it is a key
  EXPECT_EQ(num(s, "e"), 3);
  EXPECT_EQ(num(s, "f"), 11);  // found unchanged, before the folder is tried
  EXPECT_EQ(num(s, "g"), 0);
  EXPECT_EQ(ini_find_section("Ignored"), -1);  // sections of included files are ignored
  EXPECT_EQ(str(s, "a"), "FLAG");              // strings are never replaced
  ini_close();
  // Starts nonzero so that the 0 below has to come from the parse.
  int32_t v = 1;
  ini_parse_number("FLAG", &v);
  EXPECT_EQ(v, 0);  // closing drops the definitions
}

TEST_F(Ini, PathFormsAndBufferSizes) {
  ASSERT_EQ(open_text(lines({"[Sec]", "key = a long value of text", "n = 0x7f"}, "\r\n")), 1);
  char buf[64];
  EXPECT_EQ(ini_get_string_path(0, "Sec\\key", 1, buf), 1);
  EXPECT_STREQ(buf, "a long value of text");
  int32_t v = 0;
  EXPECT_EQ(ini_get_int_path(0, "sec\\N", 1, &v), 1);
  EXPECT_EQ(v, 127);
  EXPECT_EQ(ini_get_int_path(0, "Missing\\n", 1, &v), -1);
  EXPECT_EQ(ini_get_int_path(0, "Sec", 1, &v), -1);  // no backslash: an empty key name
  EXPECT_EQ(ini_get_int_path(0, (std::string(70, 'S') + "\\n").c_str(), 1, &v), -1);

  // The call passes no length, so the limit comes from the array itself: six bytes take five
  // characters and the terminator, and the result is still 1.
  char small[6];
  memset(small, 'X', sizeof small);
  EXPECT_EQ(ini_get_string(ini_find_section("Sec"), "key", 1, small), 1);
  EXPECT_STREQ(small, "a lon");
  char one[1] = {'X'};
  EXPECT_EQ(ini_get_string(ini_find_section("Sec"), "key", 1, one), 1);
  EXPECT_EQ(one[0], 0);
  EXPECT_STREQ(ini_get_value(ini_find_section("Sec"), "key", 1), "a long value of text");
}

TEST_F(Ini, OpenThroughTheFileLayerAndAppendingOpens) {
  std::string bytes, error;
  ASSERT_TRUE(pakpack::build({{"setting\\packed.ini", "[P]\r\nv = 1\r\n"}}, {}, &bytes, &error));
  dir_.write("data.pak", bytes);
  ASSERT_NE(pak_mount("data.pak"), nullptr);
  EXPECT_EQ(ini_open("missing.ini"), -1);
  ASSERT_EQ(ini_open("Setting\\Packed.ini"), 1);
  EXPECT_EQ(ini_open("missing.ini"), -1);  // the open set keeps what it had
  EXPECT_EQ(num(ini_find_section("P"), "v"), 1);
  // The new [P] lands behind the packed one, so a find returns v = 1 and the next-section call
  // reaches v = 2.
  ASSERT_EQ(open_text("[P]\nv = 2\n[Q]\nw=3"), 1);  // a second open appends
  int32_t first = ini_find_section("P");
  EXPECT_EQ(num(first, "v"), 1);
  EXPECT_EQ(num(ini_next_section("P", first), "v"), 2);
  EXPECT_EQ(num(ini_find_section("Q"), "w"), 3);
}

// Damaged or odd text never reads outside the buffers (ASan watches).
TEST_F(Ini, DamagedTextParsesWithoutHarm) {
  // The text with an embedded NUL passes its length of 14, as the string would otherwise end at
  // the k.
  std::vector<std::string> texts = {
      "", "[", "[\r", "#", "#include", "#include ", "#define", "#define X", "=", "==\r\n[a]\r\n=",
      std::string("[a]\r\nk\0v = 1\r\n", 14), "[a]\rk = 1\rj = 2", "[a]\r\n" + std::string(100000, 'k'),
      "[a]\r\nk = " + std::string(5000, '9'), "[a]\n//\n;\n/", "[a]\nk = v /", "[a]\n#include " + std::string(200, 'x'),
  };
  // A fixed seed yields the same junk on every run. Odd rounds use raw bytes; even rounds draw
  // from characters the syntax cares about, to reach more parser branches.
  uint32_t seed = 12345;
  for (int n = 0; n < 40; ++n) {
    std::string junk;
    for (int i = 0; i < 300; ++i) {
      seed = seed * 1103515245u + 12345u;
      const char alphabet[] = "[]=;/#\r\n \tk1x\\0";
      junk += (n % 2) ? static_cast<char>(seed >> 24) : alphabet[(seed >> 24) % (sizeof alphabet - 1)];
    }
    texts.push_back(junk);
  }
  for (const std::string& t : texts) {
    ASSERT_EQ(open_text(t), 1);
    char buf[16];
    // Results are ignored here: the point is that each walk ends and each read stays in bounds,
    // with the 16-byte buffer forcing long values to be cut.
    for (const char* name : {"a", "", "k", "x"}) {
      for (int32_t s = ini_find_section(name); s != -1; s = ini_next_section(name, s)) {
        for (int32_t n = 1; n < 4; ++n) {
          ini_get_string(s, nullptr, n, buf);
          int32_t v;
          ini_get_int(s, "k", n, &v);
        }
      }
    }
    ini_close();
  }
  ASSERT_EQ(open_text("[a]\rk = 1\rj = 2"), 1);  // lone CRs end lines too
  EXPECT_EQ(num(ini_find_section("a"), "j"), 2);
}

}  // namespace
