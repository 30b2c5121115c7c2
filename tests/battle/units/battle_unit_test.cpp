/*
 * Checks one battle unit at a time, mostly monsters built from the table written in SetUp. A test
 * creates a unit, writes its fields or battle state directly, runs Update by hand, and reads the
 * result back from the unit, the battle, the field or the script threads. Update drives nearly
 * everything here: it fills the gauge, notices ended scripts, moves walks and runs the fade. Units
 * share g_battle with its turn ring, active unit, field and loot, so a test that fills the ring or
 * sets the active unit changes what later updates do.
 */
#include <gtest/gtest.h>

#include <climits>

#include "engine/script/script_sched.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_node.h"
#include "tests/battle/units/units_fixture.h"

namespace {
using unittest::Notes;
using unittest::UnitFixture;

// Item ids of the drops (kind 3, an ITEM).
constexpr int32_t kHerb = 0x30001, kTonic = 0x30002, kElixir = 0x30003;

// The table holds three records: type 7 with nearly every key, type 8 with rewards and drops, and
// type 10 with a model list. The numbers in the two tables of type 7 run on from 11 and from 21,
// so an entry read into the wrong slot shows up as a wrong value.
class UnitTest : public UnitFixture {
 protected:
  void SetUp() override {
    UnitFixture::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the monster table would be written into a half-built fixture.
    if (HasFatalFailure()) return;
    Monsters({"[MONSTER]", "Sequence = 7", "Name = Imp", "Level = 3", "HP = 120", "MP = 30",
              "ATT = 40", "DEF = 30", "MagicSprite = 20", "MagicDefense = 10", "React = 5",
              "Move = 3", "Exp = 50", "Money = 25", "Status01 = 11", "Status02 = 12",
              "Status03 = 13", "Status04 = 14", "Status05 = 15", "Status06 = 16", "Status07 = 17",
              "Status08 = 18", "Status09 = 19", "Status10 = 20", "ATT01 = 21", "ATT02 = 22",
              "ATT03 = 23", "ATT04 = 24", "ATT05 = 25", "ATT06 = 26", "ATT07 = 27", "ATT08 = 28",
              "ATT09 = 29", "ATT10 = 30", "ATT11 = 31", "ATT12 = 32", "Steal = 5", "Size = 2",
              "Boss = 1", "Fly = 1", "ScriptIndex = 9",
              // Drops: always, never, never.
              "[MONSTER]", "Sequence = 8", "Exp = 40", "Money = 15", "Size = 1",
              "DropItem1 = " + std::to_string(kHerb), "DropRate1 = 100",
              "DropItem2 = " + std::to_string(kTonic), "DropRate2 = 0",
              "DropItem3 = " + std::to_string(kElixir), "DropRate3 = -5",
              // A model list (no files behind it) and a translucent type.
              "[MONSTER]", "Sequence = 10", "Size = 2", "Model = wisp.x, wisp_walk.x"});
  }
  // A unit on no table row: no model, all numbers 0.
  CBattleUnit* Bare(int32_t unitNumber = 0) { return Monster(999, unitNumber); }
};

TEST_F(UnitTest, AMonsterTakesItsNumbersFromItsRecord) {
  // The start of the gauge is random. Drawing once from seed 5 and then seeding again with 5
  // predicts it, which holds only while the gauge is the first number a new monster draws. An
  // extra draw ahead of it in the unit's construction would break this test.
  battle_srand(5);
  const int32_t start = battle_rand() % kActionPointMax;
  battle_srand(5);
  CBattleUnit* u = Monster(7, 2);
  EXPECT_STREQ(u->GetName(), "Imp");
  EXPECT_EQ(u->GetLevel(), 3);
  EXPECT_EQ(u->GetExp(), 50);
  EXPECT_EQ(u->GetMoney(), 25);
  EXPECT_EQ(u->GetHP(), 120);
  EXPECT_EQ(u->GetMaxHP(), 120);
  EXPECT_EQ(u->GetMaxMP(), 30);
  EXPECT_EQ(u->GetAttack(), 40);
  EXPECT_EQ(u->GetDefense(), 30);
  EXPECT_EQ(u->GetMagicAttack(), 20);
  EXPECT_EQ(u->GetMagicDefense(), 10);
  EXPECT_EQ(u->GetReact(), 5);
  EXPECT_EQ(u->m_move, 3);
  EXPECT_EQ(u->m_steal, 5);
  EXPECT_EQ(u->m_scriptIndex, 9);
  EXPECT_EQ(u->m_width, 2);
  EXPECT_EQ(u->m_height, 2);
  EXPECT_EQ(u->m_actionPoints, start);
  EXPECT_EQ(u->m_flags & (UNIT_BOSS | UNIT_FLYING), UNIT_BOSS | UNIT_FLYING);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(u->m_resistances[i], 11 + i);
  // The record gives Status10 = 20 and ATT12 = 32, yet the last slot of each table stays 0: nine
  // resistances and eleven attributes are taken from a record.
  EXPECT_EQ(u->m_resistances[9], 0);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(u->m_attributes[i], 21 + i);
  EXPECT_EQ(u->m_attributes[11], 0);
  // No model: the bounds of a standing figure; hidden until faded in.
  EXPECT_FLOAT_EQ(u->m_boundsMin[1], 25);
  EXPECT_FLOAT_EQ(u->m_boundsMax[0], 150);
  EXPECT_TRUE(u->m_node->m_hidden);
  EXPECT_EQ(u->m_blobShadow, nullptr);
  EXPECT_EQ(u->m_scriptCount, 1);
  EXPECT_EQ(u->m_canMove, 1);
}

TEST_F(UnitTest, ATypeOffTheTableIsAnEmptyUnit) {
  CBattleUnit* u = Bare();
  EXPECT_EQ(u->m_record, nullptr);
  EXPECT_STREQ(u->GetName(), "");
  EXPECT_EQ(u->GetMaxHP(), 0);
  EXPECT_EQ(u->m_width, 0);
  EXPECT_EQ(u->m_mesh, nullptr);
  EXPECT_EQ(u->m_shadow, nullptr);
  EXPECT_EQ(u->m_unitThread, -1);
}

TEST_F(UnitTest, AModelListGivesABlobShadowAndTranslucentTypesHalfAlpha) {
  // The record of type 10 has no key for transparency, so the half alpha comes with the type. It
  // is expected both as the unit's full alpha and on the node right after creation.
  CBattleUnit* u = Monster(10, 1);
  CMeshNode* blob = u->m_blobShadow;
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->Parent(), u->m_node);
  EXPECT_TRUE(blob->m_hidden);  // the shadows option is 1
  ASSERT_EQ(blob->VertexCount(), 4);
  SceneVertex v;
  blob->GetPoseVertex(1, &v);
  EXPECT_FLOAT_EQ(v.x, -90);
  EXPECT_FLOAT_EQ(v.y, 2);
  EXPECT_FLOAT_EQ(v.z, 90);
  EXPECT_FLOAT_EQ(v.v, 1);
  EXPECT_EQ(blob->Faces()[1].b, 2);
  EXPECT_EQ(blob->Faces()[1].c, 3);
  EXPECT_FLOAT_EQ(u->m_fullAlpha, 0.5f);
  EXPECT_FLOAT_EQ(u->m_node->m_alpha, 0.5f);
  // With the option at 0 the blob becomes visible, but only through the next Update. Changing the
  // option alone does not touch units that already exist.
  g_battle->m_shadows = 0;
  u->Update();
  EXPECT_FALSE(blob->m_hidden);
}

