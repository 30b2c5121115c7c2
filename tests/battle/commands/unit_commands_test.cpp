/*
 * Calls the battle's unit commands by number through CallI and CallRef and compares what they
 * return with the fields of the units behind them. A test places its units first, then asks
 * command 519 for a reference by unit number and passes that reference on to the other commands.
 * Much of the checking is about limits: an index, area or value out of range must leave the unit's
 * tables as they were.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "battle/core/battlefield.h"
#include "tests/battle/commands/commands_fixture.h"

namespace {
using commandstest::CallI;
using commandstest::CallRef;
using commandstest::CommandsFixture;

using UnitCommands = CommandsFixture;

TEST_F(UnitCommands, EffectSlotsRoundTrip) {
  AddMonster(3, 0);
  const uint32_t u = CallRef(519, {0});
  CBattleUnit* unit = g_battle->GetUnit(0);
  ASSERT_NE(unit, nullptr);
  struct Case {
    int32_t slot;
    int32_t read;      // what 754 gives after 753(slot, 10 + slot, 100 + slot)
    bool amountKept;   // slots 0-4 also take the amount
  };
  // 0x10000 has zero low 16 bits, so an index cut to 16 bits would land in slot 0; it has to be
  // refused as a whole number.
  const Case cases[] = {{0, 10, true},  {1, 11, true},  {2, 12, true},  {3, 13, true},
                        {4, 14, true},  {5, 15, false}, {6, 16, false}, {7, 17, false},
                        {8, 0, false},  {-1, 0, false}, {0x10000, 0, false}};
  for (const Case& c : cases) {
    // Taken anew for each case, since slots written by earlier cases keep their values.
    EffectSlot before[kEffectSlots];
    std::memcpy(before, unit->m_effects, sizeof before);
    CallI(753, {u, c.slot, 10 + c.slot, 100 + c.slot});
    EXPECT_EQ(CallI(754, {u, c.slot}), c.read) << c.slot;
    for (int32_t s = 0; s < kEffectSlots; ++s) {
      if (s == c.slot) {
        // Slot 3 takes amount 103, while slot 5 gets its timer 15 and keeps the amount it had.
        EXPECT_EQ(unit->m_effects[s].amount, c.amountKept ? 100 + s : before[s].amount) << s;
        continue;
      }
      EXPECT_EQ(unit->m_effects[s].timer, before[s].timer) << c.slot << " touched " << s;
      EXPECT_EQ(unit->m_effects[s].amount, before[s].amount) << c.slot << " touched " << s;
    }
  }
}

TEST_F(UnitCommands, IndexedTablesRefuseIndexesOutsideThem) {
  AddMonster(3, 0);
  AddMonster(4, 1);
  const uint32_t u = CallRef(519, {0});
  const uint32_t other = CallRef(519, {1});
  CBattleUnit* unit = g_battle->GetUnit(0);
  // 15 is the last index that takes a target.
  CallI(695, {u, 15, other});
  EXPECT_EQ(CallRef(697, {u, 15}), other);
  for (int32_t k : {16, -1, 0x7FFFFFFF}) {
    CallI(695, {u, k, other});
    EXPECT_EQ(CallRef(697, {u, k}), 0u);
  }
  // A refused index must not wrap or clamp into a lower entry either.
  for (int32_t k = 0; k < 15; ++k) EXPECT_EQ(unit->m_targets[k], 0u) << k;
  CallI(695, {u, 15, 0});
  EXPECT_EQ(CallRef(697, {u, 15}), 0u);
  // This is a count, not an index, so 16 is still accepted; 17 and -2 leave the 16 in place.
  CallI(694, {u, 16});
  EXPECT_EQ(CallI(696, {u}), 16);
  for (int32_t count : {17, -2}) {
    CallI(694, {u, count});
    EXPECT_EQ(CallI(696, {u}), 16);
  }
  const int32_t entries = unit->m_behaviourCount;
  CallI(763, {u, 11});
  CallI(763, {u, -1});
  EXPECT_EQ(unit->m_behaviourCount, entries);
  BehaviourEntry before[kBehaviourEntries];
  // The whole table is compared afterwards, so a write to a wrong entry shows as well as one to
  // the refused index.
  std::memcpy(before, unit->m_behaviour, sizeof before);
  CallI(764, {u, 10, 5, 1, 9, 2.0f, 3});
  CallI(764, {u, -1, 5, 1, 9, 2.0f, 3});
  EXPECT_EQ(std::memcmp(before, unit->m_behaviour, sizeof before), 0);
}

// A unit of size 2 on cells (4-5, 5-6): its own area, areas partly or
// wholly off the 20 x 20 field, and another unit's cell.
TEST_F(UnitCommands, CanStandOnItsOwnAreaAndNotOffTheField) {
  CBattleUnit* unit = AddMonster(3, 2);
  unit->m_width = unit->m_height = 2;
  unit->m_cellX = 4;
  unit->m_cellY = 5;
  // The area is marked with 2, the unit's own number, which is why these cells don't block it; the
  // cell at (10, 10) belongs to number 7.
  g_battle->m_field->FillArea(4, 5, 2, 2, 2);
  g_battle->m_field->FillArea(10, 10, 1, 1, 7);
  const uint32_t u = CallRef(519, {2});
  struct Case {
    int32_t x, y, w, h, stands;
  };
  // A size of 2 fits at 18, covering 18 and 19, but not at 19. An origin of 20 is refused even
  // with no size, and the huge width must not pass by overflowing when added to x.
  const Case cases[] = {{4, 5, 2, 2, 1},   {5, 6, 2, 2, 1},   {18, 18, 2, 2, 1}, {19, 18, 2, 2, 0},
                        {18, 19, 2, 2, 0}, {-1, 0, 1, 1, 0},  {0, 20, 1, 1, 0},  {20, 0, 0, 0, 0},
                        {0, 0, -1, 1, 0},  {0, 0, 0x7FFFFFFF, 1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(CallI(817, {u, c.x, c.y, c.w, c.h}), c.stands) << c.x << "," << c.y << " " << c.w;
  // Reading a cell off the field reports it free, so this answer alone doesn't tell whether a unit
  // may stand there; 817 checks the borders itself.
  EXPECT_EQ(CallI(816, {20, 3}), kFreeCell);
  EXPECT_EQ(CallI(816, {-1, 3}), kFreeCell);
  EXPECT_EQ(CallI(816, {10, 10}), 7);
  // From (9, 9) a 2 x 2 area reaches (10, 10), the other unit's cell.
  EXPECT_EQ(CallI(817, {u, 9, 9, 2, 2}), 0);
  EXPECT_EQ(CallI(817, {u, 4, 5, 2, 2}), 1);
}

// HP goes through the unit's own class: a monster stores what it is given,
// a party unit keeps to its character's limits.
TEST_F(UnitCommands, HpSetterGoesThroughTheUnitsClass) {
  AddMonster(3, 0);
  CPartyUnit* member = AddPartyUnit(4, 1, 0);
  const uint32_t monster = CallRef(519, {0});
  const uint32_t party = CallRef(519, {1});
  // No clamping here: even -3 is read back as it was given.
  for (int32_t hp : {5000, -3, 12}) {
    CallI(736, {monster, hp});
    EXPECT_EQ(CallI(739, {monster}), hp);
  }
  // The party unit's numbers are its character's.
  member->m_character->m_maxHP = 100;
  struct Case {
    int32_t given, kept;
  };
  // With a maximum of 100, 150 is cut to 100 and -3 raised to 0, and the kept value lands in the
  // character itself.
  for (const Case& c : {Case{150, 100}, Case{-3, 0}, Case{60, 60}}) {
    CallI(736, {party, c.given});
    EXPECT_EQ(CallI(739, {party}), c.kept) << c.given;
    EXPECT_EQ(member->m_character->m_hp, c.kept);
  }
}

TEST_F(UnitCommands, EquipmentIsMatchedBySequence) {
  AddMonster(3, 0);
  CPartyUnit* member = AddPartyUnit(4, 1, 0);
  ASSERT_EQ(member->m_character->Equip(EQUIP_HELMET, 0x20028), 1);
  const uint32_t monster = CallRef(519, {0});
  const uint32_t party = CallRef(519, {1});
  struct Case {
    int32_t item, worn;
  };
  // Only the low 16 bits are matched: 0x10028 counts as the worn 0x20028 because both end in
  // 0x0028. Numbers whose low half is 0 match nothing.
  for (const Case& c : {Case{0x20028, 1}, Case{0x10028, 1}, Case{0x20029, 0}, Case{0, 0},
                        Case{0x30000, 0}})
    EXPECT_EQ(CallI(833, {party, c.item}), c.worn) << std::hex << c.item;
  EXPECT_EQ(CallI(833, {monster, 0x20028}), 0);
  EXPECT_EQ(CallI(762, {monster}), 0);
  EXPECT_EQ(CallI(832, {monster}), 1);
}

}  // namespace
