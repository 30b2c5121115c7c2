/*
 * Builds dialogs from a layout template and checks the buttons, sprites, hover frames, glyphs and
 * commands that come out of it. The fixture loads layout 20, whose six controls each cover a
 * different case of flags or icon set. Tests create a dialog with new, which makes it the focus
 * window, fill it from the template, and then send mouse and key states through ui_step. Sprites
 * are looked up in the shared services_ object, and text and images in the draw queue. Control
 * positions are relative to the dialog, while the mouse and the queue use screen positions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "tests/support/ui_harness.h"
#include "ui/form_dialog.h"

namespace {

using settingmake::Control;
using settingmake::ControlIni;
using settingmake::Menu;

// Keeps the delivered command ids in order, so a test can compare the whole sequence, including
// clicks that should deliver nothing.
class Dialog : public CFormDialog {
 public:
  void OnCommand(int32_t id) override { commands.push_back(id); }
  std::vector<int32_t> commands;
};

class FormDialogs : public UiFixture {
 protected:
  // Layout 20 at (100, 80)-(400, 280) with background 700, and its controls:
  // 801 a plain Item, 802 the same as a size, 803 skipped by forms, 804 with
  // ICON set 1 (Normal 0), 805 with ICON set 2 (Normal 601, Focus 602), 806
  // with a missing ICON set.
  void SetUp() override {
    UiFixture::SetUp();
    ControlIni ini;
    Menu m;
    m.id = "20";
    m.range = {{100, 80, 400, 280}};
    m.back = 700;
    // The last two coordinates are the far corner, or a width and height when flag 0x40000000 is
    // set. 801 ends at (110, 30) and 802 is given as 100 by 20, so both come out as 100 by 20.
    auto item = [](const char* id, int x1, int y1, int x2, int y2, int icon = 0, const char* flags = "0") {
      Control c;
      c.id = id;
      c.text = "Go";
      c.icon = icon;
      c.x1 = x1;
      c.y1 = y1;
      c.x2 = x2;
      c.y2 = y2;
      c.textX = 3;
      c.textY = 1;
      c.flags = flags;
      return c;
    };
    m.controls = {item("801", 10, 10, 110, 30),
                  item("802", 10, 40, 100, 20, 0, "0x40000000"),
                  item("803", 150, 10, 190, 50, 0, "0x80000000"),
                  item("804", 10, 70, 110, 90, 1),
                  item("805", 10, 100, 110, 120, 2),
                  item("806", 10, 130, 110, 150, 9)};
    ini.menus = {m};
    // Set 9, which control 806 asks for, is left out on purpose, and set 1 has no Normal frame.
    // Both cases have to give a button without a frame sprite.
    ini.icons = {{1, 0, 0, 0, 0}, {2, 601, 602, 603, 604}};
    LoadControls(ini);
  }
};

TEST_F(FormDialogs, ATemplateBecomesTheDialogsRectangleBackgroundAndButtons) {
  auto* d = new Dialog;
  EXPECT_EQ(GetFocusWindow(), d);
  EXPECT_TRUE(d->CreateFromTemplate(nullptr, 20));
  EXPECT_EQ(d->GetX(), 100);
  EXPECT_EQ(d->GetY(), 80);
  EXPECT_EQ(d->GetWidth(), 300);
  EXPECT_EQ(d->GetHeight(), 200);
  EXPECT_EQ(d->GetLayoutId(), 20);
  const auto& bg = services_->sprites.at(d->GetBackgroundSprite());
  EXPECT_EQ(bg.objectDef, 700);
  // Sprite positions are fixed point with 16 fraction bits, so they are compared with the pixel
  // position shifted left by 16.
  EXPECT_EQ(bg.x16, 100 << 16);
  EXPECT_EQ(bg.y16, 80 << 16);
  EXPECT_EQ(bg.layer, kWindowLayer);

  // Asserted, not just expected, because the loop below indexes the children by position.
  ASSERT_EQ(d->GetChildren().size(), 5u);  // 803 is skipped
  const struct {
    int32_t id, x, y, w, h;
  } want[] = {{801, 10, 10, 100, 20}, {802, 10, 40, 100, 20}, {804, 10, 70, 100, 20}, {805, 10, 100, 100, 20},
              {806, 10, 130, 100, 20}};
  for (size_t i = 0; i < std::size(want); ++i) {
    CWindow* b = d->GetChildren()[i];
    EXPECT_EQ(b->GetCommandId(), want[i].id);
    EXPECT_EQ(b->GetX(), want[i].x) << want[i].id;
    EXPECT_EQ(b->GetY(), want[i].y) << want[i].id;
    EXPECT_EQ(b->GetWidth(), want[i].w) << want[i].id;
    EXPECT_EQ(b->GetHeight(), want[i].h) << want[i].id;
  }
  EXPECT_EQ(d->FindControl(803), nullptr);
  // Only set 2 has a Normal frame: one frame sprite, at the button's screen place.
  auto* framed = static_cast<CFormButton*>(d->FindControl(805));
  EXPECT_EQ(static_cast<CFormButton*>(d->FindControl(804))->GetFrameSprite(), 0u);
  EXPECT_EQ(static_cast<CFormButton*>(d->FindControl(806))->GetFrameSprite(), 0u);
  ASSERT_NE(framed->GetFrameSprite(), 0u);
  const auto& frame = services_->sprites.at(framed->GetFrameSprite());
  EXPECT_EQ(frame.objectDef, 601);
  // The dialog's corner (100, 80) plus the button's (10, 100) gives (110, 180).
  EXPECT_EQ(frame.x16, 110 << 16);
  EXPECT_EQ(frame.y16, 180 << 16);
  // Still 0 rather than 601: the current frame is first set by an update, which the hover test
  // counts as a change.
  EXPECT_EQ(framed->GetCurrentFrame(), 0);
  // One for the background and one for the frame of 805.
  EXPECT_EQ(services_->sprites.size(), 2u);
}

// No dialog is needed, since the queries read the loaded template. Indices count the controls that
// forms skip too: index 2 is 803, index 4 is 805, and index 6 is past the end. A failed query
// gives 0 for a rectangle, -1 for an id or icon, and a null text.
TEST_F(FormDialogs, TemplateQueriesSeeEveryControl) {
  int32_t x, y, w, h;
  ASSERT_EQ(GetFormControlRect(20, 803, &x, &y, &w, &h), 1);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 40);
  EXPECT_EQ(GetFormControlRect(20, 802, &x, &y, &w, &h), 1);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(GetFormControlRect(20, 999, &x, &y, &w, &h), 0);
  EXPECT_EQ(GetFormControlRect(21, 801, &x, &y, &w, &h), 0);
  ASSERT_EQ(GetFormControlRectAt(20, 2, &x, &y, &w, &h), 1);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(GetFormControlRectAt(20, 6, &x, &y, &w, &h), 0);
  EXPECT_EQ(GetFormControlId(20, 4), 805);
  EXPECT_EQ(GetFormControlId(20, -1), -1);
  EXPECT_EQ(GetFormControlIcon(20, 4), 2);
  EXPECT_EQ(GetFormControlIcon(20, 6), -1);
  EXPECT_STREQ(GetFormControlText(20, 801), "Go");
  EXPECT_EQ(GetFormControlText(20, 1), nullptr);
}

TEST_F(FormDialogs, AClickOnAButtonDeliversItsCommandId) {
  auto* d = new Dialog;
  d->CreateFromTemplate(nullptr, 20);
  ui_step(ui_input::At(150, 95));  // over 801: it becomes the hover child
  ui_step(ui_input::LeftPress(150, 95));
  // A press alone delivers the command, with no release and no earlier hover on 802. The button
  // covers screen y 120 to 140.
  ui_step(ui_input::LeftPress(150, 125));  // 802
  ui_step(ui_input::LeftPress(260, 100));  // where the skipped 803 lies: nothing
  EXPECT_EQ(d->commands, (std::vector<int32_t>{801, 802}));
}

TEST_F(FormDialogs, HoverSwitchesTheFrameOnlyWhenItChanges) {
  auto* d = new Dialog;
  d->CreateFromTemplate(nullptr, 20);
  auto* b = static_cast<CFormButton*>(d->FindControl(805));
  const auto& sprite = services_->sprites.at(b->GetFrameSprite());
  // The first update moves the frame from 0 to the Normal 601 and is change number one. Entering
  // 805 is the second, and moving within it adds none.
  ui_step(ui_input::At(0, 0));
  EXPECT_EQ(sprite.shown, 601);
  EXPECT_EQ(sprite.shapeChanges, 1);
  ui_step(ui_input::At(150, 185));
  EXPECT_EQ(sprite.shown, 602);
  ui_step(ui_input::At(151, 186));
  EXPECT_EQ(sprite.shapeChanges, 2);
  EXPECT_EQ(b->GetCurrentFrame(), 602);
}

TEST_F(FormDialogs, DrawingShowsTheBackgroundAndFramesAndTheTextInItsState) {
  std::vector<ShapeRecord*> shapes = MakeShapes({{"back", 300, 200}, {"frame", 100, 20}});
  // The images are registered under the background and Normal frame numbers of the template, so
  // those two sprites have something to draw.
  services_->images[700] = shapes[0];
  services_->images[601] = shapes[1];
  auto* d = new Dialog;
  d->CreateFromTemplate(nullptr, 20);
  ui_step(ui_input::At(150, 95));  // the hover on 801
  std::vector<QueuedDraw> draws = queued_draws(kWindowLayer, kWindowLayer);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws[0].image != nullptr, true);
  EXPECT_EQ(draws[0].x, 100);
  EXPECT_EQ(draws[0].y, 80);
  // 801's text in the hover colours at its offset; the others in the plain ones.
  std::vector<QueuedDraw> hover = queued_glyphs(kWindowLayer, UI_HOVER_TEXT);
  // Two glyphs for "Go". The four other buttons give the eight plain ones below.
  ASSERT_EQ(hover.size(), 2u);
  EXPECT_EQ(hover[0].x, 100 + 10 + 3);
  EXPECT_EQ(hover[0].y, 80 + 10 + 1);
  EXPECT_EQ(queued_glyphs(kWindowLayer, UI_HOVER_SHADOW).size(), 2u);
  EXPECT_EQ(queued_glyphs(kWindowLayer, UI_TEXT).size(), 8u);
  // The frame of 805 inside the button's clip.
  bool framed = false;
  for (const QueuedDraw& d2 : draws)
    if (d2.x == 110 && d2.y == 180 && d2.clipRight - d2.clipLeft == 100 && d2.clipBottom - d2.clipTop == 20)
      framed = true;
  EXPECT_TRUE(framed);
}

TEST_F(FormDialogs, EscClosesAPlainDialogAndItsSpritesGoWithIt) {
  auto* d = new Dialog;
  d->CreateFromTemplate(nullptr, 20);
  EXPECT_EQ(services_->sprites.size(), 2u);
  ui_step(ui_input::Keys(INPUT_KEY_ESC));
  EXPECT_FALSE(HasFocusWindow());
  EXPECT_TRUE(services_->sprites.empty());
}

TEST_F(FormDialogs, AMissingTemplateGivesAnEmptyDialogAndUnmadeSpritesAreNotDrawn) {
  auto* empty = new Dialog;
  // A missing template is no failure: the call still returns true and leaves a dialog without size
  // or children.
  EXPECT_TRUE(empty->CreateFromTemplate(nullptr, 99));
  EXPECT_EQ(empty->GetWidth(), 0);
  EXPECT_TRUE(empty->GetChildren().empty());
  empty->Close();
  // The service now makes no sprite for these two numbers, so background and frame stay 0. The
  // step at the end hovers 805, which must cope with having no frame to switch.
  services_->refused = {700, 601};
  auto* d = new Dialog;
  d->CreateFromTemplate(nullptr, 20);
  EXPECT_EQ(d->GetBackgroundSprite(), 0u);
  EXPECT_EQ(static_cast<CFormButton*>(d->FindControl(805))->GetFrameSprite(), 0u);
  ui_step(ui_input::At(150, 185));
}

// Lets a test decide when the dialog counts as fully open.
class OpeningDialog : public Dialog {
 public:
  bool IsFullyOpen() const override { return open; }
  bool open = false;
};

TEST_F(FormDialogs, DialogButtonsDrawOnlyWhileTheirDialogIsOpenButTakeInputAlways) {
  auto* d = new OpeningDialog;
  d->CreateFromTemplate(nullptr, 99);
  // Template 99 does not exist and leaves the dialog without a size, so it gets one here to let
  // the press reach the button.
  d->SetRect(0, 0, 200, 200);
  d->AddChild(new CDialogButton(0, 0, 50, 20, "Yes", UI_TEXT, UI_SHADOW, UI_HOVER_TEXT, UI_HOVER_SHADOW), 0, 7);
  ui_step(ui_input::LeftPress(5, 5));
  EXPECT_EQ(d->commands, (std::vector<int32_t>{7}));
  EXPECT_TRUE(queued_glyphs(kWindowLayer, UI_HOVER_TEXT).empty());
  d->open = true;
  // Draws again without new input. The button still has the hover from the press, so the three
  // letters of "Yes" appear in the hover colour.
  ui_draw();
  EXPECT_EQ(queued_glyphs(kWindowLayer, UI_HOVER_TEXT).size(), 3u);
}

}  // namespace
