// The in-game screen of one member's magic book and balls.
#pragma once
#include <cstdint>

#include "ui/list_screen.h"

// Not built yet: until it is, Open builds nothing and gives false.
class CMagicScreen : public CListScreen {
 public:
  bool Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) override;
};
