/*
 * Lists the party's inventory by category and moves pieces between it and the shown member's
 * equipment slots. FillList turns inventory entries into rows whose words are inventory indices,
 * so a change to the inventory's order or entries must be followed by FillList before a row is
 * read again. A click on a row goes through the list's Fire to UseItem, which runs a use script or
 * passes SlotFor's answer to EquipInto. A successful equip by click starts a flash that Update
 * steps and Draw paints. The party is fetched on use rather than kept, and may be null.
 */
#include "ui/item_screen.h"

#include <cstdio>
#include <string>

#include "engine/draw_api/draw.h"
#include "engine/input/input.h"
#include "engine/screen/screen.h"
#include "engine/script/script_sched.h"
#include "engine/shape/shape.h"
#include "engine/sound/sound_list.h"
#include "engine/timing/frame.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/font_manager.h"
#include "game/game_settings.h"
#include "game/items.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "game/services.h"
#include "game/tables_combat.h"
#include "ui/font_scope.h"
#include "ui/item_use_panel.h"
#include "ui/message_box.h"
#include "ui/ui_services.h"

namespace {
constexpr int32_t kLayer = kWindowLayer;
constexpr uint16_t kWhite = 0xFFFF, kGrey = 0x8410, kShadow = 0x2104;
constexpr int32_t kRowHeight = 30, kVisibleRows = 12;
constexpr int32_t kListId = 601, kHelpId = 602, kPanelId = 603;
constexpr int32_t kFirstSlotButton = 606, kFirstCategoryButton = 613, kLastCategoryButton = 621;
constexpr int32_t kPrevMember = 622, kNextMember = 623, kShowAll = 625;
// Indexed by button id minus kFirstCategoryButton, so the order here must follow the buttons: 613
// gives 4 (weapons) and 619 gives 16 (magic). One entry is needed for each id up to
// kLastCategoryButton.
constexpr int32_t kCategories[] = {4, 5, 6, 7, 8, 9, 16, 17, 18};
constexpr int32_t kTextNoName = 0, kTextWeaponStays = 102, kTextFirstCategoryHelp = 141, kTextShowAllHelp = 150;
constexpr int32_t kFlashRising = 1, kFlashFalling = 2;

// A null string becomes "", because the result goes straight into std::string and text calls, and
// a std::string must not be built from null.
const char* game_string(int32_t i) {
  const char* s = GetString(i);
  return s ? s : "";
}

CPlayerData* party() { return GetParty(); }

// Without settings this gives 0, so the list falls back to filtering by category.
int32_t show_all_items() {
  const CGameSettings* settings = GetGameSettings();
  return settings ? settings->GetShowAllItem() : 0;
}

// Only these two kinds may go into an equipment slot; EquipInto, UseItem and CompareSelected all
// turn other kinds away with this test.
bool is_equipment(int32_t item) {
  return ItemKind(item) == ITEM_KIND_WEAPON || ItemKind(item) == ITEM_KIND_THING;
}

// The kind is tested before the table is asked, since a sequence number picks a weapon only when
// the id is of the weapon kind. An id of 0 (empty hand) gives false.
bool two_handed(int32_t weapon) {
  const CWeaponTable* weapons = GetWeaponTable();
  return weapon && ItemKind(weapon) == ITEM_KIND_WEAPON && weapons && weapons->IsTwoHanded(ItemSequence(weapon));
}

// Whether, once one piece of leaving has left the inventory, it can take
// each of the returning pieces: at most 99 of an item, 512 different ones.
// A piece the inventory cannot take would be lost, so such a change is
// refused instead.
bool has_room(const CPlayerData& p, int32_t leaving, std::initializer_list<int32_t> returning) {
  int32_t entries = p.GetItemCount();
  // The last piece of an id frees its entry. With 512 entries and a single piece leaving, the
  // count drops to 511, so one new id still fits; a second new id, such as a shield coming off
  // too, would make 513 and is refused.
  if (leaving && p.CountItem(leaving) == 1) --entries;
  for (int32_t id : returning) {
    if (id == 0 || !ItemExists(id)) continue;
    // When the same id leaves and returns, the leaving piece is taken off the count first, so
    // swapping a piece for its twin works even at a full stack of 99.
    const int32_t held = p.CountItem(id) - (id == leaving ? 1 : 0);
    if (held <= 0) {
      if (++entries > kInventorySize) return false;
    } else if (held >= kItemStackMax) {
      return false;
    }
  }
  return true;
}

}  // namespace

