#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/timing/random.h"

namespace {
TEST(Random, FirstResultsFromTheFixedSeeds) {
  rand_reset_seeds();
  EXPECT_EQ(rand_next(), 0x4444440Bu);
  EXPECT_EQ(rand_next(), 0xC40D1A59u);
  EXPECT_EQ(rand_next(), 0xB8DA7548u);
}

// A process that never touched the generator starts from the same seeds:
// the child runs in a freshly started copy of this program.
TEST(RandomDeathTest, AFreshProgramDrawsTheSameSequence) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Nothing before this drew a number: the start-up state.
        uint32_t first[64];
        for (uint32_t& v : first) v = rand_next();
        rand_reset_seeds();
        int code = 0;
        for (uint32_t v : first)
          if (rand_next() != v) code = 1;
        std::exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Random, RangeOfZeroLeavesTheGeneratorAlone) {
  rand_reset_seeds();
  EXPECT_EQ(rand_range(0), 0u);
  EXPECT_EQ(rand_next(), 0x4444440Bu);
  EXPECT_EQ(rand_range(0x10000), 0x1A59u);  // 0xC40D1A59 mod 65536
  EXPECT_EQ(rand_range(1), 0u);
}

TEST(Random, WeightedChoiceFollowsTheDraw) {
  // The index is found by walking the weights with one draw of
  // rand_range(sum): {3, 1} gives 0 for draws 0..2 and 1 for draw 3.
  rand_reset_seeds();
  std::vector<uint32_t> draws;
  for (int i = 0; i < 40; ++i) draws.push_back(rand_range(4));
  rand_reset_seeds();
  const int32_t w31[] = {3, 1};
  for (uint32_t d : draws) EXPECT_EQ(rand_weighted(w31, 2), d < 3 ? 0 : 1);

  const int32_t w005[] = {0, 0, 5};
  for (int i = 0; i < 50; ++i) EXPECT_EQ(rand_weighted(w005, 3), 2);
}

TEST(Random, WeightedChoiceWithNothingToChooseDrawsNothing) {
  const int32_t zeros[] = {0, 0, 0};
  const int32_t one[] = {7};
  const int32_t negatives[] = {-4, -1};
  rand_reset_seeds();
  EXPECT_EQ(rand_weighted(zeros, 3), -1);
  EXPECT_EQ(rand_weighted(one, 0), -1);
  EXPECT_EQ(rand_weighted(one, -3), -1);
  EXPECT_EQ(rand_weighted(nullptr, 2), -1);
  EXPECT_EQ(rand_weighted(negatives, 2), -1);
  EXPECT_EQ(rand_next(), 0x4444440Bu);  // none of them drew
}

TEST(Random, NegativeWeightsAreNeverChosen) {
  const int32_t w[] = {-100, 2, -7, 1};
  rand_reset_seeds();
  int counts[4] = {};
  for (int i = 0; i < 3000; ++i) {
    const int32_t k = rand_weighted(w, 4);
    ASSERT_TRUE(k == 1 || k == 3) << k;
    ++counts[k];
  }
  EXPECT_GT(counts[1], counts[3]);
}

TEST(Random, RangeIsRoughlyUniform) {
  rand_reset_seeds();
  int counts[6] = {};
  for (int i = 0; i < 6000; ++i) ++counts[rand_range(6)];
  for (int c : counts) {
    EXPECT_GT(c, 800);
    EXPECT_LT(c, 1200);
  }
}
}  // namespace
