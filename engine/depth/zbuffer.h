// The stage's depth map: one 16-bit depth per background pixel, read from a
// run-length encoded ZBUF file. The depths of the view are kept decoded in a
// ring that follows the scrolling view (only rows and columns entering the
// view are decoded), and Scroll fills the caller's 480 row pointers that the
// depth-tested draw kinds compare against.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/error.h"

class CZBuffer : public CEngineObject {
 public:
  // Rows of the output table the display list reads.
  static constexpr int32_t kOutputRows = 480;

  CZBuffer(int32_t viewWidth, int32_t viewHeight);
  ~CZBuffer() override;
  CZBuffer(const CZBuffer&) = delete;
  CZBuffer& operator=(const CZBuffer&) = delete;

  // Reads the file through the file layer and decodes the view at (x, y).
  // False with the error recorded (module 5) when it fails; the map must then
  // not be used until a Load succeeds.
  bool Load(const char* name, int32_t viewX, int32_t viewY);

  // Moves the view to (x, y) and, when an output table is set, points screen
  // row k at map row y + ((k + shiftY) mod view height), shifted right by
  // shiftX. Parts of the view beyond the map read as depth 0.
  void Scroll(int32_t x, int32_t y, int32_t shiftX, int32_t shiftY);

  // The caller's table of kOutputRows row pointers (the stage's depth rows),
  // each good for at least max(view width, 640) values.
  void SetOutputRows(const uint16_t** rows) {
    m_outputRows = rows;
    m_outputPlain = m_moved = false;
  }

  // True when the last Scroll left the output rows showing what they showed
  // before it, moved: what was at screen (x + dx, y + dy) is now at (x, y),
  // the same entries with the same values, wherever both lie on the screen.
  // So it is when both outputs show the view's own rows in order and only
  // columns the view decodes; otherwise false, and nothing of the old output
  // can be taken as kept.
  bool Moved(int32_t* dx, int32_t* dy) const {
    *dx = m_movedX;
    *dy = m_movedY;
    return m_moved;
  }

  int32_t ViewX() const { return m_viewX; }
  int32_t ViewY() const { return m_viewY; }
  int32_t MapWidth() const { return m_mapWidth; }
  int32_t MapHeight() const { return m_mapHeight; }
  int32_t CellHeight() const { return m_cellHeight; }

 private:
  void FreeMap();
  void DecodeRect(int64_t x0, int64_t x1, int64_t y0, int64_t y1);
  void FillOutput(int32_t shiftX, int32_t shiftY);
  void BlankOutput();
  bool Fail(int32_t code, int32_t line);

  int32_t m_viewX = 0;
  int32_t m_viewY = 0;
  int32_t m_mapWidth = 0;
  int32_t m_mapHeight = 0;
  int32_t m_viewWidth;
  int32_t m_viewHeight;
  int32_t m_ringStride;
  int32_t m_rowCount = 0;
  int32_t m_columns = 0;
  int32_t m_cellRows = 0;
  int32_t m_cellHeight = 0;
  int32_t m_cellMask = 0;
  // The ring sits between two margins of m_span values that nothing decodes
  // into, so that a full output row read at any clamped offset stays inside.
  uint16_t* m_ringBlock = nullptr;
  uint16_t* m_ring = nullptr;
  size_t m_ringCapacity = 0;  // values between the margins
  uint8_t* m_runData = nullptr;
  size_t m_runBytes = 0;
  uint16_t** m_rowTable = nullptr;
  uint32_t* m_cellTable = nullptr;  // offsets into the run data
  const uint16_t** m_outputRows = nullptr;
  int32_t m_span;                   // values a reader may take from one row pointer
  uint16_t* m_zeroRow = nullptr;    // m_span zero depths: rows beyond the map
  bool m_loaded = false;
  // What the last output showed, for Moved.
  bool m_outputPlain = false;
  int64_t m_outputColumn = 0;
  int32_t m_outputViewY = 0;
  bool m_moved = false;
  int32_t m_movedX = 0, m_movedY = 0;
};
