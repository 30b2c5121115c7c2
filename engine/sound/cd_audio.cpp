/*
 * Finds the first CD-ROM drive, opens it through the platform's CD backend and keeps its track
 * lengths, then starts and stops tracks by number. cd_open fills the file-level state that the
 * other cd_ functions read, so it comes first; until a device is open they leave the backend
 * alone. The auxiliary and wave-out volume functions share none of that state and ask the system
 * on each call.
 */
#include "engine/sound/cd_audio.h"

#include "engine/platform/audio_volume.h"

namespace {
int32_t g_deviceId = -1;
int g_drive = -1;
int g_trackCount = 0;
// In seconds times 1024, with track 1 at index 0; -1 marks a length not read yet, 0 one that could
// not be read.
int32_t g_trackLength[kCdMaxTracks];
bool g_playing = false;
bool g_lengthsSet = false;

void clear_lengths() {
  for (int32_t& l : g_trackLength) l = -1;
  g_lengthsSet = true;
}
}  // namespace

void cd_open() {
  OsCdBackend* cd = os_cd_backend();
  // A drive found by an earlier call is kept and the search is not repeated.
  if (g_drive < 0) {
    for (int d = 0; d < 26; ++d) {
      if (cd->DriveIsCdrom(d)) {
        g_drive = d;
        break;
      }
    }
    if (g_drive < 0) return;
  }
  clear_lengths();
  char element[3] = {static_cast<char>('A' + g_drive), ':', 0};
  uint32_t id = 0;
  if (cd->Open(element, &id) != OS_MM_OK) return;
  g_deviceId = static_cast<int32_t>(id);
  uint32_t count = 0;
  if (cd->TrackCount(id, &count) == OS_MM_OK) {
    g_trackCount = count > kCdMaxTracks ? kCdMaxTracks : static_cast<int>(count);
    cd->SetTimeFormatTmsf(id);
    for (int t = 1; t <= g_trackCount; ++t) {
      uint32_t msf = 0;
      if (cd->TrackLength(id, static_cast<uint32_t>(t), &msf) == OS_MM_OK) {
        uint32_t minutes = msf & 0xFF, seconds = (msf >> 8) & 0xFF;
        // Minutes sit in the low byte and seconds in the next; the bytes above are dropped. A
        // track of 3:25 gives (3 * 60 + 25) * 1024 = 209920.
        g_trackLength[t - 1] = static_cast<int32_t>((minutes * 60 + seconds) * 1024);
      } else {
        g_trackLength[t - 1] = 0;
      }
    }
  }
  cd->Stop(id);
}

int32_t cd_track_length(int track) {
  if (track < 1 || track > g_trackCount || !g_lengthsSet) return -1;
  return g_trackLength[track - 1];
}

int32_t cd_play(int track) {
  if (g_deviceId >= 0) {
    // The next track's number serves as the end position. The last track has no next one: with 10
    // tracks, track 9 has an end and track 10 plays without.
    bool hasTo = track + 1 <= g_trackCount;
    if (os_cd_backend()->Play(static_cast<uint32_t>(g_deviceId), static_cast<uint32_t>(track),
                              static_cast<uint32_t>(track + 1), hasTo) != OS_MM_OK) {
      return -1;
    }
    g_playing = true;
  }
  return cd_track_length(track);
}

void cd_stop() {
  if (g_deviceId >= 0 && g_playing) {
    os_cd_backend()->Stop(static_cast<uint32_t>(g_deviceId));
    g_playing = false;
  }
}

int32_t cd_device_id() { return g_deviceId; }
int cd_drive() { return g_drive; }
int cd_track_count() { return g_trackCount; }
bool cd_playing() { return g_playing; }

// The first CD or aux-in device decides: when its volume cannot be read the answer is 0, and no
// later device is tried.
uint32_t aux_get_volume() {
  for (uint32_t d = 0, n = os_aux_device_count(); d < n; ++d) {
    uint16_t tech = 0;
    if (os_aux_get_technology(d, &tech) != OS_MM_OK) continue;
    if (tech == OS_AUX_CDAUDIO || tech == OS_AUX_AUXIN) {
      uint32_t v = 0;
      return os_aux_get_volume(d, &v) == OS_MM_OK ? v : 0;
    }
  }
  return 0;
}

void aux_set_volume(uint32_t volume) {
  for (uint32_t d = 0, n = os_aux_device_count(); d < n; ++d) {
    uint16_t tech = 0;
    if (os_aux_get_technology(d, &tech) != OS_MM_OK) continue;
    if (tech == OS_AUX_CDAUDIO || tech == OS_AUX_AUXIN) os_aux_set_volume(d, volume);
  }
}

uint32_t wave_get_volume() {
  for (uint32_t d = 0, n = os_wave_out_count(); d < n; ++d) {
    if (os_wave_out_get_caps(d) != OS_MM_OK) continue;
    uint32_t v = 0;
    return os_wave_out_get_volume(d, &v) == OS_MM_OK ? v : 0;
  }
  return 0;
}

void wave_set_volume(uint32_t volume) {
  for (uint32_t d = 0, n = os_wave_out_count(); d < n; ++d) {
    if (os_wave_out_get_caps(d) == OS_MM_OK) os_wave_out_set_volume(d, volume);
  }
}
