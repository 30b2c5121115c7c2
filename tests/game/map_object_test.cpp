// Map objects walking, talking and saving on ASCII stage grids.
#include "game/map_object.h"

#include "engine/script/script_module.h"
#include "engine/script/script_sched.h"
#include "engine/draw/dlist.h"
#include "engine/input/input.h"
#include "game/input_record.h"
#include "game/route.h"
#include "tests/game/map_object_fixture.h"

namespace {

using MapObjectTest = MapObjectFixture;

TEST_F(MapObjectTest, WalkToArrivesAndMovesItsFootprint) {
  Grid(Open(30, 20));
  CMapObject* o = Put(100, 2, 2);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->m_footprint, 1);
  EXPECT_TRUE(Occupied(2, 2));
  ASSERT_EQ(o->WalkTo(C(10), C(5)), 1);
  EXPECT_STREQ(o->m_action, "Walk");
  EXPECT_TRUE(GetPathSearchFlag());
  ASSERT_GT(RunUntilIdle(o), 0);
  EXPECT_EQ(o->m_x >> 16, C(10));
  EXPECT_EQ(o->m_y >> 16, C(5));
  EXPECT_STREQ(o->m_action, "Wait");
  EXPECT_TRUE(Occupied(10, 5));
  EXPECT_FALSE(Occupied(2, 2));
  // A walk to its own cell does nothing.
  EXPECT_EQ(o->WalkTo(C(10) + 3, C(5) - 2), 0);
  EXPECT_EQ(o->m_state, MAP_STATE_NONE);
  // Removal takes the footprint away.
  map_.Remove(o->m_handle);
  EXPECT_FALSE(Occupied(10, 5));
}

TEST_F(MapObjectTest, TwoObjectsCommandedInOneUpdateSearchOneUpdateApart) {
  Grid(Open(30, 20));
  CMapObject* a = Put(100, 2, 2);
  CMapObject* b = Put(100, 2, 8);
  ASSERT_EQ(a->WalkTo(C(20), C(2)), 1);
  EXPECT_EQ(b->WalkTo(C(20), C(8)), 0);
  EXPECT_EQ(b->m_state, MAP_STATE_WALK);
  EXPECT_EQ(b->m_retryTimer, 1);
  EXPECT_EQ(b->GetPath()->GetStepCount(), 0);
  Step();
  EXPECT_EQ(b->m_retryTimer, 0);
  EXPECT_NE(b->m_lastStep, 0);  // found, and its first waypoint taken
  EXPECT_GT(b->m_velX, 0);
  ASSERT_GT(RunUntilIdle(b), 0);
  EXPECT_EQ(b->m_x >> 16, C(20));
}

TEST_F(MapObjectTest, ABlockedDestinationMovesToTheNearestFreeCell) {
  std::vector<std::string> g = Open(30, 12);
  for (int r = 6; r <= 8; ++r) g[r].replace(10, 3, "###");  // cells 10-12, y 3-5
  Grid(g);
  CMapObject* o = Put(100, 2, 4);
  EXPECT_EQ(o->WalkTo(C(11), C(4)), 1);
  EXPECT_EQ(o->m_failedTries, 0);
  ASSERT_GT(RunUntilIdle(o), 0);
  // The diamond's first free cell: two rows up, at the cell's top pixel row.
  EXPECT_EQ(o->CellX(), 11);
  EXPECT_EQ(o->CellY(), 6);
}

