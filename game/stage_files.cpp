// The stage's two data files: the .MAP file (cell grid and event block) and
// the OBJS file of the objects placed at load time.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/files/pak.h"
#include "game/sprite.h"
#include "game/sprite_list.h"
#include "game/map_object.h"
#include "game/stage.h"

namespace {

constexpr int32_t kMapHeaderSize = 64;
constexpr int32_t kObjsHeaderSize = 32;
constexpr int32_t kObjsRecordSize = 26;
constexpr int32_t kObjsShortRecordSize = 16;
constexpr int32_t kEventVersion = 0x300;
constexpr int32_t kObjsVersionLong = 0x200;

// Lines recorded with the readers' errors.
constexpr int32_t kLineEventsOpen = 781, kLineEventsBad = 789, kLineMapOpen = 814, kLineMapSize = 841,
                  kLineMapMemory = 862, kLineMapRead = 878, kLineObjsOpen = 928, kLineObjsHeader = 936,
                  kLineObjsTag = 945, kLineObjsRecord = 962;

int32_t Get32(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(v);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads exactly n bytes unless the file ends first; the count read.
int64_t ReadAll(int32_t file, void* buffer, int64_t n) {
  int64_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < n) {
    const int64_t want = std::min<int64_t>(n - done, 1 << 30);
    const int32_t got = file_read(file, out + done, static_cast<int32_t>(want));
    if (got <= 0) break;
    done += got;
  }
  return done;
}

// A walking kind placed by the object file takes the record's map flags and
// its route; a character finds its role there, which makes it one that can
// be clicked and talked to. No map-object field keeps the record's key: the
// stage's object list has it.
void TakeMapObjectRecord(CSprite* sprite, uint16_t /*key*/, uint16_t mapFlags, uint16_t route) {
  CMapObject* o = AsMapObject(sprite);
  if (!o) return;
  o->m_mapFlags |= mapFlags;
  o->SetRoute(route, true);
}

}  // namespace

bool CStage::ReadMap(const char* path) {
  const int32_t file = file_open(path, 0);
  if (file == -1) {
    Unload();
    err_set_file(1, ERR_FILE_OPEN, kLineMapOpen, kStageSourceFile);
    return false;
  }
  auto fail = [&](int32_t code, int32_t line) {
    file_close(file);
    Unload();
    err_set_file(1, code, line, kStageSourceFile);
    return false;
  };
  uint8_t header[kMapHeaderSize];
  if (ReadAll(file, header, kMapHeaderSize) != kMapHeaderSize) return fail(ERR_READ, kLineMapRead);
  const int32_t width = Get32(header + 4), height = Get32(header + 8), cellSize = Get32(header + 16);
  // A cell size of 0 or not a power of two has no shift that fits the picture.
  if (width <= 0 || height <= 0 || cellSize <= 0 || (cellSize & (cellSize - 1)))
    return fail(ERR_BAD_DATA, kLineMapSize);
  int32_t shift = 0;
  for (int32_t c = cellSize; c > 1; c >>= 1) ++shift;
  if ((static_cast<int64_t>(width) << shift) != m_mapWidth || (static_cast<int64_t>(height) << shift) != m_mapHeight)
    return fail(ERR_BAD_DATA, kLineMapSize);

  const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> bytes;
  try {
    m_cellStore.assign(cells, StageCell{});
    m_rowTable.assign(static_cast<size_t>(height), nullptr);
    bytes.resize(cells * 4);
  } catch (const std::bad_alloc&) {
    return fail(ERR_OUT_OF_MEMORY, kLineMapMemory);
  }
  for (int32_t r = 0; r < height; ++r) m_rowTable[r] = m_cellStore.data() + static_cast<size_t>(r) * width;
  if (file_seek(file, kMapHeaderSize, 0) != kMapHeaderSize ||
      ReadAll(file, bytes.data(), static_cast<int64_t>(bytes.size())) != static_cast<int64_t>(bytes.size()))
    return fail(ERR_READ, kLineMapRead);
  file_close(file);

  m_rows = m_rowTable.data();
  m_gridWidth = width;
  m_gridHeight = height;
  m_cellShift = shift;
  m_searchBox[0] = 0;
  m_searchBox[1] = 0;
  m_searchBox[2] = width - 1;
  m_searchBox[3] = height - 1;
  m_markers.clear();
  const uint8_t* p = bytes.data();
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c, p += 4) {
      StageCell& cell = m_rows[r][c];
      cell.level = p[0] == 99 ? 128 : p[0];
      cell.region = p[1];
      cell.marker = p[2];
      cell.flags = p[3];
      if (cell.marker)
        m_markers.push_back({cell.marker, static_cast<uint16_t>(c), static_cast<uint16_t>(height - 1 - r)});
    }
  }
  return true;
}

