/*
 * Checks how a party member turns mouse input into walks, targets and a reopened menu. The pointer
 * is placed by projecting a cell's centre to the screen, so OnInput has to find the cell again
 * through the camera. What a press means depends on the unit's state: in turn state 1 a left click
 * walks, and in state 3 it chooses targets by mode, range and side mask. Update repeats the aim
 * while the button is held and keeps the field's rings in step with the same fields.
 */
#include <gtest/gtest.h>

#include "battle/core/battlefield.h"
#include "game/magic.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_node.h"
#include "tests/battle/units/party_fixture.h"

namespace {
using unittest::PartyFixture;

class ControlTest : public PartyFixture {
 protected:
  // The acting member, character 1, at cell (9, 12).
  CPartyUnit* Acting() {
    CPartyUnit* u = Member(1, 0);
    // Placed before StartTurn, so that the turn's starting cell, and with it the centre of the
    // move ring, is (9, 12).
    u->PlaceAt(9, 12);
    g_battle->m_activeUnit = u;
    u->StartTurn();
    return u;
  }
  // Puts the pointer on the centre of a cell as the camera shows it.
  bool PointAt(int32_t cx, int32_t cy) {
    float c[3];
    return CellCenter(cx, cy, c) &&
           g_battle->m_field->ProjectToScreen(c, &g_battle->m_pointerX, &g_battle->m_pointerY);
  }
  bool Click(CPartyUnit* u, int32_t cx, int32_t cy) {
    // A fatal assertion cannot be used in a function that returns a value, so a failed projection
    // is only recorded and the click still goes ahead.
    EXPECT_TRUE(PointAt(cx, cy)) << cx << "," << cy;
    return u->OnInput(BATTLE_LEFT_PRESS, 0);
  }
  CAreaRing* Ring(CAreaRing* CBattleField::*which) { return g_battle->m_field->*which; }
};

TEST_F(ControlTest, ClicksOutsideTheirMomentAreNotTaken) {
  CPartyUnit* u = Member(1, 0);
  for (int32_t event : {BATTLE_LEFT_PRESS, BATTLE_RIGHT_PRESS, BATTLE_LEFT_RELEASE, BATTLE_KEY_PRESS})
    EXPECT_FALSE(u->OnInput(event, 0)) << "not acting " << event;
  u->StartTurn();
  EXPECT_FALSE(u->OnInput(BATTLE_RIGHT_PRESS, 0));  // nothing to take back
  u->m_walking = 1;
  EXPECT_FALSE(u->OnInput(BATTLE_LEFT_PRESS, 0));
  // The walking flag is put back before movement is forbidden, so the two refusals have separate
  // causes.
  u->m_walking = 0;
  u->m_canMove = 0;
  EXPECT_FALSE(u->OnInput(BATTLE_LEFT_PRESS, 0));
  u->m_turnState = 2;
  EXPECT_FALSE(u->OnInput(BATTLE_LEFT_PRESS, 0));
  u->m_turnState = 3;
  u->m_targetCount = 1;  // already chosen
  EXPECT_FALSE(u->OnInput(BATTLE_LEFT_PRESS, 0));
  u->m_drag = 1;
  // The release is reported as not taken but still ends the drag, or the unit would go on
  // following the pointer.
  EXPECT_FALSE(u->OnInput(BATTLE_LEFT_RELEASE, 0));
  EXPECT_EQ(u->m_drag, 0);
}

TEST_F(ControlTest, HoldingTheButtonReAimsFifteenUpdatesAfterTheClickThenEverySix) {
  CPartyUnit* u = Acting();
  // As a click inside the move ring leaves it, the pointer now two cells up.
  u->m_drag = 1;
  u->m_reaimCountdown = 15;
  ASSERT_TRUE(PointAt(9, 10));
  std::vector<int> reaims;
  for (int update = 1; update <= 30; ++update) {
    const int32_t before = u->m_reaimCountdown;
    u->Update();
    // A re-aim reloads the countdown with 6. The first countdown from 15 passes 6 as well, coming
    // from 7, so the value before the update has to be 1 or less to count.
    if (u->m_reaimCountdown == 6 && before <= 1) reaims.push_back(update);
    if (update == 14) {
      EXPECT_EQ(u->m_walking, 0);
    }
    if (update == 15) {
      EXPECT_EQ(u->m_walking, 1);
    }
  }
  EXPECT_EQ(reaims, (std::vector<int>{15, 21, 27}));
  // Released: the countdown runs out and stays out.
  u->OnInput(BATTLE_LEFT_RELEASE, 0);
  for (int i = 0; i < 10; ++i) u->Update();
  EXPECT_EQ(u->m_reaimCountdown, 0);
}

TEST_F(ControlTest, ARightClickWhileChoosingTargetsReopensTheMenuWhereTheUnitStands) {
  CPartyUnit* u = Acting();
  u->PlaceAt(10, 12);  // where its walk took it
  u->m_turnState = 3;
  u->m_actionCode = 5;
  g_battle->m_scene->Root()->SetAllFactors(0.4f);
  CAreaRing* area = Ring(&CBattleField::m_areaRing);
  CAreaRing* move = Ring(&CBattleField::m_moveRing);
  ASSERT_TRUE(area && move);
  area->m_active = 1;
  EXPECT_TRUE(u->OnInput(BATTLE_RIGHT_PRESS, 0));
  EXPECT_EQ(u->m_turnState, 1);
  EXPECT_EQ(u->m_actionCode, -1);
  EXPECT_EQ(u->m_targetCount, -1);
  EXPECT_EQ(u->m_acting, 1);
  EXPECT_FLOAT_EQ(g_battle->m_scene->Root()->m_red, 1.0f);
  EXPECT_EQ(area->m_active, 0);
  EXPECT_EQ(u->m_cellX, 10);
  // The unit now stands in column 10, but its reach is still measured from column 9, where the
  // turn began. Otherwise going back to the menu would let it walk its full distance again. The
  // radius is three cells of 100 plus half a cell.
  EXPECT_EQ(u->m_turnStartX, 9);
  EXPECT_EQ(u->m_walkCellX, 9);
  float c[3];
  ASSERT_TRUE(CellCenter(9, 12, c));
  EXPECT_FLOAT_EQ(move->m_centre[0], c[0]);
  EXPECT_FLOAT_EQ(move->m_radius, 350);  // Move 3
}

TEST_F(ControlTest, MagicBallsGainOnceForEachElementTheyShareWithTheMagic) {
  Write("magic.ini", {"[MAGIC]", "Sequence = 12", "Attrib = 3", "MP = 7"});
  CMagicTable magic;
  ASSERT_TRUE(magic.Load("magic.ini"));
  setup_.magic = &magic;
  // Attrib is a mask of elements. The magic has bits 1 and 2 and costs 7 MP: a ball with 3 shares
  // both and gains 14, one with 1 shares one and gains 7, and one with 4 shares none. The fourth
  // ball's id has no record here and gains nothing.
  Write("ball.ini", {"[MAGICBALL]", "Sequence = 1", "Attrib = 3", "[MAGICBALL]", "Sequence = 2",
                     "Attrib = 4", "[MAGICBALL]", "Sequence = 3", "Attrib = 1"});
  CMagicBallTable balls;
  ASSERT_TRUE(balls.Load("ball.ini"));
  g_magicBallTable = &balls;
  CCharacter* ch = Character(1);
  CMagicBall* both = new CMagicBall(0x40001);
  CMagicBall* none = new CMagicBall(0x40002);
  CMagicBall* one = new CMagicBall(0x40003);
  CMagicBall* unknown = new CMagicBall(0x40009);
  for (CMagicBall* b : {both, none, one, unknown}) ASSERT_GE(ch->AddMagicBall(b), 0);

  CPartyUnit* u = Member(1, 0);
  u->m_choiceId = 12;
  u->GainMagicBallExp();
  EXPECT_EQ(both->GetExp(), 14);
  EXPECT_EQ(none->GetExp(), 0);
  EXPECT_EQ(one->GetExp(), 7);
  EXPECT_EQ(unknown->GetExp(), 0);
  u->m_choiceId = 99;  // no such magic
  u->GainMagicBallExp();
  EXPECT_EQ(both->GetExp(), 14);
  setup_.magic = nullptr;
}

// ---------------------------------------------------------------- on the field

TEST_F(ControlTest, AClickWalksOnlyToAFreeCellInsideTheMoveRing) {
  CPartyUnit* u = Acting();
  Monster(7, 1)->PlaceAt(9, 11);
  EXPECT_FALSE(Click(u, 9, 11));   // occupied
  // Seven cells away is 700, beyond the ring's radius of 350. Cell (10, 10) is about 224 away and
  // is accepted. Cell (8, 10) is just as near, so its refusal below is due to the walk alone.
  EXPECT_FALSE(Click(u, 9, 5));    // beyond Move 3
  EXPECT_FALSE(u->m_walking);
  EXPECT_TRUE(Click(u, 10, 10));
  EXPECT_EQ(u->m_walking, 1);
  EXPECT_EQ(u->m_drag, 1);
  EXPECT_EQ(u->m_reaimCountdown, 15);
  EXPECT_FALSE(Click(u, 8, 10));   // still walking
}

TEST_F(ControlTest, TargetsFollowTheModeAndTheSideMask) {
  CPartyUnit* u = Acting();
  CBattleUnit* near = Monster(7, 1);
  near->PlaceAt(9, 11);
  CBattleUnit* far = Monster(7, 2);
  far->PlaceAt(12, 12);
  CPartyUnit* friendly = Member(2, 3);
  friendly->PlaceAt(8, 12);
  struct Case {
    const char* what;
    int32_t mode, actionCode;
    uint32_t sideMask;
    float range, areaRadius;
    int32_t cx, cy;
    bool taken;
    std::vector<CBattleUnit*> targets;
  };
  // Side mask 1 takes monsters, 2 the party and 3 both. From (9, 12) the near monster is 100 away
  // and the far one 300, so a range of 150 reaches only the first. Mode 1 ignores the clicked
  // cell. In mode 3 the near monster is missed because it stands one row off the line, and mode 4
  // leaves out the acting unit even with mask 3.
  const Case cases[] = {
      {"attack on itself", 0, 0, 3, 150, 0, 9, 12, false, {}},
      {"holy light on itself", 0, 5, 2, 150, 0, 9, 12, true, {u}},
      {"attack the neighbour", 0, 0, 1, 150, 0, 9, 11, true, {near}},
      {"out of range", 0, 0, 1, 150, 0, 12, 12, false, {}},
      {"around itself, wrong side only", 1, 3, 1, 50, 0, 0, 0, false, {}},
      {"around itself, party", 1, 3, 2, 150, 0, 0, 0, true, {friendly, u}},
      {"around a point", 2, 2, 1, 400, 150, 12, 12, true, {far}},
      {"along a line", 3, 2, 1, 0, 0, 12, 12, true, {far}},
      {"everyone", 4, 0, 3, 0, 0, 11, 9, true, {near, far, friendly}},
  };
  for (const Case& c : cases) {
    u->m_turnState = 3;
    // A click that was taken leaves its targets chosen, and further clicks would then be refused,
    // so each case starts with none.
    u->m_targetCount = -1;
    u->m_targetMode = c.mode;
    u->m_actionCode = c.actionCode;
    u->m_sideMask = c.sideMask;
    u->m_range = c.range;
    u->m_areaRadius = c.areaRadius;
    EXPECT_EQ(Click(u, c.cx, c.cy), c.taken) << c.what;
    if (!c.taken) {
      EXPECT_EQ(u->m_targetCount, -1) << c.what;
      continue;
    }
    ASSERT_EQ(u->m_targetCount, static_cast<int32_t>(c.targets.size())) << c.what;
    for (size_t k = 0; k < c.targets.size(); ++k)
      EXPECT_EQ(u->GetTarget(static_cast<int32_t>(k)), c.targets[k]) << c.what << " " << k;
  }
}

TEST_F(ControlTest, TheRingsShowWhatAClickWouldHit) {
  CPartyUnit* u = Acting();
  CAreaRing* area = Ring(&CBattleField::m_areaRing);
  CAreaRing* target = Ring(&CBattleField::m_targetRing);
  CAreaRing* move = Ring(&CBattleField::m_moveRing);
  ASSERT_TRUE(area && target && move);
  EXPECT_EQ(move->m_active, 1);
  u->m_turnState = 3;
  u->m_range = 250;
  u->m_targetMode = 1;
  u->Update();
  EXPECT_EQ(move->m_active, 0);
  EXPECT_EQ(area->m_kind, 2);
  EXPECT_FLOAT_EQ(area->m_radius, 250);
  EXPECT_EQ(area->m_active, 1);
  EXPECT_EQ(target->m_kind, 2);
  EXPECT_EQ(target->m_active, 1);

  u->m_targetMode = 0;
  ASSERT_TRUE(PointAt(9, 10));
  u->Update();
  EXPECT_EQ(target->m_kind, 0);
  EXPECT_EQ(target->m_active, 1);
  // Cell (9, 10) was 200 away and inside the range of 250. Here the target ring goes out, since a
  // click would hit nothing.
  ASSERT_TRUE(PointAt(9, 7));  // 500 away
  u->Update();
  EXPECT_EQ(target->m_active, 0);

  u->m_targetMode = 4;
  u->Update();
  EXPECT_EQ(area->m_kind, 3);
  EXPECT_EQ(target->m_kind, 3);
  // The pointer is still on the cell that was out of range, but mode 4 does not depend on it and
  // the ring is lit again.
  EXPECT_EQ(target->m_active, 1);
}

}  // namespace
