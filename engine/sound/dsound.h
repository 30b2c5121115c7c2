// The engine's thin layer over the sound device: one device object for the
// process, static buffers made from WAV images in memory, played once at a
// volume of 0 to 255. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/platform/audio.h"

// The process's one device object; null before ds_init and after ds_shutdown.
// The streams and movie players borrow it and never release it.
extern AudioDevice* g_directSound;

// The output format the primary buffer is set to.
extern const AudioFormat kPrimaryFormat;

int ds_init(void* window);
int ds_shutdown();
// `size` is the image's length: an image whose chunk sizes reach past it is
// refused.
AudioBuffer* ds_create_buffer(const void* image, size_t size);
int ds_fill_buffer(AudioBuffer* buffer, const void* source, uint32_t count);
void ds_release_buffer(AudioBuffer* buffer);
int ds_is_idle(AudioBuffer* buffer);
int ds_play_buffer(AudioBuffer* buffer, int volume);

// Volume 0 to 255 (more counts as 255) in hundredths of a decibel.
int32_t ds_volume_to_db(int volume);
