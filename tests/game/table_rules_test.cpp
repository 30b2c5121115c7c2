// The load rules every table shares, and each table's own parsing rules.
#include <new>
#include <string>

#include "game/accessors.h"
#include "engine/core/mem_exception.h"
#include "engine/ini/ini.h"
#include "game/roles.h"
#include "game/table_common.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"
#include "tests/game/table_fixture.h"

namespace {

using TableRules = TableFixture;

// A later section with the same Sequence starts from an empty record and takes the place of the
// first. Sword, 100 and 50 are all gone, and only the 200 of the second section is left.
TEST_F(TableRules, DuplicateSequenceReplacesTheWholeRecord) {
  write("w.ini", {"[WEAPON]", "Sequence = 3", "Name = Sword", "Buy = 100", "Sell = 50", "[WEAPON]",
                  "Sequence = 3", "Buy = 200"});
  CWeaponTable t;
  ASSERT_TRUE(t.Load("w.ini"));
  ASSERT_EQ(t.Count(), 1u);
  const WeaponRecord* r = t.Find(3);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Buy, 200);
  EXPECT_EQ(r->Sell, 0);  // the second section's default, not the first's value
  EXPECT_STREQ(r->Name, "");
}

// The file has sections with Sequence 0, with none and with 2. For monsters and roles 0 is a valid
// number, but a section without the key is still skipped: if it were read as 0, its name NoSeq
// would have replaced Zero.
TEST_F(TableRules, SequenceZeroOrMissingIsSkippedExceptForMonstersAndRoles) {
  // Writes the same three sections under another name into the same file, so load a table before
  // the next call.
  auto file = [&](const std::string& section) {
    write("z.ini", {"[" + section + "]", "Sequence = 0", "Name = Zero", "[" + section + "]", "Name = NoSeq",
                    "[" + section + "]", "Sequence = 2", "Name = Two"});
  };
  file("WEAPON");
  CWeaponTable w;
  ASSERT_TRUE(w.Load("z.ini"));
  EXPECT_EQ(w.Count(), 1u);
  EXPECT_EQ(w.Find(0), nullptr);
  file("ITEM");
  CItemTable i;
  ASSERT_TRUE(i.Load("z.ini"));
  EXPECT_EQ(i.Find(0), nullptr);
  file("MONSTER");
  CMonsterTable m;
  ASSERT_TRUE(m.Load("z.ini"));
  // Records 0 and 2; the section without a Sequence adds none.
  EXPECT_EQ(m.Count(), 2u);
  ASSERT_NE(m.Find(0), nullptr);
  EXPECT_STREQ(m.Find(0)->Name, "Zero");
  file("ROLE");
  CRoleTable r;
  ASSERT_TRUE(r.Load("z.ini"));
  ASSERT_NE(r.Find(0), nullptr);
  EXPECT_STREQ(r.Find(0)->Name, "Zero");
}

TEST_F(TableRules, TooLongTextsAreDroppedNotCut) {
  // A weapon's Name has room for 15 characters and the closing zero, so 16 is the first length
  // that is dropped.
  const std::string fifteen(15, 'a'), sixteen(16, 'b');
  // The same limit is tested for Model, where 31 characters fit and 32 do not. A dropped text
  // leaves the field empty and the record is still loaded.
  write("w.ini", {"[WEAPON]", "Sequence = 1", "Name = " + fifteen, "Model = " + std::string(31, 'm'), "[WEAPON]",
                  "Sequence = 2", "Name = " + sixteen, "Model = " + std::string(32, 'm')});
  CWeaponTable w;
  ASSERT_TRUE(w.Load("w.ini"));
  EXPECT_EQ(std::string(w.Find(1)->Name), fifteen);
  EXPECT_EQ(std::string(w.Find(1)->Model), std::string(31, 'm'));
  EXPECT_STREQ(w.Find(2)->Name, "");
  EXPECT_STREQ(w.Find(2)->Model, "");
  // One file may hold sections of several tables, and each table picks out its own. A monster's
  // Name takes more than a weapon's, 23 characters here, while a Model of 160 and a book's Note of
  // 64 are too long.
  write("m.ini", {"[MONSTER]", "Sequence = 1", "Model = " + std::string(160, 'm'), "Name = " + std::string(23, 'n'),
                  "[MAGICBOOK]", "Sequence = 1", "Note = " + std::string(64, 'x')});
  CMonsterTable m;
  ASSERT_TRUE(m.Load("m.ini"));
  EXPECT_STREQ(m.Find(1)->Model, "");
  EXPECT_EQ(std::string(m.Find(1)->Name), std::string(23, 'n'));
  CMagicBookTable b;
  ASSERT_TRUE(b.Load("m.ini"));
  EXPECT_STREQ(b.Find(1)->Note, "");
}

