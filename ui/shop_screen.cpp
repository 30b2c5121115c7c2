/*
 * Runs a store counter where goods are bought or the party's own things are sold. The list shows
 * one row per item, and firing a row selects it and opens a quantity dialog; Buy and Sell then
 * move items and gold together. The selected item drives the keeper's text and the comparison with
 * the current member's gear, so changing either the item or the mode refreshes both. A purchase
 * can lead to two questions, whether to wear the item and whether to sell the piece it replaced,
 * and the answers come back through two free callbacks. In buy mode the store has to be set before
 * Open, because Open fills the list from it.
 */
#include "ui/shop_screen.h"

#include <cstdio>
#include <cstring>

#include "engine/input/input.h"
#include "engine/shape/shape.h"
#include "engine/timing/frame.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/font_manager.h"
#include "game/items.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "game/roles.h"
#include "game/services.h"
#include "game/stage.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "ui/font_scope.h"
#include "ui/main_menu.h"
#include "ui/message_box.h"
#include "ui/quantity_chooser.h"
#include "ui/text_util.h"

namespace {
constexpr int32_t kLayer = 2400;
constexpr uint16_t kWhite = 0xFFFF, kGrey = 0x8410, kHighlight = 0x27FF, kShadow = 0x2104;
// Buying stops at this many of one item, counting those already held.
constexpr int32_t kMaxHeld = 99;
// Items that lower the shop's prices while the party carries them.
constexpr int32_t kCheapestTalisman = 0x200D5, kCheapTalisman = 0x200C2;

const char* game_string(int32_t i) {
  const char* s = GetString(i);
  return s ? s : "";
}

// The high 16 bits of an id are its kind and the low 16 its number within that kind: 0x200D5 is
// number 0xD5 of kind 2.
int32_t kind_of(int32_t item) { return item >> 16; }
// Balls and books are separate objects in their own party lists, sold one at a time by index, so
// they bypass the counting and comparing done for ordinary items.
bool is_magic_object(int32_t item) {
  return kind_of(item) == ITEM_KIND_MAGIC_BALL || kind_of(item) == ITEM_KIND_MAGIC_BOOK;
}

// What the party holds of an item: for a book or a ball the spare ones of
// that very id, not every spare one.
int32_t party_holds(int32_t item) { return g_playerData ? g_playerData->CountItem(item) : 0; }

// The owner is the raw screen pointer given to AskYesNo, so the screen has to outlive the
// question. Any answer but yes leaves the item in the inventory.
void shop_equip_answer(void* owner, int32_t, int32_t yes) {
  if (yes) static_cast<CShopScreen*>(owner)->EquipSelected();
}
// The middle argument is the last value given to AskYesNo, here the id of the piece taken off, so
// the sale does not depend on what is selected by then.
void shop_sell_old_answer(void* owner, int32_t oldItem, int32_t yes) {
  if (yes) static_cast<CShopScreen*>(owner)->SellOld(oldItem);
}
}  // namespace

// --- the list ---

void CShopList::DrawRow(int32_t, int32_t x, int32_t y, uintptr_t row, bool selected) {
  // The row needs the shop for its mode, prices and current member, so under any other parent
  // nothing is drawn.
  CShopScreen* shop = dynamic_cast<CShopScreen*>(GetParent());
  if (!shop) return;
  const int32_t item = static_cast<int32_t>(row);
  FontScope font(4);
  const int32_t mode = shop->GetMode();
  const char* name = GetItemName(item);
  // In sell mode each ball or book has a row of its own, so the row counts as one even when
  // several share the id.
  const int32_t held = (mode == SHOP_SELL && is_magic_object(item)) ? 1 : party_holds(item);
  char text[64];
  std::snprintf(text, sizeof text, "%-12s   %8d  x%2d", (name && *name) ? name : game_string(0),
                shop->GetPrice(item, mode), held);
  uint16_t colour = kWhite;
  // Grey marks weapons and things the current member cannot equip. It is only a hint: Fire does
  // not look at it, so a grey row can still be bought for someone else. Stores of type 3 skip the
  // test.
  if (mode == SHOP_BUY && shop->GetStoreType() != 3) {
    CCharacter* member = g_playerData ? g_playerData->GetCharacter(shop->GetCurrentMember()) : nullptr;
    const bool canEquip = member && member->CanEquip(item);
    if (!canEquip && (kind_of(item) == ITEM_KIND_WEAPON || kind_of(item) == ITEM_KIND_THING)) colour = kGrey;
  }
  if (selected) {
    int32_t sx, sy;
    ToScreen(x - 6, y - 2, &sx, &sy);
    DrawShapeStretchedBlend(sx, sy, 270, 20, 0x109C, kLayer, "menu\\bar");
  }
  DrawText(text, x + 18, y, kLayer, colour, kShadow);
  char icon[32];
  std::snprintf(icon, sizeof icon, "icon\\icon%02ds", GetItemIcon(item));
  DrawShape(x + 7, y + 7, shape_load(icon), kLayer);
}

