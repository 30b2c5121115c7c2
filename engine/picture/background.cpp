/*
 * Holds one JPEG picture decoded whole into 16-bit pixels and tracks which part of it the view
 * shows. Load reads the file, checks the header, decodes, and puts the view at the top left
 * corner; Scroll then only moves the start position and copies no pixels. Failures in Load go
 * through Fail, which frees the picture and records the error, so the object holds either a
 * complete picture or none.
 */
#include "engine/picture/background.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "engine/files/pak.h"
#include "engine/picture/jpeg.h"

namespace {

// Lines recorded with the errors of this module.
constexpr int32_t kLineOpen = 489;
constexpr int32_t kLineRead = 496;
constexpr int32_t kLineHeader = 503;
constexpr int32_t kLineDecode = 514;
constexpr int32_t kLineMemory = 524;

int32_t divide(int32_t a, int32_t b) { return b > 0 ? a / b : 0; }

}  // namespace

// The buffer is one tile larger than the view each way: a 640-pixel view with 64-pixel tiles gives
// rows of 704 pixels, 11 columns and 1408 bytes. Load later sets m_bufferRowLength to the
// picture's width.
CBackground::CBackground(int32_t viewWidth, int32_t viewHeight, int32_t format, int32_t tileWidth,
                         int32_t tileHeight)
    : m_tileWidth(tileWidth),
      m_tileHeight(tileHeight),
      m_tileRowBytes(tileWidth * 2),
      m_viewWidth(viewWidth),
      m_viewHeight(viewHeight),
      m_viewTilesAcross(divide(viewWidth, tileWidth)),
      m_viewTilesDown(divide(viewHeight, tileHeight)),
      m_viewRowBytes(viewWidth * 2),
      m_bufferRowLength(viewWidth + tileWidth),
      m_bufferHeight(viewHeight + tileHeight),
      m_bufferTileColumns(divide(viewWidth + tileWidth, tileWidth)),
      m_bufferTileRows(divide(viewHeight + tileHeight, tileHeight)),
      m_bufferRowBytes((viewWidth + tileWidth) * 2),
      m_pixelFormat(format) {}

CBitmapBackground::~CBitmapBackground() { FreePicture(); }

void CBitmapBackground::FreePicture() {
  delete[] m_pixelAllocation;
  m_pixelAllocation = nullptr;
  m_pixels = nullptr;
  std::fill(std::begin(m_rowPointers), std::end(m_rowPointers), nullptr);
  m_pictureWidth = m_pictureHeight = 0;
  m_pictureTilesAcross = m_pictureTilesDown = 0;
  m_viewX = m_viewY = m_sourceX = m_sourceY = 0;
  m_firstWidth = m_secondWidth = m_firstHeight = m_secondHeight = 0;
}

// Takes ownership of fileData, which may be null, and gives false so that Load can return its
// result directly. An earlier picture is dropped too.
bool CBitmapBackground::Fail(int32_t code, int32_t line, uint8_t* fileData) {
  delete[] fileData;
  FreePicture();
  g_engineError.code = code;
  g_engineError.flag = 1;
  g_engineError.line = line;
  g_engineError.module = ERR_MODULE_BACKGROUND;
  g_engineError.state = 1;
  return false;
}

bool CBitmapBackground::Load(const char* pictureName, const char* /*secondName*/) {
  const int32_t file = pictureName ? file_open(pictureName, 0) : -1;
  if (file == -1) return Fail(ERR_FILE_OPEN, kLineOpen, nullptr);
  const int32_t size = file_size(file);
  // An empty file still gets one byte here and is refused later by the header check.
  uint8_t* data = size >= 0 ? new (std::nothrow) uint8_t[std::max<int32_t>(size, 1)] : nullptr;
  if (!data) {
    file_close(file);
    return Fail(size < 0 ? ERR_READ : ERR_OUT_OF_MEMORY, size < 0 ? kLineRead : kLineMemory, nullptr);
  }
  int32_t done = 0;
  while (done < size) {
    const int32_t got = file_read(file, data + done, size - done);
    if (got <= 0) break;
    done += got;
  }
  file_close(file);
  if (done != size) return Fail(ERR_READ, kLineRead, data);

  int32_t width = 0, height = 0;
  if (!jpg_open_picture(data, size, &width, &height)) return Fail(ERR_PICTURE, kLineHeader, data);
  // The row-pointer table bounds the height.
  if (width <= 0 || height <= 0 || height > kMaxRows) {
    // The decoder is still open here and must be closed by hand; jpg_decode_picture closes it
    // itself on success and on failure.
    jpg_close_picture();
    return Fail(ERR_PICTURE, kLineHeader, data);
  }

  FreePicture();
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 2 + 16;
  m_pixelAllocation = new (std::nothrow) uint8_t[bytes];
  if (!m_pixelAllocation) {
    jpg_close_picture();
    return Fail(ERR_OUT_OF_MEMORY, kLineMemory, data);
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(m_pixelAllocation);
  // Rounds up to a 16-byte boundary: an address ending in hexadecimal 8 moves on by 8, an aligned
  // one by 0. The 16 spare bytes cover this, and delete[] needs the unrounded pointer.
  m_pixels = reinterpret_cast<uint16_t*>(m_pixelAllocation + ((16 - (start & 15)) & 15));
  if (!jpg_decode_picture(m_pixels, width, m_pixelFormat)) return Fail(ERR_PICTURE, kLineDecode, data);
  // The decoder reads straight from data, so it can be freed only after decoding.
  delete[] data;

  for (int32_t i = 0; i < height; ++i) m_rowPointers[i] = m_pixels + static_cast<size_t>(i) * width;
  m_pictureWidth = width;
  m_pictureHeight = height;
  m_bufferRowLength = width;
  m_pictureTilesAcross = divide(width, m_tileWidth);
  m_pictureTilesDown = divide(height, m_tileHeight);
  m_viewX = m_viewY = m_sourceX = m_sourceY = 0;
  m_secondWidth = m_secondHeight = 0;
  // A picture smaller than the view shows only what it has.
  m_firstWidth = std::min(m_viewWidth, m_pictureWidth);
  m_firstHeight = std::min(m_viewHeight, m_pictureHeight);
  return true;
}

void CBitmapBackground::Scroll(int32_t x, int32_t y) {
  // A 1000-pixel picture in a 640-pixel view stops at 360. For a smaller picture the limit is held
  // at 0, since std::clamp needs a low bound no greater than the high one.
  const int32_t maxX = std::max(m_pictureWidth - m_viewWidth, 0);
  const int32_t maxY = std::max(m_pictureHeight - m_viewHeight, 0);
  m_viewX = m_sourceX = std::clamp(x, 0, maxX);
  m_viewY = m_sourceY = std::clamp(y, 0, maxY);
  m_firstWidth = std::min(m_viewWidth, m_pictureWidth);
  m_firstHeight = std::min(m_viewHeight, m_pictureHeight);
  m_secondWidth = m_secondHeight = 0;
}
