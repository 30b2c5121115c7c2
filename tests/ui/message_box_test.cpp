/*
 * Opens message, status, script and yes/no boxes and steps the window system one update at a time,
 * checking line breaks, fading, placement, pixels and answers. Templates built here give the
 * place, background and buttons, while text, colours and timeout come with each call. A new box
 * becomes the focus window, and its level and countdown move only in ui_step, so the tests count
 * steps. A question also locks the input of the current process, found through a global manager
 * pointer, until it is answered.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "game/accessors.h"
#include "game/process.h"
#include "game/process_manager.h"
#include "tests/support/ui_harness.h"
#include "ui/message_box.h"

namespace {

using settingmake::Control;
using settingmake::ControlIni;
using settingmake::Menu;

// Templates 13, 14, 16 and 19 as the game's control.ini lays them out: a
// background, the text control (skipped by the form, drawn by the box) and,
// for the question box, the yes and no buttons.
ControlIni box_templates() {
  auto text_control = [](const char* id, int x1, int y1, int x2, int y2) {
    Control c;
    c.id = id;
    c.x1 = x1;
    c.y1 = y1;
    c.x2 = x2;
    c.y2 = y2;
    // The buttons leave the flags unset; this bit sets the text controls apart from them.
    c.flags = "0x80000000";
    return c;
  };
  // Offsets are relative to the box at (200, 150). Yes at 40 therefore covers x 240 to 280 and No
  // at 160 covers 360 to 400, both from y 230 to 250, which is where the clicks at (245, 235) and
  // (365, 235) land.
  auto button = [](const char* id, const char* text, int x1) {
    Control c;
    c.id = id;
    c.text = text;
    c.x1 = x1;
    c.y1 = 80;
    c.x2 = x1 + 40;
    c.y2 = 100;
    return c;
  };
  ControlIni ini;
  Menu box;
  box.id = "13";
  box.range = {{200, 150, 460, 250}};
  box.back = 900;
  box.controls = {text_control("1300", 10, 10, 250, 90)};
  // Copies place and background from the message box, so just the id and the controls are
  // replaced.
  Menu ask = box;
  ask.id = "14";
  ask.controls = {text_control("1400", 10, 10, 250, 80), button("1431", "Yes", 40), button("1432", "No", 160)};
  Menu status;
  status.id = "16";
  status.range = {{0, 0, 226, 24}};
  status.controls = {text_control("1600", 0, 0, 226, 24)};
  Menu script = status;
  script.id = "19";
  script.controls = {text_control("1900", 0, 0, 226, 24)};
  ini.menus = {box, ask, status, script};
  return ini;
}

class MessageBoxes : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    LoadControls(box_templates());
    // The picture is as large as the range of template 13, 260 by 100, and is registered under
    // 900, the number that template names as its background.
    shapes_ = MakeShapes({{"box", 260, 100}});
    services_->images[900] = shapes_[0];
    manager_ = std::make_unique<CProcessManager>(MakeIdleProcess);
    g_processManager = manager_.get();
    ASSERT_TRUE(manager_->Init());  // stand-ins for the title and game-play processes
    title_ = manager_->GetProcess(PROCESS_TITLE);
    play_ = manager_->GetProcess(PROCESS_GAME_PLAY);
  }
  void TearDown() override {
    // Windows go first, while the processes still exist, because closing a question releases a
    // lock on one of them. The global is cleared before the manager is destroyed, so nothing can
    // reach it through a stale pointer.
    CloseAllWindows();
    g_processManager = nullptr;
    manager_.reset();
    UiFixture::TearDown();
  }
  void Enter(int32_t process) {
    manager_->SetProcess(process);
    // Callers read the current process right after this, so the change has to be carried out here
    // and not merely requested.
    manager_->Switch();
  }
  // The glyphs of the box's text (white, as the builders are given here).
  std::vector<QueuedDraw> text() { return queued_glyphs(kWindowLayer, 0xFFFF); }
  // Every glyph, whatever colour a fade level shaded it to.
  std::vector<QueuedDraw> glyphs() {
    std::vector<QueuedDraw> out;
    for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer))
      if (d.kind == DK_GLYPH) out.push_back(d);
    return out;
  }

  std::vector<ShapeRecord*> shapes_;
  std::unique_ptr<CProcessManager> manager_;
  CProcess* title_ = nullptr;
  CProcess* play_ = nullptr;
};

TEST_F(MessageBoxes, LineBreaking) {
  const std::string big5 = "\xa4\x40";  // one two-byte character
  // A line holds 24 bytes and a box three lines; what follows the third is dropped. Carriage
  // return and line feed each end a line, which is why the pair leaves an empty one between. A
  // two-byte character is never split: after 23 bytes it moves down, after 22 it just fits.
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {std::string(24, 'a'), {std::string(24, 'a')}},
      {std::string(25, 'a'), {std::string(24, 'a'), "a"}},
      {std::string(23, 'a') + big5, {std::string(23, 'a'), big5}},  // the character moves whole
      {std::string(22, 'a') + big5, {std::string(22, 'a') + big5}},
      {"ab\r\ncd", {"ab", "", "cd"}},
      {"ab\ncd", {"ab", "cd"}},
      {std::string(24 * 3, 'b') + "cut", {std::string(24, 'b'), std::string(24, 'b'), std::string(24, 'b')}},
      {"1\n2\n3\n4", {"1", "2", "3"}},
      {std::string(23, 'a') + "\xa4", {std::string(23, 'a') + "\xa4"}},  // a lone lead byte at the end
  };
  for (const auto& c : cases) {
    CMessageBox::Lines got = CMessageBox::BreakLines(c.text.c_str());
    // Stops here on a wrong count, since the loop below would otherwise read lines that were not
    // filled.
    ASSERT_EQ(got.count, static_cast<int32_t>(c.lines.size())) << c.text;
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(got.text[i], c.lines[i]) << c.text << " line " << i;
  }
}

TEST_F(MessageBoxes, FadeLevelsAndTimeout) {
  // With 10 updates the level rises by 4 until 7 are done. Three are left then, and the level
  // follows the updates remaining: 2, then 1, then the box closes. A timeout of 1 or less closes
  // on the first update.
  const struct {
    int32_t timeout;
    std::vector<int32_t> levels;  // one per update while open; then it closes
  } cases[] = {
      {10, {4, 8, 12, 16, 20, 24, 28, 2, 1}},
      {1, {}},
      {0, {}},
      {-5, {}},
  };
  for (const auto& c : cases) {
    ShowMessageBox("hello", c.timeout, 0xFFFF, 0x2104, ALIGN_CENTRE);
    auto* box = static_cast<CMessageBox*>(GetFocusWindow());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetLevel(), 0);  // not shown before its first update
    for (int32_t want : c.levels) {
      ui_step(ui_input::At(0, 0));
      ASSERT_EQ(GetFocusWindow(), box) << c.timeout;
      EXPECT_EQ(box->GetLevel(), want) << c.timeout;
    }
    ui_step(ui_input::At(0, 0));
    EXPECT_FALSE(HasFocusWindow()) << c.timeout;
  }
  // 180 updates: fades in over 7, shows plainly, fades out over the last 31.
  ShowMessageBox("hello", 180, 0xFFFF, 0x2104, ALIGN_CENTRE);
  auto* box = static_cast<CMessageBox*>(GetFocusWindow());
  std::vector<int32_t> levels;
  while (GetFocusWindow() == box) {
    ui_step(ui_input::At(0, 0));
    // The step may have closed the box, so the focus is tested again before the level is read from
    // it.
    if (GetFocusWindow() == box) levels.push_back(box->GetLevel());
  }
  // Entry i is taken with 179 - i updates left. Entry 6 is the seventh step, 7 * 4 = 28; entry 147
  // has 32 left and is still plain; entry 148 has 31 left and starts the fade-out.
  ASSERT_EQ(levels.size(), 179u);
  EXPECT_EQ(levels[6], 28);
  EXPECT_EQ(levels[7], -1);
  EXPECT_EQ(levels[147], -1);
  EXPECT_EQ(levels[148], 31);
  EXPECT_EQ(levels[178], 1);
}

TEST_F(MessageBoxes, TextRuleColoursAndDefaults) {
  // Built directly to see the defaults before a show function sets anything. It is ended with
  // Close, not deleted.
  auto* box = new CMessageBox;
  EXPECT_EQ(box->GetColour(), 0xFFFF);
  EXPECT_EQ(box->GetShadowColour(), 0x2104);
  EXPECT_EQ(box->GetAlignment(), ALIGN_CENTRE);
  EXPECT_EQ(box->GetRemaining(), 180);
  // 255 bytes is the longest text accepted.
  box->SetText(std::string(255, 'x').c_str());
  EXPECT_EQ(std::string(box->GetText()).size(), 255u);
  box->SetText(std::string(256, 'y').c_str());  // too long: the old text stays
  EXPECT_EQ(box->GetText()[0], 'x');
  box->SetText("");
  EXPECT_STREQ(box->GetText(), "");
  box->Close();
}

TEST_F(MessageBoxes, AlignmentPlacesEachLineAndTheShadeLevelBracketsIt) {
  const struct {
    int32_t alignment;
    int32_t x;  // of a 4-byte line, relative to the text control
  } cases[] = {{ALIGN_LEFT, 0}, {ALIGN_CENTRE, 100}, {ALIGN_RIGHT, 200}, {7, 200}};
  // The text control is 240 wide and a byte takes 10, so four bytes leave 200: nothing in front
  // when left, half when centred, all when right. An unknown alignment such as 7 is treated as
  // right.
  for (const auto& c : cases) {
    ShowMessageBox("abcd", 50, 0xFFFF, 0x1111, c.alignment);
    // Ten steps leave 40 of the 50 updates, which is past the fade-in and still before the last
    // 31, so the text is drawn without shading.
    for (int i = 0; i < 10; ++i) ui_step(ui_input::At(0, 0));  // past the fade-in
    std::vector<QueuedDraw> glyphs = text();
    ASSERT_EQ(glyphs.size(), 4u) << c.alignment;
    EXPECT_EQ(glyphs[0].x, 200 + 10 + c.x) << c.alignment;
    EXPECT_EQ(glyphs[0].y, 150 + 10 + 24) << c.alignment;  // one line: at y 24
    EXPECT_EQ(glyphs[0].shade, -1);
    EXPECT_EQ(queued_glyphs(kWindowLayer, 0x1111).size(), 4u);
    CloseAllWindows();
  }
  // Three lines at 0, 24 and 48, drawn at the box's fade level.
  ShowMessageBox("a\nb\nc", 50, 0xFFFF, 0, ALIGN_LEFT);
  ui_step(ui_input::At(0, 0));
  std::vector<QueuedDraw> three = glyphs();
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].y, 160);
  EXPECT_EQ(three[1].y, 184);
  EXPECT_EQ(three[2].y, 208);
  EXPECT_EQ(three[0].shade, 4);
  // The background blends in at the same level, plainly once shown.
  std::vector<QueuedDraw> all = queued_draws(kWindowLayer, kWindowLayer);
  // The background must be queued ahead of the text, or it would cover it.
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0].kind, DK_ALPHA);
  EXPECT_EQ(all[0].x, 200);
  for (int i = 0; i < 10; ++i) ui_step(ui_input::At(0, 0));
  EXPECT_EQ(queued_draws(kWindowLayer, kWindowLayer)[0].kind, DK_COPY);
}

TEST_F(MessageBoxes, ARenderedBoxShowsItsPictureFadingInThenWhole) {
  ShowMessageBox("abc", 50, 0xFFFF, 0, ALIGN_CENTRE);
  ui_step(ui_input::At(0, 0));  // level 4 of 32: a dark blend
  RenderFrame();
  // One pixel inside the corner. At this level it must be neither black nor the picture's full
  // colour, 0x7BEF.
  const uint16_t faint = Pixel(201, 151);
  EXPECT_NE(faint, 0);
  EXPECT_NE(faint, 0x7BEF);
  EXPECT_EQ(Pixel(199, 151), 0);  // nothing outside the box
  for (int i = 0; i < 10; ++i) ui_step(ui_input::At(0, 0));
  RenderFrame();
  EXPECT_EQ(Pixel(201, 151), 0x7BEF);
  // The last pixel of the picture, 200 + 260 - 1 and 150 + 100 - 1; the next one out is still
  // black.
  EXPECT_EQ(Pixel(459, 249), 0x7BEF);
  EXPECT_EQ(Pixel(460, 250), 0);
}

TEST_F(MessageBoxes, OneLineBoxesCentreTheirWholeTextAndTheScriptLineNeverFades) {
  // An empty or null text must open no window at all, rather than an empty one.
  ShowStatusMessage("", 50, 0xFFFF, 0);  // nothing for an empty text
  ShowScriptMessage(nullptr, 50, 0xFFFF, 0);
  EXPECT_FALSE(HasFocusWindow());
  ShowStatusMessage("abcdef", 50, 0xFFFF, 0);
  ui_step(ui_input::At(0, 0));
  std::vector<QueuedDraw> status = glyphs();
  ASSERT_EQ(status.size(), 6u);
  // Six bytes at 10 each are 60 wide, which leaves (226 - 60) / 2 = 83 in front.
  EXPECT_EQ(status[0].x, (226 - 60) / 2);
  EXPECT_EQ(status[0].y, 3);
  EXPECT_EQ(status[0].shade, 4);
  CloseAllWindows();
  // 30 bytes are not broken at 24 here: the line is 300 wide and starts at (226 - 300) / 2 = -37.
  const std::string longText(30, 'w');  // wider than the line: starts left of it
  ShowScriptMessage(longText.c_str(), 3, 0xFFFF, 0);
  auto* line = static_cast<CMessageBox*>(GetFocusWindow());
  ui_step(ui_input::At(0, 0));
  // The level stays at 32 from the first update to the last before closing, even with a timeout as
  // short as 3.
  EXPECT_EQ(line->GetLevel(), 32);
  ASSERT_FALSE(glyphs().empty());
  EXPECT_EQ(glyphs()[0].x, (226 - 300) / 2);
  ui_step(ui_input::At(0, 0));
  EXPECT_EQ(line->GetLevel(), 32);
  ui_step(ui_input::At(0, 0));
  EXPECT_FALSE(HasFocusWindow());
}

TEST_F(MessageBoxes, RightClicksAndTheCancelKeyNeverCloseABox) {
  ShowMessageBox("m", 100, 0xFFFF, 0, ALIGN_CENTRE);
  AskYesNo("q", 0xFFFF, 0, ALIGN_CENTRE, nullptr, nullptr, 0);
  // The point lies inside both boxes, and two steps are far from the timeout of 100, so a missing
  // window could only have been closed by the input.
  for (const InputState& in : {ui_input::RightPress(300, 200), ui_input::Keys(INPUT_KEY_ESC)}) ui_step(in);
  EXPECT_EQ(GetOpenWindowCount(), 2);
}

struct Answer {
  void* owner;
  int32_t value;
  int32_t yes;
};
// Global because the callback is a plain function and cannot capture anything. Tests that count
// answers clear it first.
std::vector<Answer> g_answers;
void record_answer(void* owner, int32_t value, int32_t yes) { g_answers.push_back({owner, value, yes}); }

TEST_F(MessageBoxes, AnAnswerReachesItsCallbackAndReleasesTheLockUnderEitherProcess) {
  for (int32_t process : {PROCESS_TITLE, PROCESS_GAME_PLAY}) {
    Enter(process);
    CloseAllWindows();  // the title process's own screen: the box alone is looked at
    // Fetched before asking, so the lock is checked on the same process before and after the
    // answer.
    CProcess* current = GetCurrentProcess();
    for (int32_t yes : {1, 0}) {
      g_answers.clear();
      // Its address serves merely to show that the owner pointer comes back unchanged.
      int owner = 0;
      AskYesNo("Sure?", 0xFFFF, 0x2104, ALIGN_CENTRE, record_answer, &owner, 42);
      EXPECT_TRUE(current->IsInputLocked());
      for (int i = 0; i < 5; ++i) ui_step(ui_input::At(0, 0));  // no timeout
      const int32_t x = 200 + (yes ? 40 : 160) + 5;
      ui_step(ui_input::At(x, 150 + 85));
      // The hover gives the button focus and the press alone answers; no release is sent.
      ui_step(ui_input::LeftPress(x, 150 + 85));
      ASSERT_EQ(g_answers.size(), 1u) << process;
      EXPECT_EQ(g_answers[0].owner, &owner);
      EXPECT_EQ(g_answers[0].value, 42);
      EXPECT_EQ(g_answers[0].yes, yes);
      EXPECT_FALSE(HasFocusWindow());
      EXPECT_FALSE(current->IsInputLocked()) << process;
    }
  }
}

// Opens the second question from inside the callback of the first, while that one is still being
// answered.
void ask_again(void*, int32_t, int32_t) {
  AskYesNo("Again?", 0xFFFF, 0, ALIGN_CENTRE, record_answer, nullptr, 2);
}

TEST_F(MessageBoxes, AQuestionAskedFromAnAnswerKeepsTheLockUntilItIsAnswered) {
  Enter(PROCESS_GAME_PLAY);
  g_answers.clear();
  AskYesNo("First?", 0xFFFF, 0, ALIGN_CENTRE, ask_again, nullptr, 1);
  ui_step(ui_input::At(245, 235));
  ui_step(ui_input::LeftPress(245, 235));
  ASSERT_TRUE(HasFocusWindow());  // the second question
  // The first box must not release the lock on its way out, since the second question now needs
  // it.
  EXPECT_TRUE(play_->IsInputLocked());
  ui_step(ui_input::At(365, 235));
  ui_step(ui_input::LeftPress(365, 235));
  // One entry, because the first answer went to ask_again, which records nothing.
  ASSERT_EQ(g_answers.size(), 1u);
  EXPECT_EQ(g_answers[0].value, 2);
  EXPECT_EQ(g_answers[0].yes, 0);
  EXPECT_FALSE(play_->IsInputLocked());
}

// Also closes the question whose callback is running, so the box may not count on still being open
// when the call returns.
void close_everything(void*, int32_t, int32_t) { CloseAllWindows(); }

TEST_F(MessageBoxes, AnAnswerThatClosesEveryWindowIsSafe) {
  Enter(PROCESS_TITLE);
  // A second window underneath, so that closing them all involves more than the question itself.
  ShowMessageBox("under", 100, 0xFFFF, 0, ALIGN_CENTRE);
  AskYesNo("Load?", 0xFFFF, 0, ALIGN_CENTRE, close_everything, nullptr, 0);
  ui_step(ui_input::At(245, 235));
  ui_step(ui_input::LeftPress(245, 235));
  EXPECT_FALSE(HasFocusWindow());
  EXPECT_FALSE(title_->IsInputLocked());
}

TEST_F(MessageBoxes, AQuestionOutlivingTheProcessesGoesQuietly) {
  Enter(PROCESS_GAME_PLAY);
  AskYesNo("?", 0xFFFF, 0, ALIGN_CENTRE, nullptr, nullptr, 0);
  // Cleared before the manager is destroyed: the question closes afterwards and must find no
  // process to unlock. TearDown repeats both steps, which does nothing the second time.
  g_processManager = nullptr;
  manager_.reset();
  CloseAllWindows();
  EXPECT_FALSE(HasFocusWindow());
}

TEST_F(MessageBoxes, AnAnswerWithoutCallbackOnlyCloses) {
  AskYesNo("?", 0xFFFF, 0, ALIGN_CENTRE, nullptr, nullptr, 0);  // no process: nothing to lock
  ui_step(ui_input::At(245, 235));
  ui_step(ui_input::LeftPress(245, 235));
  EXPECT_FALSE(HasFocusWindow());
}

TEST_F(MessageBoxes, AStatusLineKeepsCountingUnderAQuestionButAMessageBoxWithoutTheFlagStops) {
  // Opened first so that it lies under the question, with exactly as many updates as the loop
  // below makes.
  ShowStatusMessage("status", 3, 0xFFFF, 0);
  auto* held = new CMessageBox;  // built by hand, without the template's flag
  held->SetTimeout(3);
  AskYesNo("?", 0xFFFF, 0, ALIGN_CENTRE, nullptr, nullptr, 0);
  for (int i = 0; i < 3; ++i) ui_step(ui_input::At(0, 0));
  EXPECT_EQ(GetOpenWindowCount(), 2);  // the status line went; the hand-made box waits
  // No update was counted while the question was in front, so all 3 are left.
  EXPECT_EQ(held->GetRemaining(), 3);
}

TEST_F(MessageBoxes, AMissingTemplateStillCountsDownAndCloses) {
  // Without a menu manager the box finds no template and has nothing to draw, but the countdown
  // must still run, or the window would stay open for good.
  g_menuManager = nullptr;
  ShowMessageBox("x", 2, 0xFFFF, 0, ALIGN_CENTRE);
  ui_step(ui_input::At(0, 0));
  EXPECT_TRUE(queued_draws().empty());
  ui_step(ui_input::At(0, 0));
  EXPECT_FALSE(HasFocusWindow());
  // Put back for the teardown. The checks above do not abort the test, so this line is reached
  // even when one fails.
  g_menuManager = menus_.get();
}

}  // namespace