TEST_F(MapObjectTest, AnUnreachableGoalCostsEightSearchesThenTheObjectGivesUp) {
  Grid({"..........", ".###......", ".#.#......", ".###......", ".........."});
  CMapObject* o = Put(100, 2, 2);  // walled in
  int searches = 0;
  EXPECT_EQ(o->WalkTo(C(8), C(2)), 0);
  ++searches;
  for (int i = 0; i < 2000 && o->m_state != MAP_STATE_NONE; ++i) {
    ClearPathSearchFlag();
    map_.UpdateAll(nullptr);
    if (GetPathSearchFlag()) ++searches;
    ASSERT_LE(o->m_failedTries, 8);
  }
  EXPECT_EQ(o->m_state, MAP_STATE_NONE);
  EXPECT_EQ(o->m_failedTries, 0);
  EXPECT_EQ(o->m_retryTimer, 0);
  // Each failed walk searches once more toward the moved destination.
  EXPECT_EQ(searches, 8);
}

TEST_F(MapObjectTest, SaveMidWalkLoadAndSaveAgainGiveTheSameBytes) {
  std::vector<std::string> g = Open(30, 20);
  g[10].replace(8, 1, "#");
  g[11].replace(8, 1, "#");
  g[12].replace(8, 1, "#");
  Grid(g);
  CMapObject* o = Put(100, 2, 8);
  ASSERT_EQ(o->WalkTo(C(14), C(8)), 1);
  for (int i = 0; i < 10; ++i) Step();
  const int32_t steps = o->GetPath()->GetStepCount();
  ASSERT_GT(steps, 0);  // a waypoint round the wall is still to come
  const std::vector<PathPoint> points = o->GetPath()->Points();
  const int32_t cx = o->CellX(), cy = o->CellY();
  const uint8_t active = o->m_pathActive;
  const std::vector<uint8_t> first = SaveMap();
  map_.Clear();
  Grid(g);  // a fresh grid without marks, as a restored stage has
  CSaveFile in;
  in.OpenInMemory(first.data(), first.size());
  ASSERT_TRUE(map_.Load(in));
  CMapObject* back = AsMapObject(map_.Find(o == nullptr ? 0 : 0x00010001));
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->GetPath(), nullptr);
  EXPECT_EQ(back->GetPath()->Points(), points);
  EXPECT_EQ(back->m_pathActive, active);
  EXPECT_TRUE(Occupied(cx, cy));
  EXPECT_EQ(SaveMap(), first);
  ASSERT_GT(RunUntilIdle(back), 0);
  EXPECT_EQ(back->CellX(), 14);
  EXPECT_EQ(back->CellY(), 8);
}

TEST_F(MapObjectTest, ALoadedObjectAlwaysHasAPathFinder) {
  Grid(Open(10, 10));
  CMapObject* o = Put(100, 2, 2);
  std::vector<uint8_t> bytes = SaveMap();
  // Turn the saved path flag off: the chunk then has no path block.
  CAStarPath* path = o->GetPath();
  delete path;
  o->m_path = nullptr;
  bytes = SaveMap();
  map_.Clear();
  Grid(Open(10, 10));
  CSaveFile in;
  in.OpenInMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(map_.Load(in));
  CMapObject* back = AsMapObject(map_.Find(0x00010001));
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->GetPath(), nullptr);
  EXPECT_EQ(back->WalkTo(C(7), C(7)), 1);
}

