// The item screen's panel of the member whose page is shown: face, name,
// level, HP and MP, the seven equipment rows, the five fighting values with
// what the list's selected piece would change, and the status marks. A click
// on an equipment row takes the piece off; items dropped on the panel are
// used or equipped.
//
// Its areas are the rectangles of the screen's layout, compared with the
// pointer's screen position as they stand: the layout must lie at (0, 0).
#pragma once
#include <cstdint>

#include "ui/widgets.h"

class CItemScreen;

class CItemUsePanel : public CLabelWidget {
 public:
  // Order of the differences.
  enum : int32_t {
    DIFF_ATTACK,
    DIFF_DEFENSE,
    DIFF_MAGIC_ATTACK,
    DIFF_MAGIC_DEFENSE,
    DIFF_REACT,
    DIFF_MAX_HP,
    DIFF_MAX_MP,
    DIFF_COUNT
  };
  // What HitSlot gives for the use area.
  static constexpr int32_t kUseArea = 10;
  static constexpr int32_t kUseAreaControl = 624;
  static constexpr int32_t kFirstSlotIndex = 6;

  CItemUsePanel(int32_t x, int32_t y, int32_t width, int32_t height);

  void Draw() override;
  void Fire(int32_t ignored) override;
  bool OnDrop(uintptr_t value) override;
  void DrawDragImage(uintptr_t value) override;

  // For the pointer of the record being dispatched: the use area (10), an
  // equipment row 0 to 6, or -1.
  int32_t HitSlot() const;
  bool CanDropOnSlot(int32_t slot, int32_t item) const;
  void DrawDelta(int32_t difference, int32_t x, int32_t y);

  int32_t* Differences() { return m_differences; }
  const int32_t* GetDifferences() const { return m_differences; }

 private:
  CItemScreen* Screen() const;
  int32_t Layout() const;

  int32_t m_differences[DIFF_COUNT] = {};
};

// A dragged item's icon at the pointer; values that are no item draw nothing.
void DrawItemIconAtPointer(uintptr_t value);
