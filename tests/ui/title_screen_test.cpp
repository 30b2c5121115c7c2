#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/shape/shape.h"
#include "tests/ui/screens_fixture.h"

namespace {

using settingmake::ControlIni;

class Screens : public ScreensFixture {};

TEST_F(Screens, TitleSequenceReachesEachPictureOnItsUpdate) {
  CTitleScreen* title = OpenTitle();
  // The update on which the phase first holds each bit.
  const struct {
    uint32_t bit;
    int32_t update;
  } cases[] = {{TITLE_SECOND, 64}, {TITLE_GLOW_FADING, 95}, {TITLE_THIRD, 95}, {TITLE_PICTURE, 282}};
  std::map<uint32_t, int32_t> first;
  int32_t finished = 0;
  std::vector<int32_t> glowX;
  for (int32_t u = 1; u <= 400 && !finished; ++u) {
    ui_step(ui_input::At(0, 0));
    for (const auto& c : cases)
      if ((title->GetPhase() & c.bit) && !first.count(c.bit)) first[c.bit] = u;
    if (title->GetPhase() == TITLE_FINISHED) finished = u;
    for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer))
      if (d.kind == DK_ADD) glowX.push_back(d.x);
  }
  for (const auto& c : cases) EXPECT_EQ(first[c.bit], c.update) << c.bit;
  EXPECT_EQ(finished, 375);
  // The glow slides in from 128 pixels to the left while the second picture
  // rises (levels 2, 4, ... 32, then held at 32 while the count goes to 64).
  ASSERT_FALSE(glowX.empty());
  EXPECT_EQ(glowX.front(), 4 * 2 - 128);
  EXPECT_EQ(glowX[15], 0);
  // The finished screen shows the title and the version text.
  ui_step(ui_input::At(0, 0));
  EXPECT_EQ(queued_glyphs(kWindowLayer, 0xC618).size(), 5u);
}

TEST_F(Screens, TitleShowsNothingWithoutItsBackPicture) {
  ControlIni ini = screens_templates();
  ini.menus[0].back = 0;
  LoadControls(ini);
  OpenTitle();
  ui_step(ui_input::At(0, 0));
  EXPECT_TRUE(queued_draws(kWindowLayer, kWindowLayer).empty());
}

TEST_F(Screens, TitleCommandsWorkOnlyOnceTheSequenceEnds) {
  CTitleScreen* title = OpenTitle();
  int32_t newGames = 0, quits = 0;
  title->SetCommands([&newGames] { ++newGames; }, [&quits] { ++quits; });
  ui_step(ui_input::LeftPress(410, 310));
  ui_step(ui_input::At(410, 310));
  EXPECT_EQ(newGames, 0);
  // No highlight during the sequence, even over the button; from its end on
  // the hovered button shows it at its own (0, 0).
  auto highlighted = [] {
    for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer))
      if (d.x == 400 && d.y == 300) return true;
    return false;
  };
  ui_step(ui_input::At(410, 310));
  EXPECT_FALSE(highlighted());
  Finish(title);
  ui_step(ui_input::At(410, 310));
  EXPECT_TRUE(highlighted());
  ui_step(ui_input::At(10, 10));  // off every button
  EXPECT_FALSE(highlighted());
  title->OnCommand(TITLE_CMD_NEW_GAME);
  EXPECT_EQ(newGames, 1);
  title->OnCommand(TITLE_CMD_QUIT);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(newGames, 1);
}

TEST_F(Screens, EscAndRightButtonDoNothingOnTheTitle) {
  CTitleScreen* title = OpenTitle();
  Finish(title);
  ui_step(ui_input::Keys(INPUT_KEY_ESC | (INPUT_KEY_ESC << kInputEdgeShift)));
  ui_step(ui_input::RightPress(10, 10));
  ui_step(ui_input::At(10, 10));
  EXPECT_EQ(GetFocusWindow(), title);
  EXPECT_FALSE(title->IsClosed());
}

