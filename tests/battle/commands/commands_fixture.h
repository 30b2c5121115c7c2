// The battle commands' tests: the base battle fixture with a fight's set-up
// (a party and the data tables the commands read), a way to call a
// registered command with an argument array, and objects and units placed
// straight into the battle's tables.
#pragma once
#include <bit>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "battle/core/battle_handles.h"
#include "battle/core/battle_setup.h"
#include "battle/hud/fight_text.h"
#include "battle/units/battle_unit.h"
#include "battle/units/party_unit.h"
#include "engine/script/script_native.h"
#include "game/accessors.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_node.h"
#include "tests/battle/battle_fixture.h"

namespace commandstest {

// One argument word as a script passes it.
struct Arg {
  // The constructors are implicit, so a braced list such as {r, 1.5f, "x"} converts element by
  // element. Numbers keep their bit pattern in word: -1 becomes 0xFFFFFFFF and 1.0f becomes
  // 0x3F800000.
  Arg(int32_t v) : word(static_cast<uint32_t>(v)) {}
  Arg(uint32_t v) : word(v) {}
  Arg(float f) : word(std::bit_cast<uint32_t>(f)) {}
  // A double is narrowed to float first, because word holds 32 bits; 0.5 and 0.5f give the same
  // word.
  Arg(double d) : word(std::bit_cast<uint32_t>(static_cast<float>(d))) {}
  Arg(const char* s) : text(s) {}
  uint32_t word = 0;
  const char* text = nullptr;
};

// Calls the registered function directly with a null thread, so no script has to be running. Text
// pointers are passed on as they are and must stay valid for the call; an empty list gives a count
// of 0.
inline ScriptResult Call(int32_t command, std::initializer_list<Arg> args = {}) {
  std::vector<ScriptArg> words;
  for (const Arg& a : args) words.push_back({a.word, a.text});
  return scr_get_native(command)(nullptr, words.data(), static_cast<int32_t>(words.size()));
}
// Reads the result word as signed, so 0xFFFFFFFF compares equal to -1.
inline int32_t CallI(int32_t command, std::initializer_list<Arg> args = {}) {
  return static_cast<int32_t>(Call(command, args).word);
}
inline uint32_t CallRef(int32_t command, std::initializer_list<Arg> args = {}) {
  return Call(command, args).word;
}
// Reinterprets the bits of the word instead of converting its value, the reverse of what Arg does
// with a float.
inline float CallF(int32_t command, std::initializer_list<Arg> args = {}) {
  return std::bit_cast<float>(Call(command, args).word);
}
// A null text becomes "(null)", since a std::string must not be built from a null pointer; it also
// stays distinct from an empty text.
inline std::string CallS(int32_t command, std::initializer_list<Arg> args = {}) {
  const char* text = Call(command, args).text;
  return text ? text : "(null)";
}

class CommandsFixture : public battletest::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    // A fatal assertion in the base set-up only returns from that function, so without this check
    // the code below would run on a half-made battle.
    if (HasFatalFailure()) return;
    battle_handles().Clear();
    // The tests rely on these records by Sequence and value: magic 3 costs 7 MP, item 4 gives 30
    // HP, and so on.
    Write("magic.ini", {"[MAGIC]", "Sequence = 3", "Name = Flame", "MP = 7", "Power = 40",
                        "Attrib = 5"});
    Write("item.ini", {"[ITEM]", "Sequence = 4", "Name = Potion", "HP = 30", "MP = 5",
                       "HPPercent = 10", "MPPercent = 20", "Cure = 64", "Make = 2", "Time = 3"});
    Write("thing.ini", {"[THING]", "Sequence = 40", "Name = Helm", "Job = 0xFFFF", "Pos = 1"});
    ASSERT_TRUE(magic_.Load("magic.ini"));
    ASSERT_TRUE(items_.Load("item.ini"));
    ASSERT_TRUE(things_.Load("thing.ini"));
    // The globals point into this fixture's own members, so TearDown must null them before the
    // members die.
    g_itemTable = &items_;
    g_thingTable = &things_;
    g_magicTable = &magic_;
    party_ = std::make_unique<CPlayerData>("missing.ini");
    g_playerData = party_.get();
    setup_.party = party_.get();
    setup_.monsters = &monsters_;
    setup_.weapons = &weapons_;
    setup_.things = &things_;
    setup_.items = &items_;
    setup_.magic = &magic_;
    setup_.gameWindow = &host_;
    g_battle->m_setup = &setup_;
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there may be no battle.
    if (g_battle) {
      for (int i = kBattleObjects - 1; i >= 0; --i) {
        delete g_battle->m_objects[i];
        g_battle->m_objects[i] = nullptr;
      }
      for (int i = kBattleOverlays - 1; i >= 0; --i) {
        CFightText* t = g_battle->m_overlays[i];
        // The slot is emptied before the delete, so the overlay's destructor does not find it
        // there.
        g_battle->m_overlays[i] = nullptr;
        delete t;
      }
      // -1 means that the unit has no object; 0 would name the first object slot.
      for (int32_t& slot : g_battle->m_unitSlots) slot = -1;
      g_battle->m_listeners = nullptr;
      g_battle->m_setup = nullptr;
    }
    battle_handles().Clear();
    g_itemTable = nullptr;
    g_thingTable = nullptr;
    g_magicTable = nullptr;
    g_playerData = nullptr;
    BattleFixture::TearDown();
    // The party goes last, after the units that point at its characters and after the base
    // tear-down.
    party_.reset();
  }

  // A plain object in that slot of the object table, with a node.
  CBattleObject* AddObject(int slot) {
    auto* o = new CBattleObject(g_battle);
    return Place(o, slot);
  }
  // The unit number indexes m_unitSlots, which leads back to the object slot; both entries are
  // needed to find the unit by its number.
  CBattleUnit* AddMonster(int slot, int32_t unitNumber) {
    auto* u = new CBattleUnit(g_battle, 1, unitNumber);
    u->m_flags |= UNIT_ENEMY;
    g_battle->m_unitSlots[unitNumber] = slot;
    return Place(u, slot);
  }
  CPartyUnit* AddPartyUnit(int slot, int32_t unitNumber, int32_t character) {
    auto* u = new CPartyUnit(g_battle, character, unitNumber);
    EXPECT_EQ(u->m_character, party_->GetCharacter(character));
    g_battle->m_unitSlots[unitNumber] = slot;
    return Place(u, slot);
  }
  // The object table takes ownership here and TearDown deletes what is left in it. The slot must
  // be free and inside the table.
  template <class T>
  T* Place(T* o, int slot) {
    EXPECT_NE(o->m_node, nullptr);
    g_battle->m_objects[slot] = o;
    return o;
  }
  BattleSetup setup_;
  std::unique_ptr<CPlayerData> party_;
  CMonsterTable monsters_;
  CWeaponTable weapons_;
  CThingTable things_;
  CItemTable items_;
  CMagicTable magic_;
};

}  // namespace commandstest
