/*
 * Checks how object records, routes and fonts are read from ini text, and how a route survives a
 * save. The ini tests write files into a temporary directory and load them by relative path.
 * Object sections become records looked up by number; a record's point string is split into points
 * by mode, and a route built from the record takes those points only for one class. The route is
 * then written to memory, compared byte by byte and read back, also from damaged copies. The
 * object table pointer and the font slots are global, so teardown resets them.
 */
#include "game/object_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/font/font.h"
#include "game/font_manager.h"
#include "game/route.h"
#include "game/save_file.h"
#include "tests/support/temp_dir.h"

namespace {

// The last line gets its CR LF too, so no file under test ends in an unterminated line.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

class ObjDataTest : public ::testing::Test {
 protected:
  // dir_ is declared before cd_, so its path exists here, and cd_ is destroyed before the
  // directory object.
  ObjDataTest() : cd_(dir_.path()) {}
  void TearDown() override { SetObjDataTable(nullptr); }
  bool Load(const std::vector<std::string>& lines) {
    dir_.write("setting/objects.ini", Lines(lines));
    return table_.Load("setting\\objects.ini");
  }
  TempDir dir_;
  ScopedChdir cd_;
  CObjDataTable table_;
};

TEST_F(ObjDataTest, SectionsGiveClassNameBitsAndSpeed) {
  dir_.write("setting/defs.ini", Lines({"#define WALKER 0x100", "SWIMMER = 0x40"}));
  ASSERT_TRUE(Load({"#include defs.ini", "[OBJDATA]", "Sequence = 5", "Class = 64", "Name = Guard",
                    "Flag = 1, 2,4", "Attrib = WALKER\tSWIMMER 0x1", "Speed = 3", "Speed = 9",
                    "[OBJDATA]", "Sequence = 6", "Name = " + std::string(24, 'x'),
                    "[OBJDATA]", "Sequence = 7", "Name = " + std::string(23, 'y'),
                    "[OBJDATA]", "Sequence = 0", "Class = 1",
                    "[OBJDATA]", "Class = 2",
                    "[OBJDATA]", "Sequence = 5", "Class = 3"}));
  // Records exist for 5, 6 and 7 only: Sequence 0 and the section without a Sequence give none,
  // and the repeated 5 adds none.
  EXPECT_EQ(table_.Count(), 3u);
  // The later section of Sequence 5 replaces the first whole.
  const ObjDataRecord* r = table_.Find(5);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->classId, 3);
  // The first section had Flag 1, 2 and 4; none of it is merged into the later one.
  EXPECT_EQ(r->flag, 0);
  EXPECT_STREQ(r->name, "");
  EXPECT_STREQ(table_.Find(6)->name, "");  // too long: dropped, not cut
  // 23 characters is the longest name kept; with its terminator it takes 24 bytes.
  EXPECT_EQ(std::string(table_.Find(7)->name), std::string(23, 'y'));
  EXPECT_EQ(table_.Find(0), nullptr);
}

TEST_F(ObjDataTest, FlagAndAttribAreTheOrOfTheirNumbers) {
  // Names can be defined with #define or with an equals sign, and the include finds defs.ini
  // beside the file that names it.
  dir_.write("setting/defs.ini", Lines({"#define WALKER 0x100", "SWIMMER = 0x40"}));
  ASSERT_TRUE(Load({"#include defs.ini", "[OBJDATA]", "Sequence = 5", "Class = 64", "Name = Guard",
                    "Flag = 1, 2,4", "Attrib = WALKER\tSWIMMER 0x1", "Speed = 3", "Speed = 9"}));
  const ObjDataRecord* r = table_.Find(5);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->classId, 64);
  EXPECT_STREQ(r->name, "Guard");
  // 1 | 2 | 4, split at commas with or without a space.
  EXPECT_EQ(r->flag, 7);
  // 0x100 | 0x40 | 0x1: defined names and a plain number may be mixed, split at a tab or a space.
  EXPECT_EQ(r->attrib, 0x141);
  // Of two Speed lines in one section the first counts.
  EXPECT_EQ(r->speed, 3);
}

TEST_F(ObjDataTest, MissingFileIsErrorThree) {
  // Cleared first, so the code checked below can only come from this load.
  g_engineError.code = 0;
  EXPECT_FALSE(table_.Load("setting\\objects.ini"));
  EXPECT_EQ(g_engineError.code, ERR_FILE_OPEN);
  EXPECT_EQ(g_engineError.line, 168);
}

