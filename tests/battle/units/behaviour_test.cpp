/*
 * Checks how a monster picks its action from a weighted list of behaviour entries. ChooseAction
 * draws among the entries in use, looks for a target and either acts from where the unit stands or
 * starts a walk. An entry that finds no target is switched off in the unit itself, and when none
 * is left the unit falls back to action 1000, walking toward an opponent if there is one. The
 * tests set the entries as a script would and then read the action code, the targets and the walk.
 */
#include <gtest/gtest.h>

#include "tests/battle/units/units_fixture.h"

namespace {
using unittest::UnitFixture;

class BehaviourTest : public UnitFixture {
 protected:
  void SetUp() override {
    UnitFixture::SetUp();
    if (HasFatalFailure()) return;
    Monsters({"[MONSTER]", "Sequence = 8", "Size = 1", "Move = 2", "[MONSTER]", "Sequence = 9",
              "Size = 1", "Move = 0"});
  }
  // A monster in its turn at a cell.
  CBattleUnit* Actor(int32_t type, int32_t unitNumber, int32_t x, int32_t y, bool enemy = true) {
    // The cell is set before the turn starts. Tests that add bystanders clear their m_acting
    // afterwards, so that only the choosing unit is in its turn.
    CBattleUnit* u = Monster(type, unitNumber, enemy);
    u->PlaceAt(x, y);
    u->StartTurn();
    return u;
  }
};

TEST_F(BehaviourTest, EntriesAreChosenByWeight) {
  CBattleUnit* u = Actor(8, 0, 5, 5);
  u->SetBehaviourCount(2);
  // The arguments after the index are action code, kind of target, weight, range and extra. Kind 5
  // makes the unit its own target, so these entries can be carried out without anyone else on the
  // field.
  u->SetBehaviour(0, 10, 5, 1, 1.0f, 0);
  u->SetBehaviour(1, 20, 5, 1, 1.0f, 0);
  battle_srand(12345);
  int tens = 0;
  for (int i = 0; i < 2000; ++i) {
    u->m_turnState = 0;
    u->ChooseAction();
    ASSERT_TRUE(u->m_actionCode == 10 || u->m_actionCode == 20);
    tens += u->m_actionCode == 10;
    ASSERT_EQ(u->m_turnState, 1);
    ASSERT_EQ(u->m_targetCount, 1);
    ASSERT_EQ(u->GetTarget(0), u);
  }
  // Equal weights give about 1000 tens in 2000 draws, with a standard deviation near 22, so a
  // margin of 100 is wide. The fixed seed makes the result repeatable.
  EXPECT_GT(tens, 900);
  EXPECT_LT(tens, 1100);

  // A switched-off entry is never chosen, whatever its weight.
  u->SetBehaviour(0, -1, 5, 1000, 1.0f, 0);
  for (int i = 0; i < 50; ++i) {
    u->ChooseAction();
    ASSERT_EQ(u->m_actionCode, 20);
  }
}

TEST_F(BehaviourTest, EntriesThatCannotBeCarriedOutAreSwitchedOffForTheFallback) {
  CBattleUnit* u = Actor(8, 0, 5, 5);
  u->SetBehaviourCount(3);
  u->SetBehaviour(0, 10, 3, 1, 1.0f, 0);
  u->SetBehaviour(1, 20, 3, 3, 1.0f, 0);
  u->SetBehaviour(2, 30, 7, 2, 1.0f, 0);
  // One call goes through all three entries, switching each off when it finds nobody to aim at,
  // and only then falls back.
  u->ChooseAction();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(u->m_behaviour[i].actionCode, -1) << i;
  // Alone on the field: the fallback walks nowhere.
  EXPECT_EQ(u->m_actionCode, 1000);
  EXPECT_EQ(u->m_turnState, 1);
  EXPECT_EQ(u->m_walking, 0);

  u->SetBehaviourCount(0);
  // Set to another value first, so the 1000 below must come from the new call.
  u->m_actionCode = 5;
  u->ChooseAction();
  EXPECT_EQ(u->m_actionCode, 1000);
}

TEST_F(BehaviourTest, EntryIndexesAndCountsFromScriptsAreBounded) {
  CBattleUnit* u = Actor(8, 0, 5, 5);
  u->SetBehaviourCount(11);
  EXPECT_EQ(u->m_behaviourCount, kBehaviourEntries);
  u->SetBehaviourCount(-3);
  EXPECT_EQ(u->m_behaviourCount, 0);
  u->SetBehaviour(10, 77, 5, 1, 1, 0);
  u->SetBehaviour(-1, 77, 5, 1, 1, 0);
  for (const BehaviourEntry& e : u->m_behaviour) EXPECT_NE(e.actionCode, 77);
  u->SetBehaviour(9, 77, 5, 1, 2.5f, 4);
  EXPECT_EQ(u->m_behaviour[9].actionCode, 77);
  EXPECT_FLOAT_EQ(u->m_behaviour[9].range, 2.5f);
  EXPECT_EQ(u->m_behaviour[9].extra, 4);
  // Target indexes too.
  u->SetTarget(kUnitTargets, u);
  u->SetTarget(-1, u);
  EXPECT_EQ(u->GetTarget(kUnitTargets), nullptr);
  EXPECT_EQ(u->GetTarget(-1), nullptr);
  // A count of 10 with only the last entry in use reaches it.
  u->SetBehaviourCount(10);
  for (int i = 0; i < 9; ++i) u->SetBehaviour(i, -1, 5, 1, 1, 0);
  u->ChooseAction();
  EXPECT_EQ(u->m_actionCode, 77);
}

TEST_F(BehaviourTest, AMonsterNextToItsTargetActsWhereItStands) {
  CBattleUnit* u = Actor(9, 0, 5, 5);
  CBattleUnit* hero = Actor(8, 1, 5, 6, false);
  hero->m_acting = 0;
  u->SetBehaviourCount(1);
  u->SetBehaviour(0, 10, 0, 1, 1.0f, 0);
  u->ChooseAction();
  EXPECT_EQ(u->m_actionCode, 10);
  EXPECT_EQ(u->m_turnState, 1);
  EXPECT_EQ(u->GetTarget(0), hero);
  EXPECT_EQ(u->m_targetCount, 1);
  EXPECT_EQ(u->m_targetCellX, 5);
  EXPECT_EQ(u->m_targetCellY, 6);
  EXPECT_EQ(u->m_walking, 0);
  EXPECT_EQ(u->m_cellX, 5);
}

TEST_F(BehaviourTest, EnamorPicksItsOwnSideButTheFallbackStillWalksTowardTheOpponent) {
  CBattleUnit* u = Actor(8, 0, 5, 5);
  CBattleUnit* friendly = Actor(8, 1, 5, 7);
  CBattleUnit* hero = Actor(8, 2, 12, 5, false);
  friendly->m_acting = hero->m_acting = 0;
  u->AddStatus(STATUS_ENAMOR);
  u->SetBehaviourCount(1);
  u->SetBehaviour(0, 10, 0, 1, 1.0f, 0);
  u->ChooseAction();
  EXPECT_EQ(u->m_actionCode, 10);
  EXPECT_EQ(u->GetTarget(0), friendly);
  EXPECT_EQ(u->m_walking, 1);

  // Out of entries: toward the hero, two cells (Move 2) nearer.
  CBattleUnit* v = Actor(8, 3, 5, 12);
  v->AddStatus(STATUS_ENAMOR);
  v->SetBehaviourCount(0);
  v->ChooseAction();
  EXPECT_EQ(v->m_actionCode, 1000);
  ASSERT_EQ(v->m_walking, 1);
  // Two cells take 22 updates; a walk that never ends is a failure, not a hang.
  for (int i = 0; i < 200 && v->m_walking; ++i) v->Update();
  ASSERT_EQ(v->m_walking, 0);
  // The reachable cell nearest the hero at (12, 5) within two cells of (5, 12).
  EXPECT_EQ(v->m_cellX, 6);
  EXPECT_EQ(v->m_cellY, 11);
}

}  // namespace
