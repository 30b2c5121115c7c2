// The status screen over a party and its data tables: the figures, the
// element and status marks, the equipment rows and the page turn.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/draw/dlist.h"
#include "engine/platform/clock.h"
#include "engine/timing/frame.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/font_manager.h"
#include "game/items.h"
#include "game/player_data.h"
#include "game/stage.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"
#include "tests/game/table_fixture.h"
#include "tests/ui/menu_test_util.h"
#include "tests/ui/screen_text.h"
#include "tools/shpmake/shpmake.h"
#include "ui/status_screen.h"
#include "ui/system_screen.h"

namespace {

using namespace ui_input;

// The page draws the same names twice, grey underneath and lit or white on top. The tests tell
// these layers apart by passing one of these colours to text_at, so two layers must never share a
// value.
constexpr uint16_t kWhite = 0xFFFF, kGrey = 0x8410, kLit = 0x27FF;
// The second argument matches the Sequence number of a record in the tables.ini that SetUp writes,
// so an id and its record have to change together.
constexpr int32_t kBlade = MakeItemId(ITEM_KIND_WEAPON, 1);
constexpr int32_t kMaul = MakeItemId(ITEM_KIND_WEAPON, 2);
constexpr int32_t kPlate = MakeItemId(ITEM_KIND_THING, 1);
constexpr int32_t kLongCharm = MakeItemId(ITEM_KIND_THING, 2);

// The numeric flags replace whatever item_control put there. Only the page areas 701 to 709 go
// through here; the arrows 700 and 710 stay plain item controls.
settingmake::Control page_control(int id, int x1, int y1, int x2, int y2) {
  settingmake::Control c = item_control(id, x1, y1, x2, y2);
  c.flags = "0x80000000";  // the screen makes these itself
  return c;
}

// Each mark row's names: text i stands at column i of a one-byte grid.
std::string columns(std::initializer_list<std::pair<int, char>> marks) {
  // For {{0, 'A'}, {3, 'C'}} this gives "A  C": the string grows with blanks only when a column
  // lies past its end. It stops at the last mark, with no trailing blanks, and no marks give an
  // empty string.
  std::string s;
  for (auto [column, c] : marks) {
    if (static_cast<int>(s.size()) <= column) s.resize(column + 1, ' ');
    s[column] = c;
  }
  return s;
}

// Fixture with one party member, small text tables and a page layout with fixed rectangles. SetUp
// writes the files, loads the tables and points the game's globals at them. A test then sets
// member_, calls OpenScreen and reads the queued glyphs back by position and colour. After a later
// change to the member, ui_draw must run again before anything is read.
class StatusScreens : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // The small icons and the members' pictures the page loads.
    for (const char* name : {"icon/icon03S", "icon/icon04S", "icon/icon05S", "icon/icon14S", "menu/status01",
                             "menu/status02", "menu/status03", "menu/status04", "menu/status05", "menu/status06"}) {
      shpmake::Picture p;
      p.width = p.height = 4;
      p.pixels.assign(16, 0x07E0);
      const std::vector<uint8_t> bytes = shpmake::write_shp(p, 0xF81F, 0, 0);
      dir_.write(std::string("SHAPE/") + name + ".SHP", std::string(bytes.begin(), bytes.end()));
    }
    MakeShapes({{"dot", 1, 1}});
    copy_font_zero_to_slot_four();
    g_fontManager = &fonts_;
    g_screenWidth = 640;
    g_screenHeight = 480;

    // These rectangles fix the coordinates used throughout the tests: 701 starts at (20, 20), the
    // element marks 702 and 703 at x 300, the equipment area 709 at y 340. Moving one means moving
    // the matching text_at calls. Id 7 is the template the tests pass to Open.
    settingmake::ControlIni ini;
    auto layout = menu_template(7, {0, 0, 640, 480}, "0x1",
                                {page_control(701, 20, 20, 220, 100), page_control(702, 300, 20, 600, 60),
                                 page_control(703, 300, 80, 600, 120), page_control(704, 0, 0, 10, 10),
                                 page_control(705, 20, 140, 300, 160), page_control(706, 20, 180, 200, 200),
                                 page_control(707, 20, 220, 200, 240), page_control(708, 440, 200, 620, 300),
                                 page_control(709, 20, 340, 420, 440), item_control(700, 0, 450, 40, 470, "<"),
                                 item_control(710, 600, 450, 640, 470, ">")});
    layout.back = kStatusBackgroundDef;
    ini.menus.push_back(layout);
    LoadControls(ini);

