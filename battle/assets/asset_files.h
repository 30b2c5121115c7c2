// What the battle's image readers share: the extension rule, the luminance
// weights, the two header layouts and the turn of bottom-up rows into
// top-down pixel records (alpha, red, green, blue).
#pragma once
#include <cstdint>

namespace battle_assets {

// Warnings, printed through gfx_print_error (Big5).
// "警告: 無法開啟貼圖檔 %s!\n"
extern const char kNoTexture[];
// "警告: 無法開啟貼圖 %s 的透明度檔 %s!\n"
extern const char kNoTextureAlpha[];
// "警告: 無法開啟影像檔 %s!\n"
extern const char kNoPicture[];
// "警告: 無法開啟影像 %s 的透明度檔案 %s!\n"
extern const char kNoPictureAlpha[];
// "警告: 無法開啟模型檔 %s!\n"
extern const char kNoModel[];

// A name for the warnings: a missing one prints as empty.
inline const char* shown(const char* name) { return name ? name : ""; }

// True when the last part of the path has the extension ".BMP" in any
// letter case; every other name (no extension included) is a TGA.
bool is_bmp_name(const char* name);

// trunc(0.54 R + 0.35 G + 0.11 B): single-precision weights summed in
// double precision, so white gives 255 and grey 128 gives 128.
uint8_t luminance(uint8_t r, uint8_t g, uint8_t b);

constexpr int32_t kBmpHeaderSize = 54;
constexpr int32_t kTgaHeaderSize = 18;

// Where an image's pixels lie after its header: rows of stride bytes, the
// bottom row first; bytes per pixel 3 for a BMP, the TGA's own for a TGA.
struct ImageLayout {
  int32_t width = 0, height = 0;
  int32_t bytesPerPixel = 0;
  int32_t stride = 0;
  int32_t dataSize = 0;
};

// Reads a header from the start of an open file and checks it: a zero or
// negative size, more than maxPixels pixels, more than maxData bytes of
// pixels, or a file shorter than its header says is refused (false).
bool read_bmp_layout(int32_t file, int64_t maxPixels, int64_t maxData, ImageLayout* out);
bool read_tga_layout(int32_t file, int64_t maxPixels, int64_t maxData, ImageLayout* out);

// An open file (plain or archive member) that closes itself; a null name
// opens nothing.
struct OpenFile {
  explicit OpenFile(const char* name);
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  bool ok() const { return handle >= 0; }
  int32_t handle;
};

// Reads exactly count bytes; false when the file ends first.
bool read_exact(int32_t file, uint8_t* buffer, int32_t count);

// Turns the rows into records. 3-byte pixels get alpha 255, or with
// darkAlpha colour 0 and alpha 255 - luminance; 4-byte pixels keep their
// alpha byte. Pixels of any other size leave the records as they were.
void convert_pixels(const uint8_t* data, const ImageLayout& layout, bool darkAlpha,
                    uint8_t* records);

// Sets each record's alpha to the luminance of the matching pixel of a
// transparency image laid out the same way (3 or 4 bytes a pixel).
void luminance_to_alpha(const uint8_t* data, const ImageLayout& layout, uint8_t* records);

}  // namespace battle_assets