// An included file may give names with or without #define, and a name can stand wherever a number
// is expected. Sequence 0x10 makes this record number 16.
TEST_F(TableRules, NumbersTakeHexAndIncludedNames) {
  write("defs.h", {"#define BIG 0x40", "SMALL 3"});
  write("w.ini", {"#include defs.h", "[WEAPON]", "Sequence = 0x10", "Buy = BIG", "Sell = SMALL", "Job = -1"});
  CWeaponTable w;
  ASSERT_TRUE(w.Load("w.ini"));
  const WeaponRecord* r = w.Find(16);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Buy, 0x40);
  EXPECT_EQ(r->Sell, 3);
  EXPECT_EQ(r->Job, -1);
}

// A missing file gives code -3 with the table's own line and an empty table,
// also when the table held records before.
TEST_F(TableRules, MissingFileGivesItsCodeAndLineAndEmptiesTheTable) {
  // One section for each of the twelve tables, so every table loads exactly one record from the
  // same file.
  write("one.ini", {"[MONSTER]", "Sequence = 1", "[WEAPON]", "Sequence = 1", "[THING]", "Sequence = 1", "[ITEM]",
                    "Sequence = 1", "[GROUP]", "Sequence = 1", "[STORE]", "Sequence = 1", "[TREASURE]",
                    "Sequence = 1", "[MAGICBALL]", "Sequence = 1", "[AREA]", "Sequence = 1", "[MAGIC]",
                    "Sequence = 1", "[MAGICBOOK]", "Sequence = 1", "[ROLE]", "Sequence = 1"});
  // The tables have different types, so their Load and Count are wrapped in functions to run them
  // through one loop.
  struct Case {
    std::function<bool(const char*)> load;
    std::function<size_t()> count;
    // The line this table records for a file that can't be opened; no two tables of the same
    // module share one.
    int32_t line;
    const char* module;
  };
  CMonsterTable mo;
  CWeaponTable we;
  CThingTable th;
  CItemTable it;
  CGroupTable gr;
  CStoreTable st;
  CTreasureTable tr;
  CMagicBallTable mb;
  CAreaTable ar;
  CMagicTable ma;
  CMagicBookTable bk;
  CRoleTable ro;
// The lambdas refer to the table by reference, so the tables are declared before the cases and
// live as long as they do.
#define CASE(t, line, module) {[&](const char* p) { return t.Load(p); }, [&] { return t.Count(); }, line, module}
  const Case cases[] = {CASE(mo, 48, "Svdata"),   CASE(we, 273, "Svdata"),  CASE(th, 487, "Svdata"),
                        CASE(it, 732, "Svdata"),  CASE(gr, 982, "Svdata"),  CASE(st, 1125, "Svdata"),
                        CASE(tr, 1273, "Svdata"), CASE(mb, 1382, "Svdata"), CASE(ar, 1536, "Svdata"),
                        CASE(ma, 1846, "Svdata"), CASE(bk, 2037, "Svdata"), CASE(ro, 40, "Roles")};
#undef CASE
  for (const Case& c : cases) {
    // Fills the table first. Without this, the count of 0 after the failed load would prove
    // nothing.
    ASSERT_TRUE(c.load("one.ini"));
    ASSERT_EQ(c.count(), 1u);
    // Cleared after the good load, so the code, flag and line below come from the failing one.
    g_engineError = EngineError{};
    EXPECT_FALSE(c.load("setting\\missing.ini"));
    EXPECT_EQ(g_engineError.code, ERR_FILE_OPEN) << c.line;
    EXPECT_EQ(g_engineError.flag, 1);
    EXPECT_EQ(g_engineError.line, c.line);
    EXPECT_STREQ(g_engineError.file, c.module);
    EXPECT_EQ(c.count(), 0u) << c.line;
  }
  // These three are checked apart from the loop; the string table's Load also needs the name of
  // its section. The error is not reset in between, but each expected line is different, so an old
  // one can't pass.
  CLevelTable lv;
  EXPECT_FALSE(lv.Load("missing.ini"));
  EXPECT_EQ(g_engineError.line, 2174);
  CFixMessageTable fx;
  EXPECT_FALSE(fx.Load("missing.ini"));
  EXPECT_EQ(g_engineError.line, 2388);
  CStringTable sx;
  EXPECT_FALSE(sx.Load("missing.ini", "MISC"));
  EXPECT_EQ(g_engineError.line, 384);
  EXPECT_STREQ(g_engineError.file, "GameData");
}

