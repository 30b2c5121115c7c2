/*
 * Draws the shown member's figures and equipment, and turns clicks and drops into requests to the
 * owning CItemScreen. HitSlot maps the pointer to a slot or the use area and serves Fire, OnDrop
 * and Draw alike, so what lights up during a drag is what a drop would hit. The panel changes no
 * equipment itself: UnequipSlot, EquipInto and RunUseScript on the screen do. In the other
 * direction, Draw asks the screen to run CompareSelected, which fills m_differences for DrawDelta
 * to print.
 */
#include "ui/item_use_panel.h"

#include <cstdio>
#include <string>

#include "engine/draw_api/draw.h"
#include "engine/input/input.h"
#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/font_manager.h"
#include "game/items.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "ui/form_dialog.h"
#include "ui/item_screen.h"
#include "ui/text_util.h"

namespace {
constexpr int32_t kLayer = kWindowLayer;
constexpr uint16_t kWhite = 0xFFFF, kGrey = 0x8410, kShadow = 0x2104;
constexpr uint16_t kGain = 0x27FF, kGainShadow = 0x1104, kLoss = 0xF904, kLossShadow = 0x2082;
constexpr int32_t kTextFirstSlotLabel = 1, kTextEmptySlot = 10, kTextFirstStat = 11, kTextFirstStatus = 58;
constexpr int32_t kTextGain = 212, kTextLoss = 213;
constexpr int32_t kStatusMarks = 10;
// An equipment row's text: label, two spaces and the item's name, cut to fit.
constexpr size_t kRowText = 32;

const char* game_string(int32_t i) {
  const char* s = GetString(i);
  return s ? s : "";
}

// The right and bottom edges are excluded: a width of 5 from 10 covers 10 to 14. Rows that touch
// therefore never both claim a point.
bool contains(int32_t x, int32_t y, int32_t left, int32_t top, int32_t width, int32_t height) {
  return left <= x && x < left + width && top <= y && y < top + height;
}

// Slot 0 takes label string 1, slot 1 string 2 and so on. An empty slot shows the label followed
// by string 10 in place of a name.
std::string row_text(int32_t slot, int32_t item) {
  std::string text = game_string(kTextFirstSlotLabel + slot);
  const char* name = item ? GetItemName(item) : nullptr;
  text += item ? std::string("  ") + (name ? name : "") : std::string(game_string(kTextEmptySlot));
  // The size includes the terminator, so the text has at most 31 bytes. Returning the buffer
  // builds a new std::string, so nothing points at the local array afterwards.
  char bounded[kRowText];
  big5_copy(bounded, sizeof bounded, text.c_str());
  return bounded;
}

// The small icons share the number of the large ones and add an "S": icon 5 is "icon\\icon05S".
void small_icon(CWindow* w, int32_t item, int32_t x, int32_t y) {
  char name[32];
  std::snprintf(name, sizeof name, "icon\\icon%02dS", GetItemIcon(item));
  w->DrawShape(x, y, shape_load(name), kLayer);
}
}  // namespace

CItemUsePanel::CItemUsePanel(int32_t x, int32_t y, int32_t width, int32_t height)
    : CLabelWidget(x, y, width, height, nullptr, 0xFFFF, 0x2104, 0x27FF, 0x1208) {}

CItemScreen* CItemUsePanel::Screen() const { return dynamic_cast<CItemScreen*>(GetParent()); }

// Without a screen the layout is 0.
int32_t CItemUsePanel::Layout() const {
  const CItemScreen* screen = Screen();
  return screen ? screen->GetLayoutId() : 0;
}

// The use area is tested first, so it wins where it overlaps a row. Its value, 10, lies outside
// the slot range, which is why callers must check against kEquipSlots before using the result as a
// slot. A control missing from the layout can never be hit.
int32_t CItemUsePanel::HitSlot() const {
  const InputState* input = GetWindowInput();
  if (!input) return -1;
  const int32_t x = input->x, y = input->y, layout = Layout();
  int32_t l, t, w, h;
  if (GetFormControlRect(layout, kUseAreaControl, &l, &t, &w, &h) && contains(x, y, l, t, w, h)) return kUseArea;
  for (int32_t s = 0; s < kEquipSlots; ++s)
    if (GetFormControlRectAt(layout, kFirstSlotIndex + s, &l, &t, &w, &h) && contains(x, y, l, t, w, h)) return s;
  return -1;
}

