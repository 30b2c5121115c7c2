// The battle object and its loop: the outcome of a fight, the turn ring,
// where the fighters start, the end of a fight and monsters added mid-fight.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "battle/core/battle_camera.h"
#include "battle/core/battle_handles.h"
#include "battle/core/battle_random.h"
#include "battle/core/battlefield.h"
#include "battle/units/battle_unit.h"
#include "battle/units/party_unit.h"
#include "engine/font/font.h"
#include "engine/input/input.h"
#include "engine/screen/screen.h"
#include "game/character.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "game/tables_world.h"
#include "gfx3d/scene.h"
#include "tests/battle/battle_fixture.h"

namespace {
using battletest::BattleFixture;

TEST_F(BattleFixture, TheBattleIsMadeOverTheHandOversObjects) {
  ASSERT_NE(g_battle, nullptr);
  EXPECT_EQ(g_currentBattle, g_battle);
  EXPECT_EQ(g_battle->m_renderer, g_battleRenderer);
  EXPECT_EQ(g_battle->m_renderer->Type(), RENDERER_SOFTWARE);
  ASSERT_NE(g_battle->m_scene, nullptr);
  ASSERT_NE(g_battle->m_pointLight, nullptr);
  EXPECT_EQ(g_battle->m_pointLight->m_position[1], 2000.0f);
  ASSERT_NE(g_battle->m_camera, nullptr);
  EXPECT_EQ(g_battle->m_camera->m_locked, 1);
  EXPECT_EQ(g_battle->m_mouseButtons, g_battleMouse.buttons);
  // A unit slot holds an index into m_objects, where 0 is a valid place, so -1 marks an empty
  // slot.
  for (int i = 0; i < kBattleUnitSlots; ++i) EXPECT_EQ(g_battle->m_unitSlots[i], -1);
}

// The left button goes down and up at every other poll, so whatever waits
// for a click (the results screen) gets one.
void clicking_handler(InputState* record) {
  // The count runs on across tests; odd polls report the button down and even ones up. A button
  // held down all the time would give just one press.
  static uint32_t polls = 0;
  *record = InputState{};
  record->mouseBits = (++polls & 1) ? uint32_t{INPUT_MOUSE_LEFT} : 0u;
}

class BattleLoop : public BattleFixture {
 protected:
  // The base set-up comes first because the last step needs g_battle. The set-up record points at
  // members of this fixture, which therefore have to outlive the battle's use of them.
  void SetUp() override {
    BattleFixture::SetUp();
    screen_init();
    input_set_handler(1, clicking_handler);
    setup_.party = &party_;
    setup_.groups = &groups_;
    setup_.monsters = &monsters_;
    setup_.gameWindow = &host_;
    g_battle->m_setup = &setup_;
  }
  void TearDown() override {
    // The handler goes before the screen and the battle, so nothing polls it during the rest of
    // the tear-down.
    input_set_handler(1, nullptr);
    screen_shutdown();
    BattleFixture::TearDown();
  }
  // Groups 1 (nobody), 2 (one monster of type 7) and those given.
  void LoadGroups(const std::vector<std::string>& more = {}) {
    std::vector<std::string> lines{"[GROUP]", "Sequence = 1", "[GROUP]", "Sequence = 2",
                                   "Mob1 = 7"};
    lines.insert(lines.end(), more.begin(), more.end());
    Write("group.ini", lines);
    ASSERT_TRUE(groups_.Load("group.ini"));
  }
  void PartySlots(std::initializer_list<int32_t> slots) {
    // Fills from the front and leaves the slots after the list as they were.
    int i = 0;
    for (int32_t c : slots) setup_.partySlots[i++] = c;
  }
  // Puts a unit into unit slot n (object slot 3 + n) by hand.
  CBattleUnit* Put(int n, bool enemy, uint32_t status, int32_t type = 7) {
    // The object table holds the unit from here on; a test that uses this frees it with ClearUnits
    // or leaves it to the battle.
    auto* unit = new CBattleUnit(g_battle, type, n);
    if (enemy) unit->m_flags |= UNIT_ENEMY;
    unit->m_status = status;
    g_battle->m_objects[3 + n] = unit;
    g_battle->m_unitSlots[n] = 3 + n;
    return unit;
  }
  void ClearUnits() {
    for (int n = 0; n < kBattleUnitSlots; ++n) {
      // Empty places are fine, since deleting null does nothing. Both tables are reset together so
      // no slot points at a freed unit.
      delete g_battle->m_objects[3 + n];
      g_battle->m_objects[3 + n] = nullptr;
      g_battle->m_unitSlots[n] = -1;
    }
  }
  bool Called(const std::string& call) const {
    return std::find(host_.calls.begin(), host_.calls.end(), call) != host_.calls.end();
  }

