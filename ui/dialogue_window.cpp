/*
 * Types a conversation into a modal menu frame and leads it from message to message. Open finds
 * the message, opens the frame and lays out the page; from then on repeated OnInput calls do the
 * work: they let Update follow the slide, brighten the typed characters and step the state in
 * m_state. Draw only reads the page, colour and fade arrays that TypeChar and NewLine fill.
 * EndMessage and ChooseOption either start the next message or lead to SlideOut, after which
 * OnInput or Update must still be called until FinishClosing has released the frame and the font.
 */
#include "ui/dialogue_window.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/draw_api/draw.h"
#include "engine/font/font.h"
#include "engine/screen/screen.h"
#include "game/accessors.h"
#include "game/font_manager.h"
#include "game/roles.h"
#include "ui/menu_manager.h"
#include "ui/message_table.h"
#include "ui/text_util.h"
#include "ui/ui_services.h"

namespace {
constexpr int32_t kTextLayer = 2404, kShadowLayer = 2403, kFaceLayer = 2400;
constexpr uint16_t kShadowColour = 0x2104;
// A new character starts at level 10 and gains one level in each OnInput call that gets as far as
// the brightening loop, so it reaches 32 after 22 such calls.
constexpr int16_t kFadeStart = 10;
constexpr int16_t kFadeFull = 32;
// Only the sign is tested here: above zero the frame is opening, below zero it is closing, and at
// zero the text may run.
constexpr int32_t kOpeningPhase = 20, kClosingPhase = -10;
constexpr int32_t kFastChars = 4;
constexpr int32_t kNoFaceWidening = 140;
constexpr uint32_t kAdvanceButtons = INPUT_MOUSE_LEFT_DOWN | INPUT_MOUSE_RIGHT_DOWN;
}  // namespace

bool InitTextWindows() { return true; }
void FreeTextWindows() {}

// The options have consecutive command ids from DLG_OPTION_ID on, so id 406 picks option 2,
// counted from 0.
int32_t CDialogueListener::OnMenuEvent(CMenuWidget*, int32_t id, int32_t event, MenuItem*, uintptr_t) {
  if (event == ME_ACTIVATED && id >= DLG_OPTION_ID && id < DLG_OPTION_ID + kMessageOptions)
    m_owner->ChooseOption(id - DLG_OPTION_ID);
  return 0;
}

CTextWindow::~CTextWindow() {
  if (m_frameNumber)
    if (CMenuManager* m = GetMenuManager()) m->CloseMenu(m_frameNumber);
  // A window destroyed in mid-conversation still has the font that LayoutText pushed; without this
  // pop the font stack would stay one deeper.
  if (m_fontPushed) font_pop();
}

CDialogueWindow::CDialogueWindow() : m_listener(this) { Reset(); }

CDialogueWindow::~CDialogueWindow() = default;

// Looked up by number at each use, so a frame closed elsewhere turns up as null instead of a
// dangling pointer.
CDialogueFrame* CDialogueWindow::Frame() const {
  CMenuManager* m = GetMenuManager();
  return m && m_frameNumber ? dynamic_cast<CDialogueFrame*>(m->GetMenu(m_frameNumber)) : nullptr;
}

// Also null when the table no longer has the number. TypeChar takes that as an empty text,
// EndMessage as the end of the conversation.
const MessageRecord* CDialogueWindow::Message() const {
  return m_hasMessage ? ui_find_message(m_messageNumber) : nullptr;
}

RoleRecord* CDialogueWindow::Role() const { return m_hasRole ? FindRole(m_roleSequence) : nullptr; }

// The number stored here is the one OpenRole starts from next time. It needs m_hasRole, so it has
// to run before SlideOut clears that.
void CDialogueWindow::SetRoleMessage(int32_t message) {
  if (RoleRecord* role = Role()) role->Message = message;
}

void CDialogueWindow::Reset() {
  m_open = 0;
  m_delay = m_baseDelay;
  m_phase = m_countdown = m_state = 0;
  m_textColour = 0xFFFF;
  m_column = m_currentLine = m_linesStarted = 0;
  m_columnsPerLine = 40;
  m_linesPerPage = 4;
  m_charsPerStep = 1;
  m_face = m_faceMask = nullptr;
  // Four lines are emptied; if the layout gives a fifth, NewLine empties it on reaching it.
  for (int32_t i = 0; i < m_linesPerPage; ++i) m_page[i][0] = 0;
}

