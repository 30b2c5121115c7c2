// The game window's music, movie and new-game services.
#include "engine/sound/sound_stream.h"
#include "game/accessors.h"
#include "game/world.h"
#include "game/game_window.h"
#include "game/player_data.h"
#include "game/roles.h"

// Until the music service lands no music is found: nothing plays, as with a
// missing file.
bool CGameWnd::PlayMusic(const char*, bool, int32_t) { return true; }

void CGameWnd::FadeOutMusic(int32_t steps) {
  if (!m_musicStream) return;
  if (steps > 0)
    m_musicStream->FadeOut(steps);
  else
    m_musicStream->Stop();
}

// Until the movie service lands no movie opens: it returns at once, as for a
// missing file.
void CGameWnd::PlayMovie(const char*) {}

// A new game starts from the files again. It runs before the first stage is
// entered, so nothing that stage's scripts set is wiped afterwards.
void CGameWnd::ResetForNewGame() {
  if (CWorld* world = GetWorld())
    for (int32_t i = 0; i < 32768; ++i) world->SetFlag(i, false);
  if (CRoleTable* roles = GetRoleTable()) roles->Load("setting\\roles.ini");
  delete m_playerData;
  m_playerData = new CPlayerData;
  g_playerData = m_playerData;
}
