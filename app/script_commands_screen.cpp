// Commands of the screen and sound block.
#include <algorithm>

#include "app/game_play_process.h"
#include "app/game_window.h"
#include "app/script_system.h"
#include "engine/display/display.h"
#include "engine/draw_api/draw.h"
#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "engine/sound/sound_list.h"
#include "game/accessors.h"
#include "game/cursor.h"
#include "game/sprite.h"
#include "game/stage.h"
#include "game/world.h"

namespace {
int32_t PlayMusic(const char* name, int32_t fadeSteps) {
  CGameWnd* wnd = GetGameWnd();
  return wnd && wnd->PlayMusic(name, true, fadeSteps) ? 1 : 0;
}

int32_t PlayVoice(const char* name) {
  CGameWnd* wnd = GetGameWnd();
  return wnd && wnd->PlayVoice(name) ? 1 : 0;
}

int32_t PlayMovie(const char* name) {
  CGameWnd* wnd = GetGameWnd();
  return wnd && wnd->PlayMovie(name) ? 1 : 0;
}

// A fade holds the game until it ends: a script's ticks per level are held
// to 0 to 1000, a whole fade of half a minute at most, not years.
int32_t FadeTicks(int32_t ticks) { return std::clamp(ticks, 0, 1000); }

void FadeToBlack(int32_t ticks) { screen_fade_to_black(FadeTicks(ticks)); }
void FadeFromBlack(int32_t ticks) { screen_fade_from_black(FadeTicks(ticks)); }

void ShowBackAndFade(int32_t ticks) {
  uint8_t* back = display_lock_back();
  if (!back) return;
  // The image is read when the frame is presented, while the buffer is
  // still locked. Its rows are display_pitch bytes apart, which may be more
  // than a row's 640 pixels; a pitch too short for a row, or not a whole
  // number of pixels, has no picture to show.
  const int32_t pitch = display_pitch();
  if (pitch >= 640 * 2 && pitch % 2 == 0) {
    draw_image_part(0, 0, 640, 480, 0, 0, pitch / 2, reinterpret_cast<const uint16_t*>(back), 4095);
    screen_present();
  }
  display_unlock_back();
  screen_fade_to_black(FadeTicks(ticks));
}

void PreloadShapes(const char* pattern) { shape_preload(pattern); }

void PlaySoundAt(int32_t object, const char* name, int32_t volume) {
  CSprite* s = ScriptMapSprite(object);
  if (!s) return;
  snd_queue_at_by_name(s->m_x >> 16, s->m_y >> 16, s->m_z >> 16, name, volume);
}

void PlaySound(const char* name, int32_t volume) { snd_queue_by_name(name, volume); }

void ScreenEffect(int32_t kind, int32_t level, int32_t ticks) {
  if (g_gamePlayProcess) g_gamePlayProcess->StartScreenEffect(kind, level, ticks);
}

void HideBackground(int32_t on) {
  CWorld* world = GetWorld();
  if (CStage* stage = world ? world->GetStage() : nullptr) stage->m_backgroundHidden = on == 1 ? 1 : 0;
}

void ShowCursor(int32_t on) {
  if (CCursor* cursor = GetCursor()) cursor->SetVisible(on == 1);
}

int32_t GetSceneEffect() {
  CGameWnd* wnd = GetGameWnd();
  return wnd ? wnd->GetSettings().GetSceneEffect() : 0;
}
}  // namespace

void RegisterScreenCommands() {
  scr_register_native(13, scr_native<&PlayMusic>);
  scr_register_native(14, scr_native<&PlayVoice>);
  scr_register_native(15, scr_native<&PlayMovie>);
  scr_register_native(16, scr_native<&FadeToBlack>);
  scr_register_native(17, scr_native<&FadeFromBlack>);
  scr_register_native(19, scr_native<&ShowBackAndFade>);
  scr_register_native(20, scr_native<&PreloadShapes>);
  scr_register_native(22, scr_native<&PlaySoundAt>);
  scr_register_native(23, scr_native<&PlaySound>);
  scr_register_native(43, scr_native<&ScreenEffect>);
  scr_register_native(61, scr_native<&HideBackground>);
  scr_register_native(62, scr_native<&ShowCursor>);
  scr_register_native(83, scr_native<&GetSceneEffect>);
}
