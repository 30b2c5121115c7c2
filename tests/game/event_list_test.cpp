/*
 * Checks a list of event records that is searched by kind, and a table that loads such lists from
 * a block of bytes. FindFirst starts a walk over one kind and FindNext continues it, with a
 * separate cursor for each kind. The Block helper builds the input for the table: a list count,
 * then for each list its id, type and record count, followed by seven words per record.
 */
#include "game/event_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Block {
  std::vector<uint8_t> bytes;
  // Writes the lowest byte first whatever the host's byte order. The value is made unsigned before
  // shifting, so negative numbers come out as their two's complement bytes.
  void Word(int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  void List(int32_t id, int32_t type, const std::vector<EventRecord>& records) {
    Word(id);
    Word(type);
    Word(static_cast<int32_t>(records.size()));
    for (const EventRecord& r : records) {
      Word(r.kind);
      Word(r.number);
      for (int32_t a : r.args) Word(a);
    }
  }
};

// Repeats the number as the first argument, so a test can see that the arguments came along with
// their own record.
EventRecord Rec(int32_t kind, int32_t number) { return {kind, number, {number, 2, 3, 4, 5}}; }

TEST(EventListTest, WalksOfDifferentKindsInterleave) {
  CEventList list;
  list.Add(Rec(3, 10));
  list.Add(Rec(2, 20));
  list.Add(Rec(3, 30));
  const EventRecord* a = list.FindFirst(3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->number, 10);
  const EventRecord* b = list.FindFirst(2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->number, 20);
  // Reaching the end for kind 2 leaves the walk over kind 3 where it was.
  EXPECT_EQ(list.FindNext(2), nullptr);
  const EventRecord* c = list.FindNext(3);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->number, 30);
  EXPECT_EQ(list.FindNext(3), nullptr);
  EXPECT_EQ(list.FindNext(3), nullptr);  // the cursor stays at the end
  EXPECT_EQ(list.FindFirst(3)->number, 10);  // a new walk restarts
  EXPECT_EQ(list.FindFirst(5), nullptr);
  EXPECT_EQ(list.FindFirst(16), nullptr);
  EXPECT_EQ(list.FindFirst(-1), nullptr);
}

TEST(EventListTest, DeserializeKeepsTheLastListOfAnId) {
  Block b;
  b.Word(3);
  b.List(0, 0, {Rec(5, 1), Rec(5, 2)});
  b.List(7, 3, {Rec(3, 8)});
  // Same id as the list before: it replaces that list and is not joined to it, so two lists
  // remain, and list 7 has type 4 and two records.
  b.List(7, 4, {Rec(2, 9), Rec(3, 11)});
  CEventTable table;
  ASSERT_TRUE(table.Deserialize(b.bytes.data(), b.bytes.size()));
  EXPECT_EQ(table.Count(), 2u);
  CEventList* stage = table.Find(0);
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->FindFirst(5)->number, 1);
  EXPECT_EQ(stage->FindNext(5)->number, 2);
  CEventList* region = table.Find(7);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->GetType(), 4);
  EXPECT_EQ(region->GetId(), 7);
  ASSERT_EQ(region->Count(), 2u);
  EXPECT_EQ(region->FindFirst(3)->number, 11);
  EXPECT_EQ(region->Record(0).args[0], 9);
  EXPECT_EQ(region->Record(0).args[4], 5);
  EXPECT_EQ(table.Find(8), nullptr);

  // A block of zero lists is valid, and loading it drops what the table held before.
  Block empty;
  empty.Word(0);
  ASSERT_TRUE(table.Deserialize(empty.bytes.data(), empty.bytes.size()));
  EXPECT_EQ(table.Count(), 0u);
}

TEST(EventListTest, BlocksWhoseCountsDoNotFitAreRefusedWhole) {
  Block good;
  good.Word(2);
  good.List(1, 0, {Rec(3, 8)});
  good.List(2, 0, {Rec(3, 9), Rec(2, 1)});
  struct Case {
    const char* what;
    size_t cut;       // bytes kept (0: all)
    size_t at;        // word to change (0: none)
    // Offsets count words from 1 so that 0 can mean no change: 3 + 1 is word 3, the first list's
    // record count. The first list ends at byte 4 + 12 + 28 = 44, so a cut at 50 falls inside the
    // second head, which runs to 56.
    int32_t value;
  } cases[] = {
      {"empty", 3, 0, 0},
      {"cut in a list head", 50, 0, 0},
      {"cut in a record", good.bytes.size() - 1, 0, 0},
      {"list count too large", 0, 0 + 1, 1000000},
      {"negative list count", 0, 0 + 1, -1},
      {"record count too large", 0, 3 + 1, 0x7FFFFFFF},
      {"negative record count", 0, 3 + 1, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good.bytes;
    if (c.cut) bytes.resize(c.cut);
    if (c.at) {
      size_t o = (c.at - 1) * 4;
      for (int i = 0; i < 4; ++i) bytes[o + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> (8 * i));
    }
    CEventTable table;
    EXPECT_FALSE(table.Deserialize(bytes.data(), bytes.size()));
    // Some rows damage only the second list, yet the intact first one must not stay in the table
    // either.
    EXPECT_EQ(table.Count(), 0u);
  }
}

}  // namespace
