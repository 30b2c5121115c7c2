// The map-object kinds on a small open grid: the walker's encounters and run
// decision, characters with and without roles, the aircraft, the flat kinds'
// drawing and the treasure chest.
#include <vector>

#include "engine/input/input.h"
#include "game/input_record.h"
#include "game/items.h"
#include "game/treasure_box.h"
#include "tests/game/kinds_fixture.h"
#include "tests/game/scoped_settings.h"

namespace {

class Kinds : public KindsFixture {};

// The check itself is the dynamic_cast in MakeKind. It also accepts derived classes, so a pass
// means the object is at least of the named class.
TEST_F(Kinds, TheFactoryMakesEachKind) {
  EXPECT_NE(MakeKind<CPlayerObject>(100), nullptr);
  EXPECT_NE(MakeKind<CNpcObject>(101), nullptr);
  EXPECT_NE(MakeKind<CDepthlessMapObject>(103), nullptr);
  EXPECT_NE(MakeKind<CFlatMapObject>(104), nullptr);
  EXPECT_NE(MakeKind<CFlatSprite>(105), nullptr);
  EXPECT_NE(MakeKind<CFlatSprite>(106), nullptr);
  EXPECT_NE(MakeKind<CTreasureBox>(107), nullptr);
  EXPECT_NE(MakeKind<CAircraftObject>(4020), nullptr);
}

TEST_F(Kinds, RateOneFightsOnEveryMoveOnceTheCountdownRunsOut) {
  // The stage's type is the number of its encounter area: area 1 has Rate 1 and Group 5, hence the
  // fight {1, 5}.
  stage_.m_type = 1;
  auto* p = MakeKind<CPlayerObject>(100);
  // One step short of the countdown must stay quiet; the next step brings the first fight.
  for (int i = 0; i < kDefaultEncounterCountdown - 1; ++i) p->EncounterStep();
  EXPECT_TRUE(host_.fights.empty());
  p->EncounterStep();
  ASSERT_EQ(host_.fights.size(), 1u);
  EXPECT_EQ(host_.fights[0], (Fight{1, 5}));
  // A fight sets both counters anew from the rate: the steps to twice the rate, here 2, and the
  // countdown to half of it, where 1 / 2 is 0. With no countdown left, each of the five further
  // steps fights, which makes six.
  EXPECT_EQ(p->m_encounterSteps, 2);
  EXPECT_EQ(p->m_encounterCountdown, 0);
  EXPECT_EQ(p->m_state, MAP_STATE_NONE);
  for (int i = 0; i < 5; ++i) p->EncounterStep();
  EXPECT_EQ(host_.fights.size(), 6u);
}

TEST_F(Kinds, ALargerRateSpacesItsFightsByHalfItsRate) {
  stage_.m_type = 2;  // Rate 4
  auto* p = MakeKind<CPlayerObject>(100);
  // Skips the long first countdown, so that nearly all of the 400 steps can show the spacing.
  p->SetEncounterCountdown(1);
  std::vector<int> at;
  for (int i = 0; i < 400; ++i) {
    const size_t before = host_.fights.size();
    p->EncounterStep();
    if (host_.fights.size() != before) at.push_back(i);
  }
  ASSERT_GT(at.size(), 20u);
  // A rate of 4 sets a countdown of 2, so 400 steps hold at most 200 fights, one on every second
  // step. Staying below that shows that a finished countdown only allows a fight and a draw still
  // decides.
  EXPECT_LT(at.size(), 200u);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 2) << i;
  // The charm doubles the rate: the steps after a fight are four times it.
  ASSERT_EQ(party_->GetCharacter(0)->Equip(EQUIP_ITEM1, kItemEncounterCharm), 1);
  // The counters are set when a fight happens, so the doubled rate shows only after the next one.
  const size_t before = host_.fights.size();
  while (host_.fights.size() == before) p->EncounterStep();
  // Rate 4 doubled by the charm is 8: twice that is 16 steps, and half of it is a countdown of 4.
  EXPECT_EQ(p->m_encounterSteps, 16);
  EXPECT_EQ(p->m_encounterCountdown, 4);
}