TEST_F(Screens, LoadWithNoSavesSaysSoAndTheTitleTimesOutAgain) {
  CTitleScreen* title = OpenTitle();
  Finish(title);
  title->OnCommand(TITLE_CMD_LOAD);
  EXPECT_EQ(FocusText(), "s68");
  EXPECT_EQ(GetOpenWindowCount(), 2);  // the title and the box: the load screen went
  for (int i = 0; i < 130 && GetFocusWindow() != title; ++i) ui_step(ui_input::At(0, 0));
  ASSERT_EQ(GetFocusWindow(), title);
  EXPECT_TRUE(title->CanTimeOut());
}

class SaveList : public Screens {};

TEST_F(SaveList, RowsNewSaveRowAndLabels) {
  write_save(dir_, 0, "Auto", 1, 1, {0});
  write_save(dir_, 1, "Town", 3725, 120, {0, -1, 2});
  write_save(dir_, 5, "Cave", 2, 3, {1});
  write_save(dir_, 7, "Bad", 2, 3, {1}, 0, "XXSAVE");  // wrong magic: left out
  const struct {
    int32_t mode;
    std::vector<int32_t> slots;
  } cases[] = {{SAVE_LOAD_MODE_LOAD, {0, 1, 5}}, {SAVE_LOAD_MODE_SAVE, {0, 1, 5, -1}}};
  for (const auto& c : cases) {
    auto* screen = new CSaveLoadScreen(c.mode);
    ASSERT_TRUE(screen->Open(nullptr, 15, 1));
    ASSERT_EQ(screen->GetCount(), static_cast<int32_t>(c.slots.size())) << c.mode;
    for (size_t i = 0; i < c.slots.size(); ++i) EXPECT_EQ(screen->GetRow(i)->slot, c.slots[i]);
    EXPECT_EQ(screen->GetNextFreeSlot(), 6);
    EXPECT_EQ(screen->GetFirstRow(), screen->GetCount() - 3);  // the last three rows
    CloseAllWindows();
  }
  write_save(dir_, 99, "End", 2, 3, {1});
  auto* full = new CSaveLoadScreen(SAVE_LOAD_MODE_SAVE);
  ASSERT_TRUE(full->Open(nullptr, 15, 1));
  EXPECT_EQ(full->GetRow(full->GetCount() - 1)->slot, 99);  // no new-save row past slot 99
}

TEST_F(SaveList, RowDrawsTimePlaceFacesAndThumbnailOnce) {
  write_save(dir_, 1, "Town", 3725, 120, {0, -1, 2}, 0x1234);
  auto* screen = new CSaveLoadScreen(SAVE_LOAD_MODE_LOAD);
  ASSERT_TRUE(screen->Open(nullptr, 15, 1));
  for (int i = 0; i < 40; ++i) ui_step(ui_input::At(0, 0));
  ui_step(ui_input::At(0, 0));
  std::vector<const void*> images;
  for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer))
    if (d.kind == DK_IMAGE) {
      images.push_back(d.image);
      EXPECT_EQ(d.x, 40 + 10 + 387);
      EXPECT_EQ(d.y, 20 + 40 + 23);
    }
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(static_cast<const uint16_t*>(images[0])[0], 0x1234);
  // Read once: a changed file does not change the row until the list is rebuilt.
  write_save(dir_, 1, "Town", 3725, 120, {0, -1, 2}, 0x5678);
  ui_step(ui_input::At(0, 0));
  for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer)) {
    if (d.kind == DK_IMAGE) {
      EXPECT_EQ(static_cast<const uint16_t*>(d.image)[0], 0x1234);
    }
  }
  // "001:02:05": the glyphs of the time line start at the row's (307, 23).
  std::vector<QueuedDraw> white = queued_glyphs(kWindowLayer, 0xFFFF);
  bool timeFound = false;
  for (const QueuedDraw& g : white)
    if (g.x == 40 + 10 + 307 && g.y >= 20 + 40 + 23) timeFound = true;
  EXPECT_TRUE(timeFound);
}

