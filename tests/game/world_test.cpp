// The world: story flags, the play clock, stage changes with the party,
// vehicles, the aircraft rules and the world block.
#include "game/world.h"

#include "engine/core/error.h"
#include "game/accessors.h"
#include "game/object_data.h"
#include "game/route.h"
#include "tests/game/map_object_fixture.h"

namespace {

// Builds a small game on disk and in memory for the world tests: object definitions, object data
// for two of them, and three stages that share one picture, depth image and grid. The base fixture
// supplies dir_, map_ and the Write helpers. The world under test is reached both as world_ and
// through the global g_world, so SetUp and TearDown must keep the globals and the members in step.
class WorldTest : public MapObjectFixture {
 protected:
  void SetUp() override {
    MapObjectFixture::SetUp();
    // Definition 1 becomes the walking leader; the party's other forms and
    // the vehicles beside it; 50 marks where the party arrives.
    std::string text = dir_.read("setting/things.obd");
    const std::string from = "Sequence = 1\r\nProcess = 3";
    // The text must hold this exact pair of lines: if find misses, it gives npos and replace
    // throws std::out_of_range.
    text.replace(text.find(from), from.size(), "Sequence = 1\r\nProcess = 2");
    for (int def : {2, 4019, 4020, 4021, 4022})
      text += "[OBJECT]\r\nSequence = " + std::to_string(def) + "\r\nProcess = " + (def == 4020 ? "19" : "2") +
              "\r\nSPACE = 8 8 8\r\nDirectory = Hero\r\nSprite = Wait, #3 Stand\r\n";
    text += "[OBJECT]\r\nSequence = 50\r\nProcess = 3\r\nDirectory = Hero\r\nSprite = Wait, #3 Stand\r\n";
    dir_.write("setting/things.obd", text);
    // The edited file takes effect only through a new load, so the definitions loaded earlier are
    // dropped first.
    objdef_free();
    objdef_load("setting\\things.obd");
    // Only 1 and 4019 get object data. 4020 is left out on purpose, so that its route stays null
    // after NewGame.
    dir_.write("setting/objects.ini",
               "[OBJDATA]\r\nSequence = 1\r\nClass = 3\r\nName = Hero\r\nSpeed = 0x20000\r\n"
               "[OBJDATA]\r\nSequence = 4019\r\nClass = 1\r\nName = Boat\r\nSpeed = 0x30000\r\n");
    ASSERT_TRUE(objdata_.Load("setting\\objects.ini"));
    SetObjDataTable(&objdata_);
    g_world = &world_;
    // Stages 12 and 910 share their files; 13 has no arrival key 3.
    WritePicture("MAP/s.jpg", 320, 160);
    WriteDepth("MAP/s.z", 320, 160);
    std::string grid = "map 20 10 16\nflags hex\n";
    // 20 x 10 cells of 16 pixels match the 320 x 160 picture. Every cell starts with flags 00, and
    // tests set the terrain they need.
    for (int r = 0; r < 10; ++r) {
      for (int c = 0; c < 20; ++c) grid += "00 ";
      grid += "\n";
    }
    WriteMap("MAP/s.map", grid);
    // The last number of an object line is its arrival key. Here 3 exists, while t.obj offers only
    // 9, so arriving on stage 13 with key 3 must fail.
    WriteObjs("MAP/s.obj", "objs\nobject 50 100 72 0 64 0 3\nobject 50 200 40 0 0 0 4\n");
    WriteObjs("MAP/t.obj", "objs\nobject 50 100 72 0 64 0 9\n");
    std::string ini;
    for (int n : {12, 910, 13}) {
      char name[16];
      // Pads to three digits: 12 becomes stage012. Stage 44 gets no section, which makes it the
      // stage that cannot load.
      std::snprintf(name, sizeof name, "stage%03d", n);
      ini += std::string("[") + name + "]\r\nName = S\r\nJpg = MAP\\s.jpg\r\nZ = MAP\\s.z\r\nMap = MAP\\s.map\r\n" +
             "Object = MAP\\" + (n == 13 ? "t" : "s") + ".obj\r\n";
    }
    dir_.write("setting/stage.ini", ini);
    SetCurrentMap(nullptr);
  }
  void TearDown() override {
    // The world is cleared while g_world, the object data and the map are still in place. The
    // globals are reset next because they point at members of this fixture.
    world_.Clear();
    g_world = nullptr;
    SetObjDataTable(nullptr);
    MapObjectFixture::TearDown();
  }
  std::vector<uint8_t> SaveWorld() {
    std::vector<uint8_t> out;
    CSaveFile f;
    f.CreateInMemory(&out);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns the bytes.
    EXPECT_TRUE(world_.Save(f));
    EXPECT_TRUE(f.Finish());
    return out;
  }

