/*
 * Builds life bars and scroll bars from screen sprites and keeps the sprites in step with a
 * number. Setup creates the sprites and must come first, because the later geometry uses the image
 * sizes and handles it stores. The range and value setters clamp, then redraw through Place or
 * PlaceThumb; SetValue and SetPosition also report to the listener, while a range change is
 * silent. Members hold whole pixels, which are shifted left by 16 for sprite positions and moves
 * but passed unshifted to clip rectangles.
 */
#include "ui/menu_bars.h"

#include <algorithm>

#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "ui/menu_manager.h"
#include "ui/menu_template.h"
#include "ui/ui_services.h"

namespace {
constexpr int32_t kBackLayer = 2202, kForeLayer = 2203;

// A zero handle or a sprite without an image gives 0 by 0, so callers need no check of their own.
void image_size(uint32_t sprite, int32_t* w, int32_t* h) {
  ShapeRecord* image = sprite ? ui_services()->ScreenSpriteImage(sprite) : nullptr;
  *w = image ? shape_width(image) : 0;
  *h = image ? shape_height(image) : 0;
}

// Any state other than 1 or 2 takes the Normal frame. The result is 0 when there is no manager or
// no such set, and callers treat that as nothing to show.
int32_t icon_frame(int32_t iconSet, int32_t state) {
  CMenuManager* m = GetMenuManager();
  const IconSet* set = m ? m->FindIconSet(iconSet) : nullptr;
  if (!set) return 0;
  return state == 2 ? set->down : state == 1 ? set->focus : set->normal;
}
}  // namespace

// ---- CLifeBar ----------------------------------------------------------------

CLifeBar::CLifeBar() { m_widgetKind = MW_LIFE_BAR; }

// The background pieces are children of the bar sprite, so they are removed before their parent.
CLifeBar::~CLifeBar() {
  CUiServices* s = ui_services();
  for (uint32_t b : m_back)
    if (b) s->RemoveScreenSprite(b);
  if (m_fore) s->RemoveScreenSprite(m_fore);
}

bool CLifeBar::Setup(const LifeBarTemplate* t, int32_t depthBase, CMenuListener* listener, uintptr_t owner) {
  CUiServices* s = ui_services();
  m_listener = listener;
  m_owner = owner;
  m_x = t->posX;
  m_y = t->posY;
  for (int i = 0; i < 4; ++i) m_backOff[i] = t->backOff[i];
  m_fore = s->CreateScreenSprite(t->fore, m_x << 16, m_y << 16, depthBase + kForeLayer);
  // The image size is the bar's full width, so it has to be known before Place works out the
  // uncovered part.
  image_size(m_fore, &m_width, &m_height);
  if (t->back) {
    // The x offset of each pair decides whether its piece exists: a pair of 0, 5 creates no sprite
    // even though its y is set.
    if (m_backOff[0]) m_back[0] = s->CreateChildScreenSprite(m_fore, t->back, m_x << 16, m_y << 16, depthBase + kBackLayer);
    if (m_backOff[2]) m_back[1] = s->CreateChildScreenSprite(m_fore, t->back, m_x << 16, m_y << 16, depthBase + kBackLayer);
  }
  Place();
  return true;
}

void CLifeBar::SetRange(int32_t minimum, int32_t maximum, int32_t scale) {
  m_min = minimum;
  m_max = std::max(minimum, maximum);
  // The scale is the value at which the bar is fully uncovered, and it may differ from the
  // maximum: with range 0 to 50 and scale 200, a value of 50 shows a quarter of the image.
  m_scale = scale > 0 ? scale : m_max;
  m_value = std::clamp(m_value, m_min, m_max);
  Place();
}

void CLifeBar::SetValue(int32_t value) {
  const int32_t before = m_value;
  m_value = std::clamp(value, m_min, m_max);
  Place();
  // The comparison uses the clamped value, so repeated calls above the maximum report ME_LIFE_FULL
  // once, on arrival.
  if (m_value == before) return;
  if (m_listener && m_value == m_max) m_listener->OnMenuEvent(this, m_number, ME_LIFE_FULL, nullptr, m_owner);
  else if (m_listener && m_value == m_min) m_listener->OnMenuEvent(this, m_number, ME_LIFE_EMPTY, nullptr, m_owner);
}

// With width 120, minimum 0 and scale 200, a value of 50 gives 50 * 120 / 200 = 30 pixels. A value
// beyond the scale is cut to the full width, and an empty span shows the whole bar instead of
// dividing by zero.
int32_t CLifeBar::GetShownWidth() const {
  const int64_t span = static_cast<int64_t>(m_scale) - m_min;
  if (span <= 0) return m_width;
  const int64_t w = (static_cast<int64_t>(m_value) - m_min) * m_width / span;
  return static_cast<int32_t>(std::clamp<int64_t>(w, 0, m_width));
}

