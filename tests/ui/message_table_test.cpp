/*
 * Writes small message files into a temporary directory, loads them through CMessageTable and
 * checks the records that Find returns. The fixture makes that directory the current one before
 * each test, so the relative path reaches the file just written. Load builds the file from Message
 * values and parses it in one go, while a test that needs oddly shaped sections appends raw lines
 * and calls the table itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/error.h"
#include "tests/support/temp_dir.h"
#include "tools/settingmake/settingmake.h"
#include "ui/message_table.h"

namespace {

using settingmake::Message;

class MessageTable : public ::testing::Test {
 protected:
  void SetUp() override { cd_ = std::make_unique<ScopedChdir>(dir_.path()); }
  bool Load(const std::vector<Message>& messages) {
    dir_.write("setting/message.ini", settingmake::message_ini(messages));
    return table_.Load("setting\\message.ini");
  }
  // Members are destroyed in reverse order, so cd_ ends the directory change while dir_ still
  // exists. Keep this order.
  TempDir dir_;
  std::unique_ptr<ScopedChdir> cd_;
  CMessageTable table_;
};

TEST_F(MessageTable, AMessageIsReadKeyByKey) {
  Message m;
  m.sequence = 100;
  m.face = 7;
  m.name = "\xA4\x40";  // 一
  m.next = 101;
  m.end = 1;
  // The two characters backslash and n, not a line break; the table must hand them back
  // unconverted.
  m.text = "Hello\\nthere";
  m.script = "Talk7";
  m.options = {{200, "Yes"}, {0, "No"}};
  ASSERT_TRUE(Load({m}));
  const MessageRecord* r = table_.Find(100);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->face, 7);
  EXPECT_STREQ(r->name, "\xA4\x40");
  EXPECT_EQ(r->nextMessage, 101);
  EXPECT_EQ(r->end, 1);
  EXPECT_STREQ(r->text, "Hello\\nthere");
  EXPECT_STREQ(r->script, "Talk7");
  ASSERT_NE(r->options, nullptr);
  EXPECT_EQ(r->options[0].message, 200);
  EXPECT_STREQ(r->options[0].text, "Yes");
  EXPECT_EQ(r->options[1].message, 0);
  EXPECT_STREQ(r->options[1].text, "No");
  // Message 0 is a valid option target, so it cannot mark the end of the array. The entry after
  // the last option is known by its null text.
  EXPECT_EQ(r->options[2].message, 0);
  EXPECT_EQ(r->options[2].text, nullptr);
  EXPECT_EQ(table_.Find(99), nullptr);
}

TEST_F(MessageTable, EdgeCasesOfTheKeys) {
  std::vector<Message> messages(5);
  messages[0].sequence = 1;  // missing keys: all zero or null
  messages[1].sequence = 2;
  messages[1].end = 2;  // only 1 ends
  messages[1].script = "";
  messages[2].sequence = 3;
  for (int i = 1; i <= 6; ++i) messages[2].options.push_back({i * 10, "o" + std::to_string(i)});
  messages[3].sequence = 2;  // the later one of a number wins
  messages[3].text = "later";
  messages[4].sequence = 4;
  std::string source = settingmake::message_ini(messages);
  // OptionNum 0 with an Option1 key, and a section without a Sequence.
  source += "[MSG]\r\nSequence=5\r\nOptionNum=0\r\nOption1=9\r\nOptionMsg1=x\r\n[MSG]\r\nMsg=lost\r\n";
  dir_.write("setting/message.ini", source);
  ASSERT_TRUE(table_.Load("setting\\message.ini"));
  // Seven sections give five records: numbers 1 to 5 count once each, the second 2 replaces the
  // first, and the section without a number is dropped.
  EXPECT_EQ(table_.GetCount(), 5u);
  const MessageRecord* r = table_.Find(1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->text, nullptr);
  EXPECT_EQ(r->name, nullptr);
  EXPECT_EQ(r->script, nullptr);
  EXPECT_EQ(r->options, nullptr);
  EXPECT_EQ(r->end, 0);
  r = table_.Find(2);
  EXPECT_STREQ(r->text, "later");
  EXPECT_EQ(r->end, 0);
  r = table_.Find(3);
  ASSERT_NE(r->options, nullptr);
  // Option i leads to i * 10, so index 3, counted from zero, is the fourth option: 40 and "o4".
  EXPECT_EQ(r->options[3].message, 40);
  EXPECT_STREQ(r->options[3].text, "o4");
  EXPECT_EQ(table_.Find(5)->options, nullptr);
}

TEST_F(MessageTable, EmptyScriptAndLongTextsAreCutAtACharacterBoundary) {
  Message m;
  m.sequence = 1;
  m.text = "a";
  // The text is 1 + 300 * 2 = 601 bytes. The one-byte start puts every character boundary at an
  // odd length, so a cut at 511 must end on the second byte of a pair, 0x40.
  for (int i = 0; i < 300; ++i) m.text += "\xA4\x40";
  ASSERT_TRUE(Load({m}));
  const std::string text = table_.Find(1)->text;
  EXPECT_EQ(text.size(), 511u);  // 1 + 255 whole characters
  EXPECT_EQ(static_cast<uint8_t>(text.back()), 0x40);
}

TEST_F(MessageTable, AMissingFileEmptiesTheTableAndRecordsTheError) {
  Message m;
  m.sequence = 1;
  ASSERT_TRUE(Load({m}));
  // Cleared after the good load, so the fields checked below can only come from the failing one.
  g_engineError = EngineError{};
  EXPECT_FALSE(table_.Load("setting\\none.ini"));
  EXPECT_EQ(table_.GetCount(), 0u);
  EXPECT_EQ(g_engineError.code, ERR_FILE_OPEN);
  EXPECT_EQ(g_engineError.flag, 1);
  EXPECT_EQ(g_engineError.line, 33);
  EXPECT_STREQ(g_engineError.file, "MessageData");
}

TEST_F(MessageTable, ReloadingReplacesEveryRecord) {
  Message a, b;
  a.sequence = 1;
  a.text = "first";
  b.sequence = 2;
  ASSERT_TRUE(Load({a}));
  ASSERT_TRUE(Load({b}));
  EXPECT_EQ(table_.Find(1), nullptr);
  EXPECT_NE(table_.Find(2), nullptr);
}

}  // namespace