TEST_F(UnitTest, TheUnitScriptGetsTheUnitsReferenceAndTheTurnEndsWithTheActionScript) {
  // The unit script is found by the type number, 7 giving Unit007, and not by the ScriptIndex of 9
  // in the same record. Each script notes the argument it was started with, which must be the
  // unit's reference.
  Scripts(NoteArgument("Unit007") + NoteArgument("Action"));
  CBattleUnit* u = Monster(7, 0);
  EXPECT_NE(u->m_unitThread, -1);
  scr_tick();
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(static_cast<uint32_t>(Notes()[0]), u->Ref());
  // The thread ended during the tick, but the unit learns of it only here, where Update drops the
  // stale id.
  u->Update();
  EXPECT_EQ(u->m_unitThread, -1);

  g_battle->m_activeUnit = u;
  u->BeginTurn();
  EXPECT_GT(u->m_actionThread, 0);
  u->StartTurn();
  // A full gauge on a unit that is already acting must not disturb its turn. The turn lasts as
  // long as the action thread exists, so Update ends it only after the tick has let the script
  // finish.
  u->m_actionPoints = kActionPointMax;
  u->Update();
  EXPECT_EQ(u->m_acting, 1);  // its script has not run yet
  scr_tick();
  EXPECT_EQ(static_cast<uint32_t>(Notes().back()), u->Ref());
  u->Update();
  EXPECT_EQ(u->m_acting, 0);
  // The gauge starts again from 0 in the same update: React 5 gives 2600.
  EXPECT_EQ(u->m_actionPoints, 2600);
  EXPECT_EQ(u->m_actionThread, -1);
  EXPECT_EQ(g_battle->m_activeUnit, nullptr);
}

