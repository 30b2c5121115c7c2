/*
 * Turns a text description of a bitmap font into two binary tables: the glyphs at one bit per
 * pixel, and an index that leads from a Big5 code to a glyph number. parse_description fills a
 * Font and an Index, and build_glyphs and build_index turn these into bytes for write_file. These
 * four return false on failure and put the reason in *error. Glyphs made by id_glyph carry their
 * own number as pixels, which read_id_glyph reads back.
 */
#include "tools/fontmake/fontmake.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fontmake {

int big5_index(uint8_t lead, uint8_t trail) {
  if (lead < 0x81 || trail < 0x40 || (trail >= 0x7F && trail < 0xA1)) return -1;
  int base = (lead - 0x81) * 157;
  // Each lead byte spans 157 places. Trails 0x40 to 0x7E take 0 to 62, and 0xA1 follows at 63,
  // which closes the gap between the two ranges. Code 0xA440 gives 35 * 157 = 5495.
  return trail < 0x7F ? base + (trail - 0x40) : base + (trail - 0x62);
}

// Draws a full top row and left column, with the number in binary in the second row, highest bit
// first. At width 8 the number 5 gives "#....#.#". Bits that do not fit the width are lost.
Glyph id_glyph(int number, int width, int height) {
  Glyph g(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '.'));
  if (height <= 0 || width <= 0) return g;
  g[0] = std::string(static_cast<size_t>(width), '#');
  for (int r = 1; r < height; ++r) g[static_cast<size_t>(r)][0] = '#';
  if (height > 1) {
    int bits = width - 1;
    for (int b = 0; b < bits; ++b) {
      int shift = bits - 1 - b;
      // A wide glyph has more columns than an int has bits; the limit keeps the shift valid and
      // leaves those columns clear.
      if (shift < 31 && ((number >> shift) & 1)) g[1][static_cast<size_t>(b + 1)] = '#';
    }
  }
  return g;
}

// The inverse of id_glyph. The solid top row and the set pixel at the left of the second row must
// be there, or the glyph counts as no id glyph and gives -1.
int read_id_glyph(const Glyph& pixels, int width) {
  if (pixels.size() < 2 || width < 2) return -1;
  for (int c = 0; c < width; ++c)
    if (static_cast<int>(pixels[0].size()) <= c || pixels[0][static_cast<size_t>(c)] != '#') return -1;
  if (static_cast<int>(pixels[1].size()) < width || pixels[1][0] != '#') return -1;
  int n = 0;
  for (int c = 1; c < width; ++c) n = n * 2 + (pixels[1][static_cast<size_t>(c)] == '#' ? 1 : 0);
  return n;
}

bool build_glyphs(const Font& font, std::string* out, std::string* error) {
  if (font.height <= 0 || font.bytes_per_line <= 0) {
    *error = "height and bytes per line must be positive";
    return false;
  }
  out->clear();
  size_t per_glyph = static_cast<size_t>(font.height) * static_cast<size_t>(font.bytes_per_line);
  for (size_t n = 0; n < font.glyphs.size(); ++n) {
    const Glyph& g = font.glyphs[n];
    // Only too many rows or columns are errors. Missing ones stay clear, since the glyph's bytes
    // start as zeros.
    if (g.size() > static_cast<size_t>(font.height)) {
      *error = "glyph " + std::to_string(n) + " has more rows than the height";
      return false;
    }
    std::string bytes(per_glyph, '\0');
    for (size_t r = 0; r < g.size(); ++r) {
      if (g[r].size() > static_cast<size_t>(font.bytes_per_line) * 8) {
        *error = "glyph " + std::to_string(n) + " has a row wider than its bytes";
        return false;
      }
      // The leftmost pixel is the highest bit: column 10 falls in byte 1 as 0x20. Any character
      // other than '#' is a clear pixel.
      for (size_t c = 0; c < g[r].size(); ++c)
        if (g[r][c] == '#')
          bytes[r * static_cast<size_t>(font.bytes_per_line) + c / 8] |= static_cast<char>(0x80u >> (c % 8));
    }
    *out += bytes;
  }
  return true;
}

