/*
 * Reads a picture from PPM or raw bytes into 5:6:5 pixels, passes it to the shape builder for the
 * file bytes, and can then spoil a copy of those bytes in one chosen way. The spoiling patches
 * fixed header positions (run form at 4, width at 20, height at 24, row table from 36), so it has
 * to change together with the layout the builder writes. The parsers check the size of their input
 * before they touch the output picture.
 */
#include "tools/shpmake/shpmake.h"

#include <cctype>
#include <cstring>

#include "tools/shpmake/shape_builder.h"

namespace shpmake {

namespace {

uint32_t ld32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
void st32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void st16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Reads the next header number of a PPM, skipping white space and comments.
bool ppm_number(const std::string& s, size_t* at, long* out) {
  // White space and comments may follow one another in any order, so the loop goes on until it
  // meets something else.
  while (*at < s.size()) {
    if (s[*at] == '#') {
      while (*at < s.size() && s[*at] != '\n') ++*at;
    } else if (std::isspace(static_cast<unsigned char>(s[*at]))) {
      ++*at;
    } else {
      break;
    }
  }
  if (*at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[*at]))) return false;
  long v = 0;
  while (*at < s.size() && std::isdigit(static_cast<unsigned char>(s[*at]))) {
    v = v * 10 + (s[*at] - '0');
    // The limit is tested after each digit, so v stays near ten million at most and cannot
    // overflow even a 32-bit long.
    if (v > 1000000) return false;
    ++*at;
  }
  *out = v;
  return true;
}

// Both the name lookup and the printed list read this one table, so a new kind needs its name here
// to be reachable from either.
const std::vector<std::pair<std::string, Damage>>& damage_table() {
  static const std::vector<std::pair<std::string, Damage>> t = {
      {"short-header", Damage::kShortHeader},
      {"bad-tag", Damage::kBadTag},
      {"table-cut", Damage::kTableCut},
      {"row-offset-past-end", Damage::kRowOffsetPastEnd},
      {"row-offset-odd", Damage::kRowOffsetOdd},
      {"row-in-header", Damage::kRowInHeader},
      {"run-past-end", Damage::kRunPastEnd},
      {"run-past-width", Damage::kRunPastWidth},
      {"count-overlong", Damage::kCountOverlong},
      {"zero-count", Damage::kZeroCount},
      {"no-terminator", Damage::kNoTerminator},
      {"overlapping-rows", Damage::kOverlappingRows},
      {"huge-size", Damage::kHugeSize},
      {"run-form", Damage::kRunForm},
  };
  return t;
}

}  // namespace

uint16_t rgb_to_565(uint8_t r, uint8_t g, uint8_t b) {
  // The low bits are dropped, not rounded: 255, 128, 0 gives 31, 32, 0 and so 0xFC00.
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

bool parse_ppm(const std::string& bytes, Picture* out, std::string* error) {
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') {
    *error = "not a binary PPM (P6)";
    return false;
  }
  size_t at = 2;
  long w = 0, h = 0, maxval = 0;
  if (!ppm_number(bytes, &at, &w) || !ppm_number(bytes, &at, &h) || !ppm_number(bytes, &at, &maxval)) {
    *error = "bad PPM header";
    return false;
  }
  // A maxval up to 255 means one byte a sample, which the size computed below relies on. A width
  // or height of 0 is accepted and gives an empty picture.
  if (maxval < 1 || maxval > 255 || w > 32767 || h > 32767) {
    *error = "unsupported PPM size or depth";
    return false;
  }
  ++at;  // the single white-space byte before the samples
  const size_t need = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
  // The first test keeps the subtraction from wrapping when the file ends right after maxval.
  if (at > bytes.size() || bytes.size() - at < need) {
    *error = "PPM samples cut short";
    return false;
  }
  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  out->pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < out->pixels.size(); ++i) {
    auto ch = [&](size_t k) {
      // Stretches the sample to the full 0 to 255 range: with maxval 15, a sample of 7 becomes 7 *
      // 255 / 15 = 119.
      return static_cast<uint8_t>(static_cast<unsigned char>(bytes[at + 3 * i + k]) * 255 / maxval);
    };
    out->pixels[i] = rgb_to_565(ch(0), ch(1), ch(2));
  }
  return true;
}

