#include "engine/core/basewnd.h"

namespace {
// The system's auxiliary (CD) and wave-out volumes as they were at start;
// 0 when reading them failed, and a 0 is not set back.
uint32_t g_savedAuxVolume = 0;
uint32_t g_savedWaveVolume = 0;
}  // namespace

void sys_devices_start() {
  // Wired when the input module lands: mouse_init().
  // Wired when the CD audio module lands: cd_open(), then
  //   g_savedAuxVolume = aux_get_volume(); g_savedWaveVolume = wave_get_volume();
}

void sys_devices_stop() {
  // Wired when the CD audio module lands:
  //   if (g_savedAuxVolume) aux_set_volume(g_savedAuxVolume);
  //   if (g_savedWaveVolume) wave_set_volume(g_savedWaveVolume);
  (void)g_savedAuxVolume;
  (void)g_savedWaveVolume;
}
