/*
 * Checks how the menu manager turns control.ini text into menu, icon, life bar and scroll bar
 * templates, and what it does with odd, cut or missing input. Most tests fill a ControlIni, hand
 * it to LoadControls and look the result up by id; those about the raw file write the text
 * themselves and call Load. Sound names become positions in the sound list during loading, so
 * SetUp builds that list before a test loads its templates. A new load changes what earlier loads
 * left behind, so lookups are made after the load they belong to.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/error.h"
#include "engine/sound/sound_list.h"
#include "tests/support/ui_harness.h"
#include "ui/form_dialog.h"
#include "ui/menu.h"
#include "ui/menu_manager.h"

namespace {

using settingmake::Control;
using settingmake::ControlIni;
using settingmake::Menu;

class MenuTemplates : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // Two sounds: ACCEPT is entry 0, MENU1 entry 1.
    dir_.write("SOUND/ACCEPT.WAV", "x");
    dir_.write("SOUND/MENU1.WAV", "x");
    // Scan first, then sort: a template stores a sound's position in the sorted list, so adding a
    // file whose name sorts before MENU1 would shift the numbers expected below.
    snd_scan_dir("SOUND\\");
    snd_sort_list();
  }
  void TearDown() override {
    // The list lives outside the fixture, so it is freed here to keep one test's sounds out of the
    // next.
    snd_free_list();
    UiFixture::TearDown();
  }
  // Position i follows the loaded order, in which Items come before Bitmaps, not the order in the
  // file. The reference points into a template held by menus_, so don't keep it across another
  // load.
  const MenuControl& control(int32_t menu, size_t i) {
    const MenuTemplate* t = menus_->FindMenuTemplate(menu);
    EXPECT_NE(t, nullptr);
    EXPECT_LT(i, t->controls.size());
    return *t->controls[i];
  }
};

TEST_F(MenuTemplates, AMenuSectionIsReadFieldByField) {
  ControlIni ini;
  ini.includes = {"consts.h"};
  // The names defined here stand for numbers in the ini: MENU_MAIN makes the section's id 8, and
  // the MS_ names go into its style. The file has to exist before LoadControls runs.
  dir_.write("setting/consts.h", "MS_PLAIN 0x1\r\nMS_FRAME 0x8\r\nMENU_MAIN 8\r\n");
  Menu m;
  m.id = "MENU_MAIN";
  m.range = {{40, 30, 600, 450}};
  m.back = 700;
  m.fill = {{255, 128, 0}};
  m.font = 4;
  m.normal = {{255, 255, 255}};
  m.focus = {{0, 255, 255}};
  m.down = {{8, 4, 16}};
  m.disable = {{128, 128, 128}};
  m.style = "MS_PLAIN, MS_FRAME 0x40";
  Control bitmap;
  bitmap.bitmap = true;
  bitmap.id = "9";
  bitmap.text = std::string("a") + char(30) + "b";
  bitmap.x1 = 1;
  bitmap.y1 = 2;
  bitmap.x2 = 3;
  bitmap.y2 = 4;
  Control quit;
  quit.id = "5";
  quit.text = "Quit";
  quit.x1 = 10;
  quit.y1 = 10;
  quit.x2 = 110;
  quit.y2 = 30;
  quit.textX = 4;
  quit.textY = 2;
  quit.sound = "Menu1";
  quit.action = "1";
  Control big;
  big.id = "0X1f";
  big.text = std::string("two") + char(30) + "words";
  big.icon = 3;
  big.flags = "0x40000000";
  big.action = "2";
  big.actionArg = 0x20;  // written in decimal: 32
  big.sound = "Nothing";
  m.controls = {bitmap, quit, big};  // the Bitmap is listed first but read last
  ini.menus.push_back(m);
  LoadControls(ini);

  const MenuTemplate* t = menus_->FindMenuTemplate(8);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->id, 8u);
  // Names and plain numbers may be mixed, parted by commas or blanks, and are or-ed together: 0x1
  // | 0x8 | 0x40 = 0x49.
  EXPECT_EQ(t->style, 0x49u);
  EXPECT_EQ(t->left, 40);
  EXPECT_EQ(t->top, 30);
  EXPECT_EQ(t->right, 600);
  EXPECT_EQ(t->bottom, 450);
  EXPECT_EQ(t->back, 700);
  // Colours are packed to 16 bits as 5-6-5, dropping the low bits. Here 255 >> 3 = 31, 128 >> 2 =
  // 32 and 0 give 0xF800 + 0x400 = 0xFC00; the down colour 8, 4, 16 becomes 1, 1, 2, which is
  // 0x0822.
  EXPECT_EQ(t->fill, 0xFC00);
  EXPECT_EQ(t->font, 4);
  EXPECT_EQ(t->normalColour, 0xFFFF);
  EXPECT_EQ(t->focusColour, 0x07FF);
  EXPECT_EQ(t->downColour, 0x0822);
  EXPECT_EQ(t->disableColour, 0x8410);
  ASSERT_EQ(t->controls.size(), 3u);

  const MenuControl& q = control(8, 0);
  EXPECT_EQ(q.kind, MC_ITEM);
  EXPECT_EQ(q.id, 5);
  EXPECT_STREQ(q.text, "Quit");
  EXPECT_EQ(q.iconSet, 0);
  EXPECT_EQ(q.x1, 10);
  EXPECT_EQ(q.y1, 10);
  EXPECT_EQ(q.x2, 110);
  EXPECT_EQ(q.y2, 30);
  EXPECT_EQ(q.textX, 4);
  EXPECT_EQ(q.textY, 2);
  // "Menu1" finds MENU1.WAV whatever the case, and without the extension.
  EXPECT_EQ(q.sound, 1);
  EXPECT_EQ(q.action, 1);
  EXPECT_EQ(q.actionArg, 0u);

  const MenuControl& b = control(8, 1);
  EXPECT_EQ(b.id, 31);
  EXPECT_STREQ(b.text, "two words");  // byte 30 is a blank in an Item
  EXPECT_EQ(b.iconSet, 3);
  EXPECT_EQ(b.flags, 0x40000000u);
  EXPECT_EQ(b.action, 2);
  EXPECT_EQ(b.actionArg, 32u);
  EXPECT_EQ(b.sound, 0xFFFF);  // a sound the list does not hold

  const MenuControl& bm = control(8, 2);
  EXPECT_EQ(bm.kind, MC_BITMAP);
  EXPECT_EQ(bm.id, 9);
  EXPECT_EQ(bm.text, std::string("a") + char(30) + "b");  // a Bitmap keeps it
  EXPECT_EQ(bm.iconSet, 0);
  EXPECT_EQ(bm.x1, 1);
  EXPECT_EQ(bm.y2, 4);
}

TEST_F(MenuTemplates, ControlTokensTable) {
  // The tokens in order are id, text, icon, x1, y1, x2, y2, textX, textY, flags, then optionally
  // @action, its argument and $sound. Tokens that are absent leave 0, or 0xFFFF for the sound.
  // Flags too big for 32 bits stop at 0xFFFFFFFF. The action may be hexadecimal but its argument
  // may not: 0x20 is read only up to the x and gives 0.
  const struct {
    const char* value;
    int16_t id;
    const char* text;
    int16_t x1;
    uint32_t flags;
    uint16_t action;
    uint32_t arg;
    uint16_t sound;
  } cases[] = {
      {"0x1F,\"\",0,0,0,0,0,0,0,0", 31, "", 0, 0, 0, 0, 0xFFFF},          // empty quoted text
      {"31,x,0,0x0A,0,0,0,0,0,0", 31, "", 10, 0, 0, 0, 0xFFFF},           // one character: empty
      {"31,\"ab\",0,0x0A,0,0,0,0,0,0", 31, "ab", 10, 0, 0, 0, 0xFFFF},    // the quotes go
      {"-1,\"xyz\",0,-2,0,0,0,0,0,0xFFFFFFFFFF", -1, "xyz", -2, 0xFFFFFFFFu, 0, 0, 0xFFFF},
      {"7,\"t\"", 7, "t", 0, 0, 0, 0, 0xFFFF},                              // runs out early
      {"7,\"tt\",0,1,2,3,4,5,6,0,@0x3,99,$Accept,junk", 7, "tt", 1, 0, 3, 99, 0},
      {"7,\"tt\",0,1,2,3,4,5,6,0,@2", 7, "tt", 1, 0, 2, 0, 0xFFFF},         // no argument after it
      {"7,\"tt\",0,1,2,3,4,5,6,0,@2,0x20", 7, "tt", 1, 0, 2, 0, 0xFFFF},    // decimal argument only
      {"7\t\"tt\"  0 ,1", 7, "tt", 1, 0, 0, 0, 0xFFFF},                     // blanks, commas and tabs
  };
  ControlIni ini;
  Menu m;
  m.id = "1";
  for (const auto& c : cases) {
    Control ctl;
    ctl.raw = c.value;
    m.controls.push_back(ctl);
  }
  ini.menus.push_back(m);
  LoadControls(ini);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const MenuControl& got = control(1, i);
    EXPECT_EQ(got.id, cases[i].id) << cases[i].value;
    EXPECT_STREQ(got.text, cases[i].text) << cases[i].value;
    EXPECT_EQ(got.x1, cases[i].x1) << cases[i].value;
    EXPECT_EQ(got.flags, cases[i].flags) << cases[i].value;
    EXPECT_EQ(got.action, cases[i].action) << cases[i].value;
    EXPECT_EQ(got.actionArg, cases[i].arg) << cases[i].value;
    EXPECT_EQ(got.sound, cases[i].sound) << cases[i].value;
  }
}

TEST_F(MenuTemplates, TextIsCutAt64BytesOnACharacterBoundary) {
  // 63 ASCII bytes, then a two-byte character that would end at byte 65.
  std::string text(63, 'a');
  // The limit of 64 bytes would fall between these two. Keeping the lead byte alone would leave
  // half a character, so the whole of it is dropped and 63 bytes remain.
  text += "\xa4\x40";
  ControlIni ini;
  Menu m;
  m.id = "1";
  Control c;
  c.raw = "1,\"" + text + "\",0,0,0,0,0,0,0,0";
  m.controls.push_back(c);
  ini.menus.push_back(m);
  LoadControls(ini);
  EXPECT_EQ(std::string(control(1, 0).text), std::string(63, 'a'));
}

TEST_F(MenuTemplates, IconLifeBarAndScrollBarSections) {
  ControlIni ini;
  ini.icons = {{3, 101, 102, 103, 104}};
  ini.lifeBars = {{2, 300, 301, 10, 20, {{1, 2, 3, 4}}}};
  settingmake::ScrollBar sb;
  sb.id = 6;
  sb.style = "0x1";
  sb.range = {{1, 2, 3, 4}};
  sb.back = {{5, 6, 7}};
  sb.up = {{8, 9, 10}};
  sb.down = {{11, 12, 13}};
  sb.thumb = {{14, 15, 16, 17, 18}};
  sb.sound = "Accept";
  settingmake::ScrollBar silent;
  silent.id = 7;
  ini.scrollBars = {sb, silent};
  LoadControls(ini);
  const IconSet* icon = menus_->FindIconSet(3);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->normal, 101);
  EXPECT_EQ(icon->focus, 102);
  EXPECT_EQ(icon->down, 103);
  EXPECT_EQ(icon->disable, 104);
  const LifeBarTemplate* bar = menus_->FindLifeBarTemplate(2);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->fore, 300);
  EXPECT_EQ(bar->back, 301);
  EXPECT_EQ(bar->posX, 10);
  EXPECT_EQ(bar->posY, 20);
  EXPECT_EQ(bar->backOff[3], 4);
  const ScrollBarTemplate* s = menus_->FindScrollBarTemplate(6);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->id, 6);
  EXPECT_EQ(s->style, 1);
  EXPECT_EQ(s->range[3], 4);
  EXPECT_EQ(s->back[2], 7);
  EXPECT_EQ(s->up[0], 8);
  EXPECT_EQ(s->down[1], 12);
  EXPECT_EQ(s->thumb[4], 18);
  EXPECT_EQ(s->sound, 0);
  // A bar without a Sound gets the same 0xFFFF as one whose sound is unknown, since 0 is a real
  // entry.
  EXPECT_EQ(menus_->FindScrollBarTemplate(7)->sound, 0xFFFF);
  // Ids are kept apart by kind: icon set 3 exists, yet there is no menu 3.
  EXPECT_EQ(menus_->FindMenuTemplate(3), nullptr);
}

// Within one file the second menu 4 wins, so back is 2. The second load then drops menu 4 and icon
// set 1, which it doesn't name, while life bar 1 takes the new fore image, 11 instead of 10, and
// life bar 2 joins it.
TEST_F(MenuTemplates, LaterIdsReplaceAndAReloadReplacesMenusButAddsBars) {
  ControlIni first;
  Menu a;
  a.id = "4";
  a.back = 1;
  Menu b = a;
  b.back = 2;
  first.menus = {a, b};
  first.icons = {{1, 5, 0, 0, 0}};
  first.lifeBars = {{1, 10, 0, 0, 0, {}}};
  LoadControls(first);
  EXPECT_EQ(menus_->FindMenuTemplate(4)->back, 2);
  ControlIni second;
  Menu c;
  c.id = "5";
  second.menus = {c};
  second.lifeBars = {{1, 11, 0, 0, 0, {}}, {2, 12, 0, 0, 0, {}}};
  LoadControls(second);
  EXPECT_EQ(menus_->FindMenuTemplate(4), nullptr);
  EXPECT_NE(menus_->FindMenuTemplate(5), nullptr);
  EXPECT_EQ(menus_->FindIconSet(1), nullptr);
  EXPECT_EQ(menus_->FindLifeBarTemplate(1)->fore, 11);
  EXPECT_NE(menus_->FindLifeBarTemplate(2), nullptr);
}

TEST_F(MenuTemplates, AFileWithoutMenusLoadsAndAMissingFileFailsWithCodeMinus3AndNoTemplates) {
  dir_.write("setting/control.ini", "; nothing here\n[OTHER]\nID = 1\n");
  EXPECT_TRUE(menus_->Load("setting\\control.ini"));
  EXPECT_EQ(menus_->GetMenuTemplateCount(), 0u);
  ControlIni ini;
  Menu m;
  m.id = "1";
  ini.menus = {m};
  LoadControls(ini);
  // A menu must be present before the failing load; otherwise the count of 0 at the end would not
  // show that a failed load also discards the old templates.
  ASSERT_NE(menus_->FindMenuTemplate(1), nullptr);
  // Cleared so that the values checked next can only come from this load.
  g_engineError = EngineError{};
  EXPECT_FALSE(menus_->Load("setting\\missing.ini"));
  EXPECT_EQ(g_engineError.code, ERR_FILE_OPEN);
  EXPECT_EQ(g_engineError.flag, 1);
  EXPECT_EQ(g_engineError.line, 1932);
  EXPECT_EQ(menus_->GetMenuTemplateCount(), 0u);
}

// With bare line feeds, each line must still end where it should: the last number of Range and the
// Item after it are the values that would suffer.
TEST_F(MenuTemplates, LineFeedEndsReadAsCrLf) {
  dir_.write("setting/control.ini", "[MENU]\nID = 3\nRange = 1, 2, 3, 4\nItem = 1,\"A\",0,0,0,5,5,0,0,0\n");
  ASSERT_TRUE(menus_->Load("setting\\control.ini"));
  const MenuTemplate* t = menus_->FindMenuTemplate(3);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->bottom, 4);
  ASSERT_EQ(t->controls.size(), 1u);
  EXPECT_EQ(t->controls[0]->y2, 5);
}

// A damaged file is read on as far as it goes; every section that lost what
// names it, and every template a window then asks for in vain, is a debug line.
TEST_F(MenuTemplates, DamagedSectionsAndMissingTemplatesEachGiveADebugLine) {
  const std::string good =
      "[MENU]\r\nID = 3\r\nRange = 1, 2, 300, 200\r\nItem = 1,\"A\",7,0,0,5,5,0,0,0\r\n"
      "[MENU]\r\nRange = 0, 0, 10, 10\r\n"
      "[MENU]\r\nID = 4\r\n"
      "[ICON]\r\nNormal = 5\r\n"
      "[LIFEBAR]\r\nFore = 11\r\n"
      "[SCROLLBAR]\r\nRange = 0, 0, 10, 100\r\n"
      "[MENU]\r\nID = 5\r\nRange = 0, 0, 10, 10\r\n";
  // Cut inside the last MENU, just after its name.
  dir_.write("setting/control.ini", good.substr(0, good.size() - 33));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(menus_->Load("setting\\control.ini"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(menus_->FindMenuTemplate(3), nullptr);  // the sound part is kept
  // Sections are numbered within their own kind, from 1: the ICON section is the fourth in the
  // file but still "ICON section 1". A section without an ID is named by that number; menu 4 has
  // its ID and is named by it.
  for (const char* line : {"MENU section 2 has", "MENU 4 has no Range", "ICON section 1 has", "LIFEBAR section 1 has",
                           "SCROLLBAR section 1 has", "MENU section 4 has"})
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
  EXPECT_EQ(err.find("MENU 3"), std::string::npos) << err;

  testing::internal::CaptureStderr();
  auto* missing = new CFormDialog;
  missing->CreateFromTemplate(nullptr, 77);
  auto* iconless = new CFormDialog;
  // Menu 3 loaded without complaint although its Item wants icon set 7, which the file never
  // defines. That reference is only looked up when a window is built from the template, so the
  // debug line comes here.
  iconless->CreateFromTemplate(nullptr, 3);
  // Opening by an unknown template id gives 0 instead of a number, for menus and for both kinds of
  // bar.
  EXPECT_EQ(menus_->CreateMenu(78, MENU_MODELESS, nullptr, 0, 0), 0);
  EXPECT_EQ(menus_->OpenLifeBar(79, nullptr, 0), 0);
  EXPECT_EQ(menus_->OpenScrollBar(80, nullptr, 0), 0);
  err = testing::internal::GetCapturedStderr();
  for (const char* line : {"MENU 77,", "MENU 3 asks for ICON 7,", "MENU 78,", "LIFEBAR 79,", "SCROLLBAR 80,"})
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
  missing->Close();
  iconless->Close();
  UpdateAllWindows();
}

// 0 means the press was not taken, so it stays free for others. Drawing has nothing to compare; it
// only has to get through an empty set of menus.
TEST_F(MenuTemplates, NoMenusMeansTheMenuPassesTakeNothing) {
  const InputState press = ui_input::LeftPress(10, 10);
  EXPECT_EQ(menus_->DispatchInput(10, 10, &press), 0);
  menus_->DrawMenus();
}

}  // namespace
