/*
 * Drives the window framework with windows and children that write every call made on them into
 * one shared log, then checks which entries appear, in what order and how often. A test opens
 * windows, sends one input record through ui_step or draws through ui_draw, and reads the log.
 * Actions hung on a window run in the middle of a pass, which is how closing and opening during a
 * walk is tried out. Destructors write to the log too, so the log has to outlive the windows. It
 * also holds the rules for focus, hover, drag and drop, and the clipping of children.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/screen/screen.h"
#include "tests/support/ui_harness.h"
#include "ui/widgets.h"
#include "ui/window.h"

namespace {

using Log = std::vector<std::string>;

// A top window that logs each call the framework makes on it and can run a
// test's action inside any of them.
class LogWindow : public CTopWindow {
 public:
  LogWindow(std::string name, Log* log, uint32_t flags = 0, int32_t x = 0, int32_t y = 0, int32_t w = 100,
            int32_t h = 100)
      : CTopWindow(x, y, w, h), name_(std::move(name)), log_(log) {
    SetFlags(flags);
  }
  // Logged apart from "C:", so a test can tell the moment a window is closed from the moment it is
  // freed.
  ~LogWindow() override { log_->push_back("~" + name_); }

  void Update() override { Call("U", onUpdate); }
  void OnKeys() override { Call("K", onKeys); }
  void OnInput(const InputState* input) override {
    Call("I", onInput);
    // The action may have closed this window, and a closed window must not go on to the base
    // class's handling of the same input.
    if (!IsClosed()) CTopWindow::OnInput(input);
  }
  void Draw() override { log_->push_back("D:" + name_); }
  void OnClose() override { log_->push_back("C:" + name_); }
  void OnFocusRestored() override { log_->push_back("F:" + name_); }
  bool OnDrop(uintptr_t value) override {
    log_->push_back("drop:" + name_ + ":" + std::to_string(value));
    return true;
  }
  void OnCommand(int32_t id) override {
    log_->push_back("cmd:" + name_ + ":" + std::to_string(id));
    if (onCommand) onCommand();
  }

  std::function<void()> onUpdate, onKeys, onInput, onCommand;

 private:
  // Writes the entry before running the action, so the call stays on record even when the action
  // closes the window or opens another.
  void Call(const char* what, const std::function<void()>& action) {
    log_->push_back(std::string(what) + ":" + name_);
    if (action) action();
  }
  std::string name_;
  Log* log_;
};

// Built on a label so that a press over it still goes to the parent's OnCommand with the child's
// id: OnInput logs and then passes the record on. The other overrides only log, so Draw puts
// nothing on the screen.
class LogChild : public CLabelWidget {
 public:
  LogChild(std::string name, Log* log, int32_t x = 0, int32_t y = 0, int32_t w = 10, int32_t h = 10)
      : CLabelWidget(x, y, w, h, nullptr, 0xFFFF, 0, 0xFFFF, 0), name_(std::move(name)), log_(log) {}
  ~LogChild() override { log_->push_back("~" + name_); }
  void Update() override { log_->push_back("U:" + name_); }
  void OnKeys() override { log_->push_back("K:" + name_); }
  void OnInput(const InputState* input) override {
    log_->push_back("I:" + name_);
    CLabelWidget::OnInput(input);
  }
  void Draw() override { log_->push_back("D:" + name_); }
  void OnHoverEnter() override { log_->push_back("enter:" + name_); }
  void OnHoverLeave() override { log_->push_back("leave:" + name_); }
  bool OnDrop(uintptr_t value) override {
    log_->push_back("drop:" + name_ + ":" + std::to_string(value));
    return true;
  }

 private:
  std::string name_;
  Log* log_;
};

// Compares whole entries, so "U:o1" does not match "U:old".
bool has(const Log& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}
int count(const Log& log, const std::string& entry) {
  return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

class WindowFramework : public UiFixture {
 protected:
  Log log;
};

TEST_F(WindowFramework, NoWindowMakesEveryPassANoOpAndKeepsADragAlive) {
  // This drag has no source window. The step's record has no button held, which would end the drag
  // if a window were open; with none open, nothing handles the release and the drag stays active.
  BeginWindowDrag(nullptr, 1, 7);
  ui_step(ui_input::At(10, 10));
  CloseAllWindows();
  EXPECT_TRUE(IsWindowDragActive());
  EXPECT_FALSE(HasFocusWindow());
  EXPECT_EQ(GetOpenWindowCount(), 0);
}

TEST_F(WindowFramework, NewestWindowIsTheFocusAndDrawnLastAndClosingItRestoresThePreviousOnce) {
  auto* a = new LogWindow("a", &log);
  auto* b = new LogWindow("b", &log);
  EXPECT_EQ(GetFocusWindow(), b);
  ui_draw();
  EXPECT_EQ(log, (Log{"D:a", "D:b"}));
  log.clear();
  b->Close();
  // The order matters: the closing window hears of it first, then the window below gets the focus
  // back, and only then is the closed one freed. The exact comparison also proves that "F:a" comes
  // once.
  EXPECT_EQ(log, (Log{"C:b", "F:a", "~b"}));
  EXPECT_EQ(GetFocusWindow(), a);
  a->Close();
  EXPECT_FALSE(HasFocusWindow());
}

TEST_F(WindowFramework, InputReachesTheFocusAndItsHoverChildAndBelowOnlyWindowsThatAskWithAllChildren) {
  struct Case {
    uint32_t focusFlags;
    uint32_t belowFlags;
    // The third case shows that a modal focus window holds input back even from a window below
    // that asks for it.
    bool belowGetsInput;
  } cases[] = {{0, 0, false}, {0, WF_INPUT_BELOW, true}, {WF_MODAL, WF_INPUT_BELOW, false}};
  for (const Case& c : cases) {
    log.clear();
    auto* below = new LogWindow("below", &log, c.belowFlags);
    below->AddChild(new LogChild("b1", &log), 0, 1);
    below->AddChild(new LogChild("b2", &log, 20), 0, 2);
    auto* focus = new LogWindow("focus", &log, c.focusFlags);
    focus->AddChild(new LogChild("f1", &log), 0, 1);
    focus->AddChild(new LogChild("f2", &log, 20), 0, 2);
    // The point lies inside both windows, but the children cover only x 0 to 9 and 20 to 29 in the
    // top ten rows.
    ui_step(ui_input::At(50, 50));  // over no child: the hover stays on f1
    EXPECT_TRUE(has(log, "K:focus"));
    EXPECT_TRUE(has(log, "I:focus"));
    EXPECT_TRUE(has(log, "I:f1"));
    EXPECT_FALSE(has(log, "I:f2"));
    EXPECT_EQ(has(log, "K:below"), c.belowGetsInput) << c.focusFlags;
    EXPECT_EQ(has(log, "I:below"), c.belowGetsInput);
    // A window below has both its children called, while in the focus window only the hover child
    // gets the input.
    EXPECT_EQ(has(log, "I:b1") && has(log, "I:b2") && has(log, "K:b2"), c.belowGetsInput);
    CloseAllWindows();
  }
}

TEST_F(WindowFramework, RecordsWithoutAValidMouseGetOnlyTheKeyPass) {
  new LogWindow("w", &log);
  ui_step(ui_input::Keys(INPUT_KEY_SPACE));
  EXPECT_TRUE(has(log, "K:w"));
  EXPECT_FALSE(has(log, "I:w"));
}

TEST_F(WindowFramework, HoverMovesOnlyOntoAChildAndARightClickClosesAPlainWindowBeforeItsChildrenSeeIt) {
  auto* w = new LogWindow("w", &log, 0, 100, 100);
  w->AddChild(new LogChild("c1", &log, 0, 0, 10, 10), 0, 1);
  w->AddChild(new LogChild("c2", &log, 20, 0, 10, 10), 0, 2);
  // The window starts at x 100 and c2 at 20 inside it, so c2 covers 120 to 129 and the point is
  // over it. The hover was on c1, the child added first, which is why c1 gets a leave call.
  ui_step(ui_input::At(125, 105));
  EXPECT_EQ(w->GetHoverChild(), w->GetChildren()[1]);
  EXPECT_TRUE(has(log, "leave:c1"));
  EXPECT_TRUE(has(log, "enter:c2"));
  log.clear();
  ui_step(ui_input::RightPress(125, 105));
  EXPECT_TRUE(has(log, "C:w"));
  EXPECT_FALSE(has(log, "I:c2"));
  EXPECT_FALSE(HasFocusWindow());
}

TEST_F(WindowFramework, UpdateBelowFlagAndNoSecondVisitForAWindowPushedDuringItsOwnUpdate) {
  auto* old = new LogWindow("old", &log, WF_UPDATE_BELOW);
  old->AddChild(new LogChild("o1", &log), 0, 1);
  old->AddChild(new LogChild("o2", &log), 0, 2);
  LogWindow* opened = nullptr;
  // o1's update is where the new window opens: the old focus is then on the
  // stack, its remaining child is skipped, and nothing is visited twice.
  old->onUpdate = [&] { opened = new LogWindow("new", &log); };
  // The action runs in the old window's own update, before its children have their turn, so
  // neither o1 nor o2 is updated in this pass. The new window has to wait for the next one.
  ui_step(ui_input::At(0, 0));
  EXPECT_NE(opened, nullptr);
  EXPECT_EQ(count(log, "U:old"), 1);
  EXPECT_FALSE(has(log, "U:new"));
  EXPECT_FALSE(has(log, "U:o1"));
  EXPECT_FALSE(has(log, "U:o2"));
  old->onUpdate = nullptr;
  log.clear();
  ui_step(ui_input::At(0, 0));
  EXPECT_TRUE(has(log, "U:new"));
  EXPECT_TRUE(has(log, "U:old"));  // below, with the flag
  EXPECT_TRUE(has(log, "U:o1") && has(log, "U:o2"));
  old->ClearFlags(WF_UPDATE_BELOW);
  log.clear();
  ui_step(ui_input::At(0, 0));
  EXPECT_FALSE(has(log, "U:old"));
}

TEST_F(WindowFramework, WindowsClosingThemselvesInEveryCallAreGoneAfterThePassWithoutTouchingFreedMemory) {
  using Hook = std::function<void()> LogWindow::*;
  // Each case closes the window from a different pass. The input record is picked so that the pass
  // is reached: the key record carries no valid mouse, the other two do.
  const struct {
    const char* what;
    Hook hook;
    InputState input;
    const char* childCall;  // the same pass's call on the child
  } cases[] = {{"update", &LogWindow::onUpdate, ui_input::At(0, 0), "U:child"},
               {"keys", &LogWindow::onKeys, ui_input::Keys(INPUT_KEY_ESC), "K:child"},
               {"input", &LogWindow::onInput, ui_input::At(0, 0), "I:child"}};
  for (const auto& c : cases) {
    log.clear();
    auto* below = new LogWindow("below", &log, WF_UPDATE_BELOW | WF_INPUT_BELOW);
    auto* w = new LogWindow("w", &log);
    w->AddChild(new LogChild("child", &log), 0, 1);
    // The function being run is itself a member of w, so freeing w inside Close would destroy it
    // while it runs. That is why the memory must last until the pass is over.
    w->*c.hook = [w] {
      w->Close();
      // Still in memory until the pass ends; a second close does nothing.
      w->Close();
      EXPECT_TRUE(w->IsClosed());
    };
    ui_step(c.input);
    EXPECT_EQ(count(log, "~w"), 1) << c.what;
    EXPECT_EQ(count(log, "~child"), 1) << c.what;
    EXPECT_FALSE(has(log, c.childCall)) << c.what;
    EXPECT_EQ(GetFocusWindow(), below) << c.what;
    // Two calls to Close still give the focus back only once.
    EXPECT_EQ(count(log, "F:below"), 1) << c.what;
    // Leaves no window open, so the next case starts with an empty stack.
    below->Close();
  }
}

TEST_F(WindowFramework, ClosingAWindowBelowDuringAPassWaitsForTheEndOfThePass) {
  auto* low = new LogWindow("low", &log);
  auto* mid = new LogWindow("mid", &log, WF_UPDATE_BELOW);
  auto* top = new LogWindow("top", &log);
  // The walk starts at top and comes to mid because of its flag. The window closed here is neither
  // the focus nor the one being updated, and even its OnClose is put off.
  mid->onUpdate = [&] {
    low->Close();
    EXPECT_FALSE(has(log, "C:low"));  // only queued: the walk holds it
  };
  ui_step(ui_input::At(0, 0));
  EXPECT_TRUE(has(log, "C:low"));
  EXPECT_TRUE(has(log, "~low"));
  EXPECT_EQ(GetFocusWindow(), top);
  EXPECT_EQ(GetOpenWindowCount(), 2);
  // Outside a walk the same close is at once.
  mid->onUpdate = nullptr;
  log.clear();
  mid->Close();
  // There is no "F:" entry, because top had the focus before and keeps it.
  EXPECT_EQ(log, (Log{"C:mid", "~mid"}));
}

TEST_F(WindowFramework, ACallbackOpeningAndClosingWindowsMidWalkIsSafe) {
  // The button's command closes its own window and two below it, and opens
  // a new one, all inside the input pass.
  auto* low = new LogWindow("low", &log, WF_INPUT_BELOW);
  auto* mid = new LogWindow("mid", &log, WF_INPUT_BELOW);
  auto* top = new LogWindow("top", &log);
  top->AddChild(new LogChild("button", &log, 0, 0, 50, 50), 0, 77);
  LogWindow* fresh = nullptr;
  // Runs inside the input call of top's own child, so top, its button and both windows below must
  // survive until the walk has left them. The new window is opened after the closes and must still
  // end up with the focus.
  top->onCommand = [&] {
    top->Close();
    mid->Close();
    low->Close();
    fresh = new LogWindow("fresh", &log);
  };
  ui_step(ui_input::LeftPress(5, 5));
  EXPECT_TRUE(has(log, "cmd:top:77"));
  EXPECT_TRUE(has(log, "~top") && has(log, "~mid") && has(log, "~low"));
  EXPECT_EQ(GetFocusWindow(), fresh);
  EXPECT_EQ(GetOpenWindowCount(), 1);
}

// The window on top closes normally, and then the focus is one whose Close does nothing. Trying
// until no window is left would never end here, so the call has to notice that the focus did not
// change.
TEST_F(WindowFramework, CloseAllWindowsStopsAtAWindowThatDoesNotGo) {
  class Stubborn : public CTopWindow {
   public:
    Stubborn() : CTopWindow(0, 0, 1, 1) {}
    void Close() override {}
  };
  auto* s = new Stubborn;
  new LogWindow("a", &log);
  CloseAllWindows();
  EXPECT_EQ(GetFocusWindow(), s);
  delete s;  // a window deleted without closing leaves no pointer behind
  EXPECT_FALSE(HasFocusWindow());
}

TEST_F(WindowFramework, DropGoesToTheFirstTargetInFocusChildrenBelowOrderAndAlwaysEndsTheDrag) {
  auto* below = new LogWindow("below", &log, 0, 0, 0, 200, 200);
  auto* belowChild = new LogChild("belowChild", &log, 0, 0, 200, 200);
  below->AddChild(belowChild, 0, 1);
  auto* focus = new LogWindow("focus", &log, 0, 0, 0, 100, 100);
  auto* child = new LogChild("child", &log, 0, 0, 100, 100);
  focus->AddChild(child, 0, 1);
  const struct {
    CWindow* target;
    uint32_t mask;
    const char* expected;
  } cases[] = {{focus, 0x10000, "drop:focus:5"},
               {child, 0x10000, "drop:child:5"},
               {below, 0x10000, "drop:below:5"},
               {belowChild, 0x10000, "drop:belowChild:5"},
               {child, 0x1, nullptr}};  // no shared mask bit
  for (const auto& c : cases) {
    // Only one window at a time is a target, so the previous round's target has to be cleared. The
    // point (50, 50) lies in all four, which leaves the target setting alone to decide who gets
    // the drop.
    for (CWindow* w : std::initializer_list<CWindow*>{focus, child, below, belowChild}) w->ClearDropTarget();
    c.target->SetDropTarget(c.mask);
    log.clear();
    BeginWindowDrag(focus, 0x10000, 5);
    ui_step(ui_input::LeftHeld(50, 50));  // still held: the drag goes on
    EXPECT_TRUE(IsWindowDragActive());
    // The button is no longer held in this record, and that is what counts as the release.
    ui_step(ui_input::At(50, 50));
    EXPECT_FALSE(IsWindowDragActive());
    int drops = 0;
    // Finding "drop:" at position 0 means the entry starts with it, and each match adds one. In
    // the last case 0x10000 and 0x1 share no bit, so nobody gets the drop, yet the drag is over
    // all the same.
    for (const std::string& e : log) drops += e.rfind("drop:", 0) == 0;
    EXPECT_EQ(drops, c.expected ? 1 : 0);
    if (c.expected) {
      EXPECT_TRUE(has(log, c.expected)) << c.expected;
    }
  }
}

TEST_F(WindowFramework, ADragWhoseSourceClosesEndsAndIsNotDrawn) {
  auto* source = new LogWindow("source", &log);
  BeginWindowDrag(source, 1, 9);
  source->Close();
  // Unlike the drag without a source in the first test, this one depends on its window and ends
  // with it.
  EXPECT_FALSE(IsWindowDragActive());
  ui_draw();  // nothing left to draw the drag image
}

TEST_F(WindowFramework, ChildrenAreCutAtTheRightAndBottomOfTheirParentOnly) {
  auto* w = new LogWindow("w", &log, 0, 100, 100, 50, 40);
  auto* child = new LogChild("c", &log, 30, -10, 40, 30);
  w->AddChild(child, 0, 1);
  int32_t x, y, cw, ch;
  // The origin is the parent's 100, 100 plus 30, -10, giving 130, 90. The parent ends at x 150,
  // which leaves 20 of the 40 pixels of width; the child's bottom at 120 is still above the
  // parent's at 140, so the height stays whole.
  child->GetScreenRect(&x, &y, &cw, &ch);
  EXPECT_EQ(x, 130);
  EXPECT_EQ(y, 90);
  EXPECT_EQ(cw, 20);  // cut at the parent's right edge
  EXPECT_EQ(ch, 30);  // the top is not cut
  // The right and bottom edges are exclusive: 149, 119 is the last pixel that hits, while x 150
  // and y 120 miss.
  const struct {
    int32_t sx, sy;
    bool hit;
  } hits[] = {{130, 90, true}, {149, 119, true}, {150, 100, false}, {129, 100, false}, {140, 120, false}};
  for (const auto& h : hits) EXPECT_EQ(child->HitTest(h.sx, h.sy), h.hit) << h.sx << "," << h.sy;
  // SetClip counts the width from the clamped left edge.
  child->SetClip(-40, 0, 60, 100);
  int32_t cx, cy, cww, chh;
  // The asked left edge is 130 - 40 = 90 and the top is 90, both outside the parent, so both come
  // back as 100. The parent's edges at 150 and 140 then limit the size to 50 by 40.
  screen_get_clip(&cx, &cy, &cww, &chh);
  EXPECT_EQ(cx, 100);
  EXPECT_EQ(cy, 100);
  EXPECT_EQ(cww, 50);
  EXPECT_EQ(chh, 40);
  // The clip rectangle belongs to the screen and not to the window, so it would stay in force for
  // whatever is drawn next.
  screen_set_clip(0, 0, 640, 480);
}

TEST_F(WindowFramework, TheDrawPassSkipsHiddenWindows) {
  auto* a = new LogWindow("a", &log, 0, 10, 20, 30, 40);
  a->AddChild(new LogChild("ac", &log), 0, 1);
  auto* b = new LogWindow("b", &log);
  a->Hide();
  ui_draw();
  // Hiding a window hides its child with it: there is no "D:ac". Below, the hidden window is the
  // focus, which does not save it from being skipped either.
  EXPECT_EQ(log, (Log{"D:b"}));
  a->Show();
  b->Hide();
  log.clear();
  ui_draw();
  EXPECT_EQ(log, (Log{"D:a", "D:ac"}));
}

}  // namespace
