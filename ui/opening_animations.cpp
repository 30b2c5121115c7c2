/*
 * Animates a dialog and a menu frame by moving their left and right edges in fixed steps between a
 * centre line and the full rectangle. The dialog advances in Update, the frame in OnInput; both
 * change state once the two edges have arrived. While they slide, the current edges clip two
 * halves of the background image, so the picture parts in the middle. Both set default steps while
 * being created, so a caller's own steps have to be set afterwards.
 */
#include "ui/opening_animations.h"

#include <algorithm>

#include "engine/draw_api/draw.h"
#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/stage.h"
#include "ui/ui_services.h"

namespace {
constexpr uint32_t kKeyWordsCleared = 0;
}  // namespace

// ---- CSlideDialog ------------------------------------------------------------

bool CSlideDialog::Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) {
  CreateFromTemplate(parentWindow, layoutId);
  m_mode = mode;
  m_left = m_x;
  m_top = m_y;
  m_right = m_x + m_width;
  m_bottom = m_y + m_height;
  // With left 100 and right 500 the centre is 300; when both sides move, step 10 brings each edge
  // home in 20 updates.
  m_centre = (m_left + m_right) / 2;
  m_leftStep = m_rightStep = 10;
  SetState(SLIDE_OPENING);
  return true;
}

// Opening takes the present edges as its goal, so they must be the full rectangle at that moment.
// Closing starts from wherever the edges are and can therefore interrupt an opening. An edge that
// the mode keeps still starts on its target, so a mode that moves neither edge finishes in a
// single Update.
void CSlideDialog::SetState(int32_t s) {
  m_state = s;
  const bool leftMoves = m_mode == SLIDE_BOTH || m_mode == SLIDE_LEFT_HALF;
  const bool rightMoves = m_mode == SLIDE_BOTH || m_mode == SLIDE_RIGHT_HALF;
  if (s == SLIDE_OPENING) {
    m_targetLeft = m_left;
    m_targetRight = m_right;
    m_movingLeft = leftMoves ? m_centre : m_left;
    m_movingRight = rightMoves ? m_centre : m_right;
    m_left = m_movingLeft;
    m_right = m_movingRight;
  } else if (s == SLIDE_CLOSING) {
    m_targetLeft = leftMoves ? m_centre : m_left;
    m_targetRight = rightMoves ? m_centre : m_right;
    m_movingLeft = m_left;
    m_movingRight = m_right;
  }
}

void CSlideDialog::Update() {
  if (m_state == SLIDE_OPENING) {
    // The clamp lands the last step exactly on the target, which the equality test below depends
    // on: from 205 towards 200 at step 10 gives 200, not 195. A moving edge needs a step above
    // zero or it never arrives.
    m_movingLeft = std::max(m_movingLeft - m_leftStep, m_targetLeft);
    m_movingRight = std::min(m_movingRight + m_rightStep, m_targetRight);
    if (m_movingLeft == m_targetLeft && m_movingRight == m_targetRight) m_state = SLIDE_OPEN;
  } else if (m_state == SLIDE_CLOSING) {
    m_movingLeft = std::min(m_movingLeft + m_leftStep, m_targetLeft);
    m_movingRight = std::max(m_movingRight - m_rightStep, m_targetRight);
  } else {
    return;
  }
  m_left = m_movingLeft;
  m_right = m_movingRight;
  m_x = m_left;
  m_width = m_right - m_left;
  if (m_state == SLIDE_CLOSING && m_movingLeft == m_targetLeft && m_movingRight == m_targetRight) {
    m_state = SLIDE_CLOSED;
    Close();  // the framework deletes the dialog after the pass
  }
}

void CSlideDialog::OnInput(const InputState* input) {
  if (m_state == SLIDE_OPEN) {
    CTopWindow::OnInput(input);
    return;
  }
  // The record is the update's own (the framework hands its caller's record
  // on): clearing it keeps the children and everything later in the update
  // from seeing the pointer or keys while the dialog slides.
  auto* record = const_cast<InputState*>(input);
  record->keyBits = kKeyWordsCleared;
  record->mouseBits = kKeyWordsCleared;
}

