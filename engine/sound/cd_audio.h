// The CD audio device and the system volumes, for the engine's device start
// and stop hooks: the start hook opens the device and keeps the auxiliary and
// wave-out volumes; the stop hook sets each kept volume back when it is not 0.
// The device is never closed; it ends with the process.
#pragma once
#include <cstdint>

constexpr int kCdMaxTracks = 64;

void cd_open();
int32_t cd_play(int track);
void cd_stop();
int32_t cd_track_length(int track);

// State, for the hooks' callers and tests.
int32_t cd_device_id();  // -1 while no device is open
int cd_drive();          // 0 for A to 25 for Z; -1 until a drive is found
int cd_track_count();
bool cd_playing();

uint32_t aux_get_volume();
void aux_set_volume(uint32_t volume);
uint32_t wave_get_volume();
void wave_set_volume(uint32_t volume);
