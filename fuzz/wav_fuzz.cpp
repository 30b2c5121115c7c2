// WAV images, the two ways the game reads them: a sound effect's image in
// memory made into a static buffer (ds_create_buffer, which fills it with
// ds_fill_buffer) and played through the mixer stepped by hand, and a music
// file read by CWaveFile from a byte offset inside a larger file, the way a
// member is streamed straight from its archive.
#include <cstdint>
#include <vector>

#include "engine/platform/audio.h"
#include "engine/sound/dsound.h"
#include "engine/sound/wave_file.h"
#include "fuzz/support/fuzz_env.h"

namespace {

// Odd, so that nothing may lean on the image starting at an aligned place.
constexpr uint32_t kOffset = 37;
constexpr uint32_t kMaxReads = 256;

void buffer_image(const uint8_t* data, size_t size) {
  AudioBuffer* buffer = ds_create_buffer(data, size);
  if (!buffer) return;
  ds_is_idle(buffer);
  ds_play_buffer(buffer, 200);
  int16_t out[2 * 512];
  for (int i = 0; i < 4; ++i) g_directSound->Mix(out, 512);
  ds_is_idle(buffer);
  ds_release_buffer(buffer);
  g_directSound->Mix(out, 64);
}

void stream_at_offset(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(kOffset, 0xCC);
  file.insert(file.end(), data, data + size);
  file.insert(file.end(), 16, 0xDD);  // what follows the member in the archive
  fuzz::put_file("MUSIC\\MUSIC.PAK", file.data(), file.size());
  CWaveFile wave;
  if (wave.Open("music\\music.pak", kOffset) != 0) return;
  wave.Format();
  std::vector<uint8_t> chunk(4093);
  for (int pass = 0; pass < 2; ++pass) {
    uint32_t got = 0;
    for (uint32_t i = 0; i < kMaxReads; ++i) {
      if (wave.Read(static_cast<uint32_t>(chunk.size()), chunk.data(), &got) != 0 || got == 0) break;
    }
    // Looping music starts its data again.
    if (wave.StartDataRead() != 0) break;
  }
  wave.Read(0, chunk.data(), nullptr);
  wave.Close();
  wave.Read(16, chunk.data(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  audio_set_manual_mix(true);
  if (!ds_init(nullptr)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  buffer_image(data, size);
  stream_at_offset(data, size);
  return 0;
}