  CObjDataTable objdata_;
  CWorld world_;
};

TEST_F(WorldTest, StoryFlagsAndTheClock) {
  world_.SetFlag(9, true);
  // Flag n is bit n % 8 of byte n / 8: flag 9 is bit 1 of byte 1, and 262143 is bit 7 of byte
  // 32767, the last one.
  EXPECT_EQ(world_.Flags()[1], 0x02);
  EXPECT_TRUE(world_.GetFlag(9));
  world_.SetFlag(262143, true);
  EXPECT_EQ(world_.Flags()[32767], 0x80);
  // The nearest indexes outside the range and the two extremes: setting them does nothing and
  // reading them gives false.
  for (int32_t bad : {-1, 262144, INT32_MIN, INT32_MAX}) {
    world_.SetFlag(bad, true);
    EXPECT_FALSE(world_.GetFlag(bad));
  }
  for (int i = 0; i < 60; ++i) world_.TickClock();
  EXPECT_EQ(world_.m_clockSeconds, 1);
  EXPECT_EQ(world_.m_clockUpdates, 0);
  // Leaves 1 second and 1 update on the clock, so NewGame has to clear both parts.
  world_.TickClock();
  world_.NewGame();
  EXPECT_FALSE(world_.GetFlag(9));
  EXPECT_FALSE(world_.GetFlag(262143));
  EXPECT_EQ(world_.m_clockSeconds, 0);
  EXPECT_EQ(world_.m_clockUpdates, 0);
  EXPECT_EQ(world_.m_routeIndex, 0);
  ASSERT_NE(world_.GetRoute(0), nullptr);
  // The party's own routes, with the object data's class.
  EXPECT_EQ(world_.GetRoute(0)->m_class, 3);
  EXPECT_EQ(world_.GetRoute(0)->m_playerRoute, 1);
  ASSERT_NE(world_.GetRoute(1), nullptr);
  EXPECT_EQ(world_.GetRoute(1)->m_class, 1);
  EXPECT_EQ(world_.GetRoute(1)->m_playerRoute, 1);
  EXPECT_EQ(world_.GetRoute(2), nullptr);  // no object data 4020
}

TEST_F(WorldTest, ChangeStagePlacesTheLeaderAtTheArrivalWithTheCamera) {
  world_.NewGame();
  // Positions are 16.16 fixed point. The facing is kept to 24 bits, so 0x1230000 comes back as
  // 0x230000 below.
  world_.SetVehicle(1, 12, (240 << 16), (40 << 16), 0x1230000);
  world_.SetVehicle(2, 77, (240 << 16), (40 << 16), 0);
  ASSERT_TRUE(world_.ChangeStage(12, 3)) << g_engineError.code;
  CStage* st = world_.GetStage();
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(GetCurrentMap(), st);
  CMapObject* leader = world_.GetLeader();
  ASSERT_NE(leader, nullptr);
  EXPECT_EQ(leader->m_defId, 1);
  int32_t index = st->FindObjectIndex(3);
  const CSprite* arrival = map_.Find(st->GetObjectHandle(index));
  ASSERT_NE(arrival, nullptr);
  EXPECT_EQ(leader->CellX(), arrival->m_x >> 16 >> 4);
  EXPECT_EQ(leader->m_facing, arrival->m_facing & 0xFFFFFF);
  EXPECT_EQ(leader->GetRoute(), world_.GetRoute(0));
  // The leader borrows route 0 from the world and does not own it, so removing the leader must not
  // free the route.
  EXPECT_EQ(leader->m_ownsRoute, 0);
  EXPECT_EQ(leader->m_viewFollows, 1);
  EXPECT_EQ(leader->m_viewOffsetX, 320);
  EXPECT_EQ(leader->m_viewOffsetY, 240);
  // A vehicle is made only on its own stage.
  ASSERT_NE(world_.GetVehicle(1), nullptr);
  EXPECT_EQ(world_.GetVehicle(1)->m_facing, 0x230000);
  EXPECT_EQ(world_.GetVehicle(2), nullptr);

  // An arrival override is taken once.
  world_.SetPartyMode(0, 40 << 16, 100 << 16);
  ASSERT_TRUE(world_.ChangeStage(12, 3));
  // 40 >> 4 is 2 and 100 >> 4 is 6, the cell of the override and not of the arrival object.
  EXPECT_EQ(world_.GetLeader()->CellX(), 2);
  EXPECT_EQ(world_.GetLeader()->CellY(), 6);
  // -1 means no override is waiting.
  EXPECT_EQ(world_.m_overrideX, -1);
  EXPECT_EQ(world_.m_overrideY, -1);
  // A script removing the leader leaves no dangling reference.
  map_.Remove(world_.GetLeaderHandle());
  EXPECT_EQ(world_.GetLeader(), nullptr);
  world_.RememberLeaderFacing();
  EXPECT_EQ(world_.m_rememberedFacing, -1);
}

TEST_F(WorldTest, FailedStageChangesLeaveAConsistentWorld) {
  world_.NewGame();
  // No arrival object: -6, the stage stays without a leader.
  g_engineError = EngineError{};
  EXPECT_FALSE(world_.ChangeStage(13, 3));
  EXPECT_EQ(g_engineError.code, ERR_BAD_DATA);
  // The line is checked with the code, so an ERR_BAD_DATA raised elsewhere does not pass for this
  // failure.
  EXPECT_EQ(g_engineError.line, 376);
  ASSERT_NE(world_.GetStage(), nullptr);
  EXPECT_EQ(world_.GetLeader(), nullptr);
  // A stage that does not load is not kept, nor are its objects.
  g_engineError = EngineError{};
  EXPECT_FALSE(world_.ChangeStage(44, 3));
  EXPECT_NE(g_engineError.code, 0);
  EXPECT_EQ(world_.GetStage(), nullptr);
  EXPECT_EQ(GetCurrentMap(), nullptr);
  EXPECT_FALSE(world_.EnterStage(44, 0));
  EXPECT_EQ(GetCurrentMap(), nullptr);
  // A good stage still loads after the failures.
  ASSERT_TRUE(world_.EnterStage(12, 0));
  EXPECT_EQ(GetCurrentMap(), world_.GetStage());
}

TEST_F(WorldTest, AircraftRules) {
  world_.NewGame();
  ASSERT_TRUE(world_.ChangeStage(910, 3));
  CStage* st = world_.GetStage();
  const CMapObject* l = world_.GetLeader();
  EXPECT_EQ(world_.GetLandingStage(), 0);
  // The grid's rows run opposite to CellY: with 10 rows, CellY 4 is row 5. Terrain sits above bit
  // 0 of the flags, hence the shift.
  st->CellAt(l->CellX(), st->m_gridHeight - 1 - l->CellY())->flags = 7 << 1;  // terrain 7
  EXPECT_EQ(world_.GetLandingStage(), 911);
  EXPECT_TRUE(world_.CanLandAircraft());
  EXPECT_FALSE(world_.CanLaunchAircraft());
  // Party mode 2 alone is not enough to launch; flag 235 must be set too.
  world_.m_partyMode = 2;
  EXPECT_FALSE(world_.CanLaunchAircraft());
  world_.SetFlag(235, true);
  EXPECT_TRUE(world_.CanLaunchAircraft());
  // Moves to cell (12, 7), whose flags are still 00, so landing is refused although the stage is
  // the same.
  world_.GetLeader()->PlaceAt(200 << 16, 119 << 16);
  EXPECT_EQ(world_.GetLandingStage(), 0);
  EXPECT_FALSE(world_.CanLandAircraft());
  // Off stage 910 both are refused, even with flag 235 still set.
  ASSERT_TRUE(world_.ChangeStage(12, 3));
  EXPECT_FALSE(world_.CanLandAircraft());
  EXPECT_FALSE(world_.CanLaunchAircraft());
}

TEST_F(WorldTest, TheWorldBlockRoundTrips) {
  world_.NewGame();
  world_.SetVehicle(1, 12, 240 << 16, 40 << 16, 0);
  ASSERT_TRUE(world_.ChangeStage(12, 3));
  world_.SetFlag(235, true);
  world_.SetFlag(4, true);
  for (int i = 0; i < 75; ++i) world_.TickClock();
  CMapObject* leader = world_.GetLeader();
  ASSERT_EQ(leader->WalkTo(250, 100), 1);
  // Saves shortly after a walk was ordered, so the block is not taken from a leader that never
  // moved.
  for (int i = 0; i < 5; ++i) Step();
  const std::vector<uint8_t> first = SaveWorld();
  // The head: 12 zero bytes, then leader form, route index, ...
  ASSERT_GT(first.size(), 80u + 32768u);
  EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 12), std::vector<uint8_t>(12, 0));
  // The flags are the last 32768 bytes of the block; flag 4 is bit 4 of their first byte.
  EXPECT_EQ(first[first.size() - 32768], 0x10);  // flag 4
  // Wipes the world first, so what is checked after Load must come from the block.
  world_.NewGame();
  EXPECT_EQ(world_.GetStage(), nullptr);
  CSaveFile in;
  in.OpenInMemory(first.data(), first.size());
  ASSERT_TRUE(world_.Load(in));
  ASSERT_NE(world_.GetLeader(), nullptr);
  EXPECT_EQ(world_.GetLeader()->GetRoute(), world_.GetRoute(0));
  EXPECT_NE(world_.GetVehicle(1), nullptr);
  EXPECT_TRUE(world_.GetFlag(235));
  EXPECT_EQ(world_.m_clockSeconds, 1);
  // 75 updates are 1 second and 15 updates.
  EXPECT_EQ(world_.m_clockUpdates, 15);
  // Saving again must give the same bytes, which catches a field that is written but not restored.
  EXPECT_EQ(SaveWorld(), first);
  // A cut block is refused.
  CSaveFile cut;
  // The cut falls inside the flags at the end, so everything before them is still whole.
  cut.OpenInMemory(first.data(), first.size() - 100);
  EXPECT_FALSE(world_.Load(cut));
}

}  // namespace
