#include "engine/core/basewnd.h"
#include "engine/input/input.h"
#include "engine/sound/cd_audio.h"

namespace {
// The system's auxiliary (CD) and wave-out volumes as they were at start;
// 0 when reading them failed, and a 0 is not set back.
uint32_t g_savedAuxVolume = 0;
uint32_t g_savedWaveVolume = 0;
}  // namespace

void sys_devices_start() {
  mouse_init();
  cd_open();
  g_savedAuxVolume = aux_get_volume();
  g_savedWaveVolume = wave_get_volume();
}

void sys_devices_stop() {
  if (g_savedAuxVolume) aux_set_volume(g_savedAuxVolume);
  if (g_savedWaveVolume) wave_set_volume(g_savedWaveVolume);
}
