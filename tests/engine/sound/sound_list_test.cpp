#include <gtest/gtest.h>

#include <memory>

#include "engine/files/pak.h"
#include "engine/sound/dsound.h"
#include "engine/sound/sound_list.h"
#include "tests/engine/sound/sound_test_util.h"
#include "tests/support/temp_dir.h"
#include "tools/pakpack/pakpack.h"

using namespace soundtest;

namespace {

// A mono 16-bit sound whose every sample is `value`: mixing at full volume
// shows which sounds play (each a different bit).
std::string constant_wav(int16_t value, uint32_t frames = 400) {
  auto s = spec(22050, 1, 16);
  std::string samples;
  for (uint32_t i = 0; i < frames; ++i) {
    samples.push_back(static_cast<char>(value & 0xFF));
    samples.push_back(static_cast<char>((value >> 8) & 0xFF));
  }
  return wavmake::build_wav(s, samples);
}

class SoundList : public ::testing::Test {
 protected:
  void SetUp() override { audio_set_manual_mix(true); }
  void TearDown() override {
    snd_shutdown();
    pak_unmount_all();
  }
  void enter() { cd_ = std::make_unique<ScopedChdir>(dir_.path()); }
  void mount(const std::vector<pakpack::Member>& members) {
    std::string bytes, error;
    ASSERT_TRUE(pakpack::build(members, pakpack::Options{}, &bytes, &error)) << error;
    dir_.write("sv.pak", bytes);
    ASSERT_NE(pak_mount("sv.pak", PAK_MOUNT_READ), nullptr);
  }
  // Thirteen sounds S00 to S12, sound i sounding 1 << i.
  void thirteen() {
    for (int i = 0; i < 13; ++i) {
      char name[32];
      snprintf(name, sizeof name, "SOUND/S%02d.WAV", i);
      dir_.write(name, constant_wav(static_cast<int16_t>(1 << i)));
    }
    enter();
    snd_init();
    ASSERT_EQ(snd_list_count(), 13);
  }
  int16_t heard() { return mix(g_directSound, 1)[0]; }

