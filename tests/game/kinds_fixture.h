// The map-object kinds on a small open grid of 40 x 40 cells: definitions of
// every kind, areas, groups, a role, a charm, a herb and treasures, a party
// and a world, an encounter host that records the fights asked for and a
// capture of the status texts.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/timing/random.h"
#include "game/accessors.h"
#include "game/map_object_kinds.h"
#include "game/path.h"
#include "game/player_data.h"
#include "game/roles.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"
#include "game/world.h"
#include "tests/game/stage_fixture.h"
#include "tests/game/status_capture.h"
#include "tests/game/table_fixture.h"

// A fight the walker or a chest asked for.
struct Fight {
  // EnterFight and the expected lists fill these by position, area first. The defaulted comparison
  // covers both, so whole lists of fights can be compared in order.
  int32_t area, group;
  bool operator==(const Fight&) const = default;
};

// Records the fights asked for and answers as told.
class EncounterRecorder : public CEncounterHost {
 public:
  bool BattleAllowed() override { return allowed; }
  // Only notes the request and starts nothing, so a test can go on stepping the same walker after
  // a fight.
  void EnterFight(int32_t area, int32_t group) override { fights.push_back({area, group}); }
  bool MapFrozen() override { return frozen; }
  // Tests change these two directly between steps; the defaults let fights happen and the map run.
  bool allowed = true;
  bool frozen = false;
  std::vector<Fight> fights;
};

// Tests get a stage, tables and a party already published through the globals, and make objects
// with MakeKind. Members own everything the globals point at, so TearDown has to clear each
// pointer before the members go.
class KindsFixture : public StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    // Definitions of every kind, with the actions the kinds use.
    std::vector<std::string> lines;
    // Appends one definition. The type goes into Process, which decides the class the factory
    // makes; a non-empty extra adds one more line to the definition.
    const auto def = [&](int seq, int type, const std::string& extra) {
      lines.insert(lines.end(), {"[OBJECT]", "Sequence = " + std::to_string(seq), "Process = " + std::to_string(type),
                                 "SPACE = 8 8 8", "Directory = Hero", "Sprite = Wait, #3 Run00 Run01",
                                 "Sprite = Walk, #2 Run00*", "Sprite = Open, #1 Stand SCROVER"});
      if (!extra.empty()) lines.push_back(extra);
    };
    // 101 and 102 share type 13 and differ in the tables below: only 101 has a ROLE record.
    def(100, 2, "");
    def(101, 13, "");
    def(102, 13, "");
    def(103, 5, "");
    def(104, 14, "");
    def(105, 16, "");
    def(106, 18, "");
    def(107, 9, "");
    def(4020, 19, "");
    def(4021, 19, "");
    def(4022, 19, "");
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    // Definitions are held globally, so those from an earlier load are released before this file
    // is read.
    objdef_free();
    dir_.write("setting/things.obd", text);
    objdef_load("setting\\things.obd");
    // 4022 is the last definition written, so finding it shows that the file was read to its end.
    ASSERT_NE(objdef_find(4022), nullptr);

    // 40 cells of 16 pixels make the map 640 pixels on each side, which bounds the positions tests
    // may pass to MakeKind.
    std::string grid = "map 40 40 16\nlevels\n";
    for (int r = 0; r < 40; ++r) grid += std::string(40, '.') + "\n";
    ReadGrid(stage_, grid);
    ASSERT_TRUE(PathPoolsInit());

    // Areas 1 to 4 differ in one thing each: rate 1, rate 4, rate 0 and no group. Treasure 30
    // holds item 0x30001, kind 3 number 1, the Herb. Treasures 31 and 32 hold no item but an
    // ambush: 32 names area 2 and group 9, 31 has zeros and leaves the area to the stage. Group 9
    // has no record here.
    dir_.write("t.ini", crlf({"[AREA]", "Sequence = 1", "Rate = 1", "Group = 5",
                              "[AREA]", "Sequence = 2", "Rate = 4", "Group = 5",
                              "[AREA]", "Sequence = 3", "Rate = 0", "Group = 5",
                              "[AREA]", "Sequence = 4", "Rate = 1",
                              "[GROUP]", "Sequence = 5", "Rate = 10",
                              "[ROLE]", "Sequence = 101", "Name = Elder",
                              "[THING]", "Sequence = 191", "Name = Charm", "Job = 0x3F", "Pos = 0x20",
                              "[ITEM]", "Sequence = 1", "Name = Herb",
                              "[TREASURE]", "Sequence = 30", "Item = 0x30001",
                              "[TREASURE]", "Sequence = 31", "Item = -1", "Number1 = 0", "Number2 = 0",
                              "[TREASURE]", "Sequence = 32", "Item = -1", "Number1 = 2", "Number2 = 9",
                              "[MISC]", "Max = 200", "String = 83 Found", "String = 111 Empty"}));
    ASSERT_TRUE(areas_.Load("t.ini"));
    ASSERT_TRUE(groups_.Load("t.ini"));
    ASSERT_TRUE(roles_.Load("t.ini"));
    ASSERT_TRUE(things_.Load("t.ini"));
    ASSERT_TRUE(items_.Load("t.ini"));
    ASSERT_TRUE(treasures_.Load("t.ini"));
    ASSERT_TRUE(strings_.Load("t.ini", nullptr));
    g_areaTable = &areas_;
    g_groupTable = &groups_;
    g_roleTable = &roles_;
    g_thingTable = &things_;
    g_itemTable = &items_;
    g_treasureTable = &treasures_;
    g_stringTable = &strings_;
    party_ = std::make_unique<CPlayerData>("none.ini");
    g_playerData = party_.get();
    g_world = &world_;
    encounter_set_host(&host_);
    // Encounters draw random numbers; resetting the seeds keeps a test's fights independent of the
    // tests that ran before it.
    rand_reset_seeds();
    g_engineError = EngineError{};
  }
  void TearDown() override {
    // Objects go first, while the path pools and the globals are still in place; walking objects
    // hold path finders and mark grid cells.
    map_.Clear();
    PathPoolsShutdown();
    encounter_set_host(nullptr);
    g_world = nullptr;
    g_playerData = nullptr;
    g_areaTable = nullptr;
    g_groupTable = nullptr;
    g_roleTable = nullptr;
    g_thingTable = nullptr;
    g_itemTable = nullptr;
    g_treasureTable = nullptr;
    g_stringTable = nullptr;
    StageFixture::TearDown();
  }
  template <class T>
  T* MakeKind(int32_t def, int32_t x = 200, int32_t y = 200) {
    // Positions are given in whole map pixels and stored with 16 fraction bits, so 200 becomes 200
    // << 16. The map owns the object, and the pointer is good until it is removed.
    CSprite* s = map_.Create(&stage_, 0, x << 16, y << 16, 0, def);
    // ASSERT needs a function that returns void, so these checks only record a failure. A wrong
    // class still returns null to the caller.
    EXPECT_NE(s, nullptr) << def;
    T* t = dynamic_cast<T*>(s);
    EXPECT_NE(t, nullptr) << def;
    return t;
  }
  const char* StatusText() const { return status_.Last(); }

  CAreaTable areas_;
  CGroupTable groups_;
  CRoleTable roles_;
  CThingTable things_;
  CItemTable items_;
  CTreasureTable treasures_;
  CStringTable strings_;
  std::unique_ptr<CPlayerData> party_;
  CWorld world_;
  EncounterRecorder host_;
  StatusCapture status_;
};
