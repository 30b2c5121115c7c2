// A top-level state of the game (title, game play, logo, ...): exactly one
// is current; the main loop updates it once per logic update and draws it
// once per drawn frame. The results are not looked at by the callers.
#pragma once
#include <cstdint>

#include "engine/core/error.h"

class CProcess : public CEngineObject {
 public:
  ~CProcess() override {}
  virtual bool Release() = 0;
  virtual bool Enter() = 0;
  virtual bool Leave() = 0;
  virtual bool Update() = 0;
  virtual bool Draw() = 0;

  // The input lock: while a question box or the main menu is open, the
  // process leaves its map, dialogue, shop and scripts alone. It is a count,
  // not a byte, so that a second question box opened from the first one's
  // answer keeps the lock after the first one goes. Every process has one: a
  // question box can open under the title screen too.
  void LockInput() { ++m_inputLock; }
  void UnlockInput() {
    if (m_inputLock > 0) --m_inputLock;
  }
  bool IsInputLocked() const { return m_inputLock > 0; }
  void ClearInputLock() { m_inputLock = 0; }

 protected:
  int32_t m_inputLock = 0;
};