// Every table reads its file through one handler that holds the open as
// well as the read: memory running out in either closes the file, undoes
// what was read and records code -1 at the table's line.
TEST_F(TableRules, MemoryRunningOutWhileTheFileIsOpenClosesItAndRecordsMinus1) {
  write("one.ini", {"[LEVEL]", "Player = 0"});
  // 11 is the line recorded when the file can't be opened and 22 the one for memory running out
  // while it is open.
  const tables::TableSource src{"LEVEL", 11, 22, "Here", false};
  // Both kinds of exception must be handled alike, the engine's own mem_exception and the
  // library's std::bad_alloc.
  for (const bool ours : {true, false}) {
    bool undone = false;
    g_engineError = EngineError{};
    EXPECT_FALSE(tables::read_open_file(
        "one.ini", src,
        [&] {
          // Finding the section shows that the file is open at the moment the exception is thrown.
          ASSERT_NE(ini_find_section("LEVEL"), -1);
          if (ours) throw mem_exception();
          throw std::bad_alloc();
        },
        [&] { undone = true; }));
    // The caller's undo step has run, so a table can drop a half-read content there.
    EXPECT_TRUE(undone);
    EXPECT_EQ(g_engineError.code, ERR_OUT_OF_MEMORY);
    EXPECT_EQ(g_engineError.line, 22);
    EXPECT_EQ(ini_find_section("LEVEL"), -1);  // closed
  }
  bool read = false;
  // When the open fails, the read step is not called at all and the other line, 11, is recorded.
  EXPECT_FALSE(tables::read_open_file("missing.ini", src, [&] { read = true; }, [] {}));
  EXPECT_FALSE(read);
  EXPECT_EQ(g_engineError.code, ERR_FILE_OPEN);
  EXPECT_EQ(g_engineError.line, 11);
  // After both kinds of failure the next read works as usual, so nothing stayed open or locked.
  EXPECT_TRUE(tables::read_open_file("one.ini", src, [&] { read = true; }, [] {}));
  EXPECT_TRUE(read);
}

// The flags are not "anything but zero": 2 and -1 both read as 0.
TEST_F(TableRules, MonsterBossAndFlyCountOnlyOne) {
  write("m.ini", {"[MONSTER]", "Sequence = 1", "Boss = 2", "Fly = 1", "[MONSTER]", "Sequence = 2", "Boss = 1",
                  "Fly = -1"});
  CMonsterTable m;
  ASSERT_TRUE(m.Load("m.ini"));
  EXPECT_EQ(m.Find(1)->Boss, 0);
  EXPECT_EQ(m.Find(1)->Fly, 1);
  EXPECT_EQ(m.Find(2)->Boss, 1);
  EXPECT_EQ(m.Find(2)->Fly, 0);
}