// ---- the list ----------------------------------------------------------------

void CItemListWidget::DrawRow(int32_t, int32_t x, int32_t y, uintptr_t word, bool selected) {
  CItemScreen* screen = dynamic_cast<CItemScreen*>(GetParent());
  CPlayerData* p = party();
  if (!screen || !p) return;
  int32_t id, count;
  // An inventory row reads its entry by index, while a book or ball row has only the id and must
  // have its pieces counted.
  if (word >= kItemRowMagicObject) {
    id = static_cast<int32_t>(word);
    count = p->CountItem(id);
  } else {
    const int32_t index = static_cast<int32_t>(word);
    id = p->GetItemIdAt(index);
    count = p->GetItemCountAt(index);
  }
  if (selected) {
    int32_t sx, sy;
    // The bar is drawn in screen coordinates, so the row's position is converted first; the text
    // and icon calls below take it as it is.
    ToScreen(x - 32, y - 2, &sx, &sy);
    DrawShapeStretchedBlend(sx, sy, 240, 24, 0x109C, kLayer, "menu\\bar");
  }
  const char* name = GetItemName(id);
  // "%-16sx%d": the name padded to 16 columns (a two-byte character takes two).
  std::string text = (name && *name) ? name : game_string(kTextNoName);
  // size() counts bytes, which is what makes a two-byte character fill two columns. A 10-byte name
  // gets 6 spaces before the "x"; a name of 16 bytes or more is neither padded nor cut.
  if (text.size() < 16) text.append(16 - text.size(), ' ');
  text += 'x';
  text += std::to_string(count);
  CCharacter* member = p->GetCharacter(screen->GetCurrentMember());
  // Bit 0 of the item's time value is the same bit RunUseScript requires. A row is grey when that
  // bit is clear, when no member is shown, or when that member cannot equip the item.
  const bool usable = (GetItemTime(id) & 1) && member && member->CanEquip(id);
  FontScope font(4);
  DrawText(text.c_str(), x, y, kLayer, usable ? m_colour : kGrey, usable ? m_shadow : kShadow);
  char icon[32];
  std::snprintf(icon, sizeof icon, "icon\\icon%02d", GetItemIcon(id));
  DrawShape(x - 14, y + 8, shape_load(icon), kLayer);
}

// The selection is checked against the row count before its word is read, as there may be no
// selected row.
void CItemListWidget::Fire(int32_t) {
  CItemScreen* screen = dynamic_cast<CItemScreen*>(GetParent());
  CPlayerData* p = party();
  const int32_t sel = GetSelection();
  if (!screen || !p || sel < 0 || sel >= GetCount()) return;
  // Book and ball rows name no inventory entry: their id here is 0.
  const uintptr_t word = GetItem(sel);
  screen->UseItem(word >= kItemRowMagicObject ? 0 : p->GetItemIdAt(static_cast<int32_t>(word)));
}

