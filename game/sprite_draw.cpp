// How each kind of sprite queues itself into the display list.
#include <algorithm>

#include "engine/draw/dlist.h"
#include "engine/draw_api/draw.h"
#include "engine/screen/screen.h"
#include "game/game_settings.h"
#include "game/sprite.h"
#include "game/sprite_list.h"
#include "game/stage.h"

namespace {

struct MapPlace {
  int32_t x, y, layer, depth, mode;
};

// Screen position, layer, depth value and depth mode of a sprite on the map.
bool PlaceOnMap(const CSprite& s, MapPlace* p) {
  const CStage* stage = s.m_stage;
  // A sprite with no stage has no view to be placed in, so it is not drawn. Callers rely on this
  // refusal and use m_stage without a further test once it has passed.
  if (!stage) return false;
  // Positions are 16.16 fixed point, so the shift keeps the whole pixels.
  p->x = (s.m_x >> 16) - stage->GetViewX();
  // Map rows count up from the bottom and screen rows count down from the top; the 1 puts map row
  // 0 on the last picture row. With map height 600, y 100, height z 20 and view y 200 the result
  // is 600 - 100 - 1 - 220 = 279. The depth below leaves z out, so a raised sprite still sorts by
  // the row it stands on.
  p->y = stage->GetMapHeight() - (s.m_y >> 16) - 1 - (stage->GetViewY() + (s.m_z >> 16));
  p->layer = SpriteLayerForY(s.m_y);
  p->depth = s.m_y >> 16;
  p->mode = stage->GetDepthMode();
  // Mode 0 means the stage leaves the choice to the player's setting. Without a settings object
  // the mode stays 0.
  if (p->mode == 0)
    if (const CGameSettings* settings = GetGameSettings()) p->mode = settings->GetMask();
  return true;
}

// Two values share one field: 0x00030010 gives mask 0x10 and shift 3.
uint32_t DisplaceMask(const CSprite& s) { return s.m_displacement & 0xFFFF; }
uint32_t DisplaceShift(const CSprite& s) { return s.m_displacement >> 16; }
uint16_t Colour(int32_t c) { return static_cast<uint16_t>(c); }

}  // namespace

// The first matching flag decides the whole look, so the order of the tests is a priority: a
// sprite both highlighted and shaded is outlined and its alpha is ignored. Only the last branch
// scales the picture by its map row.
void CSprite::Draw() {
  ShapeRecord* shape = CurrentShape();
  MapPlace p;
  if (!shape || (m_flags & SPR_HIDDEN) || !PlaceOnMap(*this, &p)) return;
  if (m_flags & (SPR_ADDITIVE | SPR_SUBTRACTIVE)) {
    // The shade level is set by a call of its own instead of being passed with the shape. It
    // therefore has to come before the shape and be put back to -1 after it, or it would carry
    // over to later shapes.
    if (m_flags & SPR_SHADED) dlist_set_shade_level(m_alpha);
    if (m_flags & SPR_ADDITIVE)
      draw_shape_add_depth(p.x, p.y, shape, p.layer, p.mode, p.depth);
    else
      draw_shape_sub_depth(p.x, p.y, shape, p.layer, p.mode, p.depth);
    dlist_set_shade_level(-1);
  } else if (m_flags & SPR_ALPHA_MAP) {
    draw_shape_alpha_map(p.x, p.y, shape, p.layer, Colour(m_tintColour));
  } else if (m_flags & SPR_HIGHLIGHTED) {
    // The picture is queued first and the outline second, at the same place and layer. Only the
    // outline gets the highlight strength.
    draw_shape_depth(p.x, p.y, shape, p.layer, p.mode, p.depth);
    // Strengths above 32 are cut to 32: 40 becomes 32, while 20 stays as it is.
    dlist_set_shade_level(std::min(m_highlightStrength, 32));
    draw_shape_outline(p.x, p.y, shape, p.layer, Colour(m_highlightColour));
    dlist_set_shade_level(-1);
  } else if (m_flags & SPR_SHADED) {
    draw_shape_alpha_depth(p.x, p.y, shape, p.layer, m_alpha, p.mode, p.depth);
  } else if (m_flags & SPR_DISPLACED) {
    draw_shape_displace_shifted(p.x, p.y, shape, p.layer, DisplaceMask(*this), DisplaceShift(*this));
  } else {
    // The scale comes from the row the sprite stands on and serves both axes, so the proportions
    // hold; 0x10000 is full size.
    int32_t scale = m_stage->GetScaleAt(m_y >> 16);
    draw_shape_depth_scaled(p.x, p.y, shape, p.layer, scale, scale, p.mode, p.depth);
  }
}

