// The map-object block of the map's script commands on an ASCII stage:
// walks by search and by given points in their order, holds, the stand
// point, speed and view follow, and objects that are no map objects.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/game_play_process.h"
#include "tests/app/script_commands_fixture.h"
#include "tests/game/map_object_fixture.h"

namespace {

class ObjectCommandsTest : public MapObjectFixture {
 protected:
  void SetUp() override {
    MapObjectFixture::SetUp();
    RegisterObjectCommands();
    RegisterWaitHooks();
    ResetMapCommandState();
  }
  void TearDown() override {
    game_clear_pending();
    for (int32_t id : MapCommandIds()) scr_register_native(id, nullptr);
    scr_set_wait_hook(2, nullptr);
    scr_set_wait_hook(3, nullptr);
    MapObjectFixture::TearDown();
  }
  static int32_t H(const CSprite* s) { return static_cast<int32_t>(s->m_handle); }
};

TEST_F(ObjectCommandsTest, GivenPointsAreWalkedLastAddedFirstWithoutASearch) {
  Grid(Open(20, 8));
  CMapObject* o = Put(100, 1, 1);
  ASSERT_NE(o, nullptr);
  const int32_t h = H(o);
  CallCommand(304, {h, C(12), C(1)});
  CallCommand(305, {h, C(6), C(6)});
  EXPECT_EQ(o->m_targetX, C(12));
  CallCommand(306, {h});
  EXPECT_EQ(o->m_state, static_cast<uint32_t>(MAP_STATE_WALK));
  EXPECT_STREQ(o->m_action, "Walk");
  bool passedFirst = false;
  int steps = 0;
  for (; steps < 2000; ++steps) {
    Step();
    const int32_t x = o->m_x >> 16, y = o->m_y >> 16;
    if (std::abs(x - C(6)) <= 2 && std::abs(y - C(6)) <= 2) passedFirst = true;
    if (std::abs(x - C(12)) <= 2 && std::abs(y - C(1)) <= 2) break;
  }
  EXPECT_LT(steps, 2000);
  EXPECT_TRUE(passedFirst);
  // Neither point needed a search: the object's path finder holds no more.
  EXPECT_EQ(o->GetPath()->Points().size(), 0u);
}

TEST_F(ObjectCommandsTest, WalkToSearchesAndArrivesAndIdleHoldReleaseFollow) {
  Grid(Open(20, 8));
  CMapObject* o = Put(100, 1, 1);
  const int32_t h = H(o);
  EXPECT_EQ(CallInt(307, {h}), 1);
  EXPECT_EQ(CallInt(303, {h, C(10), C(5)}), 1);
  EXPECT_EQ(CallInt(307, {h}), 0);
  EXPECT_GT(RunUntilIdle(o), 0);
  EXPECT_EQ(o->CellX(), 10);
  EXPECT_EQ(o->CellY(), 5);
  EXPECT_EQ(CallInt(303, {h, C(10), C(5)}), 0);  // already there
  CallCommand(308, {h});
  EXPECT_NE(o->m_held, 0);
  CallCommand(410, {h});
  EXPECT_EQ(o->m_held, 0);
  CallCommand(406, {h, 7});
  EXPECT_EQ(o->m_held, 1);
  CallCommand(407, {h});
  EXPECT_EQ(o->m_held, 0);
  CallCommand(392, {h, 2.5f});
  EXPECT_EQ(o->m_speed, 0x28000);
  EXPECT_FLOAT_EQ(CallFloat(416, {h}), 2.5f);
  CallCommand(391, {h, 1});
  EXPECT_EQ(o->m_viewFollows, 1);
  EXPECT_EQ(o->m_viewOffsetX, 320);
  EXPECT_EQ(o->m_viewOffsetY, 285);
}

TEST_F(ObjectCommandsTest, StandPointIsKeptForItsTwoReaders) {
  Grid({"........", "........", "........", "........", "........"});
  CMapObject* o = Put(100, 3, 2);
  EXPECT_EQ(CallInt(313, {H(o), 1, 1}), 1);
  const int32_t x = CallInt(314), y = CallInt(315);
  // A free border cell beside the object's own cell.
  EXPECT_LE(std::abs((x >> 4) - 3), 2);
  EXPECT_LE(std::abs((y >> 4) - 2), 2);
  EXPECT_FALSE((x >> 4) == 3 && (y >> 4) == 2);
  EXPECT_EQ(CallInt(313, {0, 1, 1}), 0);  // a missing object keeps the point
  EXPECT_EQ(CallInt(314), x);
  // A reach from a script that would search the whole world finds nothing.
  EXPECT_EQ(CallInt(313, {H(o), 1, 0x7FFFFFFF}), 0);
}

TEST_F(ObjectCommandsTest, PlainSpritesAndMissingObjectsAreNoMapObjects) {
  Grid(Open(8, 8));
  CSprite* plain = map_.Create(&s_, 0, C(2) << 16, C(2) << 16, 0, 1);
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(AsMapObject(plain), nullptr);
  for (int32_t h : {H(plain), 0, 0x12340001}) {
    EXPECT_EQ(CallInt(303, {h, C(5), C(5)}), 0);
    CallCommand(304, {h, C(5), C(5)});
    CallCommand(305, {h, C(5), C(5)});
    CallCommand(306, {h});
    EXPECT_EQ(CallInt(307, {h}), 0);
    CallCommand(392, {h, 9.0f});
    EXPECT_FLOAT_EQ(CallFloat(416, {h}), 0.0f);
    CallCommand(403, {h, h});
    CallCommand(404, {h, 1, 5, 5});
    CallCommand(317, {h, 1});
  }
  EXPECT_EQ(plain->m_x, C(2) << 16);
  // No world: no leader and no vehicles.
  EXPECT_EQ(CallInt(405), 0);
  EXPECT_EQ(CallInt(417), 0);
  EXPECT_EQ(CallInt(418), 0);
}

}  // namespace
