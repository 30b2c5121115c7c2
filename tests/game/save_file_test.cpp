/*
 * Checks the save code from the bottom up: buffered byte transfer, the serializer that runs one
 * field list in both directions, then the numbered slot files with their header and thumbnail.
 * Most cases build their bytes in memory with a CSaveFile and compare them with a literal layout
 * or read them back. A writer's last bytes reach their destination only at Finish, so the helpers
 * call it before they use the output. The slot tests work inside a temporary directory, because
 * save paths are relative to the current one.
 */
#include "game/save_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "engine/display/display.h"
#include "tests/support/temp_dir.h"

namespace {

// The i >> 8 term shifts each 256-byte page, since i * 7 alone repeats every 256 bytes. With seed
// 0, index 0 gives 0 and index 256 gives 1, so data taken from the wrong page shows up.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return v;
}

TEST(SaveFileTest, WriteSplitsAtTheBufferEndAndFinishWritesTheRest) {
  std::vector<uint8_t> out;
  CSaveFile f;
  f.CreateInMemory(&out);
  auto a = Pattern(30000, 1), b = Pattern(40000, 9);
  ASSERT_TRUE(f.Write(a.data(), a.size()));
  EXPECT_EQ(f.BufferPosition(), 30000);
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(f.Write(b.data(), b.size()));
  // 2768 bytes fill the buffer, which goes out; 32768 more fill and go out;
  // 4464 wait in the buffer.
  EXPECT_EQ(out.size(), 65536u);
  EXPECT_EQ(f.BufferPosition(), 4464);
  // The 70 zeros join the 4464 waiting bytes, and Finish writes those 4534 after the 65536 already
  // out, 70070 in total.
  ASSERT_TRUE(f.Pad(70));
  ASSERT_TRUE(f.Finish());
  ASSERT_EQ(out.size(), 70070u);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), out.begin()));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), out.begin() + 30000));
  for (size_t i = 70000; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(SaveFileTest, FileRoundTripAcrossBufferRefills) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  auto data = Pattern(100000, 3);
  {
    CSaveFile f;
    ASSERT_TRUE(f.Create("Temp.SAV"));
    // Ten writes of 9999 bytes and a last one of 10, so the writes do not line up with the
    // 32768-byte buffer.
    for (size_t at = 0; at < data.size(); at += 9999)
      ASSERT_TRUE(f.Write(data.data() + at, std::min<size_t>(9999, data.size() - at)));
    ASSERT_TRUE(f.Finish());
  }
  CSaveFile f;
  // The case differs from the name given to Create, so opening must not depend on it.
  ASSERT_TRUE(f.Open("temp.sav"));
  EXPECT_EQ(f.Remaining(), data.size());
  std::vector<uint8_t> got(data.size());
  ASSERT_TRUE(f.Read(got.data(), 10));
  // Moves from offset 10 to 40010, beyond the first 32768-byte buffer load. The skipped part of
  // got is never filled and is left out of the comparison.
  ASSERT_TRUE(f.Skip(40000));
  ASSERT_TRUE(f.Read(got.data() + 40010, data.size() - 40010));
  EXPECT_EQ(f.Remaining(), 0u);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 10, got.begin()));
  EXPECT_TRUE(std::equal(data.begin() + 40010, data.end(), got.begin() + 40010));
  EXPECT_TRUE(f.Finish());
}

