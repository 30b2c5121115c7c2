// The hand-over: the battle system over the game's display, the set-up a
// fight is given, the missing battle after a failed re-creation, and the pump.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "battle/core/battle_setup.h"
#include "engine/input/input.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "tests/battle/battle_fixture.h"

namespace {
using battletest::BattleFixture;

// The hand-over makes the battle's objects itself here.
class Handover : public BattleFixture {
 protected:
  bool MakeBattleObjects() override { return false; }
  void TearDown() override {
    SetBattleRunSeam({});
    DestroyBattleSystem();
    input_set_handler(1, nullptr);
    g_weaponTable = nullptr;
    g_playerData = nullptr;
    BattleFixture::TearDown();
  }
};

// Hardware 0 gives the software renderer, anything else the first 3D
// device (the accelerated back-end, on llvmpipe here).
TEST_F(Handover, TheHardwareSettingChoosesTheRendererAndDestroyForgetsEverything) {
  for (const auto& [hardware, type] :
       {std::pair{0, RENDERER_SOFTWARE}, std::pair{1, RENDERER_DIRECT3D}}) {
    ASSERT_EQ(CreateBattleSystem(hardware), 1) << hardware;
    ASSERT_NE(g_battleDisplay, nullptr);
    ASSERT_NE(g_battleRenderer, nullptr);
    EXPECT_EQ(g_battleRenderer->Type(), type);
    ASSERT_NE(g_sceneManager, nullptr);
    ASSERT_NE(g_battle, nullptr);
    EXPECT_EQ(g_currentBattle, g_battle);
    EXPECT_EQ(g_battle->m_renderer, g_battleRenderer);
    EXPECT_EQ(g_battle->m_display, g_battleDisplay);
    EXPECT_FALSE(IsInBattle());

    DestroyBattleSystem();
    EXPECT_EQ(g_battle, nullptr);
    EXPECT_EQ(g_sceneManager, nullptr);
    EXPECT_EQ(g_battleRenderer, nullptr);
    EXPECT_EQ(g_battleDisplay, nullptr);
    EXPECT_EQ(g_currentBattle, nullptr);
  }
}

TEST_F(Handover, WithoutAGameDisplayNothingIsMade) {
  SetBattleHost(nullptr);
  EXPECT_EQ(CreateBattleSystem(0), 0);
  EXPECT_EQ(g_battleDisplay, nullptr);
  EXPECT_EQ(g_battle, nullptr);
}

// After a full-screen switch whose re-creation failed: no battle object.
TEST_F(Handover, AFightWithoutABattleDoesNotTakePlaceAndIsNotADefeat) {
  ASSERT_EQ(g_battle, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(RunBattle());
  EXPECT_FALSE(RunBattle());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(GetBattleResult(), 1);
  EXPECT_FALSE(IsInBattle());
  // Said once, not at every fight.
  size_t lines = 0;
  for (size_t at = said.find("RunBattle"); at != std::string::npos;
       at = said.find("RunBattle", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u);
}

TEST_F(Handover, TheSetUpCarriesTheParty_TheTables_TheSettingsAndTheFight) {
  // Weapons 11-15 with Type 101-105; character c wears weapon 10 + c.
  std::vector<std::string> lines;
  for (int s = 11; s <= 15; ++s) {
    lines.push_back("[WEAPON]");
    lines.push_back("Sequence = " + std::to_string(s));
    lines.push_back("Job = 0xFFFF");
    lines.push_back("Type = " + std::to_string(90 + s));
  }
  Write("weapon.ini", lines);
  CWeaponTable weapons;
  ASSERT_TRUE(weapons.Load("weapon.ini"));
  g_weaponTable = &weapons;
  CPlayerData party("missing.ini");
  g_playerData = &party;
  for (int c = 1; c <= 5; ++c)
    ASSERT_EQ(party.GetCharacter(c)->Equip(EQUIP_WEAPON, 1 << 16 | (10 + c)), 1) << c;
  // Party slots 0, 5, 3, empty, 2, empty: the weapon types go by character.
  ASSERT_TRUE(party.Join(5) && party.Join(3) && party.Join(2) && party.SwapPartySlots(3, 4));
  // Weapon 15 loses its record: character 5 still wears it.
  Write("weapon2.ini", {"[WEAPON]", "Sequence = 11", "Type = 101", "[WEAPON]", "Sequence = 12",
                        "Type = 102", "[WEAPON]", "Sequence = 13", "Type = 103", "[WEAPON]",
                        "Sequence = 14", "Type = 104"});
  CWeaponTable fewer;
  ASSERT_TRUE(fewer.Load("weapon2.ini"));
  g_weaponTable = &fewer;

  ASSERT_EQ(CreateBattleSystem(0), 1);
  host_.magicEffect = 2;
  host_.interlace = 1;
  host_.shadow = 0;
  host_.scene = 7;
  host_.area = 31;
  host_.group = 42;
  BattleSetup seen;
  bool inBattle = false;
  SetBattleRunSeam([&](BattleSetup* s) {
    seen = *s;
    inBattle = IsInBattle();
    return true;
  });

  struct Case {
    int32_t flags, options;
  };
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{-2, -1}, Case{0, 0}}) {
    host_.fightFlags = c.flags;
    EXPECT_TRUE(RunBattle());
    EXPECT_EQ(seen.fightOptions, c.options) << "flags " << c.flags;
  }
  EXPECT_TRUE(inBattle);
  EXPECT_FALSE(IsInBattle());

  const int32_t slots[6] = {0, 5, 3, -1, 2, -1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(seen.partySlots[i], slots[i]) << "slot " << i;
  // Character 0 has no weapon; character 5's weapon has no record.
  const int32_t types[6] = {0, 101, 102, 103, 104, 0};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(seen.weaponTypes[c], types[c]) << "character " << c;
  EXPECT_EQ(seen.party, &party);
  EXPECT_EQ(seen.weapons, &fewer);
  EXPECT_EQ(seen.monsters, GetMonsterTable());
  EXPECT_EQ(seen.groups, GetGroupTable());
  EXPECT_EQ(seen.areas, GetAreaTable());
  EXPECT_EQ(seen.gameWindow, &host_);
  EXPECT_EQ(seen.group, 42);
  EXPECT_EQ(seen.area, 31);
  EXPECT_EQ(seen.magicEffect, 2);
  EXPECT_EQ(seen.interlace, 1);
  EXPECT_EQ(seen.shadow, 0);
  EXPECT_EQ(seen.scene, 7);
}

// Keys and buttons go in at the window, as the player's do.
TEST_F(Handover, ThePumpCopiesKeysAndMouseAndStopsWhenTheGameQuits) {
  InstallGameInputHandler();
  Key(OSKEY_A, true);   // key 30
  Key(OSKEY_UP, true);  // key 200
  Button(1, true, 630, 470);
  Button(3, true, 630, 470);
  Button(2, true, 630, 470);  // the battle knows no third button
  const int32_t fades = host_.musicFadeSteps;

  EXPECT_TRUE(PumpBattleFrame());
  for (int k = 0; k < 256; ++k) EXPECT_EQ(g_battleKeys[k], k == 30 || k == 200 ? 1 : 0) << k;
  EXPECT_EQ(g_battleMouse.buttons[0], 1);
  EXPECT_EQ(g_battleMouse.buttons[1], 1);
  EXPECT_EQ(g_battleMouse.buttons[2], 0);
  EXPECT_EQ(g_battleMouse.x, 630);
  EXPECT_EQ(g_battleMouse.y, 470);
  EXPECT_EQ(host_.musicFadeSteps, fades + 1);

  Key(OSKEY_A, false);
  Button(1, false, 630, 470);
  host_.quitting = true;
  EXPECT_FALSE(PumpBattleFrame());
  EXPECT_EQ(g_battleKeys[30], 0);
  EXPECT_EQ(g_battleKeys[200], 1);
  EXPECT_EQ(g_battleMouse.buttons[0], 0);
  EXPECT_EQ(g_battleMouse.buttons[1], 1);
}

TEST_F(Handover, AKeyTappedBetweenTwoPumpsIsDownForOnePump) {
  InstallGameInputHandler();
  Tap(OSKEY_1);  // the main row's 1 (key 2), the first command's key
  EXPECT_TRUE(PumpBattleFrame());
  EXPECT_EQ(g_battleKeys[2], 1);
  EXPECT_TRUE(PumpBattleFrame());
  EXPECT_EQ(g_battleKeys[2], 0);
}
}  // namespace
