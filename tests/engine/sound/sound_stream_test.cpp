#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/core/error.h"
#include "engine/platform/clock.h"
#include "engine/sound/sound_stream.h"
#include "tests/engine/sound/sound_test_util.h"
#include "tests/support/temp_dir.h"

using namespace soundtest;

namespace {

constexpr uint32_t kSegFrames = 5512;  // a quarter second of 22050 Hz stereo 16-bit
constexpr uint32_t kSeg = kSegFrames * 4;

class Stream : public ::testing::Test {
 protected:
  void SetUp() override {
    g_engineError = {};
    os_clock_set_manual(true);
    audio_set_manual_mix(true);
    ASSERT_EQ(audio_create_device(&dev_), AUD_OK);
    ASSERT_EQ(dev_->SetCooperativeLevel(nullptr, AUD_LEVEL_PRIORITY), AUD_OK);
  }
  void TearDown() override {
    delete stream_;
    dev_->Release();
    os_clock_set_manual(false);
  }

  std::string file(const std::string& name, const std::string& samples,
                   wavmake::WavSpec s = spec(22050, 2, 16)) {
    dir_.write(name, wavmake::build_wav(s, samples));
    return dir_.file(name);
  }

  // Mixes one segment and waits for the worker's refill that it causes.
  std::vector<int16_t> step() {
    bool wasPlaying = stream_->IsPlaying();
    uint32_t before = stream_->RefillCount();
    auto out = mix(dev_, kSegFrames);
    if (wasPlaying) {
      for (int i = 0; i < 5000 && stream_->RefillCount() == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_GT(stream_->RefillCount(), before) << "the worker did not refill";
    }
    return out;
  }
  std::vector<int16_t> steps(int n) {
    std::vector<int16_t> all;
    for (int i = 0; i < n; ++i) {
      auto o = step();
      all.insert(all.end(), o.begin(), o.end());
    }
    return all;
  }
  int32_t bufferVolume() {
    int32_t v = 1;
    stream_->Buffer()->GetVolume(&v);
    return v;
  }

  AudioDevice* dev_ = nullptr;
  CSoundStream* stream_ = new CSoundStream;
  TempDir dir_;
};

TEST_F(Stream, SegmentsAreAQuarterSecondOfWholeFrames) {
  struct Case {
    uint32_t rate;
    uint16_t channels, bits;
    uint32_t segment;
  } cases[] = {{22050, 2, 16, 22048}, {22050, 1, 8, 5512}, {11025, 2, 16, 11024}, {44100, 1, 16, 22050}};
  for (const Case& c : cases) {
    auto s = spec(c.rate, c.channels, c.bits);
    ASSERT_TRUE(stream_->Open(dev_, file("f.wav", wavmake::make_ramp(s, 100), s).c_str(), 0, false));
    EXPECT_EQ(stream_->SegmentSize(), c.segment);
    EXPECT_EQ(stream_->BufferSize(), c.segment * 16);
  }
}

TEST_F(Stream, AFileOfWholeSegmentsStopsExactlyAtItsEnd) {
  std::string samples = wavmake::make_ramp(spec(22050, 2, 16), 3 * kSegFrames, 1);
  ASSERT_TRUE(stream_->Open(dev_, file("m.wav", samples).c_str(), 0, false));
  stream_->Start();
  auto out = steps(3);
  EXPECT_EQ(out, as_s16(samples));
  EXPECT_FALSE(stream_->IsPlaying());
  EXPECT_TRUE(all_zero(mix(dev_, 100)));
}

TEST_F(Stream, AVoiceLineIsHeardToItsLastSample) {
  // One segment and a little more: the tail lies in the second segment.
  std::string samples = wavmake::make_ramp(spec(22050, 2, 16), kSegFrames + 25, 1);
  ASSERT_TRUE(stream_->Open(dev_, file("v.wav", samples).c_str(), 0, false));
  stream_->Start();
  auto out = step();
  EXPECT_TRUE(stream_->IsPlaying());
  auto more = step();
  out.insert(out.end(), more.begin(), more.end());
  std::vector<int16_t> want = as_s16(samples);
  ASSERT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
  EXPECT_TRUE(all_zero(std::vector<int16_t>(out.begin() + want.size(), out.end())));
  EXPECT_FALSE(stream_->IsPlaying());
}

TEST_F(Stream, ALoopingRampIsContinuousAcrossTheWrapAndTheBufferEnd) {
  const uint32_t frames = kSegFrames + kSegFrames / 2 + 7;
  std::string samples = wavmake::make_ramp(spec(22050, 2, 16), frames, 1);
  std::vector<int16_t> want = as_s16(samples);
  ASSERT_TRUE(stream_->Open(dev_, file("loop.wav", samples).c_str(), 0, true));
  stream_->Start();
  auto out = steps(18);  // past the end of the 16-segment buffer
  ASSERT_EQ(out.size(), 18u * kSegFrames * 2);
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i], want[i % want.size()]) << "sample " << i;
  }
  EXPECT_TRUE(stream_->IsPlaying());
}

