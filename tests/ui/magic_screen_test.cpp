// The magic screen and its lists over small tables, driven by pointer and
// key records through the window passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/sound/sound_list.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/items.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"
#include "tests/game/table_fixture.h"
#include "tests/support/ui_harness.h"
#include "tools/shpmake/shpmake.h"
#include "ui/magic_lists.h"
#include "ui/magic_screen.h"

namespace {

using settingmake::Control;

// Each id pairs a kind with the Sequence number of an entry that SetUp writes, so kFire is the
// [MAGICBALL] section with Sequence = 1. The numbers here and there have to change together.
constexpr int32_t kFire = MakeItemId(ITEM_KIND_MAGIC_BALL, 1);
constexpr int32_t kWater = MakeItemId(ITEM_KIND_MAGIC_BALL, 2);
constexpr int32_t kWind = MakeItemId(ITEM_KIND_MAGIC_BALL, 3);
constexpr int32_t kTome = MakeItemId(ITEM_KIND_MAGIC_BOOK, 1);      // 3 slots
constexpr int32_t kGrimoire = MakeItemId(ITEM_KIND_MAGIC_BOOK, 2);  // 8 slots
// Magics: 1 Flame (fire), 2 Drop (water), 3 Steam (mixed), 4 Call (summon),
// 5 Gust (wind, never learned), 10 to 23 more fire magics.
constexpr int32_t kFlame = 1, kDrop = 2, kSteam = 3, kCall = 4;

// Where things are on layout 9 (full screen, at the origin).
constexpr int32_t kBookX = 300, kBookY = 60;      // rows of 20
constexpr int32_t kChoiceX = 300, kChoiceY = 190;  // lines of 22, columns of 140
// A point inside the row of a ball slot: rows start at 260 and are 22 apart but only 20 high, so
// slot 1 gives 287, within its control's 282 to 302.
int32_t ball_slot_y(int32_t slot) { return 260 + 22 * slot + 5; }

// Builds a complete small world for each test: tables, one sound, layout 9, pictures and a party.
// The helpers put books and balls in place through the same Move functions the tests check, and
// read results back as list values, pool contents, sounds or drawn characters, so most tests can
// act by pointer and key alone.
class MagicScreens : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // The one sound file written here, which lets Sounded() take a non-empty sound cache to mean
    // that this sound was played.
    dir_.write("SOUND/EQUIPMENT.WAV", "x");
    RestartSounds();
    // One file holds the sections of all four tables, and each table loads its own kind from it.
    // Steam needs fire and water (Mixed 1 and 2), and Drop has no Note.
    std::vector<std::string> lines = {
        "[MAGICBALL]", "Sequence = 1", "Name = Fire", "Note = Hot", "Attrib = 1", "Level1 = 0", "Level2 = 100",
        "[MAGICBALL]", "Sequence = 2", "Name = Water", "Note = Wet", "Attrib = 2", "Level1 = 0", "Level2 = 100",
        "[MAGICBALL]", "Sequence = 3", "Name = Wind", "Note = Airy", "Attrib = 4", "Level1 = 0", "Level2 = 100",
        "[MAGICBOOK]", "Sequence = 1", "Name = Tome", "Note = Thin", "Write = 3",
        "[MAGICBOOK]", "Sequence = 2", "Name = Grimoire", "Note = Thick", "Write = 8",
        "[MAGIC]", "Sequence = 1", "Name = Flame", "Note = Burns", "Attrib = 1", "Level = 1", "MP = 4",
        "[MAGIC]", "Sequence = 2", "Name = Drop", "Attrib = 2", "Level = 1", "MP = 3",
        "[MAGIC]", "Sequence = 3", "Name = Steam", "Attrib = 3", "TotalMixed = 2", "Mixed = 1", "Mixed = 2",
        "[MAGIC]", "Sequence = 4", "Name = Call", "Attrib = 0", "Summon = 1", "MP = 20",
        "[MAGIC]", "Sequence = 5", "Name = Gust", "Attrib = 4", "Level = 1",
        "[MISC]", "Max = 256", "String = 217 Empty", "String = 218 Free", "String = 219 NoBook",
        "String = 110 %s/%d", "String = 109 %s:%d", "String = 151 Slots:%s", "String = 204 four",
        "String = 200 ten",
    };
    // Strings 40 to 51 become the letters A to L, one for each of the twelve elements, so that a
    // drawn letter tells which element it stands for.
    for (int32_t e = 0; e < 12; ++e) lines.push_back("String = " + std::to_string(40 + e) + " " + char('A' + e));
    // Fourteen plain fire magics, F10 to F23. With Flame and Drop they make 16 entries, or eight
    // lines of two, which is one line more than the choice list can show and so enough to scroll.
    for (int32_t m = 10; m < 24; ++m)
      for (const std::string& l : {std::string("[MAGIC]"), "Sequence = " + std::to_string(m),
                                   "Name = F" + std::to_string(m), std::string("Attrib = 1"), std::string("Level = 1")})
        lines.push_back(l);
    dir_.write("t.ini", crlf(lines));
    ASSERT_TRUE(balls_.Load("t.ini"));
    ASSERT_TRUE(books_.Load("t.ini"));
    ASSERT_TRUE(magics_.Load("t.ini"));
    ASSERT_TRUE(strings_.Load("t.ini", nullptr));
    // The globals only point at the fixture's members, so TearDown has to clear them before the
    // fixture goes.
    g_magicBallTable = &balls_;
    g_magicBookTable = &books_;
    g_magicTable = &magics_;
    g_stringTable = &strings_;

