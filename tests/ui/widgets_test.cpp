#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "tests/support/ui_harness.h"
#include "ui/widgets.h"
#include "ui/window.h"

namespace {

// A top window at (100, 50) that records its commands and scroll changes.
class Host : public CTopWindow {
 public:
  Host() : CTopWindow(100, 50, 300, 300) {}
  void OnCommand(int32_t id) override { commands.push_back(id); }
  std::vector<int32_t> commands;
};

class CountingBar : public CScrollBarWidget {
 public:
  using CScrollBarWidget::CScrollBarWidget;
  void OnScrollChanged() override { ++changes; }
  int changes = 0;
};

class Widgets : public UiFixture {};

// A vertical bar 20 wide and 120 long with 10-pixel buttons: a 100-pixel track.
CountingBar* vertical_bar(Host* host, int32_t total, int32_t page, int32_t position) {
  auto* bar = new CountingBar(0, 0, 20, 120, SB_VERTICAL);
  host->AddChild(bar, 0, 5);
  bar->SetButtonSize(10);
  bar->SetRange(total, page, position);
  return bar;
}

TEST_F(Widgets, ScrollBarGeometry) {
  auto* host = new Host;
  const struct {
    int32_t total, page, position;
    int32_t setPos;  // -1: none
    int32_t wantPage, wantPos, wantThumb, wantOffset;
  } cases[] = {
      {10, 4, 0, 8, 4, 6, 40, 60},      // SetPos past the end stops at total - page
      {10, 4, 0, -3, 4, 0, 40, 0},      // and below 0 at 0
      {10, 20, 0, -1, 10, 0, 100, 0},   // a page larger than the total fills the track
      {100, 1, 50, -1, 1, 50, 16, 50},  // the thumb never gets shorter than 16
      {100, 1, 99, -1, 1, 99, 16, 84},  // and never runs past the track's end
      {0, 0, 0, -1, 0, 0, 16, 0},      // a total below 1 counts as 1
  };
  for (const auto& c : cases) {
    CountingBar* bar = vertical_bar(host, c.total, c.page, c.position);
    if (c.setPos != -1) bar->SetPos(c.setPos);
    EXPECT_EQ(bar->GetTrackLength(), 100);
    EXPECT_EQ(bar->GetPage(), c.wantPage) << c.total << "/" << c.page;
    EXPECT_EQ(bar->GetPos(), c.wantPos) << c.total << "/" << c.page;
    EXPECT_EQ(bar->GetThumbLength(), c.wantThumb) << c.total << "/" << c.page;
    EXPECT_EQ(bar->GetThumbOffset(), c.wantOffset) << c.total << "/" << c.page;
    EXPECT_EQ(bar->changes, 0);  // steps set by code tell nobody
  }
}

TEST_F(Widgets, ThumbDragFollowsThePointerAndPausesOutsideTheBar) {
  auto* host = new Host;
  CountingBar* bar = vertical_bar(host, 10, 4, 0);
  const int32_t x = 110;       // over the bar (screen)
  const int32_t track = 50 + 10;  // the track's screen top
  ui_step(ui_input::LeftPress(x, track + 5));  // on the thumb
  EXPECT_TRUE(bar->GetState() & CScrollBarWidget::STATE_DRAGGING);
  ui_step(ui_input::LeftHeld(x, track + 5 + 30));
  EXPECT_EQ(bar->GetThumbOffset(), 30);
  EXPECT_EQ(bar->GetPos(), 3);  // (30 + 100 / 20) * 10 / 100
  ui_step(ui_input::LeftHeld(x, 50 + 119));  // the bar's last pixel: past the track's end
  EXPECT_EQ(bar->GetThumbOffset(), 60);
  EXPECT_EQ(bar->GetPos(), 6);
  ui_step(ui_input::LeftHeld(x, 50 + 300));  // off the bar: the drag pauses
  EXPECT_EQ(bar->GetThumbOffset(), 60);
  ui_step(ui_input::At(x + 200, track + 20));  // released outside the bar
  EXPECT_TRUE(bar->GetState() & CScrollBarWidget::STATE_DRAGGING);
  ui_step(ui_input::At(x, track + 20));  // back over the bar: the release is seen
  EXPECT_FALSE(bar->GetState() & CScrollBarWidget::STATE_DRAGGING);
  EXPECT_GE(bar->changes, 3);
}

TEST_F(Widgets, ThumbDraggedAboveTheTrackGivesTheFirstPosition) {
  auto* host = new Host;
  CountingBar* bar = vertical_bar(host, 10, 4, 6);
  ui_step(ui_input::LeftPress(110, 60 + 60 + 5));  // on the thumb at offset 60
  ui_step(ui_input::LeftHeld(110, 62));            // 63 pixels up, still over the bar
  EXPECT_EQ(bar->GetThumbOffset(), 0);
  EXPECT_EQ(bar->GetPos(), 0);
}

TEST_F(Widgets, ButtonsStepOnEveryRepeatEdgeAndShowPressedForOneFrame) {
  MakeShapes({{"back", 20, 10}, {"backDown", 20, 10}, {"fwd", 20, 10}, {"fwdDown", 20, 10},
                            {"track", 20, 100}, {"thumb", 20, 16}});
  auto* host = new Host;
  auto* bar = new CountingBar(0, 0, 20, 120, SB_VERTICAL);
  host->AddChild(bar, 0, 5);
  bar->SetImages("ui\\back", "ui\\backDown", "ui\\fwd", "ui\\fwdDown", "ui\\track", "ui\\thumb");
  bar->SetButtonSize(0);  // the back button's height
  bar->SetRange(10, 4, 5);
  EXPECT_EQ(bar->GetTrackLength(), 100);
  ui_step(ui_input::LeftPress(110, 55));  // back button
  EXPECT_EQ(bar->GetPos(), 4);
  ui_step(ui_input::LeftHeld(110, 55));  // held, no repeat edge yet
  EXPECT_EQ(bar->GetPos(), 4);
  ui_step(ui_input::LeftRepeat(110, 55));
  EXPECT_EQ(bar->GetPos(), 3);
  ui_step(ui_input::LeftRepeat(110, 50 + 115));  // forward button
  EXPECT_EQ(bar->GetPos(), 4);
  EXPECT_EQ(bar->changes, 0);
  // The pressed state shows in the frame of the click and is gone after it.
  EXPECT_EQ(bar->GetState() & (CScrollBarWidget::STATE_BACK_PRESSED | CScrollBarWidget::STATE_FORWARD_PRESSED), 0u);
  bar->SetPos(5);
  g_input = ui_input::LeftRepeat(110, 55);
  DispatchWindowInput(&g_input);
  EXPECT_TRUE(bar->GetState() & CScrollBarWidget::STATE_BACK_PRESSED);
  ui_draw();
  EXPECT_FALSE(bar->GetState() & CScrollBarWidget::STATE_BACK_PRESSED);
  // In the track before and after the thumb: a page each.
  ui_step(ui_input::LeftPress(110, 60 + 2));
  EXPECT_EQ(bar->GetPos(), 0);
  ui_step(ui_input::LeftPress(110, 60 + 90));
  EXPECT_EQ(bar->GetPos(), 4);
}

TEST_F(Widgets, ThumbIsDrawnInTwoClippedHalvesFromBothEnds) {
  MakeShapes({{"back", 20, 10}, {"fwd", 20, 10}, {"track", 20, 100}, {"thumb", 20, 16}});
  auto* host = new Host;
  auto* bar = new CountingBar(0, 0, 20, 120, SB_VERTICAL);
  host->AddChild(bar, 0, 5);
  bar->SetImages("ui\\back", "ui\\back", "ui\\fwd", "ui\\fwd", "ui\\track", "ui\\thumb");
  bar->SetButtonSize(10);
  bar->SetRange(10, 4, 0);  // a 40-pixel thumb at offset 0
  ui_draw();
  std::vector<QueuedDraw> thumbs;
  for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer))
    if (d.kind != DK_GLYPH && d.clipBottom - d.clipTop == 20) thumbs.push_back(d);
  ASSERT_EQ(thumbs.size(), 2u);
  EXPECT_EQ(thumbs[0].y, 50 + 10);            // top at the thumb's start
  EXPECT_EQ(thumbs[0].clipTop, 60);
  EXPECT_EQ(thumbs[1].y, 50 + 10 + 40 - 16);  // bottom at the thumb's end
  EXPECT_EQ(thumbs[1].clipTop, 80);
  EXPECT_EQ(thumbs[1].clipBottom, 100);
}

