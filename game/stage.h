// A stage: one map scene with its background, depth map, cell grid, events
// and objects. Only what sprites ask of it is here yet (the view, the depth
// scale and the depth mode); loading, the cells and the pointer come with the
// stage's own module, which keeps these members and names.
#pragma once
#include <cstdint>

class CStage {
 public:
  virtual ~CStage() {}

  // Screen position of map x 0 and of the map's top row: a sprite at whole
  // map pixel (X, Y) shows at (X - GetViewX(), map height - Y - 1 - GetViewY()).
  int32_t GetViewX() const;
  int32_t GetViewY() const;
  // The 16.16 depth scale at map row y (whole pixels), 0 when negative.
  int32_t GetScaleAt(int32_t y) const;
  int32_t GetMapHeight() const { return m_mapHeight; }
  int32_t GetDepthMode() const { return m_depthMode; }

  int32_t m_mapWidth = 0;
  int32_t m_mapHeight = 0;
  int32_t m_viewRect[4] = {0, 0, 640, 390};  // x, y, width, height on the screen
  int32_t m_viewOffsetX = 0;
  int32_t m_viewOffsetY = 0;
  // The background's scroll position (column and picture row of the view's
  // top-left corner).
  int32_t m_scrollX = 0;
  int32_t m_scrollY = 0;
  int32_t m_topScale = 0x10000;     // at map y = map height
  int32_t m_bottomScale = 0x10000;  // at map y = 0
  int32_t m_brightness = 32;
  int32_t m_depthMode = 0;          // ZMode; 0 leaves it to the "Mask" setting
};

// The world's current stage, null when none is loaded.
CStage* GetCurrentMap();
void SetCurrentMap(CStage* stage);