    // Texts 1 to 7 label the equipment rows, 10 stands for an empty slot and 11 to 15 label the
    // combat figures. Text 6 is long on purpose, so that a row can overflow.
    std::map<int, std::string> texts{{1, "S1"}, {2, "S2"}, {3, "S3"}, {4, "S4"}, {5, "S5"},
                                     {6, "Accessory-slot-6"}, {7, "S7"}, {10, "--"}, {11, "AT"}, {12, "DF"},
                                     {13, "MA"}, {14, "MD"}, {15, "RE"}};
    // Element names are single letters, A to L from text 40, and status names a to j from text 58.
    // Bit 0 of a mask is the first letter: Attrib = 5 sets bits 0 and 2 and lights A and C.
    for (int i = 0; i < 12; ++i) texts[40 + i] = std::string(1, static_cast<char>('A' + i));
    for (int i = 0; i < 10; ++i) texts[58 + i] = std::string(1, static_cast<char>('a' + i));
    dir_.write("strings.ini", settingmake::strings_ini(200, texts));
    // One file serves all three tables. ATT03 and STATUS04 count from 1, so they light the third
    // element, C, and the fourth status, d. Only the Maul has Special = 1, and its row is expected
    // to fill the shield row too.
    dir_.write("tables.ini",
               crlf({"[WEAPON]", "Sequence = 1", "Name = Blade", "Job = 0x3F", "Icon = 3", "Attack = 10",
                     "Attrib = 5", "Status = 2",
                     "[WEAPON]", "Sequence = 2", "Name = Maul", "Job = 0x3F", "Icon = 4", "Attack = 20",
                     "Special = 1",
                     "[THING]", "Sequence = 1", "Name = Plate", "Job = 0x3F", "Icon = 14", "Pos = 2", "HP = 50",
                     "Defense = 7", "MagicDefense = 2", "ATT03 = 3", "STATUS04 = 2",
                     "[THING]", "Sequence = 2", "Name = Abcdefghijklmno", "Job = 0x3F", "Icon = 5", "Pos = 0x20",
                     "[LEVEL]", "Player = 0", "Level02 = 100 10 1 1 1 1 1 1", "Level03 = 200 20 2 2 2 2 2 2"}));
    // A failed ASSERT here makes gtest skip the test body, but TearDown still runs, so TearDown
    // has to cope with a party that was never made.
    ASSERT_TRUE(strings_.Load("strings.ini", nullptr));
    ASSERT_TRUE(weapons_.Load("tables.ini"));
    ASSERT_TRUE(things_.Load("tables.ini"));
    ASSERT_TRUE(levels_.Load("tables.ini"));
    g_stringTable = &strings_;
    g_weaponTable = &weapons_;
    g_thingTable = &things_;
    g_levelTable = &levels_;
    // The fixture writes no missing.ini. The lines below force the party to member 0 alone
    // whatever the constructor starts with, and tests that need more members join them.
    party_ = std::make_unique<CPlayerData>("missing.ini");
    g_playerData = party_.get();
    for (int32_t c = 1; c < 6; ++c) party_->Leave(c);
    if (!party_->IsInParty(0)) party_->Join(0);
    ASSERT_TRUE(party_->IsInParty(0));
    ASSERT_EQ(party_->GetPartySize(), 1);
    member_ = party_->GetCharacter(0);
    ASSERT_NE(member_, nullptr);
  }
  // Windows close first, while the party and tables they draw from still exist. g_playerData is
  // cleared before the party is destroyed, so the global never points at a dead object.
  void TearDown() override {
    CloseAllWindows();
    g_playerData = nullptr;
    party_.reset();
    g_stringTable = nullptr;
    g_weaponTable = nullptr;
    g_thingTable = nullptr;
    g_levelTable = nullptr;
    g_fontManager = nullptr;
    g_screenWidth = g_screenHeight = 0;
    UiFixture::TearDown();
  }

  // Opens template 7 and steps until the slide has finished; the limit of 100 turns a stuck slide
  // into a failure instead of a hang. EXPECT is used because ASSERT cannot return from a function
  // with a result. CloseAllWindows in TearDown closes the screen.
  CStatusScreen* OpenScreen() {
    auto* screen = new CStatusScreen;
    EXPECT_TRUE(screen->Open(nullptr, 7, 1));
    for (int i = 0; i < 100 && screen->GetState() != SLIDE_OPEN; ++i) ui_step(At(0, 0));
    EXPECT_EQ(screen->GetState(), SLIDE_OPEN);
    ui_draw();
    return screen;
  }
  // The figures the page shows: the four lines of 701 and the five of 708.
  std::vector<std::string> Figures() {
    // Lines of 701 are read only up to x 300, where the element marks share the same heights. The
    // order is level, HP, MP, experience, then AT, DF, MA, MD, RE, so index 1 is HP, 5 is DF and 7
    // is MD.
    std::vector<std::string> f;
    for (int32_t y : {20, 40, 60, 80}) f.push_back(text_at(y, kWhite, 20, 300));
    for (int32_t y : {200, 220, 240, 260, 280}) f.push_back(text_at(y, kWhite, 440));
    return f;
  }

  // The globals point at these members, which is why TearDown clears them before the fixture goes
  // away.
  CFontManager fonts_;
  CStringTable strings_;
  CWeaponTable weapons_;
  CThingTable things_;
  CLevelTable levels_;
  std::unique_ptr<CPlayerData> party_;
  CCharacter* member_ = nullptr;
};

