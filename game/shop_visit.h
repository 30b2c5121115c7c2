// A visit to a shop: the keeper's talk, the fee and the shop screens. The
// visit is not built yet: until it is, Start opens nothing and the visit is
// never active, its fee is 0 and its input step and end do nothing.
#pragma once
#include <cstdint>

#include "engine/input/input.h"

struct StoreRecord;

class CShopVisit {
 public:
  void Start(StoreRecord*) {}
  void OnInput(const InputState*) {}
  bool IsActive() const { return false; }
  int32_t GetFee() const { return 0; }
  void End() {}
};
