/*
 * Answers the CD and volume calls without a drive or a sound device behind them. CD commands go
 * through a replaceable backend pointer that starts at a built-in object refusing them, while the
 * volume calls read and write two atomic words. Device 0 is the one index accepted; another index,
 * or a null output pointer, gives OS_MM_BADDEVICEID and writes nothing.
 */
#include "engine/platform/audio_volume.h"

#include <atomic>

namespace {
class NoCdDrive : public OsCdBackend {
 public:
  bool DriveIsCdrom(int) override { return false; }
  // Fails without writing the device id, so the caller must check the result before using it.
  int32_t Open(const char*, uint32_t*) override { return OS_MM_BADDEVICEID; }
  int32_t TrackCount(uint32_t, uint32_t*) override { return OS_MM_BADDEVICEID; }
  int32_t SetTimeFormatTmsf(uint32_t) override { return OS_MM_BADDEVICEID; }
  int32_t TrackLength(uint32_t, uint32_t, uint32_t*) override { return OS_MM_BADDEVICEID; }
  int32_t Play(uint32_t, uint32_t, uint32_t, bool) override { return OS_MM_BADDEVICEID; }
  int32_t Stop(uint32_t) override { return OS_MM_BADDEVICEID; }
};

NoCdDrive g_noDrive;
OsCdBackend* g_backend = &g_noDrive;

// 0xFFFFFFFF is 0xFFFF for the left and 0xFFFF for the right channel.
std::atomic<uint32_t> g_auxVolume{0xFFFFFFFFu};
std::atomic<uint32_t> g_waveVolume{0xFFFFFFFFu};
}  // namespace

OsCdBackend* os_cd_backend() { return g_backend; }
// The pointer is kept, not owned: the backend must stay alive while it is installed.
void os_cd_set_backend(OsCdBackend* backend) { g_backend = backend ? backend : &g_noDrive; }

uint32_t os_aux_device_count() { return 1; }

int32_t os_aux_get_technology(uint32_t device, uint16_t* technology) {
  if (device != 0 || !technology) return OS_MM_BADDEVICEID;
  *technology = OS_AUX_CDAUDIO;
  return OS_MM_OK;
}

int32_t os_aux_get_volume(uint32_t device, uint32_t* volume) {
  if (device != 0 || !volume) return OS_MM_BADDEVICEID;
  *volume = g_auxVolume;
  return OS_MM_OK;
}

int32_t os_aux_set_volume(uint32_t device, uint32_t volume) {
  if (device != 0) return OS_MM_BADDEVICEID;
  g_auxVolume = volume;
  return OS_MM_OK;
}

uint32_t os_wave_out_count() { return 1; }

int32_t os_wave_out_get_caps(uint32_t device) { return device == 0 ? OS_MM_OK : OS_MM_BADDEVICEID; }

int32_t os_wave_out_get_volume(uint32_t device, uint32_t* volume) {
  if (device != 0 || !volume) return OS_MM_BADDEVICEID;
  *volume = g_waveVolume;
  return OS_MM_OK;
}

int32_t os_wave_out_set_volume(uint32_t device, uint32_t volume) {
  if (device != 0) return OS_MM_BADDEVICEID;
  g_waveVolume = volume;
  return OS_MM_OK;
}
