// The in-game screen of the party's items: the inventory in a list filtered by
// category, used or equipped on the member whose page is shown, that member's
// equipment and figures in the item-use panel, and a help line.
#pragma once
#include <cstdint>

#include "ui/list_screen.h"
#include "ui/widgets.h"

class CItemUsePanel;
class CPlayerData;

// A row's item word is an inventory index, or for the party's magic books
// and balls the item id itself (kind 4 or 5, so 0x40000 and above); the
// value word is 0.
class CItemListWidget : public CListWidget {
 public:
  void DrawRow(int32_t index, int32_t x, int32_t y, uintptr_t item, bool selected) override;
  void Fire(int32_t ignored) override;
  bool OnDrop(uintptr_t value) override;
  void DrawDragImage(uintptr_t value) override;
};

// Item words at or above this are book and ball rows.
constexpr uintptr_t kItemRowMagicObject = 0x40000;

class CItemScreen : public CListScreen {
 public:
  // Categories, each a button of the layout.
  enum : int32_t {
    CATEGORY_WEAPONS = 4,
    CATEGORY_ACCESSORIES = 5,
    CATEGORY_ARMOUR = 6,
    CATEGORY_SHIELDS = 7,
    CATEGORY_HELMETS = 8,
    CATEGORY_ITEMS = 9,
    CATEGORY_MAGIC = 16,
    CATEGORY_KEYS = 17,
    CATEGORY_OTHERS = 18,
  };

  bool Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) override;

  void Draw() override;
  void Update() override;
  void OnKeys() override;
  void OnCommand(int32_t id) override;
  void OnDrawControl(CFormButton* button, int32_t id) override;

  static bool MatchesCategory(int32_t item, int32_t category);
  void SortInventory();
  void FillList();
  // A clicked list row: an item runs its use script, a piece of equipment
  // goes on the shown member.
  void UseItem(int32_t item);
  // A click on an equipment row of the panel.
  void UnequipSlot(int32_t slot);
  // The panel's differences for the list's selected row.
  void CompareSelected();

  // The steps every equip shares: the piece in the slot (and a shield under
  // a two-handed weapon) back into the inventory, the item out of it. False,
  // changing nothing, when the item cannot go there or the inventory has no
  // room for what would come off.
  bool EquipInto(int32_t slot, int32_t item);
  // Starts "UseThing%03d" for an item usable from the menu and runs it at
  // once; false for anything else.
  bool RunUseScript(int32_t item);
  // The slot an equip of the item would fill on the shown member: -1 when
  // its mask names none.
  int32_t SlotFor(int32_t item) const;

  int32_t GetCategory() const { return m_category; }
  CItemListWidget* GetList() const { return m_list; }
  CItemUsePanel* GetPanel() const { return m_panel; }
  CScrollBarWidget* GetScrollBar() const { return m_bar; }
  int32_t GetFlashSlot() const { return m_flashSlot; }
  int32_t GetFlashLevel() const { return m_flashLevel; }
  int32_t GetFlashState() const { return m_flashState; }

 private:
  void AddMagicObjectRows();
  const char* HelpText() const;

  CScrollBarWidget* m_bar = nullptr;
  CItemListWidget* m_list = nullptr;
  CItemUsePanel* m_panel = nullptr;
  int32_t m_category = CATEGORY_ITEMS;
  int32_t m_flashSlot = -1;
  int32_t m_flashLevel = 0;
  int32_t m_flashState = 0;
};