bool CDialogueWindow::Open(const RoleRecord* role, int32_t message, const DialogueLayout* layout) {
  Reset();
  m_hasRole = role != nullptr;
  m_roleSequence = role ? role->Sequence : 0;
  if (!ui_find_message(message)) return false;
  m_messageNumber = message;
  m_hasMessage = true;
  CMenuManager* manager = GetMenuManager();
  if (!manager) return false;
  // A frame still there from an earlier conversation, even one sliding shut, is used again and set
  // to opening below.
  if (!Frame()) {
    m_frameNumber = manager->OpenMenu(new CDialogueFrame(), DLG_FRAME_TEMPLATE, MENU_MODAL, &m_listener,
                                      reinterpret_cast<uintptr_t>(this), 0);
    // Without its frame the dialogue cannot show anything: it stays closed.
    if (!m_frameNumber) return false;
    Frame()->ShowItem(DLG_ITEM_NAME, false);
    Frame()->SetSteps(15, 15);
  }
  CDialogueFrame* frame = Frame();
  frame->SetState(SLIDE_OPENING);
  // Without a layout the font, spacings and delay of the previous conversation stay in force.
  if (layout) {
    m_font = layout->font;
    m_charSpacing = layout->charSpacing;
    m_lineSpacing = layout->lineSpacing;
    m_baseDelay = m_delay = layout->delay;
  }
  int32_t x, y;
  frame->GetItemPos(DLG_ITEM_TEXT, &m_textLeft, &m_textTop);
  frame->GetItemEnd(DLG_ITEM_TEXT, &x, &y);
  m_textRight = x;
  m_textBottom = y;
  StartMessage();
  // StartMessage returns before its own layout when the message's face names no role, so the page
  // size has to be worked out here as well.
  LayoutText();
  m_phase = kOpeningPhase;
  m_open = 1;
  return true;
}

bool CDialogueWindow::OpenRole(int32_t role, const DialogueLayout* layout) {
  RoleRecord* record = FindRole(role);
  if (!record) return false;
  Open(record, record->Message, layout);
  return true;
}

// The page holds 5 lines of 255 bytes and a terminator: the capacity the
// rectangle and the font give is kept within that.
void CDialogueWindow::LayoutText() {
  // The layout runs several times in a conversation, but the font is pushed only once, to match
  // the single pop in FinishClosing.
  if (!m_fontPushed) {
    font_push();
    m_fontPushed = true;
  }
  if (CFontManager* fonts = GetFontManager())
    fonts->SelectFont(m_font);
  else
    font_select(m_font);
  m_glyphWidth = font_narrow_width();
  m_lineHeight = font_narrow_height();
  const int32_t lineStep = m_lineHeight + m_lineSpacing, charStep = m_glyphWidth + m_charSpacing;
  // The rectangle includes its last pixel, hence the 1, and the last line needs no spacing after
  // it, hence the added spacing. With top 0, bottom 99, line height 20 and spacing 5 this is 105 /
  // 25, so 4 lines. Columns are worked out the same way and count bytes, so a two-byte character
  // takes two.
  const int64_t lines = lineStep > 0 ? (int64_t{m_textBottom} - m_textTop + m_lineSpacing + 1) / lineStep : kPageLines;
  const int64_t columns =
      charStep > 0 ? (int64_t{m_textRight} - m_textLeft + m_charSpacing + 1) / charStep : kLineBytes - 1;
  m_linesPerPage = static_cast<int32_t>(std::clamp<int64_t>(lines, 1, kPageLines));
  m_columnsPerLine = static_cast<int32_t>(std::clamp<int64_t>(columns, 1, kLineBytes - 1));
}

void CDialogueWindow::StartMessage() {
  const MessageRecord* msg = Message();
  m_cursor = 0;
  if (msg && msg->script) ui_services()->CallScript(0, msg->script, {});
  CDialogueFrame* frame = Frame();
  if (!frame) return;
  ShowContinueMark(false);
  frame->ShowItem(DLG_ITEM_TEXT, false);
  frame->SetItemState(DLG_ITEM_FACE, MI_DISABLED);
  frame->SetItemState(DLG_ITEM_CONTINUE, MI_DISABLED);
  frame->SetItemState(DLG_ITEM_TEXT, MI_DISABLED);
  for (int32_t i = 0; i < kMessageOptions; ++i) frame->ShowItem(DLG_ITEM_OPTION + i, false);
  RoleRecord* faceRole = msg ? FindRole(msg->face) : nullptr;
  // Such a message keeps the name, face and rectangle already set: none after Open, the previous
  // speaker's later in a conversation.
  if (!faceRole) return;
  frame->SetItemText(DLG_ITEM_NAME, msg->name ? msg->name : "");
  m_face = faceRole->face;
  m_faceMask = faceRole->altFace;
  // The rectangle is read from the frame again each time, so the widening for a missing face never
  // adds up over several messages.
  frame->GetItemPos(DLG_ITEM_TEXT, &m_textLeft, &m_textTop);
  frame->GetItemEnd(DLG_ITEM_TEXT, &m_textRight, &m_textBottom);
  if (!m_face) m_textRight += kNoFaceWidening;
  LayoutText();
}