  BattleSetup setup_;
  CPlayerData party_{"missing.ini"};
  CGroupTable groups_;
  CMonsterTable monsters_;
};

// With no foe standing the fight is won even when the party is empty too, so victory is judged
// before defeat. In a boss fight only the boss counts as the foe. A fallen party means defeat
// unless the escape flag is set.
TEST_F(BattleLoop, TheFightIsJudgedByWhatStandsInTheUnitSlots) {
  struct Side {
    bool enemy;
    uint32_t status;
    int32_t type;
  };
  struct Case {
    const char* name;
    std::vector<Side> units;
    bool boss, escaped;
    FightOutcome outcome;
  };
  // Death and stone take a member out of the fight; sleep doesn't.
  const Side foe{true, 0, 7}, boss{true, 0, 325}, able{false, 0, 1}, asleep{false, STATUS_SLEEPING, 1},
      dead{false, STATUS_DEATH, 1}, stone{false, STATUS_STONE, 1};
  const std::vector<Case> cases = {
      {"nobody", {}, false, false, FightOutcome::Won},
      {"only the party", {able}, false, false, FightOutcome::Won},
      {"no party", {foe}, false, false, FightOutcome::Defeated},
      {"the party dead and stone", {foe, dead, stone}, false, false, FightOutcome::Defeated},
      {"fallen after an escape", {dead, foe}, false, true, FightOutcome::Escaped},
      {"asleep still counts", {foe, asleep}, false, false, FightOutcome::Going},
      {"both sides stand", {able, foe}, false, false, FightOutcome::Going},
      {"the boss stands", {able, foe, boss}, true, false, FightOutcome::Going},
      {"the boss is gone", {able, foe}, true, false, FightOutcome::Won},
      {"the boss type outside a boss fight", {able, foe}, false, false, FightOutcome::Going},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.units.size(); ++i) Put(static_cast<int>(i), c.units[i].enemy, c.units[i].status, c.units[i].type);
    g_battle->m_bossFight = c.boss;
    g_battle->m_escaped = c.escaped;
    EXPECT_EQ(g_battle->Judge(), c.outcome) << c.name;
    // Cases differ in length: the stone member in slot 2 of the fourth case would otherwise still
    // stand in the fifth, which fills two slots.
    ClearUnits();
  }
}

TEST_F(BattleLoop, RunEndsWithTheResultTheGameSees) {
  LoadGroups();
  struct Case {
    const char* name;
    int32_t group;
    std::vector<int32_t> party;
    bool debug, esc, quit;
    bool returned;
    uint8_t result;
  };
  // Leaving by debug Esc is the one case where Run returns true, and its result is still 1. Only
  // the defeat gives 0. A group number the table lacks acts like an empty group.
  const std::vector<Case> cases = {
      {"an empty group is won", 1, {0}, false, false, false, false, 1},
      {"a group the table lacks is won", 99, {0}, false, false, false, false, 1},
      {"no party is a defeat", 2, {-1, -1, -1}, false, false, false, false, 0},
      {"debug Esc leaves", 2, {0}, true, true, false, true, 1},
      {"Esc without debug mode does not", 1, {0}, false, true, false, false, 1},
      {"the game quitting ends it", 2, {0}, false, false, true, false, 1},
  };
  for (const Case& c : cases) {
    setup_.group = c.group;
    // Unlisted slots are set to -1 so no member is carried over from the case before.
    for (int i = 0; i < 6; ++i) setup_.partySlots[i] = i < static_cast<int>(c.party.size()) ? c.party[i] : -1;
    host_.debug = c.debug;
    host_.quitting = c.quit;
    // Called searches the whole log, so music from an earlier run would pass for this one's.
    host_.calls.clear();
    // The key stays down for the whole run and is released after the checks, so the next case
    // starts with it up.
    if (c.esc) Key(OSKEY_ESCAPE, true);
    EXPECT_EQ(g_battle->Run(&setup_), c.returned) << c.name;
    EXPECT_EQ(g_battle->m_result, c.result) << c.name;
    // The track must play exactly when the result is 1, so its absence is checked on defeat; the
    // fade-out is expected in each case.
    EXPECT_EQ(Called("PlayMusic Track06.wav 1 40"), c.result == 1) << c.name;
    EXPECT_TRUE(Called("FadeOutMusic 70")) << c.name;
    if (c.esc) Key(OSKEY_ESCAPE, false);
  }
}

