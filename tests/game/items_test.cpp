// Item ids over every kind: what each function gives with a record, without
// one, and for kinds that name nothing.
#include "game/accessors.h"
#include "game/items.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "tests/game/table_fixture.h"

namespace {

// Each test starts with five tables loaded and published through their globals, because the
// functions under test take only an id and find the table themselves. The tables are members, so
// the globals may point at them only while the fixture lives.
class Items : public TableFixture {
 protected:
  void SetUp() override {
    TableFixture::SetUp();
    // All five tables load from this one file, each from its own sections. Icon and Buy differ in
    // every record that sets them, so a getter that reads the wrong table gives a wrong number.
    // Cap sets only Name and Pos and so shows what a present record gives for absent keys: 0 or an
    // empty text.
    write("i.ini", {"[WEAPON]", "Sequence = 12", "Name = Sword", "Note = Sharp", "Icon = 1", "Buy = 10", "Sell = 5",
                    "Level = 3", "Job = 6", "[THING]", "Sequence = 1", "Name = Ring", "Note = Shiny", "Icon = 2",
                    "Buy = 20", "Sell = 0", "Level = 4", "Job = 9", "Pos = 0x60", "[THING]", "Sequence = 2",
                    "Name = Cap", "Pos = 0", "[ITEM]", "Sequence = 1", "Name = Herb", "Note = Heals", "Icon = 3",
                    "Buy = 30", "Sell = 15", "Time = 4", "Sort = 7", "[MAGICBALL]", "Sequence = 1", "Name = Ball",
                    "Note = Round", "Icon = 4", "Buy = 40", "Sell = 20", "Level = 5", "[MAGICBOOK]", "Sequence = 1",
                    "Name = Book", "Note = Thick", "Icon = 5", "Buy = 50", "Sell = 25"});
    ASSERT_TRUE(weapons_.Load("i.ini"));
    ASSERT_TRUE(things_.Load("i.ini"));
    ASSERT_TRUE(items_.Load("i.ini"));
    ASSERT_TRUE(balls_.Load("i.ini"));
    ASSERT_TRUE(books_.Load("i.ini"));
    g_weaponTable = &weapons_;
    g_thingTable = &things_;
    g_itemTable = &items_;
    g_magicBallTable = &balls_;
    g_magicBookTable = &books_;
  }
  void TearDown() override {
    // The tables are destroyed with the fixture, after TearDown, so a global left set would dangle
    // into the next test.
    g_weaponTable = nullptr;
    g_thingTable = nullptr;
    g_itemTable = nullptr;
    g_magicBallTable = nullptr;
    g_magicBookTable = nullptr;
    TableFixture::TearDown();
  }
  CWeaponTable weapons_;
  CThingTable things_;
  CItemTable items_;
  CMagicBallTable balls_;
  CMagicBookTable books_;
};

struct Expect {
  int32_t id;
  const char* name;
  const char* note;
  // The rows below fill these by position, so the order here must match theirs. Sword reads: icon
  // 1, buy 10, sell 5, level 3, job 6, time 1, sort 0, mask 4, slot 2.
  int32_t icon, buy, sell, level, job, time, sort, mask, slot;
  // A record can exist and still not be sellable: Ring and Cap have a sell price of 0.
  bool exists, sellable;
};

TEST_F(Items, EveryFunctionOverEveryKind) {
  // The slot is the lowest set bit of the mask: a weapon's 4 is bit 2, and Ring's 0x60 has bits 5
  // and 6, which gives 5. A mask of 0 gives slot 0 as well. An id keeps its kind in the high half,
  // so 0xFFFF000C carries Sword's number 12 under a kind that names nothing.
  const Expect cases[] = {
      {MakeItemId(1, 12), "Sword", "Sharp", 1, 10, 5, 3, 6, 1, 0, 4, 2, true, true},
      {MakeItemId(2, 1), "Ring", "Shiny", 2, 20, 0, 4, 9, 1, 0, 0x60, 5, true, false},
      {MakeItemId(2, 2), "Cap", "", 0, 0, 0, 0, 0, 1, 0, 0, 0, true, false},
      {MakeItemId(3, 1), "Herb", "Heals", 3, 30, 15, 0, 65535, 4, 7, 0, 0, true, true},
      {MakeItemId(4, 1), "Ball", "Round", 4, 40, 20, 5, 65535, 1, 0, 0, 0, true, true},
      {MakeItemId(5, 1), "Book", "Thick", 5, 50, 25, 0, 65535, 1, 0, 0, 0, true, true},
      // Missing records: null and 0, except the constants that need none.
      {MakeItemId(1, 99), nullptr, nullptr, 0, 0, 0, 0, 0, 1, 0, 4, 2, false, false},
      {MakeItemId(2, 99), nullptr, nullptr, 0, 0, 0, 0, 0, 1, 0, 0, 0, false, false},
      {MakeItemId(3, 99), nullptr, nullptr, 0, 0, 0, 0, 65535, 0, 0, 0, 0, false, false},
      {MakeItemId(4, 99), nullptr, nullptr, 0, 0, 0, 0, 65535, 1, 0, 0, 0, false, false},
      {MakeItemId(5, 99), nullptr, nullptr, 0, 0, 0, 0, 65535, 1, 0, 0, 0, false, false},
      // Kinds that name nothing.
      {MakeItemId(6, 1), nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false},
      {MakeItemId(0, 12), nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false},
      {-1, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false},
      {static_cast<int32_t>(0xFFFF000Cu), nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << e.id);
    // Null and empty are kept apart: Cap has a record without a Note and must give "", while
    // number 99 has no record and must give null.
    if (e.name)
      EXPECT_STREQ(GetItemName(e.id), e.name);
    else
      EXPECT_EQ(GetItemName(e.id), nullptr);
    if (e.note)
      EXPECT_STREQ(GetItemNote(e.id), e.note);
    else
      EXPECT_EQ(GetItemNote(e.id), nullptr);
    EXPECT_EQ(GetItemIcon(e.id), e.icon);
    EXPECT_EQ(GetItemBuyPrice(e.id), e.buy);
    EXPECT_EQ(GetItemSellPrice(e.id), e.sell);
    EXPECT_EQ(GetItemLevel(e.id), e.level);
    // Kinds 3 to 5 give 65535, all 16 bits set, with or without a record; kinds 1 and 2 read the
    // record and give 0 without one.
    EXPECT_EQ(GetItemJobMask(e.id), e.job);
    // Only kind 3 reads its time from the record, so a missing one gives 0 where the other four
    // kinds still give 1.
    EXPECT_EQ(GetItemTime(e.id), e.time);
    EXPECT_EQ(GetItemSort(e.id), e.sort);
    EXPECT_EQ(GetItemSlotMask(e.id), e.mask);
    EXPECT_EQ(GetItemSlot(e.id), e.slot);
    EXPECT_EQ(ItemExists(e.id), e.exists);
    EXPECT_EQ(IsItemSellable(e.id), e.sellable);
  }
}

// The records stay loaded in the members; only the two globals are cleared. Name and existence
// then fail as for a missing record, while the values fixed per kind still come back.
TEST_F(Items, WithoutTablesOnlyTheConstantsRemain) {
  g_weaponTable = nullptr;
  g_magicBallTable = nullptr;
  EXPECT_EQ(GetItemName(MakeItemId(1, 12)), nullptr);
  EXPECT_EQ(GetItemSlotMask(MakeItemId(1, 12)), 4);
  EXPECT_EQ(GetItemJobMask(MakeItemId(4, 1)), 65535);
  EXPECT_EQ(GetItemTime(MakeItemId(4, 1)), 1);
  EXPECT_FALSE(ItemExists(MakeItemId(4, 1)));
}

}  // namespace
