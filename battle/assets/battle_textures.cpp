// Texture files: 24-bit BMP and 24- or 32-bit TGA images, with opacity from
// the image's own brightness or from a second, grey transparency file.
#include "battle/assets/asset_files.h"
#include "battle/assets/battle_assets.h"
#include "engine/files/pak.h"
#include "gfx3d/graphics_library.h"
#include "gfx3d/renderer.h"
#include "gfx3d/scene_manager.h"

using namespace battle_assets;

namespace {
// The bit of the load flags that asks for opacity. The model reader's mode 5 has it, its mode 1
// does not.
constexpr uint32_t kAlphaFlag = 4;

// Only the second-unit bit of the flags reaches the format. Opacity comes from the argument,
// because the BMP pair reader decides it by the file name and not by the flags.
uint32_t texture_format(uint32_t flags, bool alpha) {
  return (flags & TEX_SECOND_UNIT) | (alpha ? TEX_ALPHA : TEX_OPAQUE);
}
}  // namespace

// Uploads whatever the last conversion left in the shared pixel buffer, so it must follow
// convert_pixels with the same size. The readers' limit of 65,536 pixels at 4 bytes each, 262,144
// in all, is exactly that buffer. The new texture stays bound.
int32_t CBattleAssets::UploadTexture(int32_t width, int32_t height, uint32_t format) {
  if (!m_renderer) return -1;
  int32_t handle = -1;
  m_renderer->GenTextures(1, &handle);
  // Callers test for -1 alone, so a handle of 0 is turned into -1 too.
  if (handle <= 0) return -1;
  m_renderer->BindTexture(handle);
  m_renderer->TexImage(0, width, height, format, m_pixelBuffer.data());
  return handle;
}

int32_t CBattleAssets::LoadBmpTexture(const char* file, uint32_t flags) {
  ImageLayout l;
  {
    OpenFile f(file);
    // The two limits guard different buffers: the pixel count keeps the records inside
    // m_pixelBuffer, the byte count keeps this read inside m_fileBuffer.
    if (!f.ok() || !read_bmp_layout(f.handle, kTexturePixels, kFileBufferSize, &l) ||
        !read_exact(f.handle, m_fileBuffer.data(), l.dataSize))
      return -1;
  }
  const bool alpha = (flags & kAlphaFlag) != 0;
  // With the alpha bit set the image turns black and its darkness becomes opacity: white gets
  // alpha 0, grey 128 gets 127.
  convert_pixels(m_fileBuffer.data(), l, alpha, m_pixelBuffer.data());
  return UploadTexture(l.width, l.height, texture_format(flags, alpha));
}

int32_t CBattleAssets::LoadTgaTexture(const char* file, uint32_t flags) {
  ImageLayout l;
  {
    OpenFile f(file);
    if (!f.ok() || !read_tga_layout(f.handle, kTexturePixels, kFileBufferSize, &l) ||
        !read_exact(f.handle, m_fileBuffer.data(), l.dataSize))
      return -1;
  }
  const bool alpha = (flags & kAlphaFlag) != 0;
  convert_pixels(m_fileBuffer.data(), l, alpha, m_pixelBuffer.data());
  return UploadTexture(l.width, l.height, texture_format(flags, alpha));
}

// A non-null alphaFile alone switches opacity on here; the alpha bit in flags is not looked at.
int32_t CBattleAssets::LoadBmpTextureWithAlpha(const char* file, const char* alphaFile,
                                               uint32_t flags) {
  ImageLayout l;
  {
    OpenFile f(file);
    if (!f.ok() || !read_bmp_layout(f.handle, kTexturePixels, kFileBufferSize, &l) ||
        !read_exact(f.handle, m_fileBuffer.data(), l.dataSize))
      return -1;
  }
  // Must run before the transparency image is read, which overwrites the same file buffer. The
  // alpha of 255 set here remains if that read fails.
  convert_pixels(m_fileBuffer.data(), l, false, m_pixelBuffer.data());
  const bool named = alphaFile != nullptr;
  if (named) {
    // The transparency image is taken to have the colour image's size: its
    // header is passed over and the same number of bytes read after it.
    OpenFile f(alphaFile);
    uint8_t header[kBmpHeaderSize];
    if (f.ok() && read_exact(f.handle, header, kBmpHeaderSize) &&
        read_exact(f.handle, m_fileBuffer.data(), l.dataSize))
      luminance_to_alpha(m_fileBuffer.data(), l, m_pixelBuffer.data());
    else
      gfx_print_error(kNoTextureAlpha, shown(file), shown(alphaFile));
  }
  // A named but missing transparency file still gives a texture with alpha.
  return UploadTexture(l.width, l.height, texture_format(flags, named));
}

