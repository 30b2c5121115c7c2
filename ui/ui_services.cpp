#include "ui/ui_services.h"

#include "engine/script/script_sched.h"
#include "engine/sound/sound_list.h"

uint32_t CUiServices::CreateScreenSprite(int32_t, int32_t, int32_t, int32_t) { return 0; }
bool CUiServices::ScreenSpriteExists(uint32_t) { return false; }
ShapeRecord* CUiServices::ScreenSpriteImage(uint32_t) { return nullptr; }
void CUiServices::SetScreenSpriteShape(uint32_t, int32_t) {}
void CUiServices::RemoveScreenSprite(uint32_t) {}
int32_t CUiServices::SoundVolume() { return 255; }
void CUiServices::PlaySound(int32_t index) { snd_play_index(index, SoundVolume()); }
int32_t CUiServices::CallScript(int32_t owner, const char* name, std::initializer_list<int32_t> args) {
  return scr_call_by_name(owner, name, args);
}

namespace {
CUiServices g_defaultServices;
CUiServices* g_services = &g_defaultServices;
}  // namespace

CUiServices* ui_services() { return g_services; }
void ui_set_services(CUiServices* services) { g_services = services ? services : &g_defaultServices; }