// The blade adds 10 to attack, 11 to 21. The plate adds 50 to both HP figures, 30/80 to 80/130, 7
// to defence, 12 to 19, and 2 to magic defence, 14 to 16. Next shows the first number of Level02,
// 100, not what remains after the 40 already earned.
TEST_F(StatusScreens, ShowsTheMembersFiguresMarksAndEquipment) {
  member_->m_level = 1;
  member_->m_exp = 40;
  member_->m_hp = 30;
  member_->m_maxHP = 80;
  member_->m_mp = 5;
  member_->m_maxMP = 9;
  member_->m_attack = 11;
  member_->m_defense = 12;
  member_->m_magicAttack = 13;
  member_->m_magicDefense = 14;
  member_->m_react = 15;
  member_->m_status = 1u << 1 | 1u << 9;
  ASSERT_TRUE(member_->Equip(EQUIP_WEAPON, kBlade));
  ASSERT_TRUE(member_->Equip(EQUIP_ARMOR, kPlate));
  OpenScreen();

  EXPECT_EQ(Figures(), (std::vector<std::string>{"Lv. 01", "HP  80/ 130", "MP  5/ 9", "Exp 40  Next 100",
                                                 "AT   21", "DF   19", "MA   13", "MD   16", "RE   15"}));
  // Every name is laid out in grey; the ones that apply are lit over them.
  EXPECT_EQ(text_at(20, kGrey, 300), columns({{0, 'A'}, {3, 'C'}, {6, 'E'}, {9, 'G'}, {12, 'I'}, {15, 'K'}}));
  // Names alternate between the two lines, three columns apart: name i stands on line i % 2 at
  // column 3 * (i / 2). L, number 11, is therefore on the second line at column 15.
  EXPECT_EQ(text_at(40, kGrey, 300), columns({{0, 'B'}, {3, 'D'}, {6, 'F'}, {9, 'H'}, {12, 'J'}, {15, 'L'}}));
  // Each row names one mark line and the lit text expected there. Current statuses stand three
  // columns apart, so j, number 9, is at 27; weapon statuses and protections stand two apart, so
  // d, number 3, is at 6.
  struct Row {
    const char* what;
    int32_t y, x;
    std::string lit;
  } rows[] = {
      {"weapon elements", 20, 300, columns({{0, 'A'}, {3, 'C'}})},
      {"weapon elements, second line", 40, 300, ""},
      {"armour elements", 80, 300, columns({{3, 'C'}})},
      {"armour elements, second line", 100, 300, ""},
      {"statuses now", 140, 20, columns({{3, 'b'}, {27, 'j'}})},
      {"weapon statuses", 180, 20, columns({{2, 'b'}})},
      {"protections", 220, 20, columns({{6, 'd'}})},
  };
  for (const Row& r : rows) EXPECT_EQ(text_at(r.y, kLit, r.x), r.lit) << r.what;
  EXPECT_EQ(text_at(140, kGrey, 20).size(), 28u);  // ten names, 24 pixels apart

  const std::string rowsShown[] = {"S1  --", "S2  Plate", "S3  Blade", "S4  --", "S5  --"};
  // Equipment rows are 20 pixels apart in two columns. The left one is cut off at x 210, where the
  // right one begins, or both rows would be read as one text.
  for (int32_t s = 0; s < 5; ++s) EXPECT_EQ(text_at(340 + 20 * s, kWhite, 20, 210), rowsShown[s]) << s;
  EXPECT_EQ(text_at(340, kWhite, 210), "Accessory-slot-6  --");
  EXPECT_EQ(text_at(360, kWhite, 210), "S7  --");
  EXPECT_EQ(font_current(), 0);  // every group gives the font back
}