void CDialogueWindow::ClearPage() {
  m_column = m_currentLine = m_linesStarted = 0;
  for (int32_t i = 0; i < m_linesPerPage; ++i) m_page[i][0] = 0;
}

int32_t CDialogueWindow::NewLine() {
  if (m_linesStarted + 1 >= m_linesPerPage) {
    m_linesStarted = -1;
    // The column is put at its limit so that the next character after the pause asks for a new
    // line by itself. This matters after a "\n", which TypeChar has already stepped over.
    m_column = m_columnsPerLine;
    return 0;
  }
  if (m_currentLine < m_linesPerPage - 1) {
    ++m_currentLine;
    m_column = 0;
    ++m_linesStarted;
    m_page[m_currentLine][0] = 0;
    return 1;
  }
  m_column = 0;
  ++m_linesStarted;
  // The colours move up with their text; the fade levels stay in place.
  for (int32_t i = 1; i <= m_currentLine; ++i) {
    memcpy(m_page[i - 1], m_page[i], kLineBytes);
    memcpy(m_colours[i - 1], m_colours[i], sizeof m_colours[i]);
  }
  m_page[m_currentLine][0] = 0;
  return 1;
}

// Gives -1 at the end of the text, 0 when the page is full and 1 after a character or a line
// break. When a character does not fit on a full page the cursor stays on it, and it is typed
// after the page turn.
int32_t CDialogueWindow::TypeChar() {
  const MessageRecord* msg = Message();
  const char* text = msg && msg->text ? msg->text : "";
  const size_t length = strlen(text);
  if (m_cursor >= length) return -1;
  const auto* p = reinterpret_cast<const uint8_t*>(text + m_cursor);
  if (p[0] == '\\' && p[1] == 'n') {
    m_cursor += 2;
    return NewLine();
  }
  // A lead byte at the very end of the text has no trail: it is typed alone.
  const int32_t n = p[0] >= 0x80 && p[1] ? 2 : 1;
  // Both bytes of a character stay on one line: with 39 of 40 columns used, 39 + 2 exceeds 40 and
  // the character moves to the next line.
  if (m_column + n > m_columnsPerLine && !NewLine()) return 0;
  char* line = m_page[m_currentLine];
  for (int32_t k = 0; k < n; ++k) {
    line[m_column + k] = static_cast<char>(p[k]);
    m_colours[m_currentLine][m_column + k] = static_cast<uint16_t>(m_textColour);
    m_fades[m_currentLine][m_column + k] = kFadeStart;
  }
  line[m_column + n] = 0;
  m_cursor += n;
  m_column += n;
  // A one-byte character is half as wide and waits half as long: 10 calls against 20 at a delay of
  // 20. A line break sets no wait.
  m_countdown = n == 2 ? m_delay : m_delay / 2;
  return 1;
}

void CDialogueWindow::ShowContinueMark(bool show) {
  CDialogueFrame* frame = Frame();
  if (!frame) return;
  frame->ShowItem(DLG_ITEM_CONTINUE, show);
  // The mark's place depends on the current face, so StartMessage has to set m_face before the
  // mark is shown for a message.
  if (m_face)
    frame->SetItemRect(DLG_ITEM_CONTINUE, 460, 130, 470, 161);
  else
    frame->SetItemRect(DLG_ITEM_CONTINUE, 620, 130, 630, 161);
}

