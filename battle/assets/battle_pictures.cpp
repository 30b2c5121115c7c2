// Masks (32-level grey planes from a BMP) and pictures: images made into a
// memory surface, transparent by a colour key or by an alpha plane.
#include <algorithm>
#include <cstring>
#include <vector>

#include "battle/assets/asset_files.h"
#include "battle/assets/battle_assets.h"
#include "engine/files/pak.h"
#include "gfx3d/renderer.h"
#include "gfx3d/surface.h"

using namespace battle_assets;

namespace {
// A colour key word: red in bits 8-15, green 16-23, blue 24-31.
uint32_t key_word(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t)a | (uint32_t)r << 8 | (uint32_t)g << 16 | (uint32_t)b << 24;
}
}  // namespace

bool CBattleAssets::LoadMask(const char* file, uint8_t* plane, int32_t width, int32_t height) {
  if (!plane || width <= 0 || height <= 0) return false;
  ImageLayout l;
  {
    OpenFile f(file);
    if (!f.ok() || !read_bmp_layout(f.handle, INT32_MAX, kFileBufferSize, &l) ||
        !read_exact(f.handle, m_fileBuffer.data(), l.dataSize))
      return false;
  }
  // Only the part of the image that the caller's plane holds is written.
  const int32_t rows = std::min(l.height, height), columns = std::min(l.width, width);
  for (int32_t row = 0; row < rows; ++row) {
    const uint8_t* src = m_fileBuffer.data() + (size_t)(l.height - 1 - row) * l.stride;
    uint8_t* dst = plane + (size_t)row * width;
    for (int32_t x = 0; x < columns; ++x, src += 3) dst[x] = (uint8_t)(luminance(src[2], src[1], src[0]) >> 3);
  }
  return true;
}

CSurfaceRef* CBattleAssets::ReadPicture(const char* file, int32_t* width, int32_t* height,
                                        uint32_t* first) {
  ImageLayout l;
  std::vector<uint8_t> data;
  {
    OpenFile f(file);
    const bool bmp = is_bmp_name(file);
    bool ok = f.ok() && (bmp ? read_bmp_layout(f.handle, kPictureMaxPixels, INT32_MAX, &l)
                             : read_tga_layout(f.handle, kPictureMaxPixels, INT32_MAX, &l));
    if (ok) {
      data.resize((size_t)l.dataSize);
      ok = read_exact(f.handle, data.data(), l.dataSize);
    }
    if (!ok) {
      gfx_print_error(kNoPicture, shown(file));
      return nullptr;
    }
  }
  // A TGA of another pixel size leaves its records as made: black.
  std::vector<uint8_t> records((size_t)l.width * l.height * 4);
  convert_pixels(data.data(), l, false, records.data());
  CSurfaceRef* s = m_renderer ? m_renderer->CreateSurface(l.width, l.height, records.data()) : nullptr;
  if (!s) return nullptr;
  *width = l.width;
  *height = l.height;
  *first = key_word(records[0], records[1], records[2], records[3]);
  return s;
}

CSurfaceRef* CBattleAssets::LoadPicture(const char* file, int32_t keyFlag) {
  int32_t w = 0, h = 0;
  uint32_t first = 0;
  CSurfaceRef* s = ReadPicture(file, &w, &h, &first);
  if (s && keyFlag == 1) {
    s->SetColorKey(first);
    s->EnableColorKey(true);
  }
  return s;
}

CSurfaceRef* CBattleAssets::LoadPictureKeyed(const char* file, uint8_t r, uint8_t g, uint8_t b) {
  int32_t w = 0, h = 0;
  uint32_t first = 0;
  CSurfaceRef* s = ReadPicture(file, &w, &h, &first);
  if (s) {
    s->SetColorKey(key_word(255, r, g, b));
    s->EnableColorKey(true);
  }
  return s;
}

CSurfaceRef* CBattleAssets::LoadPictureWithAlpha(const char* file, const char* alphaFile) {
  int32_t w = 0, h = 0;
  uint32_t first = 0;
  CSurfaceRef* s = ReadPicture(file, &w, &h, &first);
  if (!s) return nullptr;
  // Where a smaller transparency image leaves the plane, the picture stays
  // opaque.
  std::vector<uint8_t> plane((size_t)w * h, 31);
  if (LoadMask(alphaFile, plane.data(), w, h))
    s->SetAlphaMap(plane.data());
  else
    gfx_print_error(kNoPictureAlpha, shown(file), shown(alphaFile));
  return s;
}
