#include "tools/shapegen/shapegen.h"

#include <cmath>
#include <sstream>

#include "tools/shpmake/shpmake.h"

namespace shapegen {
namespace {

uint16_t colour(int r, int g, int b) {
  uint16_t c = shpmake::rgb_to_565(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
  // The key colour itself would vanish; the nearest other colour stands in.
  return c == kKey ? static_cast<uint16_t>(kKey - 1) : c;
}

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

void ellipse(Shape* s, int cx, int cy, int rx, int ry, uint16_t c) {
  if (rx <= 0 || ry <= 0) return;
  for (int j = -ry; j <= ry; ++j)
    for (int i = -rx; i <= rx; ++i)
      if (static_cast<long>(i) * i * ry * ry + static_cast<long>(j) * j * rx * rx <= static_cast<long>(rx) * rx * ry * ry)
        put(s, cx + i, cy + j, c);
}

// Direction 0 faces the viewer (south), then clockwise as the leader turns.
void mark(Shape* s, int dir, uint16_t c) {
  static const int dx[8] = {0, -1, -1, -1, 0, 1, 1, 1};
  static const int dy[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  int d = ((dir % 8) + 8) % 8;
  int size = std::max(2, std::min(s->width, s->height) / 5);
  int cx = s->width / 2 + dx[d] * (s->width / 2 - size);
  int cy = s->height / 2 + dy[d] * (s->height / 2 - size);
  rect(s, cx - size / 2, cy - size / 2, size, size, c);
}

bool rgb_ok(int r, int g, int b) { return r >= 0 && r < 256 && g >= 0 && g < 256 && b >= 0 && b < 256; }

}  // namespace

bool parse(const std::string& text, std::vector<Shape>* out, std::string* error) {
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
      current = &out->back();
      continue;
    }
    if (op == "figure") {
      std::string name;
      int w = 0, h = 0, r = 0, g = 0, b = 0, step = 0;
      if (!(words >> name >> w >> h >> r >> g >> b)) return fail("figure NAME W H R G B [STEP]");
      words >> step;
      if (w <= 4 || h <= 4 || w > 1024 || h > 1024 || !rgb_ok(r, g, b)) return fail("bad figure");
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
        ellipse(&s, w / 2, h * 5 / 8 - lift, w * 2 / 5, h * 3 / 10, colour(r, g, b));  // body
        mark(&s, d, colour(255, 255, 255));
        out->push_back(std::move(s));
      }
      current = nullptr;
      continue;
    }
    if (op == "end") {
      current = nullptr;
      continue;
    }
    if (!current) return fail(op + " outside a shape");
    int v[8] = {};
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
      if (op == "ellipse") ellipse(current, v[0], v[1], v[2], v[3], c);
    } else if (op == "mark") {
      if (!read(4) || !rgb_ok(v[1], v[2], v[3])) return fail("mark DIR R G B");
      mark(current, v[0], colour(v[1], v[2], v[3]));
    } else {
      return fail("unknown statement " + op);
    }
  }
  return true;
}

std::vector<uint8_t> to_shp(const Shape& shape) {
  shpmake::Picture p;
  p.width = shape.width;
  p.height = shape.height;
  p.pixels = shape.pixels;
  return shpmake::write_shp(p, kKey, shape.hotX, shape.hotY);
}

}  // namespace shapegen
