/*
 * Implements the controls that live inside a top window. Input arrives through OnInput; a label
 * turns a press into a command id for its parent, while a list turns the pointer's row into its
 * selection. A list and its linked bar share the scroll position: the list hands the bar a range
 * when rows are added, and reads the position back in Draw. A bar needs its button size before
 * SetRange, because the track is what the two buttons leave over. Outside a drag the thumb is
 * placed from the position; during a drag the position is worked out from the thumb.
 */
#include "ui/widgets.h"

#include <cstring>

#include "engine/screen/screen.h"
#include "engine/shape/shape.h"

// ---- CLabelWidget ----------------------------------------------------------

CLabelWidget::CLabelWidget(int32_t x, int32_t y, int32_t width, int32_t height, const char* text, uint16_t colour,
                           uint16_t shadow, uint16_t hoverColour, uint16_t hoverShadow)
    : CWindow(x, y, height, width),
      m_colour(colour),
      m_shadow(shadow),
      m_hoverColour(hoverColour),
      m_hoverShadow(hoverShadow),
      m_text(text ? text : "") {}

// Without a parent, or with one that is not a CTopWindow, the cast gives null and the widget
// counts as not hovered.
bool CLabelWidget::IsHovered() const {
  const CTopWindow* parent = dynamic_cast<const CTopWindow*>(m_parent);
  return parent && parent->GetHoverChild() == this;
}

void CLabelWidget::Draw() {
  if (IsHovered())
    DrawText(m_text.c_str(), 0, 0, kWindowLayer, m_hoverColour, m_hoverShadow);
  else
    DrawText(m_text.c_str(), 0, 0, kWindowLayer, m_colour, m_shadow);
}

void CLabelWidget::Fire(int32_t) {
  if (!m_parent) return;
  // The id goes to the parent first because CTopWindow::Fire passes its own m_commandId on to
  // OnCommand; the 0 plays no part there.
  m_parent->SetCommandId(m_commandId);
  m_parent->Fire(0);
}

void CLabelWidget::OnInput(const InputState* input) {
  if ((input->mouseBits & INPUT_MOUSE_LEFT_DOWN) && HitTest(input->x, input->y)) Fire(0);
}

// CTopWindow::AddChild calls this with its own arguments, so a value or id set before the widget
// is added gets replaced.
void CLabelWidget::SetCommand(uintptr_t value, int32_t id) {
  m_value = value;
  m_commandId = id;
}

void CLabelWidget::SetText(const char* text) { m_text = text ? text : ""; }

void CLabelWidget::SetColours(uint16_t colour, uint16_t shadow, uint16_t hoverColour, uint16_t hoverShadow) {
  m_colour = colour;
  m_shadow = shadow;
  m_hoverColour = hoverColour;
  m_hoverShadow = hoverShadow;
}

// ---- CScrollBarWidget ------------------------------------------------------

CScrollBarWidget::CScrollBarWidget(int32_t x, int32_t y, int32_t width, int32_t height, int32_t orientation)
    : CLabelWidget(x, y, width, height, nullptr, UI_TEXT, UI_SHADOW, UI_HOVER_TEXT, UI_HOVER_SHADOW),
      m_orientation(orientation) {}

// Returns the bar to an empty range but keeps its pictures. The button size, track and minimum
// thumb are reset too, so SetMinThumb and SetButtonSize belong after this call and before
// SetRange.
bool CScrollBarWidget::Setup(int32_t x, int32_t y, int32_t width, int32_t height, int32_t orientation) {
  SetRect(x, y, width, height);
  m_orientation = orientation;
  m_total = 1;
  m_page = 1;
  m_position = 0;
  m_state = 0;
  m_buttonSize = 0;
  m_track = 0;
  m_thumbLength = 0;
  m_thumbOffset = 0;
  m_minThumb = 16;
  return true;
}

int32_t CScrollBarWidget::Length() const { return m_orientation == SB_VERTICAL ? m_height : m_width; }

void CScrollBarWidget::SetImages(const char* back, const char* backPressed, const char* forward,
                                 const char* forwardPressed, const char* track, const char* thumb) {
  m_back = shape_load(back);
  m_backPressed = shape_load(backPressed);
  m_forward = shape_load(forward);
  m_forwardPressed = shape_load(forwardPressed);
  m_trackImage = shape_load(track);
  m_thumb = shape_load(thumb);
}

void CScrollBarWidget::SetButtonSize(int32_t size) {
  // A size below 1 asks for the back picture's own length along the bar, so SetImages has to come
  // first in that case; without a picture the size is 0.
  if (size < 1) size = m_back ? (m_orientation == SB_VERTICAL ? shape_height(m_back) : shape_width(m_back)) : 0;
  m_buttonSize = size;
}

