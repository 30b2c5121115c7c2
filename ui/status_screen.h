// The in-game screen of one member's figures, elements, statuses and
// equipment, read-only, paged through the party with the same fading page
// turn the list screens use (kept here as a copy of its own: the screen is a
// plain slide dialog).
#pragma once
#include <cstdint>
#include <memory>

#include "ui/opening_animations.h"

struct ShapeRecord;
class CCharacter;

// Object definitions 2020 to 2025 are the six members' backgrounds.
constexpr int32_t kStatusBackgroundDef = 2020;

class CStatusScreen : public CSlideDialog {
 public:
  CStatusScreen();
  ~CStatusScreen() override;

  bool Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) override;
  void Draw() override;
  void Update() override;
  void OnKeys() override;
  void OnCommand(int32_t id) override;
  void OnDrawControl(CFormButton* button, int32_t id) override;

  // Asks for another member's page; direction -1 (previous) or +1 (next).
  void SetPage(int32_t member, int32_t direction) {
    m_requested = member;
    m_direction = direction;
  }
  int32_t GetCurrentMember() const { return m_current; }
  bool IsTurning() const { return m_turning != 0; }
  int32_t GetLevel() const { return m_level; }
  int32_t GetImageX() const { return m_imageX; }

 private:
  void EndTurn();
  CCharacter* Member() const;
  void DrawFigures(CFormButton* button, const CCharacter& c);
  void DrawMarks(CFormButton* button, int32_t id, const CCharacter& c);
  void DrawStats(CFormButton* button, const CCharacter& c);
  void DrawEquipment(CFormButton* button, const CCharacter& c);

  int32_t m_current = 0;
  int32_t m_requested = 0;
  // The frame captured for the old page: the present that ends the Draw
  // which asked for it renders into it; owned until the turn ends.
  std::unique_ptr<uint16_t[]> m_capture;
  uint8_t m_turning = 0;
  int32_t m_level = 32;
  ShapeRecord* m_oldPage = nullptr;
  int32_t m_imageX = 0;
  int32_t m_direction = 0;
};
