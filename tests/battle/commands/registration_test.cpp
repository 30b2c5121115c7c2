#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "battle/commands/battle_commands.h"
#include "tests/battle/commands/commands_fixture.h"

namespace {
using commandstest::CommandsFixture;

// What an empty slot of the machine's table answers with.
ScriptNative empty() { return scr_get_native(-1); }

std::set<int32_t> battle_commands() {
  const int32_t blocks[][2] = {{512, 527}, {528, 532}, {544, 559}, {560, 567}, {576, 593},
                               {608, 619}, {624, 627}, {640, 681}, {688, 767}, {768, 781},
                               {784, 789}, {800, 811}, {816, 817}, {832, 833}};
  std::set<int32_t> out;
  for (const auto& b : blocks)
    for (int32_t n = b[0]; n <= b[1]; ++n) out.insert(n);
  return out;
}

ScriptResult marker(CScriptThread*, const ScriptArg*, int32_t) { return ScriptResult::Int(42); }
ScriptResult other(CScriptThread*, const ScriptArg*, int32_t) { return ScriptResult::Int(7); }

using Registration = CommandsFixture;

TEST_F(Registration, EveryBattleCommandIsThereAndEveryGapIsEmpty) {
  const std::set<int32_t> expected = battle_commands();
  EXPECT_EQ(expected.size(), 237u);
  for (int32_t n = 512; n <= 833; ++n)
    EXPECT_EQ(scr_get_native(n) != empty(), expected.count(n) == 1) << "command " << n;
}

// The game's commands and whatever else holds a number outside 512-833
// keep it, every one; inside, what the battle has no command for is
// emptied, whatever it held before.
TEST_F(Registration, EverySlotOutsideTheBattlesNumbersIsLeftAsItWas) {
  std::vector<ScriptNative> original;
  for (int32_t n = 0; n < SCRIPT_NATIVE_COUNT; ++n) original.push_back(scr_get_native(n));
  for (int32_t n = 0; n < SCRIPT_NATIVE_COUNT; ++n) {
    if (n >= 512 && n <= 833) continue;
    if (n % 3 == 0) scr_register_native(n, marker);
    if (n % 3 == 1) scr_register_native(n, other);
    if (n % 3 == 2) scr_register_native(n, nullptr);
  }
  const std::set<int32_t> commands = battle_commands();
  for (int32_t n = 512; n <= 833; ++n)
    if (!commands.count(n)) scr_register_native(n, marker);
  std::vector<ScriptNative> before;
  for (int32_t n = 0; n < SCRIPT_NATIVE_COUNT; ++n) before.push_back(scr_get_native(n));

  RegisterBattleCommands();
  for (int32_t n = 0; n < SCRIPT_NATIVE_COUNT; ++n) {
    if (n < 512 || n > 833)
      EXPECT_EQ(scr_get_native(n), before[n]) << n;
    else
      EXPECT_EQ(scr_get_native(n) != empty(), commands.count(n) == 1) << n;
  }
  EXPECT_EQ(scr_get_native(SCRIPT_NATIVE_COUNT), empty());
  for (int32_t n = 0; n < SCRIPT_NATIVE_COUNT; ++n)
    scr_register_native(n, original[n] == empty() ? nullptr : original[n]);
}

// No battle object: every command does nothing and gives 0 (or no text),
// whatever it is handed.
TEST_F(Registration, WithoutABattleEveryCommandGivesNothing) {
  CBattle* saved = g_currentBattle;
  g_currentBattle = nullptr;
  std::vector<ScriptArg> args(12, ScriptArg{1, "x"});
  for (int32_t n : battle_commands()) {
    const ScriptResult r = scr_get_native(n)(nullptr, args.data(), 12);
    EXPECT_EQ(r.word, 0u) << "command " << n;
    EXPECT_TRUE(!r.text || !*r.text) << "command " << n;
  }
  g_currentBattle = saved;
  EXPECT_EQ(battle_handles().LiveCount(), 0);
}

// Words no command gave out, in every argument place: each command takes
// them without touching memory it does not own.
TEST_F(Registration, MadeUpWordsAreTakenSafely) {
  AddObject(3);
  for (uint32_t word : {0x7FFF1234u, 0xFFFFFFFFu, 0x80000000u, 0x00010001u}) {
    std::vector<ScriptArg> args(12, ScriptArg{word, nullptr});
    for (int32_t n : battle_commands()) scr_get_native(n)(nullptr, args.data(), 12);
  }
  EXPECT_NE(g_battle->m_objects[3], nullptr);
}

}  // namespace
