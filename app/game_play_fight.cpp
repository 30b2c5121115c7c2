// The game-play process's hand-over into battles, and its drawing.
#include <cstdio>
#include <cstring>

#include "app/game_play_process.h"
#include "app/game_window.h"
#include "battle/battle.h"
#include "engine/display/display.h"
#include "engine/draw_api/draw.h"
#include "engine/screen/screen.h"
#include "engine/script/script_sched.h"
#include "engine/shape/shape.h"
#include "engine/sound/sound_list.h"
#include "engine/timing/random.h"
#include "game/accessors.h"
#include "game/process_manager.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "game/tables_world.h"
#include "game/world.h"
#include "ui/menu_manager.h"
#include "ui/window.h"

namespace {
// StepFight counts this down by one per call. The zoom runs until 16 is left, and the fade takes
// the rest.
constexpr int32_t kFightTransition = 92;
constexpr int32_t kFightFadeStart = 16;
constexpr int32_t kStyleFade = 99;
constexpr int32_t kEffectLayer = 4094;
constexpr int32_t kTopLayer = 4095;
constexpr int32_t kScaleStep = 1092;  // about 1/60 of 1.0
constexpr int32_t kNoShade = 32;
// "戰鬥中(場景%d, 敵人%d)......耶勝利......"
constexpr char kVirtualFightText[] =
    "\xbe\xd4\xb0\xab\xa4\xa4(\xb3\xf5\xb4\xba%d, \xbc\xc4\xa4\x48%d)......\xad\x43\xb3\xd3\xa7\x51......";
// "戰鬥"
constexpr char kVirtualFightCaption[] = "\xbe\xd4\xb0\xab";
}  // namespace

// Called twice for each hand-over, at its start and when the fade begins, using the same pixel
// buffer. If there is no usable frame the buffer keeps what it had, which is black the first time
// because it is allocated zeroed.
bool CGamePlayProcess::CaptureFrame() {
  const uint8_t* frame = display_sys_buffer();
  // The system buffer's own pitch: a locked surface's may be wider.
  const int32_t pitch = display_current() ? display_current()->m_sysPitch : 0;
  if (!m_fightPicture) m_fightPicture = new uint16_t[640 * 480]();
  if (frame && pitch >= 640 * 2) {
    for (int32_t row = 0; row < 480; ++row)
      std::memcpy(m_fightPicture + row * 640, frame + static_cast<size_t>(row) * pitch, 640 * 2);
  }
  // The shape of the earlier capture has to go before its pointer is replaced.
  if (m_fightShape) shape_free_built(m_fightShape);
  m_fightShape = shape_from_bitmap(m_fightPicture, 640, 480, 0, 0, 640 * 2);
  return m_fightShape != nullptr;
}

// Only prepares the fight: the battle itself runs in StepFight when the timer has run out. Until
// then the pending mark makes Draw show the captured picture instead of the map.
void CGamePlayProcess::EnterFight(int32_t area, int32_t group, int32_t flags, const char* music) {
  m_fightGroup = group;
  m_fightArea = area;
  m_fightFlags = flags;
  m_fightPending = 1;
  m_areaMusic[0] = 0;
  if (CAreaTable* areas = GetAreaTable()) {
    // A missing area has no music to keep, and nothing is changed.
    if (const char* old = areas->GetMusic(area)) {
      // The music passed in is written into the shared area table, so the old name is kept here
      // for StepFight to put back. A null or empty name leaves the area's own music in place.
      std::snprintf(m_areaMusic, sizeof m_areaMusic, "%s", old);
      if (music && *music) areas->SetMusic(area, music);
    }
  }
  CaptureFrame();
  m_fightTimer = kFightTransition;
  // Style 0 shrinks the picture in both directions, the other one only in height.
  m_fightStyle = static_cast<int32_t>(rand_range(2));
  m_fightX = m_fightY = 0;
  m_fightScaleX = m_fightScaleY = 0x10000;
  snd_play("EnterFight", 255);
  if (CGameWnd* wnd = GetGameWnd()) wnd->FadeOutMusic(64);
}

