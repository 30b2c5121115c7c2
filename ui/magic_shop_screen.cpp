/*
 * Lets the player combine learned magics in a set of slots and learn the mixed magic they make. A
 * click in the list toggles a magic in the slots, and a change of the slots runs FindMixed, which
 * leaves the matching id in m_result, or 0 for none. The result and learn controls are drawn from
 * m_result, and command 1217 marks that magic as learned. Code that writes m_slots must call
 * FindMixed afterwards, or the result shown no longer fits the slots.
 */
#include "ui/magic_shop_screen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/font_manager.h"
#include "game/player_data.h"
#include "game/services.h"
#include "game/tables_combat.h"
#include "ui/text_util.h"

namespace {
constexpr int32_t kLayer = 2400;
constexpr uint16_t kWhite = 0xFFFF, kGrey = 0x8410, kHighlight = 0x27FF, kShadow = 0x2104;
constexpr int32_t kMagicIds = 128;
constexpr int32_t kCostPerSlot = 100;

const char* game_string(int32_t i) {
  const char* s = GetString(i);
  return s ? s : "";
}

const MagicRecord* magic(int32_t id) {
  CMagicTable* table = GetMagicTable();
  return table ? table->Find(id) : nullptr;
}

// A note line stands centred on x 75 by its byte length.
void draw_note_line(CFormButton* button, const std::string& line, int32_t y) {
  // Takes 8 units per byte and so moves left by half of that: a line of 30 bytes starts at 75 -
  // 120 = -45, left of the control's own edge.
  button->DrawText(line.c_str(), 75 - 4 * static_cast<int32_t>(line.size()), y, kLayer, kWhite, kShadow);
}
}  // namespace

void CMagicShopList::Fire(int32_t) {
  const int32_t sel = GetSelection();
  if (sel < 0 || sel >= GetCount()) return;
  const int32_t value = static_cast<int32_t>(GetSelectedValue());
  // Value 0 marks headings and blank rows, which cannot be chosen.
  if (value == 0) return;
  if (CMagicShopScreen* screen = dynamic_cast<CMagicShopScreen*>(GetParent())) screen->ToggleMagic(value);
}

void CMagicShopList::DrawRow(int32_t index, int32_t x, int32_t y, uintptr_t, bool selected) {
  CFontManager* fonts = GetFontManager();
  // The font is pushed for headings too, although only magic rows change it, so that the pop at
  // the end has its match on both paths.
  if (fonts) fonts->PushFont();
  const bool magicRow = GetValue(index) != 0;
  uint16_t colour = kWhite;
  if (magicRow) {
    if (fonts) fonts->SelectFont(4);
    colour = selected ? m_hoverColour : 0xF79E;
  }
  const char* text = GetString(index);
  DrawText(text ? text : "", x, y, kLayer, colour, selected ? m_hoverShadow : m_shadow);
  if (fonts) fonts->PopFont();
}

// Also sets m_result to 0, through FindMixed.
CMagicShopScreen::CMagicShopScreen() { ClearSlots(); }

CMagicShopScreen::~CMagicShopScreen() {
  // Runs while the screen is being destroyed; its members still exist during the call but are gone
  // soon after.
  if (m_onClosed) m_onClosed();
}

bool CMagicShopScreen::Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) {
  CSlideDialog::Open(parentWindow, layoutId, mode);
  SetSteps(15, 15);
  int32_t x, y, w, h;
  if (GetFormControlRect(layoutId, 1230, &x, &y, &w, &h)) {
    m_bar = NewListScrollBar(x, y, w, h);
    AddChild(m_bar, 0, 0);
  }
  m_list = new CMagicShopList;
  // Without its control the list still exists, only with no size.
  if (GetFormControlRect(layoutId, 1231, &x, &y, &w, &h)) m_list->Setup(x, y, w, h, 30, 14);
  else m_list->Setup(0, 0, 0, 0, 30, 14);
  m_list->SetScrollBar(m_bar);
  AddChild(m_list, 0, 0);
  FillMagicList();
  for (int32_t id = 1200; id <= 1230; ++id)
    if (GetFormControlRect(layoutId, id, &x, &y, &w, &h)) AddChild(new CTemplateButton(x, y, w, h), 0, id);
  return true;
}