namespace {

// The ground kinds share one rule table: type 7 is depth-tested in mode 2 in
// layer 2, type 8 is not depth-tested and lies in layer 1.
void DrawGround(const CSprite& s, bool depth) {
  ShapeRecord* shape = s.CurrentShape();
  // Only the position and the depth are used from here. The layer and mode that PlaceOnMap works
  // out are replaced by the fixed ones below.
  MapPlace p;
  if (!shape || (s.m_flags & SPR_HIDDEN) || !PlaceOnMap(s, &p)) return;
  const int32_t layer = depth ? 2 : 1;
  const int32_t mode = 2;
  const uint32_t f = s.m_flags;
  // The priority differs from CSprite::Draw: shading is tested before the highlight, so a sprite
  // with both flags is drawn with its alpha and gets no outline.
  if (f & SPR_ADDITIVE) {
    if (f & SPR_SHADED) dlist_set_shade_level(s.m_alpha);
    if (depth)
      draw_shape_add_depth(p.x, p.y, shape, layer, mode, p.depth);
    else
      draw_shape_add(p.x, p.y, shape, layer);
    dlist_set_shade_level(-1);
  } else if (f & SPR_SUBTRACTIVE) {
    if (depth)
      draw_shape_sub_depth(p.x, p.y, shape, layer, mode, p.depth);
    else
      draw_shape_sub(p.x, p.y, shape, layer);
  } else if (f & SPR_SHADED) {
    if (depth)
      draw_shape_alpha_depth(p.x, p.y, shape, layer, s.m_alpha, mode, p.depth);
    else
      draw_shape_alpha(p.x, p.y, shape, layer, s.m_alpha);
  } else if (f & SPR_TINTED) {
    if (depth)
      draw_shape_tinted_depth(p.x, p.y, shape, layer, Colour(s.m_tintColour), mode, p.depth);
    else
      draw_shape_tinted(p.x, p.y, shape, layer, Colour(s.m_tintColour));
  } else if (f & SPR_ALPHA_MAP) {
    // The alpha map goes to layer 0 without a depth test for both kinds.
    draw_shape_alpha_map(p.x, p.y, shape, 0, Colour(s.m_tintColour));
  } else if (f & SPR_HIGHLIGHTED) {
    if (depth)
      draw_shape_depth(p.x, p.y, shape, layer, mode, p.depth);
    else
      draw_shape(p.x, p.y, shape, layer);
    // No shade level is set here, so m_highlightStrength has no effect on ground kinds.
    draw_shape_outline(p.x, p.y, shape, layer, Colour(s.m_highlightColour));
  } else if (f & SPR_DISPLACED) {
    if (depth)
      draw_shape_displace_shifted_depth(p.x, p.y, shape, layer, DisplaceMask(s), DisplaceShift(s), mode,
                                        p.depth);
    else
      draw_shape_displace_shifted(p.x, p.y, shape, 2, DisplaceMask(s), DisplaceShift(s));
  } else if (depth) {
    draw_shape_depth(p.x, p.y, shape, layer, mode, p.depth);
  } else {
    draw_shape(p.x, p.y, shape, layer);
  }
}

// Screen pictures: additive, subtractive, shaded or plain, at their scale.
void DrawScreenShape(const CSprite& s, ShapeRecord* shape, int32_t x, int32_t y, int32_t layer) {
  // Additive wins over subtractive, and either one ignores m_alpha; it counts only when neither
  // flag is set.
  if (s.m_flags & SPR_ADDITIVE)
    draw_shape_add_scaled(x, y, shape, layer, s.m_scaleX, s.m_scaleY);
  else if (s.m_flags & SPR_SUBTRACTIVE)
    draw_shape_sub_scaled(x, y, shape, layer, s.m_scaleX, s.m_scaleY);
  else if (s.m_flags & SPR_SHADED)
    draw_shape_alpha_scaled(x, y, shape, layer, s.m_scaleX, s.m_scaleY, s.m_alpha);
  else
    draw_shape_scaled(x, y, shape, layer, s.m_scaleX, s.m_scaleY);
}

}  // namespace