TEST_F(SaveList, KeysAndScrollClampToTheList) {
  write_save(dir_, 1, "A", 1, 1, {0});
  write_save(dir_, 2, "B", 1, 1, {0});
  auto* two = new CSaveLoadScreen(SAVE_LOAD_MODE_LOAD);
  ASSERT_TRUE(two->Open(nullptr, 15, 1));
  for (int code : {0x4F + 128, 0x51 + 128}) {  // End, Page Down
    ui_input::ClearScanCodes();
    ui_input::PressScanCode(code);
    two->OnKeys();
    EXPECT_EQ(two->GetFirstRow(), 0) << code;
  }
  ui_input::ClearScanCodes();
  CloseAllWindows();
  for (int s = 3; s <= 9; ++s) write_save(dir_, s, "C", 1, 1, {0});
  auto* nine = new CSaveLoadScreen(SAVE_LOAD_MODE_LOAD);
  ASSERT_TRUE(nine->Open(nullptr, 15, 1));
  const struct {
    int code;  // 0: a command instead
    int32_t command;
    int32_t first;
  } steps[] = {{0x47 + 128, 0, 0}, {0x51 + 128, 0, 3}, {0x51 + 128, 0, 6}, {0x51 + 128, 0, 6},
               {0, SAVE_LOAD_SCROLL_DOWN, 6}, {0x49 + 128, 0, 3}, {0, SAVE_LOAD_SCROLL_UP, 2},
               {0x4F + 128, 0, 6}, {0x47 + 128, 0, 0}, {0, SAVE_LOAD_SCROLL_UP, 0}};
  for (const auto& s : steps) {
    ui_input::ClearScanCodes();
    if (s.code) {
      ui_input::PressScanCode(s.code);
      nine->OnKeys();
    } else {
      nine->OnCommand(s.command);
    }
    EXPECT_EQ(nine->GetFirstRow(), s.first) << s.code << " " << s.command;
  }
  ui_input::ClearScanCodes();
}

TEST_F(SaveList, SaveReportsOnlyWhatHappenedAndAsksBeforeOverwriting) {
  write_save(dir_, 1, "A", 1, 1, {0});
  auto* screen = new CSaveLoadScreen(SAVE_LOAD_MODE_SAVE);
  ASSERT_TRUE(screen->Open(nullptr, 15, 1));
  ASSERT_EQ(screen->GetCount(), 2);
  for (int i = 0; i < 40; ++i) ui_step(ui_input::At(0, 0));
  // The new-save row saves at once into the next free slot.
  screen->OnCommand(SAVE_LOAD_ROW0 + 1);
  EXPECT_EQ(SaveLoadDouble::saved, std::vector<int32_t>{2});
  EXPECT_EQ(FocusText(), "s69");
  CloseAllWindows();
  screen = new CSaveLoadScreen(SAVE_LOAD_MODE_SAVE);
  ASSERT_TRUE(screen->Open(nullptr, 15, 1));
  // Overwriting asks; no does nothing, yes saves; a refused save says so.
  screen->OnCommand(SAVE_LOAD_ROW0);
  EXPECT_EQ(FocusText(), "s92");
  Answer(false);
  EXPECT_EQ(SaveLoadDouble::saved.size(), 1u);
  SaveLoadDouble::answer = false;
  screen->OnCommand(SAVE_LOAD_ROW0);
  Answer(true);
  EXPECT_EQ(SaveLoadDouble::saved.back(), 1);
  EXPECT_NE(FocusText(), "s69");
  EXPECT_FALSE(FocusText().empty());
  EXPECT_FALSE(screen->IsClosed());
}

TEST_F(SaveList, TheGameCoreRefusingASaveOrADamagedLoadIsReportedAsSuch) {
  // The game's own save and load: no game runs here, and slot 1 holds a
  // header and a thumbnail but no game after them.
  SetSaveLoadActions(nullptr, nullptr);
  write_save(dir_, 1, "A", 1, 1, {0});
  auto* screen = new CSaveLoadScreen(SAVE_LOAD_MODE_SAVE);
  ASSERT_TRUE(screen->Open(nullptr, 15, 1));
  screen->DoSave(1);
  EXPECT_NE(FocusText(), "s69");
  screen->DoLoad(1);
  EXPECT_NE(FocusText(), "s70");
  EXPECT_FALSE(screen->IsClosed());
}

}  // namespace
