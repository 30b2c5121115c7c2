/*
 * Supplies the default services and keeps the pointer to the installed ones. The four setters
 * store their value in the game settings, or drop it when there is no settings object; the music,
 * voice and message calls do nothing.
 */
#include "game/game_services.h"

#include "game/game_settings.h"

bool CGameServices::PlayMusic(const char*, bool, int32_t) { return true; }
void CGameServices::StopVoice() {}

void CGameServices::SetMusicVolume(int32_t v) {
  if (CGameSettings* s = GetGameSettings()) s->m_musicVolume = v;
}

void CGameServices::SetSoundVolume(int32_t v) {
  if (CGameSettings* s = GetGameSettings()) s->m_soundVolume = v;
}

void CGameServices::SetGamma(int32_t g) {
  if (CGameSettings* s = GetGameSettings()) s->m_gamma = g;
}

void CGameServices::SetFontStyle(int32_t style) {
  if (CGameSettings* s = GetGameSettings()) s->m_font = style;
}

void CGameServices::ShowStatusMessage(const char*, int32_t, uint16_t, uint16_t) {}

namespace {
CGameServices g_defaultServices;
// Starts at the defaults, and game_set_services swaps null for them, so it is never null.
CGameServices* g_services = &g_defaultServices;
}  // namespace

CGameServices* game_services() { return g_services; }
void game_set_services(CGameServices* services) { g_services = services ? services : &g_defaultServices; }
