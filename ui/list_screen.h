// The base of the in-game screens that show one party member at a time: the
// member shown and the page turn, in which the page as it looked just before
// the change lies over the new one, fading out and drifting aside.
#pragma once
#include <cstdint>
#include <memory>

#include "ui/opening_animations.h"

struct ShapeRecord;

class CListScreen : public CSlideDialog {
 public:
  CListScreen();
  ~CListScreen() override;

  // Asks for another member's page; direction -1 (previous) or +1 (next).
  void SetPage(int32_t member, int32_t direction) {
    m_requested = member;
    m_direction = direction;
  }
  void SetSlide(int32_t stepX, int32_t stepY) {
    m_stepX = stepX;
    m_stepY = stepY;
  }
  int32_t GetCurrentMember() const { return m_current; }
  bool IsTurning() const { return m_turning != 0; }
  int32_t GetLevel() const { return m_level; }
  int32_t GetImageX() const { return m_imageX; }
  int32_t GetImageY() const { return m_imageY; }

  void Draw() override;
  void Update() override;

 protected:
  void EndTurn();

  int32_t m_current = 0;
  int32_t m_requested = 0;
  // The frame captured for the old page. The engine renders the frame into
  // it at the present that ends the Draw which asked for it, and the screen
  // owns it: it lives until the turn ends or the screen goes.
  std::unique_ptr<uint16_t[]> m_capture;
  uint8_t m_turning = 0;
  int32_t m_level = 32;
  ShapeRecord* m_oldPage = nullptr;
  int32_t m_imageX = 0, m_imageY = 0;
  int32_t m_direction = 0;
  int32_t m_stepX = 3, m_stepY = 0;
};
