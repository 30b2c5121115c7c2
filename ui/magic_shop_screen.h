// The magic shop: learned magics put together into a mixed magic.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "ui/opening_animations.h"
#include "ui/widgets.h"

// Rows: a text and the magic id (0 for a header or an empty row).
class CMagicShopList : public CStringListWidget {
 public:
  CMagicShopList() = default;
  void Fire(int32_t ignored) override;
  void DrawRow(int32_t index, int32_t x, int32_t y, uintptr_t row, bool selected) override;
};

constexpr int32_t kMagicShopSlots = 12;

class CMagicShopScreen : public CSlideDialog {
 public:
  CMagicShopScreen();
  ~CMagicShopScreen() override;

  // The shop visit, above the interface, waits for the screen to go: it
  // hands over what to call then, and the destructor calls it.
  void SetOnClosed(std::function<void()> closed) { m_onClosed = std::move(closed); }
  bool Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) override;
  void Update() override;
  void OnCommand(int32_t id) override;
  void OnDrawControl(CFormButton* button, int32_t id) override;

  void ToggleMagic(int32_t id);
  void AddMagic(int32_t id);
  void ClearSlot(int32_t index);
  void ClearSlots();
  int32_t CountSlots() const;
  void FindMixed();
  void FlashSlot(int32_t slot);
  void FillMagicList();

  int32_t GetSlot(int32_t i) const { return (i >= 0 && i < kMagicShopSlots) ? m_slots[i] : 0; }
  int32_t GetResult() const { return m_result; }
  int32_t GetFlashSlot() const { return m_flashSlot; }
  int32_t GetFlashLevel() const { return m_flashLevel; }
  int32_t GetFlashState() const { return m_flashState; }
  CMagicShopList* GetList() const { return m_list; }
  CScrollBarWidget* GetScrollBar() const { return m_bar; }

 private:
  CScrollBarWidget* m_bar = nullptr;
  CMagicShopList* m_list = nullptr;
  int32_t m_slots[kMagicShopSlots] = {};
  int32_t m_result = 0;
  int32_t m_flashSlot = -1;
  int32_t m_flashLevel = 0;
  int32_t m_flashState = 0;
  std::function<void()> m_onClosed;
};
