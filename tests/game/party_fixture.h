// The data tables the party and its characters read, loaded from one setting
// file written at test time and reached through their globals:
//
// weapons 1 Sword (+10 attack ...), 2 Greatsword (two-handed, class 0 only);
// things 1 Mail (armour, +50 HP, +5 MP), 2 Buckler (shield), 3 Hood (helmet,
// class 1 only), 4 Skeleton key (icon 16, level 2), 182 and 198 the
// regeneration charms, 191 the encounter charm;
// items 1 Herb, 2 Tonic, 3 Elixir; magic balls 1 Fire (thresholds 0, 100,
// 300, 600), 2 Water (50, then none); magic book 1 Tome (3 slots);
// magics 1 Flame, 2 Blaze (level 3), 3 Drop, 4 Steam (Flame + Drop),
// 5 Summon, 6 Empty (mixed, no parts), 7 and 8 naming each other, 9 Mist
// (Drop + a missing magic); levels of class 0 (and 1) with 100, 200, 400, 800
// and 1600 experience; treasures 1 gold 10-50, 2 a sword, 3 locked at 2,
// 4 locked at 7; game texts 83, 84, 115 and 153.
#pragma once
#include <string>
#include <vector>

#include "game/accessors.h"
#include "game/items.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"
#include "tests/game/table_fixture.h"

// An id holds the kind above the low 16 bits and the record's Sequence in them. The ini text
// writes the same ids in hex: 0x10001 is the sword, 0x20001 the mail, 0x30001 the herb, 0x40001
// the fire ball and 0x50001 the tome. A change to that packing must be carried into those texts.
constexpr int32_t kSword = MakeItemId(ITEM_KIND_WEAPON, 1);
constexpr int32_t kGreatsword = MakeItemId(ITEM_KIND_WEAPON, 2);
constexpr int32_t kMail = MakeItemId(ITEM_KIND_THING, 1);
constexpr int32_t kBuckler = MakeItemId(ITEM_KIND_THING, 2);
constexpr int32_t kHood = MakeItemId(ITEM_KIND_THING, 3);
// Its level 2 is enough for treasure 3 but not for treasure 4.
constexpr int32_t kSkeletonKey = MakeItemId(ITEM_KIND_THING, 4);
constexpr int32_t kHerb = MakeItemId(ITEM_KIND_ITEM, 1);
constexpr int32_t kTonic = MakeItemId(ITEM_KIND_ITEM, 2);
constexpr int32_t kElixir = MakeItemId(ITEM_KIND_ITEM, 3);
// A ball's level is the highest threshold its experience reaches: with 0, 100, 300 and 600, a Fire
// ball holding 350 is level 3.
constexpr int32_t kFireBall = MakeItemId(ITEM_KIND_MAGIC_BALL, 1);
constexpr int32_t kWaterBall = MakeItemId(ITEM_KIND_MAGIC_BALL, 2);
constexpr int32_t kTome = MakeItemId(ITEM_KIND_MAGIC_BOOK, 1);

// The tables are members, so each test gets fresh ones, while the code under test sees them only
// through the global pointers. A test may point a global at a table of its own, but must put the
// fixture's back, or leave null, before that local table is destroyed.
class PartyFixture : public TableFixture {
 protected:
  void SetUp() override {
    // The base goes first because write() below is inherited from it.
    TableFixture::SetUp();
    // One file serves all the loaders: each picks out its own sections and passes over the others,
    // so Sequence 1 can be used once per kind.
    write("t.ini", TableLines());
    // A failed ASSERT returns from SetUp at once, before any global is set, and GoogleTest then
    // skips the test body but still calls TearDown.
    ASSERT_TRUE(weapons_.Load("t.ini"));
    ASSERT_TRUE(things_.Load("t.ini"));
    ASSERT_TRUE(items_.Load("t.ini"));
    ASSERT_TRUE(balls_.Load("t.ini"));
    ASSERT_TRUE(books_.Load("t.ini"));
    ASSERT_TRUE(magics_.Load("t.ini"));
    ASSERT_TRUE(levels_.Load("t.ini"));
    ASSERT_TRUE(treasures_.Load("t.ini"));
    ASSERT_TRUE(strings_.Load("t.ini", nullptr));
    g_weaponTable = &weapons_;
    g_thingTable = &things_;
    g_itemTable = &items_;
    g_magicBallTable = &balls_;
    g_magicBookTable = &books_;
    g_magicTable = &magics_;
    g_levelTable = &levels_;
    g_treasureTable = &treasures_;
    g_stringTable = &strings_;
  }
  // The globals are cleared before the member tables are destroyed, so no pointer to a dead table
  // reaches the next test. This works just as well when SetUp stopped halfway.
  void TearDown() override {
    g_weaponTable = nullptr;
    g_thingTable = nullptr;
    g_itemTable = nullptr;
    g_magicBallTable = nullptr;
    g_magicBookTable = nullptr;
    g_magicTable = nullptr;
    g_levelTable = nullptr;
    g_treasureTable = nullptr;
    g_stringTable = nullptr;
    TableFixture::TearDown();
  }

