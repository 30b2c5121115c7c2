// Game settings of a test's own, installed for its scope as the game window
// installs its own.
#pragma once
#include "game/game_settings.h"

struct ScopedGameSettings {
  CGameSettings settings;
  ScopedGameSettings() { g_gameSettings = &settings; }
  ~ScopedGameSettings() { g_gameSettings = nullptr; }
  ScopedGameSettings(const ScopedGameSettings&) = delete;
  ScopedGameSettings& operator=(const ScopedGameSettings&) = delete;
};