TEST(PaseoTest, PointGroupsByMode) {
  struct Case {
    const char* value;
    int32_t mode, count;
    // The first number is the mode. Mode 0 takes three numbers a point; modes 1 and 2 take two,
    // into first and third, and second stays 0. An unfinished last group still counts: after mode
    // 0, the numbers 1 to 7 make (1,2,3), (4,5,6) and (7,0,0). Mode 3 is stored but gives no
    // points. At most eight points are kept, so in the last case 17 to 20 are dropped.
    std::vector<int32_t> first, second, third;
  } cases[] = {
      {"0 1 2 3 4 5 6 7", 0, 3, {1, 4, 7}, {2, 5, 0}, {3, 6, 0}},
      {"1, 10, 20, 30, 40", 1, 2, {10, 30}, {0, 0}, {20, 40}},
      {"2\t-5\t6\t7", 2, 2, {-5, 7}, {0, 0}, {6, 0}},
      {"3 1 2 3", 3, 0, {}, {}, {}},
      {"", 0, 0, {}, {}, {}},
      {"1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20", 1, 8,
       {1, 3, 5, 7, 9, 11, 13, 15}, {0, 0, 0, 0, 0, 0, 0, 0}, {2, 4, 6, 8, 10, 12, 14, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ObjDataRecord r;
    // Filled with a non-zero pattern, so a field the parser leaves unwritten fails the checks,
    // even in unused points.
    std::memset(&r, 0x55, sizeof r);
    ParseObjDataPaseo(c.value, &r);
    EXPECT_EQ(r.paseoMode, c.mode);
    ASSERT_EQ(r.pointCount, c.count);
    for (int32_t i = 0; i < kObjDataPoints; ++i) {
      // One flag indexes all three lists, so a case must give them equal lengths; points past the
      // end must be 0.
      bool set = i < static_cast<int32_t>(c.first.size());
      EXPECT_EQ(r.first[i], set ? c.first[i] : 0) << i;
      EXPECT_EQ(r.second[i], set ? c.second[i] : 0) << i;
      EXPECT_EQ(r.third[i], set ? c.third[i] : 0) << i;
    }
  }
}

ObjDataRecord Record(int32_t classId, const char* paseo) {
  ObjDataRecord r;
  std::memset(&r, 0, sizeof r);
  r.classId = classId;
  std::strcpy(r.name, "Walker");
  r.attrib = 0x21;
  ParseObjDataPaseo(paseo, &r);
  return r;
}

TEST(RouteTest, OnlyClassSixtyFourTakesThePoints) {
  // The caller owns the route that comes back and deletes it.
  CRoute* a = CRoute::CreateFromRecord(9, Record(64, "0 1 2 3 4 5 6"));
  CRoute* b = CRoute::CreateFromRecord(9, Record(12, "0 1 2 3 4 5 6"));
  // Mode 0 with six numbers gives (1,2,3) and (4,5,6), hence 6 as the third value of point 1.
  EXPECT_EQ(a->m_count, 2);
  EXPECT_EQ(a->m_third[1], 6);
  EXPECT_EQ(b->m_count, 0);
  EXPECT_EQ(b->m_mode, 0);
  EXPECT_EQ(b->m_first[0], 0);
  EXPECT_STREQ(b->m_name, "Walker");
  EXPECT_EQ(b->m_attrib, 0x21);
  EXPECT_FALSE(a->IsSame(*b));
  EXPECT_EQ(CRoute::CreateFromObjData(9), nullptr);  // no table
  delete a;
  delete b;
}

TEST(RouteTest, BlockIsOneHundredSixtyFourBytesAndReadsBack) {
  CRoute* a = CRoute::CreateFromRecord(9, Record(64, "1 10 20 30 40"));
  a->m_current = 1;
  a->m_state = -7;
  std::vector<uint8_t> bytes;
  CSaveFile out;
  out.CreateInMemory(&bytes);
  ASSERT_TRUE(a->Save(out));
  ASSERT_TRUE(out.Finish());
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kRouteBlockSize));
  // Sixteen zero bytes come first, then id, class, a 24-byte name, attrib, mode and count. Eight
  // points of 12 bytes start at 60 whatever the count is, so the current point lies at 60 + 8 * 12
  // = 156 and the state at 160, which ends the block at 164.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0);
  EXPECT_EQ(bytes[16], 9);
  EXPECT_EQ(bytes[20], 64);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[24]), 7), std::string("Walker\0", 7));
  EXPECT_EQ(bytes[48], 0x21);
  EXPECT_EQ(bytes[52], 1);                  // mode
  EXPECT_EQ(bytes[56], 2);                  // count
  EXPECT_EQ(bytes[60], 10);                 // point 0: first
  EXPECT_EQ(bytes[68], 20);                 // point 0: third
  EXPECT_EQ(bytes[72], 30);                 // point 1: first
  EXPECT_EQ(bytes[156], 1);                 // current point
  // The low byte of -7 as a little-endian 32-bit number, 0xFFFFFFF9.
  EXPECT_EQ(bytes[160], 0xF9);              // state

  CRoute b;
  CSaveFile in;
  in.OpenInMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(b.Load(in));
  EXPECT_TRUE(b.IsSame(*a));
  EXPECT_EQ(b.m_current, 1);
  EXPECT_EQ(b.m_state, -7);
  EXPECT_EQ(b.m_third[1], 40);

  // A point count beyond the eight points, or a cut block, is refused.
  auto bad = bytes;
  bad[56] = 9;
  CRoute c;
  CSaveFile in2;
  in2.OpenInMemory(bad.data(), bad.size());
  EXPECT_FALSE(c.Load(in2));
  CSaveFile in3;
  in3.OpenInMemory(bytes.data(), 100);
  EXPECT_FALSE(c.Load(in3));
  // Start again from the good block, so that one field alone is wrong.
  bad = bytes;
  bad[156] = 9;  // a current point past the last one
  CSaveFile in4;
  in4.OpenInMemory(bad.data(), bad.size());
  EXPECT_FALSE(c.Load(in4));
  delete a;
}

