// The shop screen: buy the goods of one store, or sell the party's.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "game/tables_items.h"
#include "ui/list_screen.h"
#include "ui/widgets.h"

class CShopScreen;

// Rows: item id and, in sell mode, the index of a magic ball or book in the
// party's lists (else 0).
class CShopList : public CListWidget {
 public:
  void DrawRow(int32_t index, int32_t x, int32_t y, uintptr_t item, bool selected) override;
  void Fire(int32_t ignored) override;
};

enum ShopMode : int32_t { SHOP_BUY = 1, SHOP_SELL = 2 };

class CShopScreen : public CListScreen {
 public:
  CShopScreen();
  ~CShopScreen() override;

  void SetStore(const StoreRecord* store);
  void SetKeeperText(const char* text);
  const char* GetKeeperText() const { return m_keeperText; }
  // The shop visit, above the interface, waits for the screen to go: it
  // hands over what to call then, and the destructor calls it.
  void SetOnClosed(std::function<void()> closed) { m_onClosed = std::move(closed); }
  bool Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) override;

  int32_t GetPrice(int32_t item, int32_t mode) const;
  int32_t GetPricePercent() const { return m_pricePercent; }
  int32_t GetMode() const { return m_mode; }
  int32_t GetStoreType() const;
  int32_t GetSelectedItem() const { return m_selectedItem; }
  const int32_t* GetDifferences() const { return m_differences; }
  bool Suits() const { return m_suits != 0; }
  CShopList* GetList() const { return m_list; }
  CScrollBarWidget* GetScrollBar() const { return m_bar; }

  void Buy(int32_t item, int32_t quantity);
  void Sell(int32_t item, int32_t value, int32_t quantity);
  void SelectItem(int32_t item);
  void SetMode(int32_t mode);
  void FillList();
  void ComputeCompare();
  void OfferEquip();
  void EquipSelected();
  void SellOld(int32_t oldItem);

  void Update() override;
  void OnKeys() override;
  void OnCommand(int32_t id) override;
  void OnDrawControl(CFormButton* button, int32_t id) override;

 private:
  int32_t OfferSlot(int32_t item) const;
  void DrawStats(CFormButton* button);
  void DrawEquipment(CFormButton* button);

  // A copy: the console can reload the store table while the screen is up.
  StoreRecord m_storeCopy{};
  const StoreRecord* m_store = nullptr;  // &m_storeCopy once a store is set
  CScrollBarWidget* m_bar = nullptr;
  CShopList* m_list = nullptr;
  int32_t m_selectedItem = 0;
  int32_t m_mode = SHOP_BUY;
  int32_t m_differences[7] = {};
  char m_keeperText[128] = {};
  int32_t m_pricePercent = 100;
  uint8_t m_suits = 1;
  std::function<void()> m_onClosed;
};
