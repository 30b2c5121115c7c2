/*
 * Checks the WAV builder at fixed byte offsets, from the plain 44-byte header to files whose size
 * fields are deliberately false, then the ramp generator and the command. A WavSpec describes the
 * format and its departures from the norm; build_wav wraps sample bytes in it, and make_ramp uses
 * its channels and bits to produce such bytes. The command test runs the built tool and reads the
 * result back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"
#include "tools/wavmake/wav_writer.h"

namespace {

// Goes through uint8_t because a plain char may be signed, and a byte such as 0xFF would otherwise
// spread ones over the higher bits. The top byte is widened to unsigned before the shift, as it
// may reach the sign bit of an int.
uint32_t u32(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8) |
         (static_cast<uint8_t>(s[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}
uint16_t u16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}

TEST(WavWriter, CanonicalHeaderIsFortyFourBytes) {
  wavmake::WavSpec s;
  s.rate = 11025;
  s.channels = 1;
  s.bits = 8;
  std::string w = wavmake::build_wav(s, "abc");
  ASSERT_EQ(w.size(), 44u + 4u);  // odd data gets its pad byte
  EXPECT_EQ(w.substr(0, 4), "RIFF");
  // The RIFF size counts the pad byte, 48 - 8 = 40, while the data chunk's own size stays at 3.
  EXPECT_EQ(u32(w, 4), w.size() - 8);
  EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(w, 16), 16u);
  EXPECT_EQ(u16(w, 20), 1);
  EXPECT_EQ(u16(w, 22), 1);
  EXPECT_EQ(u32(w, 24), 11025u);
  EXPECT_EQ(u32(w, 28), 11025u);
  EXPECT_EQ(u16(w, 32), 1);
  EXPECT_EQ(u16(w, 34), 8);
  EXPECT_EQ(w.substr(36, 4), "data");
  EXPECT_EQ(u32(w, 40), 3u);
  EXPECT_EQ(w.substr(44, 3), "abc");
}

// The two forced size fields are written as given and do not change where chunks go. The fmt chunk
// ends at 12 + 8 + 18 = 38, and LIST takes 8 + 1 + 1 pad byte, so data starts at 48.
TEST(WavWriter, VariantsPlaceTheirChunksAndLies) {
  wavmake::WavSpec s;
  s.fmtSize = 18;
  s.betweenFmtAndData = {{"LIST", "x"}};
  s.dataSizeField = 1000;
  s.riffSizeField = 7;
  std::string w = wavmake::build_wav(s, std::string(8, 'd'));
  EXPECT_EQ(u32(w, 4), 7u);
  EXPECT_EQ(u32(w, 16), 18u);
  EXPECT_EQ(u16(w, 36), 0);  // extra size
  EXPECT_EQ(w.substr(38, 4), "LIST");
  EXPECT_EQ(u32(w, 42), 1u);
  EXPECT_EQ(w.substr(46, 2), std::string("x\0", 2));
  EXPECT_EQ(w.substr(48, 4), "data");
  EXPECT_EQ(u32(w, 52), 1000u);

  s = wavmake::WavSpec{};
  s.fmtSize = 14;
  s.omitData = true;
  w = wavmake::build_wav(s, "ignored");
  EXPECT_EQ(w.size(), 12u + 8u + 14u);
}

// The value rises by one per frame, and the second channel runs 1000 ahead: 1250 & 0xFF = 226.
// Frame 6 is at byte 12 and holds 250 + 6 = 256, which wraps to 0.
TEST(WavWriter, RampsCountPerFrameAndWrapInTheSampleWidth) {
  wavmake::WavSpec s;
  s.channels = 2;
  s.bits = 8;
  std::string r = wavmake::make_ramp(s, 300, 250);
  ASSERT_EQ(r.size(), 600u);
  EXPECT_EQ(static_cast<uint8_t>(r[0]), 250);
  EXPECT_EQ(static_cast<uint8_t>(r[1]), (250 + 1000) & 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(r[12]), 0);  // frame 6 wraps
  s.bits = 16;
  r = wavmake::make_ramp(s, 3, 65535);
  EXPECT_EQ(u16(r, 0), 65535);
  EXPECT_EQ(u16(r, 4), 0);
}

TEST(WavMakeCommand, WritesTheFileItIsAskedFor) {
  // The tools are built beside the test programs.
  const char* env = std::getenv("SV_TOOLS_DIR");
  std::string toolsDir =
      env ? env : std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  // Points into toolsDir, which must stay alive and unchanged while it is used.
  const char* tools = toolsDir.c_str();
  TempDir dir;
  std::string out = dir.file("t.wav");
  std::string cmd = std::string(tools) + "/wavmake '" + out +
                    "' --rate 11025 --channels 1 --bits 16 --ms 100 --tone 440";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string w = dir.read("t.wav");
  // 11025 frames a second for 100 ms is 1102.5, rounded down to 1102 frames of two bytes.
  ASSERT_EQ(w.size(), 44u + 1102u * 2);
  EXPECT_EQ(u32(w, 24), 11025u);
  EXPECT_NE(std::system((std::string(tools) + "/wavmake '" + out + "' --bits 12 2>/dev/null").c_str()), 0);
}

}  // namespace
