// The shop screen: buy and sell the goods of one store.
#pragma once
#include <cstdint>

#include "ui/form_dialog.h"

struct StoreRecord;

// The shop screen is not built yet: until it is, Open builds nothing and gives
// false (the caller closes the empty window), the store and the keeper's text
// are not kept, and nothing is told when it goes.
class CShopScreen : public CFormDialog {
 public:
  CShopScreen() = default;
  void SetStore(const StoreRecord*) {}
  void SetKeeperText(const char*) {}
  bool Open(CWindow* owner, int32_t layout, int32_t mode);
};