bool build_index(const Index& index, std::string* out, std::string* error) {
  if (index.entries < 0) {
    *error = "negative entry count";
    return false;
  }
  std::vector<uint16_t> table(static_cast<size_t>(index.entries), index.fill);
  // Codes without an entry keep the fill glyph; when a code is mapped twice, the later entry
  // stands.
  for (const IndexEntry& e : index.map) {
    int i = big5_index(static_cast<uint8_t>(e.code >> 8), static_cast<uint8_t>(e.code & 0xFF));
    if (i < 0 || i >= index.entries) {
      std::ostringstream m;
      m << "code " << std::hex << e.code << " is not inside the index";
      *error = m.str();
      return false;
    }
    table[static_cast<size_t>(i)] = e.glyph;
  }
  // Output is touched only once all entries have passed, so a failure leaves the caller's string
  // as it was.
  out->clear();
  out->reserve(table.size() * 2);
  for (uint16_t v : table) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>(v >> 8));
  }
  return true;
}

namespace {
bool to_int(const std::string& word, int base, long* value) {
  // strtol would read an empty word as a valid 0.
  if (word.empty()) return false;
  char* end = nullptr;
  *value = std::strtol(word.c_str(), &end, base);
  // The whole word must be a number, and the upper limit lets callers cast the value to int
  // without loss.
  return *end == '\0' && *value >= 0 && *value <= 0xFFFFFF;
}
}  // namespace

bool parse_description(const std::string& text, Font* font, Index* index, bool* has_index, std::string* error) {
  *font = Font{};
  *index = Index{};
  *has_index = false;
  // Split beforehand because a glyph statement takes the lines after it by moving n on.
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
  }
  auto fail = [&](size_t n, const std::string& what) {
    *error = "line " + std::to_string(n + 1) + ": " + what;
    return false;
  };
  for (size_t n = 0; n < lines.size(); ++n) {
    std::istringstream words(lines[n]);
    std::string cmd;
    // Blank lines and those starting with ';' are skipped here, but not between the rows of a
    // glyph.
    if (!(words >> cmd) || cmd[0] == ';') continue;
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    std::vector<long> v(args.size());
    if (cmd == "font") {
      // The argument count is tested first, since v has only as many elements as there are
      // arguments.
      if (args.size() != 3 || !to_int(args[0], 10, &v[0]) || !to_int(args[1], 10, &v[1]) ||
          !to_int(args[2], 10, &v[2]) || v[1] == 0 || v[2] == 0)
        return fail(n, "font <width> <height> <bytes-per-line>");
      font->width = static_cast<int>(v[0]);
      font->height = static_cast<int>(v[1]);
      font->bytes_per_line = static_cast<int>(v[2]);
    } else if (cmd == "glyph") {
      Glyph g;
      // Uses the height known so far, so the font statement must stand before the glyphs, as it
      // must before id.
      for (int r = 0; r < font->height; ++r) {
        // n is now past the last line, so the message names the line before it.
        if (++n >= lines.size()) return fail(n - 1, "glyph cut short");
        std::string row = lines[n];
        // Only leading blanks go; trailing ones stay and count towards the row's width.
        size_t start = row.find_first_not_of(" \t");
        g.push_back(start == std::string::npos ? std::string() : row.substr(start));
      }
      font->glyphs.push_back(g);
    } else if (cmd == "id") {
      if (args.size() != 1 || !to_int(args[0], 10, &v[0])) return fail(n, "id <count>");
      // Numbers continue from the glyphs already present: after three drawn glyphs the first id
      // glyph shows 3.
      for (long i = 0; i < v[0]; ++i)
        font->glyphs.push_back(id_glyph(static_cast<int>(font->glyphs.size()), font->width, font->height));
    } else if (cmd == "map") {
      if (args.size() != 2 || !to_int(args[0], 16, &v[0]) || !to_int(args[1], 10, &v[1]) || v[0] > 0xFFFF ||
          v[1] > 0xFFFF)
        return fail(n, "map <big5-hex> <glyph>");
      // Whether the code lies inside the index is left to build_index, so map and entries may come
      // in either order.
      index->map.push_back({static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1])});
      *has_index = true;
    } else if (cmd == "entries") {
      if (args.size() != 1 || !to_int(args[0], 10, &v[0])) return fail(n, "entries <n>");
      index->entries = static_cast<int>(v[0]);
      *has_index = true;
    } else if (cmd == "fill") {
      if (args.size() != 1 || !to_int(args[0], 10, &v[0]) || v[0] > 0xFFFF) return fail(n, "fill <glyph>");
      index->fill = static_cast<uint16_t>(v[0]);
      *has_index = true;
    } else {
      return fail(n, "unknown statement " + cmd);
    }
  }
  return true;
}

// Replaces an existing file; the two messages tell a failed open from a failed write.
bool write_file(const std::string& path, const std::string& bytes, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    *error = "cannot create " + path;
    return false;
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace fontmake
