#include "engine/input/input.h"
#include "engine/input/keyseq.h"
#include "engine/screen/screen.h"
#include "engine/script/script_sched.h"
#include "game/game_window.h"
#include "game/process_manager.h"
#include "game/processes.h"

namespace {
// 30 seconds at 60 updates a second without a key, then the logos again.
constexpr int32_t kIdleUpdates = 1800;
constexpr int32_t kFirstStage = 990;
}  // namespace

bool CTitleProcess::Enter() {
  // Wired when the pointer cursor lands: CCursor::SetVisible (false).
  // Wired when the interface lands: a new CTitleScreen opened with (no
  // owner, layout 3).
  // Wired when the pointer cursor lands: CCursor::SetKind (0) and
  // CCursor::SetVisible (true).
  m_flags0 = m_newGame = m_flags2 = 0;
  m_idle = kIdleUpdates;
  if (CGameWnd* wnd = GetGameWnd()) wnd->PlayMusic("Track01.wav", true, 40);
  return true;
}

bool CTitleProcess::Update() {
  input_poll();
  keyseq_feed();
  scr_tick();
  // Wired when the interface lands: DispatchWindowInput (the polled input)
  // and UpdateAllWindows ().
  if (m_newGame) {
    CProcessManager* pm = GetProcessManager();
    if (pm) {
      pm->SetProcess(PROCESS_GAME_PLAY);
      pm->Switch();
    }
    // The game data was reset before the first stage was entered (in
    // StartNewGame), so the stage's own scripts keep what they set.
    CGameWnd* wnd = GetGameWnd();
    scr_call_by_name(0, wnd ? wnd->GetStartScript() : "Story500");
    return true;
  }
  // Wired when the interface lands: while the title screen cannot time out
  // (its load screen is open), the countdown starts again.
  if (--m_idle <= 0) {
    if (CProcessManager* pm = GetProcessManager()) pm->SetProcess(PROCESS_LOGO);
  }
  return true;
}

bool CTitleProcess::Draw() {
  // Wired when the interface lands: DrawAllWindows ().
  return true;
}

bool CTitleProcess::Leave() {
  // Wired when the interface lands: CloseAllWindows ().
  m_titleScreen = nullptr;
  Release();
  if (CGameWnd* wnd = GetGameWnd()) wnd->FadeOutMusic(10);
  return true;
}

bool CTitleProcess::StartNewGame() {
  screen_fade_to_black(10);
  // The reset comes first: the first stage's scripts, objects and default
  // events run as it is entered, and must find the fresh roles, party and
  // flags, not have them replaced afterwards.
  if (CGameWnd* wnd = GetGameWnd()) wnd->ResetForNewGame();
  bool changed = false;
  // Wired when the world lands: CWorld::NewGame, then changed =
  // CWorld::ChangeStage (kFirstStage, 1).
  (void)kFirstStage;
  m_newGame = 1;
  return changed;
}