// Takes back a piece dragged from the panel. It returns true whether or not the piece was
// accepted, and the list is sorted and refilled in both cases.
bool CItemListWidget::OnDrop(uintptr_t value) {
  CItemScreen* screen = dynamic_cast<CItemScreen*>(GetParent());
  CPlayerData* p = party();
  // Item ids are positive 32-bit values, so anything larger is dropped before the cast could
  // change it.
  if (!screen || !p || value > 0x7FFFFFFF) return true;
  const int32_t item = static_cast<int32_t>(value);
  const uint32_t mask = GetWindowDragMask();
  int32_t slot = -1;
  // The drag mask names the source slot by bit number, and the lowest set bit wins: a mask of 0x04
  // gives slot 2. A mask with none of the slot bits leaves -1 and moves nothing.
  for (int32_t s = 0; s < kEquipSlots && slot < 0; ++s)
    if (mask & (1u << s)) slot = s;
  // A piece dragged off its slot goes back into the inventory; only the
  // piece the slot holds can leave it, and only into room for it.
  CCharacter* member = p->GetCharacter(screen->GetCurrentMember());
  if (member && slot >= 0 && item != 0 && member->GetEquip(slot) == item && has_room(*p, 0, {item}))
    p->AddItem(member->Unequip(slot));
  screen->SortInventory();
  screen->FillList();
  return true;
}

void CItemListWidget::DrawDragImage(uintptr_t value) { DrawItemIconAtPointer(value); }

// ---- the screen --------------------------------------------------------------

bool CItemScreen::Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) {
  CSlideDialog::Open(parentWindow, layoutId, mode);
  SetSteps(15, 15);
  // Widgets whose control is missing stay empty at (0, 0), so the screen
  // always has them.
  int32_t x = 0, y = 0, w = 0, h = 0;
  // Looks a control up by its position in the layout, unlike GetFormControlRect below, which takes
  // its id. The shared x, y, w and h are overwritten by each lookup, so they must be used before
  // the next one.
  auto rect_at = [&](int32_t index) {
    if (!GetFormControlRectAt(layoutId, index, &x, &y, &w, &h)) x = y = w = h = 0;
  };
  rect_at(0);
  m_bar = NewListScrollBar(x, y, w, h);
  AddChild(m_bar, 0, 0);
  rect_at(1);
  m_list = new CItemListWidget;
  m_list->Setup(x, y, w, h, kRowHeight, kVisibleRows);
  // The scroll bar has to be attached before the first FillList, which ends by updating it.
  m_list->SetScrollBar(m_bar);
  // These bits cover the slot bits that OnDrop looks for. The panel's mask, 0x10000, shares none
  // of them, which keeps drags meant for the list apart from those meant for the panel.
  m_list->SetDropTarget(0xFFFF);
  AddChild(m_list, 0, kListId);
  rect_at(2);
  AddChild(new CTemplateButton(x, y, w, h), 0, kHelpId);
  m_category = CATEGORY_ITEMS;
  SortInventory();
  FillList();
  frame_timer_reset();
  // Makes the category buttons and the show-all button. Ids 622 to 624 are passed over: the two
  // member buttons are looked up with FindControl below, and 624 is the area the panel tests
  // itself. A control missing from the layout simply gets no button.
  for (int32_t id = kFirstCategoryButton; id <= kShowAll; ++id) {
    if (id > kLastCategoryButton && id != kShowAll) continue;
    if (GetFormControlRect(layoutId, id, &x, &y, &w, &h)) AddChild(new CTemplateButton(x, y, w, h), 0, id);
  }
  rect_at(3);
  m_panel = new CItemUsePanel(x, y, w, h);
  AddChild(m_panel, 0, kPanelId);
  m_panel->SetDropTarget(0x10000);
  // One button for each equipment slot, 606 for slot 0 and so on. Draw uses the same numbering to
  // find the rectangle it flashes.
  for (int32_t s = 0; s < kEquipSlots; ++s)
    if (GetFormControlRect(layoutId, kFirstSlotButton + s, &x, &y, &w, &h))
      AddChild(new CTemplateButton(x, y, w, h), 0, kFirstSlotButton + s);
  CPlayerData* p = party();
  // With one member or none there is no page to turn to, so the previous and next buttons are
  // hidden.
  if (!p || p->GetPartySize() <= 1)
    for (int32_t id : {kPrevMember, kNextMember})
      if (CWindow* button = FindControl(id)) button->SetFlags(WF_HIDDEN);
  return true;
}