class FiringList : public CStringListWidget {
 public:
  void Fire(int32_t) override { ++fired; }
  int fired = 0;
};

TEST_F(Widgets, ListSelectionFollowsThePointerAndAPressFires) {
  auto* host = new Host;
  auto* list = new FiringList;
  host->AddChild(list, 0, 9);
  list->Setup(0, 0, 200, 100, 20, 5);
  list->AddString("zero", 10);
  list->AddString("one", 11);
  list->AddString("two", 12);
  ui_step(ui_input::At(150, 50 + 25));
  EXPECT_EQ(list->GetSelection(), 1);
  EXPECT_EQ(list->GetSelectedValue(), 11u);
  EXPECT_EQ(list->fired, 0);
  ui_step(ui_input::LeftPress(150, 50 + 85));  // row 4: past the rows
  EXPECT_EQ(list->GetSelection(), 4);
  EXPECT_EQ(list->GetSelectedItem(), 0u);
  EXPECT_EQ(list->fired, 1);
  // Only the existing rows are drawn; the selected one in the hover colour.
  list->SetSelection(2);
  ui_draw();
  EXPECT_EQ(queued_glyphs(kWindowLayer, UI_HOVER_TEXT).size(), 3u);  // "two"
  EXPECT_EQ(queued_glyphs(kWindowLayer, UI_TEXT).size(), 7u);        // "zero", "one"
}

