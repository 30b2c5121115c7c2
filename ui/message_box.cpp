/*
 * Shows short texts in boxes built from form layouts and takes them away again. A builder creates
 * the box, builds it from its layout and then sets text, colours and time, after which the box
 * runs without its maker. Each Update counts the remaining time down and works out a shade level,
 * which both the background and the text are drawn with; -1 means unshaded. Text is drawn from
 * OnDrawControl, where each kind of box answers to one control id of its own. The question box
 * also holds an input lock from construction to destruction.
 */
#include "ui/message_box.h"

#include <climits>
#include <cstring>

#include "engine/draw_api/draw.h"
#include "engine/screen/screen.h"
#include "game/process.h"
#include "game/process_manager.h"
#include "ui/menu_manager.h"
#include "ui/ui_services.h"

namespace {
// 10 pixels a byte: a full line of 24 bytes is 240 pixels wide.
constexpr int32_t kByteWidth = 10;
constexpr int32_t kCentredLineWidth = 226;
// The first index is the line count less one. Lines are 24 pixels apart and centred on 24: one
// line at 24, two at 12 and 36.
constexpr int32_t kLineY[CMessageBox::kMaxLines][CMessageBox::kMaxLines] = {{24}, {12, 36}, {0, 24, 48}};
}  // namespace

// ---- CMessageBox -----------------------------------------------------------

CMessageBox::CMessageBox() = default;

// The text is copied, terminator included, so the caller's buffer need not outlive the call. The
// longest text that fits is 255 bytes.
void CMessageBox::SetText(const char* text) {
  if (!text) return;
  const size_t n = strlen(text);
  if (n >= static_cast<size_t>(kTextSize)) return;
  memcpy(m_text, text, n + 1);
}

void CMessageBox::SetColours(uint16_t colour, uint16_t shadow) {
  m_colour = colour;
  m_shadow = shadow;
}

bool CMessageBox::CreateFromTemplate(CWindow* parentWindow, int32_t layoutId) {
  CFormDialog::CreateFromTemplate(parentWindow, layoutId);
  // The id range comes from virtual methods, so this must run on a finished object and not from a
  // constructor. Ids for which the layout gives no rectangle are skipped.
  for (int32_t id = FirstTextControl(); id <= LastTextControl(); ++id) {
    int32_t x, y, w, h;
    if (!GetFormControlRect(layoutId, id, &x, &y, &w, &h)) continue;
    AddChild(new CTemplateButton(x, y, w, h), 0, id);
  }
  if (KeepsCountingBelow()) SetFlags(WF_UPDATE_BELOW);
  return true;
}

// Gives at least one line, even for null or empty text, and DrawMessage relies on that. CR and LF
// each end a line, so "A", CR, LF, "B" becomes "A", an empty line and "B". Whatever follows the
// third line is dropped.
CMessageBox::Lines CMessageBox::BreakLines(const char* text) {
  Lines lines;
  int32_t line = 0, column = 0;
  auto end_line = [&] {
    lines.text[line][column] = 0;
    ++line;
    column = 0;
  };
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text ? text : ""); *p;) {
    if (line == kMaxLines) break;
    if (*p == 13 || *p == 10) {
      end_line();
      ++p;
      continue;
    }
    // A byte from 0x80 up takes the next byte with it. As the last byte of the text it counts
    // alone, so the terminator is not stepped over.
    const int32_t size = (*p >= 0x80 && p[1]) ? 2 : 1;
    // At column 23 a two-byte character would reach 25, so the line ends at 23 bytes. The pointer
    // stays put and the character opens the next line.
    if (column + size > kLineBytes) {
      end_line();
      continue;
    }
    memcpy(&lines.text[line][column], p, size);
    column += size;
    p += size;
  }
  // Closes the line still being filled. When three lines are already complete there is no row left
  // to write to.
  if (line < kMaxLines) {
    lines.text[line][column] = 0;
    ++line;
  }
  lines.count = line;
  return lines;
}

