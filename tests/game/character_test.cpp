// Characters: equipment bonuses by slot, level-ups, which magics they can
// cast, regeneration on the map, magic books and balls, and their save
// records.
#include <cstring>
#include <vector>

#include "engine/timing/frame.h"
#include "game/character.h"
#include "game/magic.h"
#include "game/save_file.h"
#include "tests/game/party_fixture.h"

namespace {

// Adds save helpers to the party fixture. They run a thing's own Save and Load against memory, so
// tests can compare, patch and cut the bytes of a record.
class Characters : public PartyFixture {
 protected:
  // Uses EXPECT and not ASSERT because the function returns a value, and a failing ASSERT can only
  // leave a void function. The bytes are complete once Finish has run.
  template <class T>
  static std::vector<uint8_t> SaveOf(T& thing) {
    std::vector<uint8_t> out;
    CSaveFile f;
    f.CreateInMemory(&out);
    EXPECT_TRUE(thing.Save(f));
    EXPECT_TRUE(f.Finish());
    return out;
  }
  // Finish runs only after a successful Load. False therefore means that either the record was
  // refused or the file did not end properly.
  template <class T>
  static bool LoadFrom(T& thing, const std::vector<uint8_t>& bytes) {
    CSaveFile f;
    f.OpenInMemory(bytes.data(), bytes.size());
    return thing.Load(f) && f.Finish();
  }
  // Copies the bytes because offsets in a record need not be multiples of 4: the book flag, for
  // one, sits at 205. The result is signed despite the name, and the caller must keep at + 4
  // within the vector.
  static int32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  }
};

TEST_F(Characters, ArmourBonusesComeOffWithoutKnockingOut) {
  CCharacter c;
  c.m_maxHP = 80;
  c.m_hp = 80;
  c.m_maxMP = 3;
  c.m_mp = 3;
  // The mail raises current values along with the maxima: HP 80 + 50 = 130 and MP 3 + 5 = 8.
  ASSERT_EQ(c.Equip(EQUIP_ARMOR, kMail), 1);
  EXPECT_EQ(c.m_maxHP, 130);
  EXPECT_EQ(c.m_hp, 130);
  EXPECT_EQ(c.m_maxMP, 8);
  EXPECT_EQ(c.m_defense, 7);
  EXPECT_EQ(c.m_react, -1);
  // Indices 0 and 11 are the ends of the 12 attribute resistances, 0 and 9 those of the 10 status
  // resistances, so a loop that stops short would show.
  EXPECT_EQ(c.m_attributeResist[0], 3);
  EXPECT_EQ(c.m_attributeResist[11], 4);
  EXPECT_EQ(c.m_statusResist[0], 2);
  EXPECT_EQ(c.m_statusResist[9], 6);
  EXPECT_EQ(c.GetEquip(EQUIP_ARMOR), kMail);
  EXPECT_EQ(c.GetEquipment().armor, kMail);
  // Wounded to 30 HP with 2 MP left: taking the +50 off leaves 1 HP, MP 0.
  c.m_hp = 30;
  c.m_mp = 2;
  // 30 - 50 and 2 - 5 both fall below zero. HP is held at 1 so that undressing cannot knock a
  // character out, while MP may reach 0.
  EXPECT_EQ(c.Unequip(EQUIP_ARMOR), kMail);
  EXPECT_EQ(c.m_maxHP, 80);
  EXPECT_EQ(c.m_hp, 1);
  EXPECT_EQ(c.m_maxMP, 3);
  EXPECT_EQ(c.m_mp, 0);
  EXPECT_EQ(c.m_defense, 0);
  EXPECT_EQ(c.m_react, 0);
  EXPECT_EQ(c.m_attributeResist[11], 0);
  EXPECT_EQ(c.Unequip(EQUIP_ARMOR), 0);  // empty now
}

TEST_F(Characters, WeaponsGiveOnlyTheirFiveValues) {
  CCharacter c;
  c.m_hp = c.m_maxHP = 40;
  ASSERT_EQ(c.Equip(EQUIP_WEAPON, kSword), 1);
  EXPECT_EQ(c.m_attack, 10);
  EXPECT_EQ(c.m_defense, 1);
  EXPECT_EQ(c.m_magicAttack, 2);
  EXPECT_EQ(c.m_magicDefense, 3);
  EXPECT_EQ(c.m_react, 4);
  EXPECT_EQ(c.m_maxHP, 40);
  // An occupied slot gives up its piece first: the bonuses never add up.
  ASSERT_EQ(c.Equip(EQUIP_WEAPON, kSword), 1);
  EXPECT_EQ(c.m_attack, 10);
  // UnequipItem looks for the item itself and not for a slot. It returns the item's id, or 0 when
  // it is not worn.
  EXPECT_EQ(c.UnequipItem(kSword), kSword);
  EXPECT_EQ(c.m_attack, 0);
  EXPECT_EQ(c.UnequipItem(kSword), 0);
}

