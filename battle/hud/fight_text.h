// A screen-space overlay pinned to a point of the battle world: a flip-book
// of shapes or textured quads played from a small frame script, a row of
// digit pictures (damage and healing numbers), or a line of text. Each one
// registers itself in the battle's overlay table, which updates, draws and,
// at the fight's end, deletes it.
//
// The table has 256 slots. An overlay made while all are taken is not
// registered: nothing would ever delete it. The rule for whoever makes one
// (the script commands): pass it through CFightText::Registered, which
// deletes an unregistered overlay and gives null, and hand the script 0 in
// that case, as for any overlay that could not be made.
#pragma once
#include <cstdint>
#include <vector>

class CBattle;
struct ShapeRecord;

enum : uint32_t {
  FRAME_SHAPE = 0,
  FRAME_TEXTURE = 1,
  FRAME_KIND_MASK = 0x0F,
  FRAME_PLAIN = 0,
  FRAME_ADDITIVE = 16,
  FRAME_SUBTRACTIVE = 32,
  FRAME_HIDDEN = 48,  // an "&" frame: not drawn
  FRAME_MODE_MASK = 0xF0,
};

struct FightTextFrame {
  ShapeRecord* shape = nullptr;  // shape frames
  int32_t texture = -1;          // texture frames
  uint32_t kindAndMode = 0;
  int32_t endTime = 0;
  uint16_t width = 32, height = 32;
};

class CFightText {
 public:
  CFightText(CBattle* battle, const char* frameScript);
  CFightText(CBattle* battle, const char* file, int32_t width, int32_t height, uint32_t mode);
  CFightText(CBattle* battle, const char* file, const char* alphaFile, int32_t width,
             int32_t height, uint32_t mode);
  CFightText(CBattle* battle, int32_t style, int32_t number);
  // A text overlay. The colour is bytes: with int arguments the call would
  // choose the one-frame constructor above.
  CFightText(CBattle* battle, const char* text, uint8_t r, uint8_t g, uint8_t b);
  virtual ~CFightText();
  CFightText(const CFightText&) = delete;
  CFightText& operator=(const CFightText&) = delete;

  void AddFrame(int32_t endTime, const char* file, int32_t width, int32_t height, uint32_t mode);
  void AddFrameWithAlpha(int32_t endTime, const char* file, const char* alphaFile, int32_t width,
                         int32_t height, uint32_t mode);
  void SetPosition(float x, float y, float z);
  void SetVisible(bool on) { m_shown = on ? 1 : 0; }
  void SetFrameSize(int32_t i, int32_t width, int32_t height);
  void SetAngle(float a) { m_angle = a; }
  void AddAngle(float da) { m_angle += da; }
  void SetAlpha(float a);
  void SetScale(float s) { m_scale = s; }
  void Update();
  void Draw();
  void DrawStrip();
  // True when the overlay found a free slot in the battle's overlay table.
  bool IsRegistered() const;
  // The overlay when it is registered; otherwise it is deleted and the
  // result is null.
  static CFightText* Registered(CFightText* overlay);
  // Draw and DrawStrip at a screen point already projected.
  void DrawAt(int32_t x, int32_t y);
  void DrawStripAt(int32_t x, int32_t y);

  CBattle* m_battle = nullptr;
  std::vector<FightTextFrame> m_frames;
  int32_t m_current = -1;
  char* m_text = nullptr;
  int32_t m_clock = 0;
  float m_angle = 0, m_alpha = 1.0f, m_scale = 1.0f;
  uint8_t m_strip = 0;
  uint8_t m_shown = 1;
  uint8_t m_red = 255, m_green = 255, m_blue = 255;
  float m_x = 0, m_y = 0, m_z = 0;

 private:
  void ParseScript(const char* script);
  void Register();

  bool m_registered = false;
};
