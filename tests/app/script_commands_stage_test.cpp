// The stage block of the map's script commands over the game-play fixture's
// stages: keyed objects and markers through their shared cursors, gateways
// with and without an arrival key or a leader, scene changes and their
// wait, and LoadStage and ClearMap called from the stage's own module.
#include <gtest/gtest.h>

#include "game/map_object_kinds.h"
#include "tests/app/game_play_fixture.h"
#include "tests/app/script_commands_fixture.h"

namespace {

class StageCommandsTest : public GamePlayFixture {
 protected:
  void SetUp() override {
    GamePlayFixture::SetUp();
    ResetMapCommandState();
    // Markers of code 7 at (2, top row) and (5, bottom row), one of code 9.
    std::string grid = "map 20 10 16\nmarkers\n";
    for (int r = 0; r < 10; ++r) {
      std::string row(20, '.');
      if (r == 0) row[2] = '7';
      if (r == 9) row[5] = '7';
      if (r == 4) row[1] = '9';
      grid += row + "\n";
    }
    WriteMap("MAP/s.map", grid);
  }
  // Stages 12 and 910 with gateways and, when given, their modules.
  void WriteStages(const std::string& script12, const std::string& script910) {
    std::string ini;
    for (int n : {12, 910}) {
      const std::string& script = n == 12 ? script12 : script910;
      ini += "[stage" + std::string(n == 12 ? "012" : "910") + "]\r\nName = S" + std::to_string(n) +
             "\r\nJpg = MAP\\s.jpg\r\nZ = MAP\\s.z\r\nMap = MAP\\s.map\r\nObject = MAP\\s.obj\r\n"
             "Gateway001 = 910 0\r\nGateway002 = 910 4\r\n";
      if (!script.empty()) ini += "Script = " + script + "\r\n";
    }
    dir_.write("setting/stage.ini", ini);
  }
};

TEST_F(StageCommandsTest, KeyedObjectsAndMarkersWalkTheirCursors) {
  WriteStages("", "");
  EnterPlay();
  CStage* s = world_.GetStage();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Objects().size(), 2u);
  const int32_t h4 = static_cast<int32_t>(s->Objects()[1].handle);
  EXPECT_EQ(CallInt(393, {4}), 1);
  EXPECT_EQ(CallInt(394), h4);
  EXPECT_EQ(CallInt(394), 0);  // used up
  EXPECT_EQ(CallInt(393, {77}), -1);
  EXPECT_EQ(CallInt(394), 0);
  EXPECT_EQ(CallInt(395, {4}), h4);
  EXPECT_EQ(CallInt(395, {77}), 0);

  EXPECT_EQ(CallInt(396, {7}), 0);
  EXPECT_EQ(CallInt(397), 2);  // the cursor moves to the next 7
  EXPECT_EQ(CallInt(398), 2 << 4);
  EXPECT_EQ(CallInt(399), (10 << 4) - 1);  // top row: row 9 from the bottom
  EXPECT_EQ(CallInt(397), -1);
  EXPECT_EQ(CallInt(398), 5 << 4);
  EXPECT_EQ(CallInt(399), (1 << 4) - 1);
  EXPECT_EQ(CallInt(397), -1);  // used up: the last point stays
  EXPECT_EQ(CallInt(398), 5 << 4);
  EXPECT_EQ(CallInt(396, {8}), -1);
  EXPECT_EQ(CallInt(415, {1, 2, 3}), 0);
}

TEST_F(StageCommandsTest, GatewaysNeedAKeyButAlwaysQuietTheLeadersEncounters) {
  WriteStages("", "");
  EnterPlay();
  auto* leader = dynamic_cast<CPlayerObject*>(world_.GetLeader());
  ASSERT_NE(leader, nullptr);
  leader->m_encounterCountdown = 3;
  CallCommand(384, {1});  // arrival key 0
  EXPECT_EQ(play_->GetStageChange(), 0);
  EXPECT_EQ(leader->m_encounterCountdown, 65535);
  for (int32_t n : {0, 3, -1, 0x7FFFFFFF}) {
    CallCommand(384, {n});
    CallCommand(386, {n, 5});
    EXPECT_EQ(play_->GetStageChange(), 0) << n;
  }
  CallCommand(386, {1, 8});  // the delayed form takes no look at the key
  EXPECT_EQ(play_->GetStageChange(), STAGE_CHANGE_FADING);
  EXPECT_EQ(play_->GetStageChangeTimer(), 40);
  CallCommand(385, {12, 3});  // pending: nothing more
  EXPECT_EQ(play_->GetNextStage(), 910);

  // No leader: the gateway still works and nothing is touched.
  play_.reset();
  world_.Clear();
  EnterPlay();
  world_.RemoveLeader();
  CallCommand(384, {2});
  EXPECT_EQ(play_->GetStageChange(), STAGE_CHANGE_FADING);
  EXPECT_EQ(CallInt(405), 0);
}

