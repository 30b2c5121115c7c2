/*
 * Builds the page from a layout's numbered controls and lets the player move magic, balls and
 * books between the party and the member shown. The same control ids drive both sides: OnCommand
 * acts on them and OnDrawControl draws them. Update works out what the pointer rests on and leaves
 * it in m_info, which the information control reads when drawn. A change of member is only
 * requested here; the base class's Draw captures the old page first, and a later Update switches
 * over. Choice rows can hold raw pointers to the party's spare balls and books, so the list must
 * be refilled after that stock changes.
 */
#include "ui/magic_screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/input/input.h"
#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "engine/sound/sound_list.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/font_manager.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "game/services.h"
#include "game/stage.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "ui/font_scope.h"
#include "ui/magic_lists.h"
#include "ui/text_util.h"

namespace {
constexpr uint16_t kWhite = 0xFFFF, kGrey = 0x8410, kShadow = 0x2104;
constexpr int32_t kBarBlend = 0x109C;
constexpr int32_t kSlotBarWidth = 120, kSlotBarHeight = 20;
// Control ids of the six ball slots; the slot number is the id less 906, so 909 is slot 3.
constexpr int32_t kFirstBallSlot = 906, kLastBallSlot = 911;
constexpr int32_t kElements = 12;
constexpr int32_t kMagicIds = 128;
constexpr uint32_t kPrevKeys = (INPUT_KEY_UP | INPUT_KEY_LEFT) << kInputEdgeShift;
constexpr uint32_t kNextKeys = (INPUT_KEY_DOWN | INPUT_KEY_RIGHT) << kInputEdgeShift;

const char* game_string(int32_t i) {
  const char* s = GetString(i);
  return s ? s : "";
}

// A table text of fixed size, up to its end or its first zero.
template <size_t N>
std::string field_text(const char (&field)[N]) {
  // The length search stops at N, so a field filled to its last byte, with no zero, is not read
  // past its end.
  return std::string(field, strnlen(field, N));
}

// Our own literal formats, into a string as long as the result needs.
std::string text_f(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string text_f(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses up args, so the second pass needs its own copy, taken beforehand.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    // The measured length leaves out the closing zero that vsnprintf also writes. For "12/ 30" n
    // is 6: the string grows to 7 for the write and is then cut back to 6.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

const char* or_empty(const char* s) { return s ? s : ""; }

}  // namespace

bool CMagicScreen::Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) {
  CSlideDialog::Open(parentWindow, layoutId, mode);
  SetSteps(25, 25);
  int32_t x, y, w, h;
  // Ids that the layout lacks simply get no button.
  for (int32_t id = 904; id <= 920; ++id)
    if (GetFormControlRect(layoutId, id, &x, &y, &w, &h)) AddChild(new CTemplateButton(x, y, w, h), 0, id);
  // A layout without a list's control gives that list no size, so nothing
  // can point at it.
  auto rect = [&](int32_t id) {
    if (!GetFormControlRect(layoutId, id, &x, &y, &w, &h)) x = y = w = h = 0;
  };
  rect(930);
  m_bookBar = NewListScrollBar(x, y, w, h);
  AddChild(m_bookBar, 0, 0);
  rect(931);
  m_bookList = new CBookSlotList;
  m_bookList->Setup(x, y, w, h, 20, 6);
  m_bookList->SetScrollBar(m_bookBar);
  m_bookList->SetDropTarget(0xFFFF);
  AddChild(m_bookList, 0, 931);
  // Needs m_bookList to be set, as FillBookList returns at once without it. The choice list gets
  // its first rows from SetMode further down.
  FillBookList();
  rect(932);
  m_choiceBar = new CTwoStepScrollBar(x, y, w, h, SB_VERTICAL);
  SetListScrollBarLook(m_choiceBar);
  AddChild(m_choiceBar, 0, 0);
  rect(933);
  m_choiceList = new CMagicChoiceList;
  m_choiceList->Setup(x, y, w, h, 22, 14);
  m_choiceList->SetScrollBar(m_choiceBar);
  m_choiceList->SetDropTarget(0xFFFF);
  AddChild(m_choiceList, 0, 933);
  // m_mode starts at -1, so this counts as a change and fills the choice list. The mode passed to
  // Open goes to the base class only.
  SetMode(MAGIC_MODE_PLAIN);
  const CPlayerData* party = GetParty();
  // With nobody to turn to, the previous and next buttons are hidden. The loop searches the
  // children, so it must come after the buttons are added.
  if (!party || party->GetPartySize() <= 1)
    for (CWindow* child : m_children)
      if (child->GetCommandId() == 914 || child->GetCommandId() == 915) child->SetFlags(WF_HIDDEN);
  return true;
}

CCharacter* CMagicScreen::GetMember() const {
  CPlayerData* party = GetParty();
  return party ? party->GetCharacter(m_current) : nullptr;
}

void CMagicScreen::SetMode(int32_t mode) {
  // Choosing the mode already shown keeps the rows and the scroll position, which a refill would
  // send back to the top.
  if (mode == m_mode) return;
  m_mode = mode;
  FillMagicList();
}

void CMagicScreen::FillMagicList() {
  if (!m_choiceList) return;
  m_choiceList->Clear();
  CPlayerData* party = GetParty();
  const CMagicTable* magics = GetMagicTable();
  if (party && magics && (m_mode == MAGIC_MODE_PLAIN || m_mode == MAGIC_MODE_MIXED || m_mode == MAGIC_MODE_SUMMONS)) {
    for (int32_t id = 0; id < kMagicIds; ++id) {
      const MagicRecord* r = party->IsMagicLearned(id) ? magics->Find(id) : nullptr;
      if (!r) continue;
      const bool mixed = magics->IsMixed(id), summon = magics->IsSummon(id);
      // A magic that is both mixed and a summon is listed with the summons only; the plain list
      // takes those that are neither.
      const bool fits = m_mode == MAGIC_MODE_PLAIN   ? !mixed && !summon
                        : m_mode == MAGIC_MODE_MIXED ? mixed && !summon
                                                     : summon;
      if (!fits) continue;
      const std::string name = field_text(r->Name);
      const std::string text = m_mode == MAGIC_MODE_SUMMONS ? text_f("%-18s  MP %02d", name.c_str(), r->MP)
                                                            : text_f("%-16s    MP %02d", name.c_str(), r->MP);
      m_choiceList->AddString(text.c_str(), static_cast<uintptr_t>(id));
    }
  } else if (party && m_mode == MAGIC_MODE_BALLS) {
    // Sorting reorders the party's own stock, so it has to come before the balls are read by
    // index. The rows then carry the ball pointers as their values.
    party->SortMagicBalls(2);
    for (int32_t i = 0; i < party->GetMagicBallCount(); ++i)
      if (CMagicBall* ball = party->GetMagicBall(i))
        m_choiceList->AddString(text_f("%-16s    Lv.%d", or_empty(ball->GetName()), ball->GetLevel()).c_str(),
                                reinterpret_cast<uintptr_t>(ball));
  } else if (party && m_mode == MAGIC_MODE_BOOKS) {
    // The order of the two sorts matters: the one by 0 runs last and so has the final say.
    party->SortMagicBooks(1);
    party->SortMagicBooks(0);
    for (int32_t i = 0; i < party->GetMagicBookCount(); ++i)
      if (CMagicBook* book = party->GetMagicBook(i))
        m_choiceList->AddString(text_f("%-16s  Book%02d", or_empty(book->GetName()), book->GetSerial()).c_str(),
                                reinterpret_cast<uintptr_t>(book));
  }
  // An emptied list leaves no rows to tell the bar of the new length.
  m_choiceList->UpdateScrollBar();
  // The choice list takes its first entry from the bar when it draws, so this puts the new rows at
  // their top.
  if (m_choiceBar) m_choiceBar->SetPos(0);
}

void CMagicScreen::FillBookList() {
  if (!m_bookList) return;
  m_bookList->Clear();
  const CCharacter* member = GetMember();
  // Rows hold slot numbers and not magic ids, so a row shows whatever its slot holds at the time
  // of drawing. Without a member or a book the list stays empty.
  if (const CMagicBook* book = member ? member->GetMagicBook() : nullptr)
    for (int32_t slot = 0; slot < book->GetSlotCount(); ++slot) m_bookList->AddRow(static_cast<uintptr_t>(slot), 0);
  m_bookList->UpdateScrollBar();
}

void CMagicScreen::TakeBall(int32_t slot) {
  CPlayerData* party = GetParty();
  CCharacter* member = GetMember();
  // When no ball is moved there is no sound and no refill. After a move the choice list is
  // refilled in whatever mode it is, which also returns it to its top.
  if (!party || !member || !MoveBallToParty(*party, *member, slot)) return;
  snd_play("Equipment", 255);
  FillMagicList();
}

void CMagicScreen::StartBallFlash(int32_t slot) {
  // There is one flash for all ball slots: a new one replaces a flash still running and starts
  // again from level 0.
  m_ballFlashState = 1;
  m_ballFlashSlot = slot;
  m_ballFlashLevel = 0;
}

void CMagicScreen::FlashBookRow(int32_t row) {
  if (m_bookList) m_bookList->FlashRow(row);
}

void CMagicScreen::OnKeys() {
  const InputState* input = GetWindowInput();
  const uint32_t keys = input ? input->keyBits : 0;
  // Keys go through the same commands as the two buttons, so sound and checks are shared. If keys
  // of both groups are down, the previous member wins.
  if (keys & kPrevKeys)
    OnCommand(914);
  else if (keys & kNextKeys)
    OnCommand(915);
  CSlideDialog::OnKeys();
}

void CMagicScreen::OnCommand(int32_t id) {
  if (id >= 900 && id <= 903) {
    snd_play("Equipment", 255);
    // Ids 900 to 903 map straight onto modes 0 to 3. Summons are mode 4 but need the separate id
    // 916, because 904 is the header control.
    SetMode(id - 900);
  } else if (id == 916) {
    snd_play("Equipment", 255);
    SetMode(MAGIC_MODE_SUMMONS);
  } else if (id >= kFirstBallSlot && id <= kLastBallSlot) {
    TakeBall(id - kFirstBallSlot);
  } else if (id == 914 || id == 915) {
    snd_play("Equipment", 255);
    const CPlayerData* party = GetParty();
    if (!party) return;
    const int32_t other = id == 914 ? party->PrevMember(m_current) : party->NextMember(m_current);
    // The party returns the same member when there is no other to show; a request would then have
    // nothing to turn.
    if (other == m_current) return;
    SetPage(other, id == 914 ? -1 : +1);
    // The old page drifts 3 units per update, up for the previous member and down for the next.
    // Its level falls from 32 by 1 per update, so it is last drawn at level 1, 31 * 3 = 93 units
    // away.
    SetSlide(0, 3);
  }
}

void CMagicScreen::UpdateInfo() {
  // Starting from an empty record means that a pointer resting on nothing leaves kind NONE, and
  // that no ball or book pointer is carried over from an earlier update.
  m_info = MagicInfo{};
  const CWindow* hover = GetHoverChild();
  const CCharacter* member = GetMember();
  if (!hover) return;
  // A selection past the rows (the pointer on a list's empty part) rests on
  // nothing.
  if (hover == m_bookList) {
    const CMagicBook* book = member ? member->GetMagicBook() : nullptr;
    const int32_t row = m_bookList->GetSelection();
    if (!book || row < 0 || row >= m_bookList->GetCount()) return;
    m_info.kind = MagicInfo::MAGIC;
    // The row's item is the slot number; the magic in it is read from the book.
    m_info.magic = book->GetSlot(static_cast<int32_t>(m_bookList->GetItem(row)));
    return;
  }
  if (hover == m_choiceList) {
    const int32_t row = m_choiceList->GetSelection();
    if (row < 0 || row >= m_choiceList->GetCount()) return;
    const uintptr_t value = m_choiceList->GetValue(row);
    if (m_mode == MAGIC_MODE_BALLS) {
      m_info.kind = MagicInfo::BALL;
      m_info.ball = reinterpret_cast<const CMagicBall*>(value);
    } else if (m_mode == MAGIC_MODE_BOOKS) {
      m_info.kind = MagicInfo::BOOK;
      m_info.book = reinterpret_cast<const CMagicBook*>(value);
    } else {
      m_info.kind = MagicInfo::MAGIC;
      m_info.magic = static_cast<int32_t>(value);
    }
    return;
  }
  const int32_t id = hover->GetCommandId();
  if (id >= kFirstBallSlot && id <= kLastBallSlot) {
    m_info.kind = MagicInfo::BALL;
    const int32_t slot = id - kFirstBallSlot;
    // A control past the member's own slots gives a null ball, just as an empty slot does, and
    // DrawInfo then draws nothing.
    m_info.ball = member && slot < member->GetMagicBallSlots() ? member->GetMagicBall(slot) : nullptr;
  } else if (id == 912) {
    if (const CMagicBook* book = member ? member->GetMagicBook() : nullptr) {
      m_info.kind = MagicInfo::BOOK;
      m_info.book = book;
    }
  } else if (id == 905 && member) {
    m_info.kind = MagicInfo::BALL_SLOTS;
    m_info.slots = member->GetMagicBallSlots();
    m_info.used = member->GetUsedMagicBallSlots();
  }
}

void CMagicScreen::Update() {
  UpdateInfo();
  CoverWhileOpen(true);
  // IsTurning holds the switch back until Draw has asked for the picture of the old page; earlier,
  // the picture would show the new member. The switch is made here, ahead of the same step in
  // CListScreen::Update, because the book rows must be refilled with it. A request made during a
  // turn takes effect under the picture already fading.
  if (m_requested != m_current && IsTurning()) {
    m_current = m_requested;
    FillBookList();
  }
  // The same run as a book row's flash: up by 4 to 32, a jump to 64, then down by 2 to 0.
  if (m_ballFlashState == 1) {
    m_ballFlashLevel += 4;
    if (m_ballFlashLevel >= 32) {
      m_ballFlashLevel = 64;
      m_ballFlashState = 2;
    }
  } else if (m_ballFlashState == 2) {
    m_ballFlashLevel -= 2;
    if (m_ballFlashLevel <= 0) m_ballFlashState = 0;
  }
  CListScreen::Update();
}

// ---- drawing

void CMagicScreen::OnDrawControl(CFormButton* button, int32_t id) {
  FontScope font(4);
  const CCharacter* member = GetMember();
  if (id == 904) {
    DrawHeader(button);
  } else if (id == 905) {
    if (member)
      button->DrawTextF(0, 30, kWindowLayer, kWhite, kShadow, "%2d/%2d", member->GetUsedMagicBallSlots(),
                        member->GetMagicBallSlots());
  } else if (id >= kFirstBallSlot && id <= kLastBallSlot) {
    DrawBallSlot(button, id - kFirstBallSlot);
  } else if (id == 912) {
    // The text used without a book has the width that "%2d/%2d" gives for two zeros.
    if (const CMagicBook* book = member ? member->GetMagicBook() : nullptr)
      button->DrawTextF(0, 30, kWindowLayer, kWhite, kShadow, "%2d/%2d", book->GetUsedSlotCount(),
                        book->GetSlotCount());
    else
      button->DrawText(" 0/ 0", 0, 30, kWindowLayer, kWhite, kShadow);
  } else if (id == 913) {
    DrawInfo(button);
  }
}

void CMagicScreen::DrawHeader(CFormButton* button) {
  const CCharacter* member = GetMember();
  if (!member) return;
  char name[32];
  // Picture names count members from 1, so member 0 loads "menu\face01f" and "menu\name01".
  std::snprintf(name, sizeof name, "menu\\face0%df", m_current + 1);
  button->DrawShape(0, 0, shape_load(name), kWindowLayer);
  std::snprintf(name, sizeof name, "menu\\name0%d", m_current + 1);
  button->DrawShape(-4, 120, shape_load(name), kWindowLayer);
  button->DrawTextF(86, 108, kWindowLayer, kWhite, kShadow, "Lv. %02d", member->m_level);
  // Both numbers are joined first so that they can be set right as one piece: "45/ 120" has 7
  // characters and gets 2 spaces in front in the 9-wide field.
  const std::string mp = text_f("%d/ %d", member->m_mp, member->m_maxMP);
  button->DrawTextF(0, 170, kWindowLayer, kWhite, kShadow, "%s   %9s", game_string(214), mp.c_str());
  button->DrawTextF(0, 192, kWindowLayer, kWhite, kShadow, "%s         %3d", game_string(215), member->m_magicAttack);
  button->DrawTextF(0, 214, kWindowLayer, kWhite, kShadow, "%s         %3d", game_string(216), member->m_magicDefense);
}

void CMagicScreen::DrawBallSlot(CFormButton* button, int32_t slot) {
  const CCharacter* member = GetMember();
  // A member may have fewer slots than there are controls; the surplus controls stay blank.
  if (!member || slot >= member->GetMagicBallSlots()) return;
  int32_t sx, sy;
  button->ToScreen(-2, -1, &sx, &sy);
  if (GetHoverChild() == button)
    DrawShapeStretchedBlend(sx, sy, kSlotBarWidth, kSlotBarHeight, kBarBlend, kWindowLayer, "menu\\bar");
  if (m_ballFlashState != 0 && m_ballFlashSlot == slot) {
    draw_set_shade_level(m_ballFlashLevel);
    DrawShapeStretched(sx, sy, kSlotBarWidth, kSlotBarHeight, kWindowLayer, "menu\\bar");
    // Back to -1 so that the flash's level does not carry over to what is drawn next.
    draw_set_shade_level(-1);
  }
  if (const CMagicBall* ball = member->GetMagicBall(slot))
    button->DrawTextF(0, 0, kWindowLayer, kWhite, kShadow, "%-10s L%d", or_empty(ball->GetName()), ball->GetLevel());
  else
    button->DrawText(game_string(217), 0, 0, kWindowLayer, kWhite, kShadow);
}

void CMagicScreen::DrawInfo(CFormButton* button) {
  switch (m_info.kind) {
    case MagicInfo::MAGIC: {
      const CMagicTable* magics = GetMagicTable();
      const MagicRecord* r = magics ? magics->Find(m_info.magic) : nullptr;
      if (!r) return;
      button->DrawText(field_text(r->Note).c_str(), 0, 0, kWindowLayer, kWhite, kShadow);
      DrawElementGrid(button, r->Attrib);
      break;
    }
    case MagicInfo::BALL: {
      // An empty slot has no ball and so no record, which leaves the information blank.
      const MagicBallRecord* r = m_info.ball ? m_info.ball->GetRecord() : nullptr;
      if (!r) return;
      const std::string note = field_text(r->Note);
      button->DrawText(ui_format(game_string(110), {note.c_str(), m_info.ball->GetExp()}).c_str(), 0, 0, kWindowLayer,
                       kWhite, kShadow);
      DrawElementGrid(button, r->Attrib);
      break;
    }
    case MagicInfo::BOOK: {
      const char* note = m_info.book ? m_info.book->GetNote() : nullptr;
      if (!note) return;
      button->DrawText(ui_format(game_string(109), {note, m_info.book->GetUsedSlotCount()}).c_str(), 0, 0,
                       kWindowLayer, kWhite, kShadow);
      break;
    }
    case MagicInfo::BALL_SLOTS: {
      // Picks one of the texts 200 to 209 by the last digit: 6 slots give 206 and 10 give 200. As
      // % keeps the sign in C++, the added 10 keeps a negative count in range: -3 gives 7, so 207.
      const int32_t word = 200 + ((m_info.slots % 10) + 10) % 10;
      button->DrawText(ui_format(game_string(151), {game_string(word)}).c_str(), 0, 0, kWindowLayer, kWhite, kShadow);
      break;
    }
    default: break;
  }
}

void CMagicScreen::DrawElementGrid(CFormButton* button, int32_t mask) {
  // Bit i of the mask lights text 40 + i. The texts fill six columns of two: i = 5 stands at x =
  // 500 + 20 * 2 = 540 and y = 20 * 1 - 10 = 10.
  for (int32_t i = 0; i < kElements; ++i)
    button->DrawText(game_string(40 + i), 500 + 20 * (i / 2), 20 * (i % 2) - 10, kWindowLayer,
                     (mask >> i) & 1 ? kWhite : kGrey, kShadow);
}
