/*
 * Turns a cursor kind into an object definition, plays that definition's frames and draws the
 * current image at the mouse position. SetKind loads what the other two methods read: the frame,
 * the image, the draw flags and the steps of the bob. Update moves the frame and the offset on,
 * and Draw adds the offset to the mouse position without changing any state.
 */
#include "game/cursor.h"

#include "engine/draw_api/draw.h"
#include "engine/input/input.h"
#include "engine/objdef/objdef.h"

int32_t CCursor::DefinitionOf(int32_t kind) {
  if (kind < 0 || kind >= kCursorKinds) return -1;
  if (kind == 0) return 2275;
  if (kind == 1) return 2276;
  // Kinds from 2 up map to consecutive definitions: kind 2 gives 2285, kind 29 gives 2312.
  return 2285 + (kind - 2);
}

void CCursor::SetKind(int32_t kind) {
  // Asking again for the kind already set returns here, so repeated calls do not restart the
  // animation.
  if (kind == m_kind || DefinitionOf(kind) == -1) return;
  m_kind = kind;
  m_offsetX = m_offsetY = 0;
  m_bobCounter = 0;
  const ObjectDef* def = objdef_find(DefinitionOf(kind));
  if (!def) {
    m_first = m_frame = nullptr;
    m_image = nullptr;
    m_drawFlags = 0;
    m_stepX = m_stepY = m_positions = 0;
    m_frameTimer = 0;
    return;
  }
  m_stepX = def->spaceY >> 16;
  m_stepY = def->spaceZ >> 16;
  m_positions = def->spaceX >> 16;
  m_drawFlags = def->flags;
  m_first = m_frame = objdef_sprite_id(def, "Wait");
  m_image = m_frame ? m_frame->shape : nullptr;
  m_frameTimer = m_frame ? m_frame->duration : 0;
}

void CCursor::Update() {
  if (!m_frame) return;
  // A frame of duration 3 stays for three updates; 0 or 1 moves on at the next one.
  if (--m_frameTimer > 0) return;
  m_frame = m_frame->next ? m_frame->next : m_first;
  m_image = m_frame->shape;
  m_frameTimer = m_frame->duration;
  // The bob moves once per frame change, not once per update. The test also keeps out a single
  // position, whose period of 0 could not divide.
  if (m_positions > 2) {
    ++m_bobCounter;
    // Over the positions and back: 0, 1, ..., n - 1, n - 2, ..., 1, 0, 1, ...
    const int32_t period = 2 * m_positions - 2;
    int32_t p = static_cast<int32_t>(static_cast<uint32_t>(m_bobCounter) % static_cast<uint32_t>(period));
    // With 4 positions the period is 6, and p of 4 and 5 fold back to 2 and 1.
    if (p >= m_positions) p = 2 * m_positions - p - 2;
    m_offsetX = m_stepX * p;
    m_offsetY = m_stepY * p;
  }
}

void CCursor::Draw() {
  if (!m_visible || !m_image) return;
  int32_t x = 0, y = 0;
  input_get_mouse_pos(&x, &y);
  x += m_offsetX;
  y += m_offsetY;
  if (m_drawFlags & CURSOR_ALPHA_MAP)
    draw_shape_alpha_map(x, y, m_image, kCursorLayer, kCursorAlphaMapColour);
  else if (m_drawFlags & CURSOR_MASKED)
    draw_shape_masked(x, y, m_image, kCursorLayer, m_image);
  else
    draw_shape(x, y, m_image, kCursorLayer);
}
