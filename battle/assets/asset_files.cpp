/*
 * Reads the headers of BMP and TGA pictures and turns their pixels into 4-byte records of alpha,
 * red, green and blue. A layout reader checks the header against the caller's limits and the
 * file's real size, then fills an ImageLayout. The two converters trust that layout for every
 * offset, so the data passed to them must hold all its dataSize bytes.
 */
#include "battle/assets/asset_files.h"

#include <cstring>

#include "engine/files/pak.h"

namespace battle_assets {

// "警告: 無法開啟貼圖檔 %s!\n"
const char kNoTexture[] =
    "\xC4\xB5\xA7\x69" ": \xB5\x4C\xAA\x6B\xB6\x7D\xB1\xD2\xB6\x4B\xB9\xCF\xC0\xC9" " %s!\n";
// "警告: 無法開啟貼圖 %s 的透明度檔 %s!\n"
const char kNoTextureAlpha[] =
    "\xC4\xB5\xA7\x69" ": \xB5\x4C\xAA\x6B\xB6\x7D\xB1\xD2\xB6\x4B\xB9\xCF"
    " %s \xAA\xBA\xB3\x7A\xA9\xFA\xAB\xD7\xC0\xC9" " %s!\n";
// "警告: 無法開啟影像檔 %s!\n"
const char kNoPicture[] =
    "\xC4\xB5\xA7\x69" ": \xB5\x4C\xAA\x6B\xB6\x7D\xB1\xD2\xBC\x76\xB9\xB3\xC0\xC9" " %s!\n";
// "警告: 無法開啟影像 %s 的透明度檔案 %s!\n"
const char kNoPictureAlpha[] =
    "\xC4\xB5\xA7\x69" ": \xB5\x4C\xAA\x6B\xB6\x7D\xB1\xD2\xBC\x76\xB9\xB3"
    " %s \xAA\xBA\xB3\x7A\xA9\xFA\xAB\xD7\xC0\xC9\xAE\xD7" " %s!\n";
// "警告: 無法開啟模型檔 %s!\n"
const char kNoModel[] =
    "\xC4\xB5\xA7\x69" ": \xB5\x4C\xAA\x6B\xB6\x7D\xB1\xD2\xBC\xD2\xAB\xAC\xC0\xC9" " %s!\n";

// Case is ignored. "a.b\pic.bmp" passes, but "dir.bmp\pic" fails, since the dot is sought only
// after the last separator.
bool is_bmp_name(const char* name) {
  if (!name) return false;
  // The extension belongs to the last part of the path only.
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  const char* dot = strrchr(base, '.');
  if (!dot || strlen(dot) != 4) return false;
  const char want[] = ".BMP";
  for (int i = 0; i < 4; ++i) {
    char c = dot[i];
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    if (c != want[i]) return false;
  }
  return true;
}

// The sum is cut, not rounded: pure green at 255 gives 89.25 and so 89.
uint8_t luminance(uint8_t r, uint8_t g, uint8_t b) {
  const float wr = 0.54f, wg = 0.35f, wb = 0.11f;
  const double sum = (double)wr * r + (double)wg * g + (double)wb * b;
  // The weights sum to just above 1: white gives 255.0000038.
  const int v = (int)sum;
  return (uint8_t)(v > 255 ? 255 : v);
}

namespace {
int32_t s32(const uint8_t* p) {
  uint32_t v;
  // Copied because a header field, such as the one at offset 18, need not be aligned for a 32-bit
  // read.
  memcpy(&v, p, 4);
  return (int32_t)v;
}
uint16_t u16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// A size the buffers can take; checked before the data size is worked out,
// so that it cannot overflow.
bool sized(const ImageLayout& l, int64_t maxPixels) {
  return l.width > 0 && l.height > 0 && (int64_t)l.width * l.height <= maxPixels;
}

bool fits(int32_t file, int64_t headerSize, int64_t maxData, int64_t dataSize) {
  // A file too short for its claimed size is refused here, before its pixels are read. A negative
  // file_size counts as a failure.
  if (dataSize > maxData) return false;
  const int32_t size = file_size(file);
  return size >= 0 && (int64_t)size - headerSize >= dataSize;
}
}  // namespace

// A null name or a failed open leaves a negative handle, which the destructor does not close.
OpenFile::OpenFile(const char* name) : handle(name ? file_open(name, 0) : -1) {}
OpenFile::~OpenFile() {
  if (handle >= 0) file_close(handle);
}

bool read_exact(int32_t file, uint8_t* buffer, int32_t count) {
  // A count of zero succeeds without touching the file; a negative one fails.
  if (count <= 0) return count == 0;
  return file_read(file, buffer, count) == count;
}

bool read_bmp_layout(int32_t file, int64_t maxPixels, int64_t maxData, ImageLayout* out) {
  uint8_t h[kBmpHeaderSize];
  if (!read_exact(file, h, kBmpHeaderSize)) return false;
  ImageLayout l;
  l.width = s32(h + 18);
  l.height = s32(h + 22);
  l.bytesPerPixel = 3;
  // This also refuses a negative height, which marks a BMP stored top-down; the converters expect
  // bottom-up rows.
  if (!sized(l, maxPixels)) return false;
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 and takes 16.
  const int64_t stride = ((int64_t)l.width * 3 + 3) & ~(int64_t)3;
  const int64_t data = stride * l.height;
  if (!fits(file, kBmpHeaderSize, maxData, data)) return false;
  // The data fits inside a file whose size is an int32_t, so neither cast loses anything.
  l.stride = (int32_t)stride;
  l.dataSize = (int32_t)data;
  *out = l;
  return true;
}

bool read_tga_layout(int32_t file, int64_t maxPixels, int64_t maxData, ImageLayout* out) {
  uint8_t h[kTgaHeaderSize];
  if (!read_exact(file, h, kTgaHeaderSize)) return false;
  ImageLayout l;
  l.width = u16(h + 12);
  l.height = u16(h + 14);
  l.bytesPerPixel = h[16] >> 3;
  if (!sized(l, maxPixels)) return false;
  // TGA rows have no padding: a width of 5 at 4 bytes a pixel takes 20.
  const int64_t stride = (int64_t)l.width * l.bytesPerPixel;
  const int64_t data = stride * l.height;
  if (!fits(file, kTgaHeaderSize, maxData, data)) return false;
  l.stride = (int32_t)stride;
  l.dataSize = (int32_t)data;
  *out = l;
  return true;
}

void convert_pixels(const uint8_t* data, const ImageLayout& l, bool darkAlpha, uint8_t* records) {
  const int32_t bpp = l.bytesPerPixel;
  // For another depth the records stay as they were, and the caller is not told.
  if (bpp != 3 && bpp != 4) return;
  for (int32_t row = 0; row < l.height; ++row) {
    // The rows are stored from the bottom up.
    const uint8_t* src = data + (size_t)(l.height - 1 - row) * l.stride;
    uint8_t* dst = records + (size_t)row * l.width * 4;
    for (int32_t x = 0; x < l.width; ++x, src += bpp, dst += 4) {
      const uint8_t b = src[0], g = src[1], r = src[2];
      if (bpp == 4) {
        // A picture with its own alpha keeps it, whatever darkAlpha says.
        dst[0] = src[3], dst[1] = r, dst[2] = g, dst[3] = b;
      } else if (darkAlpha) {
        // The colour becomes black and darkness becomes opacity: a white pixel gets alpha 0, a
        // black one 255.
        dst[0] = (uint8_t)(255 - luminance(r, g, b)), dst[1] = dst[2] = dst[3] = 0;
      } else {
        dst[0] = 255, dst[1] = r, dst[2] = g, dst[3] = b;
      }
    }
  }
}

// Changes only the alpha byte, so it must run after convert_pixels, which writes all four. The
// layout also measures the records, so the alpha picture must have the same width and height as
// the picture they came from.
void luminance_to_alpha(const uint8_t* data, const ImageLayout& l, uint8_t* records) {
  const int32_t bpp = l.bytesPerPixel;
  if (bpp != 3 && bpp != 4) return;
  for (int32_t row = 0; row < l.height; ++row) {
    const uint8_t* src = data + (size_t)(l.height - 1 - row) * l.stride;
    uint8_t* dst = records + (size_t)row * l.width * 4;
    for (int32_t x = 0; x < l.width; ++x, src += bpp, dst += 4) dst[0] = luminance(src[2], src[1], src[0]);
  }
}

}  // namespace battle_assets