TEST_F(StageCommandsTest, SceneChangesHoldTheWaitingScriptUntilTheArrivalEnds) {
  WriteStages("", "");
  WriteModule("w.so",
              ".func Scene 0\n push 0\n native 400, 1, none\n native 402, 0, none\n"
              " push 1\n native 900, 1, none\n ret 0\n");
  ASSERT_GE(scr_load_module("w.so"), 0);
  EnterPlay();
  ASSERT_GT(scr_call_by_name(0, "Scene"), 0);
  Updates(3);
  EXPECT_EQ(play_->GetStageChange(), STAGE_CHANGE_SCENE);
  EXPECT_TRUE(StageNotes().empty());
  CallCommand(401, {2});
  EXPECT_EQ(play_->GetStageChange(), STAGE_CHANGE_SCENE_END);
  EXPECT_EQ(play_->GetStageChangeTimer(), 2);
  Updates(5);
  EXPECT_EQ(play_->GetStageChange(), 0);
  EXPECT_EQ(StageNotes().size(), 1u);
}

// The stage's own entry function asks for another stage and then for an
// empty map: both wait for the update's safe point, so the module that runs
// them is not unloaded under them.
TEST_F(StageCommandsTest, LoadStageAndClearMapFromTheStagesOwnModuleWaitForTheSafePoint) {
  WriteModule("MAP/s12.so", ".func stageEnterStage 0\n push 910\n native 387, 1, int\n pop\n ret 0\n");
  WriteModule("MAP/s910.so", ".func stageEnterStage 0\n native 390, 0, none\n push 9\n native 900, 1, none\n ret 0\n");
  WriteStages("MAP\\s12.so", "MAP\\s910.so");
  EnterPlay();
  ASSERT_NE(world_.GetStage(), nullptr);
  EXPECT_EQ(world_.GetStage()->GetStageNumber(), 12);
  EXPECT_EQ(game_pending_count(), 1);
  play_->Update();
  // 910 entered, and its own entry function asked for the clear.
  EXPECT_EQ(StageNotes().size(), 1u);
  play_->Update();
  EXPECT_EQ(world_.GetStage(), nullptr);
  EXPECT_EQ(world_.GetLeader(), nullptr);
  for (uint32_t slot = 1; slot <= kSpriteListSlots; ++slot) EXPECT_EQ(map_.SlotSprite(slot), nullptr);
  Updates(3);
}

// An object's Init runs inside the object file's reading: removing itself
// and clearing the map from there wait until the reading is over.
TEST_F(StageCommandsTest, AnObjectsInitRemovesItselfAndClearsTheMapOnlyAtTheSafePoint) {
  WriteModule("MAP/s12.so",
              ".func object0005Init 0\n native 256, 0, int\n native 268, 1, int\n pop\n"
              " native 390, 0, none\n push 5\n native 900, 1, none\n ret 0\n");
  WriteObjs("MAP/s.obj", "objs\nobject 50 100 72 0 64 5 3\nobject 50 200 40 0 0 5 4\n");
  WriteStages("MAP\\s12.so", "");
  EnterPlay();
  ASSERT_NE(world_.GetStage(), nullptr);
  EXPECT_EQ(StageNotes().size(), 2u);
  EXPECT_EQ(world_.GetStage()->Objects().size(), 2u);
  play_->Update();
  EXPECT_EQ(world_.GetStage(), nullptr);
  for (uint32_t slot = 1; slot <= kSpriteListSlots; ++slot) EXPECT_EQ(map_.SlotSprite(slot), nullptr);
  Updates(3);
}

// Removing the leader, or the object whose own script asks for it, from a
// script the update runs leaves nothing behind that points at it.
TEST_F(StageCommandsTest, RemovingTheLeaderFromAScriptLeavesNoDanglingLeader) {
  WriteStages("", "");
  WriteModule("r.so", ".func Drop 0\n native 405, 0, int\n native 268, 1, int\n pop\n ret 0\n");
  ASSERT_GE(scr_load_module("r.so"), 0);
  EnterPlay();
  ASSERT_NE(world_.GetLeader(), nullptr);
  ASSERT_GT(scr_call_by_name(0, "Drop"), 0);
  Updates(2);
  EXPECT_EQ(world_.GetLeader(), nullptr);
  EXPECT_EQ(CallInt(405), 0);
  CallCommand(384, {2});
  Updates(40);
}

TEST_F(StageCommandsTest, AssertPrintsTheTextAsItStandsAndGivesTheCondition) {
  EXPECT_EQ(CallInt(413, {5, "never %s %n"}), 5);
  EXPECT_EQ(CallInt(413, {0, "%s%s%s%n"}), 0);
}

}  // namespace
