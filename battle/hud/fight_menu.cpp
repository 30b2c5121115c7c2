/*
 * Runs the command menu of the acting party unit, from the command rows to the paged list of
 * spells, items or summons. Update works out what lies under the pointer, OnInput acts on that
 * result, and Draw shows it, all three only while the menu is active and the battle's active unit
 * is a party unit. A plain command goes through ChooseCommand, which writes targeting and action
 * code into the unit and closes the menu. A list command fills the entries instead, and
 * ChooseEntry completes the choice later. The visible flags of the pictures double as state: the
 * list picture's means list mode, a scroll button's means it is held. In cheat mode released keys
 * are first offered to the debug sequences.
 */
#include "battle/hud/fight_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "battle/battle.h"
#include "battle/core/battle.h"
#include "battle/core/battlefield.h"
#include "battle/hud/battle_hud.h"
#include "battle/units/party_unit.h"
#include "engine/draw_api/draw.h"
#include "engine/platform/clock.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/items.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"

namespace {
constexpr int32_t kPortraitLayer = 1;
constexpr uint32_t kScrollHoldMs = 250;
constexpr int32_t kEntriesPerPage = 8;
// The menu has six rows, so a unit's command count is cut to this wherever its command arrays are
// indexed.
constexpr int32_t kMaxCommands = 6;

// The command words, two characters with two blanks between them.
const char* const kCommandWords[11] = {
    "\xA7\xF0  \xC0\xBB",  // 攻  擊
    "\xA8\xBE  \xBF\x6D",  // 防  禦
    "\xC5\x5D  \xAA\x6B",  // 魔  法
    "\xB9\x44  \xA8\xE3",  // 道  具
    "\xB0\x6B  \xB6\x5D",  // 逃  跑
    "\xB8\x74  \xA5\xFA",  // 聖  光
    "\xB0\xBD  \xC5\xD1",  // 偷  竊
    "\xA7\x6C  \xA6\xAC",  // 吸  收
    "\xA5\x6C  \xB3\xEA",  // 召  喚
    "\xBB\x45  \xAE\xF0",  // 聚  氣
    "\xBA\x4D  \xB0\x68",  // 撤  退
};

// Scan codes of the letters the debug sequences use.
enum : int16_t {
  SC_R = 0x13, SC_Y = 0x15, SC_U = 0x16, SC_I = 0x17, SC_P = 0x19, SC_S = 0x1F, SC_D = 0x20,
  SC_F = 0x21, SC_G = 0x22, SC_H = 0x23, SC_J = 0x24, SC_K = 0x25, SC_L = 0x26, SC_X = 0x2D,
  SC_C = 0x2E, SC_V = 0x2F, SC_B = 0x30, SC_N = 0x31, SC_M = 0x32,
  SC_DIGIT = -1,  // any digit key at this place
  // Zero, so the places a table row leaves out end its sequence as well.
  SC_END = 0,
};

enum DebugEffect { WIN, LOSE, ALL_MAGIC, ADD_HP, ADD_MP, ENAMOR };

struct DebugSequence {
  int16_t keys[12];
  DebugEffect effect;
};

// The row number is also the bit number in m_candidates, so the table can hold at most 32 rows.
// When two sequences end on the same key, the earlier row wins.
const DebugSequence kDebugSequences[] = {
    {{SC_K, SC_H, SC_B, SC_P, SC_S, SC_V, SC_N, SC_END}, WIN},
    {{SC_G, SC_R, SC_U, SC_N, SC_K, SC_END}, LOSE},
    {{SC_G, SC_L, SC_D, SC_I, SC_B, SC_F, SC_Y, SC_X, SC_K, SC_END}, ALL_MAGIC},
    {{SC_H, SC_P, SC_DIGIT, SC_DIGIT, SC_DIGIT, SC_DIGIT, SC_END}, ADD_HP},
    {{SC_M, SC_P, SC_DIGIT, SC_DIGIT, SC_DIGIT, SC_END}, ADD_MP},
    {{SC_C, SC_J, SC_M, SC_K, SC_END}, ENAMOR},
};
constexpr int32_t kDebugSequenceCount = sizeof kDebugSequences / sizeof kDebugSequences[0];

// The digit a key types: '0'-'9', 1 for the keypad's minus and plus (a
// digit place taken, nothing stored), 0 for any other key.
int digit_of(int32_t key) {
  // Scan codes 2 to 10 are the main row's 1 to 9, so key 4 gives '3'. The 0 key follows them as
  // 11.
  if (key >= 2 && key <= 10) return '1' + (key - 2);
  switch (key) {
    case 11: return '0';
    case 0x47: return '7';
    case 0x48: return '8';
    case 0x49: return '9';
    case 0x4B: return '4';
    case 0x4C: return '5';
    case 0x4D: return '6';
    case 0x4F: return '1';
    case 0x50: return '2';
    case 0x51: return '3';
    case 0x52: return '0';
    case 0x4A: case 0x4E: return 1;
    default: return 0;
  }
}

// The command index a key selects, -1 for none: 1-9 of the main row and of
// the numeric pad.
int32_t command_index_of(int32_t key) {
  // The result can be as high as 8, beyond the six rows, so the caller must check it against the
  // unit's command count.
  if (key >= 2 && key <= 10) return key - 2;
  static const int32_t kPad[9] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  for (int32_t i = 0; i < 9; ++i)
    if (kPad[i] == key) return i;
  return -1;
}

int32_t sequence_length(const DebugSequence& s) {
  // The bound of 12 serves a row that fills every place and has no end mark.
  int32_t n = 0;
  while (n < 12 && s.keys[n] != SC_END) ++n;
  return n;
}

// A slot of the list page: column k / 4, row k mod 4.
void slot_rect(int32_t k, int32_t* x, int32_t* y) {
  *x = 150 + 176 * (k / 4);
  *y = 392 + 20 * (k % 4);
}

bool slot_contains(int32_t k, int32_t px, int32_t py) {
  int32_t x, y;
  slot_rect(k, &x, &y);
  // Both edges are included: a slot covers 20 lines, exactly the row spacing, so neighbours do not
  // overlap. Slot 5 is column 1, row 1, with its corner at (326, 412).
  return px >= x && px <= x + 152 && py >= y && py <= y + 19;
}

// The area radius is not part of this; the branches that need one set it themselves.
void set_targeting(CBattleUnit* unit, int32_t mode, uint32_t sides, float range) {
  unit->m_targetMode = mode;
  unit->m_sideMask = sides;
  unit->m_range = range;
}

// Cells are 100 units wide, and the extra half cell lets the reach take in whole cells. 0 gives
// 50, the unit's own cell; 1 gives 150, enough for the centres of diagonal neighbours about 141
// away.
float reach(int32_t cells) { return static_cast<float>(cells) * 100 + 50; }
}  // namespace

