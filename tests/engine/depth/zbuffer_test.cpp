#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/depth/zbuffer.h"
#include "engine/files/pak.h"
#include "tests/support/temp_dir.h"
#include "tools/pakpack/pakpack.h"
#include "tools/zbufmake/zbufmake.h"

namespace {

// A depth picture with values that differ from pixel to pixel but also hold
// runs, so that both the run walk and the addressing show in the result.
struct Map {
  uint32_t width, height;
  std::vector<uint16_t> depth;
  Map(uint32_t w, uint32_t h) : width(w), height(h), depth(static_cast<size_t>(w) * h) {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        depth[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(((y / 3) * 131 + x * 7 + (x / 5) * (y % 4)) & 0xFFFF);
  }
  uint16_t at(int64_t x, int64_t y) const { return depth[static_cast<size_t>(y) * width + static_cast<size_t>(x)]; }
  std::string file(uint32_t cellHeight) const {
    std::vector<uint8_t> out;
    std::string err;
    EXPECT_TRUE(zbufmake_encode(depth, width, height, cellHeight, out, &err)) << err;
    return std::string(out.begin(), out.end());
  }
};

class DepthMap : public ::testing::Test {
 protected:
  void SetUp() override {
    pak_init();
    g_engineError = {};
  }
  void TearDown() override { pak_unmount_all(); }

  std::string put(const std::string& name, const std::string& bytes) {
    dir_.write(name, bytes);
    return dir_.file(name);
  }

  // Every screen row k of the view must show map row viewY + ((k + sy) mod vh)
  // from column viewX + sx on, wherever that lies inside the map and the view
  // (the columns a shift brings in from outside the view are not decoded);
  // rows beyond the map read 0.
  void expect_view(const CZBuffer& z, const Map& m, int vw, int vh, int sx, int sy) {
    for (int k = 0; k < CZBuffer::kOutputRows; ++k) {
      const int kk = k < vh ? k : vh - 1;
      const int64_t my = z.ViewY() + (kk + ((sy % vh) + vh) % vh) % vh;
      for (int X = 0; X < vw; ++X) {
        const int64_t mx = int64_t{z.ViewX()} + sx + X;
        if (my < 0 || my >= m.height) {
          ASSERT_EQ(rows_[k][X], 0) << "row " << k << " beyond the map";
        } else if (mx >= 0 && mx < m.width && mx >= z.ViewX() && mx < int64_t{z.ViewX()} + vw) {
          ASSERT_EQ(rows_[k][X], m.at(mx, my)) << "screen " << X << "," << k << " view " << z.ViewX() << ","
                                               << z.ViewY();
        }
      }
    }
  }

  // A screen-sized view of m (cells of 16 rows), loaded at the origin and
  // writing rows_; null when the load fails.
  std::unique_ptr<CZBuffer> screen_map(const Map& m) {
    const std::string path = put("Stage01.ZBF", m.file(16));
    auto z = std::make_unique<CZBuffer>(640, 480);
    z->SetOutputRows(rows_);
    if (!z->Load(path.c_str(), 0, 0)) return nullptr;
    return z;
  }

  void expect_error(int32_t code, int32_t line) {
    EXPECT_EQ(g_engineError.code, code);
    EXPECT_EQ(g_engineError.line, line);
    EXPECT_EQ(g_engineError.module, ERR_MODULE_DEPTHMAP);
    EXPECT_EQ(g_engineError.flag, 1);
    EXPECT_EQ(g_engineError.state, 1);
  }