// Each row starts with a new character, may put a weapon in its hand first, and then tries one
// Equip, which answers 1 for worn and 0 for refused.
TEST_F(Characters, EquipRules) {
  struct Case {
    const char* what;
    int32_t cls;
    int32_t weapon;  // held first
    int32_t slot;
    int32_t item;
    int32_t result;
  };
  const Case cases[] = {
      {"a shield beside a one-handed sword", 0, kSword, EQUIP_SHIELD, kBuckler, 1},
      {"a shield beside a two-handed weapon", 0, kGreatsword, EQUIP_SHIELD, kBuckler, 0},
      {"the two-handed weapon itself is still changed", 0, kGreatsword, EQUIP_WEAPON, kSword, 1},
      {"the class the weapon's job mask names", 0, 0, EQUIP_WEAPON, kGreatsword, 1},
      {"another class", 1, 0, EQUIP_WEAPON, kGreatsword, 0},
      {"a hood for class 1", 1, 0, EQUIP_HELMET, kHood, 1},
      {"a hood for class 0", 0, 0, EQUIP_HELMET, kHood, 0},
      {"slot 7 does not exist", 0, 0, 7, kSword, 0},
      {"slot -1 does not exist", 0, 0, -1, kSword, 0},
      {"an item missing from the tables", 0, 0, EQUIP_ARMOR, MakeItemId(ITEM_KIND_THING, 77), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharacter c;
    c.m_class = k.cls;
    // The first weapon has to go on, or a refused shield would prove nothing about two-handed
    // weapons.
    if (k.weapon) {
      ASSERT_EQ(c.Equip(EQUIP_WEAPON, k.weapon), 1);
    }
    EXPECT_EQ(c.Equip(k.slot, k.item), k.result);
    if (k.result) {
      EXPECT_TRUE(c.HasEquipped(k.item));
    }
  }
}

TEST_F(Characters, SlotNumbersAndTheSavedOrderAreKeptApart) {
  // Slot numbers: 0 helmet, 1 armour, 2 weapon, 3 shield, 4 boots, 5 and 6
  // accessories. Saved order: helmet, weapon, shield, armour, boots, items.
  CCharacter c;
  c.m_class = 1;
  const int32_t boots = MakeItemId(ITEM_KIND_THING, 50);  // no record: no bonuses, no job
  ASSERT_EQ(c.Equip(EQUIP_HELMET, kHood), 1);
  ASSERT_EQ(c.Equip(EQUIP_ARMOR, kMail), 1);
  ASSERT_EQ(c.Equip(EQUIP_WEAPON, kSword), 1);
  ASSERT_EQ(c.Equip(EQUIP_SHIELD, kBuckler), 1);
  // An item without a record names no class that may wear it, so it is refused and the boots word
  // of the record stays 0.
  ASSERT_EQ(c.Equip(EQUIP_BOOT, boots), 0);
  ASSERT_EQ(c.Equip(EQUIP_ITEM1, MakeItemId(ITEM_KIND_THING, 182)), 1);
  ASSERT_EQ(c.Equip(EQUIP_ITEM2, MakeItemId(ITEM_KIND_THING, 198)), 1);
  const std::vector<uint8_t> b = SaveOf(c);
  // 16 zero bytes, 11 values, 12 + 10 resistances, then the equipment.
  const size_t equip = 16 + 4 * (11 + 12 + 10);
  EXPECT_EQ(U32At(b, equip + 0), kHood);
  EXPECT_EQ(U32At(b, equip + 4), kSword);
  EXPECT_EQ(U32At(b, equip + 8), kBuckler);
  EXPECT_EQ(U32At(b, equip + 12), kMail);
  EXPECT_EQ(U32At(b, equip + 16), 0);
  EXPECT_EQ(U32At(b, equip + 20), MakeItemId(ITEM_KIND_THING, 182));
  EXPECT_EQ(U32At(b, equip + 24), MakeItemId(ITEM_KIND_THING, 198));
  EXPECT_EQ(U32At(b, equip + 28), 1);  // class
  // Taken off by item in the saved order, each slot by its number.
  EXPECT_EQ(c.Unequip(EQUIP_SHIELD), kBuckler);
  // Slot 1 is the armour, but the second saved word is the weapon. Code that mixed up the two
  // orders would hand back the sword as armour here.
  EXPECT_EQ(c.GetEquip(EQUIP_WEAPON), kSword);
  EXPECT_EQ(c.GetEquip(EQUIP_ARMOR), kMail);
  EXPECT_EQ(c.UnequipShield(), 0);
}

TEST_F(Characters, LevelUpsAddEveryRowPassed) {
  CCharacter c;
  c.m_exp = 800;  // enough for level 5, short of 6
  // One call climbs several levels. The four rows passed add 10 + 20 + 30 + 40 = 100 to both the
  // maximum and the current HP.
  c.ApplyLevelUps();
  EXPECT_EQ(c.m_level, 5);
  EXPECT_EQ(c.m_maxHP, 10 + 20 + 30 + 40);
  EXPECT_EQ(c.m_hp, 100);
  EXPECT_EQ(c.m_maxMP, 10);
  EXPECT_EQ(c.m_react, 10);
  EXPECT_EQ(c.GetNextLevelExp(), 1600);
  EXPECT_FALSE(c.CanLevelUp());
  // Reaching the threshold exactly is enough.
  c.m_exp = 1600;
  EXPECT_TRUE(c.CanLevelUp());
  c.m_level = kMaxLevel;
  EXPECT_FALSE(c.CanLevelUp());
}

TEST_F(Characters, WhichMagicsCanBeCast) {
  struct Case {
    const char* what;
    int32_t ball;  // a ball in place 0, 0 for none
    int32_t ballExp;
    int32_t magic;
    bool castable;
  };
  // 299 and 300 experience stand on either side of the fire ball's step to level 3, which is what
  // magic 2 asks for. In the last row the parts refer to each other, so the check has to end
  // without following the circle for ever.
  const Case cases[] = {
      {"a summon, without balls", 0, 0, 5, true},
      {"a missing magic", kFireBall, 1000, 99, false},
      {"plain, no ball", 0, 0, 1, false},
      {"plain, a ball of its element", kFireBall, 0, 1, true},
      {"plain, a ball of another element", kWaterBall, 0, 1, false},
      {"plain, the ball's level too low", kFireBall, 299, 2, false},
      {"plain, the ball's level reached", kFireBall, 300, 2, true},
      {"mixed, one part missing", kFireBall, 0, 4, false},
      {"mixed, the last of TotalMixed + 1 parts missing", kWaterBall, 0, 10, false},
      {"mixed, a part naming a missing magic", kWaterBall, 0, 9, false},
      {"mixed, an empty list", 0, 0, 6, true},
      {"mixed, parts naming each other", kFireBall, 0, 7, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharacter c;
    if (k.ball) {
      // A ball that finds a place belongs to the character from then on, so the test does not
      // delete it.
      auto* ball = new CMagicBall(k.ball);
      ball->GainExp(k.ballExp);
      ASSERT_EQ(c.AddMagicBall(ball), 0);
    }
    EXPECT_EQ(c.CanCastMagic(k.magic), k.castable);
  }
  // Both elements in two places: the mixture is castable.
  CCharacter both;
  // The return value is the place taken, so the second ball lands in place 1, the one that is
  // later switched off.
  ASSERT_EQ(both.AddMagicBall(new CMagicBall(kFireBall)), 0);
  ASSERT_EQ(both.AddMagicBall(new CMagicBall(kWaterBall)), 1);
  EXPECT_TRUE(both.CanCastMagic(4));
  // A ball beyond the places in use does not count.
  both.SetMagicBallSlots(1);
  EXPECT_FALSE(both.CanCastMagic(4));
  EXPECT_EQ(both.GetMagicBall(1), nullptr);
  // Lowering the number of places only hides the ball. It is still stored and comes back when the
  // number is raised again.
  both.SetMagicBallSlots(2);
  EXPECT_NE(both.GetMagicBall(1), nullptr);
}

TEST_F(Characters, BallPlacesFillFromTheFirstEmptyOne) {
  CCharacter c;
  EXPECT_EQ(c.GetMagicBallSlots(), kDefaultMagicBallSlots);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.AddMagicBall(new CMagicBall(kFireBall)), i);
  // This ball can live on the stack because it is refused: a return of -1 leaves ownership with
  // the caller.
  CMagicBall spare(kWaterBall);
  EXPECT_EQ(c.AddMagicBall(&spare), -1);  // full: the caller keeps it
  // Taking a ball empties its place and hands it to the caller. Adding it again fills the gap at
  // place 1, not the end, and gives ownership back.
  CMagicBall* taken = c.TakeMagicBall(1);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(c.GetUsedMagicBallSlots(), 3);
  EXPECT_EQ(c.AddMagicBall(taken), 1);
}

TEST_F(Characters, BallLevels) {
  CMagicBall fire(kFireBall);
  EXPECT_EQ(fire.GetLevel(), 1);
  // GainExp adds the experience and tells whether the level rose; 99 is one short of the first
  // threshold, 100.
  EXPECT_FALSE(fire.GainExp(99));
  EXPECT_TRUE(fire.GainExp(250));  // 349: past 100 and 300
  EXPECT_EQ(fire.GetLevel(), 3);
  // The battle's way: experience without a level check, and the results
  // screen never raises a ball past 3.
  fire.AddExp(1000);
  EXPECT_EQ(fire.GetLevel(), 3);
  // The total is now 349 + 1000 = 1349, enough for level 4. CanLevelUp still says no at level 3
  // while UpdateLevel goes on to 4, so one cannot stand in for the other.
  EXPECT_FALSE(fire.CanLevelUp());
  EXPECT_TRUE(fire.UpdateLevel());
  EXPECT_EQ(fire.GetLevel(), 4);
  EXPECT_FALSE(fire.UpdateLevel());
  CMagicBall water(kWaterBall);
  EXPECT_TRUE(water.CanLevelUp() == false);
  water.AddExp(50);
  EXPECT_TRUE(water.CanLevelUp());
  EXPECT_TRUE(water.GainExp(100000));
  EXPECT_EQ(water.GetLevel(), 2);  // the next threshold is -1
  EXPECT_FALSE(water.CanLevelUp());
  // A ball without a record has no thresholds, so it stays at level 1 whatever it gains.
  CMagicBall unknown(MakeItemId(ITEM_KIND_MAGIC_BALL, 40));
  EXPECT_FALSE(unknown.GainExp(100000));
  EXPECT_EQ(unknown.GetLevel(), 1);
  EXPECT_EQ(unknown.GetRecord(), nullptr);
  EXPECT_STREQ(fire.GetName(), "Fire");
}

TEST_F(Characters, BooksHoldEachMagicOnce) {
  CMagicBook book(7, kTome, 3);
  EXPECT_TRUE(book.WriteMagic(1));
  // A magic already in the book is refused even though two slots are still free.
  EXPECT_FALSE(book.WriteMagic(1));
  EXPECT_TRUE(book.WriteMagic(3));
  EXPECT_TRUE(book.WriteMagic(4));
  EXPECT_FALSE(book.WriteMagic(5));  // full
  EXPECT_EQ(book.GetUsedSlotCount(), 3);
  // Clearing slot 1 leaves a gap instead of moving magic 4 down. The next write goes into that
  // gap, which is why magic 5 turns up in slot 1.
  book.ClearSlot(1);
  EXPECT_EQ(book.FindMagic(3), -1);
  EXPECT_TRUE(book.WriteMagic(5));
  EXPECT_EQ(book.GetSlot(1), 5);
  // Slot 3 is one past the end of a book with three slots.
  EXPECT_EQ(book.GetSlot(3), -1);
  EXPECT_STREQ(book.GetName(), "Tome");
  // Setting the slot count empties the book, even when it grows from 3 to 5.
  book.SetSlotCount(5);
  EXPECT_EQ(book.GetSlotCount(), 5);
  EXPECT_EQ(book.GetUsedSlotCount(), 0);
}

// MapStep looks at the shared frame counter when it is called. Each worn item adds 1 HP if the
// counter is then a multiple of its own interval.
TEST_F(Characters, RegenerationHealsOnItsUpdates) {
  CCharacter c;
  c.m_maxHP = 10;
  c.m_hp = 5;
  ASSERT_EQ(c.Equip(EQUIP_ITEM1, MakeItemId(ITEM_KIND_THING, 182)), 1);  // every 32
  while (frame_tick_get() % 32 != 31) frame_tick_inc();
  c.MapStep();
  EXPECT_EQ(c.m_hp, 5);
  // The counter now stands at a multiple of 32. The loop above was needed because the counter is
  // global and its starting value is not known here.
  frame_tick_inc();
  c.MapStep();
  EXPECT_EQ(c.m_hp, 6);
  ASSERT_EQ(c.Equip(EQUIP_ITEM2, MakeItemId(ITEM_KIND_THING, 198)), 1);  // and every 16
  // 16 past a multiple of 32: only the second item heals, 6 + 1 = 7.
  for (int i = 0; i < 16; ++i) frame_tick_inc();
  c.MapStep();
  EXPECT_EQ(c.m_hp, 7);
  for (int i = 0; i < 16; ++i) frame_tick_inc();
  c.MapStep();  // both
  EXPECT_EQ(c.m_hp, 9);
  // Both items are due again, and 9 + 2 = 11 is cut to the maximum of 10.
  for (int i = 0; i < 32; ++i) frame_tick_inc();
  c.MapStep();
  EXPECT_EQ(c.m_hp, 10);  // never above the maximum
}

TEST_F(Characters, SaveRecordsRoundTrip) {
  CCharacter c;
  c.m_exp = 123;
  c.m_level = 4;
  c.m_class = 2;
  c.m_status = 0x10003;
  c.m_joinedBefore = 1;
  // Set before the mail goes on, so 66 + 50 = 116 is what gets saved.
  c.m_hp = c.m_maxHP = 66;
  c.SetMagicBallSlots(5);
  ASSERT_EQ(c.Equip(EQUIP_ARMOR, kMail), 1);
  auto* book = new CMagicBook(9, kTome, 3);
  book->WriteMagic(3);
  c.SetMagicBook(book);
  ASSERT_EQ(c.AddMagicBall(new CMagicBall(kFireBall)), 0);
  ASSERT_EQ(c.AddMagicBall(new CMagicBall(kWaterBall)), 1);
  c.TakeMagicBall(0);  // leaves place 0 empty
  std::vector<uint8_t> bytes = SaveOf(c);
  // The part every record has: 16 + 4 * 42 + 1 + 4 + 16 = 205 bytes. Everything after it depends
  // on the book and the balls.
  const size_t fixed = 16 + 4 * (11 + 22 + 7 + 2) + 1 + 4 + 16;
  // After the fixed part come a 4-byte book flag, the book with 16 bytes, three words and three
  // slots, one presence byte for each of six ball places, and the single ball: 205 + 4 + 40 + 6 +
  // 28 = 283. Six presence bytes are written although only five places are in use.
  ASSERT_EQ(bytes.size(), fixed + 4 + (16 + 12 + 12) + 6 + (16 + 12));
  EXPECT_EQ(U32At(bytes, fixed), 1);  // a book follows
  EXPECT_EQ(bytes[fixed + 4 + 40 + 0], 0);
  EXPECT_EQ(bytes[fixed + 4 + 40 + 1], 1);

  CCharacter d;
  std::strcpy(d.m_name, "Kept");
  ASSERT_TRUE(LoadFrom(d, bytes));
  // Saving the loaded character again compares all saved fields at once, including those not
  // checked one by one below.
  EXPECT_EQ(SaveOf(d), bytes);
  EXPECT_STREQ(d.m_name, "Kept");  // names are not saved
  EXPECT_EQ(d.m_level, 4);
  // Loading takes the maximum as it was saved. Adding the mail's bonus again would give 166.
  EXPECT_EQ(d.m_maxHP, 116);
  ASSERT_NE(d.GetMagicBook(), nullptr);
  EXPECT_EQ(d.GetMagicBook()->GetSlot(0), 3);
  EXPECT_EQ(d.GetMagicBall(0), nullptr);
  ASSERT_NE(d.GetMagicBall(1), nullptr);
  EXPECT_EQ(d.GetMagicBall(1)->GetId(), kWaterBall);

  // Values no character can have are refused.
  struct Bad {
    const char* what;
    size_t at;
    int32_t value;
  };
  // Each row overwrites one word of an otherwise valid record: the level is the second value, at
  // 16 + 4 = 20, the class is at 176, the number of ball places at 185 and the book flag at 205.
  const Bad bads[] = {
      {"level 0", 20, 0},
      {"level 100", 20, 100},
      {"class 6", 16 + 4 * 40, 6},
      {"seven ball places", 16 + 4 * 42 + 1, 7},
      {"a book flag of 2", fixed, 2},
  };
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.what);
    std::vector<uint8_t> bad = bytes;
    std::memcpy(bad.data() + b.at, &b.value, 4);
    CCharacter e;
    EXPECT_FALSE(LoadFrom(e, bad));
  }
  std::vector<uint8_t> bigBook = bytes;
  const int32_t slots = kMaxBookSlots + 1;
  // The slot count is the third word after the book's first 16 bytes, so it lies 16 + 8 = 24 bytes
  // into the book.
  std::memcpy(bigBook.data() + fixed + 4 + 24, &slots, 4);
  CCharacter e;
  EXPECT_FALSE(LoadFrom(e, bigBook));
  // The cuts fall inside the leading 16 bytes, right before the book flag, and on the last byte of
  // the ball.
  for (size_t cut : {size_t{10}, fixed, bytes.size() - 1}) {
    CCharacter f;
    EXPECT_FALSE(LoadFrom(f, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut))));
  }
}

}  // namespace
