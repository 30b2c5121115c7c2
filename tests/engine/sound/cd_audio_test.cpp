#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/audio_volume.h"
#include "engine/sound/cd_audio.h"

namespace {

// A CD drive that answers from a table and logs the commands it gets.
class FakeCd : public OsCdBackend {
 public:
  std::vector<int> cdroms;
  std::vector<uint32_t> lengths;  // msf per track; 0xFFFFFFFF fails
  std::vector<std::string> log;
  bool DriveIsCdrom(int d) override {
    for (int c : cdroms) {
      if (c == d) return true;
    }
    return false;
  }
  int32_t Open(const char* element, uint32_t* id) override {
    log.push_back(std::string("open ") + element);
    *id = 7;
    return OS_MM_OK;
  }
  int32_t TrackCount(uint32_t, uint32_t* n) override {
    *n = static_cast<uint32_t>(lengths.size());
    return OS_MM_OK;
  }
  int32_t SetTimeFormatTmsf(uint32_t) override {
    log.push_back("tmsf");
    return OS_MM_OK;
  }
  int32_t TrackLength(uint32_t, uint32_t t, uint32_t* msf) override {
    if (lengths[t - 1] == 0xFFFFFFFFu) return OS_MM_ERROR;
    *msf = lengths[t - 1];
    return OS_MM_OK;
  }
  int32_t Play(uint32_t, uint32_t from, uint32_t to, bool hasTo) override {
    log.push_back("play " + std::to_string(from) + (hasTo ? " to " + std::to_string(to) : ""));
    return OS_MM_OK;
  }
  int32_t Stop(uint32_t) override {
    log.push_back("stop");
    return OS_MM_OK;
  }
};

TEST(CdAudio, NoDriveHereThenADiscFromATable) {
  // The system has no CD drive: nothing opens, every length is unknown.
  cd_open();
  EXPECT_EQ(cd_device_id(), -1);
  EXPECT_EQ(cd_drive(), -1);
  EXPECT_EQ(cd_track_length(1), -1);
  EXPECT_EQ(cd_play(1), -1);
  EXPECT_FALSE(cd_playing());

  FakeCd cd;
  cd.cdroms = {4, 3};  // E: and D:
  cd.lengths.assign(80, 0x00000203u);  // 3:02
  cd.lengths[0] = 0x001E0A04u;         // 4:10 and 30 frames
  cd.lengths[1] = 0xFFFFFFFFu;         // cannot be read
  os_cd_set_backend(&cd);
  cd_open();
  EXPECT_EQ(cd_drive(), 3);
  EXPECT_EQ(cd_device_id(), 7);
  EXPECT_EQ(cd_track_count(), 64);
  EXPECT_EQ(cd_track_length(1), 256000);
  EXPECT_EQ(cd_track_length(2), 0);
  EXPECT_EQ(cd_track_length(64), (3 * 60 + 2) * 1024);
  EXPECT_EQ(cd_track_length(65), -1);
  EXPECT_EQ(cd_track_length(0), -1);
  // Opening stops whatever the drive played.
  EXPECT_EQ(cd.log, (std::vector<std::string>{"open D:", "tmsf", "stop"}));

  cd.log.clear();
  EXPECT_EQ(cd_play(5), (3 * 60 + 2) * 1024);
  EXPECT_TRUE(cd_playing());
  cd_play(64);  // the last track plays to the end of the disc
  cd_stop();
  cd_stop();  // only once while playing
  EXPECT_EQ(cd.log, (std::vector<std::string>{"play 5 to 6", "play 64", "stop"}));
  os_cd_set_backend(nullptr);
}

TEST(SystemVolumes, KeptAtStartAndSetBackAtExitUnlessZero) {
  // The start hook keeps both volumes; the stop hook sets each back unless 0.
  aux_set_volume(0x80004000u);
  wave_set_volume(0);
  uint32_t keptAux = aux_get_volume(), keptWave = wave_get_volume();
  EXPECT_EQ(keptAux, 0x80004000u);
  EXPECT_EQ(keptWave, 0u);
  aux_set_volume(0x1111u);
  wave_set_volume(0x2222u);
  if (keptAux) aux_set_volume(keptAux);
  if (keptWave) wave_set_volume(keptWave);
  EXPECT_EQ(aux_get_volume(), 0x80004000u);
  EXPECT_EQ(wave_get_volume(), 0x2222u);  // a kept 0 is not restored
}

}  // namespace