// The bar uncovers from its left edge; the first background piece sits
// before it at the first BackOff pair, the second covers what the bar leaves
// open, shifted by the second pair.
void CLifeBar::Place() {
  CUiServices* s = ui_services();
  const int32_t shown = GetShownWidth();
  if (m_fore) s->SetScreenSpriteClip(m_fore, m_x, m_y, shown, m_height);
  if (m_back[0]) s->SetScreenSpritePosition(m_back[0], (m_x - m_backOff[0]) << 16, (m_y - m_backOff[1]) << 16);
  if (m_back[1]) {
    s->SetScreenSpritePosition(m_back[1], (m_x + m_backOff[2]) << 16, (m_y + m_backOff[3]) << 16);
    // The clip begins where the bar ends: with width 120 and 30 shown, this piece covers the 90
    // pixels from m_x + 30.
    s->SetScreenSpriteClip(m_back[1], m_x + shown, m_y + m_backOff[3], m_width - shown, m_height);
  }
}

void CLifeBar::SetVisible(bool show) {
  if (m_fore) ui_services()->SetScreenSpriteTreeVisible(m_fore, show);
  CMenuWidget::SetVisible(show);
}

// Moving the tree carries the children along, but the clip rectangles are set from m_x and m_y, so
// Place must run after both have changed.
void CLifeBar::MoveBy(int32_t dx, int32_t dy) {
  m_x += dx;
  m_y += dy;
  if (m_fore) ui_services()->MoveScreenSpriteTree(m_fore, dx << 16, dy << 16);
  Place();
  CMenuWidget::MoveBy(dx, dy);
}

// ---- CMenuScrollBar --------------------------------------------------------------

CMenuScrollBar::CMenuScrollBar() { m_widgetKind = MW_SCROLL_BAR; }

CMenuScrollBar::~CMenuScrollBar() {
  CUiServices* s = ui_services();
  for (uint32_t h : {m_thumbSprite, m_up.sprite, m_down.sprite, m_backSprite})
    if (h) s->RemoveScreenSprite(h);
}

bool CMenuScrollBar::Setup(const ScrollBarTemplate* t, int32_t depthBase, CMenuListener* listener,
                           uintptr_t owner) {
  CUiServices* s = ui_services();
  m_listener = listener;
  m_owner = owner;
  m_style = t->style;
  for (int i = 0; i < 4; ++i) m_rect[i] = t->range[i];
  // 0xFFFF in the template means silent; OnInput tests for -1.
  m_sound = t->sound == 0xFFFF ? -1 : t->sound;
  if (t->back[0])
    m_backSprite = s->CreateScreenSprite(t->back[0], (m_rect[0] + t->back[1]) << 16, (m_rect[1] + t->back[2]) << 16,
                                         depthBase + kBackLayer);
  // A button without a Normal frame keeps handle 0 and size 0, so Over never hits it. The hit area
  // stays that of the Normal frame in every state.
  auto button = [&](Button& b, const uint16_t* where) {
    b.iconSet = where[0];
    b.x = m_rect[0] + where[1];
    b.y = m_rect[1] + where[2];
    if (const int32_t frame = icon_frame(b.iconSet, 0))
      b.sprite = s->CreateScreenSprite(frame, b.x << 16, b.y << 16, depthBase + kForeLayer);
    image_size(b.sprite, &b.w, &b.h);
  };
  button(m_up, t->up);
  button(m_down, t->down);
  // Even entries are offset by the left edge and odd ones by the top: a bar at 100, 50 with thumb
  // values 4, 20, 16, 180 gets the track 104, 70, 116, 230.
  for (int i = 0; i < 4; ++i) m_track[i] = m_rect[i % 2] + t->thumb[1 + i];
  if (t->thumb[0])
    m_thumbSprite = s->CreateScreenSprite(t->thumb[0], m_track[0] << 16, m_track[1] << 16, depthBase + kForeLayer);
  PlaceThumb();
  return true;
}

void CMenuScrollBar::SetRange(int32_t minimum, int32_t maximum, int32_t page) {
  m_min = minimum;
  m_max = std::max(minimum, maximum);
  // A page of at least 1 keeps a press on the track from being a step of nothing.
  m_page = std::max(1, page);
  m_position = std::clamp(m_position, m_min, m_max);
  PlaceThumb();
}

void CMenuScrollBar::SetPosition(int32_t position) {
  position = std::clamp(position, m_min, m_max);
  // Stepping against either end clamps back to the same position and is not reported.
  if (position == m_position) return;
  m_position = position;
  PlaceThumb();
  if (m_listener) m_listener->OnMenuEvent(this, m_number, ME_SCROLLED, nullptr, m_owner);
}

void CMenuScrollBar::Step(int32_t delta) { SetPosition(m_position + delta); }

int32_t CMenuScrollBar::ThumbSize() const {
  int32_t w, h;
  image_size(m_thumbSprite, &w, &h);
  return Vertical() ? h : w;
}

// The thumb's travel, not the whole track: its own size is taken off, and a thumb larger than the
// track gets 0.
int32_t CMenuScrollBar::TrackLength() const {
  const int32_t length = Vertical() ? m_track[3] - m_track[1] : m_track[2] - m_track[0];
  return std::max(0, length - ThumbSize());
}