TEST_F(Widgets, ListRowEditsStayInRangeAndFollowTheBar) {
  auto* host = new Host;
  auto* bar = new CountingBar(200, 0, 20, 120, SB_VERTICAL);
  host->AddChild(bar, 0, 1);
  bar->SetButtonSize(10);
  auto* list = new CStringListWidget;
  host->AddChild(list, 0, 2);
  list->Setup(0, 0, 200, 40, 20, 2);
  list->SetScrollBar(bar);
  list->InsertString(0, "refused", 0);  // inserting needs an existing row
  EXPECT_EQ(list->GetCount(), 0);
  for (const char* s : {"a", "b", "c", "d"}) list->AddString(s, 0);
  list->InsertString(4, "refused", 0);
  list->InsertString(1, "x", 7);
  list->RemoveRow(9);
  list->RemoveRow(0);
  ASSERT_EQ(list->GetCount(), 4);
  EXPECT_STREQ(list->GetString(0), "x");
  EXPECT_EQ(list->GetValue(0), 7u);
  EXPECT_EQ(list->GetItem(-1), 0u);
  EXPECT_EQ(bar->GetTotal(), 4);
  EXPECT_EQ(bar->GetPage(), 2);
  bar->SetPos(2);
  ui_draw();
  EXPECT_EQ(list->GetFirstRow(), 2);
  list->Clear();  // the strings are freed (the sanitizer's leak check sees them)
  EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(Widgets, AListNeverSetUpIgnoresThePointer) {
  auto* host = new Host;
  auto* list = new FiringList;
  host->AddChild(list, 0, 9);
  list->SetRect(0, 0, 100, 100);
  ui_step(ui_input::LeftPress(120, 60));
  EXPECT_EQ(list->fired, 0);
}

TEST_F(Widgets, LabelFiresItsIdThroughTheParentOnlyWhenPressedOverIt) {
  auto* host = new Host;
  host->AddChild(new CLabelWidget(10, 10, 50, 20, "OK", UI_TEXT, UI_SHADOW, UI_HOVER_TEXT, UI_HOVER_SHADOW), 0, 801);
  ui_step(ui_input::At(120, 65));
  ui_step(ui_input::LeftPress(200, 200));
  EXPECT_TRUE(host->commands.empty());
  ui_step(ui_input::LeftPress(120, 65));
  EXPECT_EQ(host->commands, (std::vector<int32_t>{801}));
}

}  // namespace
