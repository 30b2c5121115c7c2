/*
 * Feeds made-up pointer and key states to a menu manager and checks what it returns, what its
 * listeners hear and what it queues for drawing. Templates are loaded first, menus are then
 * created by template id, and input follows one state at a time, a click being a hover, a press
 * and a state without buttons. A dispatch gives the id of an activated item, -1 when the input was
 * taken without one, 0 when no menu wanted it and -2 for an Esc held back by a modal menu. Menu
 * numbers start at 1 and are reused, so literal numbers in the tests depend on the order of
 * creation.
 */
#include <gtest/gtest.h>

#include "engine/draw/dlist.h"
#include "engine/sound/sound_list.h"
#include "tests/ui/menu_test_util.h"
#include "ui/menu_manager.h"

namespace {

using settingmake::ControlIni;
using namespace ui_input;

class Menus : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // The files must exist before the folder is scanned. One byte is enough, since the tests
    // compare list indexes and play nothing.
    dir_.write("SOUND/ACCEPT.WAV", "x");
    dir_.write("SOUND/MENU1.WAV", "x");
    snd_scan_dir("SOUND\\");
    snd_sort_list();
  }
  void TearDown() override {
    // Undoes SetUp in reverse. The sound list is reached through free functions, not through the
    // fixture, so it has to be emptied here.
    snd_free_list();
    UiFixture::TearDown();
  }
  // Menu 10 at (100, 50) with items 1 (0..49) and 2 (60..109), both 20 high.
  void Load(const std::string& style, settingmake::Control first = item_control(1, 0, 0, 49, 19, "One"),
            settingmake::Control second = item_control(2, 60, 0, 109, 19, "Two")) {
    // Besides the menu under test there is 11, a full-screen menu with item 5 in its corner, and
    // 12, an empty menu whose style makes it report Esc. A test may load again with another style;
    // menus created after that follow the new templates.
    ControlIni ini;
    ini.menus.push_back(menu_template(10, {100, 50, 300, 150}, style, {first, second}));
    ini.menus.push_back(menu_template(11, {0, 0, 639, 479}, "0x1", {item_control(5, 0, 0, 9, 9, "x")}));
    ini.menus.push_back(menu_template(12, {0, 0, 99, 99}, "0x400", {}));
    LoadControls(ini);
  }
  int32_t Send(const InputState& s) { return menus_->DispatchInput(s.x, s.y, &s); }
  // Hover, press and release at (x, y).
  int32_t Click(int32_t x, int32_t y, bool right = false) {
    // The hover comes first because a press counts only on an item that already has focus. The
    // results of hover and press are dropped, so callers see just what the release returned.
    Send(At(x, y));
    Send(right ? RightPress(x, y) : LeftPress(x, y));
    return Send(At(x, y));
  }
  RecordingListener listener_;
};

TEST_F(Menus, APressAndReleaseOnOneItemActivatesItOnceWithItsSound) {
  auto first = item_control(1, 0, 0, 49, 19, "One");
  // Named without folder or extension, although the file is SOUND/MENU1.WAV; the lookup further
  // down uses the same short form.
  first.sound = "MENU1";
  Load("0x1", first);
  const int32_t n = menus_->CreateMenu(10, MENU_MODELESS, &listener_, 0x1234, 0);
  ASSERT_EQ(n, 1);
  // With the menu at (100, 50) this point is (10, 5) inside it, which falls in item 1.
  EXPECT_EQ(Send(At(110, 55)), -1);  // hover: inside, nothing activated
  EXPECT_EQ(menus_->GetMenu(n)->GetItemState(0), MI_FOCUS);
  EXPECT_EQ(Send(LeftPress(110, 55)), -1);
  EXPECT_EQ(menus_->GetMenu(n)->GetItemState(0), MI_DOWN);
  EXPECT_EQ(Send(At(110, 55)), 1);
  ASSERT_EQ(listener_.heard.size(), 1u);
  EXPECT_EQ(listener_.heard[0].event, ME_ACTIVATED);
  EXPECT_EQ(listener_.heard[0].id, 1);
  EXPECT_EQ(listener_.heard[0].owner, 0x1234u);
  // Exactly one sound over all three states: hovering and pressing must stay silent.
  EXPECT_EQ(services_->sounds, std::vector<int32_t>{snd_index_of("MENU1")});
  EXPECT_EQ(menus_->GetMenu(n)->GetItemState(0), MI_NORMAL);
  // Outside the menu the modeless menu does not take the pointer.
  EXPECT_EQ(Send(At(5, 5)), 0);
}

