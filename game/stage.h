// A stage: one map scene with its scrolling picture, depth map, grid of
// cells, event lists, placed objects, script module and music, described by
// one section of "setting\stage.ini". The world owns the current one.
//
// Sources by concern: stage_load.cpp (the setting keys, loading, restoring,
// unloading, the save block), stage_files.cpp (the .MAP and OBJS readers),
// stage_cells.cpp (cell queries, occupancy, markers, keyed objects,
// gateways) and stage_view.cpp (view, scrolling, depth scale, pointer, draw).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/error.h"
#include "game/event_list.h"
#include "game/save_file.h"

class CBackground;
class CZBuffer;

// One cell in memory: the file's four bytes and two spare ones.
struct StageCell {
  uint8_t level;   // 0-127 walkable height; bit 7 impassable
  uint8_t region;  // event list id, 0 for none
  uint8_t marker;  // marker code, 0 for none
  uint8_t flags;   // bit 0 closed to the strict mode, bits 3-6 battle areas, bit 7 occupied
  uint16_t spare;
};
static_assert(sizeof(StageCell) == 6, "a cell is a 6-byte record");

enum : uint8_t {
  CELL_IMPASSABLE = 0x80,  // level byte
  CELL_STRICT_CLOSED = 0x01,
  CELL_BATTLE4 = 0x08,
  CELL_BATTLE1 = 0x10,
  CELL_BATTLE2 = 0x20,
  CELL_BATTLE3 = 0x40,
  CELL_OCCUPIED = 0x80,  // flag byte
};

struct StageMarker {
  uint32_t code;
  uint16_t column;
  uint16_t y;  // cell row counted from the bottom
};
struct StageObjectEntry {
  uint32_t key;
  uint32_t handle;
};
struct StageGateway {
  int32_t stage;
  int32_t arrivalKey;
};

// The setting file and the lines and name its failures are recorded with.
extern const char kStageIniPath[];
extern const char kStageSourceFile[];

class CStage : public CEngineObject, public CSaveable {
 public:
  static constexpr int32_t kDepthRows = 480;
  static constexpr int32_t kMaxBodyCells = 8;  // a footprint mask holds 8 x 8 cells

  CStage();
  ~CStage() override;
  CStage(const CStage&) = delete;
  CStage& operator=(const CStage&) = delete;

  // ---- loading (stage_load.cpp) --------------------------------------------
  // Loads stage n for play; enterHook 1 runs "stageEnterStage". False with the
  // error recorded.
  bool Load(int32_t n, int32_t enterHook);
  // Loads stage n for a saved game: no Script or Object keys, no entry script
  // and no default events; module becomes the stage's script module.
  bool Restore(int32_t n, int32_t module);
  void Unload();
  void RunDefaultEvents();
  // The stage block of a save: 16 zero bytes, then the object list.
  bool Save(CSaveFile& file) override;
  bool LoadSaved(CSaveFile& file);
  bool Load(CSaveFile& file) override { return LoadSaved(file); }

  // ---- the two data files (stage_files.cpp) ---------------------------------
  bool ReadMap(const char* path);
  bool ReadMapEvents(const char* path);
  bool ReadObjects(const char* path);

  // ---- view (stage_view.cpp) ------------------------------------------------
  void SetViewRect(int32_t x, int32_t y, int32_t width, int32_t height);
  void ScrollTo(int32_t x, int32_t y);
  // Screen position of map x 0 and of the map's top row: a sprite at whole
  // map pixel (X, Y) shows at (X - GetViewX(), map height - Y - 1 - GetViewY()).
  int32_t GetViewX() const;
  int32_t GetViewY() const;
  void PushViewClip() const;
  void Draw();
  bool IsNearView(int32_t x, int32_t y) const;  // 16.16
  // The 16.16 depth scale at map row y (whole pixels), 0 when negative.
  int32_t GetScaleAt(int32_t y) const;
  float GetSpeedX() const { return m_speedX; }
  float GetSpeedY() const { return m_speedY; }
  float GetSpeedFactor(int32_t facing) const;
  void PointerEvent(int32_t px, int32_t py, bool clicked);
  int32_t GetCursorKind() const { return m_cursorKind; }
  CEventList* GetEventList(int32_t id) const;
  int32_t QueryStub(int32_t, int32_t, int32_t) const { return 0; }