TEST_F(BattleLoop, LoadPutsThePartyAndTheGroupIntoTheirSlots) {
  LoadGroups({"[GROUP]", "Sequence = 3", "Mob1 = 7", "Mob2 = 325", "Mob3 = 9"});
  setup_.group = 3;
  // The -1 leaves no gap among the units: characters 2 and 0 become units 0 and 1, and the three
  // monsters follow as units 2 to 4.
  PartySlots({2, -1, 0});
  ASSERT_TRUE(g_battle->Load(&setup_));
  for (int i = 0; i < 3; ++i) EXPECT_NE(g_battle->m_objects[i], nullptr) << "scene model " << i;
  const int32_t types[3] = {7, 325, 9};
  for (int n = 0; n < 5; ++n) {
    // Objects 0 to 2 are the scene models, so unit n sits in object slot 3 + n.
    EXPECT_EQ(g_battle->m_unitSlots[n], 3 + n);
    CBattleUnit* unit = g_battle->GetUnit(n);
    ASSERT_NE(unit, nullptr) << n;
    EXPECT_EQ(unit->m_unitNumber, n);
    auto* member = dynamic_cast<CPartyUnit*>(unit);
    if (n < 2) {
      ASSERT_NE(member, nullptr) << n;
      EXPECT_EQ(member->m_characterNumber, n == 0 ? 2 : 0);
      EXPECT_FALSE(unit->IsEnemy());
      EXPECT_EQ(unit->m_rotY, 0);
    } else {
      EXPECT_EQ(member, nullptr) << n;
      // Monsters keep the group's order: unit 3 is types[1], the 325 that also makes this a boss
      // fight below.
      EXPECT_EQ(unit->m_type, types[n - 2]);
      EXPECT_TRUE(unit->IsEnemy());
      EXPECT_EQ(unit->m_rotY, 1);
    }
  }
  EXPECT_EQ(g_battle->m_unitSlots[5], -1);
  EXPECT_EQ(g_battle->m_bossFight, 1);
  EXPECT_EQ(g_battle->m_intro, 0);
  EXPECT_EQ(g_battle->m_apFrozen, 0);
  EXPECT_EQ(g_battle->m_camera->m_locked, 0);
  EXPECT_NE(g_battle->m_menu, nullptr);
  EXPECT_EQ(g_battle->m_lootCount, 0);
  EXPECT_EQ(g_battle->m_loot[31].item, -1);
  // End has to undo all of Load: the objects, the listener chain party units join when made, the
  // menu, and the references handed out to scripts.
  g_battle->End();
  for (CBattleObject* o : g_battle->m_objects) EXPECT_EQ(o, nullptr);
  EXPECT_EQ(g_battle->m_listeners, nullptr);
  EXPECT_EQ(g_battle->m_menu, nullptr);
  EXPECT_EQ(battle_handles().LiveCount(), 0);
}

TEST_F(BattleLoop, FightersStartOnTheirCells) {
  int32_t x = 0, y = 0;
  // The first member stands in the middle and the next two three cells to either side of it.
  const int32_t partyCells[3][2] = {{9, 15}, {6, 15}, {12, 15}};
  for (int slot = 0; slot < 3; ++slot) {
    ASSERT_TRUE(BattlePartyCell(slot, &x, &y));
    EXPECT_EQ(x, partyCells[slot][0]);
    EXPECT_EQ(y, partyCells[slot][1]);
  }
  EXPECT_FALSE(BattlePartyCell(3, &x, &y));

  GroupRecord g{};
  // An entry holds the monster's number plus one, 0 being no place. Column c and row r give x = 3
  // + 3c and y = 10 - 2r, so column 4 of row 2 is (15, 6).
  g.Pos[2][4] = 1;  // monster 0's one place: column 4 of the third row
  g.Pos[0][0] = 2;  // monster 1's: column 0 of the first
  battle_srand(5);
  ASSERT_TRUE(BattleMonsterCell(g, 0, &x, &y));
  EXPECT_EQ(x, 15);
  EXPECT_EQ(y, 6);
  ASSERT_TRUE(BattleMonsterCell(g, 1, &x, &y));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 10);
  // No place for monster 2.
  ASSERT_TRUE(BattleMonsterCell(g, 2, &x, &y));
  // The fallback equals column 2 of row 1, the middle of the grid; it still counts as success,
  // unlike monster 3, which is out of range.
  EXPECT_EQ(x, 9);
  EXPECT_EQ(y, 8);
  EXPECT_FALSE(BattleMonsterCell(g, 3, &x, &y));

  // Three places: the generator's draw picks one, in row order.
  GroupRecord three{};
  three.Pos[0][1] = three.Pos[1][3] = three.Pos[2][0] = 1;
  const int32_t cells[3][2] = {{6, 10}, {12, 8}, {3, 6}};
  for (uint32_t seed : {1u, 2u, 77u, 1234u}) {
    battle_srand(seed);
    // Takes the draw in advance, then seeds again so that BattleMonsterCell gets the same number.
    // A pick of 1 means the second place in row order, (12, 8).
    const int32_t pick = battle_rand() % 3;
    battle_srand(seed);
    ASSERT_TRUE(BattleMonsterCell(three, 0, &x, &y));
    EXPECT_EQ(x, cells[pick][0]) << seed;
    EXPECT_EQ(y, cells[pick][1]) << seed;
  }
}

