// The mixer's cost per second of output with 12 effects and 2 streams at
// mixed rates and formats, beside a plain memcpy of the same output bytes;
// and the main thread's wait in a music change (the fade's last step: stop,
// open the next file, fill its buffer and start it).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/audio.h"
#include "engine/sound/sound_stream.h"
#include "tools/wavmake/wav_writer.h"

namespace {

constexpr uint32_t kChunk = 1024;
constexpr uint32_t kSecond = AUD_OUTPUT_RATE;

AudioBuffer* make_buffer(AudioDevice* dev, uint32_t rate, uint16_t channels, uint16_t bits,
                         uint32_t bytes, int32_t volume) {
  uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  AudioFormat f{AUD_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
  AudioBufferDesc d{};
  d.size = AUD_BUFFERDESC_SIZE_SHORT;
  d.flags = AUD_BUF_CTRLVOLUME;
  d.bufferBytes = bytes;
  d.format = &f;
  AudioBuffer* b = nullptr;
  dev->CreateSoundBuffer(&d, &b);
  void *p1, *p2;
  uint32_t n1, n2;
  b->Lock(0, bytes, &p1, &n1, &p2, &n2, 0);
  for (uint32_t i = 0; i < n1; ++i) static_cast<uint8_t*>(p1)[i] = static_cast<uint8_t>(i * 37);
  b->Unlock(p1, n1, p2, n2);
  b->SetVolume(volume);
  b->Play(AUD_PLAY_LOOPING);
  return b;
}

void BM_Mix12EffectsAnd2Streams(benchmark::State& state) {
  audio_set_manual_mix(true);
  AudioDevice* dev = nullptr;
  audio_create_device(&dev);
  dev->SetCooperativeLevel(nullptr, AUD_LEVEL_PRIORITY);
  std::vector<AudioBuffer*> bufs;
  const uint32_t rates[] = {11025, 22050, 44100};
  for (int i = 0; i < 12; ++i) {
    uint16_t ch = i % 2 ? 2 : 1;
    uint16_t bits = i % 3 ? 16 : 8;
    bufs.push_back(make_buffer(dev, rates[i % 3], ch, bits, 30000, -100 * i));
  }
  bufs.push_back(make_buffer(dev, 22050, 2, 16, 352768, 0));
  bufs.push_back(make_buffer(dev, 44100, 2, 16, 705600, -500));
  std::vector<int16_t> out(kChunk * 2);
  for (auto _ : state) {
    for (uint32_t done = 0; done < kSecond; done += kChunk) {
      dev->Mix(out.data(), std::min(kChunk, kSecond - done));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("per second of output");
  for (AudioBuffer* b : bufs) b->Release();
  dev->Release();
}
BENCHMARK(BM_Mix12EffectsAnd2Streams)->Unit(benchmark::kMicrosecond);

// Reference: copying the same output bytes in the same pieces.
void BM_MemcpyReference(benchmark::State& state) {
  std::vector<int16_t> src(kChunk * 2, 7), out(kChunk * 2);
  for (auto _ : state) {
    for (uint32_t done = 0; done < kSecond; done += kChunk) {
      std::memcpy(out.data(), src.data(), std::min(kChunk, kSecond - done) * 4);
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("memcpy of the same bytes");
}
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMicrosecond);

void BM_MusicChangeMainThreadWait(benchmark::State& state) {
  audio_set_manual_mix(true);
  AudioDevice* dev = nullptr;
  audio_create_device(&dev);
  dev->SetCooperativeLevel(nullptr, AUD_LEVEL_PRIORITY);
  auto dir = std::filesystem::temp_directory_path() / "sv_bench_music";
  std::filesystem::create_directories(dir);
  wavmake::WavSpec s;
  std::string tracks[2];
  for (int i = 0; i < 2; ++i) {
    tracks[i] = (dir / ("track" + std::to_string(i) + ".wav")).string();
    wavmake::write_file(tracks[i], wavmake::build_wav(s, wavmake::make_tone(s, 22050 * 20, 220.0 * (i + 1), 0.4)));
  }
  {
    CSoundStream music;
    music.Play(dev, tracks[0].c_str(), 0, true, 1);
    int next = 1;
    for (auto _ : state) {
      // Play queues the next file behind a one-step fade; the step opens it.
      music.Play(dev, tracks[next].c_str(), 0, true, 1);
      music.UpdateFade();
      next ^= 1;
    }
  }
  std::filesystem::remove_all(dir);
  dev->Release();
}
BENCHMARK(BM_MusicChangeMainThreadWait)->Unit(benchmark::kMillisecond);

}  // namespace