TEST_F(Kinds, NoFightWithoutAnAreaAGroupARateOrLeave) {
  struct Case {
    const char* what;
    int32_t type;
    bool allowed;
    bool switchedOff;
  };
  const Case cases[] = {
      {"no encounter area", 0, true, false},
      {"an area the tables lack", 77, true, false},
      {"a Rate of 0", 3, true, false},
      {"an area without groups", 4, true, false},
      {"the game-play process says no", 1, false, false},
      {"random battles switched off", 1, true, true},
      {"area from cells without a battle cell", kAreaFromCells, true, false},
  };
  ScopedGameSettings scope;
  CGameSettings& settings = scope.settings;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    stage_.m_type = k.type;
    host_.allowed = k.allowed;
    // Each row sets or clears the flag itself, so no row depends on the one before.
    if (k.switchedOff)
      settings.SetFlag(GW_NO_ENCOUNTERS);
    else
      settings.ClearFlag(GW_NO_ENCOUNTERS);
    auto* p = MakeKind<CPlayerObject>(100);
    // With the countdown already at 0, an area of Rate 1 would fight on each step, so the wait
    // cannot be what keeps the list empty.
    p->SetEncounterCountdown(0);
    for (int i = 0; i < 50; ++i) p->EncounterStep();
    EXPECT_TRUE(host_.fights.empty());
    // Takes the walker's footprint off the grid before the next row places one on the same spot.
    map_.Remove(p->m_handle);
  }
}

TEST_F(Kinds, OnlyAMovingWalkerCountsDown) {
  stage_.m_type = 0;  // no fight stops the walk
  auto* p = MakeKind<CPlayerObject>(100);
  InputRecord in;
  // Standing updates must leave the countdown untouched.
  for (int i = 0; i < 5; ++i) p->Update(&in);
  EXPECT_EQ(p->m_encounterCountdown, kDefaultEncounterCountdown);
  // Only one path search may run per update, and the flag marks it as used. Were it still set,
  // WalkTo would put the search off and return 0.
  ClearPathSearchFlag();
  ASSERT_EQ(p->WalkTo(400, 200), 1);
  int moving = 0;
  for (int i = 0; i < 30; ++i) {
    ClearPathSearchFlag();
    p->Update(&in);
    // Counts updates that leave the walker with a speed; the countdown must have dropped by
    // exactly that number.
    if (p->m_velX || p->m_velY) ++moving;
  }
  ASSERT_GT(moving, 0);
  EXPECT_EQ(p->m_encounterCountdown, kDefaultEncounterCountdown - moving);
}

TEST_F(Kinds, ShiftAndTheWalkSettingDecideRunning) {
  auto* p = MakeKind<CPlayerObject>(100);
  ScopedGameSettings scope;
  CGameSettings& settings = scope.settings;
  InputRecord shift;
  shift.keyBits = INPUT_KEY_SHIFT;
  InputRecord none;
  const struct {
    int32_t walk;
    const InputRecord* in;
    // Shift reverses the setting: with 0 the walker runs only while Shift is held, with 1 it runs
    // unless Shift is held.
    bool run;
  } cases[] = {{0, &shift, true}, {0, &none, false}, {1, &shift, false}, {1, &none, true}};
  for (const auto& k : cases) {
    settings.SetWalk(k.walk);
    p->RunDecision(k.in);
    EXPECT_EQ(p->m_run != 0, k.run) << k.walk;
  }
  // The setting is back at 0, which means walking without Shift, so the run below can come only
  // from WalkRunning.
  settings.SetWalk(0);
  p->WalkRunning(300, 300);
  EXPECT_EQ(p->m_run, 1);
}