// Sorts items by icon number alone. The ranges do not overlap, so an item belongs to at most one
// category: icon 13 is a shield and nothing else. An icon outside them, such as 1 or 20, shows up
// only when all items are shown.
bool CItemScreen::MatchesCategory(int32_t item, int32_t category) {
  const int32_t icon = GetItemIcon(item);
  switch (category) {
    case CATEGORY_WEAPONS: return icon >= 2 && icon <= 10;
    case CATEGORY_ACCESSORIES: return icon == 11 || icon == 12;
    case CATEGORY_ARMOUR: return icon == 14;
    case CATEGORY_SHIELDS: return icon == 13;
    case CATEGORY_HELMETS: return icon == 15;
    case CATEGORY_ITEMS: return icon == 18 || icon == 19;
    case CATEGORY_KEYS: return icon == 16;
    case CATEGORY_OTHERS: return icon == 17;
    default: return false;  // the magic category lists books and balls instead
  }
}

// Reordering changes what the inventory indices in the rows refer to, so callers must run FillList
// afterwards.
void CItemScreen::SortInventory() {
  if (CPlayerData* p = party()) p->SortItems(m_category);
}

// Appends to the list without clearing it. FillList is the caller and has already checked both the
// party and m_list, which are used here unchecked. The sorts come first because only neighbouring
// equal ids are merged: ids A, A, B give two rows, but A, B, A would give three.
void CItemScreen::AddMagicObjectRows() {
  CPlayerData* p = party();
  p->SortMagicBooks(1);
  p->SortMagicBooks(0);
  p->SortMagicBalls(2);
  // Neighbours of one id make one row, whose count is all of that id.
  int32_t previous = 0;
  for (int32_t i = 0; i < p->GetMagicBookCount(); ++i) {
    CMagicBook* book = p->GetMagicBook(i);
    if (!book) continue;
    // The cast through uint32_t keeps the id from being sign-extended when it widens to the row
    // word. The i == 0 test makes the first book start a row whatever previous holds.
    if (i == 0 || book->GetId() != previous) m_list->AddRow(static_cast<uint32_t>(book->GetId()), 0);
    previous = book->GetId();
  }
  for (int32_t i = 0; i < p->GetMagicBallCount(); ++i) {
    CMagicBall* ball = p->GetMagicBall(i);
    if (!ball) continue;
    // previous still holds the last book's id here, so the i == 0 test is what starts the first
    // ball's row independently of the books.
    if (i == 0 || ball->GetId() != previous) m_list->AddRow(static_cast<uint32_t>(ball->GetId()), 0);
    previous = ball->GetId();
  }
}

// Rebuilds all rows. In the magic category books and balls come first and inventory entries follow
// only when all items are shown; in the other categories the order is reversed, and books and
// balls appear only when all are shown.
void CItemScreen::FillList() {
  if (!m_list) return;
  m_list->Clear();
  CPlayerData* p = party();
  if (p) {
    const bool showAll = show_all_items() != 0;
    const bool magic = m_category == CATEGORY_MAGIC;
    if (magic) AddMagicObjectRows();
    if (!magic || showAll) {
      for (int32_t i = 0; i < p->GetItemCount(); ++i)
        if (showAll || MatchesCategory(p->GetItemIdAt(i), m_category)) m_list->AddRow(static_cast<uint32_t>(i), 0);
      if (!magic && showAll) AddMagicObjectRows();
    }
  }
  m_list->UpdateScrollBar();
}

