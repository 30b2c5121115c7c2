#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/platform/debug.h"
#include "engine/platform/text.h"
#include "tests/support/temp_dir.h"

namespace {

// "無法讀取shape圖檔:" in Big5 and in UTF-8.
const char kNoShapeBig5[] = "\xb5\x4c\xaa\x6b\xc5\xaa\xa8\xfa" "shape" "\xb9\xcf\xc0\xc9:";
const char kNoShapeUtf8[] = "\xe7\x84\xa1\xe6\xb3\x95\xe8\xae\x80\xe5\x8f\x96" "shape"
                            "\xe5\x9c\x96\xe6\xaa\x94:";

// A stream in memory that the log writes to.
class Captured {
 public:
  Captured() : m_file(open_memstream(&m_data, &m_size)) {}
  ~Captured() {
    if (m_file) std::fclose(m_file);
    std::free(m_data);
  }
  std::FILE* file() { return m_file; }
  std::string text() {
    std::fflush(m_file);
    return std::string(m_data, m_size);
  }

 private:
  char* m_data = nullptr;
  size_t m_size = 0;
  std::FILE* m_file;
};

TEST(DebugText, Big5BecomesUtf8AndBytesThatDoNotConvertAreShownNotLost) {
  EXPECT_EQ(os_big5_to_utf8_escaped(std::string(kNoShapeBig5) + "SHAPE\\Ghost"),
            std::string(kNoShapeUtf8) + "SHAPE\\Ghost");
  // A lone lead byte at the end, a byte that starts no Big5 character, a
  // lead byte before a byte that ends none, and control bytes.
  EXPECT_EQ(os_big5_to_utf8_escaped(std::string("ab\xb8", 3)), "ab\\xB8");
  EXPECT_EQ(os_big5_to_utf8_escaped("\xff" "ok"), "\\xFFok");
  EXPECT_EQ(os_big5_to_utf8_escaped("\xb8 \xb8\xea"), "\\xB8 \xe8\xb3\x87");
  EXPECT_EQ(os_big5_to_utf8_escaped(std::string("\x1b[2J\tx\x7f", 7)), "\\x1B[2J\tx\\x7F");
  EXPECT_EQ(os_big5_to_utf8_escaped(""), "");
}

TEST(DebugLog, OneLineEachWithoutTheBlankLinesAroundIt) {
  Captured terminal;
  DebugLog log(terminal.file(), nullptr);
  // The forms the game's callers send: a break before the text, a text and
  // then a break on its own, a break after, two lines in one piece.
  log.Write(std::string("\n") + kNoShapeBig5 + "a");
  log.Write("text");
  log.Write("\n");
  log.Write("Pixel Format = 5, 6, 5\n");
  log.Write("one\r\ntwo\n\n");
  log.Write("");
  EXPECT_EQ(terminal.text(), std::string(kNoShapeUtf8) +
                                 "a\n"
                                 "text\n"
                                 "Pixel Format = 5, 6, 5\n"
                                 "one\n"
                                 "two\n");
}

TEST(DebugLog, ALineSaidAgainIsCountedAndItsCountSaidAtEachTenfoldAndAtTheEnd) {
  Captured terminal;
  DebugLog log(terminal.file(), nullptr);
  // Two missing shapes drawn in turn at every frame, and a line said once.
  log.Write("once");
  for (int frame = 0; frame < 1234; ++frame) {
    log.Write("\nmissing A");
    log.Write("\nmissing B");
  }
  EXPECT_EQ(terminal.text(),
            "once\n"
            "missing A\n"
            "missing B\n"
            "missing A (repeated 10 times)\n"
            "missing B (repeated 10 times)\n"
            "missing A (repeated 100 times)\n"
            "missing B (repeated 100 times)\n"
            "missing A (repeated 1000 times)\n"
            "missing B (repeated 1000 times)\n");
  log.Flush();
  log.Flush();  // nothing new to say
  log.Write("missing B");
  log.Flush();
  EXPECT_EQ(terminal.text().substr(terminal.text().find("B (repeated 1000")),
            "B (repeated 1000 times)\n"
            "missing A (repeated 1233 times)\n"
            "missing B (repeated 1233 times)\n"
            "missing B (repeated 1234 times)\n");
}

TEST(DebugLog, PastTheLinesItRemembersALineIsWrittenAsItComes) {
  Captured terminal;
  DebugLog log(terminal.file(), nullptr);
  for (size_t i = 0; i < DebugLog::kMaxRemembered; ++i) log.Write("line " + std::to_string(i));
  const size_t before = terminal.text().size();
  log.Write("late");
  log.Write("late");
  log.Write("line 0");
  EXPECT_EQ(terminal.text().substr(before), "late\nlate\n");
}

TEST(DebugLog, TheSecondStreamGetsEveryLineAsItComes) {
  Captured terminal, all;
  DebugLog log(terminal.file(), all.file());
  for (int i = 0; i < 3; ++i) log.Write(std::string("\n") + kNoShapeBig5 + "x");
  EXPECT_EQ(all.text(), std::string(kNoShapeUtf8) + "x\n" + kNoShapeUtf8 + "x\n" + kNoShapeUtf8 + "x\n");
  EXPECT_EQ(terminal.text(), std::string(kNoShapeUtf8) + "x\n");
}

// $SV_DEBUG_LOG: unset, a file (appended to, every line, the short form
// staying on stderr), "-" (every line on stderr), a file that cannot be
// written (said, and the short form goes on).
TEST(DebugLog, TheSettingChoosesWhereEveryLineGoes) {
  TempDir dir;
  const std::string path = dir.file("debug.txt");
  std::ofstream(path) << "earlier run\n";
  {
    testing::internal::CaptureStderr();
    auto log = DebugLog::FromSetting(path.c_str());
    for (int i = 0; i < 3; ++i) log->Write("again");
    log->Flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "again\nagain (repeated 2 times)\n");
    testing::internal::CaptureStderr();
    log->Write("once more");
    log->Write("once more");
    log->Flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "once more\nonce more (repeated once)\n");
  }
  std::stringstream file;
  file << std::ifstream(path).rdbuf();
  EXPECT_EQ(file.str(), "earlier run\nagain\nagain\nagain\nonce more\nonce more\n");

  testing::internal::CaptureStderr();
  auto every = DebugLog::FromSetting("-");
  for (int i = 0; i < 3; ++i) every->Write("\nagain");
  every->Flush();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "again\nagain\nagain\n");

  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    testing::internal::CaptureStderr();
    auto plain = DebugLog::FromSetting(value);
    for (int i = 0; i < 3; ++i) plain->Write("again");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "again\n");
  }

  const std::string unwritable = dir.file("no/such/folder/debug.txt");
  testing::internal::CaptureStderr();
  auto fallback = DebugLog::FromSetting(unwritable.c_str());
  fallback->Write("again");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(unwritable), std::string::npos) << said;
  EXPECT_NE(said.find("\nagain\n"), std::string::npos) << said;
}

}  // namespace
