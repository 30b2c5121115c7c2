// The game's own mouse pointer. Each kind is one object definition: its
// "Wait" animation plays, its SPACE values give a bobbing motion (x the
// number of positions, y and z the step per position in pixels) and its
// Flags choose how it is drawn. The main loop updates it every update and
// draws it after the current process, over the screen effect.
#pragma once
#include <cstdint>

struct ObjFrame;
struct ShapeRecord;

constexpr int32_t kCursorKinds = 30;
constexpr int32_t kCursorLayer = 4094;

// Draw flags of the definition.
enum : uint32_t {
  CURSOR_ALPHA_MAP = 0x100,
  CURSOR_MASKED = 0x2000,
};
constexpr uint16_t kCursorAlphaMapColour = 10239;

class CCursor {
 public:
  CCursor() = default;

  void SetVisible(bool on) { m_visible = on ? 1 : 0; }
  bool IsVisible() const { return m_visible != 0; }
  // Kinds 0 to 29; any other keeps the kind shown (stage events carry other
  // numbers), and a kind without its definition shows no pointer.
  void SetKind(int32_t kind);
  int32_t GetKind() const { return m_kind; }
  void Update();
  void Draw();

  // The word the interface's area-press menus test; given once and cleared.
  // Nothing in the game sets it, so it stays 0.
  uint32_t TakeHeldWord() {
    const uint32_t word = m_heldWord;
    m_heldWord = 0;
    return word;
  }

  // The definition of a kind, -1 outside 0 to 29.
  static int32_t DefinitionOf(int32_t kind);

  int32_t GetOffsetX() const { return m_offsetX; }
  int32_t GetOffsetY() const { return m_offsetY; }
  ShapeRecord* GetImage() const { return m_image; }
  const ObjFrame* GetFrame() const { return m_frame; }

 private:
  uint8_t m_visible = 0;
  int32_t m_frameTimer = 0;
  ObjFrame* m_first = nullptr;  // where the animation wraps to
  ObjFrame* m_frame = nullptr;
  ShapeRecord* m_image = nullptr;
  int32_t m_offsetX = 0;
  int32_t m_offsetY = 0;
  int32_t m_kind = -1;
  uint32_t m_drawFlags = 0;
  int32_t m_stepX = 0;
  int32_t m_stepY = 0;
  int32_t m_positions = 0;
  int32_t m_bobCounter = 0;
  uint32_t m_heldWord = 0;
};