void CShopList::Fire(int32_t) {
  CShopScreen* shop = dynamic_cast<CShopScreen*>(GetParent());
  // Rows are read afresh: a sale may have just emptied the one last chosen.
  const int32_t sel = GetSelection();
  if (!shop || sel < 0 || sel >= GetCount()) return;
  const int32_t item = static_cast<int32_t>(GetItem(sel));
  const int32_t value = static_cast<int32_t>(GetValue(sel));
  // Selecting first makes the keeper's text and the comparison match the item before the dialog
  // covers the screen.
  shop->SelectItem(item);
  const int32_t mode = shop->GetMode();
  const int32_t held = (mode == SHOP_SELL && is_magic_object(item)) ? 1 : party_holds(item);
  // At the cap there is no amount left to choose, so a message replaces the dialog.
  if (mode == SHOP_BUY && held >= kMaxHeld) {
    ShowMessageBox(game_string(107), 120, 0xFFFF, 0, 1);
    return;
  }
  // When buying, the limit is the room left under the cap: with 95 held, at most 4 more. When
  // selling, it is what the row holds.
  const int32_t maximum = mode == SHOP_BUY ? kMaxHeld - held : held;
  if (maximum < 1) return;  // nothing left to deal in
  CQuantityDialog* dialog = new CQuantityDialog;
  dialog->CreateFromTemplate(shop, 17);
  // For a ball or book the value is its index in the party's list, which Sell needs to find that
  // very object; for other rows it is 0.
  dialog->Setup(mode, item, value, maximum);
}

// --- the screen ---

CShopScreen::CShopScreen() {
  // The rate is settled once, when the screen is built, and later changes to the inventory do not
  // alter it. The stronger talisman is tested first, so carrying both gives 66 and the two never
  // add up. A price of 250 becomes 165 at 66 percent and 200 at 80.
  if (g_playerData) {
    if (g_playerData->CountItem(kCheapestTalisman) > 0)
      m_pricePercent = 66;
    else if (g_playerData->CountItem(kCheapTalisman) > 0)
      m_pricePercent = 80;
  }
}

CShopScreen::~CShopScreen() {
  // An unset std::function must not be called, hence the test. The callback runs while this
  // object's members still exist.
  if (m_onClosed) m_onClosed();
}

void CShopScreen::SetStore(const StoreRecord* store) {
  if (!store) {
    m_store = nullptr;
    return;
  }
  // The record is copied before the pointer is set, so m_store is either null or points into this
  // object, and the caller's record need not stay alive.
  m_storeCopy = *store;
  m_store = &m_storeCopy;
}

void CShopScreen::SetKeeperText(const char* text) {
  if (!text) {
    m_keeperText[0] = 0;
    return;
  }
  const size_t n = std::strlen(text);
  // Up to 127 bytes fit, and n + 1 brings the terminator along. Longer text is not copied at all,
  // which leaves the earlier text in place and never splits a two-byte character.
  if (n < sizeof m_keeperText) std::memcpy(m_keeperText, text, n + 1);
}

int32_t CShopScreen::GetStoreType() const { return m_store ? m_store->Type : 0; }

// Only buying uses the talisman rate. The product is taken in 64 bits so a high price cannot
// overflow before the division, which drops the fraction: 99 at 66 percent is 65.34, charged as
// 65.
int32_t CShopScreen::GetPrice(int32_t item, int32_t mode) const {
  if (mode == SHOP_BUY) return static_cast<int32_t>(static_cast<int64_t>(GetItemBuyPrice(item)) * m_pricePercent / 100);
  return GetItemSellPrice(item);
}