class FontSetupTest : public ::testing::Test {
 protected:
  FontSetupTest() : cd_(dir_.path()) {}
  void TearDown() override { font_reset(); }
  TempDir dir_;
  ScopedChdir cd_;
};

TEST_F(FontSetupTest, SectionsFillTheirSlotsInFileOrder) {
  dir_.write("setting/system.ini",
             Lines({"[FONT]", "ID = 2", "EnglishFont = font\\e16.fnt", "EnglishType = 2", "EnglishWidth = 8",
                    "EnglishHeight = 16", "EnglishBytesPerWord = 16", "EnglishBytesPerLine = 1",
                    "ChineseFont = font\\c16.fnt", "ChineseIndex = font\\c16.idx", "ChineseType = 2",
                    "ChineseWidth = 16", "ChineseHeight = 16", "ChineseBytesPerWord = 32",
                    "ChineseBytesPerLine = 2",
                    // The second section for slot 3 leaves out its sizes: they are 0, not slot 2's.
                    "[FONT]", "ID = 3", "EnglishFont = font\\e12.fnt",
                    "[FONT]", "ID = 32", "EnglishFont = font\\bad.fnt",
                    "[FONT]", "EnglishFont = font\\noid.fnt",
                    "[FONT]", "ID = 2", "ChineseFont = font\\c24.fnt", "ChineseWidth = 24"}));
  CFontManager fonts;
  fonts.LoadFontsFrom("setting\\system.ini");
  const FontSlot* two = font_slot(2);
  ASSERT_NE(two, nullptr);
  EXPECT_STREQ(two->narrow.file, "font\\e16.fnt");
  EXPECT_EQ(two->narrow.type, 2);
  EXPECT_EQ(two->narrow.width, 8);
  EXPECT_EQ(two->narrow.height, 16);
  EXPECT_EQ(two->narrow.bytesPerGlyph, 16);
  EXPECT_EQ(two->narrow.bytesPerLine, 1);
  // The later section for slot 2 overwrote what it sets.
  EXPECT_STREQ(two->wide.file, "font\\c24.fnt");
  EXPECT_EQ(two->wide.width, 24);
  // The first section gave 16; a section that names a new font without its height stores 0. The
  // narrow half, for which it has no keys, keeps its values.
  EXPECT_EQ(two->wide.height, 0);
  const FontSlot* three = font_slot(3);
  EXPECT_STREQ(three->narrow.file, "font\\e12.fnt");
  EXPECT_EQ(three->narrow.width, 0);
  EXPECT_EQ(three->narrow.height, 0);
  EXPECT_EQ(three->narrow.type, 0);
  // A section without an ID must not fall into slot 0.
  EXPECT_STREQ(font_slot(0)->narrow.file, "");
  EXPECT_EQ(fonts.GetCurrentFont(), 0);
}

}  // namespace