  TempDir dir_;
  const uint16_t* rows_[CZBuffer::kOutputRows] = {};
};

TEST_F(DepthMap, LoadAtTheOriginThenScrollShowsTheMap) {
  const Map m(1280, 960);
  std::unique_ptr<CZBuffer> loaded = screen_map(m);
  ASSERT_TRUE(loaded);
  CZBuffer& z = *loaded;
  EXPECT_EQ(z.MapWidth(), 1280);
  EXPECT_EQ(z.MapHeight(), 960);
  EXPECT_EQ(z.CellHeight(), 16);
  z.Scroll(0, 0, 0, 0);
  expect_view(z, m, 640, 480, 0, 0);
  z.Scroll(1, 1, 0, 0);
  expect_view(z, m, 640, 480, 0, 0);
  z.Scroll(640, 480, 0, 0);  // the far corner, reached by a jump
  expect_view(z, m, 640, 480, 0, 0);
}

struct Step {
  int x, y, sx, sy;
};

// A walk over a small view: steps of one and several pixels both ways,
// diagonal steps, steps just below the jump size, jumps, and shifted outputs;
// each step is checked against the picture.
TEST_F(DepthMap, ScrollSequencesFollowThePicture) {
  for (uint32_t cell : {1u, 4u, 16u}) {
    SCOPED_TRACE(cell);
    Map m(211, 160);
    const std::string path = put("walk.zbf", m.file(cell));
    const int vw = 64, vh = 48;
    CZBuffer z(vw, vh);
    z.SetOutputRows(rows_);
    ASSERT_TRUE(z.Load(path.c_str(), 10, 20));
    const Step steps[] = {{10, 20, 0, 0},   {11, 20, 0, 0},   {10, 20, 0, 0},  {10, 21, 0, 0},   {10, 19, 0, 0},
                          {15, 24, 0, 0},   {9, 13, 0, 0},    {72, 60, 0, 0},  {9, 13, 0, 0},    {9 + 63, 13 + 47, 0, 0},
                          {9 + 63 + 64, 60, 0, 0}, {0, 0, 0, 0}, {147, 112, 0, 0}, {100, 100, 0, 5}, {99, 101, 3, 47},
                          {98, 102, -2, 1}, {30, 40, 0, 0},   {30 - 63, 40, 0, 0}, {30, 40, 0, 0}};
    for (const Step& s : steps) {
      z.Scroll(s.x, s.y, s.sx, s.sy);
      SCOPED_TRACE(::testing::Message() << "step to " << s.x << "," << s.y << " shift " << s.sx << "," << s.sy);
      expect_view(z, m, vw, vh, s.sx, s.sy);
    }
  }
}

// Moved says a scroll kept the screen's entries, moved, only when it did:
// where it says so, every pixel whose old place was on the screen shows the
// same entry (the same row pointer, moved) with the same value.
TEST_F(DepthMap, MovedOnlyWhenTheScreenKeepsItsEntries) {
  const Map m(1280, 960);
  std::unique_ptr<CZBuffer> loaded = screen_map(m);
  ASSERT_TRUE(loaded);
  CZBuffer& z = *loaded;
  struct Case {
    Step to;
    bool moved;
    int dx, dy;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, false, 0, 0},  // the first after a load
      {{3, 4, 0, 0}, true, 3, 4},
      {{100, 200, 0, 0}, true, 97, 196},
      {{99, 203, 0, 0}, true, -1, 3},
      {{99, 203, 0, 7}, false, 0, 0},  // rows rotated
      {{98, 203, 0, 0}, false, 0, 0},  // from a rotated output
      {{98, 204, 0, 0}, true, 0, 1},
      {{98, 204, 5, 0}, false, 0, 0},  // columns the view does not decode
      {{90, 190, 0, 0}, false, 0, 0},
      {{90, 480, 0, 0}, true, 0, 290},
      {{640, 0, 0, 0}, true, 550, -480},  // a jump: nothing stays on the screen
      {{640, 480, 0, 0}, true, 0, 480},
      {{641, 481, 0, 0}, false, 0, 0},      // past the map's corner
      {{640, 480, 0, 0}, false, 0, 0},
      {{-1, 0, 0, 0}, false, 0, 0},
  };
  std::vector<const uint16_t*> before(rows_, rows_ + CZBuffer::kOutputRows);
  std::vector<uint16_t> shown(640 * 480);
  auto keep = [&] {
    before.assign(rows_, rows_ + CZBuffer::kOutputRows);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) shown[static_cast<size_t>(y) * 640 + x] = rows_[y][x];
  };
  keep();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "to " << c.to.x << "," << c.to.y << " shift " << c.to.sx << "," << c.to.sy);
    z.Scroll(c.to.x, c.to.y, c.to.sx, c.to.sy);
    int32_t dx = -99, dy = -99;
    ASSERT_EQ(z.Moved(&dx, &dy), c.moved);
    if (c.moved) {
      EXPECT_EQ(dx, c.dx);
      EXPECT_EQ(dy, c.dy);
      for (int y = std::max(0, -dy); y < std::min(480, 480 - dy); ++y) {
        ASSERT_EQ(rows_[y], before[static_cast<size_t>(y + dy)] + dx) << y;
        for (int x = std::max(0, -dx); x < std::min(640, 640 - dx); ++x)
          ASSERT_EQ(rows_[y][x], shown[static_cast<size_t>(y + dy) * 640 + static_cast<size_t>(x + dx)]) << x << "," << y;
      }
    }
    keep();
  }
}

