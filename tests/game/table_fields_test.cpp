// Every key of every record set to a distinct value lands in its own field.
#include <cstdio>

#include "game/roles.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"
#include "tests/game/table_fixture.h"

namespace {

using Fields = TableFixture;

// Distinct values in key order, so a value in the wrong field shows.
template <class Record>
class FieldList {
 public:
  // Adds a number key with the next free value. The counter is shared with t(), so the values
  // follow the order of the calls: three texts take T101 to T103 and the number after them is 104.
  // Returns the list itself so that calls can be chained.
  FieldList& n(const std::string& key, std::function<int32_t(const Record&)> get) {
    numbers.push_back({key, next_++, std::move(get)});
    return *this;
  }
  // Adds a text key whose value is T and the next number, such as T101. That is short enough for
  // the text fields, which drop a text that doesn't fit.
  FieldList& t(const std::string& key, std::function<const char*(const Record&)> get) {
    texts.push_back({key, "T" + std::to_string(next_++), std::move(get)});
    return *this;
  }
  // Keys formed from a pattern with the numbers 1 to count, into array slots.
  FieldList& counted(const char* pattern, int count, std::function<int32_t(const Record&, int)> get) {
    // Keys count from 1 and slots from 0: DropItem%d with a count of 3 gives DropItem1 for slot 0
    // up to DropItem3 for slot 2.
    for (int i = 0; i < count; ++i) {
      // Room for 31 characters; a longer key would be cut by snprintf and then not be the key the
      // table reads.
      char key[32];
      snprintf(key, sizeof key, pattern, i + 1);
      // get and i are captured by value, because the getter is called long after this loop and its
      // parameters are gone.
      n(key, [get, i](const Record& r) { return get(r, i); });
    }
    return *this;
  }
  // Open to the tests, which append entries with a value of their own where a counted value would
  // not come back unchanged.
  std::vector<NumberField<Record>> numbers;
  std::vector<TextField<Record>> texts;

 private:
  // Starting at 101 keeps the values away from the 0 a missing key leaves and from the 1 that
  // flags use.
  int32_t next_ = 101;
};

// ATT is a field of its own beside ATT01 to ATT12, which fill Attack. With the counter ATT gets
// 105 and ATT01 gets 119, so mixing up the two would show.
TEST_F(Fields, Monster) {
  FieldList<MonsterRecord> f;
  f.t("Name", [](auto& r) { return r.Name; })
      .t("Model", [](auto& r) { return r.Model; })
      .t("ReadModel", [](auto& r) { return r.ReadModel; })
      .n("Level", [](auto& r) { return r.Level; })
      .n("ATT", [](auto& r) { return r.ATT; })
      .n("DEF", [](auto& r) { return r.DEF; })
      .n("MagicSprite", [](auto& r) { return r.MagicSprite; })
      .n("MagicDefense", [](auto& r) { return r.MagicDefense; })
      .n("React", [](auto& r) { return r.React; })
      .n("Exp", [](auto& r) { return r.Exp; })
      .n("MagicExp", [](auto& r) { return r.MagicExp; })
      .n("Money", [](auto& r) { return r.Money; })
      .counted("DropItem%d", 3, [](auto& r, int i) { return r.DropItem[i]; })
      .counted("DropRate%d", 3, [](auto& r, int i) { return r.DropRate[i]; })
      .counted("ATT%02d", 12, [](auto& r, int i) { return r.Attack[i]; })
      .counted("Status%02d", 10, [](auto& r, int i) { return r.Status[i]; })
      .n("Steal", [](auto& r) { return r.Steal; })
      .n("Size", [](auto& r) { return r.Size; })
      .n("Move", [](auto& r) { return r.Move; })
      .n("ScriptIndex", [](auto& r) { return r.ScriptIndex; });
  // HP and MP each fill two fields; Boss and Fly count only a 1.
  f.numbers.push_back({"HP", 500, [](auto& r) { return r.HP; }});
  f.numbers.push_back({"MP", 77, [](auto& r) { return r.MP; }});
  // Any other number reads as 0, so a value from the counter could not be checked here. The braces
  // widen the smaller field to the getter's int32_t.
  f.numbers.push_back({"Boss", 1, [](auto& r) { return int32_t{r.Boss}; }});
  f.numbers.push_back({"Fly", 1, [](auto& r) { return int32_t{r.Fly}; }});
  CMonsterTable t;
  // Writes all keys into one section with Sequence 7, loads it and compares each field. The
  // lambdas let the one check work with any table class.
  check_field_map<MonsterRecord>("MONSTER", f.numbers, f.texts, [&](const char* p) { return t.Load(p); },
                                 [&](int32_t s) { return t.Find(s); });
  // The table still holds the record of the check. The null test is needed again, since a fatal
  // failure inside check_field_map returns from that function but does not end this test.
  const MonsterRecord* r = t.Find(7);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->MaxHP, 500);
  EXPECT_EQ(r->MaxMP, 77);
}

