// How the map-object kinds draw: type 5 scaled without depth test, the flat
// kinds unscaled on fixed layers, and the aircraft with its ground shadow.
#include <algorithm>

#include "engine/draw/dlist.h"
#include "engine/draw_api/draw.h"
#include "game/map_object_kinds.h"
#include "game/route.h"
#include "game/stage.h"

namespace {
// Screen-side values for one draw, worked out afresh by place and thrown away afterwards, so
// nothing here outlives a scroll or a brightness change.
struct Placement {
  int32_t x, y;    // screen position, z raised
  int32_t layer;   // 2100 - (y >> 3)
  int32_t depth;   // the stage's depth scale at the row
  int32_t sx, sy;  // scales
  int32_t alpha;   // the translucency
};

// Sprite positions are 16.16 fixed point, so >> 16 gives whole pixels. Map y grows upward and
// screen y downward, hence the flip: with map height 480, y 100, z 20 and the view at 0, p.y is
// 480 - 100 - 1 - 20 = 359. The stage must not be null; the callers check that first.
Placement place(const CSprite& s, const CStage& st) {
  Placement p;
  p.x = (s.m_x >> 16) - st.GetViewX();
  p.y = st.GetMapHeight() - (s.m_y >> 16) - 1 - (st.GetViewY() + (s.m_z >> 16));
  p.layer = SpriteLayerForY(s.m_y);
  p.depth = st.GetScaleAt(s.m_y >> 16);
  // Each factor gives up 8 fraction bits so that the product is 16.16 again: scale 0x10000 at
  // depth 0x18000 gives 0x100 * 0x180 = 0x18000. The 64-bit product keeps large scales from
  // overflowing before the cast.
  p.sx = static_cast<int32_t>(static_cast<int64_t>(s.m_scaleX >> 8) * (p.depth >> 8));
  p.sy = static_cast<int32_t>(static_cast<int64_t>(s.m_scaleY >> 8) * (p.depth >> 8));
  // Brightness 16 leaves the translucency as it is (16 * 2 * 16 / 32 = 16); brightness 8 halves
  // it.
  p.alpha = s.m_alpha * 2 * st.m_brightness / 32;
  return p;
}
}  // namespace

void CDepthlessMapObject::Draw() {
  ShapeRecord* shape = CurrentShape();
  if (!shape || (m_flags & SPR_HIDDEN) || !m_stage) return;
  const Placement p = place(*this, *m_stage);
  const uint32_t f = m_flags;
  // Set only after the early return, and put back to 0 at the end, so that the group setting does
  // not leak into later draws. A new return in between would have to restore it too.
  draw_set_stencil_groups(1);
  if (f & (SPR_ADDITIVE | SPR_SUBTRACTIVE)) {
    // Without SPR_SHADED the blend keeps the default level. When both blend flags are set,
    // additive wins.
    if (f & SPR_SHADED) dlist_set_shade_level(p.alpha);
    if (f & SPR_ADDITIVE)
      draw_shape_add_scaled(p.x, p.y, shape, p.layer, p.sx, p.sy);
    else
      draw_shape_sub_scaled(p.x, p.y, shape, p.layer, p.sx, p.sy);
    dlist_set_shade_level(-1);
  } else if (f & SPR_ALPHA_MAP) {
    draw_shape_alpha_map_scaled(p.x, p.y, shape, p.layer, p.sx, p.sy, static_cast<uint16_t>(m_tintColour));
  } else if (f & SPR_HIGHLIGHTED) {
    // Four copies in the highlight colour, each one pixel off, form a rim around the shape. The
    // level is reset before the shape itself goes out at its true place, so only the rim takes the
    // highlight strength.
    dlist_set_shade_level(std::min(m_highlightStrength, 32));
    const uint16_t c = static_cast<uint16_t>(m_highlightColour);
    draw_shape_fill_scaled(p.x + 1, p.y, shape, p.layer, p.sx, p.sy, c);
    draw_shape_fill_scaled(p.x, p.y - 1, shape, p.layer, p.sx, p.sy, c);
    draw_shape_fill_scaled(p.x - 1, p.y, shape, p.layer, p.sx, p.sy, c);
    draw_shape_fill_scaled(p.x, p.y + 1, shape, p.layer, p.sx, p.sy, c);
    dlist_set_shade_level(-1);
    draw_shape_scaled(p.x, p.y, shape, p.layer, p.sx, p.sy);
  } else if (f & SPR_SHADED) {
    draw_shape_alpha_scaled(p.x, p.y, shape, p.layer, p.sx, p.sy, p.alpha);
  } else if (f & SPR_DISPLACED) {
    draw_shape_displace_shifted_scaled(p.x, p.y, shape, p.layer, p.sx, p.sy, m_displacement & 0xFFFF,
                                       m_displacement >> 16);
  } else {
    dlist_set_shade_level(2 * m_stage->m_brightness);
    draw_shape_scaled(p.x, p.y, shape, p.layer, p.sx, p.sy);
    // A route class with bit 0 set gets two faint offset copies once the depth scale reaches 1.125
    // (0x12000). The level grows in even steps up to 8: depth 0x14000 gives 0x2000 / 2048 = 4, and
    // 0x12800 gives 1, rounded down to 0.
    if (m_route && (m_route->m_class & 1) && p.depth >= 0x12000) {
      const int32_t level = std::min(8, ((p.depth - 0x12000) / 2048) & ~1);
      draw_shape_alpha_scaled(p.x + 1, p.y + 1, shape, p.layer, p.sx, p.sy, level);
      draw_shape_alpha_scaled(p.x - 1, p.y - 1, shape, p.layer, p.sx, p.sy, level);
    }
    dlist_set_shade_level(-1);
  }
  draw_set_stencil_groups(0);
}