TEST_F(Menus, APressOnOneItemAndAReleaseOnAnotherActivatesNothing) {
  Load("0x1");
  menus_->CreateMenu(10, MENU_MODELESS, &listener_, 0, 0);
  Send(At(110, 55));
  Send(LeftPress(110, 55));
  // x 170 is 70 inside the menu, so the held pointer has moved from item 1 to item 2 before the
  // release.
  Send(LeftHeld(170, 55));
  EXPECT_EQ(Send(At(170, 55)), -1);
  EXPECT_TRUE(listener_.heard.empty());
  // A press that did not start on a focused item does not take it either.
  Send(LeftPress(110, 55));
  EXPECT_EQ(Send(At(110, 55)), -1);
  EXPECT_TRUE(listener_.heard.empty());
}

TEST_F(Menus, TheRightButtonPressesItemsOnlyWithItsStyle) {
  struct Case {
    const char* style;
    std::vector<int32_t> events;
    // Bit 0x8000 is the difference between the cases. Without it a right click is still taken,
    // giving -1 because the pointer is inside the menu, but no item reacts.
    int32_t result;
  } cases[] = {{"0x1", {}, -1}, {"0x8001", {ME_ACTIVATED_RIGHT}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Load(c.style);
    listener_.heard.clear();
    const int32_t n = menus_->CreateMenu(10, MENU_MODELESS, &listener_, 0, 0);
    EXPECT_EQ(Click(110, 55, true), c.result);
    EXPECT_EQ(listener_.Events(), c.events);
    // Closed so that the next case does not open its menu on top of this one.
    menus_->CloseMenu(n);
  }
}

TEST_F(Menus, AnItemThatClosesItsMenuStillReturnsItsId) {
  auto first = item_control(1, 0, 0, 49, 19, "One");
  first.action = "1";
  Load("0x4001", first);
  const int32_t n = menus_->CreateMenu(10, MENU_MODAL, &listener_, 0, 0);
  // The id has to outlive the menu: by the time the click returns 1, the menu it came from is
  // gone.
  EXPECT_EQ(Click(110, 55), 1);
  EXPECT_EQ(menus_->GetMenu(n), nullptr);
  EXPECT_EQ(menus_->GetModalCount(), 0);
  EXPECT_TRUE(menus_->GetFocusStack().empty());
  // The listener hears of the activation before the closing.
  EXPECT_EQ(listener_.Events(), (std::vector<int32_t>{ME_ACTIVATED, ME_CLOSED}));
}

TEST_F(Menus, ItemActionsOpenSubMenusWithTheSameListenerAndOwner) {
  auto first = item_control(1, 0, 0, 49, 19, "One");
  // Action 2 opens the template named by actionArg as a modal menu, action 3 opens it as a
  // modeless one.
  first.action = "2";
  first.actionArg = 11;
  auto second = item_control(2, 60, 0, 109, 19, "Two");
  second.action = "3";
  second.actionArg = 12;
  Load("0x1", first, second);
  menus_->CreateMenu(10, MENU_MODELESS, &listener_, 77, 0);
  Click(110, 55);
  CMenu* sub = menus_->GetMenu(2);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetTemplateId(), 11u);
  EXPECT_EQ(sub->GetKind(), MENU_MODAL);
  // One modal menu is open, the sub menu itself, and it adds 32 to a base of 0.
  EXPECT_EQ(sub->GetDepth(), 32);
  // The modal sub menu has to go first, or it would stop the next click from reaching item 2 below
  // it.
  menus_->CloseMenu(2);
  Click(170, 55);
  sub = menus_->GetMenu(2);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetKind(), MENU_MODELESS);
  // Its Esc goes to the listener with the owner of the first menu, and the
  // menus have taken it.
  listener_.heard.clear();
  const InputState esc = Keys(INPUT_KEY_ESC);
  // The pointer lies outside both open menus, so the -1 can only come from the key.
  EXPECT_EQ(menus_->DispatchInput(500, 400, &esc), -1);
  ASSERT_EQ(listener_.heard.size(), 1u);
  EXPECT_EQ(listener_.heard[0].event, ME_ESC);
  EXPECT_EQ(listener_.heard[0].id, 12);
  EXPECT_EQ(listener_.heard[0].owner, 77u);
}

