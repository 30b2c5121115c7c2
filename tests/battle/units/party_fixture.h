// Party units over a party of our own: six characters with known numbers,
// each with the weapon type of one MONSTER row, and the battle's party
// units made the way its Load makes them.
#pragma once
#include <memory>

#include "game/accessors.h"
#include "game/character.h"
#include "game/player_data.h"
#include "game/tables_items.h"
#include "tests/battle/units/units_fixture.h"

namespace unittest {

class PartyFixture : public UnitFixture {
 protected:
  void SetUp() override {
    UnitFixture::SetUp();
    if (HasFatalFailure()) return;
    Monsters({"[MONSTER]", "Sequence = 7", "Size = 1", "Move = 3"});
    party_ = std::make_unique<CPlayerData>("no_player.ini");
    setup_.party = party_.get();
    for (int c = 0; c < 6; ++c) {
      setup_.weaponTypes[c] = 7;
      CCharacter* ch = party_->GetCharacter(c);
      ch->m_maxHP = 100, ch->m_hp = 80, ch->m_maxMP = 40, ch->m_mp = 30;
      ch->m_attack = 50, ch->m_defense = 100, ch->m_magicAttack = 20, ch->m_magicDefense = 10;
      ch->m_react = 0;
    }
  }
  void TearDown() override {
    UnitFixture::TearDown();
    party_.reset();
    g_magicBallTable = nullptr;
  }
  CCharacter* Character(int c) { return party_->GetCharacter(c); }
  CPartyUnit* Member(int32_t c, int32_t unitNumber) {
    return Enter(new CPartyUnit(g_battle, c, unitNumber), false);
  }

  std::unique_ptr<CPlayerData> party_;
};

}  // namespace unittest
