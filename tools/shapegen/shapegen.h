// Draws the sample game's shapes from a readable text source.
//
// One statement a line; blank lines and lines starting with ';' are skipped.
//   shape NAME W H HOTX HOTY      starts a picture (NAME with '\' folders)
//   fill R G B                    the whole picture
//   rect X Y W H R G B            a filled box
//   frame X Y W H R G B           a one-pixel outline
//   ellipse CX CY RX RY R G B     a filled ellipse
//   gradient X Y W H R G B R G B  a box shaded from its top colour to its
//                                 bottom colour
//   triangle X1 Y1 X2 Y2 X3 Y3 R G B  a filled triangle
//   text X Y SCALE R G B WORD     capitals and digits of 5 x 7 squares of
//                                 SCALE pixels ('_' a space)
//   paste NAME X Y                the drawn pixels of a shape made earlier
//                                 (one already in the list parse adds to)
//   write X Y R G B TEXT          the rest of the line (UTF-8) in the wide
//                                 font given to parse, its top left at X, Y
//   mark DIR R G B                a square near the edge in direction DIR
//                                 (0 south, then clockwise: 1 south-west,
//                                 2 west ... 7 south-east)
//   end                           ends the picture
//   figure NAME W H R G B [STEP]  eight pictures NAME0 .. NAME7, a body of
//                                 that colour with the mark of each
//                                 direction; STEP lifts the body by that
//                                 many pixels (a step of a gait)
// Unpainted pixels are transparent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace shapegen {

struct Shape {
  std::string name;  // as written, folders separated by '\'
  int width = 0, height = 0, hotX = 0, hotY = 0;
  std::vector<uint16_t> pixels;  // 5:6:5, kKey where transparent
};

constexpr uint16_t kKey = 0xF81F;

// A wide font's glyph and Big5 index files, as the game reads them: glyphs
// of size x size pixels, rows of whole bytes.
struct Font {
  int size = 0;
  std::string glyphs, index;
};

// Appends the source's shapes to *out; "paste" finds the shapes already
// there too. False with "line N: reason" on a statement it cannot read;
// "write" needs the font.
bool parse(const std::string& text, std::vector<Shape>* out, std::string* error, const Font* font = nullptr);

// The shape's SHP bytes.
std::vector<uint8_t> to_shp(const Shape& shape);

}  // namespace shapegen
