// Map objects: how they queue themselves into the display list, scaled by
// the depth scale of their row and depth-tested against the stage.
#include <algorithm>

#include "engine/draw/dlist.h"
#include "engine/draw_api/draw.h"
#include "engine/shape/shape.h"
#include "game/game_window.h"
#include "game/map_object.h"
#include "game/route.h"
#include "game/stage.h"

namespace {

ShapeRecord* ShadowShape() {
  static ShapeRecord* shadow = nullptr;
  // Looked up again while missing: shapes may arrive after the first draw.
  if (!shadow) shadow = shape_load_global("\\char\\Shadow");
  return shadow;
}

}  // namespace

void CMapObject::Draw() {
  ShapeRecord* shape = CurrentShape();
  if (!shape || (m_flags & SPR_HIDDEN) || !m_stage) return;
  const CStage& st = *m_stage;
  const int32_t x = (m_x >> 16) - st.GetViewX();
  const int32_t y = st.GetMapHeight() - (m_y >> 16) - 1 - (st.GetViewY() + (m_z >> 16));
  const int32_t layer = std::clamp(2100 - ((m_y >> 16) >> 3), 0, kSpriteTopLayer);
  const int32_t depth = st.GetScaleAt(m_y >> 16);
  const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(m_scaleX >> 8) * (depth >> 8));
  const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(m_scaleY >> 8) * (depth >> 8));
  int32_t mode = st.GetDepthMode();
  if (mode == 0 && g_gameWnd) mode = g_gameWnd->GetMask();
  const int32_t dv = m_y >> 16;
  const int32_t alpha = m_alpha * 2 * st.m_brightness / 32;
  const uint32_t f = m_flags;
  draw_set_stencil_groups(1);
  if (f & (SPR_ADDITIVE | SPR_SUBTRACTIVE)) {
    if (f & SPR_SHADED) dlist_set_shade_level(alpha);
    if (f & SPR_ADDITIVE)
      draw_shape_add_depth_scaled(x, y, shape, layer, sx, sy, mode, dv);
    else
      draw_shape_sub_depth_scaled(x, y, shape, layer, sx, sy, mode, dv);
    dlist_set_shade_level(-1);
  } else if (f & SPR_ALPHA_MAP) {
    draw_shape_alpha_map_scaled(x, y, shape, layer, sx, sy, static_cast<uint16_t>(m_tintColour));
  } else if (f & SPR_HIGHLIGHTED) {
    dlist_set_shade_level(std::min(m_highlightStrength, 32));
    const uint16_t c = static_cast<uint16_t>(m_highlightColour);
    draw_shape_fill_depth_scaled(x + 1, y, shape, layer, sx, sy, c, mode, dv);
    draw_shape_fill_depth_scaled(x, y - 1, shape, layer, sx, sy, c, mode, dv);
    draw_shape_fill_depth_scaled(x - 1, y, shape, layer, sx, sy, c, mode, dv);
    draw_shape_fill_depth_scaled(x, y + 1, shape, layer, sx, sy, c, mode, dv);
    dlist_set_shade_level(-1);
    draw_shape_depth_scaled(x, y, shape, layer, sx, sy, mode, dv);
  } else if (f & SPR_SHADED) {
    draw_shape_alpha_depth_scaled(x, y, shape, layer, sx, sy, alpha, mode, dv);
  } else if (f & SPR_DISPLACED) {
    draw_shape_displace_shifted_scaled(x, y, shape, layer, sx, sy, m_displacement & 0xFFFF, m_displacement >> 16);
  } else {
    dlist_set_shade_level(2 * st.m_brightness);
    draw_shape_depth_scaled(x, y, shape, layer, sx, sy, mode, dv);
    if (m_route && (m_route->m_class & 1) && depth >= 0x12000) {
      const int32_t level = std::min(8, ((depth - 0x12000) / 2048) & ~1);
      draw_shape_alpha_depth_scaled(x + 1, y + 1, shape, layer, sx, sy, level, mode, dv);
      draw_shape_alpha_depth_scaled(x - 1, y - 1, shape, layer, sx, sy, level, mode, dv);
    }
    dlist_set_shade_level(-1);
    if (f & SPR_SHADOW) {
      if (ShapeRecord* shadow = ShadowShape()) {
        dlist_set_shade_level(alpha);
        const int32_t shx = static_cast<int32_t>(static_cast<int64_t>(sx) * 13 / 10);
        const int32_t shy = static_cast<int32_t>(static_cast<int64_t>(sy) * 13 / 10);
        draw_shape_sub_depth_scaled(x, y, shadow, 3, shx, shy, mode, dv);
        dlist_set_shade_level(-1);
      }
    }
  }
  draw_set_stencil_groups(0);
}