// Unlike the BMP reader, this goes by the alpha bit: without it alphaFile is never opened, and
// with it a null name brings the warning.
int32_t CBattleAssets::LoadTgaTextureWithAlpha(const char* file, const char* alphaFile,
                                               uint32_t flags) {
  ImageLayout l;
  {
    OpenFile f(file);
    if (!f.ok() || !read_tga_layout(f.handle, kTexturePixels, kFileBufferSize, &l) ||
        !read_exact(f.handle, m_fileBuffer.data(), l.dataSize))
      return -1;
  }
  convert_pixels(m_fileBuffer.data(), l, false, m_pixelBuffer.data());
  const bool alpha = (flags & kAlphaFlag) != 0;
  if (alpha) {
    OpenFile f(alphaFile);
    uint8_t header[kTgaHeaderSize];
    bool read = f.ok() && read_exact(f.handle, header, kTgaHeaderSize);
    if (read) {
      // The transparency data has the colour image's size in its own pixel
      // size; other sizes than 3 and 4 bytes leave the alpha as it was.
      ImageLayout t = l;
      // Byte 16 of a TGA header holds the bits per pixel: 24 gives 3 bytes, 32 gives 4.
      t.bytesPerPixel = header[16] >> 3;
      t.stride = l.width * t.bytesPerPixel;
      if (t.bytesPerPixel == 3 || t.bytesPerPixel == 4) {
        t.dataSize = t.stride * l.height;
        read = t.dataSize <= kFileBufferSize && read_exact(f.handle, m_fileBuffer.data(), t.dataSize);
        if (read) luminance_to_alpha(m_fileBuffer.data(), t, m_pixelBuffer.data());
      }
    }
    // An unsupported pixel size leaves read true, so only a missing or short file is reported.
    if (!read) gfx_print_error(kNoTextureAlpha, shown(file), shown(alphaFile));
  }
  return UploadTexture(l.width, l.height, texture_format(flags, alpha));
}

int32_t CBattleAssets::LoadTexture(const char* file, uint32_t flags) {
  const int32_t handle = is_bmp_name(file) ? LoadBmpTexture(file, flags) : LoadTgaTexture(file, flags);
  // A failed upload also ends as -1, so this warning does not always mean a missing file.
  if (handle == -1) gfx_print_error(kNoTexture, shown(file));
  return handle;
}

int32_t CBattleAssets::LoadTextureWithAlpha(const char* file, const char* alphaFile,
                                            uint32_t flags) {
  const int32_t handle = is_bmp_name(file) ? LoadBmpTextureWithAlpha(file, alphaFile, flags)
                                           : LoadTgaTextureWithAlpha(file, alphaFile, flags);
  if (handle == -1) gfx_print_error(kNoTexture, shown(file));
  return handle;
}

void CBattleAssets::LoadMaterialTexture(const char* file, uint32_t flags, int32_t material) {
  const int32_t handle = LoadTexture(file, flags);
  if (handle == -1 || !m_sceneManager) return;
  // The flags serve twice, as load flags and as the material's texture mode. The -1 stands where
  // the model reader passes a second texture.
  if (CMaterial* m = m_sceneManager->GetMaterial(material)) m->SetTextures(flags, handle, -1);
}

void CBattleAssets::LoadMaterialTextureWithAlpha(const char* file, const char* alphaFile,
                                                 uint32_t flags, int32_t material) {
  const int32_t handle = LoadTextureWithAlpha(file, alphaFile, flags);
  if (handle == -1 || !m_sceneManager) return;
  if (CMaterial* m = m_sceneManager->GetMaterial(material)) m->SetTextures(flags, handle, -1);
}
