// What reaches the window: layer order and stencil groups through both present
// paths, the skip flag, the clip and its stack, pending pictures and the
// full-screen toggle.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <cstring>

#include "tests/engine/screen/screen_fixture.h"
#include "tools/shpmake/shape_builder.h"

namespace {
using namespace screentest;

struct PathCase {
  bool fullScreen;
  bool force555;
  int32_t presentMode;
};
std::string case_name(const PathCase& c) {
  return std::string(c.fullScreen ? "FullScreen" : "Window") + (c.force555 ? "555" : "565") + "Mode" +
         std::to_string(c.presentMode);
}
void PrintTo(const PathCase& c, std::ostream* os) { *os << case_name(c); }

class PresentPaths : public ScreenTest, public ::testing::WithParamInterface<PathCase> {};

// A picture on layer 0, rectangles on layers 3 and 7, and on layer 5 a
// rectangle masked by a group whose only member is an invisible shape on
// layer 9: the window shows each pixel as the topmost command that owns it.
TEST_P(PresentPaths, LayersAndStencilGroupsReachTheWindowInOrder) {
  const PathCase pc = GetParam();
  Open(pc.fullScreen, pc.force555);
  screen_set_present_mode(pc.presentMode);
  ASSERT_EQ(dlist_pixel_format(), pc.force555 ? DL_FORMAT_555 : DL_FORMAT_565);
  const std::vector<uint16_t> picture = Pattern();
  std::vector<uint16_t> black(10 * 10, 0);
  PreparedShape member = shp_build_prepared(black.data(), 10, 10, 10, 0xF81F, 0, 0);

  dlist_fill_rect(100, 100, 80, 60, 7, 0xF800);
  dlist_image(0, 0, 640, 480, picture.data(), 0);
  dlist_fill_rect(140, 120, 100, 100, 3, 0x001F);
  dlist_set_stencil_groups(1);
  dlist_shape_add(300, 300, member.image(), 9);
  dlist_set_stencil_groups(0);
  dlist_set_stencil_mask(1);
  dlist_fill_rect(280, 280, 60, 60, 5, 0x07E0);
  dlist_set_stencil_mask(0);
  const int before = os_display_present_count();
  screen_present();
  EXPECT_EQ(os_display_present_count(), before + 1);

  const uint16_t red = InFormat(0xF800), blue = InFormat(0x001F), green = InFormat(0x07E0);
  const std::vector<uint16_t> f = Frame();
  int wrong = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      uint16_t want = picture[y * 640 + x];
      if (x >= 140 && x < 240 && y >= 120 && y < 220) want = blue;
      if (x >= 300 && x < 310 && y >= 300 && y < 310) want = green;
      if (x >= 100 && x < 180 && y >= 100 && y < 160) want = red;
      if (f[y * 640 + x] != want && ++wrong < 5) ADD_FAILURE() << x << "," << y << ": " << f[y * 640 + x];
    }
  EXPECT_EQ(wrong, 0);
  for (int layer = 0; layer < DL_LAYERS; ++layer) ASSERT_EQ(dlist_layer_first(layer), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Screen, PresentPaths,
                         ::testing::Values(PathCase{false, false, 1}, PathCase{false, false, 0},
                                           PathCase{true, false, 1}, PathCase{true, false, 0},
                                           PathCase{false, true, 0}, PathCase{true, true, 1}),
                         [](const ::testing::TestParamInfo<PathCase>& i) { return case_name(i.param); });

// The direct path renders into the locked back surface; when that lock fails
// the frame goes through the system buffer instead, and still arrives whole.
TEST_F(ScreenTest, AFailedLockInTheDirectPathFallsBackToTheSystemBuffer) {
  for (bool fullScreen : {false, true}) {
    SCOPED_TRACE(fullScreen);
    Open(fullScreen);
    screen_set_present_mode(1);
    const std::vector<uint16_t> picture = Pattern();
    os_surface_fail_locks(display_->m_back, DDERR_GENERIC, 1);
    std::memset(display_sys_buffer(), 0, 640 * 480 * 2);
    dlist_image(0, 0, 640, 480, picture.data(), 0);
    const int before = os_display_present_count();
    screen_present();
    EXPECT_EQ(os_display_present_count(), before + 1);
    EXPECT_EQ(Frame(), picture);
    // The frame was rendered into the system buffer on the way.
    EXPECT_EQ(std::memcmp(display_sys_buffer(), picture.data(), 640 * 2), 0);
    EXPECT_EQ(dlist_layer_first(0), nullptr);
    screen_shutdown();
  }
}

TEST_F(ScreenTest, SkippedFrameShowsNothingNewAndEmptiesTheQueue) {
  Open(false);
  screen_set_present_mode(0);
  dlist_fill_rect(0, 0, 640, 480, 0, 0x1234);
  screen_present();
  const int shown = os_display_present_count();

  dlist_fill_rect(0, 0, 640, 480, 0, 0xFFFF);
  screen_skip_frame();
  screen_present();
  EXPECT_EQ(os_display_present_count(), shown);
  EXPECT_EQ(dlist_layer_first(0), nullptr);
  EXPECT_EQ(Frame()[0], 0x1234);

  // The flag is used up: the next frame is drawn. A skipped render into a
  // caller's buffer leaves the buffer alone.
  std::vector<uint16_t> mine(640 * 480, 0x0042);
  dlist_fill_rect(0, 0, 640, 480, 0, 0xFFFF);
  screen_skip_frame();
  screen_render_into(mine.data(), 1280);
  EXPECT_EQ(mine[0], 0x0042);
  EXPECT_EQ(dlist_layer_first(0), nullptr);
  dlist_fill_rect(0, 0, 640, 480, 0, 0x0F0F);
  screen_present();
  EXPECT_EQ(Frame()[640 * 480 - 1], 0x0F0F);
}

TEST_F(ScreenTest, RenderIntoACallersBufferThenBackToTheFrameBuffer) {
  Open(false);
  screen_set_present_mode(0);
  // A narrow picture with a pitch of its own.
  constexpr int kPitchPx = 700;
  std::vector<uint16_t> mine(static_cast<size_t>(kPitchPx) * 480, 0x0042);
  dlist_fill_rect(10, 10, 5, 5, 0, 0x7777);
  screen_render_into(mine.data(), kPitchPx * 2);
  EXPECT_EQ(mine[10 * kPitchPx + 10], 0x7777);
  EXPECT_EQ(mine[15 * kPitchPx + 15], 0x0042);
  EXPECT_EQ(dlist_layer_first(0), nullptr);
  screen_render_into(nullptr, 0);  // nothing to do

  dlist_fill_rect(0, 0, 2, 2, 0, 0x5555);
  screen_present();
  EXPECT_EQ(Frame()[0], 0x5555);
  EXPECT_EQ(mine[0], 0x0042);
}

TEST_F(ScreenTest, ClipIntersectionAndTheClipStack) {
  Open(false);
  screen_set_present_mode(0);
  int32_t x, y, w, h;
  screen_set_clip(100, 50, 200, 100);
  ASSERT_EQ(screen_push_clip(), 1);
  screen_clip_intersect(250, 0, 100, 120);
  screen_get_clip(&x, &y, &w, &h);
  EXPECT_EQ(x, 250);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 70);
  dlist_fill_rect(0, 0, 640, 480, 0, 0x00FF);
  // Far away: nothing is left, and nothing is drawn until the clip comes back.
  screen_clip_intersect(0, 300, 10, 10);
  screen_get_clip(&x, &y, &w, &h);
  EXPECT_LE(w, 0);
  EXPECT_LE(h, 0);
  dlist_fill_rect(0, 0, 640, 480, 1, 0xFFFF);
  ASSERT_EQ(screen_pop_clip(), 1);
  screen_get_clip(&x, &y, &w, &h);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(w, 200);
  dlist_fill_rect(0, 0, 640, 480, 2, 0x0F00);
  screen_set_clip(0, 0, 640, 480);
  std::vector<uint16_t> mine(640 * 480, 0);
  screen_render_into(mine.data(), 1280);
  auto at = [&](int px, int py) { return mine[py * 640 + px]; };
  EXPECT_EQ(at(260, 60), 0x0F00);  // layer 2 within the popped clip
  EXPECT_EQ(at(120, 60), 0x0F00);
  EXPECT_EQ(at(99, 60), 0);
  EXPECT_EQ(at(5, 305), 0);  // the empty clip drew nothing
  EXPECT_EQ(at(310, 60), 0);

