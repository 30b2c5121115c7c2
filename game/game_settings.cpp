/*
 * Holds the shared settings pointer, null until something assigns it.
 */
#include "game/game_settings.h"

CGameSettings* g_gameSettings = nullptr;

CGameSettings* GetGameSettings() { return g_gameSettings; }