// TotalMixed is the highest slot rather than the count, so 2 reads three occurrences. Keys beyond
// that are ignored, and missing ones leave their slots 0.
TEST_F(TableRules, MixedOccurrencesFollowTotalMixedWithinTheirSlots) {
  std::vector<std::string> lines;
  // Adds one section whose Mixed values are 10, 11, 12 and so on, so slot n must hold 10 + n. An
  // empty total leaves the TotalMixed key out.
  auto magic = [&](int seq, const std::string& total, int mixedKeys) {
    lines.push_back("[MAGIC]");
    lines.push_back("Sequence = " + std::to_string(seq));
    if (!total.empty()) lines.push_back("TotalMixed = " + total);
    for (int i = 0; i < mixedKeys; ++i) lines.push_back("Mixed = " + std::to_string(10 + i));
  };
  magic(1, "2", 3);
  magic(2, "2", 2);
  magic(3, "20", 20);
  magic(4, "-1", 3);
  magic(5, "", 3);
  write("mg.ini", lines);
  CMagicTable t;
  ASSERT_TRUE(t.Load("mg.ini"));
  EXPECT_EQ(t.Find(1)->Mixed[2], 12);
  EXPECT_EQ(t.Find(1)->Mixed[3], 0);
  EXPECT_EQ(t.Find(2)->Mixed[1], 11);
  EXPECT_EQ(t.Find(2)->Mixed[2], 0);
  // 21 occurrences asked for: the 12 slots are filled and nothing beyond.
  EXPECT_EQ(t.Find(3)->TotalMixed, 11);
  // The twelfth and last slot holds 10 + 11 = 21.
  EXPECT_EQ(t.Find(3)->Mixed[11], 21);
  EXPECT_EQ(t.Find(3)->Power, 0);
  // -1 asks for no occurrence at all, so even slot 0 stays empty, unlike a TotalMixed of 0.
  EXPECT_EQ(t.Find(4)->Mixed[0], 0);
  EXPECT_EQ(t.Find(5)->Mixed[0], 10);  // TotalMixed 0: one occurrence
  EXPECT_EQ(t.Find(5)->Mixed[1], 0);
}

// A magic is at most one of the three kinds, and an unknown number is none of them.
TEST_F(TableRules, CombatPredicates) {
  write("p.ini", {"[MAGIC]", "Sequence = 1", "Attrib = 0x3", "[MAGIC]", "Sequence = 2", "Attrib = 0x1000",
                  "[MAGIC]", "Sequence = 3", "Summon = 1", "Attrib = 1", "[MAGIC]", "Sequence = 4", "Summon = 2",
                  "[WEAPON]", "Sequence = 1", "Special = 3", "[WEAPON]", "Sequence = 2", "Special = 2", "[THING]",
                  "Sequence = 1", "Pos = 0x60"});
  CMagicTable m;
  ASSERT_TRUE(m.Load("p.ini"));
  struct {
    int32_t seq;
    // Summon 1 decides first, whatever Attrib says. Otherwise 0x3 with two bits set is mixed,
    // while 0x1000 with one bit and an Attrib of 0 are plain. Summon 2 does not count as a summon.
    bool summon, mixed, plain;
  } cases[] = {{1, false, true, false}, {2, false, false, true}, {3, true, false, false},
               {4, false, false, true}, {99, false, false, false}};
  for (auto& c : cases) {
    EXPECT_EQ(m.IsSummon(c.seq), c.summon) << c.seq;
    EXPECT_EQ(m.IsMixed(c.seq), c.mixed) << c.seq;
    EXPECT_EQ(m.IsPlain(c.seq), c.plain) << c.seq;
  }
  CWeaponTable w;
  ASSERT_TRUE(w.Load("p.ini"));
  // Special 3 is the value for two hands. 2 is not, and neither is a weapon that does not exist.
  EXPECT_TRUE(w.IsTwoHanded(1));
  EXPECT_FALSE(w.IsTwoHanded(2));
  EXPECT_FALSE(w.IsTwoHanded(99));
  // Null means there is no such weapon, while an empty text means a weapon without a name. Callers
  // that print the name must tell the two apart.
  EXPECT_EQ(w.GetName(99), nullptr);
  EXPECT_STREQ(w.GetName(1), "");
  CThingTable th;
  ASSERT_TRUE(th.Load("p.ini"));
  EXPECT_EQ(th.GetSlotMask(1), 0x60);
  EXPECT_EQ(th.GetSlotMask(2), 0);
}