  // A full stack and an empty one refuse and change nothing.
  for (int i = 0; i < kScreenClipDepth; ++i) ASSERT_EQ(screen_push_clip(), 1);
  screen_set_clip(1, 2, 3, 4);
  EXPECT_EQ(screen_push_clip(), 0);
  for (int i = 0; i < kScreenClipDepth; ++i) ASSERT_EQ(screen_pop_clip(), 1);
  screen_get_clip(&x, &y, &w, &h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(w, 640);
  screen_set_clip(7, 8, 9, 10);
  EXPECT_EQ(screen_pop_clip(), 0);
  screen_get_clip(&x, &y, &w, &h);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(h, 10);
  int32_t l, t, r, b;
  dlist_get_clip(&l, &t, &r, &b);
  EXPECT_EQ(r, 16);
  EXPECT_EQ(b, 18);
  screen_set_clip(0, 0, 640, 480);
}

TEST_F(ScreenTest, PendingPictureGetsTheQueueDrawnIntoItAndIsShown) {
  Open(false);
  screen_set_present_mode(0);
  std::vector<uint16_t> picture = Pattern();
  const std::vector<uint16_t> original = picture;
  screen_set_pending_image(picture.data(), 1280);
  dlist_fill_rect(20, 20, 10, 10, 4, 0x3333);
  const int before = os_display_present_count();
  screen_present();
  EXPECT_GT(os_display_present_count(), before);
  EXPECT_EQ(picture[25 * 640 + 25], 0x3333);
  EXPECT_EQ(picture[35 * 640 + 35], original[35 * 640 + 35]);
  EXPECT_EQ(Frame(), picture);
  // Shown once: the next present is an ordinary frame.
  dlist_fill_rect(0, 0, 640, 480, 0, 0x0101);
  screen_present();
  EXPECT_EQ(Frame()[25 * 640 + 25], 0x0101);
}

TEST_F(ScreenTest, FullScreenToggleKeepsFiveSixFive) {
  Open(true);
  screen_set_present_mode(1);
  dlist_fill_rect(0, 0, 640, 480, 0, 0xF81F);  // needs the 6-bit green to survive
  dlist_fill_rect(0, 0, 1, 1, 0, 0x0020);
  screen_present();
  EXPECT_EQ(Frame()[0], 0x0020);

  ASSERT_TRUE(display_->ToggleFullScreen(wnd_.GetHandle()));
  ASSERT_TRUE(display_->ToggleFullScreen(wnd_.GetHandle()));
  EXPECT_EQ(display_is_fullscreen(), 1);
  EXPECT_EQ(display_pixel_format(), 1);
  EXPECT_EQ(dlist_pixel_format(), DL_FORMAT_565);
  const std::vector<uint16_t> picture = Pattern();
  dlist_image(0, 0, 640, 480, picture.data(), 0);
  dlist_fill_rect(5, 5, 1, 1, 0, 0x0020);
  screen_present();
  std::vector<uint16_t> want = picture;
  want[5 * 640 + 5] = 0x0020;
  EXPECT_EQ(Frame(), want);
}

TEST_F(ScreenTest, LostBackSurfaceIsRestoredForTheDirectPresent) {
  Open(true);
  screen_set_present_mode(1);
  os_surface_set_lost(display_->m_back);
  dlist_fill_rect(0, 0, 640, 480, 0, 0x4321);
  screen_present();
  EXPECT_EQ(Frame()[640 * 240 + 320], 0x4321);
}

}  // namespace
