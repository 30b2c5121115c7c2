// The AVI writer's layout, its frame colours and its command front.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/platform/movie.h"
#include "tests/support/temp_dir.h"
#include "tools/avimake/avi_writer.h"

namespace {

// Copies four bytes in the machine's own order, so a little-endian host is assumed for the file's
// fields. memcpy allows an unaligned offset; nothing checks that at + 4 stays inside s.
uint32_t u32(const std::string& s, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

TEST(AviWriter, RiffLayoutAndIndexAgree) {
  avimake::AviSpec spec;
  spec.width = 3;  // odd width: 24-bit rows are padded to 4 bytes
  spec.height = 2;
  spec.frames = 4;
  std::string f = avimake::build_avi(spec);
  ASSERT_GT(f.size(), 12u);
  EXPECT_EQ(f.substr(0, 4), "RIFF");
  // The RIFF size does not count the eight bytes of the id and the size field itself.
  EXPECT_EQ(u32(f, 4), f.size() - 8);
  EXPECT_EQ(f.substr(8, 4), "AVI ");
  size_t movi = f.find("movi");
  size_t idx = f.find("idx1");
  ASSERT_NE(movi, std::string::npos);
  ASSERT_NE(idx, std::string::npos);
  // Every index entry points at a chunk of its id and size.
  uint32_t entries = u32(f, idx + 4) / 16;
  int video = 0;
  for (uint32_t e = 0; e < entries; ++e) {
    // Entries follow the eight-byte idx1 header, 16 bytes each: id at 0, offset at 8, size at 12.
    // The offset counts from the letters "movi", not from the start of the file.
    size_t at = idx + 8 + e * 16;
    std::string id = f.substr(at, 4);
    size_t chunk = movi + u32(f, at + 8);
    EXPECT_EQ(f.substr(chunk, 4), id);
    EXPECT_EQ(u32(f, chunk + 4), u32(f, at + 12));
    if (id == "00db") {
      // Three 24-bit pixels take 9 bytes, padded to 12; two rows make 24.
      EXPECT_EQ(u32(f, at + 12), 2u * 12u);
      ++video;
    }
  }
  EXPECT_EQ(video, 4);
}

TEST(AviWriter, FrameColoursNameTheirFrames) {
  for (int32_t i : {0, 1, 31, 32, 500, 1023}) {
    EXPECT_EQ(avimake::frame_from_565(avimake::frame_colour_565(i)), i);
    EXPECT_EQ(avimake::frame_from_555(avimake::frame_colour_555(i)), i);
  }
  // Black, and all bits set in the 555 form, name no frame.
  EXPECT_EQ(avimake::frame_from_565(0), -1);
  EXPECT_EQ(avimake::frame_from_555(0xFFFF), -1);
}

TEST(AviWriter, UnusableSpecsGiveNothing) {
  avimake::AviSpec none;
  none.video = none.audio = false;
  avimake::AviSpec bits;
  bits.bits = 8;
  avimake::AviSpec fps;
  fps.fps = 0;
  avimake::AviSpec ch;
  ch.channels = 3;
  // A refused spec is reported by an empty string alone.
  for (const auto& s : {none, bits, fps, ch}) EXPECT_TRUE(avimake::build_avi(s).empty());
}

TEST(AviWriter, CommandFrontWritesAPlayableMovie) {
  const char* tools = std::getenv("SV_TOOLS_DIR");
  ASSERT_NE(tools, nullptr);
  TempDir dir;
  std::string out = dir.file("t.avi");
  std::string cmd = std::string(tools) + "/avimake '" + out +
                    "' --size 40x30 --fps 10 --frames 7 --audio-ms 300 --rate 8000 --channels 2";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  OsMovie* m = nullptr;
  ASSERT_EQ(os_movie_open(out.c_str(), &m), MOV_OK);
  OsMovieVideoInfo v{};
  OsMovieAudioInfo a{};
  // Only EXPECT is used from here on, so a failed check still reaches os_movie_close.
  EXPECT_EQ(os_movie_video_info(m, &v), MOV_OK);
  EXPECT_EQ(v.width, 40);
  EXPECT_EQ(v.length, 7);
  EXPECT_EQ(os_movie_audio_info(m, &a), MOV_OK);
  // 300 ms at 8000 a second is 2400; the two channels do not double the length.
  EXPECT_EQ(a.length, 2400);
  EXPECT_EQ(a.channels, 2);
  os_movie_close(m);
  EXPECT_NE(std::system((std::string(tools) + "/avimake '" + out + "' --bits 12 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((std::string(tools) + "/avimake '" + out + "' --no-video --no-audio 2>/dev/null").c_str()), 0);
}

}  // namespace
