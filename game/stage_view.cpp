#include "game/stage.h"

namespace {
CStage* g_currentMap = nullptr;
constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;
}  // namespace

int32_t CStage::GetViewX() const {
  return m_scrollX - m_viewOffsetX - m_viewRect[0] + (kScreenWidth - m_viewRect[2]);
}

int32_t CStage::GetViewY() const {
  return m_scrollY - m_viewOffsetY - m_viewRect[1] + (kScreenHeight - m_viewRect[3]);
}

int32_t CStage::GetScaleAt(int32_t y) const {
  if (m_mapHeight <= 0) return m_bottomScale < 0 ? 0 : m_bottomScale;
  // The product wraps at 32 bits, as the scale was always computed.
  uint32_t span = static_cast<uint32_t>(m_topScale) - static_cast<uint32_t>(m_bottomScale);
  int32_t product = static_cast<int32_t>(span * static_cast<uint32_t>(y));
  int32_t scale = static_cast<int32_t>(static_cast<uint32_t>(m_bottomScale) +
                                       static_cast<uint32_t>(product / m_mapHeight));
  return scale < 0 ? 0 : scale;
}

CStage* GetCurrentMap() { return g_currentMap; }
void SetCurrentMap(CStage* stage) { g_currentMap = stage; }
