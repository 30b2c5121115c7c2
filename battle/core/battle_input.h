// The battle's input listeners: the command menu, the party units and the
// results screen take press and release events from the battle's dispatch,
// the newest listener first, until one takes the event.
#pragma once
#include <cstdint>

// Events passed down the chain (key: the scan code for 6 and 7, else 0).
enum : int32_t {
  BATTLE_LEFT_PRESS = 0,
  BATTLE_THIRD_PRESS = 1,
  BATTLE_RIGHT_PRESS = 2,
  BATTLE_LEFT_RELEASE = 3,
  BATTLE_THIRD_RELEASE = 4,
  BATTLE_RIGHT_RELEASE = 5,
  BATTLE_KEY_RELEASE = 6,
  BATTLE_KEY_PRESS = 7,
};

class CInputListener {
 public:
  CInputListener() = default;
  virtual ~CInputListener() = default;
  // True when the listener took the event (the dispatch stops there).
  virtual bool OnInput(int32_t event, int32_t key);

  CInputListener* m_next = nullptr;
};