// Must agree with the screen's SlotFor on what fits where. From helmet to boot the slot number is
// the bit number in the item's mask; both accessory slots are tested with the one SLOT_ACCESSORY1
// bit, so an accessory can be dropped on either. The shown member must be able to equip the item
// as well.
bool CItemUsePanel::CanDropOnSlot(int32_t slot, int32_t item) const {
  const int32_t mask = GetItemSlotMask(item);
  bool fits = false;
  if (slot >= EQUIP_HELMET && slot <= EQUIP_BOOT)
    fits = (mask & (1 << slot)) != 0;
  else if (slot == EQUIP_ITEM1 || slot == EQUIP_ITEM2)
    fits = (mask & SLOT_ACCESSORY1) != 0;
  if (!fits) return false;
  const CItemScreen* screen = Screen();
  CPlayerData* party = GetParty();
  CCharacter* member = screen && party ? party->GetCharacter(screen->GetCurrentMember()) : nullptr;
  return member && member->CanEquip(item);
}

// A difference of 0 draws nothing. The sign picks text and colours, and the number itself is
// printed positive: -5 uses the loss text with 5.
void CItemUsePanel::DrawDelta(int32_t difference, int32_t x, int32_t y) {
  if (difference == 0) return;
  // The texts come from the string table: the formatter checks them.
  const int64_t d = difference;
  if (d > 0)
    DrawText(ui_format(game_string(kTextGain), {d}).c_str(), x, y, kLayer, kGain, kGainShadow);
  else
    DrawText(ui_format(game_string(kTextLoss), {-d}).c_str(), x, y, kLayer, kLoss, kLossShadow);
}

// Clicks on the use area or outside the rows do nothing here.
void CItemUsePanel::Fire(int32_t) {
  const int32_t slot = HitSlot();
  if (slot < 0 || slot >= kEquipSlots) return;
  if (CItemScreen* screen = Screen()) screen->UnequipSlot(slot);
}

// Returns true whatever happens to the item. A drop names its slot by the pointer, so unlike a
// click on a list row it can replace the second accessory while the first slot is empty.
bool CItemUsePanel::OnDrop(uintptr_t value) {
  CItemScreen* screen = Screen();
  if (!screen || value > 0x7FFFFFFF) return true;
  const int32_t item = static_cast<int32_t>(value);
  const int32_t hit = HitSlot();
  // The use script may close windows: the screen stays until the end.
  CWindowDeferScope scope;
  if (hit == kUseArea) {
    // The list is refilled only after a true result, as the inventory may have changed and its
    // indices with it.
    if (screen->RunUseScript(item)) screen->FillList();
  } else if (hit >= 0 && hit < kEquipSlots && CanDropOnSlot(hit, item)) {
    if (screen->EquipInto(hit, item)) screen->FillList();
  }
  return true;
}

// Shared by the list and the panel. It draws at the mouse position with the free draw_shape, not
// the widget's own DrawShape, so the icon is not tied to either widget's place.
void DrawItemIconAtPointer(uintptr_t value) {
  if (value > 0x7FFFFFFF) return;
  const int32_t item = static_cast<int32_t>(value);
  const char* name = GetItemName(item);
  if (!name || !*name) return;
  char icon[32];
  std::snprintf(icon, sizeof icon, "icon\\icon%02d", GetItemIcon(item));
  int32_t x, y;
  input_get_mouse_pos(&x, &y);
  draw_shape(x, y, shape_load(icon), kLayer);
}

void CItemUsePanel::DrawDragImage(uintptr_t value) { DrawItemIconAtPointer(value); }

