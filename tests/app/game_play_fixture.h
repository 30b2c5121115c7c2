// Game-play tests: the world fixture's stages 12 and 910 (one picture, grid
// and object file; definition 1 the walking leader, 50 the arrival marks
// with keys 3 and 4), a game-play process entered over it, and a script
// module whose functions note through native 900.
#pragma once
#include <cstdio>
#include <string>

#include "app/game_play_process.h"
#include "app/script_system.h"
#include "game/accessors.h"
#include "game/object_data.h"
#include "game/world.h"
#include "tests/game/map_object_fixture.h"

// Writes a small game to disk, points the game's globals at it and steps the game-play process
// over it. SetUp prepares the definitions, pictures, map and stage file; EnterPlay then loads
// stage 12 and creates the process that Updates drives, so it has to come first. A test can
// replace the files between the two.
class GamePlayFixture : public MapObjectFixture {
 protected:
  void SetUp() override {
    MapObjectFixture::SetUp();
    std::string text = dir_.read("setting/things.obd");
    const std::string from = "Sequence = 1\r\nProcess = 3";
    // If the base fixture's text lacks this sequence, find gives npos and replace throws.
    text.replace(text.find(from), from.size(), "Sequence = 1\r\nProcess = 2");
    text += "[OBJECT]\r\nSequence = 50\r\nProcess = 3\r\nDirectory = Hero\r\nSprite = Wait, #3 Stand\r\n";
    dir_.write("setting/things.obd", text);
    // The definitions are freed and read again so that the edited file takes effect.
    objdef_free();
    objdef_load("setting\\things.obd");
    dir_.write("setting/objects.ini", "[OBJDATA]\r\nSequence = 1\r\nClass = 3\r\nName = Hero\r\nSpeed = 0x20000\r\n");
    ASSERT_TRUE(objdata_.Load("setting\\objects.ini"));
    SetObjDataTable(&objdata_);
    g_world = &world_;
    WritePicture("MAP/s.jpg", 320, 160);
    WriteDepth("MAP/s.z", 320, 160);
    std::string grid = "map 20 10 16\nflags hex\n";
    // Ten rows of twenty 16-pixel cells cover the 320 by 160 picture exactly.
    for (int r = 0; r < 10; ++r) {
      for (int c = 0; c < 20; ++c) grid += "00 ";
      grid += "\n";
    }
    WriteMap("MAP/s.map", grid);
    WriteObjs("MAP/s.obj", "objs\nobject 50 100 72 0 64 0 3\nobject 50 200 40 0 0 0 4\n");
    std::string ini;
    for (int n : {12, 910}) {
      char name[16];
      // Pads to three digits: 12 gives stage012, 910 gives stage910.
      std::snprintf(name, sizeof name, "stage%03d", n);
      ini += std::string("[") + name + "]\r\nName = S" + std::to_string(n) +
             "\r\nJpg = MAP\\s.jpg\r\nZ = MAP\\s.z\r\nMap = MAP\\s.map\r\nObject = MAP\\s.obj\r\n";
    }
    dir_.write("setting/stage.ini", ini);
    SetCurrentMap(nullptr);
    map_object_set_host(nullptr);
    game_clear_pending();
    RegisterGameCommands();
    RegisterWaitHooks();
  }
  void TearDown() override {
    // The process goes first, while the world it runs over is still filled and g_world still set.
    play_.reset();
    game_clear_pending();
    world_.Clear();
    g_world = nullptr;
    SetObjDataTable(nullptr);
    MapObjectFixture::TearDown();
  }
  // A new game on stage 12 with the process entered.
  void EnterPlay() {
    world_.NewGame();
    // A failed assertion leaves only this function; the calling test carries on without a new
    // process.
    ASSERT_TRUE(world_.ChangeStage(12, 3)) << g_engineError.code;
    play_ = std::make_unique<CGamePlayProcess>();
    ASSERT_TRUE(play_->Enter());
  }
  void Updates(int n) {
    for (int i = 0; i < n; ++i) play_->Update();
  }

  CObjDataTable objdata_;
  CWorld world_;
  std::unique_ptr<CGamePlayProcess> play_;
};