    auto control = [](int id, int x1, int y1, int x2, int y2, bool skip) {
      Control c;
      c.id = std::to_string(id);
      c.x1 = x1;
      c.y1 = y1;
      c.x2 = x2;
      c.y2 = y2;
      if (skip) c.flags = "0x80000000";
      return c;
    };
    // The id is the layout number OpenScreen() asks for. The range starts at 0,0 and covers the
    // 640 by 480 set below, so control coordinates are also screen coordinates and the tests can
    // click at them directly.
    settingmake::Menu m;
    m.id = "9";
    m.range = {{0, 0, 640, 480}};
    // The mode buttons: 900 plain, 901 mixed, 902 balls, 903 books, and 916 below for summons. 914
    // and 915 are the paging buttons, hidden while the party has one member.
    for (int id = 900; id <= 903; ++id)
      m.controls.push_back(control(id, 300 + 70 * (id - 900), 20, 360 + 70 * (id - 900), 44, false));
    m.controls.push_back(control(916, 580, 20, 636, 44, false));
    m.controls.push_back(control(914, 220, 20, 250, 44, false));
    m.controls.push_back(control(915, 255, 20, 285, 44, false));
    // The areas the pointer tests aim at: 905 is the ball usage, 906 to 911 the ball slots, 912
    // the book usage and 913 the information line. Moving one means changing the coordinates
    // written out in the tests.
    m.controls.push_back(control(904, 20, 20, 200, 250, true));
    m.controls.push_back(control(905, 150, 260, 280, 300, true));
    for (int s = 0; s < 6; ++s) m.controls.push_back(control(906 + s, 20, 260 + 22 * s, 140, 280 + 22 * s, true));
    m.controls.push_back(control(912, 150, 310, 280, 350, true));
    m.controls.push_back(control(913, 20, 420, 620, 470, true));
    m.controls.push_back(control(930, 590, 60, 614, 180, true));
    // 120 high, which is six book rows of 20. The choice list, control 933, is 280 by 154: two
    // columns of 140 and seven lines of 22. The scrolling tests depend on these sizes.
    m.controls.push_back(control(931, kBookX, kBookY, 580, 180, true));
    m.controls.push_back(control(932, 590, 190, 614, 344, true));
    m.controls.push_back(control(933, kChoiceX, kChoiceY, 580, 344, true));
    settingmake::ControlIni ini;
    ini.menus = {m};
    LoadControls(ini);
    // The pictures the screen draws, so that every one of them loads.
    for (const char* name : {"bar", "face01f", "face02f", "face03f", "name01", "name02", "name03", "scrollv1a",
                             "scrollv2a", "scrollvframe", "scrollvthumb"}) {
      shpmake::Picture p;
      p.width = p.height = 4;
      p.pixels.assign(16, 0x7BEF);
      const std::vector<uint8_t> bytes = shpmake::write_shp(p, 0xF81F, 0, 0);
      dir_.write(std::string("SHAPE/menu/") + name + ".SHP", std::string(bytes.begin(), bytes.end()));
    }
    MakeShapes({{"dot", 1, 1}});
    g_screenWidth = 640;
    g_screenHeight = 480;

