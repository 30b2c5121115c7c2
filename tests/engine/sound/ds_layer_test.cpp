/*
 * Checks the layer that turns WAV images into buffers and plays them on the shared device
 * g_directSound. The fixture opens that device with ds_init under manual mixing and closes it
 * after each test, so a test creates a buffer, plays it and mixes from g_directSound to see the
 * exact samples. The last test runs without the fixture and needs the device pointer to be null.
 */
#include <gtest/gtest.h>

#include "engine/sound/dsound.h"
#include "tests/engine/sound/sound_test_util.h"

using namespace soundtest;

namespace {

class DsLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    audio_set_manual_mix(true);
    ASSERT_EQ(ds_init(nullptr), 1);
  }
  void TearDown() override { ds_shutdown(); }
  AudioBuffer* create(const std::string& image) {
    return ds_create_buffer(image.data(), image.size());
  }
};

// Volume 255 means no attenuation and the rate equals the output rate, so the samples must come
// through unchanged. The 100 extra frames must be silent, and the buffer idle again once they are
// mixed.
TEST_F(DsLayer, AWavFromOurWriterPlaysBackBitExactAtFullVolume) {
  auto s = spec(22050, 2, 16);
  std::string samples = wavmake::make_tone(s, 3000, 440.0, 0.9);
  AudioBuffer* b = create(wavmake::build_wav(s, samples));
  ASSERT_TRUE(b);
  EXPECT_EQ(ds_is_idle(b), 1);
  ASSERT_EQ(ds_play_buffer(b, 255), 1);
  EXPECT_EQ(ds_is_idle(b), 0);
  auto out = mix(g_directSound, 3100);
  std::vector<int16_t> want = as_s16(samples);
  ASSERT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
  EXPECT_TRUE(all_zero(std::vector<int16_t>(out.begin() + want.size(), out.end())));
  EXPECT_EQ(ds_is_idle(b), 1);
  ds_release_buffer(b);
}

// The result is volume * 10 - 2550, held between -10000 and 0: 128 gives -1270, 300 would give 450
// and becomes 0. Volume 0 is a case of its own, silence instead of -2550.
TEST_F(DsLayer, VolumeMapsToHundredthsOfADecibel) {
  struct Case {
    int volume;
    int32_t db;
  } cases[] = {{0, -10000}, {1, -2540}, {128, -1270}, {254, -10}, {255, 0}, {300, 0}, {-7, -2620}, {-1000, -10000}};
  auto s = spec(22050, 1, 8);
  AudioBuffer* b = create(wavmake::build_wav(s, std::string(64, '\x80')));
  ASSERT_TRUE(b);
  for (const Case& c : cases) {
    EXPECT_EQ(ds_volume_to_db(c.volume), c.db) << c.volume;
    ASSERT_EQ(ds_play_buffer(b, c.volume), 1);
    // Starts at a value no buffer volume can have, so a GetVolume that writes nothing is noticed.
    int32_t got = 1;
    b->GetVolume(&got);
    EXPECT_EQ(got, c.db) << c.volume;
  }
  ds_release_buffer(b);
}

TEST_F(DsLayer, PlayingAPlayingBufferRestartsIt) {
  auto s = spec(22050, 1, 16);
  std::string samples = wavmake::make_ramp(s, 100, 1);
  AudioBuffer* b = create(wavmake::build_wav(s, samples));
  ASSERT_EQ(ds_play_buffer(b, 255), 1);
  auto out = mix(g_directSound, 30);
  EXPECT_EQ(out[2 * 29], 30);
  // Frame 30 would come next with value 31; hearing 1 shows that the cursor went back to the
  // start.
  ASSERT_EQ(ds_play_buffer(b, 255), 1);
  out = mix(g_directSound, 2);
  EXPECT_EQ(out[0], 1);
  ds_release_buffer(b);
}

TEST_F(DsLayer, ImagesAreReadAtFixedPlacesWithinTheirSize) {
  auto s = spec(22050, 1, 16);
  // The data header follows the format block: 20 + 18 + 4 puts its size at 42 and the samples at
  // 46, against 40 and 44 for the usual 16-byte block.
  s.fmtSize = 18;
  std::string samples = wavmake::make_ramp(s, 10, 7);
  std::string image = wavmake::build_wav(s, samples);
  ASSERT_EQ(image.size(), 46u + samples.size());
  AudioBuffer* b = create(image);
  ASSERT_TRUE(b);
  uint32_t bytes = 0;
  b->GetCaps(nullptr, &bytes);
  EXPECT_EQ(bytes, samples.size());  // the size at 42
  ds_play_buffer(b, 255);
  EXPECT_EQ(mix(g_directSound, 1)[0], 7);  // the samples at 46
  ds_release_buffer(b);

  std::string canonical = wavmake::build_wav(spec(22050, 1, 16), samples);
  // Each image breaks one bound. Byte 16 is the low byte of the format size, so 0xF0 claims 240
  // bytes in a 64-byte image; byte 43 is the top byte of the data size, so 0x7F claims about 2 GB.
  struct Bad {
    const char* what;
    std::string image;
  } bad[] = {
      {"cut inside the header", canonical.substr(0, 30)},
      {"cut inside the samples", canonical.substr(0, canonical.size() - 1)},
      {"format size past the end", [&] { std::string x = canonical; x[16] = '\xF0'; return x; }()},
      {"format size below 16", [&] { std::string x = canonical; x[16] = 14; return x; }()},
      {"data size past the end", [&] { std::string x = canonical; x[43] = '\x7F'; return x; }()},
      {"empty", std::string()},
  };
  for (const Bad& c : bad) EXPECT_EQ(create(c.image), nullptr) << c.what;
}

TEST_F(DsLayer, LostBuffersAreRestoredOnlyByTheFill) {
  auto s = spec(22050, 1, 8);
  AudioBuffer* b = create(wavmake::build_wav(s, std::string(32, '\x90')));
  ASSERT_TRUE(b);
  b->InjectLost();
  EXPECT_EQ(ds_is_idle(b), 1);  // lost and not playing
  // Playing reports the loss with -1 and does not restore; only after the fill below does the same
  // call succeed.
  EXPECT_EQ(ds_play_buffer(b, 255), -1);
  std::string fresh(32, '\xA0');
  EXPECT_EQ(ds_fill_buffer(b, fresh.data(), 32), 1);
  EXPECT_EQ(ds_play_buffer(b, 255), 1);
  EXPECT_EQ(mix(g_directSound, 1)[0], 0x20 * 256);
  EXPECT_EQ(ds_fill_buffer(b, fresh.data(), 33), 0);  // more than the buffer holds
  ds_release_buffer(b);
}

TEST(DsLayerWithoutDevice, NullsAndZeros) {
  // Holds because the fixture shuts its device down after each test; a device left open would
  // defeat the checks below.
  ASSERT_EQ(g_directSound, nullptr);
  std::string image = wavmake::build_wav(spec(22050, 1, 8), std::string(8, '\x80'));
  EXPECT_EQ(ds_create_buffer(image.data(), image.size()), nullptr);
  EXPECT_EQ(ds_play_buffer(nullptr, 255), 0);
  // A null buffer counts as not idle, unlike a lost one.
  EXPECT_EQ(ds_is_idle(nullptr), 0);
  EXPECT_EQ(ds_fill_buffer(nullptr, image.data(), 1), 0);
  ds_release_buffer(nullptr);
  EXPECT_EQ(ds_shutdown(), 1);
}

}  // namespace
