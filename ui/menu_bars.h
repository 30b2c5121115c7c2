// The two other kinds of control.ini widget the menu manager can hold on its
// focus stack: a life bar (a value between a minimum and a maximum shown as
// a partly uncovered bar image) and a menu scroll bar (two step buttons and
// a thumb dragged along a track). Both report to a listener like menus, with
// their number as the id. The game's own screens open neither.
#pragma once
#include <cstdint>

#include "ui/menu.h"

struct LifeBarTemplate;
struct ScrollBarTemplate;

class CLifeBar : public CMenuWidget {
 public:
  CLifeBar();
  ~CLifeBar() override;
  CLifeBar(const CLifeBar&) = delete;
  CLifeBar& operator=(const CLifeBar&) = delete;

  bool Setup(const LifeBarTemplate* t, int32_t depthBase, CMenuListener* listener, uintptr_t owner);
  // A scale of 0 or below takes the maximum.
  void SetRange(int32_t minimum, int32_t maximum, int32_t scale = 0);
  void SetValue(int32_t value);
  int32_t GetValue() const { return m_value; }
  // The shown width of the bar for the current value.
  int32_t GetShownWidth() const;
  int32_t OnInput(int32_t, int32_t, int32_t) override { return 0; }
  void SetVisible(bool show) override;
  void MoveBy(int32_t dx, int32_t dy) override;
  void MoveTo(int32_t x, int32_t y) override { MoveBy(x - m_x, y - m_y); }

  void SetNumber(int32_t n) { m_number = n; }
  int32_t GetNumber() const { return m_number; }
  uint32_t GetForeSprite() const { return m_fore; }
  uint32_t GetBackSprite(int32_t i) const { return i == 0 ? m_back[0] : m_back[1]; }

 private:
  void Place();

  int32_t m_number = 0;
  int32_t m_x = 0, m_y = 0;
  int32_t m_width = 0, m_height = 0;
  int32_t m_backOff[4] = {};
  uint32_t m_fore = 0;
  uint32_t m_back[2] = {};
  int32_t m_min = 0, m_max = 200, m_scale = 200;
  int32_t m_value = 0;
  CMenuListener* m_listener = nullptr;
  uintptr_t m_owner = 0;
};

class CMenuScrollBar : public CMenuWidget {
 public:
  static constexpr int32_t kRepeatDelay = 40;
  static constexpr int32_t kRepeatInterval = 5;

  CMenuScrollBar();
  ~CMenuScrollBar() override;
  CMenuScrollBar(const CMenuScrollBar&) = delete;
  CMenuScrollBar& operator=(const CMenuScrollBar&) = delete;

  bool Setup(const ScrollBarTemplate* t, int32_t depthBase, CMenuListener* listener, uintptr_t owner);
  void SetRange(int32_t minimum, int32_t maximum, int32_t page);
  void SetPosition(int32_t position);
  int32_t GetPosition() const { return m_position; }
  int32_t OnInput(int32_t x, int32_t y, int32_t button) override;
  void SetVisible(bool show) override;
  void MoveBy(int32_t dx, int32_t dy) override;
  void MoveTo(int32_t x, int32_t y) override { MoveBy(x - m_rect[0], y - m_rect[1]); }

  void SetNumber(int32_t n) { m_number = n; }
  int32_t GetNumber() const { return m_number; }
  uint32_t GetThumbSprite() const { return m_thumbSprite; }

 private:
  struct Button {
    int32_t iconSet = 0;
    int32_t x = 0, y = 0;  // screen position
    int32_t w = 0, h = 0;  // of its Normal frame
    uint32_t sprite = 0;
    int32_t state = 0;
  };
  bool Vertical() const { return (m_style & 1) != 0; }
  bool Over(const Button& b, int32_t x, int32_t y) const;
  void SetButtonState(Button& b, int32_t state);
  void Step(int32_t delta);
  void PlaceThumb();
  int32_t TrackLength() const;
  int32_t ThumbSize() const;

  int32_t m_number = 0;
  int32_t m_style = 0;
  int32_t m_rect[4] = {};
  uint32_t m_backSprite = 0;
  Button m_up, m_down;
  uint32_t m_thumbSprite = 0;
  int32_t m_track[4] = {};
  int32_t m_thumbState = 0;
  int32_t m_sound = -1;
  int32_t m_min = 0, m_max = 0, m_position = 0, m_page = 1;
  int32_t m_held = 0;       // -1 up, 1 down, 0 none
  int32_t m_countdown = 0;  // updates to the next repeat
  bool m_dragging = false;
  bool m_paging = false;
  int32_t m_dragFrom = 0, m_dragPosition = 0;
  CMenuListener* m_listener = nullptr;
  uintptr_t m_owner = 0;
};
