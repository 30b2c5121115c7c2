/*
 * Draws the two lists and turns a click in them into a change of the shown member's magic. Their
 * rows carry slot numbers, magic ids or pointers, and the member and mode are looked up through
 * the parent window at each draw or click. Fire checks the selection against the row count,
 * changes the book or the party's stock, then has the screen refill or flash what changed. A flash
 * is started by FlashRow, stepped by Update and shown by Draw.
 */
#include "ui/magic_lists.h"

#include <string>

#include "engine/screen/screen.h"
#include "engine/sound/sound_list.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/font_manager.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "game/services.h"
#include "game/tables_combat.h"
#include "ui/font_scope.h"
#include "ui/magic_screen.h"
#include "ui/text_util.h"

namespace {
constexpr uint16_t kWhite = 0xFFFF, kGrey = 0x8410, kHighlight = 0x27FF, kShadow = 0x2104;
constexpr int32_t kBarBlend = 0x109C;
constexpr int32_t kRowBarWidth = 240, kRowBarHeight = 20;
// The only member whose summons the choice list shows as usable.
constexpr int32_t kSummoner = 5;

const char* game_string(int32_t i) {
  const char* s = GetString(i);
  return s ? s : "";
}

// Null when the parent is not a magic screen, as the cast checks the real type; callers must test
// for it.
CMagicScreen* screen_of(const CWindow* list) { return dynamic_cast<CMagicScreen*>(list->GetParent()); }

const MagicRecord* magic_record(int32_t id) {
  const CMagicTable* table = GetMagicTable();
  return table ? table->Find(id) : nullptr;
}

// State 1 rises, state 2 falls, 0 is idle. From level 0 the rise takes eight updates, 4, 8 and so
// on up to 32, which is replaced by 64; the fall then takes 32 updates of 2 down to 0, so a flash
// lasts 40 updates.
void step_flash(int32_t& state, int32_t& level) {
  if (state == 1) {
    level += 4;
    if (level >= 32) {
      level = 64;
      state = 2;
    }
  } else if (state == 2) {
    level -= 2;
    if (level <= 0) state = 0;
  }
}
}  // namespace

// ---- the book slots

void CBookSlotList::DrawRow(int32_t, int32_t x, int32_t y, uintptr_t slot, bool selected) {
  CMagicScreen* screen = screen_of(this);
  CCharacter* member = screen ? screen->GetMember() : nullptr;
  const CMagicBook* book = member ? member->GetMagicBook() : nullptr;
  if (!book) return;
  FontScope font(4);
  if (selected && IsHovered()) {
    int32_t sx, sy;
    ToScreen(x - 5, y - 1, &sx, &sy);
    DrawShapeStretchedBlend(sx, sy, kRowBarWidth, kRowBarHeight, kBarBlend, kWindowLayer, "menu\\bar");
  }
  // Id 0 marks an empty slot and gets its own text. An id without a record draws no text.
  const int32_t magic = book->GetSlot(static_cast<int32_t>(slot));
  if (magic == 0) {
    DrawText(game_string(218), x, y, kWindowLayer, kWhite, kShadow);
  } else if (const MagicRecord* r = magic_record(magic)) {
    DrawTextF(x, y, kWindowLayer, member->CanCastMagic(magic) ? kWhite : kGrey, kShadow, "%-16s    MP %02d", r->Name,
              r->MP);
  }
}

void CBookSlotList::Fire(int32_t) {
  CMagicScreen* screen = screen_of(this);
  const int32_t selection = GetSelection();
  if (!screen || selection < 0 || selection >= GetCount()) return;
  const int32_t mode = screen->GetMode();
  if (mode != MAGIC_MODE_PLAIN && mode != MAGIC_MODE_MIXED) return;
  CCharacter* member = screen->GetMember();
  CMagicBook* book = member ? member->GetMagicBook() : nullptr;
  if (!book) return;
  snd_play("Equipment", 255);
  book->ClearSlot(static_cast<int32_t>(GetItem(selection)));
  screen->FillBookList();
}

void CBookSlotList::FlashRow(int32_t row) {
  if (row == -1) return;
  bool moved = false;
  // Scrolls no further than needed: a row above the view becomes its first line, a row below it
  // the last. With 6 visible rows from row 0, row 8 gives 8 - 6 + 1 = 3, so rows 3 to 8 show and
  // the flash lies 5 row heights down.
  if (row < m_firstRow) {
    m_firstRow = row;
    moved = true;
  } else if (row >= m_firstRow + m_visibleRows) {
    m_firstRow = row - m_visibleRows + 1;
    moved = true;
  }
  if (moved) UpdateScrollBar();
  m_flashX = 0;
  m_flashY = (row - m_firstRow) * m_rowHeight;
  m_flashLevel = 0;
  m_flashState = 1;
}