void CGroundSprite::Draw() { DrawGround(*this, true); }
void CUnderlaySprite::Draw() { DrawGround(*this, false); }

// The size is the sprite's own, not the stage's scale for the row. The layer is fixed at 1, but
// the depth mode still follows the stage or the setting. Of the effects only shading is honoured.
void CScaledGroundSprite::Draw() {
  ShapeRecord* shape = CurrentShape();
  MapPlace p;
  if (!shape || (m_flags & SPR_HIDDEN) || !PlaceOnMap(*this, &p)) return;
  if (m_flags & SPR_SHADED)
    draw_shape_alpha_depth_scaled(p.x, p.y, shape, 1, m_scaleX, m_scaleY, m_alpha, p.mode, p.depth);
  else
    draw_shape_depth_scaled(p.x, p.y, shape, 1, m_scaleX, m_scaleY, p.mode, p.depth);
}

void CScreenFixedSprite::Draw() {
  ShapeRecord* shape = CurrentShape();
  if (!shape || (m_flags & SPR_HIDDEN)) return;
  // Here y counts up from the bottom of a 480-row screen and z lifts the picture further: y 100
  // and z 20 give row 360. No stage is needed, as the view plays no part.
  DrawScreenShape(*this, shape, m_x >> 16, 480 - (m_z >> 16) - (m_y >> 16), 2100);
}

// The caller's whole-pixel position and layer replace the stored ones, which stay unchanged.
void CScreenSprite::DrawAt(int32_t x, int32_t y, int32_t layer) {
  ShapeRecord* shape = CurrentShape();
  if (!shape || (m_flags & SPR_HIDDEN)) return;
  DrawScreenShape(*this, shape, x, y, layer);
}

// Unlike CScreenFixedSprite, y is already a screen row counted from the top, and z is not used.
void CScreenSprite::Draw() { DrawAt(m_x >> 16, m_y >> 16, m_layer); }

void CClippedScreenSprite::SetClipRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  m_clip[0] = x;
  m_clip[1] = y;
  m_clip[2] = width;
  m_clip[3] = height;
}

void CClippedScreenSprite::Draw() {
  // An empty rectangle shows nothing, so the clip stack is left alone.
  if (m_clip[2] == 0 || m_clip[3] == 0) return;
  // Without room on the clip stack the rectangle could not be undone.
  if (!screen_push_clip()) return;
  // The push comes first so that the pop brings back the earlier clip and this rectangle affects
  // only this sprite.
  screen_set_clip(m_clip[0], m_clip[1], m_clip[2], m_clip[3]);
  CScreenSprite::Draw();
  screen_pop_clip();
}

int32_t CScreenSprite::Update(const InputRecord*) {
  if (StepEffect(GetUISpriteList(), true)) return 0;  // removed: this is gone
  if (m_velX || m_velY) MoveTree(m_velX, m_velY);
  return AdvanceFrame();
}

void CScreenSprite::SetPosition(int32_t x, int32_t y) {
  // The target is turned into an offset because MoveTree moves by a distance. Subtracting as
  // unsigned makes extreme values wrap, where signed overflow would be undefined: 0x7FFFFFFF minus
  // -1 gives 0x80000000.
  int32_t dx = static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(m_x));
  int32_t dy = static_cast<int32_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(m_y));
  MoveTree(dx, dy);
}
