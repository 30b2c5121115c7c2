// The multimedia services the CD module asks for: the CD audio device and the
// system's auxiliary and wave-out volumes. There is no CD drive here: the
// system backend reports none. The volumes are values this layer keeps, one
// auxiliary device (CD audio) and one wave-out device, full volume at start.
// A volume holds the left channel in its low 16 bits, the right in its high.
#pragma once
#include <cstdint>

constexpr int32_t OS_MM_OK = 0;
constexpr int32_t OS_MM_ERROR = 1;
constexpr int32_t OS_MM_BADDEVICEID = 2;

// Auxiliary device technologies.
constexpr uint16_t OS_AUX_CDAUDIO = 1;
constexpr uint16_t OS_AUX_AUXIN = 2;

// The CD audio commands the engine sends (0 success, else a failure code).
class OsCdBackend {
 public:
  virtual ~OsCdBackend() = default;
  // drive 0 for A to 25 for Z.
  virtual bool DriveIsCdrom(int drive) = 0;
  virtual int32_t Open(const char* element, uint32_t* deviceId) = 0;
  virtual int32_t TrackCount(uint32_t deviceId, uint32_t* count) = 0;
  virtual int32_t SetTimeFormatTmsf(uint32_t deviceId) = 0;
  // Minutes in the lowest byte, seconds in the next, frames in the third.
  virtual int32_t TrackLength(uint32_t deviceId, uint32_t track, uint32_t* msf) = 0;
  // From the start of track `from` to the start of `to` (the end of the disc
  // when hasTo is false).
  virtual int32_t Play(uint32_t deviceId, uint32_t from, uint32_t to, bool hasTo) = 0;
  virtual int32_t Stop(uint32_t deviceId) = 0;
};

// The backend in use: the system's (no drive) unless a test installed one.
OsCdBackend* os_cd_backend();
void os_cd_set_backend(OsCdBackend* backend);  // null restores the system's

uint32_t os_aux_device_count();
int32_t os_aux_get_technology(uint32_t device, uint16_t* technology);
int32_t os_aux_get_volume(uint32_t device, uint32_t* volume);
int32_t os_aux_set_volume(uint32_t device, uint32_t volume);

uint32_t os_wave_out_count();
int32_t os_wave_out_get_caps(uint32_t device);
int32_t os_wave_out_get_volume(uint32_t device, uint32_t* volume);
int32_t os_wave_out_set_volume(uint32_t device, uint32_t volume);