TEST_F(StatusScreens, ArmourChangesTheFiguresByItsBonusesAndBackWhenRemoved) {
  member_->m_level = 1;
  member_->m_exp = 0;
  member_->m_hp = 30;
  member_->m_maxHP = 80;
  member_->m_mp = 5;
  member_->m_maxMP = 9;
  member_->m_attack = 11;
  member_->m_defense = 12;
  member_->m_magicAttack = 13;
  member_->m_magicDefense = 14;
  member_->m_react = 15;
  OpenScreen();
  const std::vector<std::string> before{"Lv. 01",  "HP  30/ 80", "MP  5/ 9", "Exp 0  Next 100", "AT   11",
                                        "DF   12", "MA   13",    "MD   14",  "RE   15"};
  EXPECT_EQ(Figures(), before);
  EXPECT_EQ(text_at(80, kLit, 300), "");

  // The plate: 50 HP, defence 7, magic defence 2, an element and a status.
  ASSERT_TRUE(member_->Equip(EQUIP_ARMOR, kPlate));
  // Only a redraw follows the change, with no update between, so the page has to read the member
  // afresh each time it draws.
  ui_draw();
  std::vector<std::string> worn = before;
  worn[1] = "HP  80/ 130";
  worn[5] = "DF   19";
  worn[7] = "MD   16";
  EXPECT_EQ(Figures(), worn);
  EXPECT_EQ(text_at(80, kLit, 300), columns({{3, 'C'}}));
  EXPECT_EQ(text_at(220, kLit, 20), columns({{6, 'd'}}));

  // Removing the plate must take back the current HP as well as the maximum: 80/130 returns to
  // 30/80.
  EXPECT_EQ(member_->Unequip(EQUIP_ARMOR), kPlate);
  ui_draw();
  EXPECT_EQ(Figures(), before);
  EXPECT_EQ(text_at(80, kLit, 300), "");
  EXPECT_EQ(text_at(220, kLit, 20), "");
}

