// The in-game screen of the game settings, which the game window writes to
// the settings store at exit: music and sound volume and gamma on three bars,
// nine multiple-choice rows, and a help line for the row under the pointer.
// Every choice takes effect at once; there is nothing to confirm or undo.
//
// The hover test and the bar levels compare the template's own rectangles
// with the pointer's screen position, so layout 10 must be placed at (0, 0).
#pragma once
#include <cstdint>

#include "ui/opening_animations.h"

// A bar that fires on every input pass while the left button is held over
// it, so the value follows the pointer.
class CVolumeBar : public CTemplateButton {
 public:
  using CTemplateButton::CTemplateButton;
  void OnInput(const InputState* input) override;
};

class CSystemScreen : public CSlideDialog {
 public:
  CSystemScreen() = default;

  bool Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) override;
  void Update() override;
  void OnCommand(int32_t id) override;
  void OnDrawControl(CFormButton* button, int32_t id) override;

  // The first control of 1000 to 1059 under the pointer, else 0.
  int32_t GetHoveredId() const { return m_hoveredId; }
  // The game string that explains the row of a control; 0 for none.
  static int32_t HelpStringOf(int32_t id);

 private:
  // The level of a bar under the pointer: its offset from the bar's left
  // edge, 14 pixels a level.
  int32_t BarLevel(int32_t barId) const;
  void DrawVolumeBar(CFormButton* bar, int32_t level);

  int32_t m_hoveredId = 0;
};
