// Draws the sample game's shapes from a readable text source.
//
// One statement a line; blank lines and lines starting with ';' are skipped.
//   shape NAME W H HOTX HOTY      starts a picture (NAME with '\' folders)
//   fill R G B                    the whole picture
//   rect X Y W H R G B            a filled box
//   frame X Y W H R G B           a one-pixel outline
//   ellipse CX CY RX RY R G B     a filled ellipse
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

// False with "line N: reason" on a statement it cannot read.
bool parse(const std::string& text, std::vector<Shape>* out, std::string* error);

// The shape's SHP bytes.
std::vector<uint8_t> to_shp(const Shape& shape);

}  // namespace shapegen
