// Scrolling backgrounds: the picture a stage is drawn over and the part of it
// that the view shows. CBackground is the layer the stage works with;
// CBitmapBackground holds one JPEG picture decoded whole into memory.
#pragma once
#include <cstdint>

#include "engine/core/error.h"

class CBackground : public CEngineObject {
 public:
  // Rows the row-pointer table holds: taller pictures are refused.
  static constexpr int32_t kMaxRows = 1024;

  // format: 0 when the display's pixels are 5:6:5, 1 for 5:5:5.
  CBackground(int32_t viewWidth, int32_t viewHeight, int32_t format, int32_t tileWidth, int32_t tileHeight);
  ~CBackground() override = default;
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  virtual bool Load(const char* pictureName, const char* secondName) = 0;
  virtual void Scroll(int32_t x, int32_t y) = 0;

  // What the stage reads to draw the view: the part starting at
  // (SourceX, SourceY) of the pixels, rows BufferRowLength pixels apart.
  const uint16_t* Pixels() const { return m_pixels; }
  int32_t BufferRowLength() const { return m_bufferRowLength; }
  int32_t ViewX() const { return m_viewX; }
  int32_t ViewY() const { return m_viewY; }
  int32_t SourceX() const { return m_sourceX; }
  int32_t SourceY() const { return m_sourceY; }
  int32_t FirstWidth() const { return m_firstWidth; }
  int32_t SecondWidth() const { return m_secondWidth; }
  int32_t FirstHeight() const { return m_firstHeight; }
  int32_t SecondHeight() const { return m_secondHeight; }
  int32_t PictureWidth() const { return m_pictureWidth; }
  int32_t PictureHeight() const { return m_pictureHeight; }
  int32_t PictureTilesAcross() const { return m_pictureTilesAcross; }
  int32_t PictureTilesDown() const { return m_pictureTilesDown; }
  int32_t PixelFormat() const { return m_pixelFormat; }
  // Start of picture row i, null outside the loaded picture.
  const uint16_t* Row(int32_t i) const { return i >= 0 && i < kMaxRows ? m_rowPointers[i] : nullptr; }

 protected:
  int32_t m_tileWidth;
  int32_t m_tileHeight;
  int32_t m_tileRowBytes;
  int32_t m_viewWidth;
  int32_t m_viewHeight;
  int32_t m_viewTilesAcross;
  int32_t m_viewTilesDown;
  int32_t m_viewRowBytes;
  int32_t m_bufferRowLength;
  int32_t m_bufferHeight;
  int32_t m_bufferTileColumns;
  int32_t m_bufferTileRows;
  int32_t m_bufferRowBytes;
  uint8_t* m_pixelAllocation = nullptr;
  uint16_t* m_pixels = nullptr;
  int32_t m_pictureWidth = 0;
  int32_t m_pictureHeight = 0;
  int32_t m_pictureTilesAcross = 0;
  int32_t m_pictureTilesDown = 0;
  int32_t m_viewX = 0;
  int32_t m_viewY = 0;
  int32_t m_sourceX = 0;
  int32_t m_sourceY = 0;
  int32_t m_firstWidth = 0;
  int32_t m_secondWidth = 0;
  int32_t m_firstHeight = 0;
  int32_t m_secondHeight = 0;
  uint16_t* m_rowPointers[kMaxRows] = {};
  int32_t m_pixelFormat;
};

class CBitmapBackground : public CBackground {
 public:
  using CBackground::CBackground;
  ~CBitmapBackground() override;

  // Reads the JPEG picture through the file layer and decodes it whole. The
  // second name (the stage's tile table) is not used. False with the error
  // recorded (module 1); the object then holds no picture.
  bool Load(const char* pictureName, const char* secondName) override;
  // Clamps (x, y) so that the view stays inside the picture.
  void Scroll(int32_t x, int32_t y) override;

 private:
  void FreePicture();
  bool Fail(int32_t code, int32_t line, uint8_t* fileData);
};