// The two numbers of an ITEM line are packed into one, kind * 65536 + sequence, and may be parted
// by blank, comma or tab. Their base follows the prefix, as 0x10 and 010 show.
TEST_F(TableRules, StoreGoodsAreKindAndSequencePairs) {
  std::vector<std::string> lines{"[STORE]", "Sequence = 1", "TOTALITEM = 3", "ITEM = 1 5", "ITEM = 3,0x10",
                                 "ITEM = 2\t7", "ITEM = 4 4", "[STORE]", "Sequence = 2", "TOTALITEM = 2",
                                 "ITEM = 1 010", "ITEM = 9", "[STORE]", "Sequence = 3", "TOTALITEM = 40"};
  for (int i = 0; i < 40; ++i) lines.push_back("ITEM = 1 " + std::to_string(i + 1));
  write("s.ini", lines);
  CStoreTable t;
  ASSERT_TRUE(t.Load("s.ini"));
  const StoreRecord* a = t.Find(1);
  // "1 5" gives 1 * 65536 + 5 = 65541.
  EXPECT_EQ(a->goods[0], 1 * 65536 + 5);
  EXPECT_EQ(a->goods[1], 3 * 65536 + 16);
  EXPECT_EQ(a->goods[2], 2 * 65536 + 7);
  EXPECT_EQ(a->goods[3], 0);  // beyond TOTALITEM
  const StoreRecord* b = t.Find(2);
  EXPECT_EQ(b->goods[0], 65536 + 8);  // 010 is octal
  EXPECT_EQ(b->goods[1], 0);          // one number names no item
  const StoreRecord* c = t.Find(3);
  // The store has 32 slots, so a TOTALITEM of 40 is itself lowered to 32 and code that loops up to
  // it stays within goods.
  EXPECT_EQ(c->TOTALITEM, 32);
  EXPECT_EQ(c->goods[31], 65536 + 32);
}

TEST_F(TableRules, TreasureGetters) {
  write("t.ini", {"[TREASURE]", "Sequence = 1", "Item = -1", "Number1 = 4", "Number2 = 5", "Level = 6"});
  CTreasureTable t;
  ASSERT_TRUE(t.Load("t.ini"));
  EXPECT_EQ(t.GetItem(1), -1);
  EXPECT_EQ(t.GetLevel(1), 6);
  // Start at 9, so that the zeros written for a missing record can be told from values left alone.
  int32_t a = 9, b = 9;
  EXPECT_EQ(t.GetNumbers(1, &a, &b), 1);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 5);
  a = b = 9;
  // For an unknown treasure the result is 0 and both numbers are still written, so the caller
  // needs no values of its own.
  EXPECT_EQ(t.GetNumbers(2, &a, &b), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(t.GetItem(2), 0);
}

