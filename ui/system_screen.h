// The in-game screen of volumes, gamma and the other settings.
#pragma once
#include <cstdint>

#include "ui/opening_animations.h"

// Not built yet: until it is, Open builds nothing and gives false.
class CSystemScreen : public CSlideDialog {
 public:
  bool Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) override;
};
