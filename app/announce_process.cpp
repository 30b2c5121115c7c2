/*
 * Runs an announcement screen driven by a script: entering starts the script, each update ticks
 * the scripts before the interface sprites get a copy of the input, and drawing lays those sprites
 * over a filled background. Leaving goes through Release, which stops the script threads and
 * empties the interface's sprite list.
 */
#include <cstring>

#include "app/game_window.h"
#include "app/processes.h"
#include "engine/draw_api/draw.h"
#include "engine/input/input.h"
#include "engine/script/script_sched.h"
#include "engine/sound/sound_list.h"
#include "game/process_manager.h"
#include "game/sprite_list.h"

bool CAnnounceProcess::Enter() {
  m_done = 0;
  if (CGameWnd* wnd = GetGameWnd()) wnd->FadeOutMusic(70);
  scr_call_by_name(0, "systemAnnounce");
  return true;
}

// Nothing in the game sets m_done: the announcement ends when its script
// asks for another process.
bool CAnnounceProcess::Update() {
  scr_tick();
  if (CSpriteList* screen = GetUISpriteList()) {
    const InputState* in = input_state();
    InputRecord record;
    record.keyBits = in->keyBits;
    record.mouseBits = in->mouseBits;
    record.x = in->x;
    record.y = in->y;
    // The length is that of the record's array, so g_keyHeld must be at least as long.
    memcpy(record.keyHeld, g_keyHeld, sizeof record.keyHeld);
    screen->UpdateAll(&record);
  }
  if (m_done) {
    if (CProcessManager* pm = GetProcessManager()) pm->SetProcess(PROCESS_TITLE);
  }
  snd_flush_queue(0, 0, 0);
  return true;
}

bool CAnnounceProcess::Draw() {
  draw_fill_rect(0, 0, 640, 480, 0, 0);
  if (CSpriteList* screen = GetUISpriteList()) screen->DrawAll();
  return true;
}

bool CAnnounceProcess::Leave() { return Release(); }

bool CAnnounceProcess::Release() {
  scr_kill_all_threads();
  if (CSpriteList* screen = GetUISpriteList()) screen->Clear();
  return true;
}