  // ---- cells (stage_cells.cpp) ---------------------------------------------
  int32_t GetCellIndex(int32_t x, int32_t y) const;
  static int32_t GetDirectionCode(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  bool CanStandAt(int32_t cx, int32_t cy, int32_t mode, int32_t size) const;
  bool CanStandAtScaled(int32_t cx, int32_t cy, int32_t mode, int32_t halfWidth) const;
  bool IsStepBlocked(int32_t cx, int32_t cy, int32_t tx, int32_t ty, int32_t size) const;
  bool IsStepBlockedScaled(int32_t cx, int32_t cy, int32_t tx, int32_t ty, int32_t halfWidth) const;
  bool CanStep(int32_t cx, int32_t cy, int32_t tx, int32_t ty, int32_t mode, int32_t size) const;
  bool CanStepScaled(int32_t cx, int32_t cy, int32_t tx, int32_t ty, int32_t mode, int32_t halfWidth) const;
  bool FindFreeSpot(int32_t& x, int32_t& y, int32_t mode, int32_t size, int32_t radius) const;
  int32_t FindRegionAt(int32_t cx, int32_t cy, int32_t size) const;
  // Bodies wider than 8 cells are refused (their cells do not fit the mask):
  // nothing is marked and the mask is left empty.
  void MarkOccupied(int32_t cx, int32_t cy, int32_t size, uint64_t& mask);
  void UnmarkOccupied(int32_t cx, int32_t cy, int32_t size, uint64_t mask);
  void SetOccupancyMarking(bool on);
  bool GetOccupancyMarking() const { return m_occupancyMarking != 0; }
  int32_t GetBattleAt(int32_t cx, int32_t cy) const;
  int32_t GetTerrainCode(int32_t cx, int32_t cy) const;
  // The body size in cells of a half width at cell row cy.
  int32_t ScaledSize(int32_t cy, int32_t halfWidth) const;

  int32_t FindMarker(uint32_t code) const;
  const StageMarker* GetMarker(int32_t& index) const;
  int32_t FindObjectIndex(uint32_t key) const;
  uint32_t GetObjectHandle(int32_t& index) const;
  // Gateway n, 1 for Gateway001; null outside 1 to GetGatewayCount().
  const StageGateway* GetGateway(int32_t n) const;
  int32_t GetGatewayCount() const { return static_cast<int32_t>(m_gateways.size()); }

  // A cell by column and stored row (top row 0), null outside the grid.
  StageCell* CellAt(int32_t column, int32_t row) const {
    return column >= 0 && row >= 0 && column < m_gridWidth && row < m_gridHeight ? m_rows[row] + column : nullptr;
  }
  int32_t GetMapHeight() const { return m_mapHeight; }
  int32_t GetMapWidth() const { return m_mapWidth; }
  int32_t GetDepthMode() const { return m_depthMode; }
  int32_t GetStageNumber() const { return m_stageNumber; }
  int32_t GetScriptModule() const { return m_scriptModule; }
  bool IsLoaded() const { return m_rows != nullptr; }
  const std::vector<StageMarker>& Markers() const { return m_markers; }
  const std::vector<StageObjectEntry>& Objects() const { return m_objects; }
  CEventTable* GetEventTable() const { return m_events.get(); }
  CBackground* GetBackground() const { return m_background.get(); }
  CZBuffer* GetDepthMap() const { return m_depthMap.get(); }

  // In the order the stage keeps them.
  int32_t m_cursorKind = 0;
  uint8_t m_regionClicked = 0;
  const uint16_t* m_depthRows[kDepthRows] = {};
  int32_t m_stageNumber = 0;
  int32_t m_mapWidth = 0;
  int32_t m_mapHeight = 0;
  int32_t m_type = 0;
  int16_t m_battle[4] = {};
  char m_name[33] = {};
  char m_musicName[32] = {};
  StageCell** m_rows = nullptr;
  int32_t m_gridWidth = 0;
  int32_t m_gridHeight = 0;
  int32_t m_cellShift = 0;
  uint8_t m_occupancyMarking = 1;
  int32_t m_scriptModule = -1;
  int32_t m_viewRect[4] = {0, 0, 640, 390};  // x, y, width, height on the screen
  int32_t m_viewOffsetX = 0;
  int32_t m_viewOffsetY = 0;
  int32_t m_lastScrollX = -1;
  int32_t m_lastScrollY = -1;
  // First column, first row, last column, last row (rows from the top).
  int32_t m_searchBox[4] = {};
  int32_t m_topScale = 0x10000;     // at map y = map height
  int32_t m_bottomScale = 0x10000;  // at map y = 0
  int32_t m_viewport = 1;
  int32_t m_brightness = 32;
  int32_t m_depthMode = 0;  // ZMode; 0 leaves it to the "Mask" setting
  uint8_t m_backgroundHidden = 0;
  float m_speedX = 1.0f;
  float m_speedY = 1.0f;
  // The background's scroll position (column and picture row of the view's
  // top-left corner), kept beside it so that the view has it without one.
  int32_t m_scrollX = 0;
  int32_t m_scrollY = 0;

 private:
  friend struct StageLoadSteps;
  bool LoadCommon(int32_t n, bool forPlay, int32_t module);
  // Runs one script function at once with the stage guarded against being
  // unloaded under it; false when an unload was asked for meanwhile (it has
  // then been done).
  bool RunScript(int32_t owner, const char* name, const int32_t* args, int32_t count);
  void UnloadNow();
  void FreeCells();
  // The footprint block's first column and first stored row.
  void BlockOrigin(int32_t cx, int32_t cy, int32_t size, int32_t* col, int32_t* row) const {
    *col = cx - size / 2;
    *row = m_gridHeight - size / 2 - cy - 1;
  }
  bool InSearchBox(int32_t col, int32_t row) const {
    return col >= m_searchBox[0] && row >= m_searchBox[1] && col <= m_searchBox[2] && row <= m_searchBox[3];
  }

  std::unique_ptr<CBackground> m_background;
  std::unique_ptr<CZBuffer> m_depthMap;
  std::unique_ptr<CEventTable> m_events;
  std::vector<StageCell> m_cellStore;
  std::vector<StageCell*> m_rowTable;
  std::vector<StageMarker> m_markers;
  std::vector<StageObjectEntry> m_objects;
  std::vector<StageGateway> m_gateways;
  int32_t m_scriptDepth = 0;     // scripts the stage runs at this moment
  bool m_unloadPending = false;  // an unload asked for while one ran
  bool m_unloading = false;
  bool m_unloadedByScript = false;  // the last load was ended by its own script
};

// The world's current stage, null when none is loaded.
CStage* GetCurrentMap();
void SetCurrentMap(CStage* stage);