void CBookSlotList::Draw() {
  if (m_flashState != 0) {
    draw_set_shade_level(m_flashLevel);
    int32_t sx, sy;
    ToScreen(m_flashX - 5, m_flashY - 1, &sx, &sy);
    DrawShapeStretched(sx, sy, kRowBarWidth, kRowBarHeight, kWindowLayer, "menu\\bar");
    draw_set_shade_level(-1);
  }
  // No rows means no book or a book without slots, as FillBookList adds one row per slot.
  if (GetCount() == 0) {
    FontScope font(4);
    DrawText(game_string(219), 0, 0, kWindowLayer, kHighlight, kShadow);
    return;
  }
  CListWidget::Draw();
}

void CBookSlotList::Update() { step_flash(m_flashState, m_flashLevel); }

// ---- the choice list

void CMagicChoiceList::Draw() {
  // The bar, if there is one, decides the first entry. Entries run left to right, then down: i = 5
  // lands in the right column (5 % 2 = 1) on the third line (5 / 2 = 2).
  if (m_bar) m_firstRow = m_bar->GetPos();
  for (int32_t i = 0; i < m_visibleRows && m_firstRow + i < GetCount(); ++i) {
    const int32_t index = m_firstRow + i;
    DrawRow(index, (m_width / 2) * (i % 2), m_rowHeight * (i / 2), m_rows[index].item, index == m_selection);
  }
}

void CMagicChoiceList::OnInput(const InputState* input) {
  // A row height below 1 has to leave here, ahead of the division by it.
  if (m_rowHeight < 1 || !HitTest(input->x, input->y)) return;
  int32_t sx, sy;
  ToScreen(0, 0, &sx, &sy);
  const int32_t line = (input->y - sy) / m_rowHeight;
  const int32_t column = input->x - sx >= m_width / 2 ? 1 : 0;
  const int32_t entry = 2 * line + column;
  if (entry <= m_visibleRows) m_selection = m_firstRow + entry;
  if (input->mouseBits & INPUT_MOUSE_LEFT_DOWN) Fire(0);
}

void CMagicChoiceList::DrawRow(int32_t index, int32_t x, int32_t y, uintptr_t row, bool selected) {
  CMagicScreen* screen = screen_of(this);
  if (!screen) return;
  FontScope font(4);
  if (selected && IsHovered()) {
    int32_t sx, sy;
    ToScreen(x - 10, y - 1, &sx, &sy);
    DrawShapeStretchedBlend(sx, sy, kRowBarWidth, kRowBarHeight, kBarBlend, kWindowLayer, "menu\\bar");
  }
  const char* text = row ? reinterpret_cast<const char*>(row) : "";
  uint16_t colour = m_colour, shadow = m_shadow;
  const CCharacter* member = screen->GetMember();
  switch (screen->GetMode()) {
    case MAGIC_MODE_PLAIN:
    case MAGIC_MODE_MIXED:
      colour = member && member->CanCastMagic(static_cast<int32_t>(GetValue(index))) ? kWhite : kGrey;
      shadow = kShadow;
      break;
    case MAGIC_MODE_SUMMONS:
      if (screen->GetCurrentMember() != kSummoner) colour = kGrey;
      break;
    default: break;
  }
  DrawText(text, x, y, kWindowLayer, colour, shadow);
}

void CMagicChoiceList::Fire(int32_t) {
  CMagicScreen* screen = screen_of(this);
  const int32_t selection = GetSelection();
  if (!screen || selection < 0 || selection >= GetCount()) return;
  CCharacter* member = screen->GetMember();
  CPlayerData* party = GetParty();
  if (!member || !party) return;
  // Copied out before any refill, since a refill clears the rows.
  const uintptr_t value = GetValue(selection);
  switch (screen->GetMode()) {
    case MAGIC_MODE_PLAIN:
    case MAGIC_MODE_MIXED:
    case MAGIC_MODE_SUMMONS: {
      CMagicBook* book = member->GetMagicBook();
      if (!book) return;
      snd_play("Equipment", 255);
      // Refused when the book already holds it or is full; either way the
      // slot that holds it, if any, shows where it is.
      const int32_t magic = static_cast<int32_t>(value);
      book->WriteMagic(magic);
      // A slot number serves as a row number because FillBookList adds the slots in order. The
      // rows need no refill: DrawRow reads each slot's magic from the book.
      screen->FlashBookRow(book->FindMagic(magic));
      break;
    }
    case MAGIC_MODE_BALLS: {
      const int32_t slot = MoveBallToMember(*party, *member, reinterpret_cast<CMagicBall*>(value));
      if (slot == -1) return;
      snd_play("Equipment", 255);
      screen->StartBallFlash(slot);
      screen->FillMagicList();  // the row and its ball are gone from the pool
      break;
    }
    case MAGIC_MODE_BOOKS:
      if (!MoveBookToMember(*party, *member, reinterpret_cast<CMagicBook*>(value))) return;
      snd_play("Equipment", 255);
      // The new book may have another number of slots, and the moved book's pointer must leave the
      // choice list, so both lists are refilled.
      screen->FillBookList();
      screen->FillMagicList();
      break;
    default: break;
  }
}
