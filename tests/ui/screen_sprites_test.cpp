/*
 * Checks that a form dialog's background and button frames are real sprites in the screen sprite
 * list and leave it with the dialog. The fixture drops the harness's service double, loads object
 * definitions whose pictures are made in memory, and registers its own sprite list before any
 * dialog is created. Sprite ids taken from the dialog are then looked up both in the list and
 * through the services.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/objdef/objdef.h"
#include "engine/sound/sound_list.h"
#include "game/sprite.h"
#include "game/sprite_list.h"
#include "tests/support/ui_harness.h"
#include "ui/form_dialog.h"

namespace {

// The game's own services over the game's screen sprite list: backgrounds and
// button frames are screen sprites made from object definitions.
class ScreenSprites : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    services_.reset();  // the game's own services, not the double
    // The order matters: the test expects index 0 for the background, 1 for the normal frame and 2
    // for the focus frame.
    shapes_ = MakeShapes({{"back", 300, 200, 0x1111}, {"normal", 100, 20, 0x2222}, {"focus", 100, 20, 0x3333}});
    dir_.write("SOUND/0.WAV", "x");
    snd_scan_dir("SOUND\\");
    snd_sort_list();
    std::string obd;
    for (const char* line : {"[OBJECT]", "Sequence = 700", "Process = 1", "Directory = ui", "Sprite = Wait, back",
                             "[OBJECT]", "Sequence = 601", "Process = 1", "Directory = ui", "Sprite = Wait, normal",
                             "[OBJECT]", "Sequence = 602", "Process = 1", "Directory = ui", "Sprite = Wait, focus"})
      obd += std::string(line) + "\r\n";
    dir_.write("setting/things.obd", obd);
    objdef_init();
    objdef_load("setting\\things.obd");
    ASSERT_NE(objdef_find(602), nullptr);
    ASSERT_TRUE(list_.Init());
    SetSpriteLists(nullptr, &list_);

    settingmake::ControlIni ini;
    settingmake::Menu m;
    m.id = "20";
    m.range = {{100, 80, 400, 280}};
    m.back = 700;
    settingmake::Control c;
    c.id = "805";
    c.icon = 2;
    c.x1 = 10;
    c.y1 = 100;
    c.x2 = 110;
    c.y2 = 120;
    m.controls = {c};
    ini.menus = {m};
    // Icon 2, which the button names, maps to objects 601 and 602, its normal and focus frames.
    ini.icons = {{2, 601, 602, 0, 0}};
    LoadControls(ini);
  }
  void TearDown() override {
    // Windows are closed first, while the list holding their sprites is still registered; the list
    // is unregistered before the fixture destroys it.
    CloseAllWindows();
    list_.Clear();
    SetSpriteLists(nullptr, nullptr);
    objdef_free();
    snd_free_list();
    UiFixture::TearDown();
  }
  int32_t live() const {
    int32_t n = 0;
    // Slots are numbered from 1, so the loop includes kSpriteListSlots itself.
    for (uint32_t slot = 1; slot <= kSpriteListSlots; ++slot) n += list_.SlotSprite(slot) != nullptr;
    return n;
  }

  std::vector<ShapeRecord*> shapes_;
  CSpriteList list_;
};

TEST_F(ScreenSprites, ADialogsSpritesLiveInTheScreenListAndGoWithIt) {
  auto* d = new CFormDialog;
  d->CreateFromTemplate(nullptr, 20);
  // One sprite is the background, the other the button's frame.
  ASSERT_EQ(live(), 2);
  CSprite* back = list_.Find(d->GetBackgroundSprite());
  ASSERT_NE(back, nullptr);
  // Sprite positions are fixed point with 16 fraction bits, so pixel 100 is stored as 100 << 16.
  EXPECT_EQ(back->m_x, 100 << 16);
  EXPECT_EQ(back->m_y, 80 << 16);
  ASSERT_NE(dynamic_cast<CScreenSprite*>(back), nullptr);
  EXPECT_EQ(static_cast<CScreenSprite*>(back)->m_layer, kWindowLayer);
  EXPECT_EQ(ui_services()->ScreenSpriteImage(d->GetBackgroundSprite()), shapes_[0]);
  auto* button = static_cast<CFormButton*>(d->FindControl(805));
  // The button lies at 10, 100 inside a dialog at 100, 80, so on screen it covers 110 to 210 by
  // 180 to 200.
  ui_step(ui_input::At(150, 185));  // hover: the focus frame
  EXPECT_EQ(ui_services()->ScreenSpriteImage(button->GetFrameSprite()), shapes_[2]);
  ui_step(ui_input::At(0, 0));
  EXPECT_EQ(ui_services()->ScreenSpriteImage(button->GetFrameSprite()), shapes_[1]);
  // Drawn by the dialog inside its own clip, on the window layer.
  bool drew = false;
  for (const QueuedDraw& q : queued_draws(kWindowLayer, kWindowLayer)) drew |= q.x == 100 && q.y == 80;
  EXPECT_TRUE(drew);
  // A sprite someone else removed is simply not drawn.
  list_.Remove(d->GetBackgroundSprite());
  ui_draw();
  d->Close();
  EXPECT_EQ(live(), 0);
}

}  // namespace