// A line of 10 bytes starts at 0, 70 or 140 for left, centred or right. BreakLines keeps lines
// within 24 bytes, so x does not go negative.
void CMessageBox::DrawLine(CFormButton* control, const char* line, int32_t y) {
  const int32_t n = static_cast<int32_t>(strlen(line));
  int32_t x;
  if (m_alignment == ALIGN_LEFT)
    x = 0;
  else if (m_alignment == ALIGN_CENTRE)
    x = (kLineBytes - n) * kByteWidth / 2;
  else
    x = (kLineBytes - n) * kByteWidth;
  draw_set_shade_level(m_level);
  control->DrawText(line, x, y, kWindowLayer, m_colour, m_shadow);
  // Put back so that the box's fade does not carry over to later drawing.
  draw_set_shade_level(-1);
}

void CMessageBox::DrawMessage(CFormButton* control) {
  const Lines lines = BreakLines(m_text);
  for (int32_t i = 0; i < lines.count; ++i) DrawLine(control, lines.text[i], kLineY[lines.count - 1][i]);
}

// Draws the whole text as one line, without BreakLines and whatever the alignment: 10 bytes start
// at (226 - 100) / 2 = 63.
void CMessageBox::DrawCentredLine(CFormButton* control) {
  const int32_t n = static_cast<int32_t>(strlen(m_text));
  draw_set_shade_level(m_level);
  control->DrawText(m_text, (kCentredLineWidth - kByteWidth * n) / 2, 3, kWindowLayer, m_colour, m_shadow);
  draw_set_shade_level(-1);
}

void CMessageBox::OnDrawControl(CFormButton* button, int32_t id) {
  if (id == 1300) DrawMessage(button);
}

void CMessageBox::Update() {
  // A box given 180 closes on its 180th update; one given 1 or less closes on the first.
  if (m_remaining <= 1) {
    m_remaining = 0;
    Close();
    return;
  }
  --m_remaining;
  // The counter only matters for the first updates; it stops before 4 x
  // counter could overflow in a box that never times out.
  if (m_fadeCount < 8) ++m_fadeCount;
  // The first seven updates give levels 4 to 28. After that the level follows the remaining time
  // from 31 down to 1. Fading in goes first: a box given 20 updates climbs to 28, then drops to 12
  // on the eighth.
  const int32_t fadeIn = 4 * m_fadeCount;
  if (fadeIn < 32)
    m_level = fadeIn;
  else if (m_remaining < 32)
    m_level = m_remaining;
  else
    m_level = -1;
}

void CMessageBox::Draw() {
  ShapeRecord* image = ui_services()->ScreenSpriteImage(m_background);
  if (!image) return;
  int32_t sx, sy;
  ToScreen(0, 0, &sx, &sy);
  if (m_level != -1)
    draw_shape_alpha(sx, sy, image, kWindowLayer, m_level);
  else
    draw_shape(sx, sy, image, kWindowLayer);
}

void CMessageBox::OnInput(const InputState* input) {
  // Neither a right click nor the cancel key closes a box: a message box
  // ends by its time, a question box by its answer.
  if (input->mouseBits & INPUT_MOUSE_RIGHT_DOWN) return;
  CTopWindow::OnInput(input);
}

// ---- CYesNoBox -------------------------------------------------------------

CYesNoBox::CYesNoBox() {
  // Update still counts this down, but from so high that the box neither times out nor starts to
  // fade out.
  m_remaining = INT32_MAX;
  CProcessManager* manager = GetProcessManager();
  if (CProcess* process = GetCurrentProcess()) {
    process->LockInput();
    m_lockedProcess = manager->GetCurrentNumber();
  }
}

CYesNoBox::~CYesNoBox() {
  CProcessManager* manager = GetProcessManager();
  // Unlocks the process recorded by the constructor, which need not be the current one any more.
  if (CProcess* process = manager ? manager->GetProcess(m_lockedProcess) : nullptr) process->UnlockInput();
}

bool CYesNoBox::CreateFromTemplate(CWindow* parentWindow, int32_t layoutId) {
  return CMessageBox::CreateFromTemplate(parentWindow, layoutId);
}