    // The fixture writes no missing.ini. The tests count on what the party then starts with:
    // character 0 alone, without book or balls and with kDefaultMagicBallSlots slots.
    party_ = std::make_unique<CPlayerData>("missing.ini");
    g_playerData = party_.get();
    member_ = party_->GetCharacter(0);
  }
  // Windows close first, while the party and the tables their screens read still exist. The global
  // party pointer is cleared before the party is freed, so it never points at a dead object.
  void TearDown() override {
    CloseAllWindows();
    snd_free_list();
    g_playerData = nullptr;
    party_.reset();
    g_magicBallTable = nullptr;
    g_magicBookTable = nullptr;
    g_magicTable = nullptr;
    g_stringTable = nullptr;
    g_screenWidth = g_screenHeight = 0;
    UiFixture::TearDown();
  }

  // Freeing the list also brings the cache count back to zero, which Sounded() relies on. The scan
  // has to come before the sort, since the sort orders what the scan found.
  void RestartSounds() {
    snd_free_list();
    snd_scan_dir("SOUND\\");
    snd_sort_list();
  }
  // Whether "Equipment" played since the last call.
  bool Sounded() {
    // Playing a sound loads it into the cache, so a count above zero means one was played. The
    // restart then empties the cache; tests also call this just to discard earlier sounds before
    // the step they want to check.
    const bool played = snd_cache_count() > 0;
    RestartSounds();
    return played;
  }
  // A screen on layout 9, stepped until it is fully open.
  CMagicScreen* OpenScreen() {
    // Nothing here deletes the screen: it ends through Close() or CloseAllWindows(). The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    auto* screen = new CMagicScreen;
    EXPECT_TRUE(screen->Open(nullptr, 9, 1));
    // The limit of 40 steps makes a screen that never opens fail the check below instead of
    // hanging the test.
    for (int i = 0; i < 40 && screen->GetState() != SLIDE_OPEN; ++i) ui_step(ui_input::At(0, 0));
    EXPECT_EQ(screen->GetState(), SLIDE_OPEN);
    // Drops whatever opening the screen played, so the next call reports only what the test does.
    Sounded();
    return screen;
  }
  // Gives the member a book of the party's and balls into its slots.
  CMagicBook* GiveBook(int32_t id) {
    // The book has to be in the party's pool before it can move, because MoveBookToMember refuses
    // a book the pool does not hold. A book the member already had would go back to the pool.
    CMagicBook* book = party_->NewMagicBook(id);
    EXPECT_TRUE(MoveBookToMember(*party_, *member_, book));
    return book;
  }
  // Balls made here teach the party nothing: each test says what it learned.
  CMagicBall* SpareBall(int32_t id) {
    // The party holds the ball from here on, at the end of its pool. The pool therefore has the
    // order of the calls until a screen fills its ball list and sorts it.
    auto* ball = new CMagicBall(id);
    party_->AppendMagicBall(ball);
    return ball;
  }
  // A result of -1 means that no ball moved, as when the pool does not hold it.
  void GiveBall(int32_t id) { EXPECT_NE(MoveBallToMember(*party_, *member_, SpareBall(id)), -1); }

  // Pointers in pool order, so comparing two results catches a ball that changed place as well as
  // one that was lost or replaced.
  std::vector<const CMagicBall*> SpareBalls() const {
    std::vector<const CMagicBall*> out;
    for (int32_t i = 0; i < party_->GetMagicBallCount(); ++i) out.push_back(party_->GetMagicBall(i));
    return out;
  }
  std::vector<const CMagicBall*> MemberBalls() const {
    // Goes through all kMaxMagicBalls slots, not just those open to the member, with null for an
    // empty one. A ball landing in a closed slot would show up in a comparison.
    std::vector<const CMagicBall*> out;
    for (int32_t i = 0; i < kMaxMagicBalls; ++i) out.push_back(member_->GetMagicBall(i));
    return out;
  }
  // What a value means depends on the mode: a magic's number in the plain, mixed and summon modes,
  // the object's address in the ball and book modes. That is why the expected values cast pointers
  // to uintptr_t.
  static std::vector<uintptr_t> Values(const CListWidget* list) {
    std::vector<uintptr_t> out;
    for (int32_t i = 0; i < list->GetCount(); ++i) out.push_back(list->GetValue(i));
    return out;
  }
  // Clicks entry e of the visible window of the choice list.
  static void ClickEntry(int32_t e) {
    // Entries run across and then down. Entry 1 is clicked at 445,195 and entry 8 at 305,283.
    // After scrolling, e still counts from the first entry visible, not from the start of the
    // list.
    ui_step(ui_input::LeftPress(kChoiceX + 140 * (e % 2) + 5, kChoiceY + 22 * (e / 2) + 5));
  }
  // The characters of one colour drawn inside a screen rectangle, a "|"
  // between lines (the font draws no glyph for a blank).
  static std::string Drawn(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour) {
    std::vector<QueuedDraw> glyphs;
    // The right and bottom edges are outside the rectangle, so two areas that share an edge never
    // count a glyph twice.
    for (const QueuedDraw& d : queued_glyphs(kWindowLayer, colour))
      if (d.x >= x0 && d.x < x1 && d.y >= y0 && d.y < y1) glyphs.push_back(d);
    // Puts the glyphs in reading order whatever order they were queued in. A line is the glyphs
    // with exactly the same top, so texts in both columns of one line read as one piece.
    std::sort(glyphs.begin(), glyphs.end(),
              [](const QueuedDraw& a, const QueuedDraw& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    std::string out;
    for (size_t i = 0; i < glyphs.size(); ++i) {
      if (i > 0 && glyphs[i].y != glyphs[i - 1].y) out += '|';
      out += static_cast<char>(glyphs[i].glyph);
    }
    return out;
  }
  // The row counts from the first one visible; it equals the slot number only while the book list
  // is not scrolled.
  static void ClickBookRow(int32_t row) { ui_step(ui_input::LeftPress(kBookX + 5, kBookY + 20 * row + 5)); }

  CMagicBallTable balls_;
  CMagicBookTable books_;
  CMagicTable magics_;
  CStringTable strings_;
  // Owns the characters, so member_ below is valid only until TearDown resets this.
  std::unique_ptr<CPlayerData> party_;
  CCharacter* member_ = nullptr;
};

TEST_F(MagicScreens, EachModeListsItsOwnShareInOrder) {
  // Learned in reverse of the order expected below, and the wind ball is made before the fire
  // ball, so a list that just kept the order of arrival would fail.
  for (int32_t m : {kCall, kSteam, kDrop, kFlame, 10}) party_->SetMagicLearned(m);
  CMagicBall* wind = SpareBall(kWind);
  CMagicBall* fire = SpareBall(kFire);
  CMagicBook* big = party_->NewMagicBook(kGrimoire);
  CMagicBook* firstTome = party_->NewMagicBook(kTome);
  CMagicBook* secondTome = party_->NewMagicBook(kTome);

  CMagicScreen* screen = OpenScreen();
  EXPECT_EQ(screen->GetMode(), MAGIC_MODE_PLAIN);
  EXPECT_EQ(screen->GetChoiceBar()->GetPos(), 0);
  const struct {
    int32_t button;
    std::vector<uintptr_t> values;
  } cases[] = {
      {900, {kFlame, kDrop, 10}},
      {901, {kSteam}},
      {916, {kCall}},
      {902, {reinterpret_cast<uintptr_t>(fire), reinterpret_cast<uintptr_t>(wind)}},  // by id
      // By slot count, equal counts by serial: the two Tomes were bought after the Grimoire.
      {903,
       {reinterpret_cast<uintptr_t>(firstTome), reinterpret_cast<uintptr_t>(secondTome), reinterpret_cast<uintptr_t>(big)}},
  };
  for (const auto& c : cases) {
    // The first case presses the button of the mode already shown, which has to sound as well.
    screen->OnCommand(c.button);
    EXPECT_TRUE(Sounded()) << c.button;
    EXPECT_EQ(Values(screen->GetChoiceList()), c.values) << c.button;
  }
  // The first Tome was made second, after the Grimoire, and its row ends in Book02.
  EXPECT_EQ(std::string(screen->GetChoiceList()->GetString(0)), "Tome" + std::string(14, ' ') + "Book02");

  // The button of the mode shown sounds but keeps the list where it is.
  screen->OnCommand(900);
  // Learning a magic does not refill an open list, and pressing 900 while it is shown keeps the
  // list as it is. Going through 901 and back is what brings in the new magics: Flame, Drop and 10
  // to 23 make 16.
  for (int32_t m = 11; m < 24; ++m) party_->SetMagicLearned(m);
  screen->OnCommand(901);
  screen->OnCommand(900);
  ASSERT_EQ(screen->GetChoiceList()->GetCount(), 16);
  EXPECT_EQ(std::string(screen->GetChoiceList()->GetString(0)), "Flame" + std::string(15, ' ') + "MP 04");
  screen->GetChoiceBar()->LineDown();
  EXPECT_EQ(screen->GetChoiceBar()->GetPos(), 2);  // a line of two
  Sounded();
  // Position 2 has to survive this press. The change to another mode further down starts again at
  // 0.
  screen->OnCommand(900);
  EXPECT_TRUE(Sounded());
  EXPECT_EQ(screen->GetChoiceBar()->GetPos(), 2);
  screen->OnCommand(902);
  EXPECT_EQ(screen->GetChoiceBar()->GetPos(), 0);
}

TEST_F(MagicScreens, WritingAndClearingABookSlotLeavesThePartysBallsAsTheyWere) {
  CMagicBook* book = GiveBook(kTome);
  // This ball is moved to the member before the others are made, so the pool holds Water, then
  // Wind. That is already the order of their ids, which the comparison after the list has sorted
  // the pool needs.
  GiveBall(kFire);
  SpareBall(kWater);
  SpareBall(kWind);
  party_->SetMagicLearned(kFlame);
  party_->SetMagicLearned(kDrop);
  const std::vector<const CMagicBall*> spares = SpareBalls(), carried = MemberBalls();
  CMagicScreen* screen = OpenScreen();
  ASSERT_EQ(Values(screen->GetChoiceList()), (std::vector<uintptr_t>{kFlame, kDrop}));

  // The magic goes into the first free slot of the book, and a press on that slot's row clears it
  // again. Magic is only a number in the book, so neither step may touch a ball.
  ClickEntry(1);  // Drop
  EXPECT_TRUE(Sounded());
  EXPECT_EQ(book->GetSlot(0), kDrop);
  EXPECT_EQ(screen->GetBookList()->GetFlashState(), 1);
  ClickBookRow(0);
  EXPECT_TRUE(Sounded());
  EXPECT_EQ(book->GetSlot(0), 0);
  EXPECT_EQ(SpareBalls(), spares);
  EXPECT_EQ(MemberBalls(), carried);

  // A ball put into a slot and taken out again is back among the spares in
  // the order the ball list shows them.
  screen->OnCommand(902);
  ASSERT_EQ(Values(screen->GetChoiceList()), (std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(spares[0]),
                                                                     reinterpret_cast<uintptr_t>(spares[1])}));
  // Entry 0 is Water. Fire already fills slot 0, so Water lands in slot 1 and leaves one spare,
  // and the choice list shrinks in the same click.
  ClickEntry(0);
  EXPECT_TRUE(Sounded());
  EXPECT_EQ(member_->GetMagicBall(1), spares[0]);
  EXPECT_EQ(party_->GetMagicBallCount(), 1);
  EXPECT_EQ(screen->GetBallFlashState(), 1);
  EXPECT_EQ(screen->GetBallFlashSlot(), 1);
  EXPECT_EQ(screen->GetChoiceList()->GetCount(), 1);
  // Pressing a filled ball slot gives the ball back to the party. It is appended behind Wind, and
  // refilling the list puts it in front again.
  ui_step(ui_input::LeftPress(30, ball_slot_y(1)));
  EXPECT_TRUE(Sounded());
  EXPECT_EQ(member_->GetMagicBall(1), nullptr);
  EXPECT_EQ(Values(screen->GetChoiceList()), (std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(spares[0]),
                                                                     reinterpret_cast<uintptr_t>(spares[1])}));
  EXPECT_EQ(SpareBalls(), spares);  // filling the ball list sorted them back
  EXPECT_EQ(MemberBalls(), carried);
}