bool CShopScreen::Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) {
  CListScreen::Open(parentWindow, layoutId, mode);
  SetSteps(15, 15);
  int32_t x, y, w, h;
  if (GetFormControlRect(layoutId, 1130, &x, &y, &w, &h)) {
    m_bar = NewListScrollBar(x, y, w, h);
    AddChild(m_bar, 0, 0);
  }
  // The scroll bar is made before the list because the list is handed it below; if the layout has
  // no control 1130, it is handed null. The list is created even without a rectangle, so later
  // code can rely on it.
  m_list = new CShopList;
  if (GetFormControlRect(layoutId, 1131, &x, &y, &w, &h)) m_list->Setup(x, y, w, h, 26, 7);
  else m_list->Setup(0, 0, 0, 0, 26, 7);
  m_list->SetScrollBar(m_bar);
  AddChild(m_list, 0, 0);
  FillList();
  // Ids the layout does not define are passed over, so a layout may leave out parts of the screen.
  for (int32_t id = 1100; id <= 1130; ++id)
    if (GetFormControlRect(layoutId, id, &x, &y, &w, &h)) AddChild(new CTemplateButton(x, y, w, h), 0, id);
  // With one member or none there is nobody to page to, so the two paging buttons are hidden.
  if (!g_playerData || g_playerData->GetPartySize() <= 1)
    for (int32_t id : {1132, 1133})
      if (CWindow* b = FindControl(id)) b->Hide();
  return true;
}

// Rebuilds every row from the store or the party. It has to run after each change to the inventory
// in sell mode, since rows for balls and books carry list positions that removing or sorting
// shifts.
void CShopScreen::FillList() {
  if (!m_list) return;
  m_list->Clear();
  if (m_mode == SHOP_BUY) {
    if (!m_store) return;
    // The count comes from table data, so it is held between 0 and the size of the goods array
    // before it is used as a loop bound.
    const int32_t n = m_store->TOTALITEM < 0 ? 0 : (m_store->TOTALITEM > kStoreGoods ? kStoreGoods : m_store->TOTALITEM);
    for (int32_t i = 0; i < n; ++i) m_list->AddRow(static_cast<uint32_t>(m_store->goods[i]), 0);
  } else if (g_playerData) {
    g_playerData->SortItems(0);
    for (int32_t i = 0; i < g_playerData->GetItemCount(); ++i) {
      const int32_t id = g_playerData->GetItemIdAt(i);
      // A sell price of 0 marks an item the shop will not take, so it gets no row.
      if (GetItemSellPrice(id) != 0) m_list->AddRow(static_cast<uint32_t>(id), 0);
    }
    // Sorting comes before the rows are added because each row stores the index of its book or
    // ball; sorting afterwards would make those indexes point at other objects.
    g_playerData->SortMagicBooks(1);
    g_playerData->SortMagicBooks(0);
    g_playerData->SortMagicBalls(2);
    for (int32_t i = 0; i < g_playerData->GetMagicBookCount(); ++i)
      if (CMagicBook* book = g_playerData->GetMagicBook(i))
        m_list->AddRow(static_cast<uint32_t>(book->GetId()), static_cast<uint32_t>(i));
    for (int32_t i = 0; i < g_playerData->GetMagicBallCount(); ++i)
      if (CMagicBall* ball = g_playerData->GetMagicBall(i))
        m_list->AddRow(static_cast<uint32_t>(ball->GetId()), static_cast<uint32_t>(i));
  }
  // A shorter list must not keep a selection past its end.
  if (m_list->GetSelection() >= m_list->GetCount()) m_list->SetSelection(m_list->GetCount() - 1);
}

// Clearing the selection drops the old mode's text and comparison. The next Update selects
// whatever row the refilled list stands on.
void CShopScreen::SetMode(int32_t mode) {
  m_mode = mode;
  m_selectedItem = 0;
  SetKeeperText("");
  FillList();
  ComputeCompare();
}