// A read past the end hands out zeros, never bytes an earlier refill left in
// the buffer, and the file stays failed.
TEST(SaveFileTest, ReadPastTheEndGivesZerosAndStaysFailed) {
  // An empty file, a partly filled buffer, exactly one full buffer, and one full buffer plus 7232
  // bytes, where the second refill is shorter than the first.
  for (size_t size : {size_t(0), size_t(5), size_t(32768), size_t(40000)}) {
    SCOPED_TRACE(size);
    auto data = Pattern(size, 0x55);
    for (auto& b : data) b |= 0x80;  // no zero byte in the file
    CSaveFile f;
    f.OpenInMemory(data.data(), data.size());
    // The 0xEE filling proves that the zeros after the data were written by Read and were not
    // there before.
    std::vector<uint8_t> got(size + 100, 0xEE);
    EXPECT_FALSE(f.Read(got.data(), got.size()));
    EXPECT_TRUE(f.Failed());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
    for (size_t i = size; i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
    uint8_t more[4] = {1, 2, 3, 4};
    EXPECT_FALSE(f.Read(more, 4));
    EXPECT_EQ(more[0] | more[1] | more[2] | more[3], 0);
    EXPECT_EQ(f.Remaining(), 0u);
    EXPECT_FALSE(f.Finish());
  }
}

TEST(SaveFileTest, TransfersInTheWrongDirectionFail) {
  std::vector<uint8_t> out;
  CSaveFile w;
  w.CreateInMemory(&out);
  uint8_t b[2] = {7, 7};
  EXPECT_FALSE(w.Read(b, 2));
  // A refused read still clears its destination: the 7 has become 0.
  EXPECT_EQ(b[0], 0);
  CSaveFile r;
  r.OpenInMemory(b, 2);
  EXPECT_FALSE(r.Write(b, 2));
  CSaveFile none;
  EXPECT_FALSE(none.Write(b, 1));
  EXPECT_FALSE(none.Open("no\\such\\file"));
}

struct Record {
  int32_t a = 0;
  uint16_t b = 0;
  uint8_t c = 0;
  bool d = false;
  char name[8] = {};
  uint32_t count = 0;
  int32_t items[4] = {};
};

// The order of calls is the layout: zeros at 0, tag at 3, a at 7, b at 11, c at 13, d at 14, name
// at 15, count at 23 and items from 27. The tests below patch bytes at these offsets, so a changed
// field moves them too.
void Serialize(SaveSerializer& s, Record& r) {
  s.Zeros(3);
  s.Tag("TEST");
  s.Field(r.a);
  s.Field(r.b);
  s.Field(r.c);
  s.Field(r.d);
  s.Text(r.name, sizeof r.name);
  // A loaded count is checked against the four entries of items and the bytes left before the loop
  // uses it as its bound. Without that, a damaged count would run past the array.
  s.Count(r.count, 4, 4);
  for (uint32_t i = 0; i < r.count; ++i) s.Field(r.items[i]);
}

// Takes a non-const reference because Serialize also loads into its record.
std::vector<uint8_t> SaveRecord(Record& r) {
  std::vector<uint8_t> out;
  CSaveFile f;
  f.CreateInMemory(&out);
  SaveSerializer s(f, SaveSerializer::kSaving);
  Serialize(s, r);
  EXPECT_TRUE(f.Finish());
  return out;
}

TEST(SaveSerializerTest, OneFunctionWritesLittleEndianAndReadsItBack) {
  Record r;
  r.a = -2;
  r.b = 0x1234;
  r.c = 0xAB;
  r.d = true;
  std::strcpy(r.name, "abc");
  r.count = 2;
  r.items[0] = 0x01020304;
  r.items[1] = 5;
  auto bytes = SaveRecord(r);
  const std::vector<uint8_t> want = {
      0, 0, 0, 'T', 'E', 'S', 'T', 0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0xAB, 1,
      'a', 'b', 'c', 0, 0, 0, 0, 0, 2, 0, 0, 0, 4, 3, 2, 1, 5, 0, 0, 0};
  EXPECT_EQ(bytes, want);

  Record back;
  CSaveFile f;
  f.OpenInMemory(bytes.data(), bytes.size());
  SaveSerializer s(f, SaveSerializer::kLoading);
  Serialize(s, back);
  ASSERT_TRUE(s.ok());
  // Saving the loaded record again compares the stored fields without touching struct padding or
  // the unused items.
  EXPECT_EQ(SaveRecord(back), bytes);
}

TEST(SaveSerializerTest, LoadingRefusesCountsAndTextThatDoNotFit) {
  Record r;
  std::strcpy(r.name, "abcdefg");
  r.count = 3;
  // The good block is 39 bytes: 27 up to the end of count, then three items of 4. A count of 4
  // fits the table but needs 16 bytes where 12 are left.
  auto good = SaveRecord(r);

  struct Case {
    const char* what;
    size_t at;
    uint32_t value;  // written little-endian at `at` (or the size to cut to)
    bool cut;
    bool ok;
  } cases[] = {
      {"whole", 0, 0, false, true},
      {"count above its table", 23, 5, false, false},
      {"count beyond the bytes left", 23, 4, false, false},
      {"cut inside the records", 30, 0, true, false},
      {"cut inside a field", 9, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = good;
    if (c.cut) {
      bytes.resize(c.at);
    } else if (c.at) {
      for (int i = 0; i < 4; ++i) bytes[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    }
    Record back;
    CSaveFile f;
    f.OpenInMemory(bytes.data(), bytes.size());
    SaveSerializer s(f, SaveSerializer::kLoading);
    Serialize(s, back);
    EXPECT_EQ(s.ok(), c.ok);
    // Holds for refused blocks too, so a failed load never leaves a count larger than the table.
    EXPECT_LE(back.count, 4u);
  }

  // A text that fills its field ends within it all the same.
  auto bytes = good;
  // Overwrites the terminator, the eighth byte of name. Loading must end the text at seven
  // characters, dropping the 'h'.
  bytes[15 + 7] = 'h';
  Record back;
  CSaveFile f;
  f.OpenInMemory(bytes.data(), bytes.size());
  SaveSerializer s(f, SaveSerializer::kLoading);
  Serialize(s, back);
  EXPECT_STREQ(back.name, "abcdefg");
  // A wrong tag is the caller's to judge.
  bytes = good;
  // Byte 3 is the first letter of the tag. The mismatch is returned by Tag but does not mark the
  // serializer as failed.
  bytes[3] = 'X';
  CSaveFile g;
  g.OpenInMemory(bytes.data(), bytes.size());
  SaveSerializer t(g, SaveSerializer::kLoading);
  t.Zeros(3);
  EXPECT_FALSE(t.Tag("TEST"));
  EXPECT_TRUE(t.ok());
}

TEST(SaveSlotTest, FileNamesCoverSlotsZeroToNinetyNine) {
  char name[kSavePathSize];
  ASSERT_TRUE(GetSaveFileName(name, 7));
  EXPECT_STREQ(name, "Saves\\SV07.SAV");
  ASSERT_TRUE(GetSaveFileName(name, 99));
  EXPECT_STREQ(name, "Saves\\SV99.SAV");
  EXPECT_FALSE(GetSaveFileName(name, 100));
  EXPECT_FALSE(GetSaveFileName(name, -1));
  SaveHeader h;
  EXPECT_FALSE(ReadSaveHeader(&h, 100));
  // One pixel is enough only because slot 100 must be refused before anything is stored.
  uint16_t px[1];
  EXPECT_FALSE(ReadSaveThumbnail(px, 100));
}

std::string HeaderBytes(const char* magic, int32_t version) {
  SaveHeader h;
  // Clearing the whole header first makes unset fields save as zeros, including the two bytes
  // after the six-letter magic.
  std::memset(&h, 0, sizeof h);
  std::memcpy(h.magic, magic, 6);
  h.version = version;
  h.playSeconds = 3725;
  h.playUpdates = 59;
  std::strcpy(h.stageName, "Town");
  h.gold = 1234;
  h.party[0] = 4;
  h.party[1] = 2;
  h.party[2] = -1;
  h.leaderLevel = 12;
  std::vector<uint8_t> out;
  CSaveFile f;
  f.CreateInMemory(&out);
  SaveSerializer s(f, SaveSerializer::kSaving);
  SerializeSaveHeader(s, h);
  f.Finish();
  return std::string(out.begin(), out.end());
}

TEST(SaveSlotTest, HeaderIsListedOnlyWithItsMagicAndVersion) {
  std::string good = HeaderBytes("SVSAVE", kSaveVersion);
  ASSERT_EQ(good.size(), 72u);
  EXPECT_EQ(good.substr(0, 8), std::string("SVSAVE\0\0", 8));
  // The expected bytes are version 0x10000, low byte first.
  EXPECT_EQ(good.substr(8, 4), std::string("\0\0\1\0", 4));
  EXPECT_EQ(good.substr(20, 5), std::string("Town\0", 5));
  EXPECT_EQ(good.substr(56, 12), std::string("\4\0\0\0\2\0\0\0\xFF\xFF\xFF\xFF", 12));

  TempDir dir;
  ScopedChdir cd(dir.path());
  dir.write("SAVES/SV03.SAV", good + std::string(kSaveThumbBytes, '\0'));
  // Each of the next three files has one defect: a wrong last letter in the magic, another
  // version, and a header one byte short of 72. Slot 8, tried below, has no file at all.
  dir.write("SAVES/SV04.SAV", HeaderBytes("SVSAVF", kSaveVersion));
  dir.write("SAVES/SV05.SAV", HeaderBytes("SVSAVE", 0x20000));
  dir.write("SAVES/SV06.SAV", good.substr(0, 71));
  SaveHeader h;
  ASSERT_TRUE(ReadSaveHeader(&h, 3));
  EXPECT_EQ(h.playSeconds, 3725);
  EXPECT_EQ(h.playUpdates, 59);
  EXPECT_STREQ(h.stageName, "Town");
  EXPECT_EQ(h.gold, 1234);
  EXPECT_EQ(h.party[1], 2);
  EXPECT_EQ(h.leaderLevel, 12);
  for (int slot : {4, 5, 6, 8}) EXPECT_FALSE(ReadSaveHeader(&h, slot)) << slot;
}

TEST(SaveSlotTest, ThumbnailIsReadAtItsOffsetOrLeftAlone) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  std::string pixels;
  for (int i = 0; i < kSaveThumbWidth * kSaveThumbHeight; ++i) {
    uint16_t p = static_cast<uint16_t>(i * 37);
    pixels += static_cast<char>(p & 0xFF);
    pixels += static_cast<char>(p >> 8);
  }
  // The pixels follow the 72-byte header directly, low byte first. The trailing "world" stands for
  // later save data, which the thumbnail read must not need or touch.
  dir.write("Saves/SV01.SAV", HeaderBytes("SVSAVE", kSaveVersion) + pixels + "world");
  // Only 50 pixels follow this header, so the read must fail and leave the caller's buffer as it
  // was.
  dir.write("Saves/SV02.SAV", HeaderBytes("SVSAVE", kSaveVersion) + pixels.substr(0, 100));
  std::vector<uint16_t> got(kSaveThumbWidth * kSaveThumbHeight, 0x1111);
  ASSERT_TRUE(ReadSaveThumbnail(got.data(), 1));
  for (int i = 0; i < kSaveThumbWidth * kSaveThumbHeight; ++i)
    ASSERT_EQ(got[i], static_cast<uint16_t>(i * 37)) << i;
  // On a 5:5:5 display the stored 5:6:5 pixels are converted.
  {
    CDisplay display;
    display.m_pixelBits = 15;
    display_set_current(&display);
    ASSERT_TRUE(ReadSaveThumbnail(got.data(), 1));
    // The current display is reset before the local object goes out of scope, so no pointer to it
    // remains for the reads below.
    display_set_current(nullptr);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1000], ThumbPixel565To555(static_cast<uint16_t>(1000 * 37)));
  }
  std::vector<uint16_t> keep(kSaveThumbWidth * kSaveThumbHeight, 0x1111);
  EXPECT_FALSE(ReadSaveThumbnail(keep.data(), 2));
  EXPECT_FALSE(ReadSaveThumbnail(keep.data(), 9));
  EXPECT_EQ(keep[0], 0x1111);
  EXPECT_EQ(keep.back(), 0x1111);
}

// Green has six bits in 5:6:5 and five in 5:5:5, so widening leaves its lowest bit clear: 0x7FFF
// becomes 0xFFDF. Both 0xFFFF and 0xFFDF narrow to 0x7FFF, which is why the round trip is checked
// only from the 15-bit side.
TEST(SaveSlotTest, FifteenBitConversionsAreInverseOnFiveBitGreen) {
  EXPECT_EQ(ThumbPixel565To555(0xFFFF), 0x7FFF);
  EXPECT_EQ(ThumbPixel565To555(0xF800), 0x7C00);
  EXPECT_EQ(ThumbPixel565To555(0x07E0), 0x03E0);
  EXPECT_EQ(ThumbPixel555To565(0x7FFF), 0xFFDF);
  EXPECT_EQ(ThumbPixel555To565(0x7C00), 0xF800);
  for (uint32_t p = 0; p < 0x8000; p += 3)
    ASSERT_EQ(ThumbPixel565To555(ThumbPixel555To565(static_cast<uint16_t>(p))), p);
}

}  // namespace
