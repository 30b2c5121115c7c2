// The title screen: new game, load and quit over the title picture.
#pragma once
#include <cstdint>

#include "ui/form_dialog.h"

// The title screen is not built yet: until it is, Open builds nothing and
// gives false, and the screen may always time out (no load screen can have
// been opened from it). It is an empty window that CloseAllWindows removes.
class CTitleScreen : public CFormDialog {
 public:
  CTitleScreen() = default;
  bool Open(CWindow* owner, int32_t layout, int32_t mode);
  bool CanTimeOut() const { return true; }
};