void CShopScreen::SelectItem(int32_t item) {
  // Update calls this on every pass, so an unchanged item returns at once. A caller that wants the
  // text and comparison redone for the same item has to zero m_selectedItem first, as Buy does.
  if (item == m_selectedItem) return;
  m_selectedItem = item;
  const char* note = GetItemNote(item);
  SetKeeperText(note ? note : "");
  ComputeCompare();
}

void CShopScreen::ComputeCompare() {
  // The defaults mean nothing to report: the item suits and every difference is zero. They stand
  // for balls, books, an empty selection and a missing member.
  m_suits = 1;
  std::memset(m_differences, 0, sizeof m_differences);
  if (m_selectedItem == 0 || is_magic_object(m_selectedItem)) return;
  CCharacter* member = g_playerData ? g_playerData->GetCharacter(m_current) : nullptr;
  if (!member) return;
  // For a job that may not use the item, the differences stay zero and only the warning flag is
  // set.
  if (!member->JobAllows(m_selectedItem)) {
    m_suits = 0;
    return;
  }
  const int32_t mask = GetItemSlotMask(m_selectedItem);
  int32_t slot;
  // The lowest set bit decides, so a mask of 0x24 is compared as a weapon. Bit 0x20 covers the two
  // item slots: the first empty one is used, or the first slot if both are full, which matches the
  // choice OfferSlot makes for EQUIP_ITEM1.
  if (mask & 0x1) slot = EQUIP_HELMET;
  else if (mask & 0x2) slot = EQUIP_ARMOR;
  else if (mask & 0x4) slot = EQUIP_WEAPON;
  else if (mask & 0x8) slot = EQUIP_SHIELD;
  else if (mask & 0x10) slot = EQUIP_BOOT;
  else if (mask & 0x20) slot = member->GetEquip(EQUIP_ITEM1) == 0 ? EQUIP_ITEM1 : (member->GetEquip(EQUIP_ITEM2) == 0 ? EQUIP_ITEM2 : EQUIP_ITEM1);
  else return;
  const int32_t worn = member->GetEquip(slot);
  if (mask & 0x4) CPlayerData::CompareWeapons(worn, m_selectedItem, m_differences);
  else CPlayerData::CompareThings(worn, m_selectedItem, m_differences);
}

void CShopScreen::Buy(int32_t item, int32_t quantity) {
  if (!g_playerData || quantity <= 0) return;
  // Gold goes only for what the inventory took: a full one takes nothing.
  int32_t added = 0;
  for (int32_t i = 0; i < quantity; ++i) {
    // AddItem's outcome is judged by comparing the count before and after. If 5 are asked for and
    // 3 go in at 100 each, 300 gold is taken.
    const int32_t before = party_holds(item);
    g_playerData->AddItem(item);
    if (party_holds(item) > before) ++added;
  }
  if (added > 0) g_playerData->AddGold(static_cast<int32_t>(-static_cast<int64_t>(added) * GetPrice(item, SHOP_BUY)));
  // Zeroing the selection gets past SelectItem's early return, so the comparison is refreshed, and
  // it leaves the bought item selected for OfferEquip.
  m_selectedItem = 0;
  SelectItem(item);
  if (added > 0) OfferEquip();
}

// Moves an item from the first item slot to the second when only the second is free, so a worn
// piece is not displaced needlessly. OfferEquip and EquipSelected both use it and so agree on the
// slot.
int32_t CShopScreen::OfferSlot(int32_t item) const {
  int32_t slot = GetItemSlot(item);
  CCharacter* member = g_playerData ? g_playerData->GetCharacter(m_current) : nullptr;
  if (member && slot == EQUIP_ITEM1 && member->GetEquip(EQUIP_ITEM2) == 0 && member->GetEquip(EQUIP_ITEM1) != 0)
    slot = EQUIP_ITEM2;
  return slot;
}

void CShopScreen::OfferEquip() {
  CCharacter* member = g_playerData ? g_playerData->GetCharacter(m_current) : nullptr;
  const int32_t item = m_selectedItem;
  // No question is asked when the member cannot wear the item or the item has no slot; the next
  // test also drops the case where that slot already holds the same item.
  if (!member || !member->CanEquip(item) || GetItemSlotMask(item) == 0) return;
  const int32_t slot = OfferSlot(item);
  if (slot < 0 || slot >= kEquipSlots || member->GetEquip(slot) == item) return;
  AskYesNo(ui_format(game_string(89), {GetItemName(item)}).c_str(), 0xFFFF, kShadow, 1, shop_equip_answer, this, 0);
}

