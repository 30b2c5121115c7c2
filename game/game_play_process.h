// The map game. Until the game-play process lands this one is empty: it
// shows nothing and runs nothing, as a game with no stage would, and it
// refuses stage changes and fights for want of a stage.
#pragma once
#include <cstdint>

#include "game/process.h"

class CGamePlayProcess : public CProcess {
 public:
  bool Release() override { return true; }
  bool Enter() override {
    ClearInputLock();
    return true;
  }
  bool Leave() override { return true; }
  bool Update() override { return true; }
  bool Draw() override { return true; }

  // Asks for a move to a stage's gateway at the next safe point.
  bool RequestStageChange(int32_t, int32_t) { return false; }
  // Asks for a fight with a group of an area (flags 1: a lost fight goes
  // back to the map); music names the fight's music, null for the area's.
  bool EnterFight(int32_t, int32_t, int32_t, const char*) { return false; }
};