// The five pictures start hidden, since an element's visible flag begins at 0. The buttons must
// exist before their masks, which take their size from them.
CFightMenu::CFightMenu(CBattle* battle) : m_battle(battle) {
  m_menuPicture = new CSpriteElement(battle, 4, 343, "Fight\\FightMenu.shp");
  m_listPicture = new CSpriteElement(battle, 145, 383, "Fight\\FightList.shp");
  m_messagePicture = new CSpriteElement(battle, 145, 353, "Fight\\MessageBox.shp");
  m_upButton = new CSpriteElement(battle, 484, 406, "Fight\\UpButton.shp");
  m_downButton = new CSpriteElement(battle, 484, 431, "Fight\\DownButton.shp");
  auto make_mask = [&](CSpriteElement* button, const char* file, int32_t* w, int32_t* h) -> uint8_t* {
    *w = button->m_right - button->m_left;
    *h = button->m_bottom - button->m_top;
    // A button whose picture gave no size gets no mask, and OnButton then reports no hit.
    if (*w <= 0 || *h <= 0) return nullptr;
    // The plane starts zeroed, so a pixel that LoadMask leaves alone does not count as part of the
    // button.
    auto* plane = new uint8_t[static_cast<size_t>(*w) * *h]();
    if (battle) battle->LoadMask(file, plane, *w, *h);
    return plane;
  };
  m_upMask = make_mask(m_upButton, "System\\UpMask.bmp", &m_upMaskWidth, &m_upMaskHeight);
  m_downMask = make_mask(m_downButton, "System\\DownMask.bmp", &m_downMaskWidth, &m_downMaskHeight);
  if (battle) battle->AddInputListener(this);
}

