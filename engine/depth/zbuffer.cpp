#include "engine/depth/zbuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/files/pak.h"

namespace {

// Lines recorded with the errors of this module.
constexpr int32_t kLineOpen = 87;
constexpr int32_t kLineHeader = 96;
constexpr int32_t kLineRead = 105;
constexpr int32_t kLineCellTable = 112;
constexpr int32_t kLineRuns = 117;
constexpr int32_t kLineMemory = 138;

constexpr uint32_t kHeaderSize = 64;
// Depth maps match their background pictures, which JPEG limits to 65500
// pixels a side; anything larger is bad data, not a reason to allocate.
constexpr uint32_t kMaxSide = 65535;
constexpr uint32_t kMaxCellHeight = 65536;
constexpr int32_t kScreenWidth = 640;

uint32_t ld32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t ld16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Reads exactly count bytes at offset; false on any shortfall.
bool read_at(int32_t file, uint64_t offset, void* buffer, uint64_t count) {
  if (offset > 0x7FFFFFFF || count > 0x7FFFFFFF) return false;
  if (file_seek(file, static_cast<int32_t>(offset), 0) != static_cast<int32_t>(offset)) return false;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  while (done < count) {
    const int32_t got = file_read(file, out + done, static_cast<int32_t>(count - done));
    if (got <= 0) return false;
    done += static_cast<uint64_t>(got);
  }
  return true;
}

struct FileCloser {
  int32_t handle;
  ~FileCloser() {
    if (handle != -1) file_close(handle);
  }
};

}  // namespace

CZBuffer::CZBuffer(int32_t viewWidth, int32_t viewHeight)
    : m_viewWidth(viewWidth),
      m_viewHeight(viewHeight),
      m_ringStride(viewWidth),
      m_span(std::max(viewWidth, kScreenWidth)) {
  if (m_span > 0) m_zeroRow = new (std::nothrow) uint16_t[static_cast<size_t>(m_span)]();
}

CZBuffer::~CZBuffer() {
  FreeMap();
  delete[] m_ringBlock;
  delete[] m_zeroRow;
}

void CZBuffer::FreeMap() {
  delete[] m_cellTable;
  m_cellTable = nullptr;
  delete[] m_rowTable;
  m_rowTable = nullptr;
  delete[] m_runData;
  m_runData = nullptr;
  m_runBytes = 0;
  m_loaded = false;
  m_outputPlain = m_moved = false;  // a load decodes the whole view afresh
}

bool CZBuffer::Fail(int32_t code, int32_t line) {
  g_engineError.code = code;
  g_engineError.flag = 1;
  g_engineError.line = line;
  g_engineError.module = ERR_MODULE_DEPTHMAP;
  g_engineError.state = 1;
  FreeMap();
  BlankOutput();
  return false;
}