TEST_F(UnitTest, WithoutAnActionScriptTheTurnEndsAtTheNextUpdate) {
  CBattleUnit* u = Bare();
  g_battle->m_activeUnit = u;
  u->BeginTurn();
  // A missing action script leaves 0 as the thread id, while -1 means that no turn has been begun.
  // Update treats 0 as a script that has already ended, so the turn closes at once instead of
  // blocking the battle.
  EXPECT_EQ(u->m_actionThread, 0);
  u->StartTurn();
  u->Update();
  EXPECT_EQ(u->m_acting, 0);
  EXPECT_EQ(g_battle->m_activeUnit, nullptr);
}

TEST_F(UnitTest, AThreadIdGivenToAnotherThreadIsNotKilledWithTheUnit) {
  Scripts(NoteArgument("Unit007") + NoteArgument("Action"));
  CBattleUnit* first = Monster(7, 0);
  const int32_t id = first->m_unitThread;
  scr_tick();  // its unit script ends; the unit has not seen that yet
  CBattleUnit* second = Monster(999, 1);
  second->BeginTurn();
  // The id of the ended unit script has been handed out again, now to the second unit's action.
  // The first unit still stores the same number, so deleting it must tell its own thread from a
  // later one with an equal id.
  ASSERT_EQ(second->m_actionThread, id);
  g_battle->m_objects[g_battle->m_unitSlots[0]] = nullptr;
  delete first;
  EXPECT_TRUE(scr_thread_exists(id));
}

TEST_F(UnitTest, ReactFillsTheGaugeUnlessTheBattleOrTheUnitHoldsIt) {
  // The gain is 2500 plus 20 for each point of React: 100 gives 4500. Paralysis leaves a quarter,
  // 2500 / 4 = 625. At -125 the sum is 0 and at -200 it is -1500, but the gain never drops below
  // 1, so a slow unit still gets its turn some day. Sleep and stone stop the gauge altogether.
  const struct {
    const char* what;
    int32_t react;
    uint32_t status;
    int32_t gain;
  } cases[] = {
      {"React 0", 0, 0, 2500},
      {"React 100", 100, 0, 4500},
      {"paralysis", 0, STATUS_PARALYSIS, 625},
      {"React -125", -125, 0, 1},
      {"React -200", -200, 0, 1},
      {"asleep", 0, STATUS_SLEEPING, 0},
      {"stone", 0, STATUS_STONE, 0},
      // Blindness halves React before the gain is counted.
      {"blind", 100, STATUS_BLINDNESS, 3500},
      {"huge", INT32_MAX, 0, kActionPointMax},
  };
  CBattleUnit* u = Bare();
  for (const auto& c : cases) {
    u->m_react = c.react;
    u->m_status = c.status;
    u->m_actionPoints = 0;
    u->Update();
    EXPECT_EQ(u->m_actionPoints, c.gain) << c.what;
    // A gauge that fills puts the unit in the turn ring, and a queued unit gains nothing. Emptying
    // the ring keeps one case from holding back the checks after it.
    g_battle->m_ringRead = g_battle->m_ringWrite;
  }
  // React is still INT32_MAX from the last case, so a single update that was not held would fill
  // the gauge. One check after both holds, the frozen gauge and another active unit, is therefore
  // enough.
  u->m_status = 0;
  u->m_actionPoints = 0;
  g_battle->m_apFrozen = 1;
  u->Update();
  g_battle->m_apFrozen = 0;
  g_battle->m_activeUnit = Bare(1);
  u->Update();
  g_battle->m_activeUnit = nullptr;
  EXPECT_EQ(u->m_actionPoints, 0);
  // Queued and waiting for its turn.
  g_battle->m_turnRing[4] = u;
  g_battle->m_ringRead = 4;
  g_battle->m_ringWrite = 5;
  EXPECT_TRUE(u->IsQueued());
  u->Update();
  EXPECT_EQ(u->m_actionPoints, 0);
  // Only entries from the read index up to the write index count as queued. The pointer is still
  // in slot 4, but with both indexes at 5 the ring is empty.
  g_battle->m_ringRead = 5;
  EXPECT_FALSE(u->IsQueued());
}