void CSlideDialog::Draw() {
  ShapeRecord* image = ui_services()->ScreenSpriteImage(m_background);
  if (m_state == SLIDE_OPEN) {
    if (image) draw_shape(m_x, m_y, image, kWindowLayer);
    return;
  }
  if (image) {
    const int32_t w = shape_width(image);
    screen_push_clip();
    // The clip heights are the bottom edge itself, as the dialogs were laid
    // out with.
    screen_set_clip(m_left, m_top, m_centre - m_left, m_bottom);
    // Here the image's left edge follows the dialog's left edge; in the next pass its right edge
    // follows the right one, so the halves travel with the frame.
    draw_shape(m_left, m_top, image, kWindowLayer);
    screen_set_clip(m_centre, m_top, m_right - m_centre, m_bottom);
    draw_shape(m_right - w, m_top, image, kWindowLayer);
    // Redraws the inside of the right part from the left-aligned image, sparing 16 pixels at the
    // right and bottom where the right-aligned copy stays visible.
    screen_set_clip(m_centre, m_top, m_right - m_centre - 16, m_bottom - 16);
    draw_shape(m_left, m_top, image, kWindowLayer);
    screen_pop_clip();
  }
  // Set after the pop, so it is still in force when Draw returns and keeps later drawing 4 pixels
  // inside the moving edges.
  screen_clip_intersect(m_left + 4, m_top + 4, m_right - m_left - 8, m_bottom - m_top - 8);
}

// ---- CHSplitFrame --------------------------------------------------------------

bool CHSplitFrame::Create(const MenuTemplate* t, int32_t kind, int32_t depth, CMenuListener* listener,
                          uintptr_t owner) {
  CMenu::Create(t, kind, depth, listener, owner);
  m_openLeft = m_left;
  m_openRight = m_right;
  m_splitState = SLIDE_OPENING;
  m_leftStep = m_rightStep = 20;
  m_centre = (m_left + m_right) / 2;
  // The open edges were saved above, so the frame can start with no width at the centre.
  m_movingLeft = m_movingRight = m_left = m_right = m_centre;
  return true;
}

int32_t CHSplitFrame::OnInput(int32_t x, int32_t y, int32_t button) {
  if (m_splitState == SLIDE_OPENING) {
    m_movingLeft = std::max(m_movingLeft - m_leftStep, m_openLeft);
    m_movingRight = std::min(m_movingRight + m_rightStep, m_openRight);
    if (m_movingLeft == m_openLeft && m_movingRight == m_openRight) m_splitState = SLIDE_OPEN;
    m_left = m_movingLeft;
    m_right = m_movingRight;
  } else if (m_splitState == SLIDE_CLOSING) {
    m_movingLeft = std::min(m_movingLeft + m_leftStep, m_centre);
    m_movingRight = std::max(m_movingRight - m_rightStep, m_centre);
    if (m_movingLeft == m_centre && m_movingRight == m_centre) m_splitState = SLIDE_CLOSED;
    m_left = m_movingLeft;
    m_right = m_movingRight;
  }
  // The base menu handles the input with the edges already moved for this step.
  return CMenu::OnInput(x, y, button);
}

void CHSplitFrame::Draw() {
  if (ShapeRecord* image = m_frameSprite ? ui_services()->ScreenSpriteImage(m_frameSprite) : nullptr) {
    const int32_t w = shape_width(image);
    screen_push_clip();
    screen_set_clip(m_left, m_top, m_centre - m_left, m_bottom);
    draw_shape(m_left, m_top, image, m_depth + 2201);
    screen_set_clip(m_centre, m_top, m_right - m_centre, m_bottom);
    draw_shape(m_right - w, m_top, image, m_depth + 2201);
    screen_pop_clip();
  }
  if (m_splitState == SLIDE_OPEN) CMenu::Draw();
}

// The state is looked at only during the call, so it has to be called again after a change of
// state to bring the map and the parent back.
void CSlideDialog::CoverWhileOpen(bool hideParent) {
  const bool open = m_state == SLIDE_OPEN;
  if (CStage* stage = GetCurrentMap()) stage->m_backgroundHidden = open ? 1 : 0;
  if (hideParent && m_parentWindow) {
    if (open)
      m_parentWindow->Hide();
    else
      m_parentWindow->Show();
  }
}
