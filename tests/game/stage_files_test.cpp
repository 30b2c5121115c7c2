// The stage's .MAP and OBJS readers.
#include <cstring>

#include "game/sprite.h"
#include "tests/game/stage_fixture.h"

namespace {

// Patches four bytes in place in host byte order; at + 4 must not pass the end of b, because the
// vector is never grown here. memcpy lets at be any offset, aligned or not.
void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A 3 x 2 map written byte by byte: the reader's and the writer's golden.
std::vector<uint8_t> GoldenMap() {
  // 64 header bytes, 3 x 2 cells of 4 bytes each, and a 4-byte event block. The block stays zero,
  // which stands for a list count of 0, matching the text map without lists.
  std::vector<uint8_t> b(64 + 24 + 4, 0);
  Put32(b, 4, 3);
  Put32(b, 8, 2);
  Put32(b, 12, 0x300);
  Put32(b, 16, 16);
  // The event block's offset, 64 + 24 = 88, followed by its size of 4 bytes. Both must change if
  // the grid here changes size.
  Put32(b, 20, 88);
  Put32(b, 24, 4);
  // Each cell is level, region, marker, flags, with the top row first.
  const uint8_t cells[6][4] = {{5, 1, 0, 0}, {99, 0, 7, 0x10}, {0, 2, 0, 0x81},
                               {1, 0, 3, 0}, {128, 0, 0, 0},   {2, 0, 7, 0x08}};
  std::memcpy(b.data() + 64, cells, sizeof cells);
  return b;
}

// The same map in the tool's text form: in the levels '.' is 0, '~' is 99 and '#' is 128. Any edit
// must be matched in GoldenMap, since the two are compared byte for byte.
const char kGoldenText[] =
    "map 3 2 16\n"
    "levels\n5~.\n1#2\n"
    "regions\n1.2\n...\n"
    "markers\n.7.\n3.7\n"
    "flags hex\n00 10 81\n00 00 08\n"
    "; no event lists\n";

class StageFilesTest : public StageFixture {};

TEST_F(StageFilesTest, GoldenMapReadsCellsLevelsAndMarkers) {
  stagemake::MapData text;
  ASSERT_TRUE(stagemake::parse_map(kGoldenText, text));
  EXPECT_EQ(stagemake::write_map(text), GoldenMap());

  WriteBytes("g.map", GoldenMap());
  CStage s;
  // The picture size has to be set before ReadMap, which rejects a grid that does not match it: 3
  // cells x 16 = 48 and 2 x 16 = 32.
  s.m_mapWidth = 48;
  s.m_mapHeight = 32;
  ASSERT_TRUE(s.ReadMap("g.map"));
  EXPECT_EQ(s.m_gridWidth, 3);
  EXPECT_EQ(s.m_gridHeight, 2);
  EXPECT_EQ(s.m_cellShift, 4);
  // Differs from the file's cells in one place: the second cell is stored with level 99 and reads
  // back as 128, while its marker and flags are kept.
  const int expect[6][4] = {{5, 1, 0, 0}, {128, 0, 7, 0x10}, {0, 2, 0, 0x81},
                            {1, 0, 3, 0}, {128, 0, 0, 0},    {2, 0, 7, 0x08}};
  for (int i = 0; i < 6; ++i) {
    const StageCell* c = s.CellAt(i % 3, i / 3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ((std::vector<int>{c->level, c->region, c->marker, c->flags, c->spare}),
              (std::vector<int>{expect[i][0], expect[i][1], expect[i][2], expect[i][3], 0}))
        << "cell " << i;
  }
  // File order, y counted from the bottom.
  ASSERT_EQ(s.Markers().size(), 3u);
  // Code, column, y. Stored row r becomes y = height - 1 - r, so the 7 in the top row gets 2 - 1 -
  // 0 = 1 and the two markers in the last row get 0.
  const uint32_t marks[3][3] = {{7, 1, 1}, {3, 0, 0}, {7, 2, 0}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.Markers()[i].code, marks[i][0]);
    EXPECT_EQ(s.Markers()[i].column, marks[i][1]);
    EXPECT_EQ(s.Markers()[i].y, marks[i][2]);
  }
  // The box spans the whole grid after a read, with inclusive bounds: last column 2, last row 1.
  EXPECT_EQ((std::vector<int>{s.m_searchBox[0], s.m_searchBox[1], s.m_searchBox[2], s.m_searchBox[3]}),
            (std::vector<int>{0, 0, 2, 1}));
  EXPECT_EQ(s.FindMarker(7), 0);
  int32_t i = 0;
  // GetMarker moves i on to the next marker with the same code: from 0 it skips the 3 at index 1
  // and stops at 2, then gives -1 when no further 7 exists.
  EXPECT_EQ(s.GetMarker(i)->code, 7u);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(s.GetMarker(i)->column, 2);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(s.FindMarker(9), -1);
}

TEST_F(StageFilesTest, MarkerInTheTopRowOfAFortyRowGridIsAtY39) {
  std::string text = "map 2 40 16\nmarkers\n.7\n";
  for (int r = 1; r < 40; ++r) text += "..\n";
  CStage s;
  ReadGrid(s, text);
  ASSERT_EQ(s.Markers().size(), 1u);
  // Row 0 of 40 gives 40 - 1 - 0 = 39.
  EXPECT_EQ(s.Markers()[0].y, 39);
  EXPECT_EQ(s.Markers()[0].column, 1);
}

// One way to spoil the golden map and the error it must leave. A row that leaves cellSize at 16,
// width at 3 and cut at 0 changes nothing, so each damaged file differs from the golden in a
// single respect.
struct MapFailure {
  const char* name;
  int32_t cellSize;  // 0 and 12 have no shift
  int32_t width;     // 4 differs from the 48-pixel picture
  size_t cut;        // bytes kept, 0 for all
  bool missing;
  int32_t code, line;
};

TEST_F(StageFilesTest, MapFailuresUnloadWithTheirCodeAndLine) {
  const MapFailure cases[] = {
      {"missing", 16, 3, 0, true, ERR_FILE_OPEN, 814}, {"cell 0", 0, 3, 0, false, ERR_BAD_DATA, 841},
      {"cell 12", 12, 3, 0, false, ERR_BAD_DATA, 841}, {"width", 16, 4, 0, false, ERR_BAD_DATA, 841},
      {"cells cut", 16, 3, 80, false, ERR_READ, 878},  {"header cut", 16, 3, 40, false, ERR_READ, 878},
  };
  for (const MapFailure& c : cases) {
    std::vector<uint8_t> b = GoldenMap();
    Put32(b, 16, c.cellSize);
    Put32(b, 4, c.width);
    // Keeping 80 bytes leaves the header and 16 / 4 = 4 of the 6 cells; keeping 40 ends inside the
    // 64-byte header.
    if (c.cut) b.resize(c.cut);
    if (!c.missing) WriteBytes("f.map", b);
    CStage s;
    s.m_mapWidth = 48;
    s.m_mapHeight = 32;
    // Cleared for each case, so an error left by the previous one cannot satisfy the checks.
    g_engineError = EngineError{};
    EXPECT_FALSE(s.ReadMap(c.missing ? "none.map" : "f.map")) << c.name;
    EXPECT_EQ(g_engineError.code, c.code) << c.name;
    EXPECT_EQ(g_engineError.line, c.line) << c.name;
    EXPECT_STREQ(g_engineError.file, "Stage.cpp");
    EXPECT_FALSE(s.IsLoaded()) << c.name;
    EXPECT_EQ(s.CellAt(0, 0), nullptr);
  }
}

TEST_F(StageFilesTest, EventBlockIsReadOnlyFromVersion300AndMustLieInTheFile) {
  stagemake::MapData map;
  ASSERT_TRUE(stagemake::parse_map(
      "map 3 2 16\nlist 0 0\nevent 5 1 1 2 3 4 5\nlist 4 9\nevent 3 2 0 0 0 0 0\nevent 2 3 0 0 0 0 0\n", map));
  std::vector<uint8_t> good = stagemake::write_map(map);
  WriteBytes("e.map", good);
  CStage s;
  ASSERT_TRUE(s.ReadMapEvents("e.map"));
  ASSERT_NE(s.GetEventList(4), nullptr);
  EXPECT_EQ(s.GetEventList(4)->GetType(), 9);
  EXPECT_EQ(s.GetEventList(4)->Count(), 2u);
  EXPECT_EQ(s.GetEventList(0)->Record(0).args[4], 5);

  std::vector<uint8_t> old = good;
  Put32(old, 12, 0x2FF);
  WriteBytes("old.map", old);
  g_engineError = EngineError{};
  EXPECT_FALSE(s.ReadMapEvents("old.map"));
  // An older version is turned down without recording an error, unlike the damaged blocks below.
  EXPECT_EQ(g_engineError.code, 0);

  // Each case overwrites one 32-bit word of a good file. The block starts at 64 + 24 = 88 with the
  // list count; the first list follows at 92, and the word 8 bytes into it is its record count.
  struct Bad {
    const char* name;
    size_t at;
    int32_t value;
  } bad[] = {{"offset past the end", 20, 1000}, {"negative size", 24, -4}, {"size past the end", 24, 500},
             {"records past the block", 64 + 24 + 4 + 8, 1000}, {"lists past the block", 64 + 24, 100000}};
  for (const Bad& b : bad) {
    std::vector<uint8_t> f = good;
    Put32(f, b.at, b.value);
    WriteBytes("bad.map", f);
    g_engineError = EngineError{};
    EXPECT_FALSE(s.ReadMapEvents("bad.map")) << b.name;
    EXPECT_EQ(g_engineError.code, ERR_BAD_DATA) << b.name;
  }
  g_engineError = EngineError{};
  EXPECT_FALSE(s.ReadMapEvents("none.map"));
  EXPECT_EQ(g_engineError.code, ERR_FILE_OPEN);
  EXPECT_EQ(g_engineError.line, 781);
}

class StageObjectsTest : public StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    stage_.m_mapWidth = 640;
    stage_.m_mapHeight = 480;
    // The scripts take no arguments and note a constant, so a note tells which one ran. Their
    // names carry the object's script number padded to four digits.
    WriteModule("obj.so", NoteFunction("object0005Init", 0, "5") + NoteFunction("object0006Init", 0, "6"));
    ASSERT_GE(scr_load_module("obj.so"), 0);
  }
  std::vector<CSprite*> Sprites() {
    std::vector<CSprite*> out;
    // Slots are numbered from 1, so the last one is included. The tests rely on slot order
    // matching the order of objects in the file.
    for (uint32_t i = 1; i <= kSpriteListSlots; ++i)
      if (CSprite* s = map_.SlotSprite(i)) out.push_back(s);
    return out;
  }
};

