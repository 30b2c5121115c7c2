// Stage files from a readable text form, and back: the .MAP file (cell grid
// and event block) and the OBJS file of a stage's placed objects.
//
// .MAP text, one statement a line; ';' starts a comment:
//   map W H CELL [version V]   grid size in cells, cell size in pixels, and
//                              the file version (default 0x300)
//   levels | regions | markers | flags [hex]
//                              a grid of the cells' byte, H rows of W cells,
//                              the top row first; one character a cell, or
//                              with "hex" two hex digits a cell, blank apart
//   list ID TYPE               an event list of the event block
//   event KIND NUMBER A1 A2 A3 A4 A5
//                              a record of the list above
// Cell characters: '.' or '0' is 0, '1'-'9' are 1-9, 'A'-'Z' 10-35, 'a'-'z'
// 36-61, '~' 99 (a level the game reads as impassable) and '#' 128. Grids
// left out are zero.
//
// OBJS text:
//   objs [version V]           the file version (0x200, the default, has
//                              26-byte records; any other value 16-byte ones)
//   object DEF X Y Z DIR SCRIPT KEY [data=HEX] [treasure=N] [mapflags=N]
//                              y counted from the top of the picture; data
//                              the 10 extra bytes in hex, treasure their
//                              first u16 and mapflags bytes 2-3
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stagemake {

struct Cell {
  uint8_t level = 0, region = 0, marker = 0, flags = 0;
};
struct EventRecord {
  int32_t kind = 0, number = 0;
  int32_t args[5] = {};
};
struct EventList {
  int32_t id = 0, type = 0;
  std::vector<EventRecord> records;
};
struct MapData {
  int32_t width = 0, height = 0, cellSize = 16, version = 0x300;
  std::vector<Cell> cells;  // width x height, top row first
  std::vector<EventList> lists;
  Cell& at(int32_t column, int32_t row) { return cells[static_cast<size_t>(row) * width + column]; }
};

struct ObjectRecord {
  uint16_t def = 0;
  int16_t x = 0;
  uint16_t y = 0;
  int16_t z = 0;
  uint16_t direction = 0, script = 0, key = 0, unused = 0;
  uint8_t data[10] = {};
};
struct ObjsData {
  int32_t version = 0x200;
  std::vector<ObjectRecord> objects;
};

constexpr size_t kMapHeaderSize = 64;
constexpr size_t kObjsHeaderSize = 32;

// Text to data: false with "line N: ..." in *error.
bool parse_map(std::string_view text, MapData& out, std::string* error = nullptr);
bool parse_objs(std::string_view text, ObjsData& out, std::string* error = nullptr);
// Data to file bytes.
std::vector<uint8_t> write_map(const MapData& map);
std::vector<uint8_t> write_objs(const ObjsData& objs);
// File bytes to data: false with a reason on a file too short for what its
// header says.
bool read_map(const std::vector<uint8_t>& file, MapData& out, std::string* error = nullptr);
bool read_objs(const std::vector<uint8_t>& file, ObjsData& out, std::string* error = nullptr);
// Data to the text form, which parses back to the same data.
std::string print_map(const MapData& map);
std::string print_objs(const ObjsData& objs);

}  // namespace stagemake
