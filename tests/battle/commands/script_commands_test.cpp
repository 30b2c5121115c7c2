/*
 * Assembles a small script, loads it as the battle's module and runs it for one tick, so the
 * battle commands are exercised through the script engine instead of by direct calls. Native 900
 * carries results out: the script passes it each value and the test compares the collected list at
 * the end. The registration of 900 comes before the module is loaded and run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/script_module.h"
#include "tests/battle/commands/commands_fixture.h"
#include "tools/soasm/soasm.h"

namespace {
using commandstest::CommandsFixture;

std::vector<std::string>& notes() {
  static std::vector<std::string> n;
  return n;
}

// Native 900 of the test: notes its one argument.
ScriptResult note(CScriptThread*, const ScriptArg* args, int32_t count) {
  // Texts are noted as they are and numbers in decimal, so a list of strings can hold both kinds.
  if (count > 0) notes().push_back(args[0].text ? args[0].text : std::to_string(args[0].Int()));
  return ScriptResult::None();
}

using ScriptedCommands = CommandsFixture;

// A compiled script calls battle commands with ints, floats, texts and a
// unit's reference kept in a local, and reads their results back.
TEST_F(ScriptedCommands, AScriptDrivesTheCommands) {
  CBattleUnit* unit = AddMonster(3, 0);
  unit->m_cellX = 4;
  // The list is static and outlives a test, so old notes must go first.
  notes().clear();
  scr_register_native(900, note);
  const soasm::AsmResult module = soasm::assemble(R"(
.func Smoke 0
 reserve 1
 native 516, 0, int
 native 900, 1, none
 pushs "%03d"
 push 7
 native 512, 2, str
 native 900, 1, none
 push 0
 native 519, 1, int
 stl 1
 ldl 1
 native 705, 1, int
 native 900, 1, none
 ldl 1
 push 6
 push 66
 push 0
 native 753, 4, none
 ldl 1
 push 6
 native 754, 2, int
 native 900, 1, none
 pushf 3
 pushf 4
 pushf 0
 native 513, 3, float
 ftoi
 native 900, 1, none
 push 9
 native 519, 1, int
 native 900, 1, none
 ret 0
)");
  ASSERT_TRUE(module.ok) << module.error;
  dir_.write("battle.so", std::string(module.image.begin(), module.image.end()));
  ASSERT_GE(scr_load_module("battle.so"), 0);
  ASSERT_GT(scr_call_by_name(kBattleScriptOwner, "Smoke"), 0);
  scr_tick();
  // In script order: 512 formats 7 with %03d to 007, 705 reads m_cellX, 754 reads back the 66
  // stored by 753, 513 of 3, 4, 0 gives 5, and 519 for the absent unit 9 gives 0.
  EXPECT_EQ(notes(), (std::vector<std::string>{"256", "007", "4", "66", "5", "0"}));
  EXPECT_EQ(unit->m_effects[6].timer, 66);
}

}  // namespace