TEST_F(MagicScreens, SwappingBooksReturnsTheOldOneToTheSpares) {
  CMagicBook* tome = GiveBook(kTome);
  tome->WriteMagic(kFlame);
  CMagicBook* grimoire = party_->NewMagicBook(kGrimoire);
  CMagicScreen* screen = OpenScreen();
  ASSERT_EQ(screen->GetBookList()->GetCount(), 3);
  screen->OnCommand(903);
  // The choice list offers only the party's spare books; the Tome the member carries is not among
  // them.
  ASSERT_EQ(Values(screen->GetChoiceList()), (std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(grimoire)}));
  ClickEntry(0);
  EXPECT_TRUE(Sounded());
  EXPECT_EQ(member_->GetMagicBook(), grimoire);
  EXPECT_EQ(screen->GetBookList()->GetCount(), 8);  // the new book's slots at once
  ASSERT_EQ(party_->GetMagicBookCount(), 1);
  EXPECT_EQ(party_->GetMagicBook(0), tome);
  EXPECT_EQ(tome->GetSlot(0), kFlame);  // the book keeps what was written in it
  // The click also refills the choice list, which now offers the book that was just given up.
  EXPECT_EQ(Values(screen->GetChoiceList()), (std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(tome)}));

  // A member without a book takes one and gives nothing back.
  CCharacter* other = party_->GetCharacter(1);
  // From here the Move functions are called directly, without the screen. Character 1 has not
  // joined the party, but a book can still be moved to it.
  ASSERT_TRUE(MoveBookToMember(*party_, *other, tome));
  EXPECT_EQ(other->GetMagicBook(), tome);
  EXPECT_EQ(party_->GetMagicBookCount(), 0);
  // A book the pool does not hold moves nowhere.
  EXPECT_FALSE(MoveBookToMember(*party_, *member_, tome));
  EXPECT_EQ(member_->GetMagicBook(), grimoire);
  // Nor does a ball, though a slot is free; an empty slot gives nothing back.
  CMagicBall stray(kFire);
  // The stray ball lives on the stack and belongs to no pool. Were it accepted, the member would
  // keep a pointer to an object that ends with this test.
  EXPECT_EQ(MoveBallToMember(*party_, *member_, &stray), -1);
  EXPECT_EQ(member_->GetUsedMagicBallSlots(), 0);
  EXPECT_EQ(MoveBallToParty(*party_, *member_, 0), nullptr);
  EXPECT_EQ(party_->GetMagicBallCount(), 0);
}