// Picks one drawing mode by the first matching flag, so the order of the tests is the priority.
// The stage's brightness plays no part: m_alpha goes in as it is. Shape and hidden flag are not
// checked here; the Draw methods below do that before calling.
void DrawFlat(CSprite& s, int32_t x, int32_t y, int32_t layer) {
  ShapeRecord* shape = s.CurrentShape();
  const uint32_t f = s.m_flags;
  if (f & (SPR_ADDITIVE | SPR_SUBTRACTIVE)) {
    if (f & SPR_SHADED) dlist_set_shade_level(s.m_alpha);
    if (f & SPR_ADDITIVE)
      draw_shape_add(x, y, shape, layer);
    else
      draw_shape_sub(x, y, shape, layer);
    dlist_set_shade_level(-1);
  } else if (f & SPR_SHADED) {
    draw_shape_alpha(x, y, shape, layer, s.m_alpha);
  } else if (f & SPR_TINTED) {
    draw_shape_tinted(x, y, shape, layer, static_cast<uint16_t>(s.m_tintColour));
  } else if (f & SPR_ALPHA_MAP) {
    draw_shape_alpha_map(x, y, shape, 0, static_cast<uint16_t>(s.m_tintColour));
  } else if (f & SPR_HIGHLIGHTED) {
    draw_shape(x, y, shape, layer);
    draw_shape_outline(x, y, shape, layer, static_cast<uint16_t>(s.m_highlightColour));
  } else if (f & SPR_DISPLACED) {
    draw_shape_displace_shifted(x, y, shape, layer, s.m_displacement & 0xFFFF, s.m_displacement >> 16);
  } else {
    draw_shape(x, y, shape, layer);
  }
}

void CFlatMapObject::Draw() {
  if (!CurrentShape() || (m_flags & SPR_HIDDEN) || !m_stage) return;
  const Placement p = place(*this, *m_stage);
  draw_set_stencil_mask(1);
  DrawFlat(*this, p.x, p.y, 2100);
  draw_set_stencil_mask(0);
}

void CFlatSprite::Draw() {
  if (!CurrentShape() || (m_flags & SPR_HIDDEN) || !m_stage) return;
  const Placement p = place(*this, *m_stage);
  // Only the sorted type takes its layer from the row; other types using this class stay on layer
  // 2100.
  DrawFlat(*this, p.x, p.y, m_type == KIND_FLAT_SORTED ? p.layer : 2100);
}

void CAircraftObject::Draw() {
  ShapeRecord* shape = CurrentShape();
  if (!shape || (m_flags & SPR_HIDDEN) || !m_stage) return;
  CMapObject::Draw();
  // The shadow on the ground below, whatever the height.
  const CStage& st = *m_stage;
  const int32_t x = (m_x >> 16) - st.GetViewX();
  // The height m_z is left out on purpose of the row: as the aircraft climbs, its picture moves up
  // the screen while the shadow stays put.
  const int32_t y = st.GetMapHeight() - (m_y >> 16) - 1 - st.GetViewY();
  const int64_t depth = st.GetScaleAt(m_y >> 16) >> 8;
  // The shadow is the current shape at 80 percent size: full scale gives 0x100 * 0x100 * 8 / 10 =
  // 52428. The arithmetic stays in 64 bits until the final cast.
  const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(m_scaleX >> 8) * depth * 8 / 10);
  const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(m_scaleY >> 8) * depth * 8 / 10);
  draw_shape_wash_scaled(x, y, shape, 2, sx, sy, 8452);
}