TEST_F(StatusScreens, TwoHandedWeaponFillsTheShieldRowAndLongRowsAreCut) {
  ASSERT_TRUE(member_->Equip(EQUIP_WEAPON, kMaul));
  ASSERT_TRUE(member_->Equip(EQUIP_ITEM1, kLongCharm));
  OpenScreen();
  // Label, two spaces and name would be 33 bytes: the row keeps 31.
  EXPECT_EQ(text_at(340, kWhite, 210), "Accessory-slot-6  Abcdefghijklm");
  EXPECT_EQ(text_at(380, kWhite, 20, 210), "S3  Maul");
  // The shield row: its own label in white over the weapon's row in grey.
  EXPECT_EQ(text_at(400, kGrey, 20, 210), "S3  Maul");
  // White holds the label alone; if the weapon's name were also drawn in white here, the row would
  // look like a second weapon.
  EXPECT_EQ(text_at(400, kWhite, 20, 210), "S4");
  // The weapon's icon beside its own row and again in the shield's, and
  // the charm's in the second column.
  std::vector<std::pair<int32_t, int32_t>> icons;
  // Each icon is expected 31 pixels right of its column and 7 below its row's top: 20 + 31 and 380
  // + 7 give (51, 387). Comparing the whole list also fixes the draw order and rules out extra
  // icons.
  for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer))
    if (d.kind == DK_COPY) icons.emplace_back(d.x, d.y);
  EXPECT_EQ(icons, (std::vector<std::pair<int32_t, int32_t>>{{51, 387}, {51, 407}, {241, 347}}));
  // A weapon without elements and no armour light nothing.
  for (int32_t y : {20, 40, 80, 100}) EXPECT_EQ(text_at(y, kLit, 300), "") << y;
  for (int32_t y : {180, 220}) EXPECT_EQ(text_at(y, kLit, 20), "") << y;

  // Without a weapon record the weapon rows stay grey, and the font comes back.
  ASSERT_EQ(member_->Unequip(EQUIP_WEAPON), kMaul);
  ui_draw();
  EXPECT_EQ(text_at(20, kLit, 300), "");
  EXPECT_EQ(text_at(380, kWhite, 20, 210), "S3  --");
  EXPECT_EQ(font_current(), 0);
}

TEST_F(StatusScreens, OneMemberHidesTheArrowsAndTheKeysDoNothing) {
  CStatusScreen* screen = OpenScreen();
  EXPECT_TRUE(screen->FindControl(700)->IsHidden());
  EXPECT_TRUE(screen->FindControl(710)->IsHidden());
  // A turn needs two updates, one to capture the page and one to switch the member. The second
  // step, without a key, would expose a switch that the first had only begun.
  for (uint32_t key : {INPUT_KEY_LEFT, INPUT_KEY_RIGHT}) {
    ui_step(Keys(key));
    ui_step(At(0, 0));
    EXPECT_FALSE(screen->IsTurning());
    EXPECT_EQ(screen->GetCurrentMember(), 0);
  }
}