// With a y shift the last sy screen rows show the top rows of the view (the
// ring rows of map rows view y .. view y + sy - 1), not rows beyond it.
TEST_F(DepthMap, AYShiftWrapsInsideTheView) {
  Map m(128, 128);
  const std::string path = put("shift.zbf", m.file(8));
  CZBuffer z(64, 48);
  z.SetOutputRows(rows_);
  ASSERT_TRUE(z.Load(path.c_str(), 8, 16));
  z.Scroll(8, 16, 0, 5);
  EXPECT_EQ(rows_[0][0], m.at(8, 21));
  EXPECT_EQ(rows_[42][0], m.at(8, 16 + 47));
  EXPECT_EQ(rows_[43][0], m.at(8, 16));
  EXPECT_EQ(rows_[47][3], m.at(11, 20));
  // Rows past the view height repeat the last one.
  EXPECT_EQ(rows_[200], rows_[47]);
}

TEST_F(DepthMap, AMapSmallerThanTheViewReadsZeroBeyondIt) {
  Map m(40, 24);
  const std::string path = put("small.zbf", m.file(8));
  CZBuffer z(640, 480);
  z.SetOutputRows(rows_);
  ASSERT_TRUE(z.Load(path.c_str(), 0, 0));
  z.Scroll(0, 0, 0, 0);
  expect_view(z, m, 640, 480, 0, 0);
  // Every output row can be read across the whole screen width.
  unsigned sum = 0;
  for (int k = 0; k < CZBuffer::kOutputRows; ++k)
    for (int X = 0; X < 640; ++X) sum += rows_[k][X];
  EXPECT_GT(sum, 0u);
}

TEST_F(DepthMap, AViewPastTheMapEdgeIsClipped) {
  Map m(200, 150);
  const std::string path = put("edge.zbf", m.file(2));
  CZBuffer z(64, 48);
  z.SetOutputRows(rows_);
  for (Step s : {Step{190, 140, 0, 0}, Step{-30, -20, 0, 0}, Step{180, -5, 0, 3}, Step{100000, 100000, 0, 0},
                 Step{-2000000000, 2000000000, 2000000000, -7}}) {
    SCOPED_TRACE(::testing::Message() << s.x << "," << s.y);
    ASSERT_TRUE(z.Load(path.c_str(), s.x, s.y));
    z.Scroll(s.x, s.y, s.sx, s.sy);
    if (s.x > -1000000 && s.x < 1000000) expect_view(z, m, 64, 48, s.sx, s.sy);
    z.Scroll(s.x + 5, s.y - 3, 0, 0);
    for (int k = 0; k < CZBuffer::kOutputRows; ++k)
      for (int X = 0; X < 640; ++X) (void)*(volatile const uint16_t*)&rows_[k][X];
  }
}

TEST_F(DepthMap, ReloadingGrowsOrReusesTheRing) {
  Map small(100, 64), big(700, 512);
  const std::string a = put("a.zbf", small.file(16)), b = put("b.zbf", big.file(32));
  CZBuffer z(64, 48);
  z.SetOutputRows(rows_);
  ASSERT_TRUE(z.Load(a.c_str(), 5, 5));
  z.Scroll(5, 5, 0, 0);
  expect_view(z, small, 64, 48, 0, 0);
  ASSERT_TRUE(z.Load(b.c_str(), 600, 400));
  z.Scroll(600, 400, 0, 0);
  expect_view(z, big, 64, 48, 0, 0);
  ASSERT_TRUE(z.Load(a.c_str(), 30, 10));
  z.Scroll(31, 11, 0, 0);
  expect_view(z, small, 64, 48, 0, 0);
}

TEST_F(DepthMap, LoadsFromAnArchiveMemberByItsDataName) {
  Map m(96, 64);
  pakpack::Member member{"MAP\\STAGE02.ZBF", m.file(8)};
  std::string pak, err;
  ASSERT_TRUE(pakpack::build({member}, pakpack::Options{}, &pak, &err)) << err;
  const std::string pakPath = put("sv.pak", pak);
  ASSERT_NE(pak_mount(pakPath.c_str()), nullptr);
  CZBuffer z(64, 48);
  z.SetOutputRows(rows_);
  ASSERT_TRUE(z.Load("map\\Stage02.zbf", 3, 7));
  z.Scroll(4, 8, 0, 0);
  expect_view(z, m, 64, 48, 0, 0);
}

