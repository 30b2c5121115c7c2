/*
 * Shows three pictures in turn, plays a movie, then asks for the title process. Update carries the
 * step through 0 to 2, then 10, then 999, while Draw only reads the step and shade it left. Enter
 * resets both and the counter, so a second visit starts over.
 */
#include "app/game_window.h"
#include "app/processes.h"
#include "engine/draw_api/draw.h"
#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/cursor.h"
#include "game/process_manager.h"

namespace {
constexpr int32_t kLogoUpdates = 180;
constexpr int32_t kStepMovie = 10;
constexpr int32_t kStepDone = 999;
constexpr int32_t kNoShade = 32;
const char* const kLogos[] = {"Mark01", "Mark02", "Mark03"};
}  // namespace

bool CLogoProcess::Enter() {
  if (CCursor* cursor = GetCursor()) cursor->SetVisible(false);
  m_step = 0;
  m_counter = kLogoUpdates;
  m_shade = 0;
  return true;
}

// No input is read: the logos cannot be skipped.
bool CLogoProcess::Update() {
  if (m_step >= 0 && m_step <= 2) {
    ++m_shade;
    // Counting down from 180, the shade climbs 1, 2, 3 and on until the count is below 33; then it
    // takes the count itself and sinks from 32 to 1.
    if (m_counter < 33) m_shade = m_counter;
    if (shape_exists(kLogos[m_step])) {
      --m_counter;
      if (m_counter > 0) return true;
    }
    m_step = m_step == 2 ? kStepMovie : m_step + 1;
    m_counter = kLogoUpdates;
    m_shade = 0;
  } else if (m_step == kStepMovie) {
    // The step moves on first and the result is ignored, so a movie that cannot open still leads
    // on.
    m_step = kStepDone;
    if (CGameWnd* wnd = GetGameWnd()) wnd->PlayMovie("title");
  } else if (m_step == kStepDone) {
    if (CProcessManager* pm = GetProcessManager()) pm->SetProcess(PROCESS_TITLE);
  }
  return true;
}

bool CLogoProcess::Draw() {
  if (m_step < 0 || m_step > 2) return true;
  // A missing picture shows nothing (not the stand-in shape).
  if (!shape_exists(kLogos[m_step])) return true;
  draw_set_shade_level(m_shade);
  draw_shape(0, 0, shape_load(kLogos[m_step]), 2400);
  draw_set_shade_level(kNoShade);
  return true;
}

bool CLogoProcess::Leave() {
  shape_release_local();
  return true;
}