// Puts the thumb where the position says, never past the end of the track.
void CScrollBarWidget::PlaceThumb() {
  // A thumb held at its minimum length can reach the end early: with a track of 200, a total of
  // 100 and a 16-pixel thumb, position 95 gives offset 190, which is pulled back to 184.
  m_thumbOffset = static_cast<int32_t>(static_cast<int64_t>(m_track) * m_position / m_total);
  if (m_thumbOffset + m_thumbLength >= m_track) m_thumbOffset = m_track - m_thumbLength;
}

void CScrollBarWidget::SetRange(int32_t total, int32_t page, int32_t position) {
  m_track = Length() - 2 * m_buttonSize;
  m_total = total < 1 ? 1 : total;
  // A page no larger than the total keeps the last position, m_total - m_page, from going below 0:
  // 4 rows with a page of 10 give page 4 and last position 0.
  m_page = page > m_total ? m_total : page;
  m_position = position;
  if (m_position + m_page > m_total) m_position = m_total - m_page;
  // The thumb gets the page's share of the track. A 248-pixel bar with 24-pixel buttons has a
  // track of 200, so a page of 10 in a total of 50 makes a 40-pixel thumb. The product is 64-bit
  // so that a large total cannot overflow it.
  m_thumbLength = static_cast<int32_t>(static_cast<int64_t>(m_track) * m_page / m_total);
  if (m_thumbLength < m_minThumb) m_thumbLength = m_minThumb;
  PlaceThumb();
}

void CScrollBarWidget::SetPos(int32_t p) {
  // During a drag the thumb belongs to the pointer; a position set from elsewhere would pull it
  // away, so the request is dropped.
  if (m_state & STATE_DRAGGING) return;
  if (p < 0) p = 0;
  if (p + m_page > m_total) p = m_total - m_page;
  m_position = p;
  PlaceThumb();
}

// The position nearest to a thumb offset. A bar without a track has no
// position to give but the first.
int32_t CScrollBarWidget::OffsetToPosition(int32_t offset) const {
  if (m_track <= 0) return 0;
  // Half the pixels of one position, added so that the division rounds to the nearest. With a
  // track of 200 and a total of 10, half is 10: offset 45 gives 55 * 10 / 200 = 2, and offset 50
  // gives 3.
  const int64_t half = m_track / (2 * m_total);
  return static_cast<int32_t>((offset + half) * m_total / m_track);
}

void CScrollBarWidget::LineUp() { SetPos(m_position - 1); }
void CScrollBarWidget::LineDown() { SetPos(m_position + 1); }
void CScrollBarWidget::PageUp() { SetPos(m_position - m_page); }
void CScrollBarWidget::PageDown() { SetPos(m_position + m_page); }

void CScrollBarWidget::OnInput(const InputState* input) {
  if (!HitTest(input->x, input->y)) return;
  int32_t sx, sy;
  ToScreen(0, 0, &sx, &sy);
  const int32_t c = m_orientation == SB_VERTICAL ? input->y - sy : input->x - sx;
  if (m_state & STATE_DRAGGING) {
    if (!(input->mouseBits & INPUT_MOUSE_LEFT)) {
      m_state &= ~STATE_DRAGGING;
      m_position = OffsetToPosition(m_thumbOffset);
      // A thumb at the end must mean the last page, which the rounding can miss when the thumb is
      // at its minimum length. With a track of 200, a total of 100, a page of 5 and a 16-pixel
      // thumb, offset 184 converts to 92, not 95.
      if (m_thumbOffset + m_thumbLength == m_track) m_position = m_total - m_page;
    } else {
      // Moving by the distance from the grab point keeps the thumb from jumping under the pointer:
      // grabbed at 70 with offset 20, a pointer at 85 gives offset 35.
      m_thumbOffset = m_dragStartOffset + (c - m_dragStartCoord);
      if (m_thumbOffset < 0) {
        m_thumbOffset = 0;
        m_position = 0;
      } else if (m_thumbOffset + m_thumbLength >= m_track) {
        m_thumbOffset = m_track - m_thumbLength;
        m_position = m_total - m_page;
      } else {
        m_position = OffsetToPosition(m_thumbOffset);
      }
    }
    OnScrollChanged();
    return;
  }
  // The tests below run along the bar, so each one relies on those before it having failed. With a
  // length of 248, 24-pixel buttons, offset 20 and a 40-pixel thumb, the parts end at 24, 44, 84
  // and 224, and the forward button takes the rest.
  if (!(input->mouseBits & INPUT_MOUSE_LEFT_REPEAT)) return;
  const int32_t length = Length();
  if (c < m_buttonSize) {
    LineUp();
    m_state |= STATE_BACK_PRESSED;
  } else if (c < m_buttonSize + m_thumbOffset) {
    PageUp();
  } else if (c < m_buttonSize + m_thumbOffset + m_thumbLength) {
    m_dragStartCoord = c;
    m_dragStartOffset = m_thumbOffset;
    m_state |= STATE_DRAGGING;
  } else if (c < length - m_buttonSize) {
    PageDown();
  } else {
    LineDown();
    m_state |= STATE_FORWARD_PRESSED;
  }
}

