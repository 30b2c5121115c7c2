// Map objects: how they queue themselves into the display list, scaled by
// the depth scale of their row and depth-tested against the stage.
#include <algorithm>

#include "engine/draw/dlist.h"
#include "engine/draw_api/draw.h"
#include "engine/shape/shape.h"
#include "game/game_settings.h"
#include "game/map_object.h"
#include "game/route.h"
#include "game/sprite.h"
#include "game/stage.h"

namespace {

// One shape shared by all objects, kept for the rest of the run once it is found.
ShapeRecord* ShadowShape() {
  static ShapeRecord* shadow = nullptr;
  // Looked up again while missing: shapes may arrive after the first draw.
  if (!shadow) shadow = shape_load_global("\\char\\Shadow");
  return shadow;
}

}  // namespace

// Needs a stage; Draw checks for one before calling.
CMapObject::DrawPlace CMapObject::GetDrawPlace() const {
  const CStage& st = *m_stage;
  DrawPlace p;
  p.x = (m_x >> 16) - st.GetViewX();
  p.y = st.GetMapHeight() - (m_y >> 16) - 1 - (st.GetViewY() + (m_z >> 16));
  p.layer = SpriteLayerForY(m_y);
  p.depth = st.GetScaleAt(m_y >> 16);
  // Each 16.16 factor drops 8 bits so that the product is 16.16 again: 0x10000 times 0x10000
  // becomes 256 * 256 = 0x10000.
  p.sx = static_cast<int32_t>(static_cast<int64_t>(m_scaleX >> 8) * (p.depth >> 8));
  p.sy = static_cast<int32_t>(static_cast<int64_t>(m_scaleY >> 8) * (p.depth >> 8));
  p.mode = st.GetDepthMode();
  if (p.mode == 0)
    if (const CGameSettings* settings = GetGameSettings()) p.mode = settings->GetMask();
  p.dv = m_y >> 16;
  return p;
}

// The order of the tests is the priority: the first matching kind is drawn and the flags below it
// have no effect.
CMapObject::FlaggedDraw CMapObject::DrawFlagged(ShapeRecord* shape, const DrawPlace& p, int32_t alpha) const {
  const uint32_t f = m_flags;
  if (f & (SPR_ADDITIVE | SPR_SUBTRACTIVE)) {
    if (f & SPR_SHADED) dlist_set_shade_level(alpha);
    if (f & SPR_ADDITIVE)
      draw_shape_add_depth_scaled(p.x, p.y, shape, p.layer, p.sx, p.sy, p.mode, p.dv);
    else
      draw_shape_sub_depth_scaled(p.x, p.y, shape, p.layer, p.sx, p.sy, p.mode, p.dv);
    // The shade level is shared by whatever is queued next, so each path that sets it puts it back
    // to -1.
    dlist_set_shade_level(-1);
    return FlaggedDraw::kUnshadowed;
  }
  if (f & SPR_ALPHA_MAP) {
    draw_shape_alpha_map_scaled(p.x, p.y, shape, p.layer, p.sx, p.sy, static_cast<uint16_t>(m_tintColour));
    return FlaggedDraw::kUnshadowed;
  }
  if (f & SPR_HIGHLIGHTED) {
    dlist_set_shade_level(std::min(m_highlightStrength, 32));
    const uint16_t c = static_cast<uint16_t>(m_highlightColour);
    // Four filled copies, each one pixel off, form the outline. The shape itself is queued last so
    // that it covers their middle.
    draw_shape_fill_depth_scaled(p.x + 1, p.y, shape, p.layer, p.sx, p.sy, c, p.mode, p.dv);
    draw_shape_fill_depth_scaled(p.x, p.y - 1, shape, p.layer, p.sx, p.sy, c, p.mode, p.dv);
    draw_shape_fill_depth_scaled(p.x - 1, p.y, shape, p.layer, p.sx, p.sy, c, p.mode, p.dv);
    draw_shape_fill_depth_scaled(p.x, p.y + 1, shape, p.layer, p.sx, p.sy, c, p.mode, p.dv);
    dlist_set_shade_level(-1);
    draw_shape_depth_scaled(p.x, p.y, shape, p.layer, p.sx, p.sy, p.mode, p.dv);
    return FlaggedDraw::kShadowed;
  }
  if (f & SPR_SHADED) {
    draw_shape_alpha_depth_scaled(p.x, p.y, shape, p.layer, p.sx, p.sy, alpha, p.mode, p.dv);
    return FlaggedDraw::kShadowed;
  }
  if (f & SPR_DISPLACED) {
    // Two 16-bit values packed into one: 0x00030005 passes 5 and then 3.
    draw_shape_displace_shifted_scaled(p.x, p.y, shape, p.layer, p.sx, p.sy, m_displacement & 0xFFFF,
                                       m_displacement >> 16);
    return FlaggedDraw::kUnshadowed;
  }
  return FlaggedDraw::kPlain;
}

void CMapObject::DrawShadow(const DrawPlace& p, int32_t level) {
  ShapeRecord* shadow = ShadowShape();
  if (!shadow) return;
  dlist_set_shade_level(level);
  // The multiplication is done in 64 bits because a large scale times 13 would not fit in 32. A
  // scale of 0x10000 gives 85196.
  const int32_t shx = static_cast<int32_t>(static_cast<int64_t>(p.sx) * 13 / 10);
  const int32_t shy = static_cast<int32_t>(static_cast<int64_t>(p.sy) * 13 / 10);
  draw_shape_sub_depth_scaled(p.x, p.y, shadow, 3, shx, shy, p.mode, p.dv);
  dlist_set_shade_level(-1);
}

void CMapObject::Draw() {
  ShapeRecord* shape = CurrentShape();
  if (!shape || (m_flags & SPR_HIDDEN) || !m_stage) return;
  const CStage& st = *m_stage;
  const DrawPlace p = GetDrawPlace();
  // A brightness of 16 leaves the alpha as it is: 10 * 2 * 16 / 32 = 10.
  const int32_t alpha = m_alpha * 2 * st.m_brightness / 32;
  // Switched off again at the end, so no return may be added between the two calls.
  draw_set_stencil_groups(1);
  if (DrawFlagged(shape, p, alpha) == FlaggedDraw::kPlain) {
    dlist_set_shade_level(2 * st.m_brightness);
    draw_shape_depth_scaled(p.x, p.y, shape, p.layer, p.sx, p.sy, p.mode, p.dv);
    if (m_route && (m_route->m_class & 1) && p.depth >= 0x12000) {
      // The level rises in steps of 2 up to 8 as the object gets larger: a depth of 0x13800 gives
      // 0x1800 / 2048 = 3, made even as 2, and 0x16000 or more gives 8.
      const int32_t level = std::min(8, ((p.depth - 0x12000) / 2048) & ~1);
      draw_shape_alpha_depth_scaled(p.x + 1, p.y + 1, shape, p.layer, p.sx, p.sy, level, p.mode, p.dv);
      draw_shape_alpha_depth_scaled(p.x - 1, p.y - 1, shape, p.layer, p.sx, p.sy, level, p.mode, p.dv);
    }
    dlist_set_shade_level(-1);
    // Only a plain draw gets its shadow here; the flagged kinds end without one.
    if (m_flags & SPR_SHADOW) DrawShadow(p, alpha);
  }
  draw_set_stencil_groups(0);
}
