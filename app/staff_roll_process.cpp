/*
 * Scrolls one tall picture up the screen, holds its end, fades it out and then asks for the title
 * process. Update takes these steps in order, each setting the counter for the next. Draw only
 * reads the step, top and shade that Update left.
 */
#include "app/game_window.h"
#include "app/processes.h"
#include "engine/draw_api/draw.h"
#include "engine/input/input.h"
#include "engine/input/keyseq.h"
#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/cursor.h"
#include "game/process_manager.h"

namespace {
constexpr int32_t kStepScroll = 0;
constexpr int32_t kStepHold = 1;
constexpr int32_t kStepFade = 2;
constexpr int32_t kStepDone = 999;
constexpr int32_t kNoShade = 32;
constexpr int32_t kLastTop = -1920;
constexpr uint32_t kButtonWentDown = INPUT_MOUSE_LEFT_DOWN | INPUT_MOUSE_RIGHT_DOWN;
const char kPicture[] = "Staff";
}  // namespace

bool CStaffRollProcess::Enter() {
  if (CCursor* cursor = GetCursor()) cursor->SetVisible(false);
  m_step = kStepScroll;
  m_counter = 2400;
  m_clickLock = 120;
  m_shade = kNoShade;
  m_top = 480;
  if (CGameWnd* wnd = GetGameWnd()) wnd->PlayMusic("Track54.wav", true, 40);
  return true;
}

bool CStaffRollProcess::Update() {
  input_poll();
  keyseq_feed();
  const InputState* in = input_state();
  switch (m_step) {
    case kStepScroll:
      // The counter runs on below zero while the picture still scrolls: the
      // odd test looks at the low bit, whatever the sign.
      --m_counter;
      if (m_counter & 1) --m_top;
      // At one pixel every second update, the way from 480 to -1920 takes 4799 updates and leaves
      // the counter at -2399. A missing picture goes to the hold at once.
      if (!shape_exists(kPicture) || m_top <= kLastTop) {
        m_step = kStepHold;
        m_counter = 7200;
        m_shade = kNoShade;
        m_clickLock = 180;
      }
      break;
    case kStepHold:
      --m_counter;
      if (m_counter > 0) {
        --m_clickLock;
        // Clicks count only from the 180th update of the hold; without one, the counter ends it at
        // the 7200th.
        if (m_clickLock > 0 || !(in->mouseBits & kButtonWentDown)) break;
      }
      m_step = kStepFade;
      m_counter = 128;
      m_shade = kNoShade;
      if (CGameWnd* wnd = GetGameWnd()) wnd->FadeOutMusic(128);
      break;
    case kStepFade:
      --m_counter;
      // The counter passes 32 multiples of 4, from 124 down to 0, so the shade reaches 0 in the
      // update that ends the step.
      if (m_counter % 4 == 0 && m_shade > 0) --m_shade;
      if (m_counter < 1) m_step = kStepDone;
      break;
    case kStepDone:
      if (CProcessManager* pm = GetProcessManager()) pm->SetProcess(PROCESS_TITLE);
      break;
    default: break;
  }
  return true;
}

bool CStaffRollProcess::Draw() {
  if (m_step < kStepScroll || m_step > kStepFade) return true;
  draw_fill_rect(0, 0, 640, 480, 0, 0);
  if (shape_exists(kPicture)) {
    draw_set_shade_level(m_shade);
    draw_shape(0, m_top, shape_load(kPicture), 2400);
    // Put back so the fade does not carry over to later drawing.
    draw_set_shade_level(kNoShade);
  }
  return true;
}

bool CStaffRollProcess::Leave() {
  shape_release_local();
  if (CGameWnd* wnd = GetGameWnd()) wnd->FadeOutMusic(0);
  return true;
}