void CScrollBarWidget::Draw() {
  ShapeRecord* back = (m_state & STATE_BACK_PRESSED) ? m_backPressed : m_back;
  ShapeRecord* forward = (m_state & STATE_FORWARD_PRESSED) ? m_forwardPressed : m_forward;
  const bool vertical = m_orientation == SB_VERTICAL;
  const int32_t length = Length();
  const int32_t across = vertical ? m_width : m_height;
  // Window-relative (along, across) to (x, y).
  auto at = [vertical](int32_t along, int32_t acrossPos, int32_t* x, int32_t* y) {
    *x = vertical ? acrossPos : along;
    *y = vertical ? along : acrossPos;
  };
  auto clip = [&](int32_t along, int32_t size) {
    if (vertical)
      SetClip(0, along, across, size);
    else
      SetClip(along, 0, size, across);
  };
  int32_t x, y;
  DrawShape(0, 0, back, kWindowLayer);
  at(length - m_buttonSize, 0, &x, &y);
  DrawShape(x, y, forward, kWindowLayer);

  screen_push_clip();
  clip(m_buttonSize - 1, length - 2 * m_buttonSize + 1);
  at(m_buttonSize - 1, 0, &x, &y);
  DrawShape(x, y, m_trackImage, kWindowLayer);
  // The thumb picture is drawn twice to fit any length up to twice its own while keeping both end
  // caps: the first half shows the picture's start, the second its end. A 41-pixel thumb splits
  // into 20 and 21, so no pixel is lost to the division.
  const int32_t half = m_thumbLength / 2;
  const int32_t rest = m_thumbLength - half;
  const int32_t start = m_buttonSize + m_thumbOffset;
  clip(start, half);
  at(start, 0, &x, &y);
  DrawShape(x, y, m_thumb, kWindowLayer);
  clip(start + half, rest);
  const int32_t thumbSize = m_thumb ? (vertical ? shape_height(m_thumb) : shape_width(m_thumb)) : 0;
  at(start + m_thumbLength - thumbSize, 0, &x, &y);
  DrawShape(x, y, m_thumb, kWindowLayer);
  screen_pop_clip();
  // The pressed pictures last for one draw; OnInput sets the bits again at the next repeat while
  // the button is held.
  m_state &= ~(STATE_BACK_PRESSED | STATE_FORWARD_PRESSED);
}

// ---- CListWidget -----------------------------------------------------------

CListWidget::CListWidget() : CLabelWidget(0, 0, 0, 0, nullptr, UI_TEXT, UI_SHADOW, UI_HOVER_TEXT, UI_HOVER_SHADOW) {}

bool CListWidget::Setup(int32_t x, int32_t y, int32_t width, int32_t height, int32_t rowHeight,
                        int32_t visibleRows) {
  SetRect(x, y, width, height);
  m_rowHeight = rowHeight;
  m_visibleRows = visibleRows;
  return true;
}

void CListWidget::DrawRow(int32_t, int32_t, int32_t, uintptr_t, bool) {}

void CListWidget::Clear() {
  m_rows.clear();
}

void CListWidget::AddRow(uintptr_t item, uintptr_t value) {
  m_rows.push_back({item, value});
  UpdateScrollBar();
}

void CListWidget::InsertRow(int32_t index, uintptr_t item, uintptr_t value) {
  // The index must name an existing row, so an empty list takes no insertion and appending is left
  // to AddRow.
  if (index < 0 || index >= GetCount()) return;
  m_rows.insert(m_rows.begin() + index, Row{item, value});
  UpdateScrollBar();
}

void CListWidget::UpdateScrollBar() {
  // The bar is put back at m_firstRow, the position Draw last took from it, so adding rows does
  // not scroll the list.
  if (m_bar) m_bar->SetRange(GetCount(), m_visibleRows, m_firstRow);
}

