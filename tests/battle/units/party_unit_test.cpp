/*
 * Checks how a party unit behaves in battle while its numbers are kept in a character that
 * outlives it. The tests make units with Member, which enters them in the battle's object and unit
 * slots, then drive them through setters, turn start, defeat and leaving, and read the results
 * from the unit, the character and the battle. Characters and the set-up record last for a whole
 * test, so loops that make a unit per row must undo what a row left there. The last two tests turn
 * to the weapon controller, its mesh and its script.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/script/script_sched.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"
#include "tests/battle/units/party_fixture.h"
#include "tools/modelmake/modelmake.h"

namespace {
using unittest::Notes;
using unittest::PartyFixture;

class PartyTest : public PartyFixture {};

TEST_F(PartyTest, SettersBoundTheCharactersNumbers) {
  const struct {
    const char* what;
    std::function<void(CPartyUnit*)> set;
    std::function<int32_t(CCharacter*)> get;
    int32_t expected;
  } cases[] = {
      {"HP above MaxHP", [](CPartyUnit* u) { u->SetHP(150); }, [](CCharacter* c) { return c->m_hp; }, 100},
      {"HP -3", [](CPartyUnit* u) { u->SetHP(-3); }, [](CCharacter* c) { return c->m_hp; }, 0},
      {"HP 55", [](CPartyUnit* u) { u->SetHP(55); }, [](CCharacter* c) { return c->m_hp; }, 55},
      {"MaxHP 12000", [](CPartyUnit* u) { u->SetMaxHP(12000); }, [](CCharacter* c) { return c->m_maxHP; }, 9999},
      {"MaxHP -5", [](CPartyUnit* u) { u->SetMaxHP(-5); }, [](CCharacter* c) { return c->m_maxHP; }, 0},
      {"MP above MaxMP", [](CPartyUnit* u) { u->SetMP(90); }, [](CCharacter* c) { return c->m_mp; }, 40},
      {"MP 0", [](CPartyUnit* u) { u->SetMP(0); }, [](CCharacter* c) { return c->m_mp; }, 0},
      {"MaxMP 1200", [](CPartyUnit* u) { u->SetMaxMP(1200); }, [](CCharacter* c) { return c->m_maxMP; }, 999},
      {"Attack unbounded", [](CPartyUnit* u) { u->SetAttack(-20); }, [](CCharacter* c) { return c->m_attack; }, -20},
      {"React unbounded", [](CPartyUnit* u) { u->SetReact(40000); }, [](CCharacter* c) { return c->m_react; }, 40000},
      {"Exp", [](CPartyUnit* u) { u->SetExp(1234); }, [](CCharacter* c) { return c->m_exp; }, 1234},
  };
  // One unit serves all the rows, so their order counts. HP 150 is cut to the fixture's MaxHP of
  // 100 and MP 90 to its MaxMP of 40, which holds only while the rows that change those maxima
  // come later.
  CPartyUnit* u = Member(1, 0);
  for (const auto& c : cases) {
    c.set(u);
    EXPECT_EQ(c.get(Character(1)), c.expected) << c.what;
  }
  // The last MaxHP row asked for -5 and left 0, so the getter has to show that and not the
  // fixture's 100.
  EXPECT_EQ(u->GetMaxHP(), 0);
  EXPECT_EQ(u->GetExp(), 1234);
}

TEST_F(PartyTest, NumbersAndStatusesLiveInTheCharacter) {
  CPartyUnit* u = Member(2, 0);
  EXPECT_EQ(u->m_character, Character(2));
  EXPECT_EQ(u->GetHP(), 80);
  EXPECT_EQ(u->GetMaxMP(), 40);
  // The status has to appear in both places: the character's copy outlasts the unit, and the unit
  // has an m_status of its own.
  u->AddStatus(STATUS_POISON | STATUS_BERSERKER);
  EXPECT_EQ(Character(2)->m_status, STATUS_POISON | STATUS_BERSERKER);
  EXPECT_EQ(u->m_status, STATUS_POISON | STATUS_BERSERKER);
  // Under Berserker a party member keeps 80 % of its Defense, a monster 50 %.
  EXPECT_EQ(u->GetDefense(), 80);
  CBattleUnit* monster = Monster(7, 5);
  monster->m_defense = 100;
  monster->AddStatus(STATUS_BERSERKER);
  EXPECT_EQ(monster->GetDefense(), 50);
  // The fixture's Attack of 50 reads as 65 here, 30 % more, while the Defense of 100 fell to 80.
  EXPECT_EQ(u->GetAttack(), 65);

  // Defeat replaces the statuses instead of adding to them: Poison and Berserker are gone and
  // Death stands alone.
  u->Defeat();
  EXPECT_EQ(Character(2)->m_status, STATUS_DEATH);
  EXPECT_EQ(u->m_status, STATUS_DEATH);
  // It stays on the field.
  u->Update();
  EXPECT_EQ(g_battle->GetUnit(0), u);
}

TEST_F(PartyTest, EachCharacterHasItsSixCommands) {
  const int32_t specials[6] = {COMMAND_RETREAT, COMMAND_HOLY_LIGHT, COMMAND_ABSORB,
                               COMMAND_STEAL,   COMMAND_CHARGE,     COMMAND_SUMMON};
  for (int c = 0; c < 6; ++c) {
    // The character number doubles as the unit number, so the six units, which all stay until
    // TearDown, do not share a unit slot.
    CPartyUnit* u = Member(c, c);
    const int32_t expected[6] = {COMMAND_ATTACK, COMMAND_DEFEND, COMMAND_MAGIC,
                                 COMMAND_ITEM,   specials[c],    COMMAND_ESCAPE};
    EXPECT_EQ(u->m_commandCount, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(u->m_commands[i], expected[i]) << c << " " << i;
    EXPECT_EQ(u->m_scriptCount, c == 3 ? 2 : 1) << c;
    EXPECT_EQ(u->m_characterNumber, c);
    // The type is the MONSTER row the fixture gave every character through weaponTypes, not the
    // character's number.
    EXPECT_EQ(u->m_type, 7);
  }
}

TEST_F(PartyTest, TheTurnStartDecidesWhichCommandsAreOpen) {
  const struct {
    const char* what;
    int32_t character;
    uint32_t status;
    bool specialDisabled, fightOptions, boss;
    const char* open;  // one character per command: 1 enabled
  } cases[] = {
      {"plain", 1, 0, false, false, false, "111111"},
      {"special disabled", 1, 0, true, false, false, "111101"},
      {"silence", 1, STATUS_SILENCE, false, false, false, "110111"},
      {"fight options", 1, 0, false, true, false, "111110"},
      {"fight options, first character", 0, 0, false, true, false, "111100"},
      {"boss", 2, 0, false, false, true, "111110"},
      {"boss, first character", 0, 0, false, false, true, "111100"},
      {"berserker", 4, STATUS_BERSERKER, false, false, false, "110000"},
  };
  for (const auto& c : cases) {
    CPartyUnit* u = Member(c.character, 0);
    u->AddStatus(c.status);
    u->m_specialDisabled = c.specialDisabled;
    // Written on every row, because the set-up record is shared and a 1 would otherwise carry over
    // into the boss rows.
    setup_.fightOptions = c.fightOptions ? 1 : 0;
    CBattleUnit* boss = c.boss ? Monster(7, 1) : nullptr;
    // The flag must be set before StartTurn, which is where the open commands are worked out.
    if (boss) boss->m_flags |= UNIT_BOSS;
    u->PlaceAt(4, 6);
    u->StartTurn();
    // The digits follow the order Attack, Defend, Magic, Item, special, Escape. Silence gives
    // 110111, with Magic closed. Fight options and a boss close Escape, and for character 0 the
    // special as well, since that is Retreat: 111100.
    std::string open;
    for (int i = 0; i < 6; ++i) open += u->m_commandEnabled[i] ? '1' : '0';
    EXPECT_EQ(open, c.open) << c.what;
    EXPECT_EQ(u->m_acting, 1);
    EXPECT_EQ(u->m_turnState, 1);
    EXPECT_EQ(u->m_actionCode, -1);
    EXPECT_EQ(u->m_targetCount, -1);
    EXPECT_EQ(u->m_turnStartX, u->m_cellX);
    delete u;
    delete boss;
    // A new unit takes over its character's status. Left alone, the Silence of the third row would
    // turn the next row's 111110 into 110110.
    Character(c.character)->m_status = 0;
  }
}

TEST_F(PartyTest, EquipmentWithBuiltInEffects) {
  // The fight looks only at the item's Sequence.
  const struct {
    int32_t slot, sequence;
    uint32_t status;
  } cases[] = {
      {EQUIP_HELMET, 38, STATUS_BERSERKER}, {EQUIP_ARMOR, 70, STATUS_POISON},
      {EQUIP_BOOT, 105, STATUS_SILENCE},    {EQUIP_ITEM1, 201, STATUS_BERSERKER},
      {EQUIP_ITEM2, 201, STATUS_BERSERKER}, {EQUIP_ITEM2, 216, 0},
      {EQUIP_HELMET, 39, 0},
  };
  for (const auto& c : cases) {
    CCharacter* ch = Character(0);
    // The item number carries the Sequence in its low 16 bits under a 3: Sequence 38 becomes
    // 0x30026. The item goes on before the unit is made, because the effects are expected as soon
    // as the unit exists.
    ASSERT_EQ(ch->Equip(c.slot, 0x30000 | c.sequence), 1);
    CPartyUnit* u = Member(0, 0);
    EXPECT_EQ(u->GetStatus(), c.status) << c.sequence;
    EXPECT_EQ(u->m_status, c.status) << c.sequence;
    EXPECT_EQ(u->m_effects[7].timer, c.sequence == 216 ? 6 : 0);
    delete u;
    ch->Unequip(c.slot);
    ch->m_status = 0;
  }
  // A berserk helmet leaves only Attack and Defend.
  Character(0)->Equip(EQUIP_HELMET, 0x30000 | 38);
  CPartyUnit* u = Member(0, 0);
  u->StartTurn();
  // The length 6 is passed because the zero bytes would otherwise end the expected text after two
  // characters.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(u->m_commandEnabled), 6), std::string("\1\1\0\0\0\0", 6));
}

TEST_F(PartyTest, AStoneCharacterStartsInTheStoneLook) {
  Character(3)->m_status = STATUS_STONE;
  CPartyUnit* u = Member(3, 0);
  EXPECT_EQ(u->m_status, STATUS_STONE);
  EXPECT_EQ(u->m_actionStep, 33);  // no model to turn to stone

  CMeshNode* mesh = g_battle->m_scene->AddMesh(u->m_node, 3, 2);
  mesh->AddKeyFrame();
  // Face materials no fresh material can have.
  mesh->SetFace(0, 0, 1, 2, 900);
  // The second face lists its corners in reverse, so the later check that its first corner is
  // still 2 shows that the stone look changes the material and leaves the corners alone.
  mesh->SetFace(1, 2, 1, 0, 901);
  u->m_mesh = mesh;
  u->ApplyStoneLook();
  EXPECT_EQ(u->m_actionStep, 0);
  const int32_t rock = mesh->Faces()[0].material;
  EXPECT_NE(g_sceneManager->GetMaterial(rock), nullptr);
  EXPECT_EQ(mesh->Faces()[1].material, rock);
  EXPECT_EQ(mesh->Faces()[1].a, 2);
  // Two different old materials, 900 and 901, show that each face gets its own back.
  u->RestoreFaceMaterials();
  EXPECT_EQ(mesh->Faces()[0].material, 900);
  EXPECT_EQ(mesh->Faces()[1].material, 901);
}

TEST_F(PartyTest, LeavingTakesTheUnitOffTheFieldAndOutOfTheInputChain) {
  CPartyUnit* u = Member(0, 0);
  CInputListener later;
  g_battle->AddInputListener(&later);
  // Slot and reference are read now, because Leave sets the unit slot to -1.
  const int32_t slot = g_battle->m_unitSlots[0];
  const uint32_t ref = u->Ref();
  g_battle->m_activeUnit = u;
  u->StartTurn();
  u->Leave();
  EXPECT_EQ(u->m_acting, 0);
  EXPECT_EQ(g_battle->m_activeUnit, nullptr);
  EXPECT_EQ(g_battle->m_objects[slot], nullptr);
  EXPECT_EQ(g_battle->m_unitSlots[0], -1);
  EXPECT_EQ(g_battle->m_escaped, 1);
  EXPECT_EQ(g_battle->m_departed[0], u);
  EXPECT_EQ(g_battle->m_listeners, &later);
  EXPECT_EQ(later.m_next, nullptr);
  // Still a unit that scripts may name until the fight ends.
  EXPECT_EQ(battle_handles().Resolve(ref, BattleRefKind::Object), u);
  // A second Leave must not enter the unit among the departed twice, as TearDown deletes each
  // entry there.
  u->Leave();
  EXPECT_EQ(g_battle->m_departed[1], nullptr);
  g_battle->m_listeners = nullptr;

  // A party unit deleted while in the chain leaves it too.
  CPartyUnit* v = Member(1, 1);
  g_battle->AddInputListener(&later);
  delete v;
  EXPECT_EQ(g_battle->m_listeners, &later);
  EXPECT_EQ(later.m_next, nullptr);
  // The listener is a local of this test, so the chain has to let go of it before it goes out of
  // scope.
  g_battle->m_listeners = nullptr;
}

TEST_F(PartyTest, AWeaponWithoutAModelHasNoScript) {
  Write("weapon.ini", {"[WEAPON]", "Sequence = 5", "Model = sword.x", "[WEAPON]", "Sequence = 6"});
  CWeaponTable weapons;
  ASSERT_TRUE(weapons.Load("weapon.ini"));
  setup_.weapons = &weapons;
  // Both weapons have a controller function, so a thread of -1 comes from the missing mesh and not
  // from a missing script.
  Scripts(".func WeaponCtrl0005 2\n ret 2\n.func WeaponCtrl0006 2\n ret 2\n");
  const struct {
    int32_t item;
    bool record;
  } cases[] = {{0, false}, {-1, false}, {0x10009, false}, {0x10006, true}, {0x10005, true}};
  // The rows go from no item, through a Sequence the table lacks (9), to a record without a model
  // (6) and one whose model file is absent (5).
  for (const auto& c : cases) {
    CWeaponCtrl w(Monster(7, 0), c.item);
    EXPECT_EQ(w.m_record != nullptr, c.record) << c.item;
    // sword.x is not there to be read.
    EXPECT_EQ(w.m_mesh, nullptr);
    EXPECT_EQ(w.m_thread, -1);
    delete g_battle->GetUnit(0);
  }
  // The table is a local, so the set-up must drop its pointer before the test ends.
  setup_.weapons = nullptr;
}

// A unit owns its weapon: the two references its controller script is
// given (the controller and the weapon's mesh) go stale with the unit, and
// the mesh goes with the unit's node.
TEST_F(PartyTest, AWeaponsReferencesGoWithItsUnit) {
  Write("weapon.ini", {"[WEAPON]", "Sequence = 5", "Model = sword.mdl"});
  CWeaponTable weapons;
  ASSERT_TRUE(weapons.Load("weapon.ini"));
  setup_.weapons = &weapons;
  modelmake::Model model;
  std::string error;
  ASSERT_TRUE(modelmake::parse_text("face 0 1 2\nframe\nv 0 0 0 0 0 0 1 0\nv 1 0 0 1 0 0 1 0\n"
                                    "v 0 1 0 0 1 0 1 0\n",
                                    &model, &error))
      << error;
  const std::vector<uint8_t> bytes = modelmake::write_model(model);
  dir_.write("Model/Weapon/sword.mdl", std::string(bytes.begin(), bytes.end()));
  // The function notes its two arguments through command 900, which is how the test gets hold of
  // the references.
  Scripts(".func WeaponCtrl0005 2\n ldl -2\n native 900, 1, none\n ldl -3\n native 900, 1, none\n"
          " ret 2\n");

  CPartyUnit* u = Member(1, 0);
  // The unit already has a weapon from its making; that one is deleted first because the unit owns
  // a single controller through this pointer.
  delete u->m_weapon;
  u->m_weapon = new CWeaponCtrl(u, 0x10005);
  ASSERT_NE(u->m_weapon->m_mesh, nullptr);
  // The notes are there only once the script machine has run the controller's thread.
  scr_tick();
  ASSERT_EQ(Notes().size(), 2u);
  const CMeshNode* mesh = u->m_weapon->m_mesh;
  uint32_t weaponRef = 0, meshRef = 0;
  for (int32_t note : Notes()) {
    const uint32_t r = static_cast<uint32_t>(note);
    // Each note is tried as both kinds, so the test does not depend on the order in which the
    // arguments are passed.
    if (battle_handles().Resolve(r, BattleRefKind::Weapon) == u->m_weapon) weaponRef = r;
    if (battle_handles().Resolve(r, BattleRefKind::Node) == mesh) meshRef = r;
  }
  ASSERT_NE(weaponRef, 0u);
  ASSERT_NE(meshRef, 0u);
  // From here the unit and mesh pointers are dead. The references are plain numbers and can still
  // be asked about, and must now resolve to null.
  g_battle->DeleteObject(u);
  EXPECT_EQ(battle_handles().Resolve(weaponRef, BattleRefKind::Weapon), nullptr);
  EXPECT_EQ(battle_handles().Resolve(meshRef, BattleRefKind::Node), nullptr);
  setup_.weapons = nullptr;
}

}  // namespace
