// The small game the save fuzz target and its seeds share: a folder written
// by our own tools (the party's tables, roles, a 10 x 8 stage with a
// picture, a depth map, objects and its own script module) and the whole
// game started in it on that stage, in game play, with script threads
// asleep and a role moved on to another message.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/game_play_process.h"
#include "app/game_window.h"
#include "engine/platform/registry.h"
#include "engine/script/script_sched.h"
#include "fuzz/support/party_world.h"
#include "game/accessors.h"
#include "game/process_manager.h"
#include "game/roles.h"
#include "tools/jpgmake/jpgmake.h"
#include "tools/pakpack/pakpack.h"
#include "tools/soasm/soasm.h"
#include "tools/stagemake/stagemake.h"
#include "tools/zbufmake/zbufmake.h"

namespace fuzz {

inline void save_world_write(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
inline void save_world_write(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  save_world_write(file, std::string(bytes.begin(), bytes.end()));
}

// Writes the folder; false with a reason when a tool refused.
inline bool make_save_world(const std::filesystem::path& dir, std::string* error) {
  const std::filesystem::path set = dir / "setting";
  const std::string tables = party_tables();
  for (const char* f : {"weapon.ini", "defense.ini", "item.ini", "magicball.ini", "magicbook.ini", "magic.ini",
                        "level.ini"})
    save_world_write(set / f, tables);
  save_world_write(set / "player.ini", party_settings());
  for (const char* f : {"monster.ini", "treasure.ini", "store.ini", "group.ini", "area.ini", "FixMessage.ini",
                        "message.ini", "control.ini"})
    save_world_write(set / f, std::string("; empty\r\n"));
  save_world_write(set / "strings.ini", std::string("[MISC]\r\nMax = 4\r\n"));
  save_world_write(set / "system.ini", std::string("[SCRIPT]\r\n"));
  save_world_write(set / "roles.ini", std::string("[ROLE]\r\nSequence = 1\r\nName = Hero\r\nMessage = 10\r\n"
                                                  "[ROLE]\r\nSequence = 3\r\nName = Guard\r\nMessage = 30\r\n"
                                                  "[ROLE]\r\nSequence = 7\r\nName = Keeper\r\n"));
  save_world_write(set / "objects.ini", std::string("[OBJDATA]\r\nSequence = 1\r\nClass = 3\r\nName = Hero\r\n"
                                                    "Speed = 0x20000\r\n"));
  // The leader, an arrival mark and a talking guard.
  save_world_write(set / "things.obd",
                   std::string("[OBJECT]\r\nSequence = 1\r\nProcess = 2\r\nSPACE = 8 8 8\r\nSprite = Wait, #1 Default01\r\n"
                               "[OBJECT]\r\nSequence = 2\r\nProcess = 7\r\nSPACE = 8 8 8\r\nSprite = Wait, #1 Default01\r\n"
                               "[OBJECT]\r\nSequence = 3\r\nProcess = 13\r\nSPACE = 8 8 8\r\nSprite = Wait, #1 Default01\r\n"));
  save_world_write(set / "stage.ini",
                   std::string("[stage990]\r\nName = Yard\r\nJpg = MAP\\s.jpg\r\nZ = MAP\\s.z\r\nMap = MAP\\s.map\r\n"
                               "Object = MAP\\s.obs\r\nScript = SCRIPT\\s.so\r\n"));
  std::string pak;
  if (!pakpack::build({}, pakpack::Options{}, &pak, error)) return false;
  save_world_write(dir / "shape.pak", pak);

  // A small stage: every load of a save loads it again.
  std::string grid = "map 10 8 16\nlevels\n";
  for (int r = 0; r < 8; ++r) grid += r == 3 ? "..1234.#..\n" : r >= 5 ? "....#.....\n" : "..........\n";
  grid += "list 3 1\nevent 1 7 1 2 3 4 5\nevent 4 8 0 0 0 0 0\n";
  stagemake::MapData map;
  if (!stagemake::parse_map(grid, map, error)) return false;
  map.at(5, 6).region = 3;
  save_world_write(dir / "MAP" / "s.map", stagemake::write_map(map));
  JpgMakeOptions picture;
  picture.width = 10 * 16;
  picture.height = 8 * 16;
  std::vector<uint8_t> jpg;
  if (!jpgmake_encode(picture, jpg, error)) return false;
  save_world_write(dir / "MAP" / "s.jpg", jpg);
  std::vector<uint16_t> depth(static_cast<size_t>(picture.width) * picture.height, 100);
  std::vector<uint8_t> z;
  if (!zbufmake_encode(depth, picture.width, picture.height, 16, z, error)) return false;
  save_world_write(dir / "MAP" / "s.z", z);
  stagemake::ObjsData objs;
  if (!stagemake::parse_objs("objs\nobject 2 40 40 0 0 0 1\nobject 3 120 90 0 2 0 0\nobject 3 130 30 0 4 0 0\n",
                             objs, error))
    return false;
  save_world_write(dir / "MAP" / "s.obs", stagemake::write_objs(objs));
  soasm::AsmResult module = soasm::assemble(
      ".vars 2\n.func stageEnterStage 0\n incm 0\n ret 0\n"
      ".func Idle 1\n reserve 1\n pushs \"asleep\"\n stl 1\ntop: incm 1\n ldl -2\n sleep\n jmp top\n");
  if (!module.ok) {
    *error = module.error;
    return false;
  }
  save_world_write(dir / "SCRIPT" / "s.so", module.image);
  return true;
}

// The game started in the current folder (made by make_save_world) on its
// stage, in game play; null with a reason when it did not start.
inline std::unique_ptr<CGameWnd> start_save_world(const std::string& registry, std::string* error) {
  setenv("SV_REGISTRY", registry.c_str(), 1);
  if (OsRegKey* k = os_reg_create_key("Software\\ROZUREZUR\\Selvaris")) {
    const std::pair<const char*, uint32_t> values[] = {
        {"Hardware", 0}, {"JumpProc", 1}, {"JumpLocation", 990}, {"JumpPos", 1}};
    for (const auto& [name, v] : values) os_reg_set_value(k, name, REG_DWORD, &v, 4);
    os_reg_close_key(k);
  }
  auto wnd = std::make_unique<CGameWnd>();
  if (!wnd->Init()) {
    *error = "the game did not start";
    return nullptr;
  }
  GetProcessManager()->Switch();
  if (!g_gamePlayProcess || !GetCurrentMap()) {
    *error = "no stage in game play";
    return nullptr;
  }
  for (int32_t wait : {1, 5, 40}) {
    const int32_t t = scr_call_by_name(0, "Idle", {wait});
    if (t > 0) scr_run_thread(t);
  }
  if (CRoleTable* roles = GetRoleTable()) roles->SetMessage(3, 31);
  for (int i = 0; i < 3; ++i) g_gamePlayProcess->Update();
  return wnd;
}

// A save as the fuzz target takes it: without its picture, which no reader
// looks into, so that the mutations fall on the header and the blocks.
inline std::string save_without_picture(const std::string& save, size_t header, size_t picture) {
  if (save.size() < header + picture) return save.substr(0, header);
  return save.substr(0, header) + save.substr(header + picture);
}

}  // namespace fuzz