// Swaps the selected item into its slot and offers the replaced piece for sale. The answer arrives
// after the question was put, so the member, the selection and the stock are all checked again.
void CShopScreen::EquipSelected() {
  CCharacter* member = g_playerData ? g_playerData->GetCharacter(m_current) : nullptr;
  const int32_t item = m_selectedItem;
  if (!member || item == 0 || g_playerData->CountItem(item) <= 0) return;
  const int32_t slot = OfferSlot(item);
  if (slot < 0 || slot >= kEquipSlots) return;
  // A two-handed weapon needs the shield hand, so any shield comes off first and goes back to the
  // inventory.
  if (kind_of(item) == ITEM_KIND_WEAPON && GetWeaponTable() && GetWeaponTable()->IsTwoHanded(item & 0xFFFF))
    if (const int32_t shield = member->UnequipShield()) g_playerData->AddItem(shield);
  const int32_t old = member->Unequip(slot);
  if (!member->Equip(slot, item)) {
    // The slot refused it: the old piece goes back on.
    if (old) member->Equip(slot, old);
    return;
  }
  // The item leaves the inventory only once Equip has accepted it, so a refusal does not cost the
  // party the item. The comparison then runs against the new gear.
  g_playerData->RemoveItem(item);
  ComputeCompare();
  if (old == 0) return;
  const int32_t before = g_playerData->CountItem(old);
  g_playerData->AddItem(old);
  if (g_playerData->CountItem(old) <= before) return;  // no room: nothing to sell
  if (!IsItemSellable(old)) return;
  const std::string first = ui_format(game_string(90), {GetItemName(old)});
  char text[256];
  std::snprintf(text, sizeof text, "%s\n%s%d", first.c_str(), game_string(91), GetItemSellPrice(old));
  AskYesNo(text, 0xFFFF, kShadow, 1, shop_sell_old_answer, this, old);
}

void CShopScreen::SellOld(int32_t oldItem) {
  // The piece may have gone since the question was asked; without this check gold would be paid
  // for nothing.
  if (!g_playerData || g_playerData->CountItem(oldItem) <= 0) return;
  g_playerData->RemoveItem(oldItem);
  g_playerData->AddGold(GetItemSellPrice(oldItem));
  FillList();
}

// For a ball or book, value is the index in the party's list and quantity only has to be positive,
// as one object is sold per call. Other items ignore value and are removed one by one.
void CShopScreen::Sell(int32_t item, int32_t value, int32_t quantity) {
  if (!g_playerData || quantity <= 0) return;
  // Gold comes only for what actually left the party.
  int32_t removed = 0;
  if (kind_of(item) == ITEM_KIND_MAGIC_BALL) {
    CMagicBall* ball = g_playerData->GetMagicBall(value);
    // A sold ball leaves the game: the remover hands it to us to free.
    if (ball && ball->GetId() == item && g_playerData->RemoveMagicBallAt(value)) {
      delete ball;
      removed = 1;
    }
  } else if (kind_of(item) == ITEM_KIND_MAGIC_BOOK) {
    CMagicBook* book = g_playerData->GetMagicBook(value);
    if (book && book->GetId() == item && g_playerData->RemoveMagicBookAt(value)) {
      // As with the ball, removal leaves the object to this function, which frees it once it is
      // out of the list.
      delete book;
      removed = 1;
    }
  } else {
    for (int32_t i = 0; i < quantity; ++i) {
      const int32_t before = g_playerData->CountItem(item);
      // Stops when the stock runs out: asked to sell 5 with 3 held, it removes and pays for 3.
      if (before <= 0) break;
      g_playerData->RemoveItem(item);
      if (g_playerData->CountItem(item) < before) ++removed;
    }
  }
  if (removed > 0) g_playerData->AddGold(static_cast<int32_t>(static_cast<int64_t>(removed) * GetItemSellPrice(item)));
  FillList();
  // Once the last of an item is sold, its text and comparison are cleared.
  if (g_playerData->CountItem(item) == 0 && !is_magic_object(item)) {
    m_selectedItem = 0;
    SetKeeperText("");
    ComputeCompare();
  }
}

