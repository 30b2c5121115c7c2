/*
 * Turns the statements of a source into pixel grids and a grid into SHP bytes. parse goes line by
 * line: "shape" opens a shape, and the drawing statements after it work on that shape until "end",
 * "figure" or the next "shape". Each statement checks its numbers and then calls a drawing helper,
 * and every helper paints through put, which clips at the edges. Pixels are RGB565; kKey marks
 * those not painted, and colour keeps a painted one from taking that value. to_shp hands a
 * finished grid to shpmake.
 */
#include "tools/shapegen/shapegen.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <iconv.h>

#include "tools/fontmake/fontmake.h"
#include "tools/shpmake/shpmake.h"

namespace shapegen {
namespace {

// Callers check the range with rgb_ok first, since the casts keep only the low eight bits: 256
// would turn into 0.
uint16_t colour(int r, int g, int b) {
  uint16_t c = shpmake::rgb_to_565(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
  // The key colour itself would vanish; the nearest other colour stands in.
  return c == kKey ? static_cast<uint16_t>(kKey - 1) : c;
}

// Pixels outside the shape are dropped, so the helpers may be given positions partly or wholly off
// it. Rows lie one after another from the top: in a shape 10 wide, x 3 and y 2 is index 23.
void put(Shape* s, int x, int y, uint16_t c) {
  if (x >= 0 && y >= 0 && x < s->width && y < s->height) s->pixels[static_cast<size_t>(y) * s->width + x] = c;
}

void rect(Shape* s, int x, int y, int w, int h, uint16_t c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) put(s, i, j, c);
}

void frame(Shape* s, int x, int y, int w, int h, uint16_t c) {
  for (int i = x; i < x + w; ++i) {
    put(s, i, y, c);
    put(s, i, y + h - 1, c);
  }
  for (int j = y; j < y + h; ++j) {
    put(s, x, j, c);
    put(s, x + w - 1, j, c);
  }
}

// Takes the centre and two radii, so the result is 2 * rx + 1 pixels wide. The ellipse equation is
// multiplied out to avoid division; the products are made in long because two radii of 300 already
// give 8,100,000,000, too much for a 32-bit int.
void ellipse(Shape* s, int cx, int cy, int rx, int ry, uint16_t c) {
  if (rx <= 0 || ry <= 0) return;
  for (int j = -ry; j <= ry; ++j)
    for (int i = -rx; i <= rx; ++i)
      if (static_cast<long>(i) * i * ry * ry + static_cast<long>(j) * j * rx * rx <= static_cast<long>(rx) * rx * ry * ry)
        put(s, cx + i, cy + j, c);
}

// Direction 0 faces the viewer (south), then clockwise as the leader turns.
void mark(Shape* s, int dir, uint16_t c) {
  // y grows downwards, so entry 0 is the middle of the bottom edge, entry 2 the left edge and
  // entry 4 the top.
  static const int dx[8] = {0, -1, -1, -1, 0, 1, 1, 1};
  static const int dy[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  // The remainder of a negative number is negative in C++, so 8 is added and the remainder taken
  // again: -1 becomes 7.
  int d = ((dir % 8) + 8) % 8;
  // The square is a fifth of the shorter side, at least 2 pixels. In a shape of 40 by 60 it is 8,
  // and direction 2 centres it at x 20 - (20 - 8) = 8, y 30, so it covers columns 4 to 11.
  int size = std::max(2, std::min(s->width, s->height) / 5);
  int cx = s->width / 2 + dx[d] * (s->width / 2 - size);
  int cy = s->height / 2 + dy[d] * (s->height / 2 - size);
  rect(s, cx - size / 2, cy - size / 2, size, size, c);
}

// Top colour to bottom colour, row by row.
void gradient(Shape* s, int x, int y, int w, int h, const int* top, const int* bottom) {
  for (int j = 0; j < h; ++j) {
    // t runs from 0 to 256, so the last row gets exactly the bottom colour. With 5 rows the third
    // has t = 2 * 256 / 4 = 128, halfway. A single row takes the top colour and avoids a division
    // by zero.
    const int t = h > 1 ? j * 256 / (h - 1) : 0;
    int c[3];
    for (int k = 0; k < 3; ++k) c[k] = top[k] + (bottom[k] - top[k]) * t / 256;
    const uint16_t px = colour(c[0], c[1], c[2]);
    for (int i = x; i < x + w; ++i) put(s, i, y + j, px);
  }
}

// Every pixel whose centre lies inside the three corners (either winding).
void triangle(Shape* s, const int* v, uint16_t c) {
  // The sign tells on which side of the line from a to b the point p lies; zero means on the line.
  auto side = [](long ax, long ay, long bx, long by, long px, long py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  };
  const int x0 = std::min({v[0], v[2], v[4]}), x1 = std::max({v[0], v[2], v[4]});
  const int y0 = std::min({v[1], v[3], v[5]}), y1 = std::max({v[1], v[3], v[5]});
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      // All coordinates are doubled so that a pixel's centre is a whole number. For corners 0,0
      // 4,0 0,4 the pixel 1,1 has its centre at 3,3 and gives 24, 16 and 24, so it is painted;
      // pixel 2,2 gives -16 for the second edge and is not.
      const long px = 2L * x + 1, py = 2L * y + 1;
      const long a = side(2L * v[0], 2L * v[1], 2L * v[2], 2L * v[3], px, py);
      const long b = side(2L * v[2], 2L * v[3], 2L * v[4], 2L * v[5], px, py);
      const long d = side(2L * v[4], 2L * v[5], 2L * v[0], 2L * v[1], px, py);
      // Accepting both signs is what makes the winding irrelevant. Zero counts as inside, so
      // triangles that share an edge both paint the pixels centred on it.
      if ((a >= 0 && b >= 0 && d >= 0) || (a <= 0 && b <= 0 && d <= 0)) put(s, x, y, c);
    }
}

// Capitals, digits and a few marks, five columns by seven rows, the top
// row first, the leftmost column the highest bit.
const uint8_t* glyph(char ch) {
  static const struct {
    char ch;
    uint8_t rows[7];
  } kGlyphs[] = {
      {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
      {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
      {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
      {'J', {7, 2, 2, 2, 2, 18, 12}},      {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
      {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
      {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
      {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},       {'U', {17, 17, 17, 17, 17, 17, 14}},
      {'V', {17, 17, 17, 17, 17, 10, 4}},  {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
      {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},     {'0', {14, 17, 19, 21, 25, 17, 14}},
      {'1', {4, 12, 4, 4, 4, 4, 14}},      {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {30, 1, 1, 14, 1, 1, 30}},
      {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},   {'6', {6, 8, 16, 30, 17, 17, 14}},
      {'7', {31, 1, 2, 4, 8, 8, 8}},       {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
      {'.', {0, 0, 0, 0, 0, 12, 12}},      {'-', {0, 0, 0, 31, 0, 0, 0}},       {'_', {0, 0, 0, 0, 0, 0, 0}},
  };
  // Returns null for a character without an entry, lower-case letters included; '_' has an entry
  // with no bits set and so leaves a gap.
  for (const auto& g : kGlyphs)
    if (g.ch == ch) return g.rows;
  return nullptr;
}

// The text in the font, one glyph after another; false with the reason.
bool write_text(Shape* s, int x, int y, uint16_t c, const std::string& utf8, const Font& font, std::string* why) {
  iconv_t cd = iconv_open("BIG5", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *why = "no Big5 conversion";
    return false;
  }
  // Big5 needs at most two bytes for a character and UTF-8 at least one, so twice the input length
  // is enough.
  std::string big5(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  char* outp = big5.data();
  size_t inLeft = utf8.size(), outLeft = big5.size();
  const size_t done = iconv(cd, &in, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) {
    *why = "text not in Big5: " + utf8;
    return false;
  }
  // outLeft is the unused rest of the buffer; without the cut the loop would go on into the zeros
  // behind the text.
  big5.resize(big5.size() - outLeft);
  // Each glyph row is padded to whole bytes: size 20 takes 3 bytes a row and 60 a glyph.
  const int stride = (font.size + 7) / 8, glyphBytes = stride * font.size;
  for (size_t i = 0; i < big5.size(); x += font.size) {
    const auto lead = static_cast<uint8_t>(big5[i]);
    // A lead byte below 0x81 is a single-byte character, which this font cannot draw. Characters
    // before it have been painted by then and stay in the shape.
    if (lead < 0x81 || i + 1 >= big5.size()) {
      *why = "text with narrow characters: " + utf8;
      return false;
    }
    const int at = fontmake::big5_index(lead, static_cast<uint8_t>(big5[i + 1]));
    i += 2;
    if (at < 0 || static_cast<size_t>(2 * at + 1) >= font.index.size()) {
      *why = "no index entry for a character of " + utf8;
      return false;
    }
    // Index entries are two bytes, low byte first, and entry 0 counts as a missing character.
    const size_t glyph = static_cast<uint8_t>(font.index[2 * at]) | static_cast<uint8_t>(font.index[2 * at + 1]) << 8;
    // The product is the end of the glyph's bytes: at size 16, glyph 3 takes bytes 96 to 127 and
    // needs a file of at least 128.
    if (glyph == 0 || (glyph + 1) * glyphBytes > font.glyphs.size()) {
      *why = "the font lacks a character of " + utf8;
      return false;
    }
    const char* g = font.glyphs.data() + glyph * glyphBytes;
    // The leftmost pixel is the highest bit: column 9 is mask 0x40 of the row's second byte. Clear
    // bits paint nothing, so the background stays.
    for (int row = 0; row < font.size; ++row)
      for (int col = 0; col < font.size; ++col)
        if (static_cast<uint8_t>(g[row * stride + col / 8]) & (0x80 >> (col % 8))) put(s, x + col, y + row, c);
  }
  return true;
}

bool rgb_ok(int r, int g, int b) { return r >= 0 && r < 256 && g >= 0 && g < 256 && b >= 0 && b < 256; }

}  // namespace

// Appends to *out and keeps what is there, which is how a source can paste shapes from an earlier
// call. On false the shapes added so far remain, the last perhaps half drawn, and *error starts
// with the line number. Extra words after a complete statement are ignored, except by "write",
// which takes the rest of the line.
bool parse(const std::string& text, std::vector<Shape>* out, std::string* error, const Font* font) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  Shape* current = nullptr;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    // "write" takes the whole rest of the line, so a carriage return left here would become part
    // of its text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string op;
    if (!(words >> op) || op[0] == ';') continue;
    if (op == "shape") {
      Shape s;
      if (!(words >> s.name >> s.width >> s.height >> s.hotX >> s.hotY)) return fail("shape NAME W H HOTX HOTY");
      if (s.width <= 0 || s.height <= 0 || s.width > 4096 || s.height > 4096) return fail("bad size");
      s.pixels.assign(static_cast<size_t>(s.width) * s.height, kKey);
      out->push_back(std::move(s));
      // push_back can move the vector's storage, so the pointer is taken anew after each shape is
      // added.
      current = &out->back();
      continue;
    }
    if (op == "figure") {
      std::string name;
      int w = 0, h = 0, r = 0, g = 0, b = 0, step = 0;
      if (!(words >> name >> w >> h >> r >> g >> b)) return fail("figure NAME W H R G B [STEP]");
      // STEP is optional: when it is missing the read fails and step stays 0, so the result is not
      // checked.
      words >> step;
      if (w <= 4 || h <= 4 || w > 1024 || h > 1024 || !rgb_ok(r, g, b)) return fail("bad figure");
      // Makes eight shapes, NAME0 to NAME7, that differ only in where the mark sits.
      for (int d = 0; d < 8; ++d) {
        Shape s;
        s.name = name + std::to_string(d);
        s.width = w;
        s.height = h;
        s.hotX = w / 2;
        s.hotY = h - 2;
        s.pixels.assign(static_cast<size_t>(w) * h, kKey);
        int lift = step;
        ellipse(&s, w / 2, h / 4, w / 5, h / 6, colour(240, 200, 160));      // head
        // Painted after the head, so it covers the head where they overlap. For 40 by 60 the head
        // is centred at 20,15 with radii 8 and 10, the body at 20,37 with radii 16 and 18. A
        // positive STEP raises the body alone.
        ellipse(&s, w / 2, h * 5 / 8 - lift, w * 2 / 5, h * 3 / 10, colour(r, g, b));  // body
        mark(&s, d, colour(255, 255, 255));
        out->push_back(std::move(s));
      }
      // The pushes may have moved the shape that was open, so its pointer must not be used again;
      // drawing needs a new "shape" first.
      current = nullptr;
      continue;
    }
    if (op == "end") {
      current = nullptr;
      continue;
    }
    if (!current) return fail(op + " outside a shape");
    int v[8] = {};
    // Fills v from the front and stops at the first word that is not a number; n must not exceed
    // the eight slots.
    auto read = [&](int n) {
      for (int i = 0; i < n; ++i)
        if (!(words >> v[i])) return false;
      return true;
    };
    if (op == "fill") {
      if (!read(3) || !rgb_ok(v[0], v[1], v[2])) return fail("fill R G B");
      rect(current, 0, 0, current->width, current->height, colour(v[0], v[1], v[2]));
    } else if (op == "rect" || op == "frame" || op == "ellipse") {
      if (!read(7) || !rgb_ok(v[4], v[5], v[6])) return fail(op + " X Y W H R G B");
      uint16_t c = colour(v[4], v[5], v[6]);
      if (op == "rect") rect(current, v[0], v[1], v[2], v[3], c);
      if (op == "frame") frame(current, v[0], v[1], v[2], v[3], c);
      // Here the first two numbers are the centre and the next two the radii, unlike for rect and
      // frame.
      if (op == "ellipse") ellipse(current, v[0], v[1], v[2], v[3], c);
    } else if (op == "gradient") {
      // Ten numbers do not fit in v. The two colours start at w + 4 and w + 7.
      int w[10] = {};
      for (int& x : w)
        if (!(words >> x)) return fail("gradient X Y W H R G B R G B");
      if (!rgb_ok(w[4], w[5], w[6]) || !rgb_ok(w[7], w[8], w[9])) return fail("gradient X Y W H R G B R G B");
      gradient(current, w[0], w[1], w[2], w[3], w + 4, w + 7);
    } else if (op == "triangle") {
      int w[9] = {};
      for (int& x : w)
        if (!(words >> x)) return fail("triangle X1 Y1 X2 Y2 X3 Y3 R G B");
      if (!rgb_ok(w[6], w[7], w[8])) return fail("triangle X1 Y1 X2 Y2 X3 Y3 R G B");
      triangle(current, w, colour(w[6], w[7], w[8]));
    } else if (op == "text") {
      std::string word;
      if (!read(6) || v[2] < 1 || v[2] > 64 || !rgb_ok(v[3], v[4], v[5]) || !(words >> word))
        return fail("text X Y SCALE R G B WORD");
      const uint16_t c = colour(v[3], v[4], v[5]);
      int x = v[0];
      for (char ch : word) {
        const uint8_t* rows = glyph(ch);
        if (!rows) return fail(std::string("no letter '") + ch + "' (capitals, digits, '.', '-', '_' for a space)");
        // Each set bit becomes a square of SCALE pixels, with 16 as the leftmost column. A letter
        // advances by six columns, five and a gap, so at scale 2 letters start 12 pixels apart.
        for (int j = 0; j < 7; ++j)
          for (int i = 0; i < 5; ++i)
            if (rows[j] & (16 >> i)) rect(current, x + i * v[2], v[1] + j * v[2], v[2], v[2], c);
        x += 6 * v[2];
      }
    } else if (op == "paste") {
      std::string name;
      if (!(words >> name) || !read(2)) return fail("paste NAME X Y");
      const Shape* from = nullptr;
      // Searches everything in *out, earlier sources included, but not the shape being drawn. The
      // match is exact in case, and the last of several equal names wins.
      for (const Shape& earlier : *out)
        if (&earlier != current && earlier.name == name) from = &earlier;
      if (!from) return fail("no shape " + name + " before this one");
      for (int j = 0; j < from->height; ++j)
        for (int i = 0; i < from->width; ++i) {
          const uint16_t px = from->pixels[static_cast<size_t>(j) * from->width + i];
          // Unpainted pixels are skipped, so what is already drawn shows through the gaps of the
          // pasted shape.
          if (px != kKey) put(current, v[0] + i, v[1] + j, px);
        }
    } else if (op == "write") {
      std::string rest;
      // std::ws drops the blanks before the text; those inside and after it are kept.
      if (!read(5) || !rgb_ok(v[2], v[3], v[4]) || !std::getline(words >> std::ws, rest) || rest.empty())
        return fail("write X Y R G B TEXT");
      if (!font || font->size <= 0) return fail("write needs a font (--font)");
      std::string why;
      if (!write_text(current, v[0], v[1], colour(v[2], v[3], v[4]), rest, *font, &why)) return fail(why);
    } else if (op == "mark") {
      if (!read(4) || !rgb_ok(v[1], v[2], v[3])) return fail("mark DIR R G B");
      mark(current, v[0], colour(v[1], v[2], v[3]));
    } else {
      return fail("unknown statement " + op);
    }
  }
  return true;
}

// The hot spot goes along unchanged, and kKey tells write_shp which pixel value was never painted.
std::vector<uint8_t> to_shp(const Shape& shape) {
  shpmake::Picture p;
  p.width = shape.width;
  p.height = shape.height;
  p.pixels = shape.pixels;
  return shpmake::write_shp(p, kKey, shape.hotX, shape.hotY);
}

}  // namespace shapegen