  // The values are picked so that the tests can tell rules apart, and many expected numbers are
  // sums of them, so a change here shifts results elsewhere. Job is a bit mask by class: 0x3F
  // allows classes 0 to 5, 0x02 class 1 only. Each level row starts with the experience needed,
  // followed by what the level adds, HP and MP first. Treasure 1 has its larger amount first on
  // purpose, to cover a reversed range. Frost lists two Mixed lines under a TotalMixed of 1.
  static std::vector<std::string> TableLines() {
    return {
        "[WEAPON]", "Sequence = 1", "Name = Sword", "Job = 0x3F", "Icon = 1", "Attack = 10", "Defense = 1",
        "MagicAttack = 2", "MagicDefense = 3", "React = 4",
        "[WEAPON]", "Sequence = 2", "Name = Greatsword", "Job = 0x01", "Icon = 1", "Attack = 20", "Special = 1",
        "[THING]", "Sequence = 1", "Name = Mail", "Job = 0x3F", "Icon = 14", "Pos = 2", "HP = 50", "MP = 5",
        "Defense = 7", "React = -1", "ATT01 = 3", "ATT12 = 4", "STATUS01 = 2", "STATUS10 = 6",
        "[THING]", "Sequence = 2", "Name = Buckler", "Job = 0x3F", "Icon = 13", "Pos = 8", "Defense = 4",
        "[THING]", "Sequence = 3", "Name = Hood", "Job = 0x02", "Icon = 15", "Pos = 1", "MagicDefense = 2",
        "[THING]", "Sequence = 4", "Name = Key", "Job = 0x3F", "Icon = 16", "Level = 2", "Pos = 0x20",
        "[THING]", "Sequence = 182", "Name = Slow", "Job = 0x3F", "Pos = 0x20",
        "[THING]", "Sequence = 198", "Name = Fast", "Job = 0x3F", "Pos = 0x40",
        "[THING]", "Sequence = 191", "Name = Charm", "Job = 0x3F", "Pos = 0x60",
        "[ITEM]", "Sequence = 1", "Name = Herb", "Icon = 18", "Sort = 30",
        "[ITEM]", "Sequence = 2", "Name = Tonic", "Icon = 19", "Sort = 10",
        "[ITEM]", "Sequence = 3", "Name = Elixir", "Icon = 20", "Sort = 20",
        "[MAGICBALL]", "Sequence = 1", "Name = Fire", "Attrib = 1", "Level1 = 0", "Level2 = 100", "Level3 = 300",
        "Level4 = 600",
        "[MAGICBALL]", "Sequence = 2", "Name = Water", "Attrib = 2", "Level1 = 0", "Level2 = 50", "Level3 = -1",
        "Level4 = -1",
        "[MAGICBOOK]", "Sequence = 1", "Name = Tome", "Write = 3",
        "[MAGIC]", "Sequence = 1", "Name = Flame", "Attrib = 1", "Level = 1",
        "[MAGIC]", "Sequence = 2", "Name = Blaze", "Attrib = 1", "Level = 3",
        "[MAGIC]", "Sequence = 3", "Name = Drop", "Attrib = 2", "Level = 1",
        "[MAGIC]", "Sequence = 4", "Name = Steam", "Attrib = 3", "TotalMixed = 2", "Mixed = 1", "Mixed = 3",
        "[MAGIC]", "Sequence = 5", "Name = Summon", "Attrib = 0", "Summon = 1",
        "[MAGIC]", "Sequence = 6", "Name = Empty", "Attrib = 3", "TotalMixed = 0",
        "[MAGIC]", "Sequence = 7", "Name = Ouro", "Attrib = 3", "TotalMixed = 1", "Mixed = 8",
        "[MAGIC]", "Sequence = 8", "Name = Boros", "Attrib = 3", "TotalMixed = 1", "Mixed = 7",
        "[MAGIC]", "Sequence = 9", "Name = Mist", "Attrib = 3", "TotalMixed = 2", "Mixed = 3", "Mixed = 99",
        "[MAGIC]", "Sequence = 10", "Name = Frost", "Attrib = 3", "TotalMixed = 1", "Mixed = 3", "Mixed = 1",
        "[LEVEL]", "Player = 0", "Level02 = 100 10 1 1 1 1 1 1", "Level03 = 200 20 2 2 2 2 2 2",
        "Level04 = 400 30 3 3 3 3 3 3", "Level05 = 800 40 4 4 4 4 4 4", "Level06 = 1600 50 5 5 5 5 5 5",
        "[LEVEL]", "Player = 1", "Level02 = 100 1 0 0 0 0 0 0", "Level03 = 200 1 0 0 0 0 0 0",
        "Level04 = 400 1 0 0 0 0 0 0", "Level05 = 800 1 0 0 0 0 0 0", "Level06 = 1600 1 0 0 0 0 0 0",
        "[TREASURE]", "Sequence = 1", "Item = 0", "Number1 = 50", "Number2 = 10",
        "[TREASURE]", "Sequence = 2", "Item = 0x10001",
        "[TREASURE]", "Sequence = 3", "Item = 0x30001", "Level = 2",
        "[TREASURE]", "Sequence = 4", "Item = 0x30001", "Level = 7",
        "[MISC]", "Max = 200", "String = 83 Found", "String = 84 gold", "String = 115 Locked",
        "String = 153 Rusted",
    };
  }

  CWeaponTable weapons_;
  CThingTable things_;
  // Herb, Tonic and Elixir have rising icons 18, 19 and 20 but Sort values 30, 10 and 20, so
  // sorting by id and sorting by Sort give different orders.
  CItemTable items_;
  CMagicBallTable balls_;
  CMagicBookTable books_;
  CMagicTable magics_;
  CLevelTable levels_;
  CTreasureTable treasures_;
  CStringTable strings_;
};
