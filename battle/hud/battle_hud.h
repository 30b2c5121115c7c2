// The small pieces the battle draws over its 3D scene: pictures from shapes,
// positioned picture elements, the timed message box and the party status
// panels. Pictures go to display-list layer 1, texts to layer 2.
#pragma once
#include <cstddef>
#include <cstdint>

class CBattle;
struct ShapeRecord;

class CShpPicture {
 public:
  CShpPicture(CBattle* battle, const char* shapeName);
  ~CShpPicture() = default;
  void Draw(int32_t x, int32_t y);

  CBattle* m_battle = nullptr;
  int32_t m_width = 0, m_height = 0;
  ShapeRecord* m_shape = nullptr;  // the shape manager's
};

class CSpriteElement {
 public:
  CSpriteElement(CBattle* battle, int32_t x, int32_t y, const char* pictureName);
  virtual ~CSpriteElement();
  CSpriteElement(const CSpriteElement&) = delete;
  CSpriteElement& operator=(const CSpriteElement&) = delete;

  virtual void Update();
  virtual void Draw();
  void SetVisible(uint8_t visible) { m_visible = visible; }
  // The picture's rectangle holds the point (right and bottom exclusive).
  bool Contains(int32_t x, int32_t y) const;

  int32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
  CBattle* m_battle = nullptr;
  CShpPicture* m_picture = nullptr;
  uint8_t m_visible = 0;
};

class CBattleMessageBox : public CSpriteElement {
 public:
  explicit CBattleMessageBox(CBattle* battle);
  void Show(const char* text, int32_t updates);
  void Update() override;
  void Draw() override;

  char m_text[256] = {};
  int32_t m_countdown = 0;
};

class CStatusPanel {
 public:
  CStatusPanel(CBattle* battle, int32_t x, int32_t y);
  void SetUnit(int32_t objectIndex) { m_unit = objectIndex; }
  void Draw();

  CBattle* m_battle = nullptr;
  int32_t m_x = 0, m_y = 0;
  int32_t m_unit = -1;
  uint8_t m_shown = 0;
};

// The text colour's 5:6:5 form of (r, g, b).
uint16_t battle_text_colour(int32_t r, int32_t g, int32_t b);
// How many bytes of the text fit in limit without splitting a two-byte
// character.
size_t battle_text_cut(const char* text, size_t limit);