TEST_F(UnitTest, TimersCountTheUnitsOwnTurns) {
  CBattleUnit* u = Bare();
  u->m_attack = 50;
  // An effect is a timer followed by a value. A timer of -1 does not run down, and slot 7 is not
  // counted at all, so its 6 must survive both turns.
  u->m_effects[0] = {2, 10};   // Attack +10 for two turns
  u->m_effects[1] = {-1, 7};   // Defense +7 for the whole fight
  u->m_effects[5].timer = 1;
  u->m_effects[7].timer = 6;   // a plain value
  EXPECT_EQ(u->GetAttack(), 60);
  for (int turn = 1; turn <= 2; ++turn) {
    // One point short of full, the next update completes the gauge, and that is the moment at
    // which the timers lose one. Attack therefore goes 2, 1, 0 and drops from 60 to 50 after the
    // second turn.
    u->m_actionPoints = kActionPointMax - 1;
    u->Update();
    EXPECT_EQ(u->m_actionPoints, kActionPointMax);
    EXPECT_EQ(u->m_effects[0].timer, 2 - turn);
    // The battle serves the turn.
    g_battle->m_ringRead = g_battle->m_ringWrite;
  }
  EXPECT_EQ(u->GetAttack(), 50);
  EXPECT_EQ(u->GetDefense(), 7);
  EXPECT_EQ(u->m_effects[1].timer, -1);
  EXPECT_EQ(u->m_effects[5].timer, 0);
  EXPECT_EQ(u->m_effects[7].timer, 6);
}

TEST_F(UnitTest, StatusesChangeTheEffectiveNumbers) {
  enum { ATT, DEF, MAT, MDF, REA };
  // Factors are multiplied one after another. Attack 100 with berserker and aging gives 130 and
  // then 78. React under all four statuses is 100 * 1.2 * 0.8 * 0.6 * 0.5 = 28.8, cut to 28. Rows
  // with an unrelated status check that it leaves the number alone.
  const struct {
    int stat;
    uint32_t status;
    int32_t base, effective;
  } cases[] = {
      {ATT, STATUS_BERSERKER, 100, 130},
      {ATT, STATUS_AGING, 100, 60},
      {ATT, STATUS_BERSERKER | STATUS_AGING, 100, 78},
      {ATT, STATUS_BERSERKER, -7, -9},  // truncation toward zero
      {ATT, STATUS_CONFUSION | STATUS_STONE | STATUS_BLINDNESS, 100, 100},
      {DEF, STATUS_BERSERKER, 100, 50},  // a monster keeps half
      {DEF, STATUS_STONE, 100, 150},
      {DEF, STATUS_BERSERKER | STATUS_STONE, 100, 75},
      {DEF, STATUS_AGING, 100, 60},
      {MAT, STATUS_AGING, 100, 60},
      {MAT, STATUS_BERSERKER, 100, 100},
      {MDF, STATUS_AGING, 55, 33},
      {REA, STATUS_BERSERKER, 100, 120},
      {REA, STATUS_CONFUSION, 100, 80},
      {REA, STATUS_AGING, 100, 60},
      {REA, STATUS_BLINDNESS, 100, 50},
      {REA, STATUS_BERSERKER | STATUS_CONFUSION | STATUS_AGING | STATUS_BLINDNESS, 100, 28},
      // Products beyond 32 bits are narrowed, never overflowed.
      {ATT, STATUS_BERSERKER, INT32_MAX, INT32_MAX},
      {DEF, STATUS_STONE, INT32_MIN, INT32_MIN},
      {REA, STATUS_CONFUSION, INT32_MAX, static_cast<int32_t>(int64_t(INT32_MAX) * 80 / 100)},
  };
  CBattleUnit* u = Bare();
  for (const auto& c : cases) {
    u->m_status = c.status;
    u->m_attack = u->m_defense = u->m_magicAttack = u->m_magicDefense = u->m_react = c.base;
    // The order of this array must match the enum above, because the stat of a case is used as its
    // index.
    const int32_t got[] = {u->GetAttack(), u->GetDefense(), u->GetMagicAttack(), u->GetMagicDefense(),
                           u->GetReact()};
    EXPECT_EQ(got[c.stat], c.effective) << "stat " << c.stat << " status " << c.status;
  }
}

