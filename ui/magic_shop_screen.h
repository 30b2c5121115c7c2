// The magic shop: magic balls mixed into new magic.
#pragma once
#include <cstdint>

#include "ui/form_dialog.h"

// The magic shop is not built yet: until it is, Open builds nothing and gives
// false (the caller closes the empty window), and nothing is told when it goes.
class CMagicShopScreen : public CFormDialog {
 public:
  CMagicShopScreen() = default;
  bool Open(CWindow* owner, int32_t layout, int32_t mode);
};
