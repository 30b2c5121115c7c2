// The in-game screen of the party's items, used and equipped by dragging onto members.
#pragma once
#include <cstdint>

#include "ui/list_screen.h"

// Not built yet: until it is, Open builds nothing and gives false.
class CItemScreen : public CListScreen {
 public:
  bool Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) override;
};