CFightMenu::~CFightMenu() {
  // The chain must not keep a freed listener between the fight's end and
  // the results screen taking the input.
  if (m_battle) {
    // The walk goes over the links themselves, not the listeners, so the head of the chain is
    // unlinked the same way as any later one.
    for (CInputListener** p = &m_battle->m_listeners; *p; p = &(*p)->m_next)
      if (*p == this) {
        *p = m_next;
        break;
      }
  }
  ClearEntries();
  delete[] m_upMask;
  delete[] m_downMask;
  delete m_menuPicture;
  delete m_listPicture;
  delete m_messagePicture;
  delete m_upButton;
  delete m_downButton;
}

void CFightMenu::SetActive(bool on) {
  // Other methods clear m_active directly and leave the menu picture's flag set. Nothing shows
  // even so, because Draw returns first when the menu is inactive.
  m_active = on ? 1 : 0;
  if (m_menuPicture) m_menuPicture->SetVisible(m_active);
}

// ---- entries ------------------------------------------------------------------------

void CFightMenu::SetEntryCount(int32_t n) { m_entryCount = std::clamp(n, 0, kFightMenuEntries); }

void CFightMenu::SetEntry(int32_t i, int32_t id, int32_t enabled, const char* text) {
  // An index out of range is ignored. The old text is freed before the new one is read, so text
  // must not point into the same entry. A null text empties the entry's text but leaves its id and
  // enabled flag as they were.
  if (i < 0 || i >= kFightMenuEntries) return;
  FightMenuEntry& e = m_entries[i];
  delete[] e.text;
  e.text = nullptr;
  if (!text) return;
  const size_t n = std::strlen(text);
  e.text = new char[n + 1];
  std::memcpy(e.text, text, n + 1);
  e.id = id;
  e.enabled = enabled;
}

void CFightMenu::ClearEntries() {
  // Only the texts go; m_entryCount keeps its value. Whoever refills the entries must set the
  // count afterwards, as ChooseCommand does with FillList's result.
  for (auto& e : m_entries) {
    delete[] e.text;
    e.text = nullptr;
  }
}

CPartyUnit* CFightMenu::ActiveUnit() const {
  // Null also when the active unit is not a party unit, which is how the menu closes itself on an
  // enemy's turn.
  return m_battle ? dynamic_cast<CPartyUnit*>(m_battle->m_activeUnit) : nullptr;
}

bool CFightMenu::InListMode() const { return m_listPicture && m_listPicture->m_visible; }

// Pages count from 0: 8 entries give 0 and 17 give 2. An empty list gives -1, so the test m_page <
// LastPage() fails and the page stays at 0.
int32_t CFightMenu::LastPage() const { return (m_entryCount + kEntriesPerPage - 1) / kEntriesPerPage - 1; }