// The lowest matching slot from helmet to boot wins. An accessory fits either of two slots: the
// first empty one is taken, and when both are filled the first is chosen, so its piece gets
// replaced.
int32_t CItemScreen::SlotFor(int32_t item) const {
  const int32_t mask = GetItemSlotMask(item);
  for (int32_t s = EQUIP_HELMET; s <= EQUIP_BOOT; ++s)
    if (mask & (1 << s)) return s;
  if (!(mask & SLOT_ACCESSORY1)) return -1;
  CPlayerData* p = party();
  CCharacter* member = p ? p->GetCharacter(m_current) : nullptr;
  if (!member || member->GetEquip(EQUIP_ITEM1) == 0) return EQUIP_ITEM1;
  return member->GetEquip(EQUIP_ITEM2) == 0 ? EQUIP_ITEM2 : EQUIP_ITEM1;
}

// Slot and item are expected to match already: UseItem takes the slot from SlotFor, and the
// panel's OnDrop asks CanDropOnSlot. The caller must run FillList after a true result, since the
// inventory's entries have changed.
bool CItemScreen::EquipInto(int32_t slot, int32_t item) {
  CPlayerData* p = party();
  CCharacter* member = p ? p->GetCharacter(m_current) : nullptr;
  if (!member || slot < 0 || slot >= kEquipSlots || !is_equipment(item) || p->CountItem(item) <= 0 ||
      !member->CanEquip(item))
    return false;
  const int32_t old = member->GetEquip(slot);
  const bool twoHanded = slot == EQUIP_WEAPON && two_handed(item);
  const int32_t shield = twoHanded ? member->GetEquip(EQUIP_SHIELD) : 0;
  // Both pieces that would come off are counted before anything is touched, which is what lets a
  // refusal leave member and inventory as they were. A 0 for an empty slot or an absent shield is
  // skipped.
  if (!has_room(*p, item, {old, shield})) return false;
  member->Unequip(slot);
  // If the member refuses the piece, the old one is put back. The inventory has not been touched
  // yet, so nothing needs undoing there.
  if (!member->Equip(slot, item)) {
    if (old) member->Equip(slot, old);
    return false;
  }
  p->RemoveItem(item);
  if (old) {
    p->AddItem(old);
    SortInventory();
  }
  // Room for the shield was already counted above, so it can be added without asking again.
  if (twoHanded)
    if (const int32_t off = member->UnequipShield()) p->AddItem(off);
  return true;
}

// Item sequence 7 starts "UseThing007", with the member's index and the item id as arguments. The
// result says whether the item is of a usable sort, not whether a thread started, so callers
// refill the list after true in either case.
bool CItemScreen::RunUseScript(int32_t item) {
  if (ItemKind(item) != ITEM_KIND_ITEM || !(GetItemTime(item) & 1)) return false;
  char name[32];
  std::snprintf(name, sizeof name, "UseThing%03d", ItemSequence(item));
  // What the item does, taking it out of the inventory included, is the
  // script's work.
  if (const int32_t thread = ui_services()->CallScript(0, name, {m_current, item})) scr_run_thread(thread);
  return true;
}

void CItemScreen::UseItem(int32_t item) {
  // The use script may close windows: this screen stays until the end.
  CWindowDeferScope scope;
  CPlayerData* p = party();
  CCharacter* member = p ? p->GetCharacter(m_current) : nullptr;
  // Items need no member here; the script is given the page's index. The list is refilled because
  // the script may have taken the item out of the inventory.
  if (ItemKind(item) == ITEM_KIND_ITEM) {
    snd_play("Equipment", 255);
    if (RunUseScript(item)) FillList();
    return;
  }
  if (!is_equipment(item) || !member || !member->CanEquip(item)) return;
  // The sound comes before the slot and room checks, so it is heard even when the equip is then
  // refused.
  snd_play("Equipment", 255);
  const int32_t slot = SlotFor(item);
  if (slot < 0 || !EquipInto(slot, item)) return;
  FillList();
  // Starts the flash over, replacing one still running on another slot.
  m_flashSlot = slot;
  m_flashState = kFlashRising;
  m_flashLevel = 0;
}