// Both lookups turn a bit into an index, so 4 is bit 2 and reads slot 2. They differ on a mask
// with several bits: for 6 the attribute lookup takes the highest bit and returns 102, while the
// resistance lookup returns 0. A bit past the end of the table, or no bit, gives 0.
TEST_F(UnitTest, AttributeAndResistanceLookupsTakeOneBit) {
  CBattleUnit* u = Bare();
  for (int i = 0; i < 12; ++i) u->m_attributes[i] = 100 + i;
  for (int i = 0; i < 10; ++i) u->m_resistances[i] = 200 + i;
  EXPECT_EQ(u->GetAttribute(6), 102);  // the highest bit
  EXPECT_EQ(u->GetAttribute(1), 100);
  EXPECT_EQ(u->GetAttribute(0x800), 111);
  EXPECT_EQ(u->GetAttribute(0x1000), 0);
  EXPECT_EQ(u->GetAttribute(0), 0);
  EXPECT_EQ(u->GetStatusResistance(6), 0);
  EXPECT_EQ(u->GetStatusResistance(4), 202);
  EXPECT_EQ(u->GetStatusResistance(0x200), 209);
  EXPECT_EQ(u->GetStatusResistance(0x400), 0);
}

TEST_F(UnitTest, ActionsPickTheModelsAndTheAnimation) {
  CBattleUnit* u = Bare();
  CScene* scene = g_battle->m_scene;
  // A bare unit has no models, so the test hangs a body, a reading model and a weapon on its node.
  // Choosing an action decides which of the three are visible as well as which animation plays.
  u->m_mesh = scene->AddMesh(u->m_node, 1, 0);
  u->m_readModel = scene->AddMesh(u->m_node, 1, 0);
  for (const char* name : {"Stand", "Attack1", "Attack2", "Evade", "Read"}) u->m_mesh->AddAction(name, 1, false);
  CWeaponCtrl weapon(u, -1);
  weapon.m_mesh = scene->AddMesh(u->m_node, 1, 0);
  u->m_weapon = &weapon;

  CAction* attack = u->SetAction(2);
  ASSERT_NE(attack, nullptr);
  // Codes 2 and 3 lead to the same animation, although the body has both Attack1 and Attack2.
  EXPECT_EQ(u->SetAction(3), attack);
  EXPECT_EQ(u->m_currentAction, attack);
  EXPECT_FALSE(weapon.m_mesh->m_hidden);
  EXPECT_TRUE(u->m_readModel->m_hidden);

  u->SetAction(UNIT_ACTION_READ);
  EXPECT_FALSE(u->m_readModel->m_hidden);
  EXPECT_TRUE(u->m_mesh->m_hidden);
  EXPECT_TRUE(weapon.m_mesh->m_hidden);

  EXPECT_NE(u->SetAction(9), nullptr);  // "Evade": the weapon stays put away
  EXPECT_FALSE(u->m_mesh->m_hidden);
  EXPECT_TRUE(weapon.m_mesh->m_hidden);
  EXPECT_EQ(u->SetAction(40), nullptr);
  EXPECT_EQ(u->SetAction(-1), nullptr);
  // The weapon lives on the stack and the unit outlasts this test body, so the pointer is taken
  // back before it would dangle.
  u->m_weapon = nullptr;
}

TEST_F(UnitTest, DefeatedMonstersPayAndDropByTheirRates) {
  g_battle->m_escaped = 1;
  CBattleUnit* a = Monster(8, 0);
  CBattleUnit* b = Monster(8, 1);
  // Unit a is defeated in the middle of its own turn, which must end the turn as well. Both
  // monsters pay 40 Exp and 15 Money, and their two herbs share one loot entry with a count of 2
  // instead of taking two entries.
  a->StartTurn();
  a->Defeat();
  b->Defeat();
  EXPECT_EQ(g_battle->m_escaped, 0);
  EXPECT_EQ(g_battle->m_expTotal, 80);
  EXPECT_EQ(g_battle->m_goldTotal, 30);
  ASSERT_EQ(g_battle->m_lootCount, 1);
  EXPECT_EQ(g_battle->m_loot[0].item, kHerb);
  EXPECT_EQ(g_battle->m_loot[0].count, 2);
  EXPECT_EQ(a->m_acting, 0);
  EXPECT_TRUE(a->GetStatus() & STATUS_DEATH);
  EXPECT_EQ(a->m_actionStep, 0);
  EXPECT_EQ(a->m_node->m_enable, 0x40u);
  EXPECT_EQ(a->m_fadeFrames, 30);

  // A full loot table drops silently.
  for (int i = 0; i < kLootEntries; ++i) g_battle->m_loot[i] = {0x30100 + i, 1};
  // The filler ids start at 0x30100 and so differ from the herb, which means the drop cannot be
  // added to an existing entry and would need a new one.
  g_battle->m_lootCount = kLootEntries;
  Monster(8, 2)->Defeat();
  EXPECT_EQ(g_battle->m_lootCount, kLootEntries);
  for (int i = 0; i < kLootEntries; ++i) EXPECT_NE(g_battle->m_loot[i].item, kHerb);
}

