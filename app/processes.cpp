/*
 * Turns a process number into a newly allocated process object; a number without its own case gets
 * the staff roll, never null.
 */
#include "app/processes.h"

#include "app/game_play_process.h"
#include "game/process_manager.h"

CProcess* MakeGameProcess(int32_t n) {
  switch (n) {
    case PROCESS_TITLE: return new CTitleProcess;
    case PROCESS_GAME_PLAY: return new CGamePlayProcess;
    case PROCESS_ANNOUNCE: return new CAnnounceProcess;
    case PROCESS_LOGO: return new CLogoProcess;
    case PROCESS_GAME_OVER: return new CGameOverProcess;
    default: return new CStaffRollProcess;
  }
}