bool CDialogueWindow::ShowOptions() {
  const MessageRecord* msg = Message();
  CDialogueFrame* frame = Frame();
  if (!msg || !msg->options || !frame) return false;
  int32_t count = 0;
  for (int32_t i = 0; i < kMessageOptions; ++i) {
    frame->ShowItem(DLG_ITEM_OPTION + i, false);
    // Only the number of used options is kept and the first ones are shown, so used options must
    // stand before unused ones.
    if (msg->options[i].message != 0) ++count;
  }
  int32_t x, y;
  frame->GetItemPos(DLG_ITEM_TEXT, &x, &y);
  // The options start right below the last text line: with the text at 10, two lines typed and a
  // line height of 16, the first one covers 42 to 57.
  y += (m_currentLine + 1) * m_lineHeight;
  for (int32_t k = 0; k < count; ++k) {
    const std::string text = ui_format("%d. %s", {k + 1, msg->options[k].text});
    frame->SetItemText(DLG_ITEM_OPTION + k, text.c_str());
    frame->ShowItem(DLG_ITEM_OPTION + k, true);
    const MenuItem* item = frame->GetItem(DLG_ITEM_OPTION + k);
    // The width comes from the text the item holds, so the clickable area fits what is shown.
    const int32_t bytes = item ? static_cast<int32_t>(strlen(item->text)) : 0;
    frame->SetItemRect(DLG_ITEM_OPTION + k, x, y, x + bytes * m_glyphWidth, y + m_lineHeight - 1);
    y += m_lineHeight;
  }
  return count > 0;
}

// Gives 1 when another message follows and 0 when the dialogue starts to close.
int32_t CDialogueWindow::EndMessage() {
  const MessageRecord* msg = Message();
  const int32_t next = msg ? msg->nextMessage : 0;
  const bool ends = !msg || msg->end;
  if (msg && msg->script) ui_services()->CallScript(0, (std::string(msg->script) + "End").c_str(), {});
  SetRoleMessage(next);
  if (!ends && ui_find_message(next)) {
    m_messageNumber = next;
    StartMessage();
    // Comes after StartMessage, because the lines are emptied according to the layout made there.
    ClearPage();
    m_state = DLG_TYPING;
    ShowContinueMark(false);
    m_delay = m_baseDelay;
    m_charsPerStep = 1;
    return 1;
  }
  ShowContinueMark(false);
  SlideOut();
  return 0;
}

// The role remembers the target even if this message ends the conversation, so the next talk
// begins there.
void CDialogueWindow::ChooseOption(int32_t k) {
  const MessageRecord* msg = Message();
  if (!msg || !msg->options || k < 0 || k >= kMessageOptions) return;
  const int32_t target = msg->options[k].message;
  const bool ends = msg->end != 0;
  if (msg->script) ui_services()->CallScript(0, (std::string(msg->script) + "Option").c_str(), {k});
  SetRoleMessage(target);
  if (ends) {
    // The slide-out itself is left to the next OnInput call.
    m_state = DLG_END_CHOSEN;
  } else if (ui_find_message(target)) {
    m_messageNumber = target;
    StartMessage();
    ClearPage();
    m_state = DLG_NEXT_CHOSEN;
    ShowContinueMark(false);
    m_charsPerStep = 1;
    m_delay = m_baseDelay;
  } else {
    ShowContinueMark(false);
    SlideOut();
  }
}

void CDialogueWindow::SlideOut() {
  // A second call does not restart the closing. From here Draw shows nothing more and IsOpen gives
  // 0, though the frame is still sliding.
  if (m_open && m_phase >= 0) {
    m_phase = kClosingPhase;
    m_open = 0;
    if (CDialogueFrame* frame = Frame()) {
      frame->SetState(SLIDE_CLOSING);
      frame->ShowItem(DLG_ITEM_NAME, false);
    }
  }
  // Clearing m_hasRole below makes sure the facing is restored once per conversation.
  if (m_hasRole) ui_services()->RestoreTalkerFacing(m_roleSequence);
  m_hasRole = false;
  m_roleSequence = 0;
  ui_services()->StopVoice();
}

void CDialogueWindow::FinishClosing() {
  if (CMenuManager* m = GetMenuManager(); m && m_frameNumber && Frame()) m->CloseMenu(m_frameNumber);
  m_frameNumber = 0;
  if (m_fontPushed) {
    font_pop();
    m_fontPushed = false;
  }
  m_phase = 0;
}

void CDialogueWindow::Update() {
  CDialogueFrame* frame = Frame();
  if (m_frameNumber && !frame) {
    // Somebody else closed the frame (a menu group closed on a load): the
    // conversation cannot go on without it.
    m_frameNumber = 0;
    if (m_open) SlideOut();
    FinishClosing();
    return;
  }
  if (!frame) return;
  // The frame runs its own animation; the phase just waits for it to report the end state.
  if (m_phase > 0 && frame->GetState() == SLIDE_OPEN) {
    m_phase = 0;
    frame->SetItemState(DLG_ITEM_NAME, MI_DISABLED);
  } else if (m_phase < 0 && frame->GetState() == SLIDE_CLOSED) {
    FinishClosing();
  }
}