TEST_F(Stream, AFadeOutRunsItsStepsAndTheQueuedFileFadesIn) {
  std::string a = wavmake::make_tone(spec(22050, 2, 16), 8 * kSegFrames, 300, 0.5);
  std::string b = wavmake::make_tone(spec(22050, 2, 16), 8 * kSegFrames, 500, 0.5);
  std::string c = wavmake::make_ramp(spec(22050, 2, 16), 8 * kSegFrames);
  // Nothing plays: the file starts at once at the stored volume.
  EXPECT_FALSE(stream_->Play(dev_, file("a.wav", a).c_str(), 0, true, 4));
  ASSERT_TRUE(stream_->IsPlaying());
  EXPECT_EQ(bufferVolume(), 0);
  AudioBuffer* first = stream_->Buffer();

  EXPECT_TRUE(stream_->Play(dev_, file("b.wav", b).c_str(), 0, false, 4));
  stream_->UpdateFade();
  EXPECT_EQ(bufferVolume(), CSoundStream::VolumeToDb(255 * 3 / 4));
  // A second request replaces the queued file and keeps the running fade.
  EXPECT_TRUE(stream_->Play(dev_, file("c.wav", c).c_str(), 0, false, 2));
  std::vector<int32_t> vols;
  for (int i = 0; i < 2; ++i) {
    stream_->UpdateFade();
    vols.push_back(bufferVolume());
  }
  EXPECT_EQ(vols, (std::vector<int32_t>{CSoundStream::VolumeToDb(127), CSoundStream::VolumeToDb(63)}));
  stream_->UpdateFade();  // the last step: the next file opens and starts
  EXPECT_NE(stream_->Buffer(), first);
  EXPECT_EQ(stream_->FadeFlags(), kFadeIn);
  EXPECT_EQ(bufferVolume(), 0);  // Start plays its first frame at full volume
  stream_->UpdateFade();
  EXPECT_EQ(bufferVolume(), CSoundStream::VolumeToDb(127));
  stream_->UpdateFade();
  EXPECT_EQ(bufferVolume(), 0);
  EXPECT_EQ(stream_->FadeFlags(), 0);
  // The file playing now is the one asked for last.
  auto out = mix(dev_, 10);
  std::vector<int16_t> want = as_s16(c);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), want.begin()));
}

TEST_F(Stream, FadesWithoutStepsNeverEnd) {
  std::string a = wavmake::make_tone(spec(22050, 2, 16), 2 * kSegFrames, 300, 0.5);
  stream_->SetVolume(200);
  ASSERT_FALSE(stream_->Play(dev_, file("a.wav", a).c_str(), 0, true, 0));
  EXPECT_TRUE(stream_->Play(dev_, file("b.wav", a).c_str(), 0, true, 0));
  for (int i = 0; i < 5; ++i) stream_->UpdateFade();
  EXPECT_EQ(bufferVolume(), CSoundStream::VolumeToDb(200));
  EXPECT_EQ(stream_->FadeFlags(), kFadeOut | kFadeNextQueued);
  stream_->Stop();
  EXPECT_EQ(stream_->FadeFlags(), 0);

  stream_->FadeIn(0);
  stream_->UpdateFade();
  EXPECT_EQ(stream_->FadeFlags(), kFadeIn);
}

TEST_F(Stream, VolumeCurve) {
  struct Case {
    int volume;
    int32_t db;
  } cases[] = {{300, 0}, {256, 0}, {255, 0}, {128, -1016}, {1, -2032}, {0, -10000}, {-3, -10000}};
  for (const Case& c : cases) EXPECT_EQ(CSoundStream::VolumeToDb(c.volume), c.db) << c.volume;
  std::string a = wavmake::make_tone(spec(22050, 2, 16), kSegFrames, 300, 0.5);
  ASSERT_TRUE(stream_->Open(dev_, file("a.wav", a).c_str(), 0, false));
  stream_->SetVolume(300);
  EXPECT_EQ(bufferVolume(), 0);
  stream_->SetVolume(0);
  EXPECT_EQ(bufferVolume(), -10000);
}

TEST_F(Stream, PauseAndResumeContinueFromTheSamePlace) {
  std::string samples = wavmake::make_ramp(spec(22050, 2, 16), 20 * kSegFrames, 1);
  std::vector<int16_t> want = as_s16(samples);
  ASSERT_TRUE(stream_->Open(dev_, file("m.wav", samples).c_str(), 0, true));
  stream_->Resume();  // without a pause: nothing
  EXPECT_FALSE(stream_->IsPlaying());
  stream_->Start();
  auto out = steps(2);
  stream_->Pause();
  EXPECT_FALSE(stream_->IsPlaying());
  EXPECT_TRUE(all_zero(mix(dev_, 1000)));
  stream_->Resume();
  EXPECT_FALSE(stream_->Paused());
  auto more = steps(2);
  out.insert(out.end(), more.begin(), more.end());
  ASSERT_TRUE(std::equal(out.begin(), out.end(), want.begin()));
}