  TempDir dir_;
  std::unique_ptr<ScopedChdir> cd_;
};

TEST_F(SoundList, ListsDiskAndArchiveOnceSortedAndFindsNamesInAnyForm) {
  dir_.write("SOUND/EnterFight.wav", constant_wav(1));
  dir_.write("SOUND/readme.txt", "not a sound");
  dir_.write("SOUND/Battle/Hit.WAV", constant_wav(2));
  enter();
  mount({{"SOUND\\ENTERFIGHT.WAV", constant_wav(99)},
         {"Sound\\PakOnly.wav", constant_wav(3)},
         {"SOUND\\Deep\\Er\\X.WAV", constant_wav(4)},
         {"OTHER\\Y.WAV", constant_wav(5)}});
  snd_init();
  std::vector<std::string> names;
  for (int32_t i = 0; i < snd_list_count(); ++i) {
    EXPECT_EQ(snd_list_entry(i)->sequence, i);
    names.push_back(snd_list_entry(i)->name);
  }
  std::vector<std::string> want = {"SOUND\\BATTLE\\HIT.WAV", "SOUND\\DEEP\\ER\\X.WAV",
                                   "SOUND\\ENTERFIGHT.WAV", "SOUND\\PAKONLY.WAV",
                                   "SOUND\\README.TXT"};
  EXPECT_EQ(names, want);

  // A second scan (as the start-up does) adds nothing.
  snd_scan_dir("SOUND\\");
  snd_sort_list();
  EXPECT_EQ(snd_list_count(), 5);

  const char* same[] = {"EnterFight", "ENTERFIGHT.WAV", "enterfight.wav", "\\EnterFight", "eNtErFiGhT"};
  for (const char* n : same) EXPECT_EQ(snd_index_of(n), 2) << n;
  EXPECT_EQ(snd_make_key("EnterFight"), "SOUND\\ENTERFIGHT.WAV");
  EXPECT_EQ(snd_index_of("readme.txt"), 4);
  EXPECT_EQ(snd_index_of("Battle\\Hit"), 0);
  EXPECT_EQ(snd_index_of("Missing"), -1);
  EXPECT_EQ(snd_index_of("readme"), -1);  // gets .WAV

  // The plain file wins over the member of the same name.
  snd_play("EnterFight", 255);
  EXPECT_EQ(heard(), 1);
  snd_play_index(3, 255);  // the archive's own
  EXPECT_EQ(heard(), 1 + 3);
}

TEST_F(SoundList, OnlySixteenSubdirectoriesOfAFolderAreScanned) {
  for (int i = 0; i < 17; ++i) {
    char name[40];
    snprintf(name, sizeof name, "SOUND/D%02d/F%02d.WAV", i, i);
    dir_.write(name, constant_wav(1));
  }
  enter();
  snd_init();
  EXPECT_EQ(snd_list_count(), 16);
  // An archive holds the missing one: then it is listed.
  snd_free_list();
  std::vector<pakpack::Member> all;
  for (int i = 0; i < 17; ++i) {
    char name[40];
    snprintf(name, sizeof name, "SOUND\\D%02d\\F%02d.WAV", i, i);
    all.push_back({name, constant_wav(1)});
  }
  mount(all);
  snd_scan_dir("SOUND\\");
  snd_sort_list();
  EXPECT_EQ(snd_list_count(), 17);
}

TEST_F(SoundList, TheCacheOverlapsCopiesAndTheThirteenthTakesTheOldestSlot) {
  thirteen();
  for (int i = 0; i < 3; ++i) snd_play_index(0, 255);
  EXPECT_EQ(snd_cache_count(), 3);
  EXPECT_EQ(heard(), 3);  // three overlapping copies
  mix(g_directSound, 500);  // all end

  snd_play_index(0, 255);  // an idle slot of the sound is reused
  EXPECT_EQ(snd_cache_count(), 3);
  for (int i = 1; i < 10; ++i) snd_play_index(i, 255);
  EXPECT_EQ(snd_cache_count(), 12);
  int16_t all = heard();
  EXPECT_EQ(all, 0x3FF);
  // The least recently used slots hold idle copies of sound 0; a new sound
  // takes the oldest, the playing ones keep playing.
  snd_play_index(10, 255);
  EXPECT_EQ(snd_cache_count(), 12);
  EXPECT_EQ(heard(), 0x3FF | (1 << 10));
  snd_play_index(11, 255);
  snd_play_index(12, 255);  // now the oldest is sound 0's playing slot: cut off
  EXPECT_EQ(heard(), (0x3FF & ~1) | (7 << 10));
}

TEST_F(SoundList, VolumesScaleByTheMasterAndZeroIsSilence) {
  thirteen();
  EXPECT_EQ(snd_master_volume(), 255);
  snd_play_index(12, 0);
  EXPECT_EQ(heard(), 0);
  snd_set_volume(0);
  snd_play_index(12, 255);
  EXPECT_EQ(heard(), 0);
  // The worked example: master 192, a queued sound at distance 1024 with
  // volume 200 gets 100, and the buffer 192 * 100 / 255 = 75.
  snd_set_volume(192);
  snd_queue_at(1024, 0, 0, 12, 200);
  snd_flush_queue(0, 0, 0);
  EXPECT_EQ(ds_volume_to_db(75), 750 - 2550);
  EXPECT_EQ(heard(), (4096 * audio_volume_gain(-1800)) >> 16);
}

TEST_F(SoundList, QueuedSoundVolumeFollowsDistance) {
  thirteen();
  snd_flush_queue(100, -50, 7);  // sets the listener
  struct Case {
    int16_t x, y, z;
    uint8_t kind, volume;
    int expect;
  } cases[] = {
      {100, -50, 7, SND_QUEUED_AT, 255, 254},          // at the listener: 255 * 255 / 256
      {100 + 1975, -50, 7, SND_QUEUED_AT, 255, 9},     // the last audible distance
      {100 + 1976, -50, 7, SND_QUEUED_AT, 255, 0},
      {100, -50 + 2048, 7, SND_QUEUED_AT, 255, 0},     // at the range
      {100 + 1200, -50 + 500, 7, SND_QUEUED_AT, 100, 36},  // d = 1300: q = 161
      {-32768, 32767, -32768, SND_QUEUED_AT, 255, 0},  // far corners do not overflow
      {30000, 30000, 30000, SND_QUEUED_PLAIN, 77, 77},  // plain: its own volume
  };
  for (const Case& c : cases) {
    QueuedSound q{c.x, c.y, c.z, 0, c.kind, c.volume};
    EXPECT_EQ(snd_queued_volume(q), c.expect) << c.x << "," << c.y;
  }
}

TEST_F(SoundList, AFlushStartsTheFirstEightAudibleAndTheQueueHoldsThirtyTwo) {
  thirteen();
  for (int i = 0; i < 3; ++i) snd_queue_at(5000, 0, 0, 12, 255);  // inaudible: not counted
  for (int i = 0; i < 10; ++i) snd_queue(i, 255);
  EXPECT_EQ(snd_queue_count(), 13);
  snd_flush_queue(0, 0, 0);
  EXPECT_EQ(snd_queue_count(), 0);
  EXPECT_EQ(heard(), 0xFF);  // sounds 0 to 7
  mix(g_directSound, 500);

  for (int i = 0; i < 32; ++i) snd_queue_at(0, 3000, 0, 0, 255);
  snd_queue(12, 255);  // the 33rd is lost
  snd_queue_by_name("Missing", 255);
  EXPECT_EQ(snd_queue_count(), 32);
  snd_flush_queue(0, 0, 0);
  EXPECT_EQ(heard(), 0);

  snd_queue_by_name("s03", 255);
  snd_queue_at_by_name(10, 10, 0, "S04.wav", 300);  // the low 8 bits: 44
  snd_queue(-1, 255);  // out of range: nothing
  snd_flush_queue(0, 0, 0);
  EXPECT_EQ(heard(), 8 + ((16 * audio_volume_gain(ds_volume_to_db(43))) >> 16));
}

TEST_F(SoundList, WithoutADeviceNoListIsBuiltAndEverythingIsSilent) {
  dir_.write("SOUND/A.WAV", constant_wav(1));
  enter();
  audio_set_manual_mix(true);
  snd_scan_dir("SOUND\\");
  snd_sort_list();
  EXPECT_EQ(snd_list_count(), 1);
  snd_play("A", 255);  // no device: no buffer, no crash
  EXPECT_EQ(snd_cache_count(), 1);
  EXPECT_EQ(snd_cache_get(const_cast<CSoundFile*>(snd_list_entry(0)))->Buffer(), nullptr);
  snd_play_index(1, 255);
  snd_play_index(-5, 255);
  // Rebuilding the list empties the cache with it.
  snd_free_list();
  EXPECT_EQ(snd_cache_count(), 0);
}

}  // namespace