TEST_F(Kinds, EncounterCountersSurviveSaving) {
  auto* p = MakeKind<CPlayerObject>(100);
  p->m_encounterCountdown = 7;
  p->m_encounterSteps = 123;
  const std::vector<uint8_t> bytes = SaveSprite(*p);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0);
  map_.Remove(p->m_handle);  // its cells are free again for the copy
  // Placed elsewhere and with fresh counters, so the equal bytes below show that Load replaced the
  // position as well.
  auto* q = MakeKind<CPlayerObject>(100, 300, 300);
  CSaveFile f;
  f.OpenInMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(q->Load(f));
  EXPECT_EQ(q->m_encounterCountdown, 7);
  EXPECT_EQ(q->m_encounterSteps, 123);
  EXPECT_EQ(SaveSprite(*q), bytes);
  CSaveFile cut;
  // Two bytes short of the full block: Load has to report the missing end instead of accepting
  // what it got.
  cut.OpenInMemory(bytes.data(), bytes.size() - 2);
  EXPECT_FALSE(q->Load(cut));
}

TEST_F(Kinds, CharactersWithARoleCanBeTalkedToAndTurnBack) {
  auto* elder = MakeKind<CNpcObject>(101);
  // Set before SetRoute, which remembers the facing of that moment as the one to return to. A full
  // turn is 0x1000000, so this is a quarter turn.
  elder->m_facing = 0x400000;
  elder->SetRoute(0, false);
  EXPECT_EQ(elder->m_role, 101);
  EXPECT_EQ(elder->m_hitTestable, 1);
  EXPECT_EQ(elder->m_highlightColour, 2047);
  EXPECT_TRUE(elder->m_mapFlags & MAP_TALKABLE);
  // Stands in for the turn toward a talker.
  elder->m_facing = 0;
  elder->RestoreFacing();
  EXPECT_EQ(elder->m_facing, 0);  // without bit 3 it keeps facing the talker
  elder->m_mapFlags |= MAP_TURN_BACK;
  elder->RestoreFacing();
  EXPECT_EQ(elder->m_facing, 0x400000);
  // Same type as the elder, but number 102 has no ROLE record, so SetRoute leaves it without a
  // role and the mouse cannot pick it.
  auto* stranger = MakeKind<CNpcObject>(102);
  stranger->SetRoute(0, false);
  EXPECT_EQ(stranger->m_role, 0);
  EXPECT_FALSE(stranger->m_mapFlags & MAP_TALKABLE);
  EXPECT_EQ(stranger->m_hitTestable, 0);
}

// The dialogue's close reaches the map through the interface's services: the
// characters speaking for that role turn back, no one else does.
TEST_F(Kinds, CharactersKeepTheirShapesResidentUnlessTheMapIsFrozen) {
  // Making the character is enough to load its walking shapes; it neither moves nor draws here.
  MakeKind<CNpcObject>(101);
  EXPECT_NE(shape_find("SHAPE\\HERO\\RUN07.SHP")->residency, SHAPE_NOT_LOADED);  // every walking facing
  host_.frozen = true;
  // Drops what the first character loaded. Without this the image would still be there and the
  // check after the second character would prove nothing.
  shape_release_local();
  MakeKind<CNpcObject>(102);
  EXPECT_EQ(shape_find("SHAPE\\HERO\\RUN07.SHP")->image, nullptr);
}