TEST_F(StageObjectsTest, BothVersionsPlaceFlipFaceKeyAndRunInitScripts) {
  for (int version : {0x200, 0x100}) {
    // Sprites and notes from the first version would otherwise be counted again in the second
    // pass.
    map_.Clear();
    StageNotes().clear();
    CStage& s = stage_;
    s.Unload();
    // Set after Unload and before the read, because the reader flips y with the height: 480 - 1 -
    // 200 = 279 for the last object.
    s.m_mapHeight = 480;
    WriteObjs("o.obj", "objs version " + std::to_string(version) +
                           "\n"
                           "object 1 100 0 0 2 5 7 treasure=3\n"
                           "object 999 1 1 0 0 6 8\n"  // no such definition: skipped, no script
                           "object 1 -20 479 10 7 0 7\n"
                           "object 1 30 200 0 1 6 0\n");
    ASSERT_TRUE(s.ReadObjects("o.obj")) << version;
    std::vector<CSprite*> sprites = Sprites();
    ASSERT_EQ(sprites.size(), 3u) << version;
    EXPECT_EQ(sprites[0]->m_x, 100 << 16);
    EXPECT_EQ(sprites[0]->m_y, 479 << 16);  // file y 0 on a 480-pixel map
    // Facing is stored in steps of 32, in 16.16 fixed point: 2 gives 64 and 7 gives 224.
    EXPECT_EQ(sprites[0]->m_facing, 64 << 16);
    EXPECT_EQ(sprites[1]->m_x, -20 * 65536);
    EXPECT_EQ(sprites[1]->m_y, 0);
    EXPECT_EQ(sprites[1]->m_z, 10 << 16);
    EXPECT_EQ(sprites[1]->m_facing, 224 << 16);
    EXPECT_EQ(sprites[2]->m_y, 279 << 16);
    // Init scripts run at once with the sprite's handle as owner.
    EXPECT_EQ(StageNotes(), (std::vector<StageNote>{{5, static_cast<int32_t>(sprites[0]->m_handle)},
                                                    {6, static_cast<int32_t>(sprites[2]->m_handle)}}));
    // Only objects with a non-zero key are listed: the two with key 7. The last object has key 0,
    // and the one with key 8 was never made.
    ASSERT_EQ(s.Objects().size(), 2u);
    int32_t i = s.FindObjectIndex(7);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(s.GetObjectHandle(i), sprites[0]->m_handle);
    // GetObjectHandle moves i to the next object with the same key, or to -1 after the last; an
    // index outside the list yields handle 0.
    EXPECT_EQ(i, 1);
    EXPECT_EQ(s.GetObjectHandle(i), sprites[1]->m_handle);
    EXPECT_EQ(i, -1);
    i = 5;
    EXPECT_EQ(s.GetObjectHandle(i), 0u);
    EXPECT_EQ(s.FindObjectIndex(8), -1);
  }
}