int32_t CDialogueWindow::OnInput(const InputState* input) {
  // Must come before the open test: a closing dialogue already has m_open at 0 and still needs
  // Update to finish it.
  Update();
  if (!m_open) return 1;
  if (m_phase != 0) return 0;
  CMenuManager* manager = GetMenuManager();
  // Under another modal menu both typing and brightening stand still.
  if (manager && !manager->IsTopModalMenu(m_frameNumber)) return 1;
  for (int32_t line = 0; line <= m_currentLine && line < kPageLines; ++line)
    for (int32_t c = 0; c < kLineBytes && m_page[line][c]; ++c)
      if (m_fades[line][c] < kFadeFull) ++m_fades[line][c];
  const uint32_t mouse = input ? input->mouseBits : 0;
  const bool advance = (mouse & kAdvanceButtons) || kbd_was_pressed(KEY_SPACE) || kbd_was_pressed(KEY_ESC);
  switch (m_state) {
    case DLG_TYPING:
      // Speeds up the rest of this page only: turning the page or starting a message restores one
      // character per step and the base delay.
      if (mouse & INPUT_MOUSE_RIGHT_DOWN) {
        m_countdown = 0;
        m_delay = 0;
        m_charsPerStep = kFastChars;
      }
      // A count of zero or less types at once, so in fast mode each call types up to four
      // characters.
      if (--m_countdown > 0) break;
      for (int32_t k = 0; k < m_charsPerStep; ++k) {
        const int32_t r = TypeChar();
        if (r == -1) {
          m_state = DLG_TYPED;
          ShowContinueMark(true);
          if (ShowOptions()) m_state = DLG_CHOOSING;
          break;
        }
        if (r == 0) {
          m_state = DLG_PAGE_FULL;
          ShowContinueMark(true);
          break;
        }
      }
      break;
    case DLG_PAGE_FULL:
      if (advance) {
        m_state = DLG_TYPING;
        ShowContinueMark(false);
        m_charsPerStep = 1;
        m_delay = m_baseDelay;
      }
      break;
    case DLG_TYPED:
      if (advance) return EndMessage();
      break;
    case DLG_NEXT_CHOSEN:
      m_state = DLG_TYPING;
      if (CDialogueFrame* frame = Frame())
        for (int32_t i = 0; i < kMessageOptions; ++i) frame->ShowItem(DLG_ITEM_OPTION + i, false);
      break;
    case DLG_END_CHOSEN:
      ShowContinueMark(false);
      SlideOut();
      break;
    // DLG_CHOOSING waits here until the listener calls ChooseOption.
    default:
      break;
  }
  return 0;
}

void CDialogueWindow::Draw() {
  if (!m_open) return;
  CDialogueFrame* frame = Frame();
  if (!frame) return;
  int32_t ox, oy, ix, iy;
  frame->GetOrigin(&ox, &oy);
  frame->GetItemPos(DLG_ITEM_TEXT, &ix, &iy);
  int32_t y = oy + iy;
  for (int32_t line = 0; line <= m_currentLine && line < kPageLines; ++line, y += m_lineHeight) {
    int32_t x = ox + ix;
    const auto* text = reinterpret_cast<const uint8_t*>(m_page[line]);
    for (int32_t c = 0; c < kLineBytes - 1 && text[c];) {
      const int16_t fade = m_fades[line][c];
      const uint16_t colour = m_colours[line][c];
      if (fade < kFadeFull) draw_set_shade_level(fade);
      if (text[c] >= 0x80 && text[c + 1]) {
        // The first byte is the low one: bytes 0xB0 0xA1 give 0xA1B0.
        const uint32_t code = text[c] + text[c + 1] * 256u;
        font_draw_wide_char(code, x, y, kTextLayer, colour, 0);
        font_draw_wide_char(code, x + 1, y + 1, kShadowLayer, kShadowColour, 0);
        x += 2 * m_glyphWidth;
        c += 2;
      } else {
        font_draw_narrow_char(text[c], x, y, kTextLayer, colour, 0);
        font_draw_narrow_char(text[c], x + 1, y + 1, kShadowLayer, kShadowColour, 0);
        x += m_glyphWidth;
        c += 1;
      }
      // Reset after each character, so the level of a brightening one does not carry over to its
      // finished neighbours or the face.
      draw_set_shade_level(-1);
    }
  }
  if (frame->GetState() == SLIDE_OPEN && m_face) {
    frame->GetItemPos(DLG_ITEM_FACE, &ix, &iy);
    if (m_faceMask)
      draw_shape_masked(ox + ix, oy + iy, m_face, kFaceLayer, m_faceMask);
    else
      draw_shape(ox + ix, oy + iy, m_face, kFaceLayer);
  }
}