TEST_F(Kinds, TheAircraftHeightsActivationAndLaunchScript) {
  // The function passes its five arguments, first to last, to native 900, which notes each value.
  // A launch therefore leaves five notes.
  WriteModule("SCRIPT/air.so", ".func AircraftLaunching 5\n" + std::string(
                                   " ldl -6\n native 900, 1, none\n ldl -5\n native 900, 1, none\n"
                                   " ldl -4\n native 900, 1, none\n ldl -3\n native 900, 1, none\n"
                                   " ldl -2\n native 900, 1, none\n ret 5\n"));
  ASSERT_GE(scr_load_module("SCRIPT\\air.so"), 0);
  auto* blimp = MakeKind<CAircraftObject>(4020);
  auto* ship = MakeKind<CAircraftObject>(4021, 300, 300);
  auto* big = MakeKind<CAircraftObject>(4022, 400, 400);
  // Heights are in pixels with 16 fraction bits. In the scales 0x10000 is full size, so 56797 is
  // about 0.87.
  EXPECT_EQ(blimp->m_z, 40 << 16);
  EXPECT_EQ(ship->m_z, 5 << 16);
  EXPECT_EQ(blimp->m_scaleX, 56797);
  EXPECT_EQ(ship->m_scaleX, 0x10000);
  EXPECT_EQ(big->m_scaleY, 56797);
  EXPECT_FALSE(blimp->m_mapFlags & MAP_ACTIVATABLE);
  EXPECT_TRUE(ship->m_mapFlags & MAP_ACTIVATABLE);
  EXPECT_EQ(ship->m_highlightColour, 10239);
  // Without the activatable flag Activate must do nothing, so no note may appear.
  blimp->Activate(nullptr);
  EXPECT_TRUE(StageNotes().empty());
  // The stage number is read at activation and picks the third argument: 911 gives 920, and 5
  // gives 910.
  stage_.m_stageNumber = 911;
  ship->Activate(nullptr);
  stage_.m_stageNumber = 5;
  big->Activate(nullptr);
  std::vector<int32_t> args;
  for (const StageNote& n : StageNotes()) {
    args.push_back(n.value);
    EXPECT_EQ(n.owner, 0);
  }
  // Two launches of five values. The first of each tells the aircraft apart, 1 for 4021 and 2 for
  // 4022. No scr_tick is called, so Activate itself has run the script.
  EXPECT_EQ(args, (std::vector<int32_t>{1, 911, 920, 0, 0, 2, 5, 910, 0, 0}));
  // It never blocks the cells it stands on.
  InputRecord in;
  ship->Update(&in);
  EXPECT_EQ(ship->m_footprintMask, 0u);
}

TEST_F(Kinds, TheAircraftDrawsItsShadowOnTheGround) {
  auto* ship = MakeKind<CAircraftObject>(4021, 300, 300);
  dlist_reset();
  ship->Draw();
  const auto all = AllQueued();
  ASSERT_GE(all.size(), 2u);
  const auto& shadow = all.front();  // layer 2, below the aircraft
  EXPECT_EQ(shadow.first, 2);
  // Map y counts upward and screen y downward: on this 640-pixel map y 300 is row 339 before the
  // view offset. The height of 5 is left out, as the shadow lies on the ground.
  EXPECT_EQ(shadow.second.y, stage_.GetMapHeight() - 300 - 1 - stage_.GetViewY());
  // Eight tenths of full size: 65536 * 8 / 10, cut to 52428.
  EXPECT_EQ(shadow.second.scaleX, static_cast<int32_t>(int64_t{256} * 256 * 8 / 10));
  EXPECT_EQ(all.back().second.y, shadow.second.y - 5);  // the aircraft itself, 5 pixels up
}

TEST_F(Kinds, FlatKindsDrawUnscaledOnTheirLayers) {
  auto* flat = MakeKind<CFlatMapObject>(104, 100, 160);
  auto* sorted = MakeKind<CFlatSprite>(105, 100, 160);
  auto* plain = MakeKind<CFlatSprite>(106, 100, 160);
  auto* depthless = MakeKind<CDepthlessMapObject>(103, 100, 160);
  struct Case {
    CSprite* s;
    int32_t layer;
    uint16_t mask;
  };
  // Only 105 is sorted by its row: 160 >> 3 is 20, which puts it on layer 2080. The other two stay
  // on 2100 wherever they stand.
  const Case cases[] = {{flat, 2100, 1}, {sorted, 2100 - (160 >> 3), 0}, {plain, 2100, 0}};
  for (const Case& k : cases) {
    dlist_reset();
    k.s->Draw();
    const auto all = AllQueued();
    ASSERT_EQ(all.size(), 1u) << k.layer;
    EXPECT_EQ(all[0].first, k.layer);
    EXPECT_EQ(all[0].second.kind, DK_COPY);
    EXPECT_EQ(all[0].second.stencilMask, k.mask);
    EXPECT_EQ(all[0].second.depthMode, 0);
  }
  // Flags pick the draw, as for screen sprites.
  plain->m_flags = SPR_HIGHLIGHTED;
  dlist_reset();
  plain->Draw();
  // The highlight adds one entry to the shape's own.
  EXPECT_EQ(AllQueued().size(), 2u);
  // Assigned, not added, so the highlight is gone and a single entry is left, now on layer 0.
  plain->m_flags = SPR_ALPHA_MAP;
  dlist_reset();
  plain->Draw();
  ASSERT_EQ(AllQueued().size(), 1u);
  EXPECT_EQ(AllQueued()[0].first, 0);
  plain->m_flags = SPR_HIDDEN;
  dlist_reset();
  plain->Draw();
  EXPECT_TRUE(AllQueued().empty());
  // Type 5: scaled, shaded by the brightness, never depth-tested.
  dlist_reset();
  depthless->Draw();
  const auto d = AllQueued();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].second.kind, DK_COPY_SCALED);
  EXPECT_EQ(d[0].second.stencilGroups, 1);
}