// Mob1 to Mob3 name monsters by Sequence. The group adds up their levels through the monster
// table, so this file holds sections for both.
TEST_F(TableRules, GroupPositionsAndLevels) {
  write("g.ini", {"[MONSTER]", "Sequence = 1", "Level = 5", "[MONSTER]", "Sequence = 2", "Level = 8", "[GROUP]",
                  "Sequence = 1", "Mob1 = 1", "Mob2 = 2", "Mob3 = 77", "Pos1 = 1 2,0x10\t010", "Pos3 = -4",
                  "[GROUP]", "Sequence = 2", "Mob1 = 50"});
  CMonsterTable m;
  CGroupTable g;
  ASSERT_TRUE(m.Load("g.ini"));
  ASSERT_TRUE(g.Load("g.ini"));
  // The group table finds the levels through this global, so it must be set before SumLevels and
  // AverageLevel are called.
  g_monsterTable = &m;
  const GroupRecord* r = g.Find(1);
  // The four numbers of Pos1 use three separators and three bases: 0x10 is 16 and 010 is octal 8.
  // Places not given stay 0.
  EXPECT_EQ(r->Pos[0][0], 1);
  EXPECT_EQ(r->Pos[0][1], 2);
  EXPECT_EQ(r->Pos[0][2], 16);
  EXPECT_EQ(r->Pos[0][3], 8);
  EXPECT_EQ(r->Pos[0][4], 0);
  EXPECT_EQ(r->Pos[2][0], -4);
  EXPECT_EQ(g.SumLevels(1), 13);  // monster 77 does not exist and does not count
  // 13 divided by the two monsters found, rounded down. Counting the missing one would give 13 / 3
  // = 4.
  EXPECT_EQ(g.AverageLevel(1), 6);
  EXPECT_EQ(g.SumLevels(2), 0);
  // No monster was found here, so there is nothing to divide by and the result is 0.
  EXPECT_EQ(g.AverageLevel(2), 0);
  EXPECT_EQ(g.AverageLevel(9), 0);
  // The table is a local of this test, so the global must not keep pointing to it.
  g_monsterTable = nullptr;
}

// A row holds the experience first and then the gains, in the order of the getters below. Rows may
// be short, with the rest read as 0. Neither the section for player 6 nor the one without a Player
// may change player 0, whose level 5 stays at 100.
TEST_F(TableRules, LevelRows) {
  std::vector<std::string> lines{"[LEVEL]", "Player = 0", "Level05 = 100 20 10 3 2", "Level99 = 1,2,3,4,5,6,7,8,9",
                                 "Level01 = 0x10 5", "[LEVEL]", "Player = 6", "Level05 = 9", "[LEVEL]",
                                 "Level05 = 9"};
  write("l.ini", lines);
  CLevelTable t;
  ASSERT_TRUE(t.Load("l.ini"));
  EXPECT_EQ(t.GetExp(0, 5), 100);
  EXPECT_EQ(t.GetHPGain(0, 5), 20);
  EXPECT_EQ(t.GetMPGain(0, 5), 10);
  EXPECT_EQ(t.GetAttackGain(0, 5), 3);
  EXPECT_EQ(t.GetDefenseGain(0, 5), 2);
  EXPECT_EQ(t.GetMagicAttackGain(0, 5), 0);
  EXPECT_EQ(t.GetReactGain(0, 5), 0);
  // The gain for React is the eighth number of the row; the ninth must not be taken for it.
  EXPECT_EQ(t.GetReactGain(0, 99), 8);
  EXPECT_EQ(t.GetExp(0, 1), 0);  // decimal only: "0x10" is 0
  // The unreadable hex number still takes up its place, so 5 stays the second value.
  EXPECT_EQ(t.GetHPGain(0, 1), 5);
  EXPECT_EQ(t.GetExp(0, 4), 0);
  // Gives the experience of the row after the one asked for, here level 5. Level 99 has no next
  // row and gives 0.
  EXPECT_EQ(t.GetNextLevelExp(0, 4), 100);
  EXPECT_EQ(t.GetNextLevelExp(0, 99), 0);
  // A player or level outside the table gives 0 instead of reading a neighbouring row.
  EXPECT_EQ(t.GetExp(6, 0), 0);
  EXPECT_EQ(t.GetExp(0, 100), 0);
  EXPECT_EQ(t.GetExp(-1, 5), 0);
  EXPECT_EQ(t.GetExp(1, 5), 0);
}

