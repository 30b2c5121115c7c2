// Writes 1-bit glyph files and Big5 index files.
//
// Glyph file: no header; each glyph is height rows of bytes-per-line bytes,
// pixels left to right, most significant bit of the first byte first, 1 drawn.
// Index file: u16 little-endian entries; entry i is the glyph number of the
// Big5 character whose index is i (see big5_index).
//
// Description text read by the command line (one statement a line, '#'
// starts nothing special, blank lines and lines starting with ';' skipped):
//   font <width> <height> <bytes-per-line>
//   glyph                      then <height> rows of '#' (drawn) and '.'
//   id <count>                 count id_glyph patterns, each showing its place
//   map <big5-hex> <glyph>     index entry of a Big5 code such as A440
//   entries <n>                index length (19000 unless given)
//   fill <glyph>               value of unmapped entries (0 unless given)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fontmake {

constexpr int kBig5Entries = 19000;

// The rows of one glyph: '#' for a drawn pixel, anything else is clear.
using Glyph = std::vector<std::string>;

// Index of a Big5 character (lead byte, trail byte); -1 when the bytes do
// not form one (lead below 0x81, trail below 0x40 or in 0x7F..0xA0).
int big5_index(uint8_t lead, uint8_t trail);

// A pattern that names its glyph number: the top row is a bar over the whole
// width, the left column is drawn below it, and row 1 holds the number in
// binary from column 1 on, most significant bit first. read_id_glyph turns
// such pixels back into the number.
Glyph id_glyph(int number, int width, int height);
// The number of an id_glyph pattern given its drawn pixels (rows of '#'),
// or -1 when the pixels are not such a pattern.
int read_id_glyph(const Glyph& pixels, int width);

struct Font {
  int width = 16;
  int height = 16;
  int bytes_per_line = 2;
  std::vector<Glyph> glyphs;
};

struct IndexEntry {
  uint16_t code;  // lead byte << 8 | trail byte, as written: 0xA440
  uint16_t glyph;
};

struct Index {
  int entries = kBig5Entries;
  uint16_t fill = 0;
  std::vector<IndexEntry> map;
};

// The glyph file's bytes; false with a message when a glyph has more rows
// than the height or a row wider than the bytes of a line.
bool build_glyphs(const Font& font, std::string* out, std::string* error);
// The index file's bytes; false when a code is no Big5 character or its
// index does not fall inside the entries.
bool build_index(const Index& index, std::string* out, std::string* error);

// Reads a description (see above).
bool parse_description(const std::string& text, Font* font, Index* index, bool* has_index, std::string* error);

bool write_file(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace fontmake