bool CZBuffer::Load(const char* name, int32_t viewX, int32_t viewY) {
  m_viewX = viewX;
  m_viewY = viewY;
  FreeMap();
  if (m_viewWidth <= 0 || m_viewHeight <= 0 || !m_zeroRow) return Fail(ERR_BAD_DATA, kLineHeader);

  FileCloser file{name ? file_open(name, 0) : -1};
  if (file.handle == -1) return Fail(ERR_FILE_OPEN, kLineOpen);

  uint8_t header[kHeaderSize];
  const int32_t fileSize = file_size(file.handle);
  if (fileSize < static_cast<int32_t>(kHeaderSize) || !read_at(file.handle, 0, header, kHeaderSize) ||
      std::memcmp(header, "ZBUF", 4) != 0) {
    return Fail(ERR_BAD_DATA, kLineHeader);
  }
  const uint32_t mapWidth = ld32(header + 4), mapHeight = ld32(header + 8), cellHeight = ld32(header + 12);
  const uint32_t columns = ld32(header + 20), cellRows = ld32(header + 24);
  const uint32_t tableOffset = ld32(header + 28), runOffset = ld32(header + 32);
  const uint64_t size = static_cast<uint64_t>(fileSize);
  // Every pixel of the map must have a strip: one table column per pixel
  // column and enough cell rows to cover the height.
  const uint64_t tableEntries = uint64_t{columns} * cellRows;
  if (mapWidth == 0 || mapHeight == 0 || mapWidth > kMaxSide || mapHeight > kMaxSide || cellHeight == 0 ||
      cellHeight > kMaxCellHeight || (cellHeight & (cellHeight - 1)) != 0 || columns < mapWidth ||
      uint64_t{cellRows} * cellHeight < mapHeight || runOffset > size || tableOffset > size ||
      tableEntries * 4 > size - tableOffset) {
    return Fail(ERR_BAD_DATA, kLineHeader);
  }

  m_mapWidth = static_cast<int32_t>(mapWidth);
  m_mapHeight = static_cast<int32_t>(mapHeight);
  m_cellHeight = static_cast<int32_t>(cellHeight);
  m_cellMask = m_cellHeight - 1;
  m_columns = static_cast<int32_t>(columns);
  m_cellRows = static_cast<int32_t>(cellRows);

  m_cellTable = new (std::nothrow) uint32_t[static_cast<size_t>(tableEntries)];
  if (!m_cellTable) return Fail(ERR_OUT_OF_MEMORY, kLineMemory);
  if (!read_at(file.handle, tableOffset, m_cellTable, tableEntries * 4)) return Fail(ERR_READ, kLineRead);
  m_runBytes = static_cast<size_t>(size - runOffset);
  m_runData = new (std::nothrow) uint8_t[std::max<size_t>(m_runBytes, 1)];
  if (!m_runData) return Fail(ERR_OUT_OF_MEMORY, kLineMemory);
  if (!read_at(file.handle, runOffset, m_runData, m_runBytes)) return Fail(ERR_READ, kLineRead);
  file_close(file.handle);
  file.handle = -1;

  // Offsets become relative to the run data; every strip the map uses must
  // start inside it and its run counts must add up to the cell height before
  // the data ends, so that decoding never leaves the buffer.
  for (uint64_t i = 0; i < tableEntries; ++i) {
    uint8_t raw[4];
    std::memcpy(raw, &m_cellTable[i], 4);
    m_cellTable[i] = ld32(raw) - runOffset;  // wraps for offsets before the runs
  }
  const uint32_t usedRows = (mapHeight + cellHeight - 1) / cellHeight;
  for (uint32_t x = 0; x < mapWidth; ++x) {
    for (uint32_t r = 0; r < usedRows; ++r) {
      size_t at = m_cellTable[static_cast<size_t>(x) * cellRows + r];
      if (at >= m_runBytes) return Fail(ERR_BAD_DATA, kLineCellTable);
      uint64_t covered = 0;
      while (covered < cellHeight) {
        if (m_runBytes - at < 4) return Fail(ERR_BAD_DATA, kLineRuns);
        covered += ld16(m_runData + at);
        at += 4;
      }
      if (covered != cellHeight) return Fail(ERR_BAD_DATA, kLineRuns);
    }
  }

  // The ring and the row table.
  const int64_t rowCount = (int64_t{m_mapWidth} - 1) / m_viewWidth + m_mapHeight + 1;
  m_rowCount = static_cast<int32_t>(rowCount);
  m_rowTable = new (std::nothrow) uint16_t*[static_cast<size_t>(rowCount)]();
  if (!m_rowTable) return Fail(ERR_OUT_OF_MEMORY, kLineMemory);
  const size_t need = static_cast<size_t>(rowCount) * static_cast<size_t>(m_ringStride);
  const size_t margin = static_cast<size_t>(m_span);
  if (!m_ringBlock || m_ringCapacity < need) {
    BlankOutput();  // nothing may keep pointing into the old ring
    delete[] m_ringBlock;
    m_ring = nullptr;
    m_ringCapacity = 0;
    m_ringBlock = new (std::nothrow) uint16_t[need + 2 * margin]();
    if (!m_ringBlock) return Fail(ERR_OUT_OF_MEMORY, kLineMemory);
    m_ring = m_ringBlock + margin;
    m_ringCapacity = need;
  } else {
    // A ring kept from a larger map: clear what the old map left behind.
    std::fill(m_ringBlock, m_ringBlock + m_ringCapacity + 2 * margin, uint16_t{0});
  }
  for (int64_t i = 0; i < rowCount; ++i) {
    m_rowTable[i] = m_ring + static_cast<size_t>(i % m_viewHeight) * static_cast<size_t>(m_ringStride);
  }
  m_loaded = true;
  DecodeRect(m_viewX, int64_t{m_viewX} + m_viewWidth, m_viewY, int64_t{m_viewY} + m_viewHeight);
  return true;
}