void CShopScreen::Update() {
  CoverWhileOpen(false);
  if (m_list) {
    // The selected item follows the list's highlight on each pass, so moving through the rows
    // updates the text and comparison without firing a row.
    const int32_t sel = m_list->GetSelection();
    if (sel >= 0 && sel < m_list->GetCount()) SelectItem(static_cast<int32_t>(m_list->GetItem(sel)));
  }
  CListScreen::Update();
  // The comparison depends on the current member, so during a page turn it is redone even though
  // the item has not changed.
  if (IsTurning()) ComputeCompare();
}

// The arrow keys go through the same commands as the paging buttons and so obey the same checks.
// The base call names CSlideDialog directly, which bypasses any handler in CListScreen.
void CShopScreen::OnKeys() {
  if (kbd_was_pressed(KEY_LEFT)) OnCommand(1132);
  else if (kbd_was_pressed(KEY_RIGHT)) OnCommand(1133);
  CSlideDialog::OnKeys();
}

void CShopScreen::OnCommand(int32_t id) {
  switch (id) {
    case 1110:
      // Choosing the mode already in force does nothing, which keeps the selection and the
      // keeper's text.
      if (m_mode != SHOP_BUY) SetMode(SHOP_BUY);
      break;
    case 1111:
      if (m_mode != SHOP_SELL) SetMode(SHOP_SELL);
      break;
    case 1112: {
      CMainMenu* menu = new CMainMenu;
      menu->SetOpenedFromShop(1);
      // The cast picks the CWindow overload of Open over the CProcess one. When Open returns false
      // the menu is closed at once.
      if (!menu->Open(static_cast<CWindow*>(this), 8, 1)) menu->Close();
      break;
    }
    case 1132:
    case 1133: {
      if (!g_playerData || g_playerData->GetPartySize() <= 1) break;
      const int32_t next = id == 1132 ? g_playerData->PrevMember(m_current) : g_playerData->NextMember(m_current);
      // The sign tells SetPage which way to turn; if the search comes back to the same member, no
      // turn starts.
      if (next != m_current) SetPage(next, id == 1132 ? -1 : 1);
      break;
    }
    default: break;
  }
}

void CShopScreen::DrawStats(CFormButton* button) {
  CCharacter* member = g_playerData ? g_playerData->GetCharacter(m_current) : nullptr;
  if (!member) return;
  const int32_t rowsY[7] = {0, 20, 48, 68, 88, 108, 128};
  const int32_t values[7] = {member->m_maxHP, member->m_maxMP, member->m_attack, member->m_defense,
                             member->m_magicAttack, member->m_magicDefense, member->m_react};
  // Differences are kept Attack, Defense, MagicAttack, MagicDefense, React, HP, MP.
  const int32_t diffs[7] = {m_differences[5], m_differences[6], m_differences[0], m_differences[1],
                            m_differences[2], m_differences[3], m_differences[4]};
  for (int32_t r = 0; r < 7; ++r) {
    char text[64];
    // The first two rows use texts 95 and 96. The rest start at 11, so row 2 reads text 11 and row
    // 6 text 15.
    if (r < 2) std::snprintf(text, sizeof text, "%s  %4d", game_string(95 + r), values[r]);
    else std::snprintf(text, sizeof text, "%s %3d", game_string(11 + r - 2), values[r]);
    button->DrawText(text, 0, rowsY[r], kLayer, kWhite, kShadow);
    // A gain and a loss have their own text and colour, and equal values draw nothing. The loss is
    // negated so the text receives a positive number.
    if (diffs[r] > 0)
      button->DrawText(ui_format(game_string(212), {diffs[r]}).c_str(), 88, rowsY[r], kLayer, kHighlight, kShadow);
    else if (diffs[r] < 0)
      button->DrawText(ui_format(game_string(213), {-diffs[r]}).c_str(), 88, rowsY[r], kLayer, 0xE104, 0x2082);
  }
}

