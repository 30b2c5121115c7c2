/*
 * Checks the message box that err_report builds from g_engineError. A hook stores each box in
 * g_boxes instead of showing it, and a TextOwner window, registered as the error owner by Create,
 * supplies texts for the codes. Tests fill the record with the err_set* functions, report it, then
 * compare the captured text and what remains in the record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/basewnd.h"
#include "engine/core/error.h"
#include "engine/platform/message_box.h"

namespace {
// Holds copies of the strings, because the hook's pointers need not stay valid once the box call
// returns.
struct Box {
  OsWindow owner;
  std::string text;
  std::string caption;
  uint32_t style;
};
std::vector<Box> g_boxes;
int capture(OsWindow owner, const char* text, const char* caption, uint32_t style) {
  g_boxes.push_back({owner, text, caption ? caption : "(none)", style});
  return IDOK;
}

// An owner whose texts name the code, so the layouts can be read plainly;
// codes 1000 and up have no text (the buffer is left as it is).
class TextOwner : public CBaseWnd {
 public:
  void GetErrorText(int32_t flag, int32_t code, char* buffer, int size) override {
    if (code >= 1000) return;
    snprintf(buffer, static_cast<size_t>(size), "text%d/%d", flag, code);
  }
};

class ErrorReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing comes before Create, which sets the owner that err_report uses for the text, the
    // caption and the parent window.
    g_engineError = {};
    g_boxes.clear();
    old_ = os_set_message_box_hook(capture);
    owner_ = new TextOwner;
    ASSERT_TRUE(owner_->Create(nullptr, "TestReport", "Selvaris", nullptr));
  }
  void TearDown() override {
    // The owner goes first, so the capturing hook is still in place while its window is destroyed.
    delete owner_;
    os_set_message_box_hook(old_);
  }
  OsMessageBoxHook old_ = nullptr;
  TextOwner* owner_ = nullptr;
};

TEST_F(ErrorReport, FourLayouts) {
  struct Case {
    bool engineModule;
    const char* prefix;
    const char* want;
  } cases[] = {
      {false, nullptr, "text1/-3\nFile : Svdata\nLine : 42\nCode : -3"},
      {false, "P", "P\n\n=>text1/-3\nFile : Svdata\nLine : 42\nCode : -3"},
      {true, nullptr, "text1/-3(Code=-3:5:42)"},
      {true, "P", "P\n\n=>text1/-3(Code=-3:5:42)"},
  };
  for (const Case& c : cases) {
    g_boxes.clear();
    err_set_file(1, ERR_FILE_OPEN, 42, "Svdata");
    // Set by hand so that the same error goes through both layouts: module 0 lists file, line and
    // code, any other gives code:module:line, here -3:5:42.
    g_engineError.module = c.engineModule ? ERR_MODULE_DEPTHMAP : 0;
    err_report(c.prefix);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, c.want);
    EXPECT_EQ(g_boxes[0].caption, "Selvaris");
    EXPECT_EQ(g_boxes[0].style, static_cast<uint32_t>(MB_ICONHAND));
    EXPECT_EQ(g_boxes[0].owner, owner_->GetHandle());
  }
}

TEST_F(ErrorReport, ARecordedTextWinsAndAResultWithoutTextLeavesTheMessageEmpty) {
  err_set_file(1, ERR_BAD_DATA, 7, "GameWnd");
  err_set_text_file("own words", 8, "GameWnd");
  err_report(nullptr);
  // The text outlives its report until an engine object clears it.
  err_set(0, 1000, 3, ERR_MODULE_STREAM);
  err_report(nullptr);
  CEngineObject clear;
  // The constructor cleared the text and the module, so the module is set again. Code 1000 has no
  // text of its own, which leaves nothing before the bracket.
  err_set(0, 1000, 3, ERR_MODULE_STREAM);
  err_report("P");
  ASSERT_EQ(g_boxes.size(), 3u);
  EXPECT_EQ(g_boxes[0].text, "own words\nFile : GameWnd\nLine : 8\nCode : -6");
  EXPECT_EQ(g_boxes[1].text, "own words(Code=1000:4:3)");
  EXPECT_EQ(g_boxes[2].text, "P\n\n=>(Code=1000:4:3)");
}

TEST_F(ErrorReport, AReportConsumesTheErrorButKeepsTheRestOfTheRecord) {
  err_report(nullptr);
  EXPECT_TRUE(g_boxes.empty());  // nothing pending
  err_set_file(1, ERR_READ, 9, "f.cpp");
  g_engineError.module = 1;
  err_report(nullptr);
  // The first report set the code to 0, so this one finds nothing pending and adds no box.
  err_report(nullptr);
  EXPECT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_engineError.code, 0);
  EXPECT_EQ(g_engineError.line, 0);
  EXPECT_EQ(g_engineError.module, 0);
  EXPECT_EQ(g_engineError.flag, 1);
  EXPECT_STREQ(g_engineError.file, "f.cpp");
  EXPECT_EQ(g_engineError.state, 2);
}

TEST_F(ErrorReport, AnEngineObjectBetweenFailureAndReportSwitchesToTheGameLayout) {
  err_set_file(1, ERR_BAD_DATA, 1, "Stage");
  err_set(1, ERR_BAD_DATA, 96, ERR_MODULE_DEPTHMAP);
  err_set_text_file("gone", 96, "Stage");
  err_set(1, ERR_BAD_DATA, 96, ERR_MODULE_DEPTHMAP);
  { CEngineObject o; }
  err_report(nullptr);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "text1/-6\nFile : Stage\nLine : 96\nCode : -6");
}

TEST_F(ErrorReport, LongPartsAreCutNeverOverrun) {
  std::string prefix(3000, 'p');
  err_set_file(1, -2, 1, "f");
  err_report(prefix.c_str());
  ASSERT_EQ(g_boxes.size(), 1u);
  // The 3000-character prefix alone exceeds the limit; 2047 characters and the terminator make
  // 2048.
  EXPECT_EQ(g_boxes[0].text.size(), 2047u);
}

TEST_F(ErrorReport, WithoutAnOwnerTheBoxStillShowsTheRecord) {
  // With no owner nobody can supply a text for the code, so the message starts with an empty line.
  g_engineError.owner = nullptr;
  err_set_file(1, -3, 5, "x");
  err_report(nullptr);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].owner, nullptr);
  EXPECT_EQ(g_boxes[0].text, "\nFile : x\nLine : 5\nCode : -3");
}

TEST(DebugOutput, GoesToStderrCutAt499Characters) {
  testing::internal::CaptureStderr();
  dbg_printf("n=%d %s", 5, "x");
  // The cut applies before the newline is added, so 600 characters come out as 499 plus the line
  // end.
  dbg_printf("%s", std::string(600, 'a').c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "n=5 x\n" + std::string(499, 'a') + "\n");
}
}  // namespace