TEST_F(DepthMap, AMissingFileFailsWithCodeMinus3) {
  CZBuffer z(640, 480);
  EXPECT_FALSE(z.Load(dir_.file("none.zbf").c_str(), 0, 0));
  expect_error(ERR_FILE_OPEN, 87);
}

// Damage to one 32-bit word of a good file (offset, new value) or a cut.
constexpr int64_t kCut = -1;         // the file keeps its first `value` bytes
constexpr int64_t kCutFromEnd = -2;  // the file loses its last `value` bytes
constexpr int64_t kRuns = 64 + 4 * 48 * 4;  // run offset of the 48 x 32 map with cells of 8
struct Fault {
  const char* name;
  int64_t offset;
  uint32_t value;
  int32_t code;
  int32_t line;
};
// Failure messages name the case instead of dumping its bytes.
void PrintTo(const Fault& c, std::ostream* os) { *os << c.name; }

class DepthMapFault : public DepthMap, public ::testing::WithParamInterface<Fault> {};

TEST_P(DepthMapFault, BadFilesFailCleanly) {
  const Fault& f = GetParam();
  Map m(48, 32);
  std::string bytes = m.file(8);
  if (f.offset == kCut) {
    bytes.resize(f.value);
  } else if (f.offset == kCutFromEnd) {
    bytes.resize(bytes.size() - f.value);
  } else {
    std::memcpy(&bytes[static_cast<size_t>(f.offset)], &f.value, 4);
  }
  const std::string path = put("bad.zbf", bytes);
  CZBuffer z(64, 48);
  z.SetOutputRows(rows_);
  EXPECT_FALSE(z.Load(path.c_str(), 0, 0));
  expect_error(f.code, f.line);
  // The output rows are left readable, and the next good file loads.
  for (int X = 0; X < 640; ++X) EXPECT_EQ(rows_[0][X], 0);
  z.Scroll(1, 1, 0, 0);
  const std::string good = put("good.zbf", m.file(8));
  ASSERT_TRUE(z.Load(good.c_str(), 0, 0));
  z.Scroll(0, 0, 0, 0);
  expect_view(z, m, 64, 48, 0, 0);
}

// The runs of strip (x = 0, cell row 0) start at the run offset: (3, 0),
// (3, 131), (2, 262); its first count made 1 leaves the strip short, and the
// next strip's runs then overshoot the cell.
INSTANTIATE_TEST_SUITE_P(
    Files, DepthMapFault,
    ::testing::Values(Fault{"WrongTag", 0, 0x46554258, ERR_BAD_DATA, 96},
                      Fault{"ShortHeader", kCut, 40, ERR_BAD_DATA, 96},
                      Fault{"EmptyFile", kCut, 0, ERR_BAD_DATA, 96},
                      Fault{"ZeroWidth", 4, 0, ERR_BAD_DATA, 96},
                      Fault{"HugeHeight", 8, 0x7FFFFFFF, ERR_BAD_DATA, 96},
                      Fault{"ZeroCellHeight", 12, 0, ERR_BAD_DATA, 96},
                      Fault{"CellHeightNotAPowerOfTwo", 12, 6, ERR_BAD_DATA, 96},
                      Fault{"TooFewColumns", 20, 47, ERR_BAD_DATA, 96},
                      Fault{"TooFewCellRows", 24, 3, ERR_BAD_DATA, 96},
                      Fault{"TableCountOverflows", 20, 0x40000001, ERR_BAD_DATA, 96},
                      Fault{"TablePastTheEnd", 28, 0x7FFFFFF0, ERR_BAD_DATA, 96},
                      Fault{"RunsPastTheEnd", 32, 0x7FFFFFF0, ERR_BAD_DATA, 96},
                      Fault{"CutInsideTheTable", kCut, 200, ERR_BAD_DATA, 96},
                      Fault{"CellBeforeTheRuns", 64, 0x40, ERR_BAD_DATA, 112},
                      Fault{"CellPastTheRuns", 68 + 4 * 7, 0xFFFFFF00, ERR_BAD_DATA, 112},
                      Fault{"RunsShortOfTheCell", kRuns, 0x00000001, ERR_BAD_DATA, 117},
                      Fault{"LastStripCutShort", kCutFromEnd, 2, ERR_BAD_DATA, 117}),
    [](const ::testing::TestParamInfo<Fault>& i) { return std::string(i.param.name); });

}  // namespace
