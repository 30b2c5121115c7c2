// Fades on the manual clock: the blocking fades step one level per period,
// the present-driven fade shows every second level.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/draw/shade.h"
#include "engine/platform/clock.h"
#include "engine/timing/ticks.h"
#include "tests/engine/screen/screen_fixture.h"

namespace {
using namespace screentest;

// What the wait hook saw: each new frame with the tick it appeared at.
struct Step {
  std::vector<uint16_t> frame;
  int32_t tick;
};
std::vector<Step> g_steps;
// The present count at the last look; a different count means that a new frame has been shown.
int g_lastCount = 0;

// The fades call this while they wait. It runs many times per level, so a frame is stored only
// when the present count has moved.
void RecordAndTick() {
  if (os_display_present_count() != g_lastCount) {
    g_lastCount = os_display_present_count();
    g_steps.push_back({ScreenTest::Frame(), time_ticks()});
  }
  // The manual clock does not run by itself; without this step a blocking fade would never reach
  // its next level.
  os_clock_advance(1);
}

// Builds the expected frame by shading the picture pixel by pixel at one level.
std::vector<uint16_t> Shaded(const std::vector<uint16_t>& picture, int level) {
  std::vector<uint16_t> out(picture.size());
  for (size_t i = 0; i < picture.size(); ++i) out[i] = shade_colour(picture[i], level);
  return out;
}

struct FadeCase {
  bool fullScreen;
  int32_t presentMode;
};
std::string case_name(const FadeCase& c) {
  return std::string(c.fullScreen ? "FullScreen" : "Window") + "Mode" + std::to_string(c.presentMode);
}
void PrintTo(const FadeCase& c, std::ostream* os) { *os << case_name(c); }

class Fades : public ScreenTest, public ::testing::WithParamInterface<FadeCase> {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    os_clock_set_manual(true);
    os_clock_set(125000);
    g_steps.clear();
    // Presents made while the screen was being set up must not count as fade steps.
    g_lastCount = os_display_present_count();
    screen_set_wait_hook(RecordAndTick);
  }
  void TearDown() override {
    ScreenTest::TearDown();
    os_clock_set_manual(false);
  }
  // The steps' ticks are at least the period apart.
  static void ExpectPeriod(int32_t ticks) {
    for (size_t i = 1; i < g_steps.size(); ++i) {
      const int32_t d = tick_diff(g_steps[i].tick, g_steps[i - 1].tick);
      EXPECT_GE(d, ticks) << i;
      // The hook moves time one tick per call, so a step may come slightly late: a period of 10
      // allows 10 to 12.
      EXPECT_LE(d, ticks + 2) << i;
    }
  }
};

TEST_P(Fades, FadeFromBlackClimbsThirtyTwoLevelsToFullBrightness) {
  Open(GetParam().fullScreen);
  screen_set_present_mode(GetParam().presentMode);
  ASSERT_EQ(dlist_level_count(), 32);
  const std::vector<uint16_t> picture = Pattern();
  dlist_image(0, 0, 640, 480, picture.data(), 0);
  screen_fade_from_black(10);
  ASSERT_EQ(g_steps.size(), 32u);
  // Step 1 shows level 1 and step 31 shows level 31; the thirty-second frame is the picture
  // without shading.
  for (int i = 1; i < 32; ++i) ASSERT_EQ(g_steps[i - 1].frame, Shaded(picture, i)) << "step " << i;
  EXPECT_EQ(g_steps[31].frame, picture);
  ExpectPeriod(10);
  // -1 means no shading is in force, so later frames are drawn at full brightness.
  EXPECT_EQ(dlist_shade_level(), -1);
}

TEST_P(Fades, FadeToBlackStartsFromTheScreenAndEndsBlack) {
  Open(GetParam().fullScreen);
  screen_set_present_mode(GetParam().presentMode);
  const std::vector<uint16_t> picture = Pattern();
  dlist_image(0, 0, 640, 480, picture.data(), 0);
  // This fade starts from what the screen shows, so the picture has to be presented first. The
  // count is then read again to keep this present out of the steps.
  screen_present();
  g_lastCount = os_display_present_count();
  const int before = g_lastCount;
  screen_fade_to_black(7);
  // Taking the picture from the screen shows nothing: one present a level.
  EXPECT_EQ(os_display_present_count() - before, 32);
  ASSERT_EQ(g_steps.size(), 32u);
  // The levels run down from 31 at step 0 to 0 at step 31, which is black.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(g_steps[i].frame, Shaded(picture, 31 - i)) << "step " << i;
  EXPECT_EQ(g_steps[31].frame, std::vector<uint16_t>(640 * 480, 0));
  ExpectPeriod(7);
  EXPECT_EQ(dlist_shade_level(), -1);
}

TEST_P(Fades, PresentDrivenFadeShowsEverySecondLevelThenTheFrame) {
  Open(GetParam().fullScreen);
  screen_set_present_mode(GetParam().presentMode);
  const std::vector<uint16_t> picture = Pattern();
  screen_start_fade_from_black();
  // Frame 0 is level 0, frame 1 level 2 and frame 15 level 30; frame 16 is the plain picture.
  for (int k = 0; k <= 16; ++k) {
    // Presenting empties the queue, so the picture is queued again for every frame.
    dlist_image(0, 0, 640, 480, picture.data(), 0);
    screen_present();
    const std::vector<uint16_t> f = Frame();
    ASSERT_EQ(f, k < 16 ? Shaded(picture, 2 * k) : picture) << "frame " << k;
  }
  EXPECT_EQ(dlist_shade_level(), -1);
}

INSTANTIATE_TEST_SUITE_P(Screen, Fades, ::testing::Values(FadeCase{false, 0}, FadeCase{true, 1}),
                         [](const ::testing::TestParamInfo<FadeCase>& i) { return case_name(i.param); });

}  // namespace
