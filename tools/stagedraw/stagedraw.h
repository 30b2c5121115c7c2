// Draws a stage's background picture from the stage's own cell grid (its
// .MAP text, read as stagemake reads it) and a short scenery text, so that
// what the player sees is where he can and cannot walk.
//
// From the grid alone: walkable cells are ground (grass), cells of the
// highest level a terrace of stone slabs with its front face, the levels
// between ground and terrace a ramp of steps. Cells of level 99 or more are
// walls; every wall cell must be covered by the scenery below, and scenery
// that stands in the way (houses, trees, water, fences) may cover walls only.
//
// Scenery text, one statement a line; blank lines and ';' comments skipped;
// cells counted from the top left, C the column, R the row:
//   path C R W H           a dirt path over W x H walkable cells
//   water REGION           the region's cells (all walls) are a pond, with a
//                          sandy shore round it
//   meadow REGION          the region's cells are tall grass
//   exit REGION DIRECTION  a path from the region to the stage's edge
//                          (north, south, east or west), with a gate where
//                          it crosses the wall cells
//   house C R W H          a house on wall cells
//   trees C R W H          a wood on wall cells
//   fence                  every wall cell nothing else covers: a fence
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/stagemake/stagemake.h"

namespace stagedraw {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, top row first
};

// Draws the stage at its full size (the grid's cells times the cell size).
// False with the reason in *error ("line N: ..." for the scenery text, or
// the cell that does not match the grid).
bool draw(const stagemake::MapData& map, std::string_view scenery, Picture& out, std::string* error);

}  // namespace stagedraw
