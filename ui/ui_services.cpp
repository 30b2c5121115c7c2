#include "ui/ui_services.h"

uint32_t CUiServices::CreateScreenSprite(int32_t, int32_t, int32_t, int32_t) { return 0; }
bool CUiServices::ScreenSpriteExists(uint32_t) { return false; }
ShapeRecord* CUiServices::ScreenSpriteImage(uint32_t) { return nullptr; }
void CUiServices::SetScreenSpriteShape(uint32_t, int32_t) {}
void CUiServices::RemoveScreenSprite(uint32_t) {}
int32_t CUiServices::SoundVolume() { return 255; }

namespace {
CUiServices g_defaultServices;
CUiServices* g_services = &g_defaultServices;
}  // namespace

CUiServices* ui_services() { return g_services; }
void ui_set_services(CUiServices* services) { g_services = services ? services : &g_defaultServices; }