TEST_F(MapObjectTest, WalkAndTalkStopsInReachTurnsBothAndOpensTheRole) {
  Grid(Open(30, 10));
  WriteModule("talk.so", NoteFunction("object101Talk", 1, "arg"));
  ASSERT_GE(scr_load_module("talk.so"), 0);
  CMapObject* hero = Put(100, 2, 4);
  CMapObject* npc = Put(101, 12, 4);
  host_.role = 101;  // the dialogue shows it once it opens
  hero->WalkToAndTalk(npc->m_handle);
  EXPECT_EQ(hero->m_state, MAP_STATE_TALK);
  ASSERT_GT(RunUntilIdle(hero), 0);
  EXPECT_TRUE(hero->InReach(npc->m_x, npc->m_y, npc->m_footprint, hero->m_reach));
  EXPECT_LT(hero->CellX(), npc->CellX());
  // Toward each other: the hero about east, the other the opposite step.
  EXPECT_TRUE(hero->m_facing < 0x100000 || hero->m_facing > 0xF00000) << std::hex << hero->m_facing;
  EXPECT_EQ(npc->m_facing, static_cast<int32_t>((static_cast<uint32_t>(hero->m_facing) - 0x800000u) & 0xFF0000u));
  EXPECT_EQ(host_.talks, (std::vector<int32_t>{101}));
  EXPECT_EQ(npc->m_held, 1);
  EXPECT_STREQ(npc->m_action, "Talk");
  EXPECT_STREQ(hero->m_action, "Wait");  // no "Talk" of its own
  scr_tick();
  EXPECT_EQ(StageNotes(), (std::vector<StageNote>{{101, 0}}));
  // The hold ends once the dialogue shows another role.
  Step();
  EXPECT_EQ(npc->m_held, 1);
  host_.role = 0;
  Step();
  EXPECT_EQ(npc->m_held, 0);
}

TEST_F(MapObjectTest, TalkTargets) {
  Grid(Open(30, 10));
  CMapObject* hero = Put(100, 2, 4);
  // An object that can be activated talks at once from afar, nobody turns.
  CMapObject* sign = Put(103, 25, 4);
  sign->ChangeFlags(MAP_ACTIVATABLE, 0);
  sign->m_facing = 0x200000;
  hero->WalkToAndTalk(sign->m_handle);
  EXPECT_EQ(host_.talks, (std::vector<int32_t>{103}));
  EXPECT_EQ(hero->m_state, MAP_STATE_NONE);
  EXPECT_EQ(sign->m_facing, 0x200000);
  EXPECT_EQ(hero->m_facing, 0);
  // One that does not turn keeps its facing.
  CMapObject* statue = Put(102, 3, 4);
  statue->m_facing = 0x400000;
  EXPECT_TRUE(hero->TryTalk(statue->m_handle));
  EXPECT_EQ(statue->m_facing, 0x400000);
  EXPECT_STREQ(statue->m_action, "Wait");
  // A sprite that is no map object is no one to talk to.
  CSprite* plain = map_.Create(&s_, 0, C(2) << 16, C(5) << 16, 0, 1);
  EXPECT_FALSE(hero->TryTalk(plain->m_handle));
  hero->WalkToAndTalk(plain->m_handle);
  EXPECT_EQ(hero->m_state, MAP_STATE_NONE);
  EXPECT_EQ(host_.talks.size(), 2u);
}

TEST_F(MapObjectTest, ClicksWalkOnlyWhereTheyMean) {
  Grid(Open(30, 20));
  s_.SetViewRect(0, 0, 640, 480);
  CMapObject* o = Put(100, 2, 2);
  InputRecord in;
  // Map y of screen row y is map height - (y + view y) - 1.
  auto screenY = [&](int32_t mapY) { return s_.GetMapHeight() - 1 - mapY - s_.GetViewY(); };
  auto screenX = [&](int32_t mapX) { return mapX - s_.GetViewX(); };
  in.mouseBits = INPUT_MOUSE_LEFT;
  o->OnMapClick(screenX(C(2)), screenY(C(2)), 0, &in);  // its own cell
  EXPECT_EQ(o->m_state, MAP_STATE_NONE);
  in.mouseBits = 0;
  o->OnMapClick(screenX(C(9)), screenY(C(6)), 0, &in);  // no button
  EXPECT_EQ(o->m_state, MAP_STATE_NONE);
  in.mouseBits = INPUT_MOUSE_LEFT;
  o->OnMapClick(screenX(C(9)), screenY(C(6)), 0, &in);
  EXPECT_EQ(o->m_state, MAP_STATE_WALK);
  EXPECT_EQ(o->m_targetX, C(9));
  EXPECT_EQ(o->m_targetY, C(6));
  o->m_held = 1;
  o->OnMapClick(screenX(C(1)), screenY(C(1)), 0, &in);
  EXPECT_EQ(o->m_targetX, C(9));
}