int32_t CFightMenu::FillList(CPartyUnit* unit, int32_t kind) {
  ClearEntries();
  int32_t n = 0;
  // Both lambdas and the item branch share this buffer: the line is formatted here first, then add
  // hands it to SetEntry, which makes its own copy.
  char text[64];
  CMagicTable* magics = GetMagicTable();
  auto add = [&](int32_t id, int32_t enabled) {
    // Entries beyond the capacity are dropped, so the returned count never exceeds what the array
    // holds.
    if (n >= kFightMenuEntries) return;
    SetEntry(n++, id, enabled, text);
  };
  auto add_magic = [&](int32_t id, bool always) {
    const MagicRecord* r = magics ? magics->Find(id) : nullptr;
    const char* name = magics ? magics->GetName(id) : nullptr;
    // An id without a record or a name makes no entry, so ChooseEntry can expect to find the
    // record of whatever was listed.
    if (!r || !name) return;
    std::snprintf(text, sizeof text, "%-14sMP%3d", name, r->MP);
    // A spell the unit cannot pay for is still listed but disabled: with 10 MP left, one that
    // costs 12 is drawn grey and cannot be picked.
    add(id, always || r->MP <= unit->GetMP() ? 1 : 0);
  };
  const bool all = m_battle && m_battle->m_allMagic;
  CPlayerData* party = GetParty();
  switch (kind) {
    case 0:
      if (all) {
        // With all magic on, the spell book is bypassed and the cost does not disable anything.
        // Summons are left out because they have a list of their own.
        for (int32_t id = 1; id <= 127; ++id)
          if (magics && !magics->IsSummon(id)) add_magic(id, true);
      } else if (unit->m_character && unit->m_character->GetMagicBook()) {
        const CMagicBook* book = unit->m_character->GetMagicBook();
        for (int32_t k = 0; k < book->GetSlotCount(); ++k) {
          const int32_t id = book->GetSlot(k);
          if (unit->m_character->CanCastMagic(id)) add_magic(id, false);
        }
      }
      break;
    case 1:
      if (party) {
        CItemTable* items = GetItemTable();
        for (int32_t i = 0; i < party->GetItemCount(); ++i) {
          const int32_t id = party->GetItemIdAt(i);
          // Skipped things leave no gap, so an entry's position differs from the party's item
          // index. The stored id is what leads back to the item.
          if (ItemKind(id) != ITEM_KIND_ITEM) continue;
          const ItemRecord* r = items ? items->Find(ItemSequence(id)) : nullptr;
          if (!r || !(r->Time & 2)) continue;
          const char* name = party->GetItemNameAt(i);
          std::snprintf(text, sizeof text, "%-16s%3d", name ? name : "", party->GetItemCountAt(i));
          add(id, 1);
        }
      }
      break;
    case 2:
      for (int32_t id = 1; id <= 127; ++id) {
        if (!magics || !magics->IsSummon(id)) continue;
        // Summons are learned by the party as a whole, not looked up in the unit's book, yet the
        // cost is still measured against this unit's MP.
        if (!all && !(party && party->IsMagicLearned(id))) continue;
        add_magic(id, all);
      }
      break;
    default: break;
  }
  return n;
}

// ---- commands -------------------------------------------------------------------------