// A unit that counts the turns it is given.
class TurnUnit : public CBattleUnit {
 public:
  // All units share one counter, so it shows the total of turns begun, not whose they were.
  TurnUnit(CBattle* battle, int32_t n, int* begun) : CBattleUnit(battle, 7, n), m_begun(begun) {}
  void BeginTurn() override { ++*m_begun; }
  int* m_begun;
};

TEST_F(BattleLoop, TheTurnRingHoldsFifteen_SkipsRemovedEntriesAndSleepersLoseTheirTurn) {
  int begun = 0;
  std::vector<TurnUnit*> units;
  for (int i = 0; i < 16; ++i) units.push_back(new TurnUnit(g_battle, i, &begun));
  for (int i = 0; i < 16; ++i) g_battle->QueueTurn(units[i]);
  // One of the ring's 16 places stays empty, so that equal read and write positions can mean an
  // empty ring and never a full one.
  EXPECT_EQ(g_battle->m_ringWrite, 15u);
  EXPECT_EQ(g_battle->m_turnRing[15], nullptr);  // the 16th was dropped

  // Removal blanks the entry in place and moves neither position; the gap is stepped over when its
  // turn comes.
  g_battle->RemoveFromTurnQueue(units[1]);
  EXPECT_EQ(g_battle->m_turnRing[1], nullptr);
  EXPECT_EQ(g_battle->m_ringRead, 0u);
  EXPECT_EQ(g_battle->m_ringWrite, 15u);
  units[2]->m_status = STATUS_SLEEPING;

  g_battle->m_intro = 1;
  g_battle->Update();
  EXPECT_EQ(g_battle->m_ringRead, 0u);  // no turns during the intro
  g_battle->m_intro = 0;

  g_battle->Update();
  EXPECT_EQ(g_battle->m_activeUnit, units[0]);
  EXPECT_EQ(begun, 1);
  // Nothing is served while a unit is active, so the test has to clear m_activeUnit itself to let
  // the ring move on.
  g_battle->Update();
  EXPECT_EQ(g_battle->m_ringRead, 1u);  // the acting unit holds the ring
  g_battle->m_activeUnit = nullptr;
  // Each skipped entry costs one Update of its own: the read position goes from 1 to 3 over these
  // two calls and no turn begins.
  g_battle->Update();  // the removed entry
  g_battle->Update();  // the sleeper's entry
  EXPECT_EQ(g_battle->m_activeUnit, nullptr);
  EXPECT_EQ(g_battle->m_ringRead, 3u);
  EXPECT_EQ(begun, 1);
  g_battle->Update();
  EXPECT_EQ(g_battle->m_activeUnit, units[3]);
  EXPECT_EQ(begun, 2);

  // Room again once entries are served.
  g_battle->QueueTurn(units[15]);
  // Four entries have been served, so there is room again; the entry lands in the last place and
  // the write position wraps from 15 to 0.
  EXPECT_EQ(g_battle->m_turnRing[15], units[15]);
  EXPECT_EQ(g_battle->m_ringWrite, 0u);
  // These units were never put into the object table, so the test owns them and deletes them,
  // after taking away the active one.
  g_battle->m_activeUnit = nullptr;
  for (TurnUnit* u : units) delete u;
}