// The weapon row is handled before anything else: a click there opens a message and leaves the
// equipment alone.
void CItemScreen::UnequipSlot(int32_t slot) {
  if (slot == EQUIP_WEAPON) {
    ShowMessageBox(game_string(kTextWeaponStays), 120, 0xFFFF, kShadow, 2);
    return;
  }
  CPlayerData* p = party();
  CCharacter* member = p ? p->GetCharacter(m_current) : nullptr;
  // A member that was found implies a party, which the uses of p below rely on.
  if (!member || slot < 0 || slot >= kEquipSlots) return;
  if (!has_room(*p, 0, {member->GetEquip(slot)})) return;  // it stays on rather than being lost
  p->AddItem(member->Unequip(slot));
  SortInventory();
  FillList();
  snd_play("Equipment", 255);
}

// Called by the panel on each draw, and writes straight into the panel's array. The array is
// zeroed first, so each early return leaves "no change" rather than the figures of an earlier
// selection.
void CItemScreen::CompareSelected() {
  if (!m_panel) return;
  int32_t* d = m_panel->Differences();
  for (int32_t k = 0; k < CItemUsePanel::DIFF_COUNT; ++k) d[k] = 0;
  CPlayerData* p = party();
  CCharacter* member = p ? p->GetCharacter(m_current) : nullptr;
  const int32_t sel = m_list ? m_list->GetSelection() : -1;
  if (!member || sel < 0 || sel >= m_list->GetCount()) return;
  const uintptr_t word = m_list->GetItem(sel);
  const int32_t item = word >= kItemRowMagicObject ? 0 : p->GetItemIdAt(static_cast<int32_t>(word));
  if (!is_equipment(item) || !member->CanEquip(item)) return;
  // The comparison is made against the slot a click would fill, so for accessories the figures
  // depend on which of the two slots is empty.
  const int32_t slot = SlotFor(item);
  if (slot < 0) return;
  if (GetItemSlotMask(item) & SLOT_WEAPON)
    CPlayerData::CompareWeapons(member->GetEquip(slot), item, d);
  else
    CPlayerData::CompareThings(member->GetEquip(slot), item, d);
}

// Steps the flash once per update. The level rises 4, 8 and so on to 28; the eighth step reaches
// 32, jumps to 64 and turns round. It then falls by 2, ending after 32 more steps.
void CItemScreen::Update() {
  CoverWhileOpen(true);
  if (m_flashState == kFlashRising) {
    m_flashLevel += 4;
    if (m_flashLevel >= 32) {
      m_flashLevel = 64;
      m_flashState = kFlashFalling;
    }
  } else if (m_flashState == kFlashFalling) {
    m_flashLevel -= 2;
    if (m_flashLevel <= 0) m_flashState = 0;
  }
  CListScreen::Update();
}

// Paints the flash over the finished screen, so the base class must draw first.
void CItemScreen::Draw() {
  CListScreen::Draw();
  if (m_flashSlot == -1 || m_flashState == 0) return;
  int32_t x, y, w, h;
  if (!GetFormControlRect(m_layoutId, kFirstSlotButton + m_flashSlot, &x, &y, &w, &h)) return;
  int32_t sx, sy;
  ToScreen(x, y, &sx, &sy);
  // Levels of 32 and above are drawn with -1, the same value that ends shading below. The falling
  // half therefore holds the bar unshaded from 62 down to 32 and fades it only from 30. The level
  // must be reset afterwards or later drawing would be shaded too.
  draw_set_shade_level(m_flashLevel < 32 ? m_flashLevel : -1);
  DrawShapeStretched(sx, sy, w, h, kLayer, "menu\\bar");
  draw_set_shade_level(-1);
}

// Left and right act as the member buttons, left winning if both are set. The base class still
// gets the keys afterwards.
void CItemScreen::OnKeys() {
  if (const InputState* input = GetWindowInput()) {
    if (input->keyBits & (INPUT_KEY_LEFT << kInputEdgeShift))
      OnCommand(kPrevMember);
    else if (input->keyBits & (INPUT_KEY_RIGHT << kInputEdgeShift))
      OnCommand(kNextMember);
  }
  CSlideDialog::OnKeys();
}