void CFightMenu::ChooseCommand(int32_t id) {
  // Commands that need no list are finished here; magic, item and summon only open their list and
  // leave the action code alone until ChooseEntry.
  CPartyUnit* unit = ActiveUnit();
  if (!unit) return;
  switch (id) {
    case COMMAND_ATTACK: {
      const WeaponRecord* w = unit->m_weapon ? unit->m_weapon->m_record : nullptr;
      if (w) {
        // Records count modes from 1 and units from 0, hence the - 1. A Distance of 2 becomes a
        // range of 250.
        set_targeting(unit, w->Mode - 1, 3, reach(w->Distance));
        unit->m_areaRadius = reach(w->Range);
      } else {
        // Without a weapon record the unit reaches the adjacent cells, 150 units, and strikes no
        // wider area.
        set_targeting(unit, 0, 3, 150);
        unit->m_areaRadius = 0;
      }
      break;
    }
    case COMMAND_MAGIC:
    case COMMAND_ITEM:
    case COMMAND_SUMMON: {
      const int32_t kind = id == COMMAND_MAGIC ? 0 : id == COMMAND_ITEM ? 1 : 2;
      // FillList must run first: it clears the old entries and returns the new count. Page and
      // hover are reset below because they would refer to the previous list.
      SetEntryCount(FillList(unit, kind));
      m_listKind = kind;
      m_page = 0;
      m_hovered = -1;
      m_listPicture->SetVisible(1);
      m_messagePicture->SetVisible(1);
      return;  // the menu stays open on the list
    }
    case COMMAND_HOLY_LIGHT: set_targeting(unit, 0, 2, 150); break;
    case COMMAND_STEAL: set_targeting(unit, 0, 1, 150); break;
    case COMMAND_ABSORB:
    case COMMAND_CHARGE:
      set_targeting(unit, 0, 2, 50);  // only the unit's own cell
      unit->m_areaRadius = 0;
      break;
    default:
      // The remaining commands choose no target, so the rings shown for moving and aiming are
      // switched off.
      if (CBattleField* field = m_battle->m_field) {
        for (CAreaRing* ring : {field->m_moveRing, field->m_areaRing, field->m_targetRing})
          if (ring) ring->m_active = 0;
      }
      break;
  }
  m_active = 0;
  unit->m_actionCode = id;
}

int32_t CFightMenu::HighlightedId(CPartyUnit* unit) const {
  // The highlight still names the command that opened the list, because Update does not touch it
  // in list mode.
  if (m_highlighted >= 0 && m_highlighted < std::min(unit->m_commandCount, kMaxCommands))
    return unit->m_commands[m_highlighted];
  // A list opened without a highlighted command belongs to its own command.
  return m_listKind == 1 ? COMMAND_ITEM : m_listKind == 2 ? COMMAND_SUMMON : COMMAND_MAGIC;
}

void CFightMenu::ChooseEntry(CPartyUnit* unit, const FightMenuEntry& entry) {
  // The list is hidden together with the menu; otherwise the next activation would start in list
  // mode with the old entries.
  m_active = 0;
  m_listPicture->SetVisible(0);
  m_messagePicture->SetVisible(0);
  const int32_t command = HighlightedId(unit);
  unit->m_actionCode = command;
  if (command == COMMAND_MAGIC || command == COMMAND_SUMMON) {
    unit->m_choiceId = entry.id;
    CMagicTable* magics = GetMagicTable();
    if (const MagicRecord* r = magics ? magics->Find(entry.id) : nullptr) {
      // The record replaces whatever targeting the unit had, with the same conversions as for a
      // weapon, but the sides come from its Target.
      set_targeting(unit, r->Mode - 1, static_cast<uint32_t>(r->Target), reach(r->Distance));
      unit->m_areaRadius = reach(r->Range);
    }
  } else if (command == COMMAND_ITEM) {
    unit->m_choiceId = entry.id;
    CItemTable* items = GetItemTable();
    if (const ItemRecord* r = items ? items->Find(ItemSequence(entry.id)) : nullptr) {
      set_targeting(unit, r->Mode - 1, static_cast<uint32_t>(r->Target), reach(r->Distance));
      unit->m_areaRadius = reach(r->Range);
    }
  }
}

// ---- update -------------------------------------------------------------------------------