void CShopScreen::DrawEquipment(CFormButton* button) {
  CCharacter* member = g_playerData ? g_playerData->GetCharacter(m_current) : nullptr;
  if (!member) return;
  const int32_t weapon = member->GetEquip(EQUIP_WEAPON);
  const bool twoHanded = weapon && GetWeaponTable() && GetWeaponTable()->IsTwoHanded(weapon & 0xFFFF);
  for (int32_t slot = 0; slot < kEquipSlots; ++slot) {
    // Slots 0 to 3 fill the left column and the rest the right one, so slot 5 lands at x 155, y
    // 20.
    const int32_t column = slot < 4 ? 0 : 155;
    const int32_t y = (slot < 4 ? slot : slot - 4) * 20;
    int32_t item = member->GetEquip(slot);
    uint16_t colour = kWhite;
    // With a two-handed weapon the shield row repeats the weapon in grey, showing that the hand is
    // taken.
    if (slot == EQUIP_SHIELD && twoHanded) {
      item = weapon;
      colour = kGrey;
    }
    const std::string text = std::string(game_string(1 + slot)) + "  " + (item ? GetItemName(item) : game_string(10));
    button->DrawText(text.c_str(), column, y, kLayer, colour, kShadow);
    if (item) {
      char icon[32];
      std::snprintf(icon, sizeof icon, "icon\\icon%02dS", GetItemIcon(item));
      button->DrawShape(column + 31, y + 7, shape_load(icon), kLayer);
    }
  }
}

void CShopScreen::OnDrawControl(CFormButton* button, int32_t id) {
  FontScope font(4);
  char text[64];
  switch (id) {
    case 1100: {
      const int32_t type = GetStoreType();
      // Types 1 to 3 read texts 97 to 99; type 0, returned when no store is set, draws no title.
      if (type >= 1 && type <= 3) button->DrawText(game_string(96 + type), 0, 0, kLayer, kWhite, kShadow);
      break;
    }
    case 1106:
      // Members count from 0 but the pictures from 1, so member 0 uses menu\face01f.
      std::snprintf(text, sizeof text, "menu\\face0%df", m_current + 1);
      button->DrawShape(0, 0, shape_load(text), kLayer);
      break;
    case 1107: DrawStats(button); break;
    case 1108:
      std::snprintf(text, sizeof text, "menu\\Name%02ds", m_current + 1);
      button->DrawShape(0, 0, shape_load(text), kLayer);
      // Bit 16 of the tick makes the warning blink, 16 ticks on and 16 off.
      if (!m_suits && GetStoreType() != 3 && (frame_tick_get() & 16))
        button->DrawText(game_string(140), 24, 96, kLayer, kHighlight, kShadow);
      break;
    case 1109:
      button->DrawText(game_string(24), 0, 0, kLayer, kWhite, kShadow);
      std::snprintf(text, sizeof text, "   %3d%s", m_selectedItem ? party_holds(m_selectedItem) : 0, game_string(220));
      button->DrawText(text, 142, 20, kLayer, kWhite, kShadow);
      std::snprintf(text, sizeof text, "  %s %8d", game_string(84), g_playerData ? g_playerData->GetGold() : 0);
      button->DrawText(text, 70, 40, kLayer, kWhite, kShadow);
      break;
    case 1110:
    case 1111:
      button->DrawText(game_string(id == 1110 ? 25 : 26), 0, 0, kLayer,
                       m_mode == (id == 1110 ? SHOP_BUY : SHOP_SELL) ? kHighlight : kWhite, kShadow);
      break;
    case 1112: button->DrawText(game_string(27), 0, 0, kLayer, kWhite, kShadow); break;
    case 1113:
      // The keeper's face needs a store, a known role and a loaded picture; if one is missing, the
      // place stays empty.
      if (m_store)
        if (RoleRecord* role = FindRole(m_store->Boss))
          if (role->face) button->DrawShape(0, 0, role->face, kLayer);
      break;
    case 1114: {
      // Cut on a character boundary, never inside a two-byte character.
      const size_t first = big5_fit(m_keeperText, 30);
      std::string line(m_keeperText, first);
      button->DrawText(line.c_str(), 0, 0, kLayer, kWhite, kShadow);
      if (m_keeperText[first]) button->DrawText(m_keeperText + first, 0, 20, kLayer, kWhite, kShadow);
      break;
    }
    case 1115: DrawEquipment(button); break;
    default: break;
  }
}
