// Interface elements that open and close with a horizontal slide instead of
// appearing at once: CSlideDialog, the form dialog every in-game menu screen
// derives from, opens from its vertical centre line outward and closes back
// to it before it closes as a window; CHSplitFrame, a control.ini menu whose
// frame image splits open from the middle before its items appear.
#pragma once
#include <cstdint>

#include "ui/form_dialog.h"
#include "ui/menu.h"

enum : int32_t { SLIDE_OPENING = 1, SLIDE_CLOSING = 2, SLIDE_OPEN = 3, SLIDE_CLOSED = 4 };
// How a slide dialog opens; any other mode opens and closes at once.
enum : int32_t { SLIDE_BOTH = 1, SLIDE_RIGHT_HALF = 4, SLIDE_LEFT_HALF = 5 };

class CSlideDialog : public CFormDialog {
 public:
  CSlideDialog() = default;

  virtual bool Open(CWindow* parentWindow, int32_t layoutId, int32_t mode);
  void SetSteps(int32_t left, int32_t right) {
    m_leftStep = left;
    m_rightStep = right;
  }
  int32_t GetState() const { return m_state; }
  void SetState(int32_t state);

  void Update() override;
  void Draw() override;
  void OnInput(const InputState* input) override;
  void Cancel() override { SetState(SLIDE_CLOSING); }
  bool IsFullyOpen() const override { return m_state == SLIDE_OPEN; }

  int32_t GetLeft() const { return m_left; }
  int32_t GetRight() const { return m_right; }
  int32_t GetCentre() const { return m_centre; }

 protected:
  // Fully open, the screen covers the map (the stage then skips drawing its
  // background) and, with hideParent, hides the window that opened it; while
  // it slides both show again.
  void CoverWhileOpen(bool hideParent);

  int32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
  int32_t m_state = 0;
  int32_t m_mode = 0;
  int32_t m_leftStep = 10, m_rightStep = 10;
  int32_t m_targetLeft = 0, m_targetRight = 0;
  int32_t m_centre = 0;
  int32_t m_movingLeft = 0, m_movingRight = 0;
};

class CHSplitFrame : public CMenu {
 public:
  CHSplitFrame() = default;

  bool Create(const MenuTemplate* t, int32_t kind, int32_t depth, CMenuListener* listener, uintptr_t owner) override;
  void Draw() override;
  // Advances the animation once per input walk that reaches the frame.
  int32_t OnInput(int32_t x, int32_t y, int32_t button) override;

  void SetSteps(int32_t left, int32_t right) {
    m_leftStep = left;
    m_rightStep = right;
  }
  int32_t GetState() const { return m_splitState; }
  void SetState(int32_t state) { m_splitState = state; }

 protected:
  int32_t m_splitState = 0;
  int32_t m_leftStep = 20, m_rightStep = 20;
  int32_t m_openLeft = 0, m_openRight = 0;
  int32_t m_centre = 0;
  int32_t m_movingLeft = 0, m_movingRight = 0;
};