TEST_F(Menus, AStickyMenuKeepsItsLastItemDownAndReportsItOnce) {
  Load("0x1001");
  const int32_t n = menus_->CreateMenu(10, MENU_MODELESS, &listener_, 0, 0);
  CMenu* m = menus_->GetMenu(n);
  EXPECT_EQ(Click(110, 55), 1);
  EXPECT_EQ(m->GetItemState(0), MI_DOWN);
  Send(At(5, 5));
  EXPECT_EQ(m->GetItemState(0), MI_DOWN);  // off the item it stays down
  // The second click is taken but neither returns the id nor reports again, so a listener hears of
  // a change of the sticky item, not of repeated clicks on it.
  EXPECT_EQ(Click(110, 55), -1);           // again: already the sticky one
  EXPECT_EQ(listener_.Events(), std::vector<int32_t>{ME_ACTIVATED});
  EXPECT_EQ(m->GetStickyIndex(), 0);
}

TEST_F(Menus, ASingleSelectionMenuReportsThePressOfItsChoice) {
  Load("0x41");
  const int32_t n = menus_->CreateMenu(10, MENU_MODELESS, &listener_, 0, 0);
  CMenu* m = menus_->GetMenu(n);
  // Makes item 0 the current choice before any input arrives. The press on it is then reported at
  // once, without waiting for a release.
  m->SelectOnly(0);
  Send(At(110, 55));
  EXPECT_EQ(m->GetItemState(0), MI_FOCUS);
  Send(LeftPress(110, 55));
  EXPECT_EQ(m->GetItemState(0), MI_DOWN);
  EXPECT_EQ(listener_.Events(), std::vector<int32_t>{ME_CHOICE_PRESSED});
  // The other item gets focus while the choice is down, and a release on it
  // activates it.
  Send(LeftHeld(170, 55));
  EXPECT_EQ(m->GetItemState(1), MI_FOCUS);
  // The result is the item's id, 2, while the state calls above use its index, 1.
  EXPECT_EQ(Send(At(170, 55)), 2);
  EXPECT_EQ(listener_.Events(), (std::vector<int32_t>{ME_CHOICE_PRESSED, ME_ACTIVATED}));
}

TEST_F(Menus, PassiveAndHiddenMenus) {
  // Bit 0x4 makes the menu passive: it still takes the pointer within its area, but its items
  // never activate.
  Load("0x5");
  const int32_t n = menus_->CreateMenu(10, MENU_MODELESS, &listener_, 0, 0);
  EXPECT_EQ(Click(110, 55), -1);
  EXPECT_TRUE(listener_.heard.empty());
  EXPECT_EQ(Send(At(300, 150)), -1);  // edges included
  EXPECT_EQ(Send(At(301, 150)), 0);
  menus_->GetMenu(n)->SetVisible(false);
  // A hidden menu lets the pointer through at a place where it gave -1 while visible.
  EXPECT_EQ(Send(At(110, 55)), 0);
  // Emptied first, so anything found in the queue comes from this one draw.
  dlist_reset();
  menus_->DrawMenus();
  EXPECT_TRUE(queued_draws().empty());
}

TEST_F(Menus, ItemsDrawTheirTextsInStateColoursWithShadows) {
  // Item 1 is 100 wide (x2 - x1 = 99) with a four-byte text.
  Load("0x311", item_control(1, 0, 0, 99, 19, "Four"), item_control(2, 120, 0, 169, 19, "Two"));
  const int32_t n = menus_->CreateMenu(10, MENU_MODELESS, &listener_, 0, 3);
  CMenu* m = menus_->GetMenu(n);
  // The state is set directly instead of by a hover, so no input has to be sent before drawing.
  m->SetItemState(0, MI_FOCUS);
  dlist_reset();
  menus_->DrawMenus();
  const int32_t depth = m->GetDepth();
  // No modal menu is open, so the depth is just the 3 passed in, and the layers below are counted
  // from it.
  EXPECT_EQ(depth, 3);
  const uint16_t normal = menu_colour(255, 255, 255);
  // Centred: x1 + (99 - 8 * 4 + 1) / 2 = x1 + 34; the focused item shows a
  // bar and its text in the normal colour.
  auto texts = queued_glyphs(depth + 2203, normal);
  // Four glyphs of the first text and three of the second, in item order.
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(texts[0].x, 100 + 34);
  EXPECT_EQ(texts[0].y, 50);
  // Shadows sit one layer under the texts and one pixel right and down: 134 + 1 = 135 and 50 + 1 =
  // 51.
  auto shadows = queued_glyphs(depth + 2202, 0x2104);
  ASSERT_EQ(shadows.size(), 7u);
  EXPECT_EQ(shadows[0].x, 135);
  EXPECT_EQ(shadows[0].y, 51);
  auto fills = queued_draws(depth + 2200, depth + 2200);
  int bars = 0, blends = 0;
  for (const QueuedDraw& d : fills) {
    // The bar is recognised by the template's focus colour. Two items are drawn but one has focus,
    // so a second bar would mean the state was ignored.
    if (d.kind == DK_RECT && static_cast<uint16_t>(d.param) == menu_colour(0, 255, 255)) ++bars;
    if (d.kind == DK_RECT_HALF) ++blends;
  }
  EXPECT_EQ(bars, 1);
  EXPECT_EQ(blends, 1);
}