// The three groups of commands share the sound at the end; an unknown id returns before it. The
// scroll bar goes back to the top whenever the set of rows changes.
void CItemScreen::OnCommand(int32_t id) {
  CPlayerData* p = party();
  if (id >= kFirstCategoryButton && id <= kLastCategoryButton) {
    m_category = kCategories[id - kFirstCategoryButton];
    SortInventory();
    FillList();
    if (m_bar) m_bar->SetPos(0);
  } else if (id == kPrevMember || id == kNextMember) {
    // Without a party, or when the neighbour is the same member, the page stays. The sign passed
    // to SetPage tells the direction of the turn.
    const int32_t other = !p ? m_current : id == kPrevMember ? p->PrevMember(m_current) : p->NextMember(m_current);
    if (other != m_current) SetPage(other, id == kPrevMember ? -1 : 1);
  } else if (id == kShowAll) {
    if (CGameSettings* settings = GetGameSettings())
      settings->SetShowAllItem(settings->GetShowAllItem() == 0 ? 1 : 0);
    FillList();
    if (m_bar) m_bar->SetPos(0);
  } else {
    return;
  }
  snd_play("Equipment", 255);
}

// Picks the text by what the pointer is over; null means an empty help line, which OnDrawControl
// draws as nothing.
const char* CItemScreen::HelpText() const {
  CWindow* hover = GetHoverChild();
  CPlayerData* p = party();
  if (!hover || !p) return nullptr;
  if (hover == m_list) {
    const int32_t sel = m_list->GetSelection();
    if (sel < 0 || sel >= m_list->GetCount()) return nullptr;
    const uintptr_t word = m_list->GetItem(sel);
    if (word > 0x7FFFFFFF) return nullptr;
    if (m_category == CATEGORY_MAGIC) return GetItemName(static_cast<int32_t>(word));
    return p->GetItemNoteAt(static_cast<int32_t>(word));
  }
  if (hover == m_panel) {
    const int32_t slot = m_panel->HitSlot();
    CCharacter* member = p->GetCharacter(m_current);
    // HitSlot may also give the use area, 10, which this range check turns away along with -1.
    if (slot < 0 || slot >= kEquipSlots || !member) return nullptr;
    return GetItemNote(member->GetEquip(slot));
  }
  const int32_t id = hover->GetCommandId();
  // Help strings run in button order: 613 takes string 141, 615 takes 143, and 621 takes 149, just
  // below the show-all text.
  if (id >= kFirstCategoryButton && id <= kLastCategoryButton)
    return game_string(kTextFirstCategoryHelp + id - kFirstCategoryButton);
  if (id == kShowAll) return game_string(kTextShowAllHelp);
  return nullptr;
}

void CItemScreen::OnDrawControl(CFormButton* button, int32_t id) {
  char name[32];
  if (id >= kFirstCategoryButton && id <= kLastCategoryButton) {
    std::snprintf(name, sizeof name, "icon\\icon%02d", GetFormControlIcon(m_layoutId, id - 600));
    ShapeRecord* icon = shape_load(name);
    button->DrawShape(12, 12, icon, kLayer);
    // The hovered button's icon is drawn a second time over itself at shade level 24. The level is
    // set back to -1 so the next control is not affected.
    if (m_hover && m_hover->GetCommandId() == id) {
      draw_set_shade_level(24);
      button->DrawShapeOp4(12, 12, icon, kLayer);
      draw_set_shade_level(-1);
    }
  } else if (id == kShowAll) {
    button->DrawShape(12, 12, shape_load(show_all_items() == 0 ? "menu\\ShowAll2" : "menu\\ShowAll"), kLayer);
  } else if (id == kHelpId) {
    const char* text = HelpText();
    if (!text || !*text) return;
    FontScope font(4);
    button->DrawText(text, 0, 0, kLayer, kWhite, kShadow);
  }
}
