// The battle's tests of objects and units: the base battle fixture with a
// set-up record of our own, MONSTER (and other) tables written as setting
// files at test time, units put into the battle's tables the way the battle
// puts them, and script modules assembled by soasm.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/core/battle_handles.h"
#include "battle/core/battle_random.h"
#include "battle/core/battlefield.h"
#include "battle/units/battle_unit.h"
#include "battle/units/party_unit.h"
#include "engine/script/script_module.h"
#include "engine/script/script_native.h"
#include "game/tables_combat.h"
#include "tests/battle/battle_fixture.h"
#include "tools/soasm/soasm.h"

namespace unittest {

// What script command 900 of the test modules noted: its one argument.
inline std::vector<int32_t>& Notes() {
  static std::vector<int32_t> notes;
  return notes;
}
inline ScriptResult NoteNative(CScriptThread*, const ScriptArg* a, int32_t n) {
  Notes().push_back(n > 0 ? a[0].Int() : 0);
  return ScriptResult::None();
}

class UnitFixture : public battletest::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    if (HasFatalFailure()) return;
    scr_register_native(900, NoteNative);
    Notes().clear();
    battle_srand(1);
    g_battle->m_setup = &setup_;
    g_battle->m_shadows = 1;
    ASSERT_NE(g_battle->m_field, nullptr);
    g_battle->m_field->Reset();
  }
  void TearDown() override {
    if (g_battle) {
      g_battle->m_listeners = nullptr;
      for (int i = kBattleObjects - 1; i >= 0; --i) {
        delete g_battle->m_objects[i];
        g_battle->m_objects[i] = nullptr;
      }
      for (CBattleUnit*& u : g_battle->m_departed) {
        delete u;
        u = nullptr;
      }
      g_battle->m_activeUnit = nullptr;
      g_battle->m_setup = nullptr;
    }
    battle_handles().Clear();
    scr_register_native(900, nullptr);
    BattleFixture::TearDown();
  }

  // Loads MONSTER sections as the set-up's monster table.
  void Monsters(const std::vector<std::string>& lines) {
    Write("monster.ini", lines);
    ASSERT_TRUE(monsters_.Load("monster.ini"));
    setup_.monsters = &monsters_;
  }
  // Assembles a module and loads it into the script machine.
  void Scripts(const std::string& source) {
    soasm::AsmResult r = soasm::assemble(source);
    ASSERT_TRUE(r.ok) << r.error;
    dir_.write("units.so", std::string(r.image.begin(), r.image.end()));
    ASSERT_GE(scr_load_module("units.so"), 0);
  }
  // A function of one argument that notes it.
  static std::string NoteArgument(const std::string& name) {
    return ".func " + name + " 1\n ldl -2\n native 900, 1, none\n ret 1\n";
  }

  // Puts a unit into the next free object slot from 3 and into its own unit
  // slot, as the battle does, with the enemy flag as asked.
  template <class Unit>
  Unit* Enter(Unit* unit, bool enemy) {
    int32_t slot = 3;
    while (g_battle->m_objects[slot]) ++slot;
    g_battle->m_objects[slot] = unit;
    g_battle->m_unitSlots[unit->m_unitNumber] = slot;
    if (enemy)
      unit->m_flags |= UNIT_ENEMY;
    else
      unit->m_flags &= ~UNIT_ENEMY;
    return unit;
  }
  CBattleUnit* Monster(int32_t type, int32_t unitNumber, bool enemy = true) {
    return Enter(new CBattleUnit(g_battle, type, unitNumber), enemy);
  }

  BattleSetup setup_;
  CMonsterTable monsters_;
};

}  // namespace unittest