TEST_F(UnitTest, ADefeatedMonsterLeavesNothingBehindWhenItsFadeEnds) {
  Scripts(NoteArgument("Action"));
  CBattleUnit* dead = Monster(8, 3);
  dead->m_node->m_hidden = false;  // faded in
  CBattleUnit* other = Monster(999, 4, false);
  // The slot, the references and the thread id are copied now, because the unit itself must not be
  // touched once its last update has deleted it.
  const int32_t slot = g_battle->m_unitSlots[3];
  const uint32_t ref = dead->Ref();
  const uint32_t nodeRef = battle_handles().Ref(BattleRefKind::Node, dead->m_node, ref);
  other->SetTarget(0, dead);
  dead->BeginTurn();
  const int32_t thread = dead->m_actionThread;
  ASSERT_TRUE(scr_thread_exists(thread));
  dead->Defeat();
  // The dead unit is placed wherever a pointer to it could survive: in the turn ring, as the
  // active unit and as another unit's target. Its script has not been ticked, so that thread is
  // still alive too.
  g_battle->m_turnRing[0] = dead;
  g_battle->m_ringRead = 0;
  g_battle->m_ringWrite = 1;
  g_battle->m_activeUnit = dead;

  // Defeat sets 30 fade frames. Thirty updates use them up and hide the node while the unit still
  // exists, and the next one removes it.
  for (int i = 0; i < 30; ++i) dead->Update();
  EXPECT_TRUE(dead->m_node->m_hidden);
  ASSERT_EQ(g_battle->m_objects[slot], dead);
  dead->Update();  // deletes it
  EXPECT_EQ(g_battle->m_objects[slot], nullptr);
  EXPECT_EQ(g_battle->m_unitSlots[3], -1);
  EXPECT_EQ(g_battle->m_turnRing[0], nullptr);
  EXPECT_EQ(g_battle->m_activeUnit, nullptr);
  EXPECT_EQ(other->GetTarget(0), nullptr);
  EXPECT_EQ(battle_handles().Resolve(ref, BattleRefKind::Object), nullptr);
  EXPECT_EQ(battle_handles().Resolve(nodeRef, BattleRefKind::Node), nullptr);
  EXPECT_FALSE(scr_thread_exists(thread));
}

// ---------------------------------------------------------------- on the field

TEST_F(UnitTest, AUnitOfSizeTwoStandsBetweenItsFourCells) {
  CBattleUnit* u = Monster(7, 5);
  u->PlaceAt(3, 4);
  float c[3];
  ASSERT_TRUE(CellCenter(3, 4, c));
  // The unit is placed by its lowest cell and covers (3, 4) to (4, 5). Cells are 100 wide, so the
  // middle of the block lies 50 beyond the centre of that first cell on both axes.
  EXPECT_FLOAT_EQ(u->m_x, c[0] + 50);
  EXPECT_FLOAT_EQ(u->m_z, c[2] + 50);
  // The loop also looks at the row of cells around the block, so marking too many cells fails as
  // surely as marking too few.
  for (int y = 3; y <= 6; ++y)
    for (int x = 2; x <= 5; ++x) {
      const bool inside = x >= 3 && x <= 4 && y >= 4 && y <= 5;
      EXPECT_EQ(g_battle->m_field->GetCell(x, y), inside ? 5 : kFreeCell) << x << "," << y;
    }
  u->PlaceAt(25, 4);  // off the field: nothing
  EXPECT_EQ(u->m_cellX, 3);
}