void CFightMenu::Update() {
  CPartyUnit* unit = ActiveUnit();
  if (!unit) {
    m_active = 0;
    return;
  }
  if (!m_active) return;
  const int32_t px = m_battle->m_pointerX, py = m_battle->m_pointerY;
  if (!InListMode()) {
    // The highlight is worked out afresh at each update, so it vanishes once the pointer leaves
    // the rows. Row 2 covers y from 388 to 407: the lower edge belongs to the next row, and a
    // disabled row is never highlighted.
    m_highlighted = -1;
    const int32_t count = std::min(unit->m_commandCount, kMaxCommands);
    for (int32_t i = 0; i < count; ++i)
      if (px >= 92 && px <= 140 && py >= 348 + 20 * i && py < 348 + 20 * (i + 1) &&
          unit->m_commandEnabled[i]) {
        m_highlighted = i;
        break;
      }
    return;
  }
  // A held button keeps turning pages, one every 250 ms.
  const uint32_t now = os_tick_count();
  // The unsigned difference stays right when the tick count wraps round to 0. The press itself has
  // already turned one page and set the time.
  if (m_upButton->m_visible && now - m_scrollTime > kScrollHoldMs) {
    if (m_page > 0) --m_page;
    m_scrollTime = now;
  }
  if (m_downButton->m_visible && now - m_scrollTime > kScrollHoldMs) {
    if (m_page < LastPage()) ++m_page;
    m_scrollTime = now;
  }
  // This follows the page turn, so the hovered entry belongs to the page now shown. On page 1,
  // slot 3 is entry 11.
  m_hovered = -1;
  for (int32_t k = 0; k < kEntriesPerPage; ++k) {
    const int32_t e = m_page * kEntriesPerPage + k;
    if (e >= m_entryCount) break;
    if (slot_contains(k, px, py) && m_entries[e].enabled) {
      m_hovered = e;
      break;
    }
  }
}

// ---- input ------------------------------------------------------------------------------

bool CFightMenu::OnButton(CSpriteElement* button, const uint8_t* mask, int32_t maskWidth, int32_t x,
                          int32_t y) const {
  // The rectangle test comes first because it keeps the mask index in range: the mask has exactly
  // the button's width and height.
  if (!button->Contains(x, y) || !mask) return false;
  return mask[static_cast<size_t>(y - button->m_top) * maskWidth + (x - button->m_left)] != 0;
}

bool CFightMenu::OnInput(int32_t event, int32_t key) {
  // True means the menu took the event. While it is closed, or no party unit is acting, it takes
  // nothing.
  CPartyUnit* unit = ActiveUnit();
  if (!unit) {
    m_active = 0;
    return false;
  }
  if (!m_active) return false;
  const int32_t px = m_battle->m_pointerX, py = m_battle->m_pointerY;

  if (InListMode()) {
    switch (event) {
      case BATTLE_LEFT_PRESS:
        // A page turns on the press, so that holding can repeat it, while an entry is chosen on
        // the release.
        if (OnButton(m_upButton, m_upMask, m_upMaskWidth, px, py)) {
          m_upButton->SetVisible(1);
          if (m_page > 0) --m_page;
          m_scrollTime = os_tick_count();
        } else if (OnButton(m_downButton, m_downMask, m_downMaskWidth, px, py)) {
          m_downButton->SetVisible(1);
          if (m_page < LastPage()) ++m_page;
          m_scrollTime = os_tick_count();
        }
        return true;
      case BATTLE_LEFT_RELEASE:
        // A release that ends scrolling only lets go of the button; it must not also choose an
        // entry.
        if (m_upButton->m_visible) m_upButton->SetVisible(0);
        else if (m_downButton->m_visible) m_downButton->SetVisible(0);
        else if (m_hovered >= 0 && m_hovered < m_entryCount) ChooseEntry(unit, m_entries[m_hovered]);
        return true;
      case BATTLE_RIGHT_RELEASE:
        // This goes back to the command rows. The menu stays active and the unit has not been
        // given an action yet.
        m_listPicture->SetVisible(0);
        m_messagePicture->SetVisible(0);
        return true;
      default: return false;
    }
  }

  if (event == BATTLE_LEFT_PRESS) {
    // The highlight dates from the last Update, so it is checked again against the count of the
    // unit acting now. If this press opens a list, its release arrives in list mode, where the
    // hover of -1 set by ChooseCommand keeps it from choosing anything until Update finds the
    // pointer on a slot.
    if (m_highlighted < 0 || m_highlighted >= std::min(unit->m_commandCount, kMaxCommands)) return false;
    ChooseCommand(unit->m_commands[m_highlighted]);
    return true;
  }
  if (event != BATTLE_KEY_RELEASE) return false;
  CBattleHost* host = m_battle->Host();
  // Debug keys go first, or the digits inside a sequence would be taken as command numbers.
  if (host && host->IsCheatMode() && TypeDebugKey(unit, key)) return true;
  const int32_t index = command_index_of(key);
  if (index < 0 || index >= std::min(unit->m_commandCount, kMaxCommands) || !unit->m_commandEnabled[index])
    return false;
  // A command chosen by key has to be highlighted too, since ChooseEntry later reads the command
  // from the highlight.
  m_highlighted = index;
  ChooseCommand(unit->m_commands[index]);
  return true;
}