// Decodes the map pixels of [x0, x1) x [y0, y1) that lie inside the map into
// the ring, one strip walk per column and cell row.
void CZBuffer::DecodeRect(int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, m_mapWidth);
  y1 = std::min<int64_t>(y1, m_mapHeight);
  if (x0 >= x1 || y0 >= y1) return;
  const int32_t ch = m_cellHeight;
  const int32_t firstCell = static_cast<int32_t>(y0 / ch), lastCell = static_cast<int32_t>((y1 - 1) / ch);
  for (int32_t x = static_cast<int32_t>(x0); x < x1; ++x) {
    const uint32_t* column = m_cellTable + static_cast<size_t>(x) * static_cast<size_t>(m_cellRows);
    for (int32_t r = firstCell; r <= lastCell; ++r) {
      const int32_t top = r * ch;
      const int32_t from = static_cast<int32_t>(std::max<int64_t>(y0, top)) - top;
      const int32_t to = static_cast<int32_t>(std::min<int64_t>(y1, int64_t{top} + ch)) - top;
      const uint8_t* run = m_runData + column[r];
      int32_t row = 0;  // first strip row of the current run
      while (row < to) {
        const int32_t end = row + ld16(run);
        const uint16_t depth = ld16(run + 2);
        for (int32_t i = std::max(row, from); i < std::min(end, to); ++i) m_rowTable[top + i][x] = depth;
        row = end;
        run += 4;
      }
    }
  }
}

void CZBuffer::Scroll(int32_t x, int32_t y, int32_t shiftX, int32_t shiftY) {
  const int64_t dx = int64_t{x} - m_viewX, dy = int64_t{y} - m_viewY;
  if (m_loaded) {
    const int64_t vw = m_viewWidth, vh = m_viewHeight;
    if ((dx < 0 ? -dx : dx) < vw && (dy < 0 ? -dy : dy) < vh) {
      if (dx < 0) DecodeRect(x, x - dx, y, y + vh);
      if (dx > 0) DecodeRect(x + vw - dx, x + vw, y, y + vh);
      if (dy < 0) DecodeRect(x, x + vw, y, y - dy);
      if (dy > 0) DecodeRect(x, x + vw, y + vh - dy, y + vh);
    } else {
      DecodeRect(x, x + vw, y, y + vh);
    }
  }
  m_viewX = x;
  m_viewY = y;
  if (m_loaded) {
    FillOutput(shiftX, shiftY);
  } else {
    BlankOutput();
  }
}

void CZBuffer::FillOutput(int32_t shiftX, int32_t shiftY) {
  if (!m_outputRows) return;
  const int64_t vh = m_viewHeight;
  const int64_t s = ((int64_t{shiftY} % vh) + vh) % vh;
  // A reader takes up to m_span values from a row pointer; the margins of the
  // ring keep that inside for any column from -m_span to the map width.
  const int64_t column = std::clamp<int64_t>(int64_t{m_viewX} + shiftX, -int64_t{m_span}, m_mapWidth);
  const int32_t rows = static_cast<int32_t>(std::min<int64_t>(vh, kOutputRows));
  for (int32_t k = 0; k < rows; ++k) {
    const int64_t mapRow = m_viewY + (k + s) % vh;
    m_outputRows[k] = mapRow >= 0 && mapRow < m_mapHeight ? m_rowTable[mapRow] + column : m_zeroRow;
  }
  for (int32_t k = rows; k < kOutputRows; ++k) m_outputRows[k] = m_outputRows[rows - 1];
  // Plain: screen row k shows view row k, and the screen shows map entries
  // the view decodes, so that a scroll rewrites none of the entries that
  // stay on the screen (it decodes only rows and columns entering the view).
  const bool plain = s == 0 && vh >= kOutputRows && column >= std::max<int64_t>(m_viewX, 0) &&
                     column + kScreenWidth <= std::min<int64_t>(int64_t{m_viewX} + m_viewWidth, m_mapWidth) &&
                     m_viewY >= 0 && int64_t{m_viewY} + kOutputRows <= m_mapHeight;
  const int64_t dx = column - m_outputColumn, dy = int64_t{m_viewY} - m_outputViewY;
  constexpr int64_t kFar = int64_t{1} << 24;  // farther keeps nothing anyway
  m_moved = plain && m_outputPlain && dx > -kFar && dx < kFar && dy > -kFar && dy < kFar;
  m_movedX = m_moved ? static_cast<int32_t>(dx) : 0;
  m_movedY = m_moved ? static_cast<int32_t>(dy) : 0;
  m_outputPlain = plain;
  m_outputColumn = column;
  m_outputViewY = m_viewY;
}

void CZBuffer::BlankOutput() {
  m_outputPlain = m_moved = false;
  if (!m_outputRows || !m_zeroRow) return;
  for (int32_t k = 0; k < kOutputRows; ++k) m_outputRows[k] = m_zeroRow;
}