void CItemUsePanel::Draw() {
  CItemScreen* screen = Screen();
  CPlayerData* party = GetParty();
  const int32_t number = screen ? screen->GetCurrentMember() : -1;
  CCharacter* member = party ? party->GetCharacter(number) : nullptr;
  if (!member) return;
  CFontManager* fonts = GetFontManager();
  // The clip and the font pushed here are popped at the end. The return for a missing member
  // stands before the pushes, and any new early return after them would have to undo both.
  screen_push_clip();
  if (fonts) fonts->PushFont();

  char name[32];
  // The picture names count members from 1: member 0 uses "menu\\face01f" and "menu\\name01".
  std::snprintf(name, sizeof name, "menu\\face0%df", number + 1);
  DrawShape(0, 5, shape_load(name), kLayer);
  std::snprintf(name, sizeof name, "menu\\name0%d", number + 1);
  DrawShape(100, 25, shape_load(name), kLayer);

  if (fonts) fonts->SelectFont(4);
  DrawTextF(110, 88, kLayer, kWhite, kShadow, "HP  %d/ %d", member->m_hp, member->m_maxHP);
  DrawTextF(110, 108, kLayer, kWhite, kShadow, "MP  %d/ %d", member->m_mp, member->m_maxMP);
  DrawTextF(110, 8, kLayer, kWhite, kShadow, "Lv. %02d", member->m_level);
  DrawDelta(m_differences[DIFF_MAX_HP], 230, 88);
  DrawDelta(m_differences[DIFF_MAX_MP], 230, 108);

  const int32_t weapon = member->GetEquip(EQUIP_WEAPON);
  const CWeaponTable* weapons = GetWeaponTable();
  const bool twoHanded = weapon && weapons && weapons->IsTwoHanded(ItemSequence(weapon));
  const int32_t pointed = HitSlot();
  // The value's range is checked here because the loop below casts it to a 32-bit item id.
  const bool dropping = IsWindowDragActive() && (m_dropMask & GetWindowDragMask()) &&
                        GetWindowDragValue() <= 0x7FFFFFFF;
  for (int32_t s = 0; s < kEquipSlots; ++s) {
    // With a two-handed weapon the weapon's own pass draws the shield row as well, so it is left
    // out here to keep the two from overprinting.
    if (s == EQUIP_SHIELD && twoHanded) continue;
    const int32_t item = member->GetEquip(s);
    // Rows are 24 apart, with the icon 7 below the top of the text: slot 2 has its text at 192 and
    // its icon at 199.
    if (item) small_icon(this, item, 31, 24 * s + 151);
    // A row lights up only if dropping now would pass the same test OnDrop makes.
    const bool lit = dropping && pointed == s && CanDropOnSlot(s, static_cast<int32_t>(GetWindowDragValue()));
    DrawText(row_text(s, item).c_str(), 0, 24 * s + 144, kLayer, lit ? m_hoverColour : kWhite,
             lit ? m_hoverShadow : kShadow);
    if (s == EQUIP_WEAPON && twoHanded) {
      // The shield row shows the shield's label over the weapon's name in grey.
      const int32_t y = 24 * EQUIP_SHIELD + 144;
      small_icon(this, weapon, 31, y + 7);
      DrawText(row_text(s, weapon).c_str(), 0, y, kLayer, kGrey, kShadow);
      // The label has to be drawn after the grey text, as it covers the start of it.
      DrawText(game_string(kTextFirstSlotLabel + EQUIP_SHIELD), 0, y, kLayer, kWhite, kShadow);
    }
  }

  // Refreshes m_differences through Differences(), so it must come before the five values below
  // are drawn.
  if (screen) screen->CompareSelected();
  // The order must match the first five DIFF_ values and the strings from 11 on, since one index k
  // selects the value, its label and its difference.
  const int32_t stats[5] = {member->m_attack, member->m_defense, member->m_magicAttack, member->m_magicDefense,
                            member->m_react};
  for (int32_t k = 0; k < 5; ++k) {
    char number3[16];
    std::snprintf(number3, sizeof number3, " %3d", stats[k]);
    const std::string text = std::string(game_string(kTextFirstStat + k)) + number3;
    DrawText(text.c_str(), 160, 144 + 24 * k, kLayer, kWhite, kShadow);
    DrawDelta(m_differences[k], 248, 144 + 24 * k);
  }
  for (int32_t i = 0; i < kStatusMarks; ++i) {
    // Bit i of the status lights mark i, so bit 3 whitens string 61 at x 48. Marks whose bit is
    // clear are still drawn, in grey.
    const bool on = (member->m_status >> i) & 1u;
    DrawText(game_string(kTextFirstStatus + i), 16 * i, 325, kLayer, on ? kWhite : kGrey, kShadow);
  }

  // Undone in the reverse order of the pushes above.
  if (fonts) fonts->PopFont();
  screen_pop_clip();
}
