/*
 * Runs the shape manager from files on disk or in archives through to pixels on the target. Most
 * tests write files, build the sorted name table, load records by name and then look at the
 * record, the draw queue or the rendered frame. Others cover both memory pools and their overflow,
 * the default shape, damaged input and shapes built on a caller's bitmap. The last tests hand file
 * bytes straight to shape_prepare, without the manager. Reports and skipped frames reach
 * file-level variables through hooks, which the Shapes fixture clears before each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/draw_api/draw.h"
#include "tests/engine/shape/shape_fixture.h"

namespace {

std::string g_fatal;
// Appends rather than replaces, so comparing with one message also proves that it was reported
// once.
void capture_fatal(const char* m) { g_fatal += m; }
int g_skips = 0;
void count_skip() { ++g_skips; }

// The display pixel of a 5:6:5 file pixel: 5:5:5 drops the lowest green bit,
// then brightness percentage b scales each 8-bit channel linearly by b x 5/9.
uint16_t expected_pixel(uint16_t p, int format, int brightness) {
  // The result is a whole percentage: 180 gives 100 and 90 gives 50.
  const int pct = static_cast<int>(brightness * 0.5555555555555556);
  auto curve = [&](int v) { return pct == 100 ? v : std::min(v * pct / 100, 255); };
  int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
  if (format == DL_FORMAT_555) {
    g >>= 1;
    r = (curve(r << 3) & 0xF8) >> 3;
    g = (curve(g << 3) & 0xF8) >> 3;
    b = curve(b << 3) >> 3;
    return static_cast<uint16_t>(r << 10 | g << 5 | b);
  }
  // Example at brightness 90: 0x8410 holds 16, 32, 16. Each widens to 128, halves to 64 and packs
  // back as 8, 16, 8, which is 0x4208.
  r = (curve(r << 3) & 0xF8) >> 3;
  g = (curve(g << 2) & 0xFC) >> 2;
  b = curve(b << 3) >> 3;
  return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

class Shapes : public ShapeFixture {
 protected:
  void SetUp() override {
    // The base goes first; its TearDown also removes the two hooks set below.
    ShapeFixture::SetUp();
    g_fatal.clear();
    g_skips = 0;
    set_fatal_hook(capture_fatal);
    shape_set_skip_frame_hook(count_skip);
  }
};

// A dot anywhere in the name, even in a folder, stops the extension from being added. One leading
// backslash is dropped, and letter case is kept.
TEST_F(Shapes, MakePathAddsTheExtensionOnlyToNamesWithoutAnyDot) {
  start();
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Hero\\Walk01", "SHAPE\\Hero\\Walk01.SHP"},
      {"\\Hero\\Walk01", "SHAPE\\Hero\\Walk01.SHP"},
      {"Hero.v2\\Walk01", "SHAPE\\Hero.v2\\Walk01"},
      {"icon.shp", "SHAPE\\icon.shp"},
  };
  for (const auto& c : cases) {
    char out[kShapePathMax];
    shape_make_path(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.in;
  }
  // "SHAPE\\Hero.SHP" needs 15 bytes with its terminator. A path that does not fit gives an empty
  // string, not a shortened one that could name another file.
  char tiny[8];
  shape_make_path("Hero", tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "");
}

// A picture written with shpmake, packed into an archive and drawn through
// draw_shape comes out pixel for pixel, placed by its hot spot, in both pixel
// formats and through the brightness curve.
class RoundTrip : public Shapes, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(RoundTrip, DrawnPictureMatchesTheFile) {
  const auto [format, brightness] = GetParam();
  shape_set_brightness(brightness);
  start(format);
  const shpmake::Picture pic = sample_picture();
  // The archive has to be mounted before build_table scans for names.
  pack("Shape.pak", {{"SHAPE\\Hero\\Stand.SHP", as_string(shp(pic, 2, 3))}});
  build_table();
  // Differs from the packed name in case and lacks the folder and extension, so this also checks
  // how names are completed.
  ShapeRecord* s = shape_load("hero\\stand");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->image, nullptr);
  EXPECT_EQ(s->residency, SHAPE_LOCAL);
  EXPECT_EQ(shape_width(s), 5);
  EXPECT_EQ(shape_height(s), 4);
  draw_shape(100, 50, s, 7);
  render();
  int drawn = 0;
  for (int r = 0; r < pic.height; ++r) {
    for (int c = 0; c < pic.width; ++c) {
      const uint16_t p = pic.pixels[static_cast<size_t>(r) * pic.width + c];
      const uint16_t want = p == kKey ? kBackground : expected_pixel(p, format, brightness);
      // The hot spot (2, 3) lands on (100, 50), so the picture's top left corner is at (98, 47).
      EXPECT_EQ(at(100 - 2 + c, 50 - 3 + r), want) << "column " << c << " row " << r;
      drawn += p != kKey;
    }
  }
  // Equal counts mean that nothing outside the picture was touched. Dark pixels that become black
  // at brightness 90 still count, as black is not the background value.
  EXPECT_EQ(changed(), drawn);
}

INSTANTIATE_TEST_SUITE_P(FormatsAndBrightness, RoundTrip,
                         ::testing::Combine(::testing::Values(DL_FORMAT_565, DL_FORMAT_555),
                                            ::testing::Values(180, 90)));

// Resolved before any test changes directory, so a relative SV_TOOLS_DIR works.
const std::string& tools_dir() {
  static const std::string dir = [] {
    const char* tools = std::getenv("SV_TOOLS_DIR");
    // Without the variable, the tools are expected beside the running test program.
    return tools && *tools ? std::filesystem::absolute(tools).string()
                           : std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  }();
  return dir;
}
// Only the initialisation matters: it calls tools_dir() before main, while the starting directory
// is still current.
[[maybe_unused]] const std::string& g_toolsDirAtStart = tools_dir();

// The PPM text is given its length of 23 because its pixel data contains a zero byte, where a
// plain C string would end.
TEST_F(Shapes, TheToolsCommandLinesMakeALoadablePicture) {
  start();
  // A 2 x 1 PPM: one magenta (the default key) and one white pixel.
  dir_.write("in.ppm", std::string("P6\n# two\n2 1\n255\n\xff\x00\xff\xff\xff\xff", 23));
  std::filesystem::create_directories(dir_.file("SHAPE"));
  const std::string& bin = tools_dir();
  // The child process inherits the temporary directory, so the relative paths resolve there. Hot
  // spot 1,0 puts the white pixel, column 1, exactly on the draw position.
  ASSERT_EQ(std::system((bin + "/shpmake --hot 1,0 in.ppm SHAPE/dot.shp").c_str()), 0);
  // An unknown damage name has to end in a failing exit status.
  ASSERT_NE(std::system((bin + "/shpmake --damage nonsense in.ppm x.shp 2>/dev/null").c_str()), 0);
  build_table();
  ShapeRecord* s = shape_load("DOT");
  ASSERT_NE(s, nullptr);
  draw_shape(10, 10, s, 0);
  render();
  EXPECT_EQ(at(10, 10), 0xFFFF);
  EXPECT_EQ(changed(), 1);
}

TEST_F(Shapes, ADiskFileShadowsTheArchiveMemberOfTheSameName) {
  start();
  // The two pictures differ in width as well as colour, so the record's length and pixel (1, 0)
  // both tell which one was used.
  shpmake::Picture red{1, 1, {0xF800}}, blue{2, 1, {0x001F, 0x001F}};
  write("SHAPE/a.shp", shp(red));
  pack("Shape.pak", {{"SHAPE\\A.SHP", as_string(shp(blue))}, {"SHAPE\\B.SHP", as_string(shp(blue))}});
  build_table();
  // A is counted once although it exists in both places; B comes from the archive alone.
  ASSERT_EQ(shape_count(), 2);
  ShapeRecord* a = shape_find("shape\\a.shp");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->name, "SHAPE\\A.SHP");
  EXPECT_EQ(a->length, shp(red).size());
  draw_shape(0, 0, shape_load("A"), 0);
  render();
  EXPECT_EQ(at(0, 0), 0xF800);
  EXPECT_EQ(at(1, 0), kBackground);
}

TEST_F(Shapes, TwoArchivesWithOneNameGiveTwoRecordsAndTheTableIsSorted) {
  start();
  shpmake::Picture one{1, 1, {0x1111}};
  pack("one.pak", {{"SHAPE\\Z.SHP", as_string(shp(one))}, {"SHAPE\\m.SHP", as_string(shp(one))}});
  pack("two.pak", {{"SHAPE\\z.shp", as_string(shp(one))}, {"OTHER\\Q.SHP", as_string(shp(one))}});
  write("SHAPE/sub/k.shp", shp(one));
  build_table();
  // Two Z records, M and SUB\\K make four. OTHER\\Q lies outside the scanned folder. Names are
  // stored in capitals, which puts the lower-case m first.
  ASSERT_EQ(shape_count(), 4);
  EXPECT_STREQ(shape_record(0)->name, "SHAPE\\M.SHP");
  EXPECT_STREQ(shape_record(1)->name, "SHAPE\\SUB\\K.SHP");
  EXPECT_STREQ(shape_record(2)->name, "SHAPE\\Z.SHP");
  EXPECT_STREQ(shape_record(3)->name, "SHAPE\\Z.SHP");
  EXPECT_NE(shape_exists("z"), nullptr);
  EXPECT_EQ(shape_exists("sub\\k")->image, nullptr);  // loads nothing
  EXPECT_EQ(shape_exists("Q"), nullptr);
}

TEST_F(Shapes, FolderScanLimitsLeaveOutWhatDoesNotFit) {
  start(DL_FORMAT_565, 1 << 16, 3);
  shpmake::Picture one{1, 1, {0x1111}};
  const std::string name31(31, 'd'), name32(32, 'e');
  write("SHAPE/" + name31 + "/a.shp", shp(one));
  write("SHAPE/" + name32 + "/b.shp", shp(one));
  // "SHAPE\" + 115 + ".SHP" is 125 characters; + 119 is 129.
  write("SHAPE/" + std::string(115, 'f') + ".shp", shp(one));
  write("SHAPE/" + std::string(119, 'g') + ".shp", shp(one));
  build_table();
  // A folder name of 31 characters is entered and one of 32 is not; a path of 125 characters is
  // kept and one of 129 is not. What is left out raises no report.
  EXPECT_EQ(shape_count(), 2);
  EXPECT_NE(shape_exists((name31 + "\\a").c_str()), nullptr);
  EXPECT_EQ(g_fatal, "");
  // The table holds three: two more files overflow it.
  write("SHAPE/x.shp", shp(one));
  write("SHAPE/y.shp", shp(one));
  // Starting again empties the table. Four files now qualify for three places, so one is dropped
  // and one message appears.
  shape_init("SHAPE\\", 3);
  build_table();
  EXPECT_EQ(shape_count(), 3);
  EXPECT_EQ(g_fatal, "\nFile Infor overflower!!");
}

// Every damaged file fails to load: the record is left without a picture,
// draws of it queue nothing and it is not read again.
TEST_F(Shapes, DamagedFilesLeaveTheRecordWithoutAPicture) {
  start();
  const std::vector<uint8_t> good = shp(sample_picture(), 1, 1);
  const auto& names = shpmake::damage_names();
  for (const std::string& n : names) {
    shpmake::Damage d;
    ASSERT_TRUE(shpmake::damage_from_name(n, &d));
    write("SHAPE/bad/" + n + ".shp", shpmake::damage(good, d));
  }
  write("SHAPE/bad/empty.shp", {});
  // The same good file without its first four bytes.
  write("SHAPE/bad/untagged.shp", std::vector<uint8_t>(good.begin() + 4, good.end()));
  write("SHAPE/good.shp", good);
  build_table();
  // The three extra files are the empty one, the untagged one and the good one.
  ASSERT_EQ(shape_count(), static_cast<int32_t>(names.size()) + 3);
  for (int32_t i = 0; i < shape_count(); ++i) {
    ShapeRecord* r = shape_record(i);
    if (std::strcmp(r->name, "SHAPE\\GOOD.SHP") == 0) continue;
    SCOPED_TRACE(r->name);
    // The good picture first takes the pool's start, then the pool is
    // emptied so the damaged file is read over its bytes.
    shape_release_local();
    // Leaves sound picture bytes in the pool, so a short file that was checked beyond its own end
    // could wrongly look complete.
    ASSERT_NE(shape_load("good")->image, nullptr);
    shape_release_local();
    // Skips the six characters of "SHAPE\\", which the loader adds itself. The record comes back
    // even though its load failed.
    EXPECT_EQ(shape_load(r->name + 6), r);
    EXPECT_EQ(r->image, nullptr);
    EXPECT_EQ(shape_width(r), 0);
    draw_shape(10, 10, r, 0);
    draw_shape_outline(10, 10, r, 0, 0xFFFF);
    EXPECT_EQ(queued(), 0);
    const uint32_t before = shape_bytes_read();
    shape_make_resident(r);
    EXPECT_EQ(shape_bytes_read(), before);  // not tried again
  }
}

TEST_F(Shapes, AFileGoneSinceTheScanReportsThroughTheFatalHook) {
  start();
  write("SHAPE/gone.shp", shp(sample_picture()));
  build_table();
  // The table still lists the name, so the lookup succeeds and the failure shows only when the
  // file is read.
  std::filesystem::remove(dir_.file("SHAPE/gone.shp"));
  ShapeRecord* r = shape_load("gone");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->image, nullptr);
  EXPECT_EQ(g_fatal, "\nLoading Shape Fail !!");
}

TEST_F(Shapes, LocalOverflowForgetsLocalShapesAndSkipsTheFrame) {
  const std::vector<uint8_t> bytes = shp(sample_picture());
  // Rounds the size up to the pool's 16-byte step; 101 bytes, for example, would take 112.
  const int32_t slot = static_cast<int32_t>((bytes.size() + 15) / 16 * 16);
  // Room for two pictures and 8 bytes over: a and b fit, and c is the one that overflows. g goes
  // to the global pool and takes none of this space.
  start(DL_FORMAT_565, 2 * slot + 8);
  for (const char* n : {"a", "b", "c", "g"}) write(std::string("SHAPE/") + n + ".shp", bytes);
  build_table();
  ShapeRecord* a = shape_load("a");
  ShapeRecord* b = shape_load("b");
  ShapeRecord* g = shape_load_global("g");
  ASSERT_TRUE(a->image && b->image && g->image);
  EXPECT_EQ(g->residency, SHAPE_GLOBAL);
  draw_shape(0, 0, a, 0);
  ShapeRecord* c = shape_load("c");  // does not fit: the pool is emptied
  EXPECT_EQ(g_skips, 1);
  EXPECT_EQ(a->image, nullptr);
  EXPECT_EQ(b->image, nullptr);
  // The record stays marked as local although its picture is gone, and the next draw loads it
  // again.
  EXPECT_EQ(a->residency, SHAPE_LOCAL);
  EXPECT_NE(c->image, nullptr);
  EXPECT_NE(g->image, nullptr);
  // Empties the queue so that the count below covers only the new draw of a.
  dlist_reset();
  draw_shape(0, 0, a, 0);  // read again on its next draw
  EXPECT_NE(a->image, nullptr);
  EXPECT_EQ(queued(), 1);
}

TEST_F(Shapes, LoadGlobalGivesALocalShapeAPermanentCopy) {
  start();
  write("SHAPE/a.shp", shp(sample_picture()));
  build_table();
  ShapeRecord* a = shape_load("a");
  ShapeImage* local = a->image;
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(shape_load("a")->image, local);  // already loaded: unchanged
  EXPECT_EQ(shape_load_global("a"), a);
  EXPECT_EQ(a->residency, SHAPE_GLOBAL);
  // The picture moves to new memory, so a pointer taken before shape_load_global must not be kept
  // as the shape's image.
  EXPECT_NE(a->image, local);
  ShapeImage* global = a->image;
  EXPECT_EQ(shape_load_global("a")->image, global);
  shape_release_local();
  EXPECT_EQ(a->image, global);
}

TEST_F(Shapes, PreloadByPrefixMakesResidentExactlyTheMatchingRecords) {
  start();
  const std::vector<uint8_t> bytes = shp(sample_picture());
  for (const char* n : {"UI/Btn1", "UI/Btn2", "UI/Bar", "UIB", "Tree"}) write(std::string("SHAPE/") + n + ".shp", bytes);
  build_table();
  // Case and a leading backslash do not matter. The star matches by prefix, so UI\\BAR and UIB
  // stay unloaded; a pattern without a star, as below, names one record.
  shape_preload("\\ui\\btn*");
  EXPECT_NE(shape_exists("UI\\BTN1")->image, nullptr);
  EXPECT_NE(shape_exists("UI\\BTN2")->image, nullptr);
  EXPECT_EQ(shape_exists("UI\\BAR")->image, nullptr);
  EXPECT_EQ(shape_exists("UIB")->image, nullptr);
  shape_preload("Tree");
  EXPECT_NE(shape_exists("TREE")->image, nullptr);
  shape_preload("zz*");  // nothing matches
}

TEST_F(Shapes, NamesNotInTheTableGiveTheDefaultShape) {
  start();
  write("SHAPE/Default01.SHP", shp(sample_picture()));
  write("SHAPE/Other.SHP", shp(sample_picture()));
  write("SHAPE/Broken.SHP", std::vector<uint8_t>{1, 2, 3});
  build_table();
  EXPECT_EQ(shape_load("missing"), nullptr);  // no default yet
  // A first argument of 1 sets the default; 0 clears it, whatever name is given, as the end of the
  // test shows.
  shape_load_default(1, "Default01.SHP");
  ShapeRecord* d = shape_default();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->residency, SHAPE_GLOBAL);
  EXPECT_EQ(shape_load("missing"), d);
  EXPECT_EQ(shape_load_global("missing"), d);
  // shape_find reports a missing name as null even while a default is in effect; only the loading
  // calls substitute it.
  EXPECT_EQ(shape_find("SHAPE\\MISSING.SHP"), nullptr);
  // A default that cannot be loaded, missing or damaged, keeps the one in effect.
  shape_load_default(1, "Nowhere.SHP");
  EXPECT_EQ(shape_default(), d);
  shape_load_default(1, "Broken.SHP");
  EXPECT_EQ(shape_default(), d);
  EXPECT_EQ(shape_load("missing"), d);
  shape_load_default(1, "Other.SHP");
  ASSERT_NE(shape_default(), nullptr);
  EXPECT_NE(shape_default(), d);
  shape_load_default(0, "Default01.SHP");
  EXPECT_EQ(shape_default(), nullptr);
}

TEST_F(Shapes, BitmapShapesDrawTheCallersPixelsAtRenderTime) {
  start();
  std::vector<uint16_t> pixels(4 * 3, 0x0101);  // 3 x 2 used, pitch 4 pixels
  pixels[1] = 0x0202;
  pixels[4 + 2] = 0x0303;
  // The offsets 5 and 6 are added to the draw position, giving (25, 36), whereas a file's hot spot
  // is subtracted. The pitch of 8 bytes covers four pixels.
  ShapeRecord* s = shape_from_bitmap(pixels.data(), 3, 2, 5, 6, 8);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->residency, SHAPE_NOT_LOADED);
  EXPECT_EQ(shape_width(s), 3);
  draw_shape(20, 30, s, 0);
  // Drawing stores no copy of the pixels, so the caller's buffer must stay alive until the frame
  // is rendered.
  pixels[0] = 0x0404;  // read when the frame is rendered
  render();
  EXPECT_EQ(at(25, 36), 0x0404);
  EXPECT_EQ(at(26, 36), 0x0202);
  EXPECT_EQ(at(27, 37), 0x0303);
  // Three by two pixels; the unused fourth column is not drawn.
  EXPECT_EQ(changed(), 6);
  shape_free_built(s);
  shape_free_built(nullptr);
  EXPECT_EQ(shape_from_bitmap(pixels.data(), 3, 2, 0, 0, 7), nullptr);  // odd pitch
}

TEST_F(Shapes, PrepareRejectsWhatTheCheckerWouldAndConvertsTo555) {
  const std::vector<uint8_t> good = shp(shpmake::Picture{2, 1, {0xFFFF, 0x07E0}}, -3, 0);
  alignas(16) uint8_t buf[256];
  std::memcpy(buf, good.data(), good.size());
  ASSERT_TRUE(shape_prepare(buf, good.size(), DL_FORMAT_555));
  const ShapeView v(reinterpret_cast<const ShapeImage*>(buf));
  // The box starts at minus the hot spot, so -3 gives 3, and run positions count from the same
  // origin.
  EXPECT_EQ(v.boxX, 3);
  const uint8_t* run = v.row(0);
  EXPECT_EQ(ShapeView::count(run), 2);
  EXPECT_EQ(ShapeView::x(run), 3);
  EXPECT_EQ(v.pixels(run)[0], 0x7FFF);
  // Green 63 loses its lowest bit and becomes 31, which is 0x03E0 in 5:5:5.
  EXPECT_EQ(v.pixels(run)[1], 0x03E0);
  // A run with count 0 ends the row.
  EXPECT_EQ(ShapeView::count(v.next(run)), 0);
  // Rows may share one run list.
  shpmake::Picture two{1, 2, {0x1111, 0x1111}};
  std::vector<uint8_t> shared = shp(two);
  // Copies the first row's table entry over the second's, so both rows lead to the same runs.
  std::memcpy(shared.data() + 40, shared.data() + 36, 4);
  std::memcpy(buf, shared.data(), shared.size());
  ASSERT_TRUE(shape_prepare(buf, shared.size(), DL_FORMAT_555));
  // Shared pixels must be converted once only: 0x1111 holds 2, 8, 17 and becomes 2, 4, 17, or
  // 0x0891. A second pass would give 0x0451.
  EXPECT_EQ(ShapeView(reinterpret_cast<const ShapeImage*>(buf)).pixels(ShapeView(reinterpret_cast<const ShapeImage*>(buf)).row(1))[0], 0x0891);
}

}  // namespace

namespace {

// Random damage to a sound file: whatever preparation accepts is a picture
// the walkers can walk; everything else is refused without reading past the
// bytes (the sanitizers watch the buffer, which is exactly the file's size).
TEST(ShapePrepare, RandomDamageIsRefusedOrYieldsAWalkablePicture) {
  const std::vector<uint8_t> good = shpmake::write_shp(sample_picture(), kKey, 2, 1);
  // The fixed seed repeats the same damage in every run, so a failing round can be reproduced.
  uint32_t seed = 12345;
  auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Drops the low bits, which repeat with a short period in this kind of generator.
    return seed >> 8;
  };
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> b = good;
    const int flips = 1 + static_cast<int>(rnd() % 4);
    for (int i = 0; i < flips; ++i) b[rnd() % b.size()] = static_cast<uint8_t>(rnd());
    // About a quarter of the rounds also cut the file short, possibly down to nothing.
    if (rnd() % 4 == 0) b.resize(rnd() % b.size());
    const size_t size = b.size();
    // A shortened vector keeps its old capacity, which could hide a read past the end; a new block
    // of the exact size does not. An empty file still gets one byte, but the size passed on is 0.
    std::unique_ptr<uint8_t[]> owner(new uint8_t[size ? size : 1]);  // exactly the file's bytes
    uint8_t* buf = owner.get();
    if (size) std::memcpy(buf, b.data(), size);
    if (shape_prepare(buf, size, round % 2 ? DL_FORMAT_555 : DL_FORMAT_565)) {
      ++accepted;
      // Acceptance by shape_prepare has to imply that the separate checker agrees.
      ASSERT_TRUE(shape_image_check(buf, size));
      const ShapeView v(reinterpret_cast<const ShapeImage*>(buf));
      for (int r = 0; r < v.height; ++r)
        for (const uint8_t* p = v.row(r); ShapeView::count(p) != 0; p = v.next(p)) {
          // Run positions count from the hot spot, so boxX is taken off to get a column within the
          // picture.
          const int start = ShapeView::x(p) - v.boxX;
          ASSERT_GE(start, 0);
          ASSERT_LE(start + ShapeView::count(p), v.width);
        }
    }
  }
  // Guards against a preparation that refuses everything, which would leave the checks above
  // unused.
  EXPECT_GT(accepted, 0);  // pixel-only changes stay loadable
}

}  // namespace
