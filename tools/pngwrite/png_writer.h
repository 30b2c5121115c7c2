// A small PNG writer for pictures of the game's screen: 8-bit RGB, one
// zlib stream, no filtering (the pictures are few and small).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pngwrite {

// 5:6:5 pixels, `width` a row, widened to 8 bits a channel.
std::string encode_rgb565(const std::vector<uint16_t>& pixels, int width, int height);
bool write_rgb565(const std::string& path, const std::vector<uint16_t>& pixels, int width, int height);

}  // namespace pngwrite
