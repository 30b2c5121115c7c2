/*
 * Shows the game over picture with music, then hands over to the title. Enter resets the counters,
 * Update moves the shade and the two countdowns, and Draw uses the shade they leave. The screen
 * ends after 2400 beats, on a click once the lock has run out, or at the first beat if the picture
 * is missing; the process change follows on the next update.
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
constexpr int32_t kStepDone = 999;
constexpr int32_t kNoShade = 32;
constexpr uint32_t kButtonWentDown = INPUT_MOUSE_LEFT_DOWN | INPUT_MOUSE_RIGHT_DOWN;
const char kPicture[] = "Gameover";
}  // namespace

bool CGameOverProcess::Enter() {
  if (CCursor* cursor = GetCursor()) cursor->SetVisible(false);
  m_step = 0;
  m_counter = 2400;
  m_clickLock = 120;
  m_shade = 0;
  if (CGameWnd* wnd = GetGameWnd()) wnd->PlayMusic("Track07.wav", true, 40);
  return true;
}

// Runs at half the update rate: only every second update moves the picture
// on or counts down the click lock.
bool CGameOverProcess::Update() {
  input_poll();
  keyseq_feed();
  const InputState* in = input_state();
  if (m_step == 0) {
    // Added as unsigned so that wrapping round is defined. Enter does not reset it.
    m_beat = static_cast<int32_t>(static_cast<uint32_t>(m_beat) + 1);
    if ((m_beat & 1) == 0) {
      ++m_shade;
      // The last beats darken the picture again: the shade follows the counter from 32 down to 1.
      if (m_counter < 33) m_shade = m_counter;
      const bool exists = shape_exists(kPicture) != nullptr;
      if (exists) --m_counter;
      if (!exists || m_counter <= 0) {
        m_step = kStepDone;
        m_counter = 360;
        m_shade = 0;
      }
      --m_clickLock;
      if (m_clickLock < 1 && (in->mouseBits & kButtonWentDown)) m_step = kStepDone;
    }
  } else if (m_step == kStepDone) {
    if (CProcessManager* pm = GetProcessManager()) pm->SetProcess(PROCESS_TITLE);
  }
  return true;
}

bool CGameOverProcess::Draw() {
  if (m_step != 0 || !shape_exists(kPicture)) return true;
  draw_set_shade_level(m_shade);
  draw_shape(0, 0, shape_load(kPicture), 2400);
  draw_set_shade_level(kNoShade);
  return true;
}

bool CGameOverProcess::Leave() {
  shape_release_local();
  if (CGameWnd* wnd = GetGameWnd()) wnd->FadeOutMusic(0);
  return true;
}