// The list of keys and the list of members below run in parallel, one entry each for 17 number
// fields.
TEST_F(Fields, Weapon) {
  FieldList<WeaponRecord> f;
  f.t("Name", [](auto& r) { return r.Name; })
      .t("Note", [](auto& r) { return r.Note; })
      .t("Model", [](auto& r) { return r.Model; });
  const char* keys[] = {"Buy", "Sell", "Level", "Job", "Attrib", "Icon", "Attack", "Defense", "MagicAttack",
                        "MagicDefense", "React", "Status", "Special", "Type", "Mode", "Distance", "Range"};
  // Must have the same order and length as keys. A swapped pair fails the check for both keys,
  // because each has its own value.
  int32_t WeaponRecord::*members[] = {
      &WeaponRecord::Buy, &WeaponRecord::Sell, &WeaponRecord::Level, &WeaponRecord::Job,
      &WeaponRecord::Attrib, &WeaponRecord::Icon, &WeaponRecord::Attack, &WeaponRecord::Defense,
      &WeaponRecord::MagicAttack, &WeaponRecord::MagicDefense, &WeaponRecord::React, &WeaponRecord::Status,
      &WeaponRecord::Special, &WeaponRecord::Type, &WeaponRecord::Mode, &WeaponRecord::Distance,
      &WeaponRecord::Range};
  // The member pointer is copied into the getter, as members[i] can't be looked up later when the
  // loop has moved on. Buy comes after three texts and gets 104, Range as the last gets 120.
  for (size_t i = 0; i < std::size(keys); ++i) f.n(keys[i], [m = members[i]](auto& r) { return r.*m; });
  CWeaponTable t;
  check_field_map<WeaponRecord>("WEAPON", f.numbers, f.texts, [&](const char* p) { return t.Load(p); },
                                [&](int32_t s) { return t.Find(s); });
}

// Like the weapon, with two array groups added after the single numbers.
TEST_F(Fields, Thing) {
  FieldList<ThingRecord> f;
  f.t("Name", [](auto& r) { return r.Name; })
      .t("Note", [](auto& r) { return r.Note; })
      .t("Model1", [](auto& r) { return r.Model1; })
      .t("Model2", [](auto& r) { return r.Model2; });
  const char* keys[] = {"Buy", "Sell", "Level", "Job", "Attrib", "Icon", "Pos", "Attack", "Defense",
                        "MagicAttack", "MagicDefense", "React", "HP", "MP", "HPPercent", "MPPercent", "Key"};
  // Same order as keys; the loop takes its length from keys alone, so a member missing here would
  // make it read past the end.
  int32_t ThingRecord::*members[] = {
      &ThingRecord::Buy, &ThingRecord::Sell, &ThingRecord::Level, &ThingRecord::Job,
      &ThingRecord::Attrib, &ThingRecord::Icon, &ThingRecord::Pos, &ThingRecord::Attack,
      &ThingRecord::Defense, &ThingRecord::MagicAttack, &ThingRecord::MagicDefense, &ThingRecord::React,
      &ThingRecord::HP, &ThingRecord::MP, &ThingRecord::HPPercent, &ThingRecord::MPPercent, &ThingRecord::Key};
  for (size_t i = 0; i < std::size(keys); ++i) f.n(keys[i], [m = members[i]](auto& r) { return r.*m; });
  // After four texts and 17 numbers ATT01 gets 122 and STATUS01 gets 134. The status keys are in
  // capitals here, unlike those of the monster.
  f.counted("ATT%02d", 12, [](auto& r, int i) { return r.Att[i]; })
      .counted("STATUS%02d", 10, [](auto& r, int i) { return r.Status[i]; });
  CThingTable t;
  check_field_map<ThingRecord>("THING", f.numbers, f.texts, [&](const char* p) { return t.Load(p); },
                               [&](int32_t s) { return t.Find(s); });
}