bool parse_raw565(const std::string& bytes, int width, int height, Picture* out, std::string* error) {
  if (width < 0 || height < 0 || width > 32767 || height > 32767) {
    *error = "bad raw picture size";
    return false;
  }
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Only too few bytes are an error; bytes beyond the picture are ignored.
  if (bytes.size() < 2 * n) {
    *error = "raw picture cut short";
    return false;
  }
  out->width = width;
  out->height = height;
  out->pixels.resize(n);
  for (size_t i = 0; i < n; ++i)
    out->pixels[i] = static_cast<uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                           static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return true;
}

std::vector<uint8_t> write_shp(const Picture& picture, uint16_t key, int hotX, int hotY) {
  // A Picture has no padding between rows, so its width is also the pitch.
  return shp_write_bytes(picture.pixels.data(), picture.width, picture.height, picture.width, key, hotX, hotY);
}

bool damage_from_name(const std::string& name, Damage* out) {
  for (const auto& [n, d] : damage_table()) {
    if (n == name) {
      *out = d;
      return true;
    }
  }
  return false;
}

const std::vector<std::string>& damage_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& e : damage_table()) v.push_back(e.first);
    return v;
  }();
  return names;
}

std::vector<uint8_t> damage(const std::vector<uint8_t>& shp, Damage kind) {
  std::vector<uint8_t> b = shp;
  // Anything shorter than the fixed header comes back unchanged, which lets the cases below patch
  // header fields without further checks.
  if (b.size() < 36) return b;
  const uint32_t h = ld32(b, 24);
  const size_t table = 36;
  // Without a first row this is the end of the file, so the row0 + 4 tests below fail and the
  // cases that patch a run change nothing.
  const size_t row0 = h > 0 && b.size() >= table + 4 ? ld32(b, table) : b.size();
  switch (kind) {
    case Damage::kShortHeader:
      b.resize(20);
      break;
    case Damage::kBadTag:
      b[3] = 'X';
      break;
    case Damage::kTableCut:
      // Leaves half of the table's 4 * h bytes: with 3 rows the file ends at 42 where the table
      // needs 48.
      b.resize(table + 2 * h);
      break;
    case Damage::kRowOffsetPastEnd:
      if (h > 0) st32(b, table, static_cast<uint32_t>(b.size() + 64));
      break;
    case Damage::kRowOffsetOdd:
      // The header, the table and the run fields all have even sizes, so a row offset is normally
      // even and adding 1 makes it odd.
      if (h > 0) st32(b, table, static_cast<uint32_t>(row0 + 1));
      break;
    case Damage::kRowInHeader:
      if (h > 0) st32(b, table, 20);
      break;
    case Damage::kRunPastEnd:
      // Two of the bytes are the last row's 0xFFFF; the third splits the u16 before it.
      b.resize(b.size() - 3);
      break;
    case Damage::kRunPastWidth:
      // Valid columns end at width - 1, so the run now begins one column too far while its count
      // stays as it was.
      if (row0 + 4 <= b.size()) st16(b, row0, static_cast<uint16_t>(ld32(b, 20)));  // x = width
      break;
    case Damage::kCountOverlong:
      if (row0 + 4 <= b.size()) st16(b, row0 + 2, 60000);
      break;
    case Damage::kZeroCount:
      if (row0 + 4 <= b.size()) st16(b, row0 + 2, 0);
      break;
    case Damage::kNoTerminator:
      b.resize(b.size() - 2);
      break;
    case Damage::kOverlappingRows:
      // Adding 2 skips the x of the first row's first run, so the second row begins at that run's
      // count.
      if (h > 1) st32(b, table + 4, static_cast<uint32_t>(row0 + 2));
      break;
    case Damage::kHugeSize:
      st32(b, 20, 0x7FFFFFFF);
      st32(b, 24, 0x40000000);
      break;
    case Damage::kRunForm:
      st32(b, 4, 1);
      break;
  }
  return b;
}

}  // namespace shpmake
