// Map objects on an ASCII stage grid of 16-pixel cells: the stage fixture's
// folder with walker and character definitions added, the path pools, and a
// double of the game-play process's side that records what was asked.
//
// Definitions: 100 a walker (type 2) with "Wait" and "Walk"; 101 a
// character (type 13) with "Wait" and "Talk"; 102 one that does not turn
// to talk; 103 one with "Wait" only; 104 a character with "Wait" and
// "Walk". All stand one cell wide.
#pragma once
#include <string>
#include <vector>

#include "game/map_object.h"
#include "game/path.h"
#include "tests/game/stage_fixture.h"

class RecordingHost : public CMapObjectHost {
 public:
  bool OpenTalk(int32_t role) override {
    talks.push_back(role);
    return true;
  }
  int32_t DialogueRole() override { return role; }
  void BeginLeaderScene() override { ++scenes; }
  std::vector<int32_t> talks;
  int32_t role = 0;
  int32_t scenes = 0;
};

class MapObjectFixture : public StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    std::string text = dir_.read("setting/things.obd");
    for (const char* def : {
             "[OBJECT]\r\nSequence = 100\r\nProcess = 2\r\nSPACE = 8 8 8\r\nDirectory = Hero\r\n"
             "Sprite = Wait, #3 Stand\r\nSprite = Walk, #2 Run00*\r\n",
             "[OBJECT]\r\nSequence = 101\r\nProcess = 13\r\nSPACE = 8 8 8\r\nDirectory = Hero\r\n"
             "Sprite = Wait, #3 Stand\r\nSprite = Talk, #3 Run01\r\n",
             "[OBJECT]\r\nSequence = 102\r\nProcess = 13\r\nSPACE = 8 8 8\r\nFlags = 0x400\r\n"
             "Directory = Hero\r\nSprite = Wait, #3 Stand\r\nSprite = Talk, #3 Run01\r\n",
             "[OBJECT]\r\nSequence = 103\r\nProcess = 13\r\nSPACE = 8 8 8\r\nDirectory = Hero\r\n"
             "Sprite = Wait, #3 Stand\r\n",
             // A character that walks: a patrol's guard.
             "[OBJECT]\r\nSequence = 104\r\nProcess = 13\r\nSPACE = 8 8 8\r\nDirectory = Hero\r\n"
             "Sprite = Wait, #3 Stand\r\nSprite = Walk, #2 Run00*\r\n"})
      text += def;
    dir_.write("setting/things.obd", text);
    objdef_free();
    objdef_load("setting\\things.obd");
    ASSERT_NE(objdef_find(103), nullptr);
    ASSERT_TRUE(PathPoolsInit());
    map_object_set_host(&host_);
    ClearPathSearchFlag();
    SetCurrentMap(&s_);
  }
  void TearDown() override {
    map_.Clear();
    SetCurrentMap(nullptr);
    map_object_set_host(nullptr);
    PathPoolsShutdown();
    StageFixture::TearDown();
  }
  // rows top first; '#' wall, '.' free.
  void Grid(const std::vector<std::string>& rows) {
    std::string t = "map " + std::to_string(rows[0].size()) + " " + std::to_string(rows.size()) + " 16\nlevels\n";
    for (const std::string& r : rows) t += r + "\n";
    ReadGrid(s_, t);
  }
  static std::vector<std::string> Open(int w, int h) { return std::vector<std::string>(h, std::string(w, '.')); }
  static constexpr int32_t C(int32_t cell) { return cell * 16 + 8; }
  CMapObject* Put(int32_t def, int32_t cx, int32_t cy) {
    return AsMapObject(map_.Create(&s_, 0, C(cx) << 16, C(cy) << 16, 0, def));
  }
  bool Occupied(int32_t cx, int32_t cy) const {
    return (s_.CellAt(cx, s_.m_gridHeight - 1 - cy)->flags & CELL_OCCUPIED) != 0;
  }
  // One update as the game-play process runs it.
  void Step() {
    ClearPathSearchFlag();
    map_.UpdateAll(nullptr);
  }
  // Steps until the object stands without a command, at most n updates.
  int RunUntilIdle(CMapObject* o, int n = 2000) {
    for (int i = 0; i < n; ++i) {
      Step();
      if (o->m_state == MAP_STATE_NONE && o->m_velX == 0 && o->m_velY == 0 && o->m_retryTimer == 0) return i + 1;
    }
    return -1;
  }
  std::vector<uint8_t> SaveMap() { return SaveList(map_); }

  CStage s_;
  RecordingHost host_;
};
