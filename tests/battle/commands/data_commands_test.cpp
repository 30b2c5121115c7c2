/*
 * Checks the commands that read magic books, magic and item records, and the party's inventory.
 * The fixture loads one magic and one item record, and each test compares what the commands return
 * with those values or with changes it made to the party. Unknown ids and indexes out of range are
 * tried beside the good ones, because scripts get a fixed value back for them.
 */
#include <gtest/gtest.h>

#include "game/magic.h"
#include "tests/battle/commands/commands_fixture.h"

namespace {
using commandstest::Call;
using commandstest::CallI;
using commandstest::CallRef;
using commandstest::CallS;
using commandstest::CommandsFixture;

using DataCommands = CommandsFixture;

TEST_F(DataCommands, BookCommandsWithAndWithoutABook) {
  CPartyUnit* member = AddPartyUnit(3, 0, 1);
  AddMonster(4, 1);
  const uint32_t party = CallRef(519, {0});
  const uint32_t monster = CallRef(519, {1});
  // A party member without a book and a monster answer alike: 0 places, and -1 for any place
  // asked.
  for (uint32_t u : {party, monster}) {
    EXPECT_EQ(CallI(784, {u}), 0);
    EXPECT_EQ(CallI(785, {u, 0}), -1);
  }
  auto* book = new CMagicBook(1, 0x50002, 4);
  ASSERT_TRUE(book->WriteMagic(3));
  member->m_character->SetMagicBook(book);
  EXPECT_EQ(CallI(784, {party}), 4);
  struct Case {
    int32_t k, magic;
  };
  // The book has 4 places. Magic 3 went into place 0, places 1 and 3 are empty and give 0, and 4
  // and -1 lie outside and give -1.
  for (const Case& c : {Case{0, 3}, Case{1, 0}, Case{3, 0}, Case{4, -1}, Case{-1, -1}})
    EXPECT_EQ(CallI(785, {party, c.k}), c.magic) << c.k;
}

TEST_F(DataCommands, MagicAndItemRecordsAndMissingOnes) {
  struct Case {
    int32_t command, id, value;
  };
  // Item ids carry the record's Sequence in the low half: 0x30004 finds item 4, while 0x30063 asks
  // for 99, which is not loaded. Magic ids are the plain Sequence.
  const Case cases[] = {
      {786, 3, 7},        {787, 3, 40},       {788, 3, 5},        {786, 99, 0},
      {787, 99, 0},       {788, 0, 0},        {802, 0x30004, 30}, {803, 0x30004, 5},
      {804, 0x30004, 10}, {805, 0x30004, 20}, {806, 0x30004, 64}, {807, 0x30004, 2},
      {811, 0x30004, 3},  {802, 0x30063, 0},  {806, 0x30063, 0},  {811, 0x30063, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CallI(c.command, {c.id}), c.value) << c.command << " " << c.id;
  EXPECT_EQ(CallS(809, {0x30004}), "Potion");
  for (int32_t missing : {0, 0x30063, -1}) {
    const ScriptResult r = Call(809, {missing});
    // A missing item gives an empty text, not a null one.
    ASSERT_NE(r.text, nullptr);
    EXPECT_STREQ(r.text, "");
  }
}

TEST_F(DataCommands, TheInventoryChangesThroughTheParty) {
  EXPECT_EQ(CallI(800), 0);
  CallI(810, {0x30004});
  CallI(810, {0x30004});
  CallI(810, {0x30063});  // no such item
  EXPECT_EQ(CallI(800), 1);
  EXPECT_EQ(CallI(801, {0}), 0x30004);
  // Adding the same item twice makes one entry with a count of 2, so it takes two removals below
  // to empty the list.
  EXPECT_EQ(party_->GetItemCountAt(0), 2);
  for (int32_t k : {1, -1, 512}) EXPECT_EQ(CallI(801, {k}), 0);
  CallI(808, {0x30004});
  CallI(808, {0x30004});
  EXPECT_EQ(CallI(800), 0);
}

}  // namespace
