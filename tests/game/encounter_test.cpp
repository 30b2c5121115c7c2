// The encounter draw of an area: weights lowered by level and strength, the
// fallback to equal weights, and the areas that give no group.
#include "engine/timing/random.h"
#include "game/accessors.h"
#include "game/tables_combat.h"
#include "game/tables_world.h"
#include "tests/game/table_fixture.h"

namespace {

class Encounter : public TableFixture {
 protected:
  void SetUp() override {
    TableFixture::SetUp();
    rand_reset_seeds();
    // Monster n has level n; group g's monsters are listed per case.
    std::vector<std::string> lines;
    for (int n = 1; n <= 40; ++n)
      lines.insert(lines.end(), {"[MONSTER]", "Sequence = " + std::to_string(n), "Level = " + std::to_string(n)});
    auto group = [&](int seq, int rate, std::vector<int> mobs) {
      lines.insert(lines.end(), {"[GROUP]", "Sequence = " + std::to_string(seq), "Rate = " + std::to_string(rate)});
      for (size_t i = 0; i < mobs.size(); ++i)
        lines.push_back("Mob" + std::to_string(i + 1) + " = " + std::to_string(mobs[i]));
    };
    group(1, 100, {10});          // average 10, sum 10
    group(2, 100, {12, 12});      // average 12, sum 24
    group(3, 100, {16});          // sum 16
    group(4, 100, {15});          // sum 15
    group(5, 10, {20, 20, 20});   // average 20, sum 60
    group(6, 30, {1});
    group(7, 10, {1});
    group(8, -5, {1});
    group(9, 0, {1});
    group(10, 100, {13});  // average 13
    group(11, 100, {14});  // average 14
    group(12, 100, {18});  // average 18
    auto area = [&](int seq, std::vector<std::pair<int, int>> slots) {
      lines.insert(lines.end(), {"[AREA]", "Sequence = " + std::to_string(seq)});
      // "Group" occurrences fill slots in order; a 0 leaves a slot empty.
      int next = 1;
      for (auto [slot, g] : slots) {
        for (; next < slot; ++next) lines.push_back("Group = 0");
        lines.push_back("Group = " + std::to_string(g));
        ++next;
      }
    };
    area(1, {{1, 5}});             // only group 5, far above the party
    area(2, {{1, 6}, {2, 7}});     // weights 30 and 10
    area(3, {});                   // no groups
    area(4, {{1, 8}, {3, 9}});     // rates -5 and 0
    area(5, {{30, 7}});            // the last slot only
    write("w.ini", lines);
    ASSERT_TRUE(monsters_.Load("w.ini"));
    ASSERT_TRUE(groups_.Load("w.ini"));
    ASSERT_TRUE(areas_.Load("w.ini"));
    g_monsterTable = &monsters_;
    g_groupTable = &groups_;
  }
  void TearDown() override {
    g_monsterTable = nullptr;
    g_groupTable = nullptr;
    TableFixture::TearDown();
  }
  CMonsterTable monsters_;
  CGroupTable groups_;
  CAreaTable areas_;
};

TEST_F(Encounter, WeightsFallByLevelDifferenceAndStrength) {
  struct Case {
    int32_t group, sum, average, weight;
  } cases[] = {
      {1, 0, 0, 100},     // party sum 0: the plain rate
      {1, 100, 10, 100},  // d 0, t 10 against p 100
      {10, 100, 9, 70},   // d 4
      {11, 100, 9, 70},   // d 5
      {12, 100, 12, 50},  // d 6
      {12, 100, 10, 30},  // d 8
      {3, 10, 20, 70},    // 2t = 32 > 3p = 30
      {4, 10, 20, 100},   // 2t = 30 is not more than 3p: exactly 1.5 times leaves it
      {2, 10, 20, 50},    // t 24 > 2p
      {2, 8, 20, 50},     // t 24 is not > 3p (24); 24 > 16
      {2, 7, 20, 30},     // t 24 > 21
      {5, 10, 8, 0},      // 10 * 30 / 100 = 3, then 3 * 30 / 100 = 0
      {99, 10, 8, 0},     // no such group
  };
  for (const Case& c : cases)
    EXPECT_EQ(CAreaTable::EncounterWeight(c.group, c.sum, c.average), c.weight)
        << "group " << c.group << " sum " << c.sum << " average " << c.average;
}

TEST_F(Encounter, DrawFollowsTheWeights) {
  int counts[2] = {0, 0};
  for (int i = 0; i < 4000; ++i) {
    const int32_t g = areas_.PickGroup(2, 0, 0);
    ASSERT_TRUE(g == 6 || g == 7) << g;
    ++counts[g - 6];
  }
  // Weights 30 and 10 under the fixed seeds.
  EXPECT_NEAR(counts[0], 3000, 150);
  EXPECT_NEAR(counts[1], 1000, 150);
}

TEST_F(Encounter, NoWeightFallsBackToEqualChancesAndNothingGivesZero) {
  // Weighted down to 0: still the area's one group.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(areas_.PickGroup(1, 10, 8), 5);
  // Rates of -5 and 0: both groups drawn, never a slot outside the area.
  int seen8 = 0, seen9 = 0;
  for (int i = 0; i < 200; ++i) {
    const int32_t g = areas_.PickGroup(4, 0, 0);
    ASSERT_TRUE(g == 8 || g == 9) << g;
    (g == 8 ? seen8 : seen9)++;
  }
  EXPECT_GT(seen8, 50);
  EXPECT_GT(seen9, 50);
  EXPECT_EQ(areas_.PickGroup(5, 0, 0), 7);
  EXPECT_EQ(areas_.PickGroup(3, 0, 0), 0);   // no groups
  EXPECT_EQ(areas_.PickGroup(3, 10, 5), 0);
  EXPECT_EQ(areas_.PickGroup(77, 0, 0), 0);  // no such area
}

TEST_F(Encounter, AreaTextsAndMusic) {
  write("a.ini", {"[AREA]", "Sequence = 1", "Scene1 = s1", "Music = Track03.wav", "Rate = 9"});
  ASSERT_TRUE(areas_.Load("a.ini"));
  EXPECT_STREQ(areas_.GetScene1(1), "s1");
  EXPECT_STREQ(areas_.GetScene2(1), "");
  EXPECT_EQ(areas_.GetScene3(2), nullptr);
  EXPECT_EQ(areas_.GetRate(1), 9);
  areas_.SetMusic(1, "Track1234567890123.wav");
  EXPECT_STREQ(areas_.GetMusic(1), "Track1234567890");
  areas_.SetMusic(2, "x");
  EXPECT_EQ(areas_.GetMusic(2), nullptr);
}

}  // namespace
