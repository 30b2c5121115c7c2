/*
 * Opens a life bar and a scroll bar from templates and checks how values, presses and drags turn
 * into widths, positions and listener events. SetUp loads the templates and gives their image
 * numbers real shapes, since the shown width depends on them. Each test opens a bar by its
 * template id, works with the number it gets back, and sends the scroll bar's input through the
 * menu manager.
 */
#include <gtest/gtest.h>

#include "tests/ui/menu_test_util.h"
#include "ui/menu_bars.h"
#include "ui/menu_manager.h"

namespace {

using namespace ui_input;

class MenuBars : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    settingmake::ControlIni ini;
    ini.lifeBars = {{1, 300, 301, 10, 20, {{2, 0, 4, 0}}}};
    settingmake::ScrollBar bar;
    bar.id = 3;
    bar.style = "1";  // vertical
    bar.range = {{100, 100, 120, 300}};
    bar.up = {{5, 0, 0}};
    bar.down = {{6, 0, 190}};
    // The thumb runs from y 10 to 190 inside the bar, between the buttons. Those 180 pixels less
    // the thumb's own 20 leave the 160 that a drag is measured against.
    bar.thumb = {{400, 0, 10, 20, 190}};
    ini.scrollBars = {bar};
    ini.icons = {{5, 501, 502, 503, 0}, {6, 601, 602, 603, 0}};
    LoadControls(ini);
    shapes_ = MakeShapes({{"fore", 100, 8}, {"button", 20, 10}, {"thumb", 20, 20}});
    services_->images[300] = shapes_[0];
    services_->images[501] = services_->images[601] = shapes_[1];
    services_->images[400] = shapes_[2];
  }
  int32_t Send(const InputState& s) { return menus_->DispatchInput(s.x, s.y, &s); }
  std::vector<ShapeRecord*> shapes_;
  RecordingListener listener_;
};

TEST_F(MenuBars, ALifeBarShowsItsValueAndReportsItsEnds) {
  const int32_t n = menus_->OpenLifeBar(1, &listener_, 9);
  ASSERT_EQ(n, 1);
  CLifeBar* bar = menus_->GetLifeBar(n);
  bar->SetRange(0, 50, 0);
  // The width is the fore shape's 100 pixels times value / 50, so 25 shows 50. Values are clamped
  // first: 80 becomes 50 and reports full, and the 50 after it changes nothing and so reports
  // nothing.
  struct Case {
    int32_t value, width;
    std::vector<int32_t> events;
  } cases[] = {{25, 50, {}}, {80, 100, {ME_LIFE_FULL}}, {50, 100, {}}, {-5, 0, {ME_LIFE_EMPTY}}};
  for (const Case& c : cases) {
    listener_.heard.clear();
    bar->SetValue(c.value);
    EXPECT_EQ(bar->GetShownWidth(), c.width) << c.value;
    EXPECT_EQ(services_->sprites.at(bar->GetForeSprite()).clipW, c.width);
    EXPECT_EQ(listener_.Events(), c.events) << c.value;
  }
  bar->SetRange(5, 5, 5);  // an empty span shows the whole bar, no division by zero
  EXPECT_EQ(bar->GetShownWidth(), 100);
  EXPECT_EQ(Send(LeftPress(15, 22)), 0);  // takes no input
  menus_->CloseLifeBar(n);
  EXPECT_EQ(menus_->GetLifeBar(n), nullptr);
  EXPECT_TRUE(services_->sprites.empty());
}

TEST_F(MenuBars, AScrollBarStepsRepeatsAndDrags) {
  const int32_t n = menus_->OpenScrollBar(3, &listener_, 0);
  ASSERT_EQ(n, 1);
  CMenuScrollBar* bar = menus_->GetScrollBar(n);
  bar->SetRange(0, 9, 3);
  // The down button: one step at once, the next after 40 updates, then every 5.
  EXPECT_EQ(Send(LeftPress(105, 295)), -1);
  EXPECT_EQ(bar->GetPosition(), 1);
  int steps = 0;
  for (int i = 0; i < 50; ++i) {
    Send(LeftHeld(105, 295));
    // Position 1 came from the press itself, so only the repeats are counted.
    if (bar->GetPosition() != 1 + steps) ++steps;
  }
  EXPECT_EQ(steps, 3);  // at 40, 45 and 50
  Send(At(105, 295));
  listener_.heard.clear();
  // A press in the track below the thumb pages down once.
  bar->SetPosition(0);
  EXPECT_EQ(Send(LeftPress(105, 250)), -1);
  EXPECT_EQ(bar->GetPosition(), 3);
  Send(LeftHeld(105, 250));
  EXPECT_EQ(bar->GetPosition(), 3);
  Send(At(0, 0));
  // Dragging the thumb (160 pixels of track for 10 positions).
  bar->SetPosition(0);
  EXPECT_EQ(Send(LeftPress(105, 115)), -1);
  // 80 of 160 pixels is half the way, hence position 5.
  Send(LeftHeld(105, 115 + 80));
  EXPECT_EQ(bar->GetPosition(), 5);
  EXPECT_EQ(listener_.heard.back().event, ME_SCROLLED);
  EXPECT_EQ(listener_.heard.back().id, n);
  EXPECT_EQ(Send(At(0, 0)), 0);
  menus_->CloseTopModalGroup();
  EXPECT_EQ(menus_->GetScrollBar(n), nullptr);
}

}  // namespace
