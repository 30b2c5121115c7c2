/*
 * Runs sliding windows one step at a time and checks their edges, states, drawing and end. Both
 * kinds start with their edges together at the centre and move them out to the template's range,
 * then back again to close. The slide dialogs advance with the window updates made by ui_step, the
 * split frames with each input walk of the menu manager. The dialogs are deleted once closed, so a
 * counter in the test's subclass tells when a pointer may no longer be used.
 */
#include <gtest/gtest.h>

#include "engine/draw/dlist.h"
#include "engine/input/input.h"
#include "tests/ui/menu_test_util.h"
#include "ui/opening_animations.h"
#include "ui/window.h"

namespace {

using namespace ui_input;

// Raised by the destructor of Slide. Set to 0 before each test, and by a test itself when it
// closes several dialogs in turn.
int g_deleted = 0;

class Slide : public CSlideDialog {
 public:
  ~Slide() override { ++g_deleted; }
};

class OpeningAnimations : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    g_deleted = 0;
    settingmake::ControlIni ini;
    // Template 20 spans 170 to 470 and template 4 spans 100 to 540, so both have their centre at
    // 320, from which the expected edges below are counted.
    auto dialog = menu_template(20, {170, 100, 470, 300}, "0x1", {item_control(7, 10, 10, 59, 29, "Go")});
    dialog.back = 700;
    ini.menus.push_back(dialog);
    auto frame = menu_template(4, {100, 300, 540, 460}, "0x9", {item_control(1, 0, 0, 49, 19, "A")});
    frame.back = 701;
    ini.menus.push_back(frame);
    ini.menus.push_back(menu_template(5, {0, 0, 639, 479}, "0x1", {}));
    LoadControls(ini);
  }
  // Updates until the dialog is open (at most 100).
  static int UpdatesToOpen(Slide* d) {
    int n = 0;
    // The limit keeps a dialog that never opens from hanging the test; the count of 100 then fails
    // the caller's check.
    while (d->GetState() != SLIDE_OPEN && n < 100) {
      ui_step(At(0, 0));
      ++n;
    }
    return n;
  }
};

TEST_F(OpeningAnimations, ASlideDialogOpensFromItsCentreAtItsSteps) {
  // Each half is 150 pixels wide, so a step of 10 needs 15 updates and a step of 15 needs 10. With
  // both edges moving, the first update gives 320 - 10 = 310 and 320 + 10 = 330. In the half modes
  // one edge stands at its final place from the start and only the other moves. Mode 7 reaches
  // full width in a single update.
  struct Case {
    int32_t mode, step;
    int updates;
    int32_t firstLeft, firstRight;  // edges after the first update
  } cases[] = {
      {SLIDE_BOTH, 10, 15, 310, 330},       {SLIDE_BOTH, 15, 10, 305, 335},
      {SLIDE_RIGHT_HALF, 10, 15, 170, 330}, {SLIDE_LEFT_HALF, 10, 15, 310, 470},
      {7, 10, 1, 170, 470},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 100 + c.step);
    auto* d = new Slide;
    ASSERT_TRUE(d->Open(nullptr, 20, c.mode));
    d->SetSteps(c.step, c.step);
    EXPECT_EQ(d->GetCentre(), 320);
    EXPECT_EQ(d->GetState(), SLIDE_OPENING);
    ui_step(At(0, 0));
    EXPECT_EQ(d->GetLeft(), c.firstLeft);
    EXPECT_EQ(d->GetRight(), c.firstRight);
    EXPECT_EQ(d->GetX(), c.firstLeft);
    EXPECT_EQ(d->GetWidth(), c.firstRight - c.firstLeft);
    // The 1 is the update already made above to look at the first edges.
    EXPECT_EQ(1 + UpdatesToOpen(d), c.updates);
    EXPECT_EQ(d->GetX(), 170);
    EXPECT_EQ(d->GetWidth(), 300);
    d->Cancel();
    int closing = 0;
    // The loop watches the counter and not d, because d is deleted during one of these updates.
    while (g_deleted == 0 && closing < 100) {
      ui_step(At(0, 0));
      ++closing;
    }
    EXPECT_EQ(closing, c.updates);  // the dialog is gone when its edges meet
    g_deleted = 0;
  }
}

TEST_F(OpeningAnimations, EscWhileOpeningClosesFromTheCurrentEdges) {
  auto* d = new Slide;
  d->Open(nullptr, 20, SLIDE_BOTH);
  for (int i = 0; i < 5; ++i) ui_step(At(0, 0));
  EXPECT_EQ(d->GetLeft(), 270);
  ui_step(Keys(INPUT_KEY_ESC));
  EXPECT_EQ(d->GetState(), SLIDE_CLOSING);
  // The Esc update itself moved the edges back by one step.
  EXPECT_EQ(d->GetLeft(), 280);
  int n = 0;
  while (g_deleted == 0 && n < 100) {
    ui_step(At(0, 0));
    ++n;
  }
  // From 280 the left edge has 40 pixels left to the centre at 320, four updates at the default
  // step of 10.
  EXPECT_EQ(n, 4);
}

