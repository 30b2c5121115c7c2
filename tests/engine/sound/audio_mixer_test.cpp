/*
 * Plays small buffers through the mixer and compares the output sample by sample with values
 * worked out by hand. The fixture turns on manual mixing, so sound advances only when a test calls
 * mix() for a number of frames, which makes positions and notifications exact. Output is
 * interleaved stereo, so frame i sits at out[2 * i] and out[2 * i + 1]. The last two tests switch
 * manual mixing off to let a device run by itself, and turn it back on at the end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/platform/audio.h"
#include "engine/platform/audio_event.h"
#include "tests/engine/sound/sound_test_util.h"

using namespace soundtest;

namespace {

// Owns the device and the buffers that make() hands out, so a test must not release those itself.
class Mixer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the device is created, in the same order as the tests that run without manual
    // mixing.
    audio_set_manual_mix(true);
    ASSERT_EQ(audio_create_device(&dev_), AUD_OK);
    ASSERT_EQ(dev_->SetCooperativeLevel(nullptr, AUD_LEVEL_PRIORITY), AUD_OK);
  }
  void TearDown() override {
    // Buffers go before the device; a test that fails halfway is cleaned up here too.
    for (AudioBuffer* b : buffers_) b->Release();
    dev_->Release();
  }

  // Creates a buffer and fills it with the raw sample bytes, without a WAV header. Returns null
  // after a recorded failure if creation fails. The default flags allow volume and notifications;
  // pass others to see them refused.
  AudioBuffer* make(const wavmake::WavSpec& s, const std::string& bytes,
                    uint32_t flags = AUD_BUF_CTRLVOLUME | AUD_BUF_CTRLPOSITIONNOTIFY) {
    AudioFormat f{AUD_FORMAT_PCM, s.channels, s.rate, s.rate * wavmake::block_align(s),
                  wavmake::block_align(s), s.bits, 0};
    AudioBufferDesc d{};
    d.size = AUD_BUFFERDESC_SIZE_SHORT;
    d.flags = flags;
    d.bufferBytes = static_cast<uint32_t>(bytes.size());
    d.format = &f;
    AudioBuffer* b = nullptr;
    EXPECT_EQ(dev_->CreateSoundBuffer(&d, &b), AUD_OK);
    if (!b) return nullptr;
    void *p1, *p2;
    uint32_t n1, n2;
    EXPECT_EQ(b->Lock(0, d.bufferBytes, &p1, &n1, &p2, &n2, 0), AUD_OK);
    // A lock from offset 0 over the whole buffer does not wrap, so the first part holds everything
    // and the second needs no copy.
    memcpy(p1, bytes.data(), n1);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), AUD_OK);
    buffers_.push_back(b);
    return b;
  }

  AudioDevice* dev_ = nullptr;
  std::vector<AudioBuffer*> buffers_;
};

// The ramp rises by one per frame from 100, with the right channel 1000 higher. Mono must appear
// equally on both sides. At 44100 Hz every second source frame is taken, so 200 frames last for
// 100 output frames.
TEST_F(Mixer, FormatsConvertToStereo16AtTheOutputRate) {
  // Each case: source format and the frames it gives at the output rate.
  struct Case {
    uint32_t rate;
    uint16_t channels, bits;
  } cases[] = {{22050, 2, 16}, {22050, 1, 16}, {22050, 1, 8}, {22050, 2, 8}, {44100, 2, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels << " ch " << c.bits << " bit");
    auto s = spec(c.rate, c.channels, c.bits);
    std::string bytes = wavmake::make_ramp(s, 200, 100);
    AudioBuffer* b = make(s, bytes);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Play(0), AUD_OK);
    auto out = mix(dev_, 120);
    uint32_t ratio = c.rate / 22050;
    for (uint32_t i = 0; i < 100; ++i) {
      uint32_t src = i * ratio;
      int32_t l, r;
      if (c.bits == 8) {
        // Unsigned 8-bit samples centre on 128 and are widened by 256: frame 0 holds 100, giving
        // (100 - 128) * 256 = -7168. On the right 1100 keeps its low byte 76, giving -13312.
        l = (static_cast<int32_t>((100 + src) & 0xFF) - 128) * 256;
        r = c.channels == 2 ? (static_cast<int32_t>((100 + src + 1000) & 0xFF) - 128) * 256 : l;
      } else {
        l = static_cast<int16_t>(100 + src);
        r = c.channels == 2 ? static_cast<int16_t>(100 + src + 1000) : l;
      }
      ASSERT_EQ(out[2 * i], l) << "frame " << i;
      ASSERT_EQ(out[2 * i + 1], r) << "frame " << i;
    }
    // The 22050 Hz buffers still have 80 frames left after mixing 120; unless stopped they would
    // add to the next case.
    b->Stop();
  }
}

// At half the output rate each source frame spans two output frames, so output 1 is 500, midway
// between 0 and 1000, and output 2 is 1000.
TEST_F(Mixer, LowerRateInterpolatesBetweenFrames) {
  auto s = spec(11025, 1, 16);
  std::string bytes = wavmake::make_ramp(s, 64, 0);
  // The ramp only supplies a string of the right size; its samples are cleared and the first 32
  // replaced.
  for (char& ch : bytes) ch = 0;
  // Samples 0, 1000, 2000, ...: the half steps lie halfway.
  for (int i = 0; i < 32; ++i) {
    int16_t v = static_cast<int16_t>(i * 1000);
    bytes[2 * i] = static_cast<char>(v & 0xFF);
    bytes[2 * i + 1] = static_cast<char>((v >> 8) & 0xFF);
  }
  AudioBuffer* b = make(s, bytes);
  b->Play(0);
  auto out = mix(dev_, 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(out[2 * i], i * 500) << i;
}

TEST_F(Mixer, VoicesAddAndClip) {
  auto s = spec(22050, 1, 16);
  std::string loud;
  for (int i = 0; i < 10; ++i) {
    loud.push_back(static_cast<char>(0x00));
    loud.push_back(static_cast<char>(0x60));  // 0x6000 = 24576
  }
  make(s, loud)->Play(0);
  make(s, loud)->Play(0);
  std::string quiet = wavmake::make_ramp(s, 10, 5);
  // Created but not yet started, so it adds nothing to the first mix.
  AudioBuffer* q = make(s, quiet);
  auto out = mix(dev_, 4);
  // 24576 + 24576 = 49152 exceeds the 16-bit range and is held at 32767 instead of wrapping
  // negative.
  EXPECT_EQ(out[0], 32767);  // two loud voices clip
  q->Play(0);
  // Leaves one loud voice, now at its fifth frame, beside the quiet one at its first, whose value
  // is 5.
  buffers_[0]->Stop();
  out = mix(dev_, 1);
  EXPECT_EQ(out[0], 24576 + 5);
}

TEST_F(Mixer, OnceStopsAtTheEndAndLoopWraps) {
  auto s = spec(22050, 2, 16);
  std::string bytes = wavmake::make_ramp(s, 50, 1);
  AudioBuffer* b = make(s, bytes);
  b->Play(0);
  auto out = mix(dev_, 60);
  uint32_t st = 0;
  b->GetStatus(&st);
  EXPECT_EQ(st & AUD_STATUS_PLAYING, 0u);
  EXPECT_EQ(out[2 * 49], 50);
  EXPECT_EQ(out[2 * 50], 0);  // silence after the end

  // Positions count bytes, and a 16-bit stereo frame takes 4. From frame 40, twenty frames give 41
  // to 50, then 1 to 10, leaving the cursor at frame 10.
  b->SetCurrentPosition(40 * 4);
  b->Play(AUD_PLAY_LOOPING);
  out = mix(dev_, 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(out[2 * i], 1 + (40 + i) % 50) << i;
  b->GetStatus(&st);
  EXPECT_EQ(st, AUD_STATUS_PLAYING | AUD_STATUS_LOOPING);
  uint32_t play = 0;
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 10u * 4);
}

// Volume is in hundredths of a decibel, so the gain is 10^(volume / 2000): -600 gives 20000 *
// 0.5012, about 10024, and -2000 gives a tenth.
TEST_F(Mixer, VolumeScalesByDecibels) {
  struct Case {
    int32_t volume;
    int16_t expect;
  } cases[] = {{0, 20000}, {-600, 10024}, {-2000, 2000}, {-10000, 0}};
  auto s = spec(22050, 1, 16);
  // One little-endian sample of 20000, doubled below to two frames.
  std::string bytes = {static_cast<char>(20000 & 0xFF), static_cast<char>(20000 >> 8)};
  bytes += bytes;
  AudioBuffer* b = make(s, bytes);
  for (const Case& c : cases) {
    ASSERT_EQ(b->SetVolume(c.volume), AUD_OK);
    b->SetCurrentPosition(0);
    b->Play(0);
    auto out = mix(dev_, 1);
    EXPECT_NEAR(out[0], c.expect, 1) << c.volume;
    b->Stop();
  }
  // The accepted range is -10000 to 0: no amplification, and nothing below silence.
  EXPECT_EQ(b->SetVolume(1), AUD_E_INVALIDARG);
  EXPECT_EQ(b->SetVolume(-10001), AUD_E_INVALIDARG);
  AudioBuffer* fixed = make(s, bytes, 0);
  EXPECT_EQ(fixed->SetVolume(-100), AUD_ERR_CONTROLUNAVAIL);
}

TEST_F(Mixer, NotificationsFireWhenTheCursorPassesAndOnStop) {
  auto s = spec(22050, 2, 16);
  AudioBuffer* b = make(s, std::string(400, '\0'));  // 100 frames
  AudioEvent mid, end, stop;
  AudioNotify* n = nullptr;
  ASSERT_EQ(b->QueryNotify(&n), AUD_OK);
  // Offsets name the last byte of a frame. After 49 frames the cursor is at byte 196, short of
  // 199; one more frame takes it to 200 and sets the event.
  AudioNotifyPosition pos[] = {{50 * 4 - 1, &mid}, {100 * 4 - 1, &end}, {AUD_NOTIFY_STOP, &stop}};
  ASSERT_EQ(n->SetNotificationPositions(3, pos), AUD_OK);
  b->Play(AUD_PLAY_LOOPING);
  EXPECT_EQ(n->SetNotificationPositions(3, pos), AUD_ERR_INVALIDCALL);  // not while playing
  mix(dev_, 49);
  EXPECT_FALSE(mid.IsSet());
  mix(dev_, 1);
  EXPECT_TRUE(mid.IsSet());
  EXPECT_FALSE(end.IsSet());
  // Completes the 100 frames; the end event fires although the buffer loops and never stops there.
  mix(dev_, 50);
  EXPECT_TRUE(end.IsSet());
  AudioEvent* evs[] = {&mid, &end, &stop};
  EXPECT_EQ(audio_wait_any(evs, 3), 0);  // lowest first, one signal consumed
  EXPECT_EQ(audio_wait_any(evs, 3), 1);
  // Both signals were consumed by the waits above and stop has not fired, so a zero timeout gives
  // -1.
  EXPECT_EQ(audio_wait_any_for(evs, 3, 0), -1);
  b->Stop();
  EXPECT_TRUE(stop.IsSet());
  n->Release();

  AudioBuffer* plain = make(s, std::string(16, '\0'), AUD_BUF_CTRLVOLUME);
  AudioNotify* none = nullptr;
  EXPECT_EQ(plain->QueryNotify(&none), AUD_E_NOINTERFACE);
}

TEST_F(Mixer, LockHandsOutTwoPartsWhenTheRangeWraps) {
  auto s = spec(22050, 1, 8);
  AudioBuffer* b = make(s, std::string(100, 'a'));
  void *p1, *p2;
  uint32_t n1, n2;
  // Ten bytes remain from offset 90 to the end of the 100, so the other ten come from the start.
  ASSERT_EQ(b->Lock(90, 20, &p1, &n1, &p2, &n2, 0), AUD_OK);
  EXPECT_EQ(n1, 10u);
  EXPECT_EQ(n2, 10u);
  EXPECT_EQ(static_cast<char*>(p1)[0], 'a');
  memset(p1, 0x90, n1);
  memset(p2, 0x70, n2);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), AUD_OK);
  b->SetCurrentPosition(85);
  b->Play(AUD_PLAY_LOOPING);
  auto out = mix(dev_, 20);
  // Playback from 85 meets five old bytes, then ten of 0x90 (16 above the centre), then the 0x70
  // bytes at the start (16 below).
  EXPECT_EQ(out[0], ('a' - 128) * 256);
  EXPECT_EQ(out[2 * 5], 0x10 * 256);
  EXPECT_EQ(out[2 * 15], -0x10 * 256);
  // An offset equal to the size is refused, as is a length one byte greater than the buffer.
  EXPECT_EQ(b->Lock(100, 1, &p1, &n1, &p2, &n2, 0), AUD_E_INVALIDARG);
  EXPECT_EQ(b->Lock(0, 101, &p1, &n1, &p2, &n2, 0), AUD_E_INVALIDARG);
}

TEST_F(Mixer, BadDescriptionsAreRefused) {
  AudioFormat good{AUD_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
  AudioFormat bad[] = {
      {2, 2, 22050, 88200, 4, 16, 0},     // not PCM
      {AUD_FORMAT_PCM, 3, 22050, 0, 6, 16, 0},
      {AUD_FORMAT_PCM, 2, 22050, 0, 4, 12, 0},
      {AUD_FORMAT_PCM, 2, 22050, 0, 2, 16, 0},  // block alignment does not match
      {AUD_FORMAT_PCM, 2, 0, 0, 4, 16, 0},
  };
  AudioBufferDesc d{};
  d.size = AUD_BUFFERDESC_SIZE_SHORT;
  d.bufferBytes = 64;
  AudioBuffer* b = nullptr;
  for (const AudioFormat& f : bad) {
    d.format = &f;
    EXPECT_EQ(dev_->CreateSoundBuffer(&d, &b), AUD_ERR_BADFORMAT);
    EXPECT_EQ(b, nullptr);
  }
  d.format = &good;
  d.bufferBytes = 0;
  EXPECT_EQ(dev_->CreateSoundBuffer(&d, &b), AUD_E_INVALIDARG);
  d.bufferBytes = 64;
  // Neither the short nor the long description size, so it is refused even though the rest is
  // valid.
  d.size = 24;
  EXPECT_EQ(dev_->CreateSoundBuffer(&d, &b), AUD_E_INVALIDARG);
  d.size = AUD_BUFFERDESC_SIZE_LONG;
  ASSERT_EQ(dev_->CreateSoundBuffer(&d, &b), AUD_OK);
  b->Release();
}

TEST(AudioDevice, ADeviceDriverPlaysABufferToItsEndWithoutBlocking) {
  // With the dummy driver (or none at all) the buffer still runs out.
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // headless unless told otherwise
  audio_set_manual_mix(false);
  AudioDevice* dev = nullptr;
  ASSERT_EQ(audio_create_device(&dev), AUD_OK);
  ASSERT_EQ(dev->SetCooperativeLevel(nullptr, AUD_LEVEL_NORMAL), AUD_OK);
  AudioFormat f{AUD_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
  AudioBufferDesc d{};
  d.size = AUD_BUFFERDESC_SIZE_SHORT;
  d.flags = AUD_BUF_CTRLVOLUME;
  d.bufferBytes = 1100;  // 50 ms
  d.format = &f;
  AudioBuffer* b = nullptr;
  ASSERT_EQ(dev->CreateSoundBuffer(&d, &b), AUD_OK);
  ASSERT_EQ(b->Play(0), AUD_OK);
  uint32_t st = AUD_STATUS_PLAYING;
  // Polls for up to about five seconds, far more than the 50 ms of sound, so a slow machine does
  // not fail the test.
  for (int i = 0; i < 500 && (st & AUD_STATUS_PLAYING); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    b->GetStatus(&st);
  }
  EXPECT_EQ(st & AUD_STATUS_PLAYING, 0u);
  // A buffer outliving its device stays a valid object.
  dev->Release();
  EXPECT_EQ(b->Play(0), AUD_OK);
  b->Release();
  // The mode outlives the device, so it is put back for whatever test runs next.
  audio_set_manual_mix(true);
}

// Without a sound device the game says so in one line of its own, whatever
// the libraries below would have printed, and plays on in silence.
TEST(AudioDevice, WithoutASoundDeviceOneLineSaysSoAndPlayGoesOn) {
  const char* old = std::getenv("SDL_AUDIODRIVER");
  // Copied before setenv, which may invalidate the pointer getenv returned; afterwards old only
  // tells whether the variable was set.
  const std::string saved = old ? old : "";
  setenv("SDL_AUDIODRIVER", "no-such-device", 1);
  audio_set_manual_mix(false);
  testing::internal::CaptureStderr();
  AudioDevice* first = nullptr;
  AudioDevice* second = nullptr;
  ASSERT_EQ(audio_create_device(&first), AUD_OK);
  ASSERT_EQ(audio_create_device(&second), AUD_OK);
  const std::string err = testing::internal::GetCapturedStderr();
  // The capture spans both device creations, so an exact match also proves that the second one
  // does not repeat the message.
  EXPECT_EQ(err, "SV: no sound device could be opened; the game runs without sound.\n");
  ASSERT_EQ(first->SetCooperativeLevel(nullptr, AUD_LEVEL_NORMAL), AUD_OK);
  AudioFormat f{AUD_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
  AudioBufferDesc d{};
  d.size = AUD_BUFFERDESC_SIZE_SHORT;
  d.bufferBytes = 1100;
  d.format = &f;
  AudioBuffer* b = nullptr;
  ASSERT_EQ(first->CreateSoundBuffer(&d, &b), AUD_OK);
  EXPECT_EQ(b->Play(0), AUD_OK);
  b->Release();
  second->Release();
  first->Release();
  audio_set_manual_mix(true);
  if (old)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
