/*
 * Checks the 48-byte input record and how a CGameWnd records and plays it back. One test pins the
 * packed byte layout; the others set a flag and a file name on a window, then compare its results
 * with files in the fixture's directory. Records are built from their index, so a lost, repeated
 * or reordered one shows up as a wrong keyBits.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/input_record.h"
#include "tests/app/game_fixture.h"

namespace {
using InputRecording = GameFixture;

// Spreads n over the fields so that neighbouring records differ: n = 481 gives x 481, y -1,
// keyHeld[1] = 2 and lastChar 97.
InputRecord make_record(uint32_t n) {
  InputRecord r;
  r.keyBits = n;
  r.mouseBits = 0x80000000u | n;
  r.x = static_cast<int16_t>(n % 640);
  r.y = static_cast<int16_t>(-static_cast<int32_t>(n % 480));
  r.keyHeld[n % 8] = 1u << (n % 32);
  r.lastChar = n % 128;
  return r;
}

TEST(InputRecordLayout, FortyEightLittleEndianBytes) {
  InputRecord r;
  r.keyBits = 0x04030201;
  r.mouseBits = 0x80000011;
  r.x = -2;
  r.y = 479;
  r.keyHeld[0] = 1u << 29;  // key 29 (left Ctrl): byte 3, bit 5
  r.keyHeld[4] = 1u << 29;  // key 157 (right Ctrl): byte 19, bit 5
  r.lastChar = 'a';
  uint8_t b[kInputRecordSize];
  input_record_pack(r, b);
  // The low byte comes first: x = -2 packs as FE FF, and y = 479 = 0x1DF as DF 01.
  const uint8_t head[12] = {1, 2, 3, 4, 0x11, 0, 0, 0x80, 0xFE, 0xFF, 0xDF, 0x01};
  EXPECT_EQ(memcmp(b, head, 12), 0);
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(b[12 + i], (i == 3 || i == 19) ? 0x20 : 0) << i;
  EXPECT_EQ(b[44], 'a');
  EXPECT_EQ(b[45] | b[46] | b[47], 0);
  InputRecord back = input_record_unpack(b);
  EXPECT_EQ(back.x, -2);
  EXPECT_EQ(back.y, 479);
  EXPECT_EQ(back.keyHeld[4], 1u << 29);
  EXPECT_EQ(back.mouseBits, 0x80000011u);
}

TEST_F(InputRecording, RecordingWritesFullBuffersAndTheRestAtExit) {
  std::string file = dir_.file("rec.bin");
  {
    CGameWnd wnd;
    wnd.GetSettings().SetFlag(GW_RECORD_INPUT);
    wnd.SetInputFileName(file.c_str());
    for (uint32_t i = 0; i < 4097; ++i) wnd.RecordInput(make_record(i));
    // Record 4097 is still in memory here, as only the full buffer of 4096 has reached the file.
    EXPECT_EQ(std::filesystem::file_size(file), 4096u * 48);
    wnd.FlushInputRecording();
    EXPECT_EQ(std::filesystem::file_size(file), 4097u * 48);
    wnd.FlushInputRecording();  // the buffer is gone: nothing more
    // Recording goes on after a flush and appends, giving 4097 + 3 = 4100 records.
    for (uint32_t i = 0; i < 3; ++i) wnd.RecordInput(make_record(i));
  }  // the destructor flushes
  EXPECT_EQ(std::filesystem::file_size(file), 4100u * 48);
  std::string bytes = dir_.read("rec.bin");
  // Index 4096 is the lone record of the first flush, so this also shows that the later write did
  // not replace it.
  InputRecord last = input_record_unpack(reinterpret_cast<const uint8_t*>(bytes.data()) + 4096 * 48);
  EXPECT_EQ(last.keyBits, 4096u);
}

TEST_F(InputRecording, PlaybackReplaysEveryWholeRecordThenStops) {
  std::string bytes;
  for (uint32_t i = 0; i < 100; ++i) {
    uint8_t b[48];
    input_record_pack(make_record(i), b);
    bytes.append(reinterpret_cast<char*>(b), 48);
  }
  bytes += std::string(20, '\x7f');  // a record cut short is not used
  dir_.write("play.bin", bytes);
  CGameWnd wnd;
  wnd.GetSettings().SetFlag(GW_PLAY_INPUT);
  wnd.SetInputFileName(dir_.file("play.bin").c_str());
  InputRecord r;
  for (uint32_t i = 0; i < 100; ++i) {
    ASSERT_TRUE(wnd.PlayInput(&r)) << i;
    EXPECT_EQ(r.keyBits, i);
    EXPECT_EQ(r.y, static_cast<int16_t>(-static_cast<int32_t>(i % 480)));
  }
  EXPECT_FALSE(wnd.PlayInput(&r));
  // A second call past the end must fail too, and the play flag stays set.
  EXPECT_FALSE(wnd.PlayInput(&r));
  EXPECT_TRUE(wnd.GetSettings().GetFlags() & GW_PLAY_INPUT);
}

TEST_F(InputRecording, PlaybackRefillsAcrossBuffersAndEndsOnAMissingFile) {
  std::string bytes;
  // Five records more than the 4096 that recording buffers, so the sequence must continue unbroken
  // past that point.
  for (uint32_t i = 0; i < 4096 + 5; ++i) {
    uint8_t b[48];
    input_record_pack(make_record(i), b);
    bytes.append(reinterpret_cast<char*>(b), 48);
  }
  dir_.write("long.bin", bytes);
  CGameWnd wnd;
  wnd.GetSettings().SetFlag(GW_PLAY_INPUT);
  wnd.SetInputFileName(dir_.file("long.bin").c_str());
  InputRecord r;
  uint32_t n = 0;
  while (wnd.PlayInput(&r)) {
    ASSERT_EQ(r.keyBits, n);
    ++n;
  }
  EXPECT_EQ(n, 4101u);

  CGameWnd missing;
  missing.GetSettings().SetFlag(GW_PLAY_INPUT);
  missing.SetInputFileName(dir_.file("none.bin").c_str());
  EXPECT_FALSE(missing.PlayInput(&r));
}
}  // namespace