TEST_F(OpeningAnimations, WhileSlidingTheDialogSwallowsThePointer) {
  auto* d = new Slide;
  d->Open(nullptr, 20, SLIDE_BOTH);
  // Opening takes 15 updates, so after 14 the dialog is one short of open and the update below
  // finishes it.
  for (int i = 0; i < 14; ++i) ui_step(At(0, 0));
  ASSERT_EQ(d->GetState(), SLIDE_OPENING);
  g_input = RightPress(320, 200);
  // Dispatch and update are called separately here, so that g_input can be checked between them.
  DispatchWindowInput(&g_input);
  EXPECT_EQ(g_input.mouseBits, 0u);  // nothing later in the update sees it
  EXPECT_EQ(g_input.keyBits, 0u);
  UpdateAllWindows();
  EXPECT_EQ(d->GetState(), SLIDE_OPEN);  // the right click did not cancel it
  ui_step(RightPress(320, 200));
  EXPECT_EQ(d->GetState(), SLIDE_CLOSING);  // once open it does
}

TEST_F(OpeningAnimations, ASlidingDialogDrawsItsImageInTwoClippedHalves) {
  std::vector<ShapeRecord*> shapes = MakeShapes({{"back", 300, 200}});
  services_->images[700] = shapes[0];
  auto* d = new Slide;
  d->Open(nullptr, 20, SLIDE_BOTH);
  for (int i = 0; i < 5; ++i) ui_step(At(0, 0));  // edges 270 and 370
  const auto draws = queued_draws(2400, 2400);
  ASSERT_GE(draws.size(), 3u);
  EXPECT_EQ(draws[0].x, 270);
  EXPECT_EQ(draws[0].clipLeft, 270);
  EXPECT_EQ(draws[0].clipRight, 320);
  // The picture is as wide as the open dialog, 300. Placed at 370 - 300 = 70 and clipped to 320 to
  // 370, it shows its last 50 columns, while the left draw shows its first 50.
  EXPECT_EQ(draws[1].x, 370 - 300);
  EXPECT_EQ(draws[1].clipLeft, 320);
  EXPECT_EQ(draws[1].clipRight, 370);
  UpdatesToOpen(d);
  ui_draw();
  const auto open = queued_draws(2400, 2400);
  ASSERT_GE(open.size(), 1u);
  EXPECT_EQ(open[0].x, 170);
}

TEST_F(OpeningAnimations, ASplitFrameOpensOncePerInputWalkAndShowsItsItemsWhenOpen) {
  auto* frame = new CHSplitFrame;
  const int32_t n = menus_->OpenMenu(frame, 4, MENU_MODELESS, nullptr, 0, 0);
  ASSERT_NE(n, 0);
  EXPECT_EQ(frame->GetLeft(), 320);
  EXPECT_EQ(frame->GetRight(), 320);
  frame->SetSteps(15, 15);
  std::vector<int32_t> lefts;
  while (frame->GetState() == SLIDE_OPENING && lefts.size() < 50) {
    const InputState s = At(0, 0);
    menus_->DispatchInput(s.x, s.y, &s);
    lefts.push_back(frame->GetLeft());
  }
  ASSERT_EQ(lefts.size(), 15u);  // 220 pixels each side at 15 a walk
  EXPECT_EQ(lefts[0], 305);
  // Fourteen walks reach 320 - 14 * 15 = 110. A full fifteenth step would give 95, so the last one
  // stops at the template's edge, 100.
  EXPECT_EQ(lefts[13], 110);
  EXPECT_EQ(lefts[14], 100);
  EXPECT_EQ(frame->GetRight(), 540);
  // Empties the draw list, so the glyphs found below come from this draw alone.
  dlist_reset();
  menus_->DrawMenus();
  EXPECT_FALSE(queued_glyphs(2203, menu_colour(255, 255, 255)).empty());
  frame->SetState(SLIDE_CLOSING);
  int walks = 0;
  while (frame->GetState() != SLIDE_CLOSED && walks < 50) {
    const InputState s = At(0, 0);
    menus_->DispatchInput(s.x, s.y, &s);
    ++walks;
  }
  EXPECT_EQ(walks, 15);
  EXPECT_EQ(frame->GetLeft(), 320);
  dlist_reset();
  menus_->DrawMenus();
  EXPECT_TRUE(queued_glyphs(2203, menu_colour(255, 255, 255)).empty());
}

// The frame moves during the input walk, so a modal menu opened above it holds it at the centre,
// still in its opening state, however many walks pass.
TEST_F(OpeningAnimations, ASplitFrameUnderAModalMenuDoesNotMove) {
  auto* frame = new CHSplitFrame;
  menus_->OpenMenu(frame, 4, MENU_MODELESS, nullptr, 0, 0);
  menus_->CreateMenu(5, MENU_MODAL, nullptr, 0, 0);
  for (int i = 0; i < 3; ++i) {
    const InputState s = At(0, 0);
    menus_->DispatchInput(s.x, s.y, &s);
  }
  EXPECT_EQ(frame->GetState(), SLIDE_OPENING);
  EXPECT_EQ(frame->GetLeft(), 320);
}

}  // namespace
