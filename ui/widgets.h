// The children of top windows: a label that fires its parent when clicked, a
// scroll bar with step buttons, a track and a draggable thumb, a list of rows
// following a linked bar, and a list whose rows own their texts. Coordinates
// are relative to the widget; everything draws on the window layer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/window.h"

// Interface colours (5:6:5).
enum : uint16_t {
  UI_TEXT = 0xFFFF,
  UI_SHADOW = 0x2104,
  UI_HOVER_TEXT = 0x27FF,
  UI_HOVER_SHADOW = 0x1208,
  UI_DISABLED_TEXT = 0x8410,
};

class CLabelWidget : public CWindow {
 public:
  CLabelWidget(int32_t x, int32_t y, int32_t width, int32_t height, const char* text, uint16_t colour,
               uint16_t shadow, uint16_t hoverColour, uint16_t hoverShadow);
  ~CLabelWidget() override = default;

  void Draw() override;
  void Fire(int32_t ignored) override;
  void OnInput(const InputState* input) override;

  // The value is the owner's (a number or a pointer); the widget never reads it.
  virtual void SetCommand(uintptr_t value, int32_t id);
  virtual void SetText(const char* text);
  virtual void SetColours(uint16_t colour, uint16_t shadow, uint16_t hoverColour, uint16_t hoverShadow);

  const char* GetText() const { return m_text.c_str(); }
  uintptr_t GetValue() const { return m_value; }
  // True while the parent's hover child is this widget.
  bool IsHovered() const;

 protected:
  uintptr_t m_value = 0;
  uint16_t m_colour, m_shadow;
  uint16_t m_hoverColour, m_hoverShadow;
  std::string m_text;
};

enum : int32_t { SB_HORIZONTAL = 1, SB_VERTICAL = 2 };

class CScrollBarWidget : public CLabelWidget {
 public:
  enum : uint32_t { STATE_BACK_PRESSED = 0x1, STATE_FORWARD_PRESSED = 0x2, STATE_DRAGGING = 0x4 };

  CScrollBarWidget(int32_t x, int32_t y, int32_t width, int32_t height, int32_t orientation);

  void Draw() override;
  void OnInput(const InputState* input) override;
  void LineUp() override;
  void LineDown() override;
  void PageUp() override;
  void PageDown() override;

  bool Setup(int32_t x, int32_t y, int32_t width, int32_t height, int32_t orientation);
  void SetImages(const char* back, const char* backPressed, const char* forward, const char* forwardPressed,
                 const char* track, const char* thumb);
  void SetButtonSize(int32_t size);
  void SetRange(int32_t total, int32_t page, int32_t position);
  void SetPos(int32_t position);
  int32_t GetPos() const { return m_position; }
  int32_t GetOrientation() const { return m_orientation; }
  void SetMinThumb(int32_t length) { m_minThumb = length; }

  int32_t GetTotal() const { return m_total; }
  int32_t GetPage() const { return m_page; }
  int32_t GetTrackLength() const { return m_track; }
  int32_t GetThumbLength() const { return m_thumbLength; }
  int32_t GetThumbOffset() const { return m_thumbOffset; }
  uint32_t GetState() const { return m_state; }

 protected:
  int32_t Length() const;
  int32_t OffsetToPosition(int32_t offset) const;
  void PlaceThumb();

  int32_t m_orientation;
  int32_t m_page = 1;
  int32_t m_total = 1;
  int32_t m_position = 0;
  uint32_t m_state = 0;
  int32_t m_buttonSize = 0;
  int32_t m_track = 0;
  int32_t m_thumbLength = 0;
  int32_t m_thumbOffset = 0;
  int32_t m_dragStartOffset = 0;
  int32_t m_dragStartCoord = 0;
  int32_t m_minThumb = 16;
  ShapeRecord* m_back = nullptr;
  ShapeRecord* m_backPressed = nullptr;
  ShapeRecord* m_forward = nullptr;
  ShapeRecord* m_forwardPressed = nullptr;
  ShapeRecord* m_trackImage = nullptr;
  ShapeRecord* m_thumb = nullptr;
};

// The look of the screens' vertical bars beside their lists: the "scrollv"
// pictures and 24-pixel buttons; and a new such bar.
void SetListScrollBarLook(CScrollBarWidget* bar);
CScrollBarWidget* NewListScrollBar(int32_t x, int32_t y, int32_t width, int32_t height);

class CListWidget : public CLabelWidget {
 public:
  // A row's two words mean what the derived list makes them mean (numbers
  // or pointers).
  struct Row {
    uintptr_t item;
    uintptr_t value;
  };

  CListWidget();
  ~CListWidget() override = default;

  void Draw() override;
  void OnInput(const InputState* input) override;
  void Fire(int32_t) override {}

  virtual void DrawRow(int32_t index, int32_t x, int32_t y, uintptr_t item, bool selected);
  virtual bool Setup(int32_t x, int32_t y, int32_t width, int32_t height, int32_t rowHeight, int32_t visibleRows);

  virtual void Clear();
  int32_t GetCount() const { return static_cast<int32_t>(m_rows.size()); }
  void AddRow(uintptr_t item, uintptr_t value);
  void InsertRow(int32_t index, uintptr_t item, uintptr_t value);
  void SetScrollBar(CScrollBarWidget* bar) { m_bar = bar; }
  CScrollBarWidget* GetScrollBar() const { return m_bar; }
  void UpdateScrollBar();
  uintptr_t GetItem(int32_t i) const;
  uintptr_t GetValue(int32_t i) const;
  int32_t GetSelection() const { return m_selection; }
  void SetSelection(int32_t i);
  uintptr_t GetSelectedItem() const { return GetItem(m_selection); }
  uintptr_t GetSelectedValue() const { return GetValue(m_selection); }
  int32_t GetFirstRow() const { return m_firstRow; }
  int32_t GetRowHeight() const { return m_rowHeight; }
  int32_t GetVisibleRows() const { return m_visibleRows; }

 protected:
  int32_t m_rowHeight = 0;
  int32_t m_visibleRows = 0;
  int32_t m_firstRow = 0;
  int32_t m_selection = 0;
  CScrollBarWidget* m_bar = nullptr;
  std::vector<Row> m_rows;
};

// Each row's item is a string the list owns; the value is the caller's.
class CStringListWidget : public CListWidget {
 public:
  ~CStringListWidget() override;

  void DrawRow(int32_t index, int32_t x, int32_t y, uintptr_t item, bool selected) override;
  virtual void RemoveRow(int32_t index);
  void Clear() override;

  void AddString(const char* text, uintptr_t value);
  void InsertString(int32_t index, const char* text, uintptr_t value);
  const char* GetString(int32_t index) const;
};