TEST_F(StageObjectsTest, DamagedObjectFilesUnloadWithTheirCodeAndLine) {
  stagemake::ObjsData objs;
  ASSERT_TRUE(stagemake::parse_objs("objs\nobject 1 10 10 0 0 0 1\nobject 1 10 10 0 0 0 1\n", objs));
  const std::vector<uint8_t> good = stagemake::write_objs(objs);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t code, line;
  };
  // The header case keeps 20 bytes, less than the 32 that precede the first record.
  std::vector<uint8_t> tag = good, cut = good, count = good, below = good, header(good.begin(), good.begin() + 20);
  tag[0] = 'X';
  cut.resize(good.size() - 1);
  // A count so large that multiplying it by the record size would not fit 32 bits; it must be
  // refused just like a file one byte short.
  Put32(count, 4, 0x7FFFFFFF);
  // The first record's y, low byte first: 0x01E0 is 480, one past the last valid row 479, and
  // would flip to -1.
  below[32 + 4] = 0xE0;  // y 480 on a 480-pixel map
  below[32 + 5] = 0x01;
  const Case cases[] = {{"tag", tag, ERR_BAD_DATA, 945},     {"header", header, ERR_READ, 936},
                        {"cut", cut, ERR_BAD_DATA, 962},     {"count", count, ERR_BAD_DATA, 962},
                        {"below", below, ERR_BAD_DATA, 962}};
  for (const Case& c : cases) {
    map_.Clear();
    WriteBytes("o.obj", c.bytes);
    g_engineError = EngineError{};
    stage_.m_mapHeight = 480;
    EXPECT_FALSE(stage_.ReadObjects("o.obj")) << c.name;
    EXPECT_EQ(g_engineError.code, c.code) << c.name;
    EXPECT_EQ(g_engineError.line, c.line) << c.name;
    EXPECT_TRUE(stage_.Objects().empty()) << c.name;
  }
  // Refused before anything is made.
  EXPECT_TRUE(Sprites().empty());
  g_engineError = EngineError{};
  EXPECT_FALSE(stage_.ReadObjects("none.obj"));
  EXPECT_EQ(g_engineError.code, ERR_FILE_OPEN);
  EXPECT_EQ(g_engineError.line, 928);
}

}  // namespace
