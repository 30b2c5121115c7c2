/*
 * Packs a 16-bit depth picture into a ZBUF map. The depths arrive row by row, but the encoder
 * works down each column, cuts it into cells of cellHeight rows and stores each cell as runs of
 * equal depth. The map is a header, a table with one file offset for each cell, and then the runs.
 */
#include "tools/zbufmake/zbufmake.h"

#include <cstdio>

namespace {

void set_error(std::string* error, const char* text) {
  if (error) *error = text;
}

// Overwrites four bytes that must already exist, low byte first, while push16 makes the vector
// grow.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void push16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

bool zbufmake_encode(const std::vector<uint16_t>& depth, uint32_t width, uint32_t height, uint32_t cellHeight,
                     std::vector<uint8_t>& out, std::string* error) {
  out.clear();
  if (width == 0 || height == 0 || width > 65535 || height > 65535) {
    set_error(error, "map size must be 1 to 65535 pixels each way");
    return false;
  }
  // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16. Zero
  // would pass that test and has its own. The upper limit lets a run as long as the cell fit in 16
  // bits.
  if (cellHeight == 0 || cellHeight > 32768 || (cellHeight & (cellHeight - 1)) != 0) {
    set_error(error, "cell height must be a power of two up to 32768");
    return false;
  }
  if (height % cellHeight != 0) {
    set_error(error, "map height must be a multiple of the cell height");
    return false;
  }
  if (depth.size() != static_cast<size_t>(width) * height) {
    set_error(error, "depth picture size does not match width x height");
    return false;
  }
  const uint32_t cellRows = height / cellHeight;
  const uint64_t tableOffset = zbuf::kHeaderSize;
  // Worked out in 64 bits so that the product cannot wrap. For 64 x 32 pixels and cells of 16 rows
  // the table takes 4 * 64 * 2 = 512 bytes.
  const uint64_t runOffset = tableOffset + uint64_t{4} * width * cellRows;
  // Reserves the header and table now, because the runs are appended behind them while the table
  // is still being filled in.
  out.assign(static_cast<size_t>(runOffset), 0);
  out[0] = 'Z';
  out[1] = 'B';
  out[2] = 'U';
  out[3] = 'F';
  put32(out, zbuf::kWidth, width);
  put32(out, zbuf::kHeight, height);
  put32(out, zbuf::kCellHeight, cellHeight);
  put32(out, zbuf::kColumns, width);
  put32(out, zbuf::kCellRows, cellRows);
  put32(out, zbuf::kTableOffset, static_cast<uint32_t>(tableOffset));
  put32(out, zbuf::kRunOffset, static_cast<uint32_t>(runOffset));
  for (uint32_t x = 0; x < width; ++x) {
    for (uint32_t r = 0; r < cellRows; ++r) {
      if (out.size() > 0xFFFFFFFFu) {
        set_error(error, "the map does not fit in 32-bit file offsets");
        out.clear();
        return false;
      }
      // The entries go down a column before moving to the next: with 2 cell rows, column 3, row 1
      // is entry 7. The current end of the data is where this cell's runs will start.
      put32(out, static_cast<size_t>(tableOffset + 4 * (uint64_t{x} * cellRows + r)),
            static_cast<uint32_t>(out.size()));
      uint32_t y = r * cellHeight;
      const uint32_t end = y + cellHeight;
      // Runs stop at the cell's end even if the depth goes on, so a cell can be read from its own
      // offset. Its counts add up to cellHeight: depths 5 5 5 9 become the pairs 3, 5 and 1, 9.
      while (y < end) {
        const uint16_t v = depth[static_cast<size_t>(y) * width + x];
        uint32_t count = 1;
        while (y + count < end && depth[static_cast<size_t>(y + count) * width + x] == v) ++count;
        push16(out, count);
        push16(out, v);
        y += count;
      }
    }
  }
  return true;
}

bool zbufmake_read_pgm(const std::vector<uint8_t>& f, std::vector<uint16_t>& depth, uint32_t& width,
                       uint32_t& height, std::string* error) {
  size_t i = 2;
  // Skips blanks and # comments, then reads digits. Testing the limit after each digit stops v
  // long before it could overflow.
  auto number = [&](uint32_t& v) {
    while (i < f.size()) {
      if (f[i] == '#') {
        while (i < f.size() && f[i] != '\n') ++i;
      } else if (f[i] == ' ' || f[i] == '\t' || f[i] == '\r' || f[i] == '\n') {
        ++i;
      } else {
        break;
      }
    }
    if (i >= f.size() || f[i] < '0' || f[i] > '9') return false;
    v = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
      v = v * 10 + static_cast<uint32_t>(f[i] - '0');
      if (v > 65535) return false;
      ++i;
    }
    return true;
  };
  uint32_t w = 0, h = 0, maxval = 0;
  if (f.size() < 2 || f[0] != 'P' || f[1] != '5' || !number(w) || !number(h) || !number(maxval) || w == 0 ||
      h == 0 || maxval == 0) {
    set_error(error, "not a binary PGM (P5) file");
    return false;
  }
  // Exactly one byte separates the header from the samples. Skipping more could eat a first sample
  // that happens to look like a blank.
  ++i;
  const size_t sample = maxval > 255 ? 2 : 1;
  const size_t count = static_cast<size_t>(w) * h;
  // The first test guards the subtraction, which would wrap if the step above went past the end.
  // Bytes after the picture are ignored.
  if (i > f.size() || f.size() - i < count * sample) {
    set_error(error, "PGM file is shorter than its picture");
    return false;
  }
  depth.resize(count);
  for (size_t k = 0; k < count; ++k) {
    // Two-byte samples have the high byte first. Values are not scaled by maxval, so a one-byte
    // sample of 200 is depth 200.
    depth[k] = sample == 2 ? static_cast<uint16_t>((f[i + 2 * k] << 8) | f[i + 2 * k + 1]) : f[i + k];
  }
  width = w;
  height = h;
  return true;
}

bool zbufmake_write_file(const std::string& path, const std::vector<uint16_t>& depth, uint32_t width,
                         uint32_t height, uint32_t cellHeight, std::string* error) {
  std::vector<uint8_t> out;
  // Encoding comes before the open, so a refused picture leaves an existing file as it was.
  if (!zbufmake_encode(depth, width, height, cellHeight, out, error)) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    set_error(error, "cannot create the output file");
    return false;
  }
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) set_error(error, "cannot write the output file");
  return ok;
}
