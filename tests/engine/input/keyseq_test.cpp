#include <string>
#include <utility>
#include <vector>

#include "engine/input/keyseq.h"
#include "input_fixture.h"

namespace {
std::vector<std::pair<int, std::string>> g_fired;

template <int N>
void record(const char* typed) {
  g_fired.emplace_back(N, typed);
}

KeySeqEntry entry(const char* pattern, KeySeqCallback cb) {
  KeySeqEntry e{};
  strncpy(e.pattern, pattern, sizeof e.pattern - 1);
  memcpy(e.typed, e.pattern, sizeof e.typed);
  e.callback = cb;
  return e;
}

class KeySeq : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    g_fired.clear();
  }
  void TearDown() override {
    keyseq_set_table(nullptr, 0);
    InputTest::TearDown();
  }
  // One character per update, as the processes feed it.
  static void type(const std::string& text) {
    for (char ch : text) {
      kbd_set_char(static_cast<unsigned char>(ch));
      keyseq_feed();
    }
  }
};

TEST_F(KeySeq, WordsWithWildcards) {
  struct Case {
    std::string typed;
    std::vector<std::pair<int, std::string>> fired;
  };
  const Case cases[] = {
      {"DATA123ON", {{0, "DATA123ON"}}},
      {"data042on", {{0, "DATA042ON"}}},  // lower case typing matches
      {"DATA12XON", {}},                  // a letter where a digit belongs
      {"DATA12DATA345ON", {{0, "DATA345ON"}}},  // the miss restarts at that D
      {"MMAP123456", {{1, "MAP123456"}}},       // found from the second M
      {"MAPMAP123456", {{1, "MAP123456"}}},
      {"HOLD a1", {{2, "HOLD A1"}}},      // "?" takes spaces and digits
      {"HOLDON!", {{2, "HOLDON!"}}},
      {"ZEBWOT", {{3, "ZEBWOT"}}},
      {"ZEBWOTZEBWOT", {{3, "ZEBWOT"}, {3, "ZEBWOT"}}},
      {"ZEBWO", {}},
  };
  for (const Case& c : cases) {
    KeySeqEntry table[] = {
        entry("DATA###ON", record<0>), entry("MAP######", record<1>),
        entry("HOLD???", record<2>),   entry("ZEBWOT", record<3>),
        entry("", record<4>),
    };
    keyseq_set_table(table, 5);
    g_fired.clear();
    type(c.typed);
    EXPECT_EQ(g_fired, c.fired) << c.typed;
  }
}

TEST_F(KeySeq, WordsEndingTogetherFireInTableOrder) {
  KeySeqEntry table[] = {entry("FPS", record<0>), entry("?PS", record<1>),
                         entry("PS", record<2>), entry("XPS", record<3>)};
  keyseq_set_table(table, 4);
  type("FPS");
  const std::vector<std::pair<int, std::string>> want = {
      {0, "FPS"}, {1, "FPS"}, {2, "PS"}};
  EXPECT_EQ(g_fired, want);
}

TEST_F(KeySeq, PositionsPersistBetweenFeedsAndOnlyTheLastCharacterCounts) {
  KeySeqEntry table[] = {entry("GETGOLD", record<0>)};
  keyseq_set_table(table, 1);
  type("GETG");
  EXPECT_EQ(table[0].position, 4);
  keyseq_feed();  // nothing typed this update
  EXPECT_EQ(table[0].position, 4);
  // Two characters before one feed: only the later is seen.
  kbd_set_char('O');
  kbd_set_char('L');
  keyseq_feed();
  EXPECT_EQ(table[0].position, 0);
  // A character another reader took is not seen either.
  type("GETGO");
  kbd_set_char('L');
  kbd_get_char();
  keyseq_feed();
  type("D");
  EXPECT_TRUE(g_fired.empty());
  type("GETGOLD");
  ASSERT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(table[0].position, 0);
}

TEST_F(KeySeq, BytesAbove127MatchOnlyTheAnyWildcard) {
  KeySeqEntry table[] = {entry("A?", record<0>), entry("B\xA4", record<1>)};
  keyseq_set_table(table, 2);
  type("A\xA4");
  type("B\xA4");
  ASSERT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(g_fired[0].first, 0);
  EXPECT_EQ(g_fired[0].second, "A\xA4");
}

TEST_F(KeySeq, NoTableOrNullCallbackIsHarmless) {
  keyseq_set_table(nullptr, 5);
  type("ABC");
  KeySeqEntry table[] = {entry("AB", nullptr), entry("ABC", record<1>)};
  keyseq_set_table(table, 0);
  type("ABC");
  EXPECT_TRUE(g_fired.empty());
  keyseq_set_table(table, 2);
  type("ABC");
  ASSERT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(table[0].position, 0);
}

TEST_F(KeySeq, DamagedEntriesStayInsideTheirFields) {
  // A pattern filling all 32 bytes with no terminator, and a position that
  // points past the pattern: matched as 31 characters, restarted at 0.
  KeySeqEntry table[2] = {};
  memset(table[0].pattern, 'Q', sizeof table[0].pattern);
  table[0].callback = record<0>;
  memcpy(table[1].pattern, "AB", 3);
  table[1].position = 1000;
  table[1].callback = record<1>;
  keyseq_set_table(table, 2);
  type(std::string(31, 'q'));
  ASSERT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(g_fired[0].second, std::string(31, 'Q'));
  type("AB");
  ASSERT_EQ(g_fired.size(), 2u);
  EXPECT_EQ(g_fired[1].second, "AB");
}
}  // namespace
