// The lists of the magic screen: the slots of the shown member's magic book,
// the two-column choice of magic, spare balls or spare books, and the choice
// list's scroll bar, which steps a line of two entries at a time. The lists
// ask the screen that holds them for the shown member and the mode each time
// they draw or act.
#pragma once
#include <cstdint>

#include "ui/widgets.h"

class CMagicScreen;

class CTwoStepScrollBar : public CScrollBarWidget {
 public:
  using CScrollBarWidget::CScrollBarWidget;
  void LineUp() override { SetPos(m_position - 2); }
  void LineDown() override { SetPos(m_position + 2); }
};

// Rows: a book slot index (item) and 0 (value).
class CBookSlotList : public CListWidget {
 public:
  void DrawRow(int32_t index, int32_t x, int32_t y, uintptr_t slot, bool selected) override;
  void Fire(int32_t ignored) override;
  void Draw() override;
  void Update() override;

  // Scrolls the row into view and flashes it; nothing for -1.
  void FlashRow(int32_t row);
  int32_t GetFlashState() const { return m_flashState; }
  int32_t GetFlashLevel() const { return m_flashLevel; }
  int32_t GetFlashY() const { return m_flashY; }

 private:
  int32_t m_flashX = 0, m_flashY = 0;
  int32_t m_flashLevel = 0;
  int32_t m_flashState = 0;
};

// Rows: the row's text and, by the screen's mode, a magic id (plain, mixed
// and summon magic), a CMagicBall* (spare balls) or a CMagicBook* (spare
// books). The visible-row count counts entries, two to a line.
class CMagicChoiceList : public CStringListWidget {
 public:
  void DrawRow(int32_t index, int32_t x, int32_t y, uintptr_t row, bool selected) override;
  void Draw() override;
  void OnInput(const InputState* input) override;
  void Fire(int32_t ignored) override;
};
