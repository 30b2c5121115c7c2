// A top-level state of the game (title, game play, logo, ...): exactly one
// is current; the main loop updates it once per logic update and draws it
// once per drawn frame. The results are not looked at by the callers.
#pragma once
#include "engine/core/error.h"

class CProcess : public CEngineObject {
 public:
  ~CProcess() override {}
  virtual bool Release() = 0;
  virtual bool Enter() = 0;
  virtual bool Leave() = 0;
  virtual bool Update() = 0;
  virtual bool Draw() = 0;
};
