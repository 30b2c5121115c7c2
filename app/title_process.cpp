#include "app/game_window.h"
#include "app/processes.h"
#include "engine/input/input.h"
#include "engine/input/keyseq.h"
#include "engine/screen/screen.h"
#include "engine/script/script_sched.h"
#include "game/accessors.h"
#include "game/cursor.h"
#include "game/process_manager.h"
#include "game/world.h"
#include "ui/title_screen.h"
#include "ui/window.h"

namespace {
// 30 seconds at 60 updates a second without a key, then the logos again.
constexpr int32_t kIdleUpdates = 1800;
constexpr int32_t kFirstStage = 990;
}  // namespace

bool CTitleProcess::Enter() {
  if (CCursor* cursor = GetCursor()) cursor->SetVisible(false);
  // The screen belongs to the window framework from here on: it deletes
  // itself when it closes (a load from it closes it inside an input pass),
  // so the process never reaches it through this pointer afterwards.
  m_titleScreen = new CTitleScreen;
  m_titleScreen->SetCommands([this] { StartNewGame(); }, [] {
    if (CGameWnd* wnd = GetGameWnd()) wnd->Quit();
  });
  if (!m_titleScreen->Open(nullptr, 3, 0)) m_titleScreen->Close();
  m_titleScreen = nullptr;
  if (CCursor* cursor = GetCursor()) {
    cursor->SetKind(0);
    cursor->SetVisible(true);
  }
  m_flags0 = m_newGame = m_flags2 = 0;
  m_idle = kIdleUpdates;
  if (CGameWnd* wnd = GetGameWnd()) wnd->PlayMusic("Track01.wav", true, 40);
  return true;
}

bool CTitleProcess::Update() {
  input_poll();
  keyseq_feed();
  scr_tick();
  DispatchWindowInput(input_state());
  UpdateAllWindows();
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
  // The title screen is asked only while it is the focus window, which the
  // framework keeps alive; any other window over it (its load screen, a
  // question) holds the countdown as well.
  CTitleScreen* screen = dynamic_cast<CTitleScreen*>(GetFocusWindow());
  if (screen ? !screen->CanTimeOut() : HasFocusWindow()) {
    m_idle = kIdleUpdates;
  } else if (--m_idle <= 0) {
    if (CProcessManager* pm = GetProcessManager()) pm->SetProcess(PROCESS_LOGO);
  }
  return true;
}

bool CTitleProcess::Draw() {
  DrawAllWindows();
  return true;
}

bool CTitleProcess::Leave() {
  CloseAllWindows();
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
  if (CWorld* world = GetWorld()) {
    world->NewGame();
    changed = world->ChangeStage(kFirstStage, 1);
  }
  m_newGame = 1;
  return changed;
}