// A bad index gives 0, which lets GetSelectedItem be called on an empty list; a stored 0 looks the
// same to the caller.
uintptr_t CListWidget::GetItem(int32_t i) const { return i < 0 || i >= GetCount() ? 0 : m_rows[i].item; }
uintptr_t CListWidget::GetValue(int32_t i) const { return i < 0 || i >= GetCount() ? 0 : m_rows[i].value; }

void CListWidget::SetSelection(int32_t i) {
  if (i >= 0 && i < GetCount()) m_selection = i;
}

void CListWidget::OnInput(const InputState* input) {
  // A list that was never set up has no rows to point at.
  if (m_rowHeight < 1 || !HitTest(input->x, input->y)) return;
  int32_t sx, sy;
  ToScreen(0, 0, &sx, &sy);
  // HitTest has passed, so the difference is not negative. With the list at y 100 and 20-pixel
  // rows, a pointer at 165 is on row 3 of those shown. The selection follows the pointer without a
  // click.
  const int32_t row = (input->y - sy) / m_rowHeight;
  if (row <= m_visibleRows) m_selection = m_firstRow + row;
  if (input->mouseBits & INPUT_MOUSE_LEFT_DOWN) Fire(0);
}

void CListWidget::Draw() {
  // With a linked bar the bar decides the scroll position, and the list picks it up here, once per
  // draw.
  if (m_bar) m_firstRow = m_bar->GetPos();
  for (int32_t i = 0; i < m_visibleRows && m_firstRow + i < GetCount(); ++i) {
    const int32_t index = m_firstRow + i;
    DrawRow(index, 0, i * m_rowHeight, m_rows[index].item, index == m_selection);
  }
}

// ---- CStringListWidget -----------------------------------------------------

namespace {
// Null becomes an empty string, so each copy is a real allocation that free_string can release
// with delete[].
uintptr_t copy_string(const char* text) {
  const size_t n = text ? strlen(text) : 0;
  char* s = new char[n + 1];
  if (n) memcpy(s, text, n);
  s[n] = 0;
  return reinterpret_cast<uintptr_t>(s);
}
void free_string(uintptr_t item) { delete[] reinterpret_cast<char*>(item); }
}  // namespace

// The rows hold plain integers, so the base class would drop the strings without freeing them.
CStringListWidget::~CStringListWidget() {
  for (const Row& row : m_rows) free_string(row.item);
}

void CStringListWidget::DrawRow(int32_t, int32_t x, int32_t y, uintptr_t item, bool selected) {
  const char* text = item ? reinterpret_cast<const char*>(item) : "";
  if (selected)
    DrawText(text, x, y, kWindowLayer, m_hoverColour, m_hoverShadow);
  else
    DrawText(text, x, y, kWindowLayer, m_colour, m_shadow);
}

void CStringListWidget::RemoveRow(int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  // Frees the text while the row still holds its address; a pointer obtained from GetString for
  // this row is dead afterwards.
  free_string(m_rows[index].item);
  m_rows.erase(m_rows.begin() + index);
  UpdateScrollBar();
}

void CStringListWidget::Clear() {
  // The strings go first, since the base Clear discards the addresses needed to free them.
  for (const Row& row : m_rows) free_string(row.item);
  CListWidget::Clear();
}

void CStringListWidget::AddString(const char* text, uintptr_t value) { AddRow(copy_string(text), value); }

void CStringListWidget::InsertString(int32_t index, const char* text, uintptr_t value) {
  // Checked before copying: InsertRow would refuse the same index and leave the new copy without
  // an owner.
  if (index < 0 || index >= GetCount()) return;
  InsertRow(index, copy_string(text), value);
}

// Null for a bad index. The text stays the list's and lasts until its row is removed or the list
// is cleared or destroyed.
const char* CStringListWidget::GetString(int32_t index) const {
  return reinterpret_cast<const char*>(GetItem(index));
}

void SetListScrollBarLook(CScrollBarWidget* bar) {
  // Each button gets one picture for both states, so a press does not change its look.
  bar->SetImages("menu\\scrollv1a", "menu\\scrollv1a", "menu\\scrollv2a", "menu\\scrollv2a", "menu\\scrollvframe",
                 "menu\\scrollvthumb");
  bar->SetButtonSize(24);
}

// The bar has no parent and no range yet. Once passed to AddChild it is deleted with its window;
// until then the caller owns it.
CScrollBarWidget* NewListScrollBar(int32_t x, int32_t y, int32_t width, int32_t height) {
  auto* bar = new CScrollBarWidget(x, y, width, height, SB_VERTICAL);
  SetListScrollBarLook(bar);
  return bar;
}