TEST_F(Menus, OpeningAreaPressesAndOwnerDrawnItemsAreReported) {
  Load("0x20A0");  // report the opening, area presses, draw items by the listener
  const int32_t n = menus_->CreateMenu(10, MENU_MODELESS, &listener_, 5, 0);
  // The event arrives while CreateMenu is still running, before the caller has the menu number.
  // What the id means depends on the event: here the template, for a drawn item the item, for an
  // area press the menu number.
  ASSERT_EQ(listener_.heard.size(), 1u);
  EXPECT_EQ(listener_.heard[0].event, ME_OPENED);
  EXPECT_EQ(listener_.heard[0].id, 10);  // the template id
  listener_.heard.clear();
  menus_->DrawMenus();
  EXPECT_EQ(listener_.Events(), (std::vector<int32_t>{ME_DRAW_ITEM, ME_DRAW_ITEM}));
  EXPECT_EQ(listener_.heard[1].id, 2);
  listener_.heard.clear();
  // Area presses only while the pointer object holds something.
  EXPECT_EQ(Send(LeftPress(250, 120)), -1);
  EXPECT_TRUE(listener_.heard.empty());
  services_->heldWord = 1;
  // This hover would normally focus item 1. With something held it must leave the item alone, as
  // the state check at the end shows.
  EXPECT_EQ(Send(At(110, 55)), -1);
  EXPECT_EQ(Send(LeftPress(110, 55)), -1);
  ASSERT_EQ(listener_.heard.size(), 1u);
  EXPECT_EQ(listener_.heard[0].event, ME_AREA_PRESS);
  EXPECT_EQ(listener_.heard[0].id, n);  // the menu number
  EXPECT_EQ(menus_->GetMenu(n)->GetItemState(0), MI_NORMAL);  // the items saw nothing
}

TEST_F(Menus, AShownDropDownShowsOnlyItsChoice) {
  ControlIni ini;
  // Set 3 followed by its sprite definitions; both items use this set, so both own a sprite whose
  // visibility can be checked.
  ini.icons.push_back({3, 301, 302, 303, 304});
  ini.menus.push_back(menu_template(10, {100, 50, 300, 150}, "0x42",
                                    {item_control(1, 0, 0, 49, 19, "", 3), item_control(2, 60, 0, 109, 19, "", 3)}));
  LoadControls(ini);
  CMenu* m = menus_->GetMenu(menus_->CreateMenu(10, MENU_MODELESS, &listener_, 0, 0));
  // The choice is made before hiding. Showing the menu again must bring back the sprite of item 2
  // alone, not those of all its items.
  m->SelectOnly(1);
  m->SetVisible(false);
  EXPECT_FALSE(services_->sprites.at(m->GetItem(1)->sprite).visible);
  m->SetVisible(true);
  EXPECT_FALSE(services_->sprites.at(m->GetItem(0)->sprite).visible);
  EXPECT_TRUE(services_->sprites.at(m->GetItem(1)->sprite).visible);
}

TEST_F(Menus, TheDepthCountsTheModalMenusOpen) {
  Load("0x1");
  menus_->CreateMenu(11, MENU_MODAL, nullptr, 0, 0);
  menus_->CreateMenu(11, MENU_MODAL, nullptr, 0, 0);
  const int32_t modeless = menus_->CreateMenu(10, MENU_MODELESS, nullptr, 0, 10);
  const int32_t modal = menus_->CreateMenu(10, MENU_MODAL, nullptr, 0, 10);
  // The base of 10 plus 32 for each open modal menu: 10 + 2 * 32 = 74. A modal menu counts itself
  // too, so the next one gets 10 + 3 * 32 = 106.
  EXPECT_EQ(menus_->GetMenu(modeless)->GetDepth(), 74);
  EXPECT_EQ(menus_->GetMenu(modal)->GetDepth(), 106);
  // A template that is not there opens nothing and leaves the count alone.
  EXPECT_EQ(menus_->CreateMenu(99, MENU_MODAL, nullptr, 0, 0), 0);
  EXPECT_EQ(menus_->GetModalCount(), 3);
}