TEST_F(BattleLoop, AtTheEndTheFallenGetUpAndTheFontComesBack) {
  LoadGroups();
  // Group 1 has no monsters, so the fight is won without a blow and the HP checked below is
  // changed only by the end of the fight.
  setup_.group = 1;
  PartySlots({0, 1, 2, -1, 3, -1});
  for (int c : {1, 2, 3}) ASSERT_TRUE(party_.Join(c));
  // Moves member 3 one slot on, so the party has the same gap at slot 3 as the set-up's list.
  ASSERT_TRUE(party_.SwapPartySlots(3, 4));
  struct Member {
    int32_t hp, maxHp, after;
  };
  // 4 is not in the party and stays down.
  const Member members[5] = {{0, 50, 1}, {-5, 0, 0}, {30, 40, 30}, {0, 9, 1}, {0, 50, 0}};
  // A fallen member gets up with 1 HP but never above the maximum: -5 of 0 ends at 0, not 1.
  // Someone still standing keeps the 30 he has.
  for (int c = 0; c < 5; ++c) {
    CCharacter* ch = party_.GetCharacter(c);
    ch->m_hp = members[c].hp;
    ch->m_maxHP = members[c].maxHp;
    // Only the bits of STATUS_CLEARED_AFTER_FIGHT are to go; confusion and stone are set as well
    // to show that other states survive the fight.
    ch->m_status = STATUS_CLEARED_AFTER_FIGHT | STATUS_CONFUSION | STATUS_STONE;
  }
  // A font chosen before the fight must be selected again after it, with the font stack balanced.
  font_select(2);
  EXPECT_FALSE(g_battle->Run(&setup_));
  for (int c = 0; c < 5; ++c) {
    CCharacter* ch = party_.GetCharacter(c);
    EXPECT_EQ(ch->m_hp, members[c].after) << c;
    EXPECT_EQ(ch->m_status, c == 4 ? STATUS_CLEARED_AFTER_FIGHT | STATUS_CONFUSION | STATUS_STONE
                                   : STATUS_CONFUSION | STATUS_STONE)
        << c;
  }
  EXPECT_EQ(font_current(), 2);
  EXPECT_EQ(font_pop(), 0);  // nothing left pushed
  for (int row = 0; row < kStatusKinds; ++row) EXPECT_EQ(g_battle->m_statusTextures[row], nullptr);
  for (CStatusPanel* p : g_battle->m_panels) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(g_battle->m_cursor, nullptr);
}

TEST_F(BattleLoop, AMonsterWithoutRoomIsNotAdded) {
  // Size 20 fits the 20 x 20 field at a single origin, size 25 at none, and size 1 anywhere, which
  // covers the extremes of the search for a place.
  Write("monster.ini", {"[MONSTER]", "Sequence = 50", "Size = 20", "[MONSTER]", "Sequence = 51",
                        "Size = 25", "[MONSTER]", "Sequence = 52", "Size = 1"});
  ASSERT_TRUE(monsters_.Load("monster.ini"));
  g_battle->m_field->Reset();
  // A full field: every try fails, and the search still ends.
  g_battle->m_field->FillArea(0, 0, kFieldCells, kFieldCells, 3);
  for (int32_t type : {50, 51, 52}) {
    EXPECT_EQ(g_battle->AddMonster(type), nullptr) << type;
    // A monster that finds no room must not leave a half-made unit in either table.
    for (CBattleObject* o : g_battle->m_objects) EXPECT_EQ(o, nullptr);
    for (int32_t s : g_battle->m_unitSlots) EXPECT_EQ(s, -1);
  }

  // No free object or unit slot: nothing is made.
  g_battle->m_field->Reset();
  for (int n = 0; n < kBattleUnitSlots; ++n) Put(n, true, 0);
  EXPECT_EQ(g_battle->AddMonster(52), nullptr);
  ClearUnits();
  // Here the unit slots are free and only the object table is full, so the two limits are tested
  // apart.
  std::vector<CBattleObject*> filler;
  for (int i = 0; i < kBattleObjects; ++i) filler.push_back(g_battle->CreateObject(0, 0, 0));
  EXPECT_EQ(g_battle->AddMonster(52), nullptr);
  for (int32_t s : g_battle->m_unitSlots) EXPECT_EQ(s, -1);
  // DeleteObject also clears the table entries, so the tear-down finds no freed objects there.
  for (CBattleObject* o : filler) g_battle->DeleteObject(o);
}
}  // namespace