TEST_F(MagicScreens, TheChoiceListIsTwoColumnsOfSevenLines) {
  for (int32_t m = 10; m < 24; ++m) party_->SetMagicLearned(m);
  party_->SetMagicLearned(kFlame);
  party_->SetMagicLearned(kDrop);
  CMagicScreen* screen = OpenScreen();
  CMagicChoiceList* list = screen->GetChoiceList();
  ASSERT_EQ(list->GetCount(), 16);
  const struct {
    int32_t x, y, selection;
  } cases[] = {
      {kChoiceX + 5, kChoiceY + 5, 0},
      {kChoiceX + 145, kChoiceY + 5, 1},
      {kChoiceX + 5, kChoiceY + 22 * 3 + 5, 6},
      {kChoiceX + 275, kChoiceY + 22 * 6 + 21, 13},  // the right half of the bottom line
  };
  for (const auto& c : cases) {
    ui_step(ui_input::At(c.x, c.y));
    EXPECT_EQ(list->GetSelection(), c.selection) << c.x << "," << c.y;
  }
  // Scrolled a line down, the same place names the entry two further on.
  screen->GetChoiceBar()->LineDown();
  // The pointer leaves the list and comes back after the scroll, so the selection is taken anew.
  // The same place is now 13 + 2 = 15, the last of the 16 entries.
  ui_step(ui_input::At(0, 0));
  ui_step(ui_input::At(kChoiceX + 275, kChoiceY + 22 * 6 + 21));
  EXPECT_EQ(list->GetSelection(), 15);
  screen->GetChoiceBar()->LineUp();
  EXPECT_EQ(screen->GetChoiceBar()->GetPos(), 0);
}