TEST_F(Menus, SlotsAreReusedAndTheSearchDoesNotWrap) {
  Load("0x1");
  for (int i = 1; i <= 6; ++i) ASSERT_EQ(menus_->CreateMenu(10, MENU_MODELESS, nullptr, 0, 0), i);
  menus_->CloseMenu(5);
  // Closing moves the start of the search back to the freed number, so 5 is handed out before 7.
  EXPECT_EQ(menus_->CreateMenu(10, MENU_MODELESS, nullptr, 0, 0), 5);
  // Uses up the remaining numbers; CreateMenu returns 0 once it finds none free.
  while (menus_->CreateMenu(10, MENU_MODELESS, nullptr, 0, 0) != 0) {
  }
  EXPECT_NE(menus_->GetMenu(256), nullptr);
  menus_->CloseMenu(3);
  menus_->CloseMenu(200);  // the search now starts at number 200
  EXPECT_EQ(menus_->CreateMenu(10, MENU_MODELESS, nullptr, 0, 0), 200);
  // A search that wrapped round would return 3 here.
  EXPECT_EQ(menus_->CreateMenu(10, MENU_MODELESS, nullptr, 0, 0), 0);  // number 3 is free but below
  EXPECT_EQ(menus_->GetMenu(3), nullptr);
  // Numbers that name nothing are ignored.
  menus_->CloseMenu(0);
  menus_->CloseMenu(300);
  EXPECT_EQ(menus_->GetMenu(0), nullptr);
  // Just past the last number, 256, as 0 is just before the first.
  EXPECT_EQ(menus_->GetMenu(257), nullptr);
}

TEST_F(Menus, EscUnderAModalMenuIsTakenUnlessAMenuAboveReportsIt) {
  Load("0x1");
  const InputState esc = Keys(INPUT_KEY_ESC);
  menus_->CreateMenu(10, MENU_MODAL, &listener_, 0, 0);
  // The pointer is over item 1, yet the state goes no further: the key is taken before the items
  // are offered anything.
  EXPECT_EQ(menus_->DispatchInput(110, 55, &esc), -2);
  EXPECT_TRUE(listener_.heard.empty());
  EXPECT_EQ(menus_->GetMenu(1)->GetItemState(0), MI_NORMAL);  // offered to nobody
  // Template 12 reports Esc and is opened last, so it lies above the modal menu and gets the key
  // first.
  menus_->CreateMenu(12, MENU_MODELESS, &listener_, 0, 0);
  EXPECT_NE(menus_->DispatchInput(500, 400, &esc), -2);
  EXPECT_EQ(listener_.Events(), std::vector<int32_t>{ME_ESC});
}

TEST_F(Menus, TheWalkGoesDownToTheFirstModalMenuOnly) {
  Load("0x1");
  RecordingListener below, modal, above;
  menus_->CreateMenu(11, MENU_MODELESS, &below, 0, 0);  // full screen, item 5 at 0..9
  menus_->CreateMenu(10, MENU_MODAL, &modal, 0, 0);
  menus_->CreateMenu(11, MENU_MODELESS, &above, 0, 0);
  EXPECT_EQ(Click(5, 5), 5);  // the modeless menu above takes it first
  EXPECT_EQ(above.Events(), std::vector<int32_t>{ME_ACTIVATED});
  menus_->CloseMenu(3);
  // (5, 5) lies outside the modal menu, which starts at (100, 50), but a modal menu takes the
  // pointer everywhere. Item 5 of the menu below is under the pointer and must stay untouched.
  EXPECT_EQ(Click(5, 5), -1);  // the modal menu stops the walk
  EXPECT_TRUE(below.heard.empty());
  EXPECT_EQ(menus_->GetMenu(1)->GetItemState(0), MI_NORMAL);
  EXPECT_FALSE(menus_->IsTopModalMenu(1));
  EXPECT_TRUE(menus_->IsTopModalMenu(2));
}