void CYesNoBox::OnDrawControl(CFormButton* button, int32_t id) {
  if (id == 1400) DrawMessage(button);
}

// The owner pointer is handed back as it is when the answer comes, so it must stay valid until
// then.
void CYesNoBox::SetCallback(YesNoCallback callback, void* owner, int32_t value) {
  m_callback = callback;
  m_owner = owner;
  m_value = value;
}

void CYesNoBox::OnCommand(int32_t id) {
  if (id != CMD_YES && id != CMD_NO) return;
  // The callback may close this box or every window (a load does); the box
  // stays in memory until the scope ends, and closing it again does nothing.
  CWindowDeferScope scope;
  if (m_callback) m_callback(m_owner, m_value, id == CMD_YES ? 1 : 0);
  // Runs after the callback, so a question asked from the callback takes its own input lock before
  // this box gives up its lock.
  Cancel();
}

// ---- the one-line boxes ----------------------------------------------------

bool CStatusMessageBox::CreateFromTemplate(CWindow* parentWindow, int32_t layoutId) {
  return CMessageBox::CreateFromTemplate(parentWindow, layoutId);
}

void CStatusMessageBox::OnDrawControl(CFormButton* button, int32_t id) {
  if (id == 1600) DrawCentredLine(button);
}

bool CScriptMessageBox::CreateFromTemplate(CWindow* parentWindow, int32_t layoutId) {
  return CMessageBox::CreateFromTemplate(parentWindow, layoutId);
}

void CScriptMessageBox::OnDrawControl(CFormButton* button, int32_t id) {
  if (id == 1900) DrawCentredLine(button);
}

void CScriptMessageBox::Update() {
  // Worked out before the base update, so that no member is touched once that has closed the box.
  // Otherwise the level is overwritten with a steady 32.
  const bool closes = m_remaining <= 1;
  CMessageBox::Update();
  if (!closes) m_level = 32;
}

// ---- builders --------------------------------------------------------------

bool ShowMessageBox(const char* text, int32_t updates, uint16_t colour, uint16_t shadow, int32_t alignment) {
  // CreateFromTemplate returns true even without a layout, so the answer has to come from this
  // lookup.
  const bool seen = ui_find_menu_template(LAYOUT_MESSAGE_BOX) != nullptr;
  auto* box = new CMessageBox;
  box->CreateFromTemplate(nullptr, LAYOUT_MESSAGE_BOX);
  box->SetText(text);
  box->SetColours(colour, shadow);
  box->SetAlignment(alignment);
  box->SetTimeout(updates);
  return seen;
}

void AskYesNo(const char* text, uint16_t colour, uint16_t shadow, int32_t alignment, YesNoCallback callback,
              void* owner, int32_t value) {
  // The input lock begins here, in the constructor. No timeout is set, so the constructor's very
  // long one stands.
  auto* box = new CYesNoBox;
  box->CreateFromTemplate(nullptr, LAYOUT_YES_NO_BOX);
  box->SetText(text);
  box->SetColours(colour, shadow);
  box->SetAlignment(alignment);
  box->SetCallback(callback, owner, value);
}

void ShowStatusMessage(const char* text, int32_t updates, uint16_t colour, uint16_t shadow) {
  if (!text || !*text) return;
  auto* box = new CStatusMessageBox;
  box->CreateFromTemplate(nullptr, LAYOUT_STATUS_LINE);
  box->SetText(text);
  box->SetColours(colour, shadow);
  // No alignment is set, because DrawCentredLine does not use it.
  box->SetTimeout(updates);
}

void ShowScriptMessage(const char* text, int32_t updates, uint16_t colour, uint16_t shadow) {
  if (!text || !*text) return;
  auto* box = new CScriptMessageBox;
  box->CreateFromTemplate(nullptr, LAYOUT_SCRIPT_LINE);
  box->SetText(text);
  box->SetColours(colour, shadow);
  box->SetTimeout(updates);
}
