// The game-play process: the stage-change states update by update, screen
// effects, the input lock, the fight hand-over, freezing and the safe point.
#include <gtest/gtest.h>

#include <filesystem>

#include "battle/battle.h"
#include "engine/platform/fs.h"
#include "engine/script/script_module.h"
#include "engine/script/script_sched.h"
#include "game/stage.h"
#include "tests/app/game_play_fixture.h"

namespace {

using GamePlay = GamePlayFixture;

TEST_F(GamePlay, AStageChangeRunsItsStatesForTheirExactUpdateCounts) {
  EnterPlay();
  CStage* before = world_.GetStage();
  play_->RequestStageChange(910, 4);
  EXPECT_EQ(play_->GetStageChange(), STAGE_CHANGE_FADING);
  EXPECT_EQ(play_->GetStageChangeTimer(), 32);
  EXPECT_EQ(play_->GetEffectKind(), EFFECT_OUT_STAY);
  // A second request while one runs is ignored.
  play_->RequestStageChange(12, 3);
  EXPECT_EQ(play_->GetNextStage(), 910);
  for (int i = 1; i < 32; ++i) {
    play_->Update();
    ASSERT_EQ(play_->GetStageChange(), STAGE_CHANGE_FADING) << "update " << i;
  }
  play_->Update();
  EXPECT_EQ(play_->GetStageChange(), STAGE_CHANGE_DUE);
  EXPECT_EQ(world_.GetStage(), before);
  EXPECT_EQ(play_->GetEffectLevel(), 0);  // faded to black and staying
  // The change itself, in the next update's step 15.
  play_->Update();
  EXPECT_EQ(play_->GetStageChange(), STAGE_CHANGE_ARRIVAL);
  EXPECT_EQ(play_->GetStageChangeTimer(), 4);
  ASSERT_NE(world_.GetStage(), nullptr);
  EXPECT_EQ(world_.GetStage()->GetStageNumber(), 910);
  ASSERT_NE(world_.GetLeader(), nullptr);
  for (int i = 1; i < 4; ++i) {
    play_->Update();
    ASSERT_EQ(play_->GetStageChange(), STAGE_CHANGE_ARRIVAL) << "arrival update " << i;
  }
  play_->Update();
  EXPECT_EQ(play_->GetStageChange(), 0);
  EXPECT_EQ(play_->GetEffectKind(), EFFECT_IN_ARRIVAL);
  EXPECT_EQ(play_->GetEffectLevel(), 0);
  // The fade-in: one level an update up to 32, then the effect ends.
  Updates(31);
  EXPECT_EQ(play_->GetEffectKind(), EFFECT_IN_ARRIVAL);
  Updates(1);
  EXPECT_EQ(play_->GetEffectKind(), EFFECT_NONE);
}

TEST_F(GamePlay, RequestsNeedALoadedStageAndGatewaysAKey) {
  play_ = std::make_unique<CGamePlayProcess>();
  play_->Enter();
  play_->RequestStageChange(12, 3);  // no stage
  EXPECT_EQ(play_->GetStageChange(), 0);
  play_->UseGateway(1);
  EXPECT_EQ(play_->GetStageChange(), 0);
  play_.reset();
  EnterPlay();
  play_->UseGateway(0);  // gateways count from 1
  play_->UseGateway(99);
  EXPECT_EQ(play_->GetStageChange(), 0);
}

struct EffectCase {
  int32_t kind, level, ticks;
  std::vector<int32_t> levels;  // after each update
  int32_t kindAfter;
};

TEST_F(GamePlay, ScreenEffectsStepTheirLevels) {
  EnterPlay();
  const EffectCase cases[] = {
      {EFFECT_OUT_THEN_IN, 2, 1, {1, 0, 1, 2}, EFFECT_IN},
      {EFFECT_OUT_STAY, 2, 2, {2, 1, 1, 0, 0, 0}, EFFECT_OUT_STAY},
      {EFFECT_IN, 30, 1, {31, 32}, EFFECT_NONE},
      // A step of 0 updates is one update.
      {EFFECT_IN, 30, 0, {31, 32}, EFFECT_NONE},
  };
  for (const EffectCase& c : cases) {
    play_->StartScreenEffect(c.kind, c.level, c.ticks);
    for (size_t i = 0; i < c.levels.size(); ++i) {
      play_->Update();
      EXPECT_EQ(play_->GetEffectLevel(), c.levels[i]) << "kind " << c.kind << " update " << i;
    }
    EXPECT_EQ(play_->GetEffectKind(), c.kindAfter) << "kind " << c.kind;
  }
}

TEST_F(GamePlay, TheInputLockHoldsTheScriptsAndMapButNotTheClock) {
  WriteModule("t.so", NoteFunction("Noter", 0, "7"));
  ASSERT_GE(scr_load_module("t.so"), 0);
  EnterPlay();
  ASSERT_GT(scr_call_by_name(0, "Noter"), 0);
  play_->LockInput();
  const int32_t clock = world_.m_clockUpdates;
  Updates(3);
  EXPECT_TRUE(StageNotes().empty());
  EXPECT_EQ(world_.m_clockUpdates, clock + 3);
  play_->UnlockInput();
  play_->Update();
  ASSERT_EQ(StageNotes().size(), 1u);
  EXPECT_EQ(StageNotes()[0].value, 7);
}

TEST_F(GamePlay, TheFightHandOverLastsNinetyTwoUpdatesAndHoldsItsWaitingScripts) {
  EnterPlay();
  EXPECT_EQ(play_->GetFightResult(), 1);  // defined before any fight
  play_->EnterFight(3, 7, 1, "");
  EXPECT_TRUE(play_->IsFightPending());
  EXPECT_EQ(play_->GetFightScene(), 3);
  EXPECT_EQ(play_->GetFightGroup(), 7);
  EXPECT_EQ(WaitFightHook(nullptr, 0), 1);
  Updates(76);
  EXPECT_EQ(play_->GetFightTimer(), 16);
  EXPECT_EQ(play_->GetFightStyle(), 99);
  const int32_t clock = world_.m_clockUpdates;
  Updates(15);
  EXPECT_TRUE(play_->IsFightPending());
  EXPECT_EQ(world_.m_clockUpdates, clock);  // nothing else runs meanwhile
  play_->Update();
  EXPECT_FALSE(play_->IsFightPending());
  EXPECT_EQ(WaitFightHook(nullptr, 0), 0);
  // The battle bridge's result is taken; the map stays.
  EXPECT_EQ(play_->GetFightResult(), GetBattleResult());
  EXPECT_NE(world_.GetStage(), nullptr);
}

TEST_F(GamePlay, FreezingTwiceDoesNotCompoundAndUnfreezeRestores) {
  EnterPlay();
  play_->FreezeMap();
  play_->FreezeMap();
  EXPECT_TRUE(play_->IsFrozen());
  EXPECT_FALSE(world_.GetStage()->GetOccupancyMarking());
  play_->UnfreezeMap();
  EXPECT_FALSE(play_->IsFrozen());
  EXPECT_TRUE(world_.GetStage()->GetOccupancyMarking());
}

TEST_F(GamePlay, AutoSaveRefusesFrozenShopAndTheTwoStagesWithoutSaving) {
  EnterPlay();
  play_->SetShopOpen(true);
  EXPECT_FALSE(play_->AutoSave());
  play_->SetShopOpen(false);
  play_->FreezeMap();
  EXPECT_FALSE(play_->AutoSave());
  play_->UnfreezeMap();
  EXPECT_FALSE(std::filesystem::exists(os_resolve_path("Saves\\SV00.SAV")));
  ASSERT_TRUE(world_.ChangeStage(910, 3));
  EXPECT_FALSE(play_->AutoSave());
  EXPECT_FALSE(std::filesystem::exists(os_resolve_path("Saves\\SV00.SAV")));
}

TEST_F(GamePlay, TheSafePointRunsQueuedActionsOnceInOrder) {
  std::vector<int> ran;
  game_defer([&] {
    ran.push_back(1);
    // Queued while the queue runs: waits for the next call.
    game_defer([&] { ran.push_back(3); });
  });
  game_defer([&] { ran.push_back(2); });
  EXPECT_EQ(game_pending_count(), 2);
  game_apply_pending();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  game_apply_pending();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  game_apply_pending();
  EXPECT_EQ(ran.size(), 3u);
}

// A script that asks for a stage change from inside the stage's own update
// (here: from a thread the scripts' tick runs) changes the stage only at
// step 15, after the script returned.
TEST_F(GamePlay, AStageChangeFromAScriptWaitsForItsUpdateStep) {
  WriteModule("t.so", NoteFunction("Noter", 0, "5"));
  ASSERT_GE(scr_load_module("t.so"), 0);
  EnterPlay();
  StageNoteHook() = [](int32_t) {
    if (g_gamePlayProcess) g_gamePlayProcess->RequestStageChange(910, 4);
  };
  ASSERT_GT(scr_call_by_name(0, "Noter"), 0);
  CStage* before = world_.GetStage();
  play_->Update();
  EXPECT_EQ(world_.GetStage(), before);
  EXPECT_EQ(play_->GetStageChange(), STAGE_CHANGE_FADING);
  Updates(33);
  EXPECT_EQ(world_.GetStage()->GetStageNumber(), 910);
}

}  // namespace