void CMenuScrollBar::PlaceThumb() {
  if (!m_thumbSprite) return;
  const int64_t span = static_cast<int64_t>(m_max) - m_min;
  // For a range of 0 to 10 and a travel of 150, position 4 puts the thumb 60 pixels along. An
  // empty range leaves it at the start.
  const int32_t offset = span > 0 ? static_cast<int32_t>((m_position - m_min) * int64_t{TrackLength()} / span) : 0;
  const int32_t x = m_track[0] + (Vertical() ? 0 : offset), y = m_track[1] + (Vertical() ? offset : 0);
  ui_services()->SetScreenSpritePosition(m_thumbSprite, x << 16, y << 16);
}

// Right and bottom edges are exclusive here, unlike the inclusive rectangle of the whole bar.
bool CMenuScrollBar::Over(const Button& b, int32_t x, int32_t y) const {
  return b.sprite && x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
}

void CMenuScrollBar::SetButtonState(Button& b, int32_t state) {
  if (b.state == state) return;
  b.state = state;
  if (const int32_t frame = icon_frame(b.iconSet, state)) ui_services()->SetScreenSpriteShape(b.sprite, frame);
}

// Expects a call on each update, also while the button is held, as the repeat countdown runs on
// calls. A press in progress is handled before the inside test, so it keeps the input even when
// the pointer leaves the bar.
int32_t CMenuScrollBar::OnInput(int32_t x, int32_t y, int32_t button) {
  const bool inside = x >= m_rect[0] && x <= m_rect[2] && y >= m_rect[1] && y <= m_rect[3];
  const bool overUp = Over(m_up, x, y), overDown = Over(m_down, x, y);
  if (!button) {
    m_held = 0;
    m_dragging = false;
    m_paging = false;
    SetButtonState(m_up, overUp ? 1 : 0);
    SetButtonState(m_down, overDown ? 1 : 0);
    return inside ? -1 : 0;
  }
  const int32_t along = Vertical() ? y : x;
  if (m_dragging) {
    const int32_t length = TrackLength();
    // Measured from where the drag began, so rounding does not add up: over a range of 0 to 9 and
    // a travel of 100, 30 pixels give 30 * 10 / 100 = 3 positions.
    if (length > 0)
      SetPosition(m_dragPosition +
                  static_cast<int32_t>(int64_t{along - m_dragFrom} * (int64_t{m_max} - m_min + 1) / length));
    return -1;
  }
  if (m_paging) return -1;
  if (m_held) {
    Button& b = m_held < 0 ? m_up : m_down;
    // The countdown runs only while the pointer is over the held button. After the step on the
    // press itself, the next comes on the 40th such update and then on every 5th.
    if ((m_held < 0 ? overUp : overDown) && --m_countdown <= 0) {
      Step(m_held);
      m_countdown = kRepeatInterval;
    }
    SetButtonState(b, (m_held < 0 ? overUp : overDown) ? 2 : 0);
    return -1;
  }
  if (!inside) return 0;
  if (overUp || overDown) {
    m_held = overUp ? -1 : 1;
    SetButtonState(overUp ? m_up : m_down, 2);
    if (m_sound != -1) ui_services()->PlaySound(m_sound);
    m_countdown = kRepeatDelay;
    Step(m_held);
    return -1;
  }
  const int32_t start = Vertical() ? m_track[1] : m_track[0];
  const int64_t span = static_cast<int64_t>(m_max) - m_min;
  // Must match PlaceThumb's formula, or presses would miss the thumb as drawn.
  const int32_t thumbAt = start + (span > 0 ? static_cast<int32_t>((m_position - m_min) * int64_t{TrackLength()} / span) : 0);
  if (along >= thumbAt && along < thumbAt + std::max(1, ThumbSize())) {
    m_dragging = true;
    m_dragFrom = along;
    m_dragPosition = m_position;
  } else {
    // One page per press; the rest of the hold is absorbed.
    Step(along < thumbAt ? -m_page : m_page);
    m_paging = true;
  }
  return -1;
}

// These sprites are not parent and child, so each is switched separately.
void CMenuScrollBar::SetVisible(bool show) {
  CUiServices* s = ui_services();
  for (uint32_t h : {m_backSprite, m_up.sprite, m_down.sprite, m_thumbSprite})
    if (h) s->SetScreenSpriteVisible(h, show);
  CMenuWidget::SetVisible(show);
}

void CMenuScrollBar::MoveBy(int32_t dx, int32_t dy) {
  CUiServices* s = ui_services();
  m_rect[0] += dx, m_rect[2] += dx, m_rect[1] += dy, m_rect[3] += dy;
  m_track[0] += dx, m_track[2] += dx, m_track[1] += dy, m_track[3] += dy;
  m_up.x += dx, m_up.y += dy, m_down.x += dx, m_down.y += dy;
  // The thumb is left out because PlaceThumb sets it from the track moved above.
  for (uint32_t h : {m_backSprite, m_up.sprite, m_down.sprite})
    if (h) s->MoveScreenSpriteTree(h, dx << 16, dy << 16);
  PlaceThumb();
  CMenuWidget::MoveBy(dx, dy);
}