// Apply goes through the entries of one event in file order and sets each role's message, so of 11
// and 12 for role 1 the later one stays. Role 99 does not exist and is passed over.
TEST_F(TableRules, FixMessagesMoveRolesOnInFileOrder) {
  write("r.ini", {"[ROLE]", "Sequence = 1", "Message = 10", "[ROLE]", "Sequence = 2", "Message = 20"});
  write("f.ini", {"[FIXMESSAGE]", "Event = 5", "Role = 1", "Message = 11", "[FIXMESSAGE]", "Event = 5", "Role = 1",
                  "Message = 12", "[FIXMESSAGE]", "Event = 5", "Role = 99", "Message = 13", "[FIXMESSAGE]",
                  "Role = 2", "Message = 21", "[FIXMESSAGE]", "Event = 6", "Role = 2", "Message = 22"});
  CRoleTable roles;
  ASSERT_TRUE(roles.Load("r.ini"));
  CFixMessageTable fixes;
  ASSERT_TRUE(fixes.Load("f.ini"));
  EXPECT_EQ(fixes.Entries().size(), 4u);  // the one without Event is ignored
  // Apply changes the roles through this global and needs it set first.
  g_roleTable = &roles;
  fixes.Apply(5);
  EXPECT_EQ(roles.Find(1)->Message, 12);
  // The entry for role 2 without an Event belongs to no event, so the message stays at 20.
  EXPECT_EQ(roles.Find(2)->Message, 20);
  fixes.Apply(6);
  EXPECT_EQ(roles.Find(2)->Message, 22);
  // Cleared because roles ends with this test.
  g_roleTable = nullptr;
}

// A text ends at the first blank, so "Two words" keeps just Two; the character 0x1e stands for a
// blank inside a text. Indexes below 0 or from Max upwards are dropped, and so is a line whose
// index is no number, which would otherwise replace text 0.
TEST_F(TableRules, StringTableIndexesTextsAndBlanks) {
  const std::string rs(1, '\x1e');
  write("s.ini", {"[MISC]", "Max = 4", "String = 0 Hello" + rs + "World", "String = 1 Two words",
                  "String = 3,Last", "String = 4 TooFar", "String = -1 Negative", "String = 2",
                  "String = x NoIndex", "[OTHER]", "Max = 2", "String = 0 Other"});
  CStringTable t;
  ASSERT_TRUE(t.Load("s.ini", "MISC"));
  // The count is Max, not the number of texts present: index 2 lies within it but has no text and
  // gives null.
  EXPECT_EQ(t.Count(), 4);
  EXPECT_STREQ(t.Get(0), "Hello World");
  EXPECT_STREQ(t.Get(1), "Two");
  EXPECT_EQ(t.Get(2), nullptr);
  EXPECT_STREQ(t.Get(3), "Last");
  EXPECT_EQ(t.Get(4), nullptr);
  EXPECT_EQ(t.Get(-1), nullptr);
  // GetString reads through this global and turns each kind of missing text, and a missing table,
  // into an empty one.
  g_stringTable = &t;
  EXPECT_STREQ(GetString(2), "");  // never null for a formatter
  EXPECT_STREQ(GetString(100), "");
  EXPECT_STREQ(GetString(0), "Hello World");
  g_stringTable = nullptr;
  EXPECT_STREQ(GetString(0), "");

  write("e.ini", {"[MISC]", "String = 0 NoMax", "[X]"});
  // The same table is loaded again and drops its old texts. Without Max there is room for none, so
  // even text 0 is left out.
  ASSERT_TRUE(t.Load("e.ini", "MISC"));
  EXPECT_EQ(t.Count(), 0);
  // A section that is not in the file is no failure, unlike a missing file; the table is just
  // empty.
  ASSERT_TRUE(t.Load("e.ini", "NOSUCH"));
  EXPECT_EQ(t.Count(), 0);
  // A huge Max is lowered to kStringTableMax instead of being allocated, and index 65535 still
  // lies within that limit.
  write("big.ini", {"[MISC]", "Max = 2000000000", "String = 70000 Far", "String = 65535 Edge"});
  ASSERT_TRUE(t.Load("big.ini", "MISC"));
  EXPECT_EQ(t.Count(), kStringTableMax);
  EXPECT_STREQ(t.Get(65535), "Edge");
}

}  // namespace
