// The SHP writer behind the shpmake command: pictures from a binary PPM (P6)
// or raw little-endian 5:6:5 pixels, a transparent key colour and a hot
// spot, and the damaged forms of a file that the loader tests need.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace shpmake {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint16_t> pixels;  // 5:6:5, row by row
};

uint16_t rgb_to_565(uint8_t r, uint8_t g, uint8_t b);

// A binary PPM with maxval 255 (or less); false with a message otherwise.
bool parse_ppm(const std::string& bytes, Picture* out, std::string* error);
// width x height little-endian u16 pixels.
bool parse_raw565(const std::string& bytes, int width, int height, Picture* out, std::string* error);

// The SHP bytes of the picture: pixels equal to key are transparent.
std::vector<uint8_t> write_shp(const Picture& picture, uint16_t key, int hotX, int hotY);

// Damaged forms of a sound SHP file.
enum class Damage {
  kShortHeader,       // cut inside the header
  kBadTag,            // "TLHS" spelled wrongly
  kTableCut,          // the row table runs past the end
  kRowOffsetPastEnd,  // a row offset beyond the file
  kRowOffsetOdd,      // a row offset between two u16
  kRowInHeader,       // a row offset pointing into the header
  kRunPastEnd,        // the file ends inside the last row's runs
  kRunPastWidth,      // a run reaching beyond the width
  kCountOverlong,     // a run count far larger than the picture
  kZeroCount,         // a run of no pixels
  kNoTerminator,      // the last row lacks its 0xFFFF
  kOverlappingRows,   // a row starting inside another row's runs
  kHugeSize,          // width and height beyond any picture
  kRunForm,           // a run form other than 0
};
// Names as the command line spells them ("short-header", ...).
bool damage_from_name(const std::string& name, Damage* out);
const std::vector<std::string>& damage_names();
// The damaged bytes; the picture needs at least one run in its first row.
std::vector<uint8_t> damage(const std::vector<uint8_t>& shp, Damage kind);

}  // namespace shpmake
