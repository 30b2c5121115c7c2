// The small map the walk fuzz target and its seeds share: a 24 x 16 grid of
// 16-pixel cells with a wall, a ramp of levels and an occupied cell, written
// as a .MAP file by stagemake, over the sprite world's definitions (type 2
// and the other map-object kinds among them).
#pragma once
#include <string>
#include <vector>

#include "tools/stagemake/stagemake.h"

namespace fuzz {

inline std::vector<uint8_t> walk_map() {
  std::string t = "map 24 16 16\nlevels\n";
  for (int r = 0; r < 16; ++r) {
    std::string row(24, '.');
    if (r >= 4 && r <= 11) row[12] = '#';
    if (r == 2) row.replace(3, 4, "1234");
    t += row + "\n";
  }
  t += "list 3 1\nevent 1 7 1 2 3 4 5\nevent 4 8 0 0 0 0 0\n";
  stagemake::MapData map;
  stagemake::parse_map(t, map);
  map.at(5, 8).region = 3;
  map.at(6, 8).flags = 0x80;
  return stagemake::write_map(map);
}

}  // namespace fuzz