// The chain covers the plain fields; the two keys of the Mixed list depend on each other and are
// added by hand.
TEST_F(Fields, Magic) {
  FieldList<MagicRecord> f;
  f.t("Name", [](auto& r) { return r.Name; })
      .t("Note", [](auto& r) { return r.Note; })
      .n("Level", [](auto& r) { return r.Level; })
      .n("Exp", [](auto& r) { return r.Exp; })
      .n("Script", [](auto& r) { return r.Script; })
      .n("Attrib", [](auto& r) { return r.Attrib; })
      .n("MP", [](auto& r) { return r.MP; })
      .n("Summon", [](auto& r) { return r.Summon; })
      .n("Mode", [](auto& r) { return r.Mode; })
      .n("Distance", [](auto& r) { return r.Distance; })
      .n("Range", [](auto& r) { return r.Range; })
      .n("Target", [](auto& r) { return r.Target; })
      .n("Power", [](auto& r) { return r.Power; });
  // TotalMixed is limited to 11, so a counted value would not come back. 0 stands for one
  // occurrence, which is the single Mixed key that follows and lands in slot 0.
  f.numbers.push_back({"TotalMixed", 0, [](auto& r) { return r.TotalMixed; }});
  f.numbers.push_back({"Mixed", 55, [](auto& r) { return r.Mixed[0]; }});
  CMagicTable t;
  check_field_map<MagicRecord>("MAGIC", f.numbers, f.texts, [&](const char* p) { return t.Load(p); },
                               [&](int32_t s) { return t.Find(s); });
}

// Three tables in turn, each in its own block with a new list, so the values start again at 101.
// Each check writes fields.ini anew.
TEST_F(Fields, ItemBallBook) {
  {
    FieldList<ItemRecord> f;
    f.t("Name", [](auto& r) { return r.Name; }).t("Note", [](auto& r) { return r.Note; });
    const char* keys[] = {"Buy", "Sell", "Icon", "HP", "MP", "HPPercent", "MPPercent", "Attrib", "Cure",
                          "Make", "Time", "Mode", "Distance", "Range", "Target", "Sort"};
    // 16 members in the order of keys. After the two texts Buy gets 103 and Sort, the last, 118.
    int32_t ItemRecord::*members[] = {
        &ItemRecord::Buy, &ItemRecord::Sell, &ItemRecord::Icon, &ItemRecord::HP, &ItemRecord::MP,
        &ItemRecord::HPPercent, &ItemRecord::MPPercent, &ItemRecord::Attrib, &ItemRecord::Cure,
        &ItemRecord::Make, &ItemRecord::Time, &ItemRecord::Mode, &ItemRecord::Distance, &ItemRecord::Range,
        &ItemRecord::Target, &ItemRecord::Sort};
    for (size_t i = 0; i < std::size(keys); ++i) f.n(keys[i], [m = members[i]](auto& r) { return r.*m; });
    CItemTable t;
    check_field_map<ItemRecord>("ITEM", f.numbers, f.texts, [&](const char* p) { return t.Load(p); },
                                [&](int32_t s) { return t.Find(s); });
  }
  {
    FieldList<MagicBallRecord> f;
    // Level and Level1 to Level4 are different keys: Level gets 106, while Level1 gets 108 and
    // must land in LevelStep[0].
    f.t("Name", [](auto& r) { return r.Name; })
        .t("Note", [](auto& r) { return r.Note; })
        .n("Buy", [](auto& r) { return r.Buy; })
        .n("Sell", [](auto& r) { return r.Sell; })
        .n("Icon", [](auto& r) { return r.Icon; })
        .n("Level", [](auto& r) { return r.Level; })
        .n("Attrib", [](auto& r) { return r.Attrib; })
        .counted("Level%d", 4, [](auto& r, int i) { return r.LevelStep[i]; });
    CMagicBallTable t;
    check_field_map<MagicBallRecord>("MAGICBALL", f.numbers, f.texts,
                                     [&](const char* p) { return t.Load(p); },
                                     [&](int32_t s) { return t.Find(s); });
  }
  {
    FieldList<MagicBookRecord> f;
    // The book has two texts and four numbers; Write is the last of them with 106.
    f.t("Name", [](auto& r) { return r.Name; })
        .t("Note", [](auto& r) { return r.Note; })
        .n("Buy", [](auto& r) { return r.Buy; })
        .n("Sell", [](auto& r) { return r.Sell; })
        .n("Icon", [](auto& r) { return r.Icon; })
        .n("Write", [](auto& r) { return r.Write; });
    CMagicBookTable t;
    check_field_map<MagicBookRecord>("MAGICBOOK", f.numbers, f.texts,
                                     [&](const char* p) { return t.Load(p); },
                                     [&](int32_t s) { return t.Find(s); });
  }
}

