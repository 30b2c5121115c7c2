// The game window and its game-play process as the battle sees them. The
// battle sits below this room, so it reaches both only through this host,
// which asks for the current game window at every call: it never outlives
// the window it speaks for.
#include <cstring>

#include "app/game_play_process.h"
#include "app/game_window.h"
#include "battle/battle.h"
#include "engine/display/display.h"
#include "engine/input/input.h"
#include "game/game_settings.h"

namespace {
class GameWindowBattleHost final : public CBattleHost {
 public:
  CDisplay* GetDisplay() override {
    CGameWnd* w = GetGameWnd();
    return w ? w->GetDisplay() : nullptr;
  }
  OsWindowRec* GetWindowHandle() override {
    CGameWnd* w = GetGameWnd();
    return w ? w->GetHandle() : nullptr;
  }
  bool IsQuitting() override {
    CGameWnd* w = GetGameWnd();
    return !w || w->IsQuitting();
  }
  bool IsActive() override {
    CGameWnd* w = GetGameWnd();
    return !w || w->IsActive();
  }
  // The display's mode, which Alt+Enter changes, not the start-up setting.
  bool IsFullScreen() override {
    CDisplay* d = GetDisplay();
    return d && d->m_fullScreen != 0;
  }
  bool IsCheatMode() override { return Flags() & GW_CHEAT; }
  bool IsDebugMode() override { return Flags() & GW_DEBUG; }
  int32_t GetMagicEffect() override { return Setting(&CGameSettings::GetMagicEffect); }
  int32_t GetBattleInterlace() override { return Setting(&CGameSettings::GetBattleInterlace); }
  int32_t GetBattleShadow() override { return Setting(&CGameSettings::GetBattleShadow); }
  int32_t GetBattleScene() override { return Setting(&CGameSettings::GetBattleScene); }
  // One record an update, as the game-play process takes them; between
  // updates the battle sees what that record gave, so that a recorded fight
  // plays back however often the battle polls.
  void RecordOrPlayBattleInput(bool newUpdate) override {
    CGameWnd* w = GetGameWnd();
    if (!w || !(Flags() & (GW_RECORD_INPUT | GW_PLAY_INPUT))) return;
    if (newUpdate) {
      w->RecordOrPlayInput();
      m_state = *input_state();
      std::memcpy(m_keys, g_keyHeld, sizeof m_keys);
    } else {
      *input_state() = m_state;
      std::memcpy(g_keyHeld, m_keys, sizeof m_keys);
      input_set_mouse_pos(m_state.x, m_state.y);
    }
  }
  void PlayMusic(const char* name, int32_t loop, int32_t fadeSteps) override {
    if (CGameWnd* w = GetGameWnd()) w->PlayMusic(name, loop != 0, fadeSteps);
  }
  void FadeOutMusic(int32_t steps) override {
    if (CGameWnd* w = GetGameWnd()) w->FadeOutMusic(steps);
  }
  void UpdateMusicFade() override {
    if (CGameWnd* w = GetGameWnd()) w->UpdateMusicFade();
  }
  int32_t GetFightArea() override { return g_gamePlayProcess ? g_gamePlayProcess->GetFightScene() : 0; }
  int32_t GetFightMonsterGroup() override {
    return g_gamePlayProcess ? g_gamePlayProcess->GetFightGroup() : 0;
  }
  int32_t GetFightFlags() override { return g_gamePlayProcess ? g_gamePlayProcess->GetFightFlags() : 0; }

 private:
  static uint32_t Flags() {
    CGameSettings* s = GetGameSettings();
    return s ? s->GetFlags() : 0;
  }
  static int32_t Setting(int32_t (CGameSettings::*get)() const) {
    CGameSettings* s = GetGameSettings();
    return s ? (s->*get)() : 0;
  }
  InputState m_state = {};
  uint32_t m_keys[kKeyWords] = {};
};
}  // namespace

CBattleHost* GameBattleHost() {
  static GameWindowBattleHost host;
  return &host;
}