// Each press lands where there is nothing to act on, or where the mode does not allow it. Sound,
// book, spares and carried balls are all checked, so a partial move would be noticed too.
TEST_F(MagicScreens, PressesOnNothingChangeNothing) {
  CMagicBook* book = GiveBook(kTome);
  for (int32_t b : {kFire, kWater, kWind}) GiveBall(b);
  // Cuts the member down to exactly the three slots just filled. With the default four, the press
  // on the spare Water ball would find a free slot.
  member_->SetMagicBallSlots(3);
  SpareBall(kWater);
  party_->SetMagicLearned(kFlame);
  CMagicScreen* screen = OpenScreen();
  const std::vector<const CMagicBall*> spares = SpareBalls(), carried = MemberBalls();
  const struct {
    const char* what;
    int32_t mode;
    int32_t x, y;
  } cases[] = {
      {"past the choice rows", MAGIC_MODE_PLAIN, kChoiceX + 5, kChoiceY + 22 * 3 + 5},
      {"a ball with every slot full", MAGIC_MODE_BALLS, kChoiceX + 5, kChoiceY + 5},
      {"past the book rows", MAGIC_MODE_PLAIN, kBookX + 5, kBookY + 20 * 4 + 5},
      {"a book slot in the ball mode", MAGIC_MODE_BALLS, kBookX + 5, kBookY + 5},
      {"a book slot in the book mode", MAGIC_MODE_BOOKS, kBookX + 5, kBookY + 5},
      {"a book slot in the summon mode", MAGIC_MODE_SUMMONS, kBookX + 5, kBookY + 5},
      {"a ball slot past the member's slots", MAGIC_MODE_PLAIN, 30, ball_slot_y(3)},
  };
  // Written straight into the book so that slot 0 has something to lose: in the plain mode a press
  // on its row would clear it, in the ball, book and summon modes it must not.
  book->WriteMagic(kFlame);
  for (const auto& c : cases) {
    screen->SetMode(c.mode);
    // Discards anything the change of mode played, so the check below concerns the press alone.
    Sounded();
    ui_step(ui_input::LeftPress(c.x, c.y));
    EXPECT_FALSE(Sounded()) << c.what;
    EXPECT_EQ(book->GetSlot(0), kFlame) << c.what;
    EXPECT_EQ(SpareBalls(), spares) << c.what;
    EXPECT_EQ(MemberBalls(), carried) << c.what;
  }
  // An empty ball slot gives nothing back and plays nothing.
  member_->SetMagicBallSlots(4);
  // Slot 3 is open now but holds nothing, unlike the press above on a slot the member did not
  // have.
  screen->TakeBall(3);
  EXPECT_FALSE(Sounded());
  EXPECT_EQ(SpareBalls(), spares);

  // Without a book, magic goes nowhere and the book list says so.
  std::unique_ptr<CMagicBook> taken(member_->TakeMagicBook());
  // The book was taken without the screen's knowledge, so its list has to be filled again before
  // it shows that there is none.
  screen->FillBookList();
  screen->SetMode(MAGIC_MODE_PLAIN);
  Sounded();
  ClickEntry(0);
  EXPECT_FALSE(Sounded());
  EXPECT_EQ(screen->GetBookList()->GetCount(), 0);
  ui_step(ui_input::At(kBookX + 5, kBookY + 5));
  EXPECT_EQ(screen->GetInfo().kind, MagicInfo::NONE);
}

TEST_F(MagicScreens, WritingFlashesTheSlotThatHoldsTheMagicAndScrollsItIntoView) {
  CMagicBook* book = GiveBook(kGrimoire);
  for (int32_t m = 10; m < 18; ++m) party_->SetMagicLearned(m);
  CMagicScreen* screen = OpenScreen();
  CBookSlotList* slots = screen->GetBookList();
  // Magics 10 to 17 fill slots 0 to 7. The eight entries take four lines, so no click needs the
  // choice list scrolled.
  for (int32_t e = 0; e < 8; ++e) ClickEntry(e);
  ASSERT_EQ(book->GetUsedSlotCount(), 8);
  // Eight slots in six rows put the first visible row at 8 - 6 = 2. The eighth slot is then row 7
  // - 2 = 5, which gives the flash position of 5 * 20 checked below.
  EXPECT_EQ(slots->GetFirstRow(), 2);  // the eighth slot scrolled into the six rows
  EXPECT_EQ(screen->GetBookBar()->GetPos(), 2);
  EXPECT_EQ(slots->GetFlashY(), 5 * 20);

  // Again, the magic of the first slot: not written twice, its slot flashes.
  Sounded();
  ClickEntry(0);
  EXPECT_TRUE(Sounded());
  EXPECT_EQ(book->FindMagic(10), 0);
  EXPECT_EQ(book->GetUsedSlotCount(), 8);
  EXPECT_EQ(slots->GetFirstRow(), 0);
  EXPECT_EQ(slots->GetFlashY(), 0);
  // Rising for 7 updates, full for 17, falling for 15.
  std::vector<int32_t> levels{slots->GetFlashLevel()};
  // One level is taken before the loop, as the click already sets the first one. The update that
  // ends the flash is left out, so the count is 7 + 17 + 15 = 39.
  for (int i = 0; i < 60 && slots->GetFlashState() != 0; ++i) {
    ui_step(ui_input::At(0, 0));
    if (slots->GetFlashState() != 0) levels.push_back(slots->GetFlashLevel());
  }
  ASSERT_EQ(levels.size(), 7u + 17u + 15u);
  // The rise from 4 to 28 over seven levels fits steps of 4, and the fall from 30 to 2 over
  // fifteen fits steps of 2. Index 24 is the first of the fall, after 7 + 17 levels.
  EXPECT_EQ(levels[0], 4);
  EXPECT_EQ(levels[6], 28);
  for (size_t i = 7; i < 24; ++i) EXPECT_GE(levels[i], 32) << i;
  EXPECT_EQ(levels[24], 30);
  EXPECT_EQ(levels.back(), 2);

  // A full book takes nothing more but sounds.
  party_->SetMagicLearned(20);
  // A change of mode and back refills the list, which makes magic 20 its ninth entry. All eight
  // slots are taken, so the click below sounds without writing.
  screen->SetMode(MAGIC_MODE_MIXED);
  screen->SetMode(MAGIC_MODE_PLAIN);
  Sounded();
  ClickEntry(8);
  EXPECT_TRUE(Sounded());
  EXPECT_EQ(book->FindMagic(20), -1);
}

