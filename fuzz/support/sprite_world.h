// The small game folder the sprite fuzz target and its seeds share: a shape
// table (a default shape and an 8-direction block HERO\RUN00..RUN07, and
// FX\GLOW) and object definitions of every sprite kind, with actions that
// loop, end, hold on frames of no length and turn by facing. No frame runs
// a script function or plays a sound.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/objdef/objdef.h"
#include "engine/shape/shape.h"
#include "tools/shpmake/shpmake.h"

namespace fuzz {

inline std::string sprite_things() {
  std::string t =
      "[OBJECT]\r\nSequence = 1\r\nProcess = 3\r\nSPACE = 10 20 30\r\nFlags = 0x200\r\nDirectory = Hero\r\n"
      "Sprite = Wait, #3 Run00 Run01\r\nSprite = Once, #1 Run02 Run03 SCROVER\r\n"
      "Sprite = Dir, #5 Run00*\r\nSprite = Zero, #0 Run05 Run06\r\n";
  for (int type = 1; type <= 19; ++type)
    t += "[OBJECT]\r\nSequence = " + std::to_string(10 + type) + "\r\nAttachData = 1\r\nProcess = " +
         std::to_string(type) + "\r\n";
  return t;
}

inline std::vector<std::string> sprite_shape_names() {
  std::vector<std::string> names = {"SHAPE\\Default01.SHP", "SHAPE\\Fx\\Glow.SHP"};
  for (int i = 0; i < 8; ++i) names.push_back("SHAPE\\Hero\\Run0" + std::to_string(i) + ".SHP");
  return names;
}

inline std::vector<uint8_t> sprite_shape() {
  shpmake::Picture p;
  p.width = 3;
  p.height = 2;
  p.pixels = {0xF81F, 0xFFFF, 0x07E0, 0x001F, 0xF81F, 0x8410};
  return shpmake::write_shp(p, 0xF81F, 1, 1);
}

// Over the files above in the current folder, with the pools made.
inline void sprite_world_begin() {
  shape_init("SHAPE\\", 64);
  shape_add_directory("SHAPE\\");
  shape_sort_table();
  shape_load_default(1, "Default01.SHP");
  objdef_init();
  objdef_load("setting\\things.obd");
}

inline void sprite_world_end() {
  objdef_free();
  shape_shutdown();
}

}  // namespace fuzz
