/*
 * Pictures are encoded in memory by jpgmake, written to a temporary folder and loaded through
 * CBitmapBackground, whose size, pixels, row pointers and view are then read back. The Background
 * fixture clears the global error record before each test, and two parameterized fixtures build on
 * it: one moves the view over pictures larger and smaller than 640 x 480, the other feeds in files
 * that must fail. Expected pixels come from decoding the same bytes directly with the jpg_
 * functions, so the tests check loading and not the colour conversion. A view position means
 * something only after a successful Load.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/files/pak.h"
#include "engine/picture/background.h"
#include "engine/picture/jpeg.h"
#include "tests/support/temp_dir.h"
#include "tools/jpgmake/jpgmake.h"

namespace {

// EXPECT is used because the ASSERT macros need a function returning void; after a failed encode
// the caller goes on with whatever bytes came out. The string is built from a range, so zero bytes
// inside the JPEG survive.
std::string jpeg_bytes(int w, int h, JpgPattern p = JpgPattern::Gradient) {
  JpgMakeOptions o;
  o.width = w;
  o.height = h;
  o.pattern = p;
  std::vector<uint8_t> out;
  std::string err;
  EXPECT_TRUE(jpgmake_encode(o, out, &err)) << err;
  return std::string(out.begin(), out.end());
}

// Decodes without row padding: the row length passed is the picture width. If opening fails and
// leaves the sizes at 0, the result is empty.
std::vector<uint16_t> decoded(const std::string& j, int32_t format) {
  int32_t w = 0, h = 0;
  EXPECT_EQ(jpg_open_picture(j.data(), static_cast<int32_t>(j.size()), &w, &h), 1);
  std::vector<uint16_t> px(static_cast<size_t>(w) * h);
  EXPECT_EQ(jpg_decode_picture(px.data(), w, format), 1);
  return px;
}

class Background : public ::testing::Test {
 protected:
  // The error record is global, so without the reset an error left by an earlier test could
  // satisfy expect_error.
  void SetUp() override {
    pak_init();
    g_engineError = {};
  }
  std::string put(const std::string& name, const std::string& bytes) {
    dir_.write(name, bytes);
    return dir_.file(name);
  }
  void expect_error(int32_t code, int32_t line) {
    EXPECT_EQ(g_engineError.code, code);
    EXPECT_EQ(g_engineError.line, line);
    EXPECT_EQ(g_engineError.module, ERR_MODULE_BACKGROUND);
    EXPECT_EQ(g_engineError.flag, 1);
    EXPECT_EQ(g_engineError.state, 1);
  }
  TempDir dir_;
};

// Runs once per pixel format. With 8 x 8 tiles, 1280 x 960 gives 160 tiles across and 120 down;
// the first rectangle covers the 640 x 480 view and the second stays empty.
TEST_F(Background, LoadsThePictureWholeIntoAnAlignedBuffer) {
  for (int32_t format : {JPG_FORMAT_565, JPG_FORMAT_555}) {
    SCOPED_TRACE(format);
    const std::string j = jpeg_bytes(1280, 960, JpgPattern::Noise);
    const std::string path = put("Stage01.jpg", j);
    CBitmapBackground bg(640, 480, format, 8, 8);
    ASSERT_TRUE(bg.Load(path.c_str(), "unused.tbl"));
    EXPECT_EQ(bg.PictureWidth(), 1280);
    EXPECT_EQ(bg.PictureHeight(), 960);
    EXPECT_EQ(bg.BufferRowLength(), 1280);
    EXPECT_EQ(bg.PictureTilesAcross(), 160);
    EXPECT_EQ(bg.PictureTilesDown(), 120);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bg.Pixels()) % 16, 0u);
    EXPECT_EQ(bg.FirstWidth(), 640);
    EXPECT_EQ(bg.FirstHeight(), 480);
    EXPECT_EQ(bg.SecondWidth(), 0);
    EXPECT_EQ(bg.SecondHeight(), 0);
    const std::vector<uint16_t> want = decoded(j, format);
    ASSERT_EQ(std::vector<uint16_t>(bg.Pixels(), bg.Pixels() + want.size()), want);
    // Row pointers step by the buffer row length, here 1280 pixels, and the first row past the
    // picture gives null.
    for (int32_t i : {0, 1, 479, 959}) EXPECT_EQ(bg.Row(i), bg.Pixels() + static_cast<size_t>(i) * 1280);
    EXPECT_EQ(bg.Row(960), nullptr);
  }
}

struct ClampCase {
  int w, h;     // picture
  int x, y;     // asked
  int vx, vy;   // view afterwards
  int fw, fh;   // first width and height
};
// Test names may hold only letters, digits and underscores, so a minus sign becomes "m": 1280 x
// 960 asked at (-5, 10000) is named 1280x960Atm5_10000. Names must also differ within the suite.
std::string case_name(const ClampCase& c) {
  auto n = [](int v) { return v < 0 ? "m" + std::to_string(-v) : std::to_string(v); };
  return std::to_string(c.w) + "x" + std::to_string(c.h) + "At" + n(c.x) + "_" + n(c.y);
}
// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ClampCase.
void PrintTo(const ClampCase& c, std::ostream* os) { *os << case_name(c); }

// Background already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class BackgroundScroll : public Background, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(BackgroundScroll, ClampsTheViewToThePicture) {
  const ClampCase& c = GetParam();
  const std::string path = put("pic.jpg", jpeg_bytes(c.w, c.h, JpgPattern::Flat));
  CBitmapBackground bg(640, 480, JPG_FORMAT_565, 8, 8);
  ASSERT_TRUE(bg.Load(path.c_str(), nullptr));
  bg.Scroll(c.x, c.y);
  EXPECT_EQ(bg.ViewX(), c.vx);
  EXPECT_EQ(bg.ViewY(), c.vy);
  EXPECT_EQ(bg.SourceX(), c.vx);
  EXPECT_EQ(bg.SourceY(), c.vy);
  EXPECT_EQ(bg.FirstWidth(), c.fw);
  EXPECT_EQ(bg.FirstHeight(), c.fh);
  EXPECT_EQ(bg.SecondWidth(), 0);
  EXPECT_EQ(bg.SecondHeight(), 0);
}

// The largest position is picture size minus view size, or 0 if that is negative. For 1280 x 960
// the limits are 640 and 480, so (700, 200) becomes (640, 200). For 800 x 200, x stops at 800 -
// 640 = 160, while y stays 0 and 200 rows show.
INSTANTIATE_TEST_SUITE_P(
    Pictures, BackgroundScroll,
    ::testing::Values(ClampCase{640, 480, 100, 100, 0, 0, 640, 480},  // only (0, 0) fits
                      ClampCase{640, 480, -3, -3, 0, 0, 640, 480},
                      ClampCase{1280, 960, -5, 10000, 0, 480, 640, 480},
                      ClampCase{1280, 960, 700, 200, 640, 200, 640, 480},
                      ClampCase{1280, 960, 17, 33, 17, 33, 640, 480},
                      // Smaller than the view: position 0 and only the picture's own size shown.
                      ClampCase{320, 240, 50, 60, 0, 0, 320, 240},
                      ClampCase{800, 200, 300, 5, 160, 0, 640, 200}),
    [](const ::testing::TestParamInfo<ClampCase>& i) { return case_name(i.param); });

// The file on disk differs from the requested name in letter case and in the separator, and the
// name is relative, so the test first moves into the temporary folder.
TEST_F(Background, FindsThePictureByItsDataName) {
  dir_.write("Pic/Stage02.JPG", jpeg_bytes(64, 48));
  ScopedChdir cd(dir_.path());
  CBitmapBackground bg(640, 480, JPG_FORMAT_565, 8, 8);
  ASSERT_TRUE(bg.Load("pic\\stage02.jpg", "pic\\stage02.tbl"));
  EXPECT_EQ(bg.PictureWidth(), 64);
}

struct LoadFault {
  const char* name;
  int cut;  // bytes kept of a good 64 x 48 picture; -1 for the special files below
  const char* special;
  int32_t code;
  int32_t line;
};
// Failure messages name the case instead of dumping its bytes.
void PrintTo(const LoadFault& c, std::ostream* os) { *os << c.name; }

class BackgroundFault : public Background, public ::testing::WithParamInterface<LoadFault> {};

// A good picture is loaded first, so the empty state checked at the end shows that the failed Load
// dropped the old picture, not merely that none was ever there.
TEST_P(BackgroundFault, AFailedLoadRecordsItsErrorAndLeavesNoPicture) {
  const LoadFault& f = GetParam();
  CBitmapBackground bg(640, 480, JPG_FORMAT_565, 8, 8);
  ASSERT_TRUE(bg.Load(put("old.jpg", jpeg_bytes(64, 48)).c_str(), nullptr));
  std::string path;
  if (f.cut >= 0) {
    // The noise picture has to encode to more than the largest cut, 1500 bytes; substr would
    // otherwise return the whole file and the load would succeed.
    path = put("bad.jpg", jpeg_bytes(64, 48, JpgPattern::Noise).substr(0, static_cast<size_t>(f.cut)));
  } else if (std::string(f.special) == "missing") {
    path = dir_.file("missing.jpg");
  } else if (std::string(f.special) == "text") {
    path = put("bad.jpg", "not a picture");
  } else {  // "tall": more rows than the row-pointer table holds
    path = put("bad.jpg", jpeg_bytes(16, CBackground::kMaxRows + 1, JpgPattern::Flat));
  }
  EXPECT_FALSE(bg.Load(path.c_str(), nullptr));
  expect_error(f.code, f.line);
  EXPECT_EQ(bg.Pixels(), nullptr);
  EXPECT_EQ(bg.PictureWidth(), 0);
  EXPECT_EQ(bg.Row(0), nullptr);
  // Scrolling without a picture must leave the view at 0.
  bg.Scroll(10, 10);
  EXPECT_EQ(bg.ViewX(), 0);
}

// The recorded line tells the stages apart: 489 when the file does not open, 503 when its header
// or height is refused, 514 when the header is good but the scan data ends early.
INSTANTIATE_TEST_SUITE_P(
    Files, BackgroundFault,
    ::testing::Values(LoadFault{"Missing", -1, "missing", ERR_FILE_OPEN, 489},
                      LoadFault{"NotAJpeg", -1, "text", ERR_PICTURE, 503},
                      LoadFault{"Empty", 0, "", ERR_PICTURE, 503},
                      LoadFault{"CutInTheHeader", 120, "", ERR_PICTURE, 503},
                      LoadFault{"CutInTheScan", 1500, "", ERR_PICTURE, 514},
                      LoadFault{"TallerThanTheRowTable", -1, "tall", ERR_PICTURE, 503}),
    [](const ::testing::TestParamInfo<LoadFault>& i) { return std::string(i.param.name); });

// The accepted side of the height limit; one row more is the "tall" case above, which fails.
TEST_F(Background, ATallestPictureOfTheRowTableLoads) {
  const std::string path = put("tall.jpg", jpeg_bytes(8, CBackground::kMaxRows, JpgPattern::Flat));
  CBitmapBackground bg(640, 480, JPG_FORMAT_565, 8, 8);
  ASSERT_TRUE(bg.Load(path.c_str(), nullptr));
  EXPECT_EQ(bg.Row(CBackground::kMaxRows - 1), bg.Pixels() + (CBackground::kMaxRows - 1) * 8);
}

}  // namespace
