/*
 * Checks the loader of object definition files by writing small text files, loading them and
 * looking at the definitions and animation frames that result. The fixture first builds a shape
 * table and a sorted sound list, because frames hold shape records and sound indexes found by name
 * during loading. Definitions, shapes and sounds live in global tables, so each test fills them in
 * SetUp and empties them in TearDown. Messages for fatal errors are collected in a string, which
 * lets a test read them and carry on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objdef/objdef.h"
#include "engine/sound/sound_list.h"
#include "tests/engine/shape/shape_fixture.h"

namespace {

std::string g_fatal;
// Appends instead of replacing, so a second message would show as well. It returns to the caller,
// so the loader runs on after reporting.
void capture_fatal(const char* m) { g_fatal += m; }

// Definitions over a shape table of Default01, HERO\RUN00..RUN09, HERO\STAND
// and ZZ\LAST (the last record of the sorted table), and the sounds A and B.
class Objdefs : public ShapeFixture {
 protected:
  void SetUp() override {
    ShapeFixture::SetUp();
    g_fatal.clear();
    set_fatal_hook(capture_fatal);
    start();
    shpmake::Picture p = sample_picture();
    write("SHAPE/Default01.SHP", shp(p));
    for (int i = 0; i < 10; ++i) write("SHAPE/Hero/Run0" + std::to_string(i) + ".SHP", shp(p));
    write("SHAPE/Hero/Stand.SHP", shp(p));
    write("SHAPE/ZZ/Last.SHP", shp(p));
    build_table();
    shape_load_default(1, "Default01.SHP");
    dir_.write("SOUND/A.WAV", "x");
    dir_.write("SOUND/B.WAV", "x");
    snd_scan_dir("SOUND\\");
    snd_sort_list();
  }
  void TearDown() override {
    objdef_free();
    snd_free_list();
    ShapeFixture::TearDown();
  }

  // Writes the lines (joined with CR LF) as setting\things.obd and loads it.
  void load(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    dir_.write("setting/things.obd", text);
    objdef_load("setting\\things.obd");
  }

  static ShapeRecord* shape(const char* name) { return shape_find(name); }

  // The frames of a chain in order, stopping where it leads back or ends.
  static std::vector<ObjFrame*> chain(ObjFrame* first) {
    std::vector<ObjFrame*> out;
    // Two guards end the walk: the check below stops when a ring leads back to its first frame,
    // and the limit of 100 stops a chain that loops back to a later one.
    for (ObjFrame* f = first; f && out.size() < 100; f = f->next) {
      out.push_back(f);
      if (f->next == first) break;
    }
    return out;
  }
};

// A list normally closes into a ring; SCROVER ends it open, and Run02 behind it is not taken. A #
// time covers the frames after it and also earlier ones that have no time yet: in Late, #4 reaches
// back to Run00, while in Timed #2 leaves the two frames already at 4.
TEST_F(Objdefs, FrameListsBuildRingsAndOpenChains) {
  load({"[OBJECT]", "Sequence = 1", "Directory = Hero",
        "Sprite = Walk, Run00 Run01 Run02",
        "Sprite = Once, Run00 Run01 SCROVER Run02",
        "Sprite = Timed, #4 Run00 Run01 #2 Run02",
        "Sprite = Late, Run00 #4 Run01",
        "Sprite = Items, $A @5 !Early Run00 $B @0x10 !OnStep Run01 $Nope",
        "Sprite = Blocks, Run00* Run01** Stand"});
  ObjectDef* d = objdef_find(1);
  ASSERT_NE(d, nullptr);

  std::vector<ObjFrame*> walk = chain(objdef_sprite_id(d, "walk"));
  ASSERT_EQ(walk.size(), 3u);
  EXPECT_EQ(walk[2]->next, walk[0]);
  EXPECT_EQ(walk[0]->shape, shape("SHAPE\\HERO\\RUN00.SHP"));
  EXPECT_EQ(walk[2]->shape, shape("SHAPE\\HERO\\RUN02.SHP"));
  for (size_t i = 0; i < walk.size(); ++i) {
    EXPECT_EQ(walk[i]->ordinal, i);
    EXPECT_EQ(walk[i]->duration, 1);
    EXPECT_EQ(walk[i]->sound, 0);
    EXPECT_EQ(walk[i]->scriptFunction, nullptr);
  }

  std::vector<ObjFrame*> once = chain(objdef_sprite_id(d, "ONCE"));
  ASSERT_EQ(once.size(), 2u);
  EXPECT_EQ(once[1]->next, nullptr);

  std::vector<ObjFrame*> timed = chain(objdef_sprite_id(d, "Timed"));
  ASSERT_EQ(timed.size(), 3u);
  EXPECT_EQ(timed[0]->duration, 4);
  EXPECT_EQ(timed[1]->duration, 4);  // a frame already timed by an earlier # keeps it
  EXPECT_EQ(timed[2]->duration, 2);
  std::vector<ObjFrame*> late = chain(objdef_sprite_id(d, "Late"));
  ASSERT_EQ(late.size(), 2u);
  EXPECT_EQ(late[0]->duration, 4);
  EXPECT_EQ(late[1]->duration, 4);

  std::vector<ObjFrame*> items = chain(objdef_sprite_id(d, "Items"));
  ASSERT_EQ(items.size(), 2u);
  // The $, @ and ! marks belong to the frame before them: $B, @0x10 and !OnStep land on Run00, and
  // $Nope on Run01. The marks written ahead of Run00 leave no trace in the result.
  EXPECT_EQ(items[0]->sound, snd_index_of("B"));
  EXPECT_EQ(items[0]->number, 16);
  ASSERT_NE(items[0]->scriptFunction, nullptr);
  EXPECT_STREQ(items[0]->scriptFunction, "OnStep");
  EXPECT_EQ(items[1]->sound, -1);  // not in the sound list
  EXPECT_EQ(items[1]->number, 0);

  std::vector<ObjFrame*> blocks = chain(objdef_sprite_id(d, "Blocks"));
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0]->blockCode, OBJ_BLOCK_8);
  EXPECT_EQ(blocks[0]->shape, shape("SHAPE\\HERO\\RUN00.SHP"));
  EXPECT_EQ(blocks[1]->blockCode, OBJ_BLOCK_16);
  EXPECT_EQ(blocks[1]->shape, shape("SHAPE\\HERO\\RUN01.SHP"));
  EXPECT_EQ(blocks[2]->blockCode, OBJ_BLOCK_1);
}

// One star stands for a block of 8 records and three for 32. Hero\Run02* marks Run02 to Run09;
// ZZ\Last*** starts at the last record, so only that one is marked although the frame keeps its
// block code of 32.
TEST_F(Objdefs, ShapeBlocksMarkTheirRecordsAndStopAtTheTableEnd) {
  load({"[OBJECT]", "Sequence = 1", "Sprite = A, Hero\\Run02*", "Sprite = B, ZZ\\Last***"});
  ObjectDef* d = objdef_find(1);
  ASSERT_NE(d, nullptr);
  ObjFrame* last = objdef_sprite_id(d, "B");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->blockCode, OBJ_BLOCK_32);
  EXPECT_EQ(last->shape, shape_record(shape_count() - 1));

  // Run02 .. Run09 and Stand: the eight records from Run02.
  std::vector<std::string> marked;
  for (int32_t i = 0; i < shape_count(); ++i)
    if (shape_record(i)->flags & kShapeUsedByObjdef) marked.push_back(shape_record(i)->name);
  std::vector<std::string> expect;
  for (int i = 2; i < 10; ++i) expect.push_back("SHAPE\\HERO\\RUN0" + std::to_string(i) + ".SHP");
  expect.push_back("SHAPE\\ZZ\\LAST.SHP");
  EXPECT_EQ(marked, expect);
}

// The trailing backslash of the directory isn't doubled in the reported name. A missing shape also
// loses its stars: Ghost** gets the default shape with block code 1, and the list goes on with
// Run00.
TEST_F(Objdefs, MissingShapesShowTheDefaultShapeAndSayWhich) {
  testing::internal::CaptureStderr();
  load({"[OBJECT]", "Sequence = 1", "Directory = Hero\\", "Sprite = A, Ghost** Run00"});
  std::string debug = testing::internal::GetCapturedStderr();
  std::vector<ObjFrame*> a = chain(objdef_sprite_id(objdef_find(1), "A"));
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0]->shape, shape_default());
  EXPECT_EQ(a[0]->blockCode, OBJ_BLOCK_1);
  EXPECT_NE(debug.find("Hero\\Ghost"), std::string::npos) << debug;
  EXPECT_EQ(a[1]->shape, shape("SHAPE\\HERO\\RUN00.SHP"));
}

TEST_F(Objdefs, ValuesReadNumbersAndDefinitionNames) {
  // A leading digit makes a value a number, with C prefixes (010 is 8), unless % forces a name:
  // 9Lives is 9 but %9Lives is 5. Names ignore case and may lead to other names; a circle such as
  // Loop and Pool ends at 0. 0x123456789 doesn't fit 32 bits and gives all ones, -1.
  const struct {
    const char* text;
    int32_t expect;
  } cases[] = {
      {"10", 10},          {"0x1F", 31},        {"010", 8},        {"12abc", 12},
      {"-1", 0},           {"Foo", 7},          {"%FOO", 7},       {"%9Lives", 5},
      {"9Lives", 9},       {"Chain", 32},       {"Loop", 0},       {"0xFFFFFFFF", -1},
      {"0x123456789", -1}, {"Unknown", 0},      {"%", 0},          {"0x", 0},
  };
  // Chain refers to Link one entry before Link is defined, so names must be looked up when used,
  // not when read.
  std::vector<std::string> lines = {"[DEFINE]", "Foo = 7", "9Lives = 5", "Chain = Link", "Link = 0x20",
                                    "Loop = Pool", "Pool = Loop"};
  int seq = 1;
  for (const auto& c : cases) {
    lines.push_back("[OBJECT]");
    lines.push_back("Sequence = " + std::to_string(seq++));
    lines.push_back(std::string("Life = ") + c.text);
  }
  load(lines);
  ASSERT_EQ(objdef_count(), seq - 1);
  seq = 1;
  for (const auto& c : cases) {
    ObjectDef* d = objdef_find(seq++);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->life, c.expect) << c.text;
  }
}

// AttachData copies from a definition already read, and later lines replace what it brought: six
// takes life 40 from sequence 5, but FLY, SWIM gives 0x30 in place of 0x80000003. SPACE is kept as
// 16.16 fixed point, 3 becoming 3 << 16. The objects with sequence 0 or none aren't counted,
// leaving 4.
TEST_F(Objdefs, FieldsAttachmentsAndSpriteOrder) {
  load({"[DEFINE]", "FLY = 0x10", "SWIM = 0x20", "HERO = 5",
        "[OBJECT]", "Sequence = 2", "AttachData = 5",  // defined later: no effect
        "Flags = 0x1", "[OBJECT]", "Sequence = HERO", "Flags = 0x80000000+0x3", "Life = 40", "Process = 9",
        "SPACE = 3 4", "Sprite = Walk, Hero\\Run00", "Sprite = Stand, Hero\\Stand",
        "[OBJECT]", "Sequence = 6", "AttachData = %HERO", "Flags = FLY, SWIM", "SPACE = 1 2 3",
        "Sprite = Walk, Hero\\Run01", "Sprite = Walk, Hero\\Run02",
        "[OBJECT]", "Sequence = 7", "Life = 1", "AttachShape = 5", "[OBJECT]", "Sequence = 0",
        "[OBJECT]", "Life = 3"});
  EXPECT_EQ(objdef_count(), 4);
  ObjectDef* two = objdef_find(2);
  ObjectDef* hero = objdef_find(5);
  ObjectDef* six = objdef_find(6);
  ObjectDef* seven = objdef_find(7);
  ASSERT_TRUE(two && hero && six && seven);
  EXPECT_EQ(two->flags, 1u);
  EXPECT_EQ(two->sprites, nullptr);

  EXPECT_EQ(hero->flags, 0x80000003u);
  EXPECT_EQ(hero->life, 40);
  EXPECT_EQ(hero->process, 9);
  EXPECT_EQ(hero->spaceX, 3 << 16);
  EXPECT_EQ(hero->spaceY, 4 << 16);
  EXPECT_EQ(hero->spaceZ, 0);

  // Attached data with its own flags, space and animations in front.
  EXPECT_EQ(six->flags, 0x30u);
  EXPECT_EQ(six->life, 40);
  EXPECT_EQ(six->process, 9);
  EXPECT_EQ(six->spaceZ, 3 << 16);
  // Of two sprites with the same name the one read last is found first.
  EXPECT_EQ(objdef_sprite_id(six, "walk")->shape, shape("SHAPE\\HERO\\RUN02.SHP"));
  EXPECT_EQ(objdef_sprite_id(six, "stand"), objdef_sprite_id(hero, "stand"));
  EXPECT_EQ(objdef_sprite_id(six, "jump"), nullptr);

  // Attached shapes share the nodes and nothing else.
  EXPECT_EQ(seven->sprites, hero->sprites);
  EXPECT_EQ(seven->flags, 0u);
  EXPECT_EQ(seven->life, 1);
}

// Freeing empties the definition table but leaves the frames alive, so kept can still be read. A
// list of one frame is a ring of one, its next pointing to itself.
TEST_F(Objdefs, ASecondLoadAddsBehindAndFreeStartsOver) {
  load({"[OBJECT]", "Sequence = 1", "Sprite = A, Hero\\Stand"});
  ObjFrame* kept = objdef_sprite_id(objdef_find(1), "A");
  load({"[OBJECT]", "Sequence = 2", "AttachShape = 1"});
  EXPECT_EQ(objdef_count(), 2);
  EXPECT_EQ(objdef_sprite_id(objdef_find(2), "a"), kept);
  objdef_free();
  load({"[OBJECT]", "Sequence = 3"});
  EXPECT_EQ(objdef_count(), 1);
  EXPECT_EQ(objdef_find(1), nullptr);
  // Frames read before stay valid for whoever still shows them.
  EXPECT_EQ(kept->shape, shape("SHAPE\\HERO\\STAND.SHP"));
  EXPECT_EQ(kept->next, kept);
}

TEST_F(Objdefs, TableCapacityFreeAndMissingFile) {
  std::vector<std::string> lines;
  for (int i = 1; i <= kObjdefCapacity + 3; ++i) {
    lines.push_back("[OBJECT]");
    lines.push_back("Sequence = " + std::to_string(i));
  }
  load(lines);
  EXPECT_EQ(objdef_count(), kObjdefCapacity);
  EXPECT_NE(objdef_find(kObjdefCapacity), nullptr);
  EXPECT_EQ(objdef_find(kObjdefCapacity + 1), nullptr);
  // The three definitions beyond the capacity are dropped without a fatal message.
  EXPECT_TRUE(g_fatal.empty());

  objdef_free();
  EXPECT_EQ(objdef_find(1), nullptr);
  objdef_load("setting\\none.obd");
  // "\n無法開起物件資料檔"
  EXPECT_EQ(g_fatal, "\n\xb5\x4c\xaa\x6b\xb6\x7d\xb0\x5f\xaa\xab\xa5\xf3\xb8\xea\xae\xc6\xc0\xc9");
  EXPECT_EQ(objdef_count(), 0);
  EXPECT_EQ(objdef_find(1), nullptr);
}

}  // namespace