TEST_F(Stream, StoppingAndDestroyingNeverHang) {
  std::string shortVoice = wavmake::make_ramp(spec(22050, 2, 16), 100, 1);
  std::string music = wavmake::make_ramp(spec(22050, 2, 16), 20 * kSegFrames, 1);
  // A file that ended by itself leaves its worker waiting: reopening, a
  // restart and the destructor all end it.
  ASSERT_TRUE(stream_->Open(dev_, file("v.wav", shortVoice).c_str(), 0, false));
  stream_->Start();
  step();
  EXPECT_FALSE(stream_->IsPlaying());
  stream_->Start();
  EXPECT_TRUE(stream_->IsPlaying());
  step();
  ASSERT_TRUE(stream_->Open(dev_, file("m.wav", music).c_str(), 0, true));
  stream_->Start();
  step();
  stream_->Stop();
  EXPECT_FALSE(stream_->IsPlaying());
  stream_->Start();  // a stopped file replays from its beginning
  EXPECT_EQ(mix(dev_, 1)[0], 1);
  delete stream_;  // while playing
  stream_ = new CSoundStream;
  ASSERT_TRUE(stream_->Open(dev_, file("v2.wav", shortVoice).c_str(), 0, false));
  stream_->Start();
  step();
  delete stream_;  // while its worker waits after the end
  stream_ = nullptr;
}

TEST_F(Stream, FilesThatCannotPlayAreRefused) {
  // Missing file: the reader's error; Play then plays nothing.
  EXPECT_FALSE(stream_->Play(dev_, dir_.file("none.wav").c_str(), 0, true, 4));
  EXPECT_FALSE(stream_->IsPlaying());
  EXPECT_EQ(g_engineError.code, ERR_FILE_OPEN);
  EXPECT_EQ(g_engineError.module, ERR_MODULE_STREAM);

  // A looping file without data would never fill its buffer.
  g_engineError = {};
  EXPECT_FALSE(stream_->Open(dev_, file("empty.wav", "").c_str(), 0, true));
  EXPECT_EQ(g_engineError.code, ERR_BAD_DATA);
  ASSERT_TRUE(stream_->Open(dev_, file("empty.wav", "").c_str(), 0, false));
  stream_->Start();
  step();
  EXPECT_FALSE(stream_->IsPlaying());

  // A format the device cannot play: the buffer's creation fails.
  g_engineError = {};
  auto s = spec(22050, 2, 16);
  s.formatTag = 3;
  s.fmtSize = 18;
  EXPECT_FALSE(stream_->Open(dev_, file("float.wav", std::string(64, '\0'), s).c_str(), 0, false));
  EXPECT_EQ(g_engineError.flag, 0);
  EXPECT_EQ(g_engineError.code, AUD_ERR_BADFORMAT);
  EXPECT_EQ(g_engineError.line, 1452);
  // A failed open leaves nothing for Start to replay.
  stream_->Start();
  EXPECT_FALSE(stream_->IsPlaying());
}

TEST_F(Stream, AWorkerErrorReachesTheRecordOnTheMainThread) {
  auto s = spec(22050, 2, 16);
  s.dataSizeField = 20 * kSeg;  // more than the file holds
  std::string samples = wavmake::make_ramp(s, 17 * kSegFrames, 1);
  ASSERT_TRUE(stream_->Open(dev_, file("cut.wav", samples, s).c_str(), 0, false));
  stream_->Start();
  step();  // reads the 17th segment
  EXPECT_EQ(g_engineError.code, 0);
  step();  // the read fails on the worker
  EXPECT_EQ(g_engineError.code, 0);  // parked until the main thread comes
  stream_->UpdateFade();
  EXPECT_EQ(g_engineError.code, ERR_READ);
  EXPECT_EQ(g_engineError.line, 2038);
  EXPECT_EQ(g_engineError.module, ERR_MODULE_STREAM);
  // The data it had still plays to the end, then the stream stops.
  auto out = steps(15);
  EXPECT_FALSE(stream_->IsPlaying());
  std::vector<int16_t> want = as_s16(samples);
  EXPECT_EQ(out[(15 * kSegFrames - 1) * 2], want[(17 * kSegFrames - 1) * 2]);
}

TEST(StreamOnADevice, AVoicePlaysToItsEndWithoutBlocking) {
  // With the dummy driver (or no device at all) the stream still advances.
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // headless unless told otherwise
  audio_set_manual_mix(false);
  AudioDevice* dev = nullptr;
  ASSERT_EQ(audio_create_device(&dev), AUD_OK);
  dev->SetCooperativeLevel(nullptr, AUD_LEVEL_PRIORITY);
  TempDir dir;
  auto s = spec(22050, 2, 16);
  dir.write("v.wav", wavmake::build_wav(s, wavmake::make_tone(s, 2205, 440, 0.3)));
  {
    CSoundStream voice;
    ASSERT_TRUE(voice.Open(dev, dir.file("v.wav").c_str(), 0, false));
    voice.Start();
    for (int i = 0; i < 1000 && voice.IsPlaying(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(voice.IsPlaying());
    voice.Play(dev, dir.file("v.wav").c_str(), 0, true, 10);
    EXPECT_TRUE(voice.IsPlaying());
  }
  dev->Release();
  audio_set_manual_mix(true);
}

}  // namespace