void CMagicShopScreen::FillMagicList() {
  if (!m_list) return;
  m_list->Clear();
  CMagicTable* table = GetMagicTable();
  if (!table || !g_playerData) return;
  bool anyGroup = false;
  // One group per element bit, with kMagicShopSlots also serving as the number of elements. A
  // magic with several bits is listed in each of its groups: Attrib 5 has bits 0 and 2 and comes
  // under headings 28 and 30. A heading waits for its first magic, so empty groups leave no trace,
  // and a blank row goes before each heading but the first.
  for (int32_t e = 0; e < kMagicShopSlots; ++e) {
    bool groupStarted = false;
    for (int32_t m = 0; m < kMagicIds; ++m) {
      const MagicRecord* r = table->Find(m);
      if (!r || !g_playerData->IsMagicLearned(m) || table->IsMixed(m) || table->IsSummon(m)) continue;
      if (!(r->Attrib & (1 << e))) continue;
      if (!groupStarted) {
        if (anyGroup) m_list->AddString("", 0);
        m_list->AddString(game_string(28 + e), 0);
        groupStarted = anyGroup = true;
      }
      char row[64];
      std::snprintf(row, sizeof row, "%-12s   MP %02d", r->Name, r->MP);
      m_list->AddString(row, static_cast<uintptr_t>(m));
    }
  }
  m_list->UpdateScrollBar();
}

void CMagicShopScreen::ToggleMagic(int32_t id) {
  for (int32_t i = 0; i < kMagicShopSlots; ++i)
    if (m_slots[i] == id) {
      ClearSlot(i);
      return;
    }
  // Reached only when no slot holds the id, which keeps a magic from being entered twice by
  // clicks.
  AddMagic(id);
}

void CMagicShopScreen::AddMagic(int32_t id) {
  const MagicRecord* r = magic(id);
  if (!r) return;
  int32_t slot = -1;
  // A held magic that shares an element bit is replaced before a free slot is considered. With
  // Attrib 1 in slot 0 and 2 in slot 1, adding Attrib 2 takes slot 1, while Attrib 4 goes to slot
  // 2. If nothing is shared and no slot is free, the magic is not added.
  for (int32_t i = 0; i < kMagicShopSlots && slot < 0; ++i)
    if (m_slots[i] != 0)
      if (const MagicRecord* held = magic(m_slots[i]); held && (held->Attrib & r->Attrib)) slot = i;
  for (int32_t i = 0; i < kMagicShopSlots && slot < 0; ++i)
    if (m_slots[i] == 0) slot = i;
  if (slot < 0) return;
  m_slots[slot] = id;
  FindMixed();
  FlashSlot(slot);
}

void CMagicShopScreen::ClearSlot(int32_t index) {
  if (index < 0 || index >= kMagicShopSlots || m_slots[index] == 0) return;
  m_slots[index] = 0;
  FindMixed();
}

void CMagicShopScreen::ClearSlots() {
  for (int32_t& s : m_slots) s = 0;
  FindMixed();
}

int32_t CMagicShopScreen::CountSlots() const {
  int32_t n = 0;
  for (int32_t s : m_slots) n += s != 0;
  return n;
}

void CMagicShopScreen::FindMixed() {
  // Cleared first, so that each early return below means no result.
  m_result = 0;
  CMagicTable* table = GetMagicTable();
  const int32_t n = CountSlots();
  // A record can claim more components than its Mixed list holds.
  if (!table || n == 0 || n > kMixedSlots) return;
  // Starts at 1 because 0 stands for no result. The lowest matching id wins.
  for (int32_t m = 1; m < kMagicIds; ++m) {
    const MagicRecord* r = table->Find(m);
    // The number of components must equal the number of filled slots, so an extra magic spoils the
    // match. The order in the slots does not matter: 7 and 12 match a record that lists 12 and 7.
    if (!r || !table->IsMixed(m) || r->TotalMixed != n) continue;
    bool all = true;
    for (int32_t k = 0; k < n && all; ++k) {
      bool held = false;
      for (int32_t s : m_slots) held = held || (s != 0 && s == r->Mixed[k]);
      all = held;
    }
    if (all) {
      m_result = m;
      return;
    }
  }
}

void CMagicShopScreen::FlashSlot(int32_t slot) {
  m_flashLevel = 0;
  m_flashSlot = slot;
  m_flashState = 1;
}

void CMagicShopScreen::Update() {
  // From level 0, eight updates of 4 reach 32, the level jumps to 64, and 32 updates of 2 bring it
  // down to 0.
  if (m_flashState == 1) {
    m_flashLevel += 4;
    if (m_flashLevel >= 32) {
      m_flashLevel = 64;
      m_flashState = 2;
    }
  } else if (m_flashState == 2) {
    m_flashLevel -= 2;
    if (m_flashLevel <= 0) m_flashState = 0;
  }
  CSlideDialog::Update();
}

