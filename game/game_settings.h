// The game settings: the user's choices that the settings store keeps and
// the exit writes back, and the mode flags of the command line. The game
// window owns the one object and loads and saves it; the map, the interface
// and the battle read and change it here.
#pragma once
#include <cstdint>

// Mode flags (m_flags).
enum : uint32_t {
  GW_NO_ENCOUNTERS = 1u << 0,
  GW_RECORD_INPUT = 1u << 1,
  GW_PLAY_INPUT = 1u << 2,
  GW_DRAW_EVERY_PASS = 1u << 3,
  GW_VIRTUAL_BATTLES = 1u << 4,
  GW_DEBUG = 1u << 30,
  GW_CHEAT = 1u << 31,
};

class CGameSettings {
 public:
  void SetFlag(uint32_t bits) { m_flags |= bits; }
  void ClearFlag(uint32_t bits) { m_flags &= ~bits; }
  uint32_t GetFlags() const { return m_flags; }

  // The music and sound volumes, the gamma and the font style also act on
  // the streams, the screen and the fonts when they change: they are changed
  // through the game's services (game/game_services.h), which store them here.
  int32_t GetMusicVolume() const { return m_musicVolume; }
  int32_t GetSoundVolume() const { return m_soundVolume; }
  int32_t GetGamma() const { return m_gamma; }
  int32_t GetFont() const { return m_font; }

  int32_t GetTalkSpeed() const { return m_talkSpeed; }
  void SetTalkSpeed(int32_t v) { m_talkSpeed = v; }
  int32_t GetSceneEffect() const { return m_sceneEffect; }
  void SetSceneEffect(int32_t v) { m_sceneEffect = v; }
  int32_t GetMagicEffect() const { return m_magicEffect; }
  void SetMagicEffect(int32_t v) { m_magicEffect = v; }
  int32_t GetMask() const { return m_mask; }
  void SetMask(int32_t v) { m_mask = v; }
  int32_t GetMovie() const { return m_movie; }
  void SetMovie(int32_t v) { m_movie = v; }
  int32_t GetBattleScene() const { return m_battleScene; }
  void SetBattleScene(int32_t v) { m_battleScene = v; }
  int32_t GetBattleShadow() const { return m_battleShadow; }
  void SetBattleShadow(int32_t v) { m_battleShadow = v; }
  int32_t GetBattleInterlace() const { return m_battleInterlace; }
  void SetBattleInterlace(int32_t v) { m_battleInterlace = v; }
  int32_t GetWalk() const { return m_walk; }
  void SetWalk(int32_t v) { m_walk = v; }
  int32_t GetShowAllItem() const { return m_showAllItem; }
  void SetShowAllItem(int32_t v) { m_showAllItem = v; }

  // Open for the store's reader and writer and for the services.
  uint32_t m_flags = 0;
  int32_t m_musicVolume = 192;
  int32_t m_soundVolume = 192;
  int32_t m_gamma = 8;
  int32_t m_talkSpeed = 1;
  int32_t m_sceneEffect = 1;
  int32_t m_magicEffect = 1;
  int32_t m_mask = 1;
  int32_t m_font = 1;
  int32_t m_movie = 1;
  int32_t m_battleScene = 1;
  int32_t m_battleShadow = 1;
  int32_t m_battleInterlace = 0;
  int32_t m_walk = 1;
  int32_t m_showAllItem = 0;
};

// The game window's settings: null before it is made and after it is gone
// (tests put their own here).
extern CGameSettings* g_gameSettings;
CGameSettings* GetGameSettings();