TEST_F(MapObjectTest, AFinishedFadeOutRemovesTheObjectAndTheWalkerBeginsTheScene) {
  Grid(Open(10, 10));
  CMapObject* npc = Put(103, 2, 2);
  const uint32_t h = npc->m_handle;
  npc->m_effectKind = SPR_EFFECT_FADE_OUT;
  npc->m_effectCount = 2;
  npc->m_fadeLength = 2;
  npc->m_fadeLevel = 16;
  Step();
  ASSERT_NE(map_.Find(h), nullptr);
  Step();
  EXPECT_EQ(map_.Find(h), nullptr);
  EXPECT_FALSE(Occupied(2, 2));
  EXPECT_EQ(host_.scenes, 0);

  CMapObject* walker = Put(100, 5, 5);
  CRoute* route = new CRoute;
  route->m_class = 1;
  walker->AttachRoute(route, true);
  const uint32_t w = walker->m_handle;
  walker->m_effectKind = SPR_EFFECT_FADE_OUT;
  walker->m_effectCount = 1;
  walker->m_fadeLength = 1;
  Step();
  EXPECT_EQ(map_.Find(w), nullptr);
  EXPECT_EQ(host_.scenes, 1);
}

}  // namespace

namespace {

TEST_F(MapObjectTest, RegionEventsOnArrivalAndOnEntry) {
  std::string t = "map 20 8 16\nregions\n";
  for (int r = 0; r < 8; ++r) t += r == 4 ? "..........3.........\n" : "....................\n";
  t += "list 3 1\nevent 1 7 1 2 3 4 5\nevent 4 8 9 0 0 0 0\nevent 4 9 8 0 0 0 0\n";
  ReadGrid(s_, t);
  ASSERT_TRUE(s_.ReadMapEvents("grid.map"));
  WriteModule("ev.so", NoteFunction("DefaultEvent007", 5, "arg") + NoteFunction("DefaultEvent008", 5, "arg") +
                           NoteFunction("DefaultEvent009", 5, "arg"));
  ASSERT_GE(scr_load_module("ev.so"), 0);
  // The party's walker (route class 1) fires the entry events once.
  CMapObject* walker = Put(100, 2, 3);
  walker->AttachRoute(new CRoute, true);
  walker->GetRoute()->m_class = 1;
  ASSERT_EQ(walker->WalkTo(C(18), C(3)), 1);
  ASSERT_GT(RunUntilIdle(walker), 0);
  scr_tick();
  EXPECT_EQ(StageNotes(), (std::vector<StageNote>{{1, 0}}));
  EXPECT_EQ(walker->m_lastRegion, 0);  // it has left the region again
  // Walking to a region runs its arrival records in order on arrival.
  StageNotes().clear();
  walker->WalkToRegion(3, C(10), C(3));
  ASSERT_GT(RunUntilIdle(walker), 0);
  scr_tick();
  EXPECT_EQ(StageNotes(), (std::vector<StageNote>{{1, 0}, {9, 0}, {8, 0}}));
  // Already there: at once.
  StageNotes().clear();
  walker->WalkToRegion(3, C(10) + 2, C(3) - 1);
  scr_tick();
  EXPECT_EQ(StageNotes(), (std::vector<StageNote>{{9, 0}, {8, 0}}));
}

TEST_F(MapObjectTest, APatrolWalksItsPointsAndWaits) {
  Grid(Open(30, 20));
  s_.SetViewRect(0, 0, 640, 480);
  // A character: the party's walker has no patrol.
  CMapObject* guard = Put(104, 2, 2);  // its "Walk" tells it is not standing
  CRoute* r = new CRoute;
  r->m_class = kRouteClassWithPoints;
  r->m_mode = 0;
  r->m_count = 2;
  r->m_first[0] = C(6), r->m_second[0] = C(2), r->m_third[0] = 30;
  r->m_first[1] = C(2), r->m_second[1] = C(2), r->m_third[1] = 5;
  guard->AttachRoute(r, true);
  Step();  // the first point at once
  EXPECT_EQ(guard->m_state, MAP_STATE_WALK);
  EXPECT_EQ(guard->m_targetX, C(6));
  EXPECT_EQ(r->m_current, 1);
  EXPECT_EQ(r->m_state, 30);
  ASSERT_GT(RunUntilIdle(guard), 0);
  EXPECT_EQ(guard->CellX(), 6);
  for (int i = 0; i < 40 && guard->m_state == MAP_STATE_NONE; ++i) Step();
  EXPECT_EQ(guard->m_targetX, C(2));
  EXPECT_EQ(r->m_current, 2);
  // Held objects do not patrol.
  ASSERT_GT(RunUntilIdle(guard), 0);
  guard->StopAndHold();
  host_.role = 104;
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_EQ(guard->m_state, MAP_STATE_NONE);
  EXPECT_EQ(guard->CellX(), 2);
}

}  // namespace