TEST_F(MagicScreens, PagingDriftsTheOldPageVerticallyAndShowsTheNewMembersBook) {
  GiveBook(kTome);
  CMagicScreen* alone = OpenScreen();
  for (int32_t id : {914, 915}) EXPECT_TRUE(alone->FindControl(id)->IsHidden()) << id;
  alone->Close();
  ui_step(ui_input::At(0, 0));

  ASSERT_TRUE(party_->Join(2));
  // This book is made by hand and given to character 2 directly, past the party's pool. Its 8
  // slots against the Tome's 3 show whose book the list holds after the turn.
  party_->GetCharacter(2)->SetMagicBook(new CMagicBook(9, kGrimoire, 8));
  const struct {
    uint32_t key;
    int32_t lastY;
  } cases[] = {{INPUT_KEY_UP, -93}, {INPUT_KEY_DOWN, 93}, {INPUT_KEY_LEFT, -93}, {INPUT_KEY_RIGHT, 93}};
  // Each key gets a fresh screen that starts on member 0. With two members, both directions lead
  // to member 2, so only the drift tells them apart.
  for (const auto& c : cases) {
    CMagicScreen* screen = OpenScreen();
    EXPECT_FALSE(screen->FindControl(914)->IsHidden());
    ASSERT_EQ(screen->GetCurrentMember(), 0);
    ui_step(ui_input::Keys(c.key));
    EXPECT_TRUE(Sounded());
    std::vector<QueuedDraw> old;
    // The first pass runs whatever IsTurning() says, because the key only asks for the turn and
    // the next step captures the old page. The limit of 40 keeps an endless turn from hanging the
    // test.
    for (int i = 0; i < 40 && (i == 0 || screen->IsTurning()); ++i) {
      ui_step(ui_input::At(0, 0));
      for (const QueuedDraw& d : queued_draws(kWindowLayer + 1, kWindowLayer + 1)) old.push_back(d);
    }
    // The old page is drawn in 31 frames and moves 3 pixels in each, so it ends 93 up or down. x
    // stays 0 even for the left and right keys.
    ASSERT_EQ(old.size(), 31u) << c.key;
    EXPECT_EQ(old.back().x, 0);
    EXPECT_EQ(old.back().y, c.lastY) << c.key;
    EXPECT_EQ(screen->GetCurrentMember(), 2);
    EXPECT_EQ(screen->GetBookList()->GetCount(), 8);
    screen->Close();
    ui_step(ui_input::At(0, 0));
  }
}