void CGamePlayProcess::StepFight() {
  --m_fightTimer;
  if (m_fightTimer == kFightFadeStart) {
    // Captured anew so that the fade starts from the screen as the zoom left it.
    CaptureFrame();
    m_fightStyle = kStyleFade;
  }
  if (m_fightTimer > 0) return;
  CGameWnd* wnd = GetGameWnd();
  if (wnd) wnd->FadeOutMusic(0);
  if (!wnd || !(wnd->GetSettings().GetFlags() & GW_VIRTUAL_BATTLES)) {
    // The battle runs to its end inside RunBattle, so the map's scripts are held still around it
    // and the result can be read straight after.
    scr_pause_all(1);
    RunBattle();
    m_fightResult = GetBattleResult();
    scr_pause_all(0);
  } else {
    m_fightFlags = 1;
    rand_range(2);
    // No battle takes place here, and 1 stands for a fight that was not lost.
    m_fightResult = 1;
    char text[160];
    std::snprintf(text, sizeof text, kVirtualFightText, m_fightArea, m_fightGroup);
    wnd->MessageBox(text, kVirtualFightCaption, 0);
  }
  m_fightPending = 0;
  // The shape is released before the pixels it was built from.
  if (m_fightShape) shape_free_built(m_fightShape);
  m_fightShape = nullptr;
  delete[] m_fightPicture;
  m_fightPicture = nullptr;
  if (CAreaTable* areas = GetAreaTable())
    if (areas->GetMusic(m_fightArea)) areas->SetMusic(m_fightArea, m_areaMusic);
  // Result 0 is a defeat. It leads to process 4 unless bit 0 of the flags is set; otherwise the
  // stage's music starts again. The flags are read only now, so SetFightFlags can still change
  // them while a real battle runs.
  if (m_fightResult == 0 && !(m_fightFlags & 1)) {
    if (CProcessManager* pm = GetProcessManager()) pm->SetProcess(4);
  } else if (wnd) {
    wnd->PlayMusic("NULL", true, 0);
    CWorld* world = GetWorld();
    CStage* stage = world ? world->GetStage() : nullptr;
    if (stage) wnd->PlayMusic(stage->m_musicName, true, 40);
  }
}

// The zoom moves on with each drawing, while the fade follows the timer that StepFight counts.
void CGamePlayProcess::DrawFight() {
  if (!m_fightShape) return;
  if (m_fightStyle == kStyleFade) {
    // Goes from 32, which is unshaded, at 16 steps left down to 2 at the last one.
    draw_set_shade_level(m_fightTimer * 2);
    draw_shape(0, 0, m_fightShape, kTopLayer);
    draw_set_shade_level(kNoShade);
    return;
  }
  draw_set_shade_level(5);
  draw_shape_scaled(m_fightX, m_fightY, m_fightShape, 1, m_fightScaleX, m_fightScaleY);
  draw_set_shade_level(kNoShade);
  if (m_fightStyle == 0) {
    // Each step takes about 1/60 off the size, or 10.7 by 8 pixels, and moving by 5 and 4 keeps
    // the picture near the centre.
    m_fightScaleX -= kScaleStep;
    m_fightScaleY -= kScaleStep;
    m_fightX += 5;
    m_fightY += 4;
  } else {
    m_fightScaleY -= kScaleStep;
    m_fightY += 4;
  }
  // 60 steps leave 65536 - 65520 = 16, so the next one would make the scale negative.
  if (m_fightScaleX < 0) m_fightScaleX = 0;
  if (m_fightScaleY < 0) m_fightScaleY = 0;
}

bool CGamePlayProcess::Draw() {
  if (m_effectKind != EFFECT_NONE && m_effectShape)
    draw_shape_alpha(0, 0, m_effectShape, kEffectLayer, 32 - m_effectLevel);
  // While a stage change is on and no fight is pending, neither branch draws, and only the effect,
  // the dialogue and the windows appear.
  if (m_fightPending == 1) {
    DrawFight();
  } else if (m_stageChange == 0) {
    CWorld* world = GetWorld();
    if (CStage* stage = world ? world->GetStage() : nullptr) {
      if (stage->IsLoaded()) {
        // The clip pushed here has to be popped after the stage, or it would also cut off the
        // sprites and menus.
        stage->PushViewClip();
        stage->Draw();
        screen_pop_clip();
      }
    }
    if (CSpriteList* list = GetSpriteList()) list->DrawAll();
    if (CSpriteList* screen = GetUISpriteList()) screen->DrawAll();
    if (CMenuManager* menus = GetMenuManager()) menus->DrawMenus();
  }
  if (m_dialogue) m_dialogue->Draw();
  DrawAllWindows();
  return true;
}