// Five small tables. Treasure, store and group have no text keys, so their list of texts stays
// empty and only the numbers are compared.
TEST_F(Fields, TreasureStoreGroupArea) {
  {
    FieldList<TreasureRecord> f;
    // Number1 and Number2 get 102 and 103, so swapped fields would be seen.
    f.n("Item", [](auto& r) { return r.Item; })
        .n("Number1", [](auto& r) { return r.Number1; })
        .n("Number2", [](auto& r) { return r.Number2; })
        .n("Level", [](auto& r) { return r.Level; });
    CTreasureTable t;
    check_field_map<TreasureRecord>("TREASURE", f.numbers, f.texts, [&](const char* p) { return t.Load(p); },
                                    [&](int32_t s) { return t.Find(s); });
  }
  {
    FieldList<StoreRecord> f;
    f.n("Boss", [](auto& r) { return r.Boss; }).n("Type", [](auto& r) { return r.Type; });
    // The count is limited to 32, so a value from the counter would be changed by the load. 0 fits
    // a section without ITEM lines.
    f.numbers.push_back({"TOTALITEM", 0, [](auto& r) { return r.TOTALITEM; }});
    CStoreTable t;
    check_field_map<StoreRecord>("STORE", f.numbers, f.texts, [&](const char* p) { return t.Load(p); },
                                 [&](int32_t s) { return t.Find(s); });
  }
  {
    FieldList<GroupRecord> f;
    // Mob1 gets 102 and belongs in slot 0, Mob3 gets 104 and belongs in slot 2.
    f.n("Rate", [](auto& r) { return r.Rate; }).counted("Mob%d", 3, [](auto& r, int i) { return r.Mob[i]; });
    CGroupTable t;
    check_field_map<GroupRecord>("GROUP", f.numbers, f.texts, [&](const char* p) { return t.Load(p); },
                                 [&](int32_t s) { return t.Find(s); });
  }
  {
    FieldList<AreaRecord> f;
    // The number takes 101, so Scene1 is T102 and Music T105; the scenes are separate fields, not
    // an array.
    f.n("Rate", [](auto& r) { return r.Rate; })
        .t("Scene1", [](auto& r) { return r.Scene1; })
        .t("Scene2", [](auto& r) { return r.Scene2; })
        .t("Scene3", [](auto& r) { return r.Scene3; })
        .t("Music", [](auto& r) { return r.Music; });
    // The value is set by hand and looked for in the first slot of the group list, whose element
    // type is widened to int32_t by the braces.
    f.numbers.push_back({"Group", 12, [](auto& r) { return int32_t{r.groups[0]}; }});
    CAreaTable t;
    check_field_map<AreaRecord>("AREA", f.numbers, f.texts, [&](const char* p) { return t.Load(p); },
                                [&](int32_t s) { return t.Find(s); });
  }
  {
    FieldList<RoleRecord> f;
    // Name is T101 and Message 102. The role is found by Sequence 7 like the records of the other
    // tables.
    f.t("Name", [](auto& r) { return r.Name; }).n("Message", [](auto& r) { return r.Message; });
    CRoleTable t;
    check_field_map<RoleRecord>("ROLE", f.numbers, f.texts, [&](const char* p) { return t.Load(p); },
                                [&](int32_t s) { return t.Find(s); });
  }
}

}  // namespace