namespace {

TEST_F(MapObjectTest, DrawScalesByTheRowAndQueuesInStencilGroupOne) {
  Grid(Open(20, 20));
  s_.SetViewRect(0, 0, 640, 480);
  s_.m_topScale = 0x8000;
  s_.m_bottomScale = 0x10000;
  s_.m_brightness = 10;
  CMapObject* o = Put(100, 3, 10);  // y 168
  dlist_reset();
  o->Draw();
  auto all = AllQueued();
  ASSERT_EQ(all.size(), 1u);
  const int32_t scale = s_.GetScaleAt(168);
  EXPECT_EQ(all[0].first, 2100 - (168 >> 3));
  EXPECT_EQ(all[0].second.scaleX, (0x10000 >> 8) * (scale >> 8));
  EXPECT_EQ(all[0].second.depthValue, 168);
  EXPECT_EQ(all[0].second.shadeLevel, 20);  // twice the stage's brightness
  EXPECT_EQ(all[0].second.stencilGroups, 1);
  EXPECT_EQ(all[0].second.x, C(3) - s_.GetViewX());
  // Highlighted: four filled copies around, then the shape.
  dlist_reset();
  o->m_flags |= SPR_HIGHLIGHTED;
  o->Draw();
  EXPECT_EQ(AllQueued().size(), 5u);
  // Hidden: nothing.
  dlist_reset();
  o->m_flags |= SPR_HIDDEN;
  o->Draw();
  EXPECT_TRUE(AllQueued().empty());
}

}  // namespace

namespace {

// The object file hands a walking kind its key, its map flags and the route
// of its script number; a plain sprite takes none of them.
TEST_F(MapObjectTest, TheObjectFileGivesWalkingKindsTheirKeyFlagsAndRoute) {
  Grid(Open(30, 20));
  WriteObjs("o.obj", "objs\nobject 101 40 40 0 0 0 7 mapflags=1\nobject 100 80 40 0 0 0 0 mapflags=4\n");
  ASSERT_TRUE(s_.ReadObjects("o.obj"));
  std::vector<CMapObject*> objects;
  for (uint32_t i = 1; i <= kSpriteListSlots; ++i)
    if (CMapObject* o = AsMapObject(map_.SlotSprite(i))) objects.push_back(o);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]->m_stageKey, 7);
  EXPECT_TRUE(objects[0]->m_mapFlags & 1);  // talks when clicked
  EXPECT_EQ(objects[0]->m_highlightColour, 2016);
  EXPECT_TRUE(objects[0]->m_hitTestable);
  EXPECT_EQ(objects[1]->m_stageKey, 0);
  EXPECT_TRUE(objects[1]->m_mapFlags & 4);  // activated when clicked
}

}  // namespace