TEST_F(Menus, ClosingTheTopModalGroup) {
  Load("0x1");
  menus_->CreateMenu(10, MENU_MODAL, nullptr, 0, 0);     // 1
  menus_->CreateMenu(10, MENU_MODELESS, nullptr, 0, 0);  // 2
  menus_->CreateMenu(10, MENU_MODAL, nullptr, 0, 0);     // 3
  menus_->CreateMenu(10, MENU_MODELESS, nullptr, 0, 0);  // 4
  // Closes from the top down to and including the first modal menu: 4 and 3 go, 2 and 1 stay.
  menus_->CloseTopModalGroup();
  EXPECT_EQ(menus_->GetMenu(4), nullptr);
  EXPECT_EQ(menus_->GetMenu(3), nullptr);
  EXPECT_NE(menus_->GetMenu(2), nullptr);
  EXPECT_EQ(menus_->GetModalCount(), 1);
  // Leaves menu 2 alone on the stack, with no modal menu to stop at.
  menus_->CloseMenu(1);
  menus_->CloseTopModalGroup();  // no modal menu: everything goes
  EXPECT_TRUE(menus_->GetFocusStack().empty());
}

TEST_F(Menus, ListenersMayCloseAndOpenMenusInTheMiddleOfTheWalk) {
  // Focus events close the menu below and the menu itself; the walk must go
  // on safely and offer nothing to the closed ones.
  Load("0x801");
  RecordingListener top, lower;
  const int32_t a = menus_->CreateMenu(10, MENU_MODELESS, &lower, 0, 0);
  const int32_t b = menus_->CreateMenu(10, MENU_MODELESS, &top, 0, 0);
  // Runs in the middle of a dispatch and closes the very menu that is calling it. The new menu
  // lies under the pointer with the same style, so it would report a focus to its listener if the
  // walk reached it.
  top.onEvent = [&](const HeardEvent& e) {
    if (e.event == ME_FOCUS) {
      menus_->CloseMenu(a);
      menus_->CloseMenu(b);
      menus_->CreateMenu(10, MENU_MODELESS, &lower, 0, 0);
    }
  };
  EXPECT_EQ(Send(At(110, 55)), -1);
  EXPECT_EQ(top.Events(), std::vector<int32_t>{ME_FOCUS});
  EXPECT_TRUE(lower.heard.empty());
  // Both old menus are gone and just the one opened by the callback is left.
  ASSERT_EQ(menus_->GetFocusStack().size(), 1u);
  dlist_reset();
  // Nothing is expected of the drawing itself; it walks the stack once more after the changes.
  menus_->DrawMenus();
}

TEST_F(Menus, ItemSpritesFollowTheirIconSetsAndTheMenu) {
  ControlIni ini;
  ini.icons.push_back({3, 301, 302, 303, 304});
  auto m = menu_template(10, {100, 50, 300, 150}, "0xB", {item_control(1, 10, 20, 49, 39, "", 3)});
  // The background gives the menu a frame sprite, which becomes the parent of the item sprites.
  m.back = 500;
  ini.menus.push_back(m);
  LoadControls(ini);
  const int32_t n = menus_->CreateMenu(10, MENU_MODELESS, &listener_, 0, 0);
  CMenu* menu = menus_->GetMenu(n);
  ASSERT_NE(menu->GetFrameSprite(), 0u);
  const uint32_t sprite = menu->GetItem(0)->sprite;
  ASSERT_NE(sprite, 0u);
  auto& s = services_->sprites.at(sprite);
  EXPECT_EQ(s.objectDef, 301);
  // Positions are kept in 1/65536 pixel: menu 100 plus item 10 gives 110, and 50 plus 20 gives 70.
  EXPECT_EQ(s.x16, 110 << 16);
  EXPECT_EQ(s.y16, 70 << 16);
  EXPECT_EQ(s.layer, 2202);
  EXPECT_EQ(s.parent, menu->GetFrameSprite());
  Send(At(115, 75));
  EXPECT_EQ(services_->sprites.at(sprite).shown, 302);
  Send(LeftPress(115, 75));
  EXPECT_EQ(services_->sprites.at(sprite).shown, 303);
  // Moving keeps size and offsets: the sprite goes to 200 + 10 = 210 and the right edge to 200 +
  // 200 = 400.
  menu->MoveTo(200, 60);
  EXPECT_EQ(services_->sprites.at(sprite).x16, 210 << 16);
  EXPECT_EQ(menu->GetRight(), 400);
  menu->SetVisible(false);
  EXPECT_FALSE(services_->sprites.at(sprite).visible);
  menus_->CloseMenu(n);
  // Closing must release the frame sprite as well as the item's.
  EXPECT_TRUE(services_->sprites.empty());
}

}  // namespace