// ---- debug sequences ------------------------------------------------------------------
//
// Two sequences may begin with the same key ("GRUNK" and "GLDIBFYXK"), so
// every sequence the typed keys still fit is followed at once; the first to
// reach its end, in table order, runs.

void CFightMenu::ResetSequence() {
  m_sequence = -1;
  m_candidates = 0;
  m_sequencePos = 0;
  m_digitCount = 0;
  m_digits[0] = 0;
}

bool CFightMenu::TypeDebugKey(CPartyUnit* unit, int32_t key) {
  // With nothing under way, only a key that starts some row is taken. G starts rows 1 and 2, so
  // the candidates are 6 in binary 110; R next leaves 2 and L leaves 4.
  if (m_candidates == 0) {
    uint32_t started = 0;
    for (int32_t s = 0; s < kDebugSequenceCount; ++s)
      if (kDebugSequences[s].keys[0] == key) started |= 1u << s;
    if (!started) return false;
    ResetSequence();
    m_candidates = started;
    m_sequencePos = 1;
  } else {
    const int digit = digit_of(key);
    uint32_t alive = 0;
    bool asDigit = false;
    for (int32_t s = 0; s < kDebugSequenceCount; ++s) {
      if (!(m_candidates & (1u << s))) continue;
      // The position is in range for every candidate, because a sequence that reached its length
      // would have run and reset the state.
      const int16_t want = kDebugSequences[s].keys[m_sequencePos];
      if (want == SC_DIGIT ? digit != 0 : want == key) {
        alive |= 1u << s;
        if (want == SC_DIGIT) asDigit = true;
      }
    }
    if (!alive) {
      // The key belongs to no sequence: it is a command key after all.
      ResetSequence();
      return false;
    }
    // Keypad minus and plus fill a digit place without adding a digit: 1, minus, 5, 0 after H P
    // passes all four places and stores "150". One byte is kept free for the terminator.
    if (asDigit && digit != 1 && m_digitCount < static_cast<int32_t>(sizeof m_digits) - 1) {
      m_digits[m_digitCount++] = static_cast<char>(digit);
      m_digits[m_digitCount] = 0;
    }
    m_candidates = alive;
    ++m_sequencePos;
  }
  for (int32_t s = 0; s < kDebugSequenceCount; ++s) {
    if (!(m_candidates & (1u << s))) continue;
    if (sequence_length(kDebugSequences[s]) == m_sequencePos) {
      RunDebugEffect(unit, s);
      ResetSequence();
      return true;
    }
  }
  // Only the first remaining row is noted in m_sequence; the matching itself goes by m_candidates.
  for (int32_t s = 0; s < kDebugSequenceCount; ++s)
    if (m_candidates & (1u << s)) {
      m_sequence = s;
      break;
    }
  return true;
}

