// The quantity chooser: how many of an item the shop screen buys or sells.
#pragma once
#include <cstdint>

#include "ui/form_dialog.h"

class CShopScreen;

class CQuantityDialog : public CFormDialog {
 public:
  CQuantityDialog() = default;

  bool CreateFromTemplate(CWindow* parentWindow, int32_t layoutId) override;
  void Setup(int32_t mode, int32_t item, int32_t value, int32_t maximum);
  void Update() override;
  void OnCommand(int32_t id) override;
  void OnDrawControl(CFormButton* button, int32_t id) override;

  int32_t GetQuantity() const { return m_quantity; }
  int32_t GetMaximum() const { return m_maximum; }
  CScrollBarWidget* GetScrollBar() const { return m_bar; }
  // Unit price times quantity in the dialog's mode.
  int64_t GetTotal() const;

 private:
  void UpdateBar();

  int32_t m_item = 0;
  int32_t m_value = 0;
  int32_t m_quantity = 0;
  int32_t m_maximum = 0;
  int32_t m_mode = 1;
  CScrollBarWidget* m_bar = nullptr;
  CShopScreen* m_shop = nullptr;
};
