// A sprite drawn depth-tested over a stage background passes behind the
// scenery its depth map marks, as the stage puts the pieces together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/depth/zbuffer.h"
#include "engine/draw/dlist.h"
#include "engine/files/pak.h"
#include "engine/picture/background.h"
#include "tests/support/temp_dir.h"
#include "tools/jpgmake/jpgmake.h"
#include "tools/shpmake/shape_builder.h"
#include "tools/zbufmake/zbufmake.h"

namespace {

constexpr int kMapW = 1280, kMapH = 960;
// A wall painted into the picture: map columns 300..359, rows 150..399, close
// to the viewer (depth 50); the floor elsewhere is far away.
constexpr int kWallX0 = 300, kWallX1 = 360, kWallY0 = 150, kWallY1 = 400;
constexpr uint16_t kWallDepth = 50, kFloorDepth = 30000;
constexpr uint16_t kSprite = 0xF81F;

class Scenery : public ::testing::Test {
 protected:
  void SetUp() override {
    pak_init();
    JpgMakeOptions o;
    o.width = kMapW;
    o.height = kMapH;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(jpgmake_encode(o, jpeg));
    dir_.write("Stage01.jpg", std::string(jpeg.begin(), jpeg.end()));

    std::vector<uint16_t> depth(static_cast<size_t>(kMapW) * kMapH, kFloorDepth);
    for (int y = kWallY0; y < kWallY1; ++y)
      for (int x = kWallX0; x < kWallX1; ++x) depth[static_cast<size_t>(y) * kMapW + x] = kWallDepth;
    std::vector<uint8_t> zbuf;
    ASSERT_TRUE(zbufmake_encode(depth, kMapW, kMapH, 16, zbuf));
    dir_.write("Stage01.zbf", std::string(zbuf.begin(), zbuf.end()));

    ASSERT_EQ(dlist_init(DL_FORMAT_565, 0x200000), 1);
    dlist_set_target(screen_.data(), DL_SCREEN_W * 2);
    dlist_set_shade_level(-1);
    ASSERT_TRUE(bg_.Load(dir_.file("Stage01.jpg").c_str(), nullptr));
    z_.SetOutputRows(rows_);
    dlist_set_depth_rows(rows_);
  }
  void TearDown() override {
    dlist_set_depth_rows(nullptr);
    dlist_shutdown();
  }

  // One frame: the view at map (x, y), the background on layer 0 and the
  // sprite with its top-left corner at screen (sx, sy) on layer 1.
  void frame(int x, int y, int sx, int sy, int mode) {
    bg_.Scroll(x, y);
    if (!loaded_) {
      ASSERT_TRUE(z_.Load(dir_.file("Stage01.zbf").c_str(), bg_.ViewX(), bg_.ViewY()));
      loaded_ = true;
    }
    z_.Scroll(bg_.ViewX(), bg_.ViewY(), 0, 0);
    // As the stage tells the list, which then keeps what it read of the
    // depths that stayed on the screen.
    int32_t dx = 0, dy = 0;
    if (z_.Moved(&dx, &dy)) dlist_depth_scrolled(dx, dy);
    else dlist_depth_changed();
    dlist_image_part(0, 0, bg_.FirstWidth(), bg_.FirstHeight(), bg_.SourceX(), bg_.SourceY(),
                     bg_.BufferRowLength(), bg_.Pixels(), 0);
    dlist_shape_depth(sx, sy, sprite_.image(), 1, mode, 100);
    dlist_render();
    dlist_reset();
  }

  bool behind_wall(int X, int Y) const {
    const int mx = bg_.ViewX() + X, my = bg_.ViewY() + Y;
    return mx >= kWallX0 && mx < kWallX1 && my >= kWallY0 && my < kWallY1;
  }
  uint16_t background(int X, int Y) const { return bg_.Row(bg_.ViewY() + Y)[bg_.ViewX() + X]; }

  // Checks the sprite's box: sprite colour where it is in front, the
  // background where the wall hides it (or, in mode 1, on the checkerboard).
  void expect_sprite(int sx, int sy, int mode) {
    int hidden = 0;
    for (int Y = sy; Y < sy + 40; ++Y)
      for (int X = sx; X < sx + 40; ++X) {
        const bool wall = behind_wall(X, Y);
        hidden += wall;
        const bool shown = !wall || (mode == 1 && ((X + Y) & 1) == 0);
        ASSERT_EQ(screen_[static_cast<size_t>(Y) * DL_SCREEN_W + X], shown ? kSprite : background(X, Y))
            << "screen " << X << "," << Y << " mode " << mode;
      }
    EXPECT_GT(hidden, 0);
    EXPECT_LT(hidden, 40 * 40);
  }

  TempDir dir_;
  std::vector<uint16_t> screen_ = std::vector<uint16_t>(static_cast<size_t>(DL_SCREEN_W) * DL_SCREEN_H, 0);
  std::vector<uint16_t> spritePixels_ = std::vector<uint16_t>(40 * 40, kSprite);
  PreparedShape sprite_ = shp_build_prepared(spritePixels_.data(), 40, 40, 40, 0x0001, 0, 0);
  CBitmapBackground bg_{640, 480, 0, 8, 8};
  CZBuffer z_{640, 480};
  const uint16_t* rows_[CZBuffer::kOutputRows] = {};
  bool loaded_ = false;
};

TEST_F(Scenery, ASpritePassesBehindTheWallTheDepthMapMarks) {
  // Wall on screen at x 100..159, y 50..299; the sprite straddles its right edge.
  frame(200, 100, 140, 200, 2);
  expect_sprite(140, 200, 2);
  // The view scrolls one pixel and then a few more: the wall moves with the
  // picture, the sprite stays where it is on the screen.
  frame(201, 101, 140, 200, 2);
  expect_sprite(140, 200, 2);
  frame(190, 140, 140, 240, 1);
  expect_sprite(140, 240, 1);
  // Many small steps: the ring's rows come round while the list keeps tiles.
  for (int i = 1; i <= 40; ++i) {
    frame(190 + i, 140 - 3 * i, 150 - i, 200, 2);  // on the wall's right edge
    expect_sprite(150 - i, 200, 2);
  }
  // A jump across the map and back.
  frame(640, 480, 10, 10, 2);
  for (int i = 0; i < 40 * 40; ++i) ASSERT_EQ(screen_[static_cast<size_t>(10 + i / 40) * DL_SCREEN_W + 10 + i % 40], kSprite);
  frame(220, 60, 110, 300, 2);
  expect_sprite(110, 300, 2);
}

}  // namespace
