// The map game. Until the game-play process lands this one is empty: it
// shows nothing and runs nothing, as a game with no stage would.
#pragma once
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
};