void CMagicShopScreen::OnCommand(int32_t id) {
  if (id >= 1204 && id <= 1215) {
    ClearSlot(id - 1204);
  } else if (id == 1217) {
    // Tests the same condition that the drawing of 1217 uses to show the control as open. m_result
    // stays set after learning, and the control turns grey because the magic is now known.
    if (m_result && g_playerData && !g_playerData->IsMagicLearned(m_result)) g_playerData->SetMagicLearned(m_result);
  } else if (id == 1219) {
    ClearSlots();
  }
}

void CMagicShopScreen::OnDrawControl(CFormButton* button, int32_t id) {
  CFontManager* fonts = GetFontManager();
  // Calls must come in pairs, true then false, as each true pushes a font. The early returns in
  // the branches below all lie before the push.
  auto font4 = [&](bool on) {
    if (!fonts) return;
    if (on) {
      fonts->PushFont();
      fonts->SelectFont(4);
    } else {
      fonts->PopFont();
    }
  };
  char line[32];
  if (id >= 1200 && id <= 1203) {
    button->DrawText(game_string(195 + id - 1200), 0, 0, kLayer, kWhite, kShadow);
  } else if (id >= 1204 && id <= 1215) {
    const int32_t slot = id - 1204;
    const MagicRecord* r = magic(m_slots[slot]);
    // An empty slot holds 0, which is tested apart from the record, so that it stays blank
    // whatever the table has under id 0.
    if (!m_slots[slot] || !r) return;
    font4(true);
    std::snprintf(line, sizeof line, "%-10sMP %02d", r->Name, r->MP);
    button->DrawText(line, 0, 0, kLayer, kWhite, kShadow);
    font4(false);
    if (slot == m_flashSlot && m_flashState != 0) {
      draw_set_shade_level(m_flashLevel);
      int32_t sx, sy;
      button->ToScreen(-2, -2, &sx, &sy);
      DrawShapeStretched(sx, sy, button->GetWidth(), button->GetHeight(), kLayer, "menu\\bar");
      draw_set_shade_level(-1);
    }
  } else if (id == 1216) {
    const MagicRecord* r = m_result ? magic(m_result) : nullptr;
    if (!r) {
      // Filled slots that make nothing get a text; with no slot filled the control stays blank.
      if (CountSlots() > 0) button->DrawText(game_string(224), 40, 30, kLayer, kWhite, kShadow);
      return;
    }
    char head[64];
    std::snprintf(head, sizeof head, "%-12sMP %02d", r->Name, r->MP);
    button->DrawText(head, 0, 0, kLayer, kWhite, kShadow);
    font4(true);
    if (g_playerData && !g_playerData->IsMagicLearned(m_result))
      button->DrawText("New", 180, 0, kLayer, kHighlight, kShadow);
    const std::string note(r->Note, strnlen(r->Note, sizeof r->Note));
    if (note.size() > 30) {
      // Cut on a character boundary, never inside a two-byte character.
      const size_t first = big5_fit(note.c_str(), 30);
      draw_note_line(button, note.substr(0, first), 30);
      draw_note_line(button, note.substr(first), 50);
    } else {
      draw_note_line(button, note, 40);
    }
    font4(false);
  } else if (id == 1217) {
    const bool open = m_result && g_playerData && !g_playerData->IsMagicLearned(m_result);
    // The pointer lights the control up only when there is something new to learn; otherwise it
    // stays grey.
    const uint16_t colour = !open ? kGrey : (GetHoverChild() == button ? kHighlight : kWhite);
    button->DrawText(game_string(221), 0, 0, kLayer, colour, kShadow);
  } else if (id == 1218) {
    font4(true);
    const int32_t n = CountSlots();
    ui_format_to(line, sizeof line, "%s x%d", {game_string(222), n});
    button->DrawText(line, 0, 0, kLayer, kWhite, kShadow);
    // The sum follows the filled slots: three of them show 3 * 100 = 300.
    ui_format_to(line, sizeof line, "  %s %8d", {game_string(223), kCostPerSlot * n});
    button->DrawText(line, 170, 20, kLayer, kWhite, kShadow);
    ui_format_to(line, sizeof line, "  %s %8d", {game_string(84), g_playerData ? g_playerData->GetGold() : 0});
    button->DrawText(line, 170, 40, kLayer, kWhite, kShadow);
    font4(false);
  }
}
