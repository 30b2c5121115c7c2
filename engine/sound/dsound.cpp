/*
 * Opens the sound device, sets the primary buffer's format and leaves it looping, then makes,
 * fills and plays static buffers from WAV images. ds_create_buffer gives null until ds_init has
 * created g_directSound; it reads the header fields and passes the samples on to ds_fill_buffer.
 * The caller owns the buffer it gets and hands it back through ds_release_buffer.
 */
#include "engine/sound/dsound.h"

#include <cstring>

AudioDevice* g_directSound = nullptr;

const AudioFormat kPrimaryFormat = {AUD_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};

namespace {
uint32_t rd32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

// Volumes 1 to 255 lie on a straight line, 10 hundredths of a decibel apart: 255 gives 0, 128
// gives (640 - 1275) * 2 = -1270 and 1 gives -2540. Volume 0 is handled apart because the line
// would put it at -2550, which can still be heard.
int32_t ds_volume_to_db(int volume) {
  if (volume == 0) return AUD_VOLUME_MIN;
  int v = volume < 255 ? volume : 255;
  int32_t db = (v * 5 - 1275) * 2;
  // A negative volume would fall below the device's range; it is silence.
  return db < AUD_VOLUME_MIN ? AUD_VOLUME_MIN : db;
}

int ds_init(void* window) {
  if (audio_create_device(&g_directSound) != AUD_OK) {
    g_directSound = nullptr;
    return 0;
  }
  // The normal level is tried only when the priority level is refused; the device is given up when
  // both are.
  if (g_directSound->SetCooperativeLevel(window, AUD_LEVEL_PRIORITY) != AUD_OK &&
      g_directSound->SetCooperativeLevel(window, AUD_LEVEL_NORMAL) != AUD_OK) {
    ds_shutdown();
    return 0;
  }
  AudioBufferDesc desc{};
  desc.size = AUD_BUFFERDESC_SIZE_SHORT;
  desc.flags = AUD_BUF_PRIMARY;
  AudioBuffer* primary = nullptr;
  if (g_directSound->CreateSoundBuffer(&desc, &primary) != AUD_OK) return 0;
  primary->Stop();
  primary->SetFormat(&kPrimaryFormat);
  primary->Play(AUD_PLAY_LOOPING);
  primary->Release();
  return 1;
}

int ds_shutdown() {
  if (g_directSound) {
    g_directSound->Release();
    // Clearing the pointer lets a repeated call pass without a second release.
    g_directSound = nullptr;
  }
  return 1;
}

AudioBuffer* ds_create_buffer(const void* image, size_t size) {
  if (!g_directSound || !image) return nullptr;
  const auto* p = static_cast<const uint8_t*>(image);
  // The canonical layout at fixed places; the tags are not tested, but every
  // size read must keep the reads inside the image.
  if (size < 20) return nullptr;
  uint32_t fmtSize = rd32(p + 16);
  // The sums are written as subtractions from size so that a huge fmtSize cannot wrap around. The
  // last test leaves room for the 8 bytes of the data chunk's tag and length.
  if (fmtSize < 16 || fmtSize > size - 20 || size - 20 - fmtSize < 8) return nullptr;
  const uint8_t* f = p + 20;
  // With a format chunk of 16 bytes the data length is at byte 40 and the samples start at byte
  // 44.
  uint32_t dataSize = rd32(p + 24 + fmtSize);
  if (dataSize > size - 28 - fmtSize) return nullptr;

  AudioFormat format{};
  format.formatTag = rd16(f);
  format.channels = rd16(f + 2);
  format.samplesPerSec = rd32(f + 4);
  format.avgBytesPerSec = rd32(f + 8);
  format.blockAlign = rd16(f + 12);
  format.bitsPerSample = rd16(f + 14);
  format.extraSize = fmtSize >= 18 ? rd16(f + 16) : 0;

  AudioBufferDesc desc{};
  desc.size = AUD_BUFFERDESC_SIZE_SHORT;
  desc.flags = AUD_BUF_STATIC | AUD_BUF_CTRLVOLUME | AUD_BUF_GETCURRENTPOSITION2;
  desc.bufferBytes = dataSize;
  desc.format = &format;
  AudioBuffer* buffer = nullptr;
  if (g_directSound->CreateSoundBuffer(&desc, &buffer) != AUD_OK) return nullptr;
  if (!ds_fill_buffer(buffer, p + 28 + fmtSize, dataSize)) {
    buffer->Release();
    return nullptr;
  }
  return buffer;
}

// Copies count bytes to the start of the buffer; source must hold that many. Lock may hand the
// range out in two pieces, and the second pointer is null when one piece covers it. A lost buffer
// is restored and locked once more before giving up with 0.
int ds_fill_buffer(AudioBuffer* buffer, const void* source, uint32_t count) {
  if (!buffer || !source) return 0;
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  int32_t hr = buffer->Lock(0, count, &p1, &n1, &p2, &n2, 0);
  if (hr == AUD_ERR_BUFFERLOST) {
    buffer->Restore();
    hr = buffer->Lock(0, count, &p1, &n1, &p2, &n2, 0);
  }
  if (hr != AUD_OK) return 0;
  const auto* src = static_cast<const uint8_t*>(source);
  std::memcpy(p1, src, n1);
  if (p2) std::memcpy(p2, src + n1, n2);
  buffer->Unlock(p1, n1, p2, n2);
  return 1;
}

void ds_release_buffer(AudioBuffer* buffer) {
  if (buffer) buffer->Release();
}

// A null buffer or a failed status query also gives 0, so 0 does not prove that a sound is
// playing.
int ds_is_idle(AudioBuffer* buffer) {
  if (!buffer) return 0;
  uint32_t status = 0;
  if (buffer->GetStatus(&status) != AUD_OK) return 0;
  return (status & (AUD_STATUS_PLAYING | AUD_STATUS_LOOPING)) ? 0 : 1;
}

// Rewinds first, so a buffer that is still playing starts over. Gives 1 when started, -1 when the
// buffer was lost and 0 on other failures.
int ds_play_buffer(AudioBuffer* buffer, int volume) {
  if (!buffer) return 0;
  buffer->SetVolume(ds_volume_to_db(volume));
  buffer->SetCurrentPosition(0);
  int32_t hr = buffer->Play(0);
  if (hr == AUD_OK) return 1;
  return hr == AUD_ERR_BUFFERLOST ? -1 : 0;
}