void CFightMenu::RunDebugEffect(CPartyUnit* unit, int32_t sequence) {
  // Base 10 is given outright, so leading zeros do no harm: "0050" is 50. No digits at all count
  // as 0.
  const int64_t number = m_digitCount > 0 ? std::strtol(m_digits, nullptr, 10) : 0;
  switch (kDebugSequences[sequence].effect) {
    case WIN:
    case LOSE:
      // The fight ends through the battle's quit request, with the result already set and no
      // escape recorded.
      m_battle->m_escaped = 0;
      m_battle->m_result = kDebugSequences[sequence].effect == WIN ? 1 : 0;
      m_battle->m_quitRequest = 1;
      break;
    // Typing it again switches it off. FillList reads the flag, so it shows in the next list
    // opened.
    case ALL_MAGIC: m_battle->m_allMagic = m_battle->m_allMagic ? 0 : 1; break;
    case ADD_HP:
      // The sum is made in 64 bits and capped at the maximum: 80 of 100 HP plus 50 gives 100.
      unit->SetHP(static_cast<int32_t>(std::min<int64_t>(unit->GetHP() + number, unit->GetMaxHP())));
      break;
    case ADD_MP:
      unit->SetMP(static_cast<int32_t>(std::min<int64_t>(unit->GetMP() + number, unit->GetMaxMP())));
      break;
    case ENAMOR:
      for (int32_t slot = 0; slot < kBattleUnitSlots; ++slot)
        if (CBattleUnit* u = m_battle->GetUnit(slot); u && u->IsEnemy()) u->AddStatus(STATUS_ENAMOR);
      break;
  }
}

// ---- drawing ------------------------------------------------------------------------------

void CFightMenu::Draw() {
  CPartyUnit* unit = ActiveUnit();
  if (!unit) {
    m_active = 0;
    return;
  }
  if (!m_active) return;
  // Each element checks its own visible flag, so the list and the scroll buttons appear only while
  // they are in use. The buttons come after the list picture, which they lie on.
  for (CSpriteElement* e : {m_menuPicture, m_listPicture, m_messagePicture, m_upButton, m_downButton})
    e->Draw();
  draw_shape(10, 348, unit->m_portrait, kPortraitLayer);

  const int32_t count = std::min(unit->m_commandCount, kMaxCommands);
  for (int32_t i = 0; i < count; ++i) {
    // Disabled is tested first, so such a row stays grey even when it is the highlighted one.
    if (!unit->m_commandEnabled[i]) m_battle->SetTextColor(127, 127, 127);
    else if (i == m_highlighted) m_battle->SetTextColor(135, 226, 255);
    else m_battle->SetTextColor(255, 255, 255);
    const int32_t id = unit->m_commands[i];
    // An id without a word draws an empty text instead of reading past the table.
    m_battle->DrawTextF(92, 348 + 20 * i, 1, "%s", id >= 0 && id < 11 ? kCommandWords[id] : "");
  }

  if (!InListMode()) return;
  const int32_t px = m_battle->m_pointerX, py = m_battle->m_pointerY;
  for (int32_t k = 0; k < kEntriesPerPage; ++k) {
    const int32_t e = m_page * kEntriesPerPage + k;
    if (e < 0 || e >= m_entryCount) break;
    const FightMenuEntry& entry = m_entries[e];
    // The pointer is tested here rather than m_hovered, which skips disabled entries; their notes
    // can therefore be read as well. DrawText ignores a missing note.
    if (slot_contains(k, px, py)) {
      m_battle->SetTextColor(255, 255, 255);
      m_battle->DrawText(152, 359, 1, EntryNote(entry));
      m_battle->SetTextColor(135, 226, 255);
    } else {
      m_battle->SetTextColor(255, 255, 255);
    }
    // This comes last so that grey also overrides the hover colour.
    if (!entry.enabled) m_battle->SetTextColor(127, 127, 127);
    int32_t x, y;
    slot_rect(k, &x, &y);
    m_battle->DrawText(x, y, 1, entry.text);
  }
}

const char* CFightMenu::EntryNote(const FightMenuEntry& entry) const {
  // Spells and summons share the magic table, so only the item list needs a branch of its own.
  if (m_listKind == 1) {
    CItemTable* items = GetItemTable();
    return items ? items->GetNote(ItemSequence(entry.id)) : nullptr;
  }
  CMagicTable* magics = GetMagicTable();
  return magics ? magics->GetNote(entry.id) : nullptr;
}