TEST_F(Kinds, TreasureChests) {
  auto* chest = MakeKind<CTreasureBox>(107);
  // The treasure number as two bytes, low byte first: 30 + 0 * 256.
  const uint8_t data[2] = {30, 0};
  // A chest learns its number only here, after it is made; the flags and colour below are checked
  // once that is done.
  chest->SetInitData(data);
  EXPECT_EQ(chest->m_treasure, 30);
  EXPECT_EQ(chest->m_hitTestable, 1);
  EXPECT_EQ(chest->m_highlightColour, 0x27FF);
  EXPECT_TRUE(chest->m_mapFlags & MAP_ACTIVATABLE);
  EXPECT_NE(chest->m_footprintMask, 0u);
  chest->Activate(nullptr);
  EXPECT_EQ(party_->CountItem(MakeItemId(ITEM_KIND_ITEM, 1)), 1);
  // The world flag that marks a chest as opened has the treasure's own number, so chests that
  // share a number share their state.
  EXPECT_TRUE(world_.GetFlag(30));
  EXPECT_STREQ(chest->m_action, "Open");
  // Clears the text of the first opening, so "Empty" below can only come from the second.
  status_.Clear();
  // Opened already: the text, nothing more.
  chest->Activate(nullptr);
  EXPECT_STREQ(StatusText(), "Empty");
  EXPECT_EQ(party_->CountItem(MakeItemId(ITEM_KIND_ITEM, 1)), 1);
  EXPECT_TRUE(host_.fights.empty());
  // A chest whose flag is set opens at once when placed.
  auto* again = MakeKind<CTreasureBox>(107, 300, 300);
  // Flag 30 is already set, so the new chest shows "Open" without being activated.
  again->SetInitData(data);
  EXPECT_STREQ(again->m_action, "Open");
  // Ambushes: the record's area and group, or the stage's area drawn anew.
  auto* trap = MakeKind<CTreasureBox>(107, 400, 400);
  const uint8_t ambush[2] = {32, 0};
  trap->SetInitData(ambush);
  trap->Activate(nullptr);
  // Set only after the first trap, whose area 2 and group 9 therefore come from its record. The
  // second has zeros there and takes area 1 from the stage and group 5 from that area.
  stage_.m_type = 1;
  auto* trap2 = MakeKind<CTreasureBox>(107, 100, 400);
  const uint8_t drawn[2] = {31, 0};
  trap2->SetInitData(drawn);
  trap2->Activate(nullptr);
  EXPECT_EQ(host_.fights, (std::vector<Fight>{{2, 9}, {1, 5}}));
  EXPECT_TRUE(world_.GetFlag(31));
  EXPECT_TRUE(world_.GetFlag(32));
  // With no stage area either: the text instead of a fight.
  world_.SetFlag(31, false);
  // With flag 31 cleared the chest counts as unopened again, and type 0 leaves no area to draw a
  // fight from.
  stage_.m_type = 0;
  status_.Clear();
  trap2->Activate(nullptr);
  EXPECT_EQ(host_.fights.size(), 2u);
  EXPECT_STREQ(StatusText(), "Empty");
  // The chest's block: the map object's and the treasure number.
  const std::vector<uint8_t> bytes = SaveSprite(*chest);
  // This copy gets no SetInitData, so its number can come only from the saved block.
  auto* copy = MakeKind<CTreasureBox>(107, 500, 500);
  CSaveFile f;
  f.OpenInMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(copy->Load(f));
  EXPECT_EQ(copy->m_treasure, 30);
}

}  // namespace