TEST_F(MagicScreens, TheInformationLineFollowsThePointer) {
  CMagicBook* book = GiveBook(kTome);
  book->WriteMagic(kFlame);
  GiveBall(kFire);
  CMagicBall* spare = SpareBall(kWater);
  // Only Drop is learned. Flame is in the book but not in the choice list, so the two MAGIC cases
  // cannot be mistaken for each other.
  party_->SetMagicLearned(kDrop);
  CMagicScreen* screen = OpenScreen();
  const struct {
    const char* what;
    int32_t mode, x, y;
    MagicInfo::Kind kind;
    int32_t magic;
    const void* object;
  } cases[] = {
      {"a book slot", MAGIC_MODE_PLAIN, kBookX + 5, kBookY + 5, MagicInfo::MAGIC, kFlame, nullptr},
      {"an empty book slot", MAGIC_MODE_PLAIN, kBookX + 5, kBookY + 25, MagicInfo::MAGIC, 0, nullptr},
      {"a magic to choose", MAGIC_MODE_PLAIN, kChoiceX + 5, kChoiceY + 5, MagicInfo::MAGIC, kDrop, nullptr},
      {"a spare ball", MAGIC_MODE_BALLS, kChoiceX + 5, kChoiceY + 5, MagicInfo::BALL, 0, spare},
      {"a carried ball", MAGIC_MODE_PLAIN, 30, ball_slot_y(0), MagicInfo::BALL, 0, member_->GetMagicBall(0)},
      {"an empty ball slot", MAGIC_MODE_PLAIN, 30, ball_slot_y(1), MagicInfo::BALL, 0, nullptr},
      {"the book usage", MAGIC_MODE_PLAIN, 160, 320, MagicInfo::BOOK, 0, book},
      {"the ball usage", MAGIC_MODE_PLAIN, 160, 270, MagicInfo::BALL_SLOTS, 0, nullptr},
      {"the header", MAGIC_MODE_PLAIN, 30, 30, MagicInfo::NONE, 0, nullptr},
  };
  for (const auto& c : cases) {
    screen->SetMode(c.mode);
    ui_step(ui_input::At(c.x, c.y));
    const MagicInfo& info = screen->GetInfo();
    EXPECT_EQ(info.kind, c.kind) << c.what;
    // Only the field that belongs to the kind is compared. An empty book slot still reports MAGIC
    // with number 0, and an empty ball slot BALL with a null ball; NONE is for places that hold no
    // slot at all.
    if (c.kind == MagicInfo::MAGIC) {
      EXPECT_EQ(info.magic, c.magic) << c.what;
    } else if (c.kind == MagicInfo::BALL) {
      EXPECT_EQ(info.ball, c.object) << c.what;
    } else if (c.kind == MagicInfo::BOOK) {
      EXPECT_EQ(info.book, c.object) << c.what;
    }
  }
  EXPECT_EQ(screen->GetInfo().kind, MagicInfo::NONE);
  ui_step(ui_input::At(160, 270));
  EXPECT_EQ(screen->GetInfo().slots, kDefaultMagicBallSlots);
  EXPECT_EQ(screen->GetInfo().used, 1);
}


TEST_F(MagicScreens, SlotsInformationAndColoursAsDrawn) {
  constexpr uint16_t kWhite = 0xFFFF, kGrey = 0x8410;
  // Drop is in the book, but the member's only ball casts Flame. Drop therefore has to be grey in
  // both lists, while Flame is white.
  GiveBook(kTome)->WriteMagic(kDrop);
  GiveBall(kFire);  // casts Flame, not Drop
  SpareBall(kWater);
  for (int32_t m : {kFlame, kDrop, kCall}) party_->SetMagicLearned(m);
  CMagicScreen* screen = OpenScreen();
  // Four ball slots: rows for the first four controls only.
  EXPECT_EQ(Drawn(20, 260, 140, 400, kWhite), "FireL1|Empty|Empty|Empty");
  EXPECT_EQ(Drawn(kChoiceX, kChoiceY, 640, 344, kWhite), "FlameMP04");
  EXPECT_EQ(Drawn(kChoiceX, kChoiceY, 640, 344, kGrey), "DropMP03");
  EXPECT_EQ(Drawn(kBookX, kBookY, 580, 180, kGrey), "DropMP03");
  EXPECT_EQ(Drawn(kBookX, kBookY, 580, 180, kWhite), "Free|Free");
  EXPECT_EQ(Drawn(150, 260, 280, 350, kWhite), "1/4|1/3");
  // Summons are grey for every member but the summoner.
  screen->OnCommand(916);
  // The press on the button only changes the mode; this step draws the list that is then read.
  ui_step(ui_input::At(0, 0));
  EXPECT_EQ(Drawn(kChoiceX, kChoiceY, 640, 344, kGrey), "CallMP20");

  // Texts of the string table with arguments go through the checked
  // formatter; one whose conversions do not fit is shown as it stands.
  screen->OnCommand(902);
  ui_step(ui_input::At(kChoiceX + 5, kChoiceY + 5));
  // The Water ball's note, put through string 110, "%s/%d". The cut at x = 500 keeps this text
  // apart from the element letters to its right.
  EXPECT_EQ(Drawn(20, 400, 500, 480, kWhite), "Wet/0");
  EXPECT_EQ(Drawn(500, 400, 640, 480, kWhite), "B");  // the water element
  // The letters fill column by column: A stands over B, C over D. B is missing here because it is
  // drawn in white, which leaves six letters above and five below.
  EXPECT_EQ(Drawn(500, 400, 640, 480, kGrey), "ACEGIK|DFHJL");  // two lines of six
  ui_step(ui_input::At(160, 270));
  EXPECT_EQ(Drawn(20, 400, 500, 480, kWhite), "Slots:four");
  ui_step(ui_input::At(160, 320));
  EXPECT_EQ(Drawn(20, 400, 500, 480, kWhite), "Thin:1");
  dir_.write("bad.ini", crlf({"[MISC]", "Max = 256", "String = 110 %d/%d", "String = 109 %s%s%s"}));
  // Reloads the table the global already points at, so the open screen uses the new texts at its
  // next step. "%d/%d" asks for a number where the note is a text, and "%s%s%s" does not fit a
  // text and a number.
  ASSERT_TRUE(strings_.Load("bad.ini", nullptr));
  ui_step(ui_input::At(kChoiceX + 5, kChoiceY + 5));
  EXPECT_EQ(Drawn(20, 400, 500, 480, kWhite), "%d/%d");
  ui_step(ui_input::At(160, 320));
  EXPECT_EQ(Drawn(20, 400, 500, 480, kWhite), "%s%s%s");
}

}  // namespace
