// ZBUF depth maps written from a 16-bit depth picture and a cell height.
//
// Layout (little-endian): a 64-byte header ("ZBUF", map width, map height,
// cell height, an unused word, table columns, cell rows, cell-table offset,
// run-data offset, 28 zero bytes), the cell table (one u32 file offset per
// one-pixel-wide, cell-high strip, column-major: entry x * cellRows + r), then
// the run lists of the strips, {u16 count, u16 depth} pairs from the strip's
// top row down.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zbuf {
constexpr uint32_t kHeaderSize = 64;
// Header field offsets.
constexpr uint32_t kTag = 0, kWidth = 4, kHeight = 8, kCellHeight = 12, kUnused = 16, kColumns = 20,
                   kCellRows = 24, kTableOffset = 28, kRunOffset = 32;
}  // namespace zbuf

// depth holds width x height values, top row first. The height must be a
// multiple of the cell height, a power of two up to 32768. False with a
// reason in *error (when given) on bad arguments.
bool zbufmake_encode(const std::vector<uint16_t>& depth, uint32_t width, uint32_t height, uint32_t cellHeight,
                     std::vector<uint8_t>& out, std::string* error = nullptr);

// Reads a binary PGM (P5) with 16-bit samples (maxval above 255, big-endian
// as the format has them) or 8-bit ones.
bool zbufmake_read_pgm(const std::vector<uint8_t>& file, std::vector<uint16_t>& depth, uint32_t& width,
                       uint32_t& height, std::string* error = nullptr);

bool zbufmake_write_file(const std::string& path, const std::vector<uint16_t>& depth, uint32_t width,
                         uint32_t height, uint32_t cellHeight, std::string* error = nullptr);