bool CStage::ReadMapEvents(const char* path) {
  const int32_t file = file_open(path, 0);
  if (file == -1) {
    Unload();
    err_set_file(1, ERR_FILE_OPEN, kLineEventsOpen, kStageSourceFile);
    return false;
  }
  // A block that does not lie inside the file, or whose counts do not fit
  // it, is bad data.
  auto bad = [&]() {
    file_close(file);
    err_set_file(1, ERR_BAD_DATA, kLineEventsBad, kStageSourceFile);
    return false;
  };
  uint8_t header[kMapHeaderSize];
  if (ReadAll(file, header, kMapHeaderSize) != kMapHeaderSize) return bad();
  if (Get32(header + 12) < kEventVersion) {
    file_close(file);
    return false;
  }
  const int64_t offset = Get32(header + 20), size = Get32(header + 24), fileSize = file_size(file);
  if (offset < 0 || size < 0 || offset + size > fileSize) return bad();
  std::vector<uint8_t> block(static_cast<size_t>(size));
  if (file_seek(file, static_cast<int32_t>(offset), 0) != offset || ReadAll(file, block.data(), size) != size)
    return bad();
  file_close(file);
  if (!m_events) m_events = std::make_unique<CEventTable>();
  if (!m_events->Deserialize(block.data(), block.size())) {
    err_set_file(1, ERR_BAD_DATA, kLineEventsBad, kStageSourceFile);
    return false;
  }
  return true;
}

bool CStage::ReadObjects(const char* path) {
  const int32_t file = file_open(path, 0);
  if (file == -1) {
    Unload();
    err_set_file(1, ERR_FILE_OPEN, kLineObjsOpen, kStageSourceFile);
    return false;
  }
  auto fail = [&](int32_t code, int32_t line) {
    file_close(file);
    Unload();
    err_set_file(1, code, line, kStageSourceFile);
    return false;
  };
  uint8_t header[kObjsHeaderSize];
  if (ReadAll(file, header, kObjsHeaderSize) != kObjsHeaderSize) return fail(ERR_READ, kLineObjsHeader);
  if (std::memcmp(header, "OBJS", 4) != 0) return fail(ERR_BAD_DATA, kLineObjsTag);
  const int32_t count = Get32(header + 4);
  const int32_t recordSize = Get32(header + 8) == kObjsVersionLong ? kObjsRecordSize : kObjsShortRecordSize;
  // Every record must be in the file before the first object is made.
  if (count < 0 || static_cast<int64_t>(count) * recordSize > file_size(file) - kObjsHeaderSize)
    return fail(ERR_BAD_DATA, kLineObjsRecord);

  CSpriteList* list = GetSpriteList();
  for (int32_t i = 0; i < count; ++i) {
    uint8_t rec[kObjsRecordSize] = {};
    if (ReadAll(file, rec, recordSize) != recordSize) return fail(ERR_BAD_DATA, kLineObjsRecord);
    const uint16_t defId = Get16(rec), y = Get16(rec + 4), direction = Get16(rec + 8), script = Get16(rec + 10),
                   key = Get16(rec + 12);
    const int16_t x = static_cast<int16_t>(Get16(rec + 2)), z = static_cast<int16_t>(Get16(rec + 6));
    // A row below the picture's bottom would place the object under the map.
    if (y >= m_mapHeight) return fail(ERR_BAD_DATA, kLineObjsRecord);
    CSprite* sprite =
        list ? list->Create(this, 0, static_cast<int32_t>(static_cast<uint32_t>(x) << 16), (m_mapHeight - 1 - y) << 16,
                            static_cast<int32_t>(static_cast<uint32_t>(z) << 16), defId)
             : nullptr;
    if (!sprite) continue;
    sprite->m_facing = static_cast<int32_t>((static_cast<uint32_t>(direction) << 21) & 0xFFFFFF);
    sprite->SetInitData(rec + 16);
    if (sprite->m_type == 2 || sprite->m_type == 13) TakeMapObjectRecord(sprite, key, Get16(rec + 18), script);
    const uint32_t handle = sprite->m_handle;
    if (script) {
      char name[24];
      std::snprintf(name, sizeof name, "object%04dInit", script);
      if (!RunScript(static_cast<int32_t>(handle), name, nullptr, 0)) {
        file_close(file);
        return false;
      }
    }
    if (key) m_objects.push_back({key, handle});
  }
  file_close(file);
  return true;
}