TEST_F(UnitTest, AOneCellWalkTakesElevenUpdatesAndLandsOnTheCentre) {
  CBattleUnit* u = Monster(8, 0);
  u->PlaceAt(5, 5);
  u->StartTurn();
  u->m_turnState = 1;
  g_battle->m_activeUnit = u;
  ASSERT_TRUE(u->MoveTo(6, 5));
  EXPECT_EQ(u->m_walking, 1);
  EXPECT_EQ(u->m_walkUpdates, 11);
  // The cell is given up as soon as the walk starts, not on arrival.
  EXPECT_EQ(g_battle->m_field->GetCell(5, 5), kFreeCell);
  float c[3];
  ASSERT_TRUE(CellCenter(6, 5, c));
  for (int i = 0; i < 10; ++i) u->Update();
  EXPECT_EQ(u->m_walking, 1);
  EXPECT_FLOAT_EQ(u->m_x, c[0] - 10);
  u->Update();
  EXPECT_EQ(u->m_walking, 0);
  // The last update sets the unit on the centre instead of adding one more step, so exact equality
  // is expected and rounding errors cannot pile up from walk to walk.
  EXPECT_EQ(u->m_x, c[0]);
  EXPECT_EQ(u->m_z, c[2]);
  EXPECT_EQ(u->m_velX, 0);
  EXPECT_EQ(u->m_cellX, 6);
  EXPECT_EQ(g_battle->m_field->GetCell(6, 5), 0);
}

TEST_F(UnitTest, WalksStartFromCellZeroAndRefuseWithoutAPath) {
  CBattleUnit* u = Monster(8, 0);
  CBattleUnit* wall = Monster(8, 1);
  u->PlaceAt(1, 0);
  wall->PlaceAt(3, 0);
  u->StartTurn();
  u->m_turnState = 1;
  EXPECT_FALSE(u->MoveTo(3, 0));  // occupied: no path, cells marked again
  EXPECT_EQ(u->m_walking, 0);
  EXPECT_EQ(g_battle->m_field->GetCell(1, 0), 0);
  // Cell (0, 0) is a real destination, and a zero coordinate must not be read as no cell.
  EXPECT_TRUE(u->MoveTo(0, 0));
  // A turn that ends before its walk ends the walk on the step cell.
  u->EndTurn();
  EXPECT_EQ(u->m_walking, 0);
  EXPECT_EQ(u->m_velX, 0);
  EXPECT_EQ(u->m_cellX, 0);
  EXPECT_EQ(g_battle->m_field->GetCell(0, 0), 0);
  EXPECT_FALSE(wall->MoveTo(4, 0));  // not acting
}

TEST_F(UnitTest, AStepNearerThanOneUpdatesWalkIsStillTaken) {
  CBattleUnit* u = Monster(8, 0);
  u->PlaceAt(5, 5);
  u->StartTurn();
  u->m_turnState = 1;
  g_battle->m_activeUnit = u;
  ASSERT_TRUE(u->MoveTo(6, 5));
  // Re-aimed five units short of the cell it walks to.
  float c[3];
  ASSERT_TRUE(CellCenter(6, 5, c));
  u->SetPosition(c[0] - 5, c[1], c[2]);
  // Without this the second order would name the cell the unit is already walking to. The five
  // units left are less than one update covers, yet the count must be 1 and not 0 for the walk to
  // arrive.
  u->m_walkCellX = -1;
  ASSERT_TRUE(u->MoveTo(6, 5));
  EXPECT_EQ(u->m_walkUpdates, 1);
  u->Update();
  EXPECT_EQ(u->m_walking, 0);
  EXPECT_EQ(u->m_x, c[0]);
}

TEST_F(UnitTest, AUnitGoingFreesOnlyTheCellsThatAreStillItsOwn) {
  CBattleUnit* a = Monster(7, 0);  // two by two
  a->PlaceAt(3, 3);
  CBattleUnit* b = Monster(8, 1);
  b->PlaceAt(4, 4);  // a script put it on a corner of a's cells
  // Unit a held (3, 3) to (4, 4), but the last of these now carries the number 1 of b. Freeing the
  // cells without comparing the number would leave b standing on a cell marked free.
  delete a;
  EXPECT_EQ(g_battle->m_field->GetCell(3, 3), kFreeCell);
  EXPECT_EQ(g_battle->m_field->GetCell(4, 3), kFreeCell);
  EXPECT_EQ(g_battle->m_field->GetCell(4, 4), 1);
}

}  // namespace