// With members 0, 2 and 4, right goes from 0 to 2, left back to 0, and left again wraps to 4. Each
// turn fades the old page out one layer above the window.
TEST_F(StatusScreens, PagingTurnsThePageAndTheBackgroundFollowsTheMember) {
  ASSERT_TRUE(party_->Join(2));
  ASSERT_TRUE(party_->Join(4));
  CStatusScreen* screen = OpenScreen();
  EXPECT_FALSE(screen->FindControl(700)->IsHidden());
  const uint32_t background = screen->GetBackgroundSprite();
  ASSERT_TRUE(services_->sprites.count(background));
  EXPECT_EQ(services_->sprites[background].shown, kStatusBackgroundDef);

  const struct {
    uint32_t key;
    int32_t member, lastX;
  } turns[] = {{INPUT_KEY_RIGHT, 2, 93}, {INPUT_KEY_LEFT, 0, -93}, {INPUT_KEY_LEFT, 4, -93}};
  // Under the manual clock time moves only when the test advances it, so the frame checks do not
  // depend on the machine's speed.
  os_clock_set_manual(true);
  for (const auto& t : turns) {
    SCOPED_TRACE(t.member);
    ui_step(Keys(t.key));  // the capture: the old member still shows
    EXPECT_TRUE(screen->IsTurning());
    EXPECT_NE(screen->GetCurrentMember(), t.member);
    // The update that switches the member is slow: the loop is told not to
    // catch up the time it took.
    frame_timer_reset();
    os_clock_advance(1000);
    ASSERT_TRUE(frame_is_due());
    ui_step(At(0, 0));
    EXPECT_FALSE(frame_is_due());
    EXPECT_EQ(screen->GetCurrentMember(), t.member);
    // The switching update already draws the first fade frame, so its queue is collected before
    // the loop and updates starts at 1. Levels run from 31 down to 1, giving 31 frames; the 32nd
    // update ends the turn and draws none.
    std::vector<QueuedDraw> frames = queued_draws(kWindowLayer + 1, kWindowLayer + 1);
    int32_t updates = 1;
    while (screen->IsTurning() && updates < 40) {
      ui_step(At(0, 0));
      ++updates;
      EXPECT_EQ(screen->GetCurrentMember(), t.member);
      for (const QueuedDraw& d : queued_draws(kWindowLayer + 1, kWindowLayer + 1)) frames.push_back(d);
    }
    EXPECT_EQ(updates, 32);
    ASSERT_EQ(frames.size(), 31u);
    EXPECT_EQ(frames.front().kind, DK_ALPHA);
    EXPECT_EQ(frames.front().param & 0xFFFF, 31u);
    EXPECT_EQ(frames.back().param & 0xFFFF, 1u);
    EXPECT_EQ(frames.back().x, t.lastX);
    EXPECT_EQ(frames.back().y, 0);
    // The offset is the member's id, not the place in the party: member 4 is third here but shows
    // the background at + 4.
    EXPECT_EQ(services_->sprites[background].shown, kStatusBackgroundDef + t.member);
  }
  os_clock_set_manual(false);

  // A second page asked for during a turn follows at the next update and
  // the running fade goes on, without a capture of its own.
  screen->OnCommand(710);
  // This update captures the page and the next one switches from member 4 to 0, wrapping round.
  // The second command then moves on to 2, while the level drops by just one as in any other
  // update.
  ui_step(At(0, 0));
  for (int i = 0; i < 5; ++i) ui_step(At(0, 0));
  const int32_t level = screen->GetLevel();
  screen->OnCommand(710);
  ui_step(At(0, 0));
  EXPECT_EQ(screen->GetLevel(), level - 1);
  EXPECT_EQ(screen->GetCurrentMember(), 2);
  // Closed in the middle of a turn, the screen takes its buffers with it.
  screen->Close();
  ui_step(At(0, 0));
  EXPECT_FALSE(HasFocusWindow());
}

// Both settings-like screens cover the map and hide the menu under them
// while they are fully open, and give both back while they slide.
TEST_F(StatusScreens, FullyOpenScreensCoverTheMapAndHideTheMenu) {
  // The stage lives on this test's stack, so the current map is set back to null before the test
  // returns.
  CStage stage;
  SetCurrentMap(&stage);
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    auto* menu = new CFormDialog;
    menu->CreateFromTemplate(nullptr, 99);
    CSlideDialog* screen = kind == 0 ? static_cast<CSlideDialog*>(new CStatusScreen) : new CSystemScreen;
    screen->Open(menu, 7, 1);
    ui_step(At(0, 0));
    EXPECT_NE(screen->GetState(), SLIDE_OPEN);
    EXPECT_EQ(stage.m_backgroundHidden, 0);
    for (int i = 0; i < 100 && screen->GetState() != SLIDE_OPEN; ++i) ui_step(At(0, 0));
    // The state becomes open during one update, and the map and menu are checked after one more,
    // which gives the open screen an update in which to hide them.
    ui_step(At(0, 0));
    EXPECT_EQ(stage.m_backgroundHidden, 1);
    EXPECT_TRUE(menu->IsHidden());
    ui_step(RightPress(320, 240));  // starts the closing slide
    ui_step(At(0, 0));
    EXPECT_EQ(stage.m_backgroundHidden, 0);
    EXPECT_FALSE(menu->IsHidden());
    // The closing slide is finished once only the menu is left. Closing the menu as well lets the
    // second screen start without windows from the first round.
    for (int i = 0; i < 100 && GetOpenWindowCount() > 1; ++i) ui_step(At(0, 0));
    EXPECT_EQ(GetFocusWindow(), menu);
    menu->Close();
  }
  SetCurrentMap(nullptr);
}

}  // namespace
