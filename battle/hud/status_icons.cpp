// The status icons every unit draws above its model: screen-space quads of
// the 3D pass, a still row for up to three statuses and a strip scrolling
// through a window for more.
#include <cmath>

#include "battle/core/battle.h"
#include "battle/core/battle_camera.h"
#include "battle/units/battle_unit.h"
#include "gfx3d/matrix.h"
#include "gfx3d/renderer.h"
#include "gfx3d/scene_node.h"

namespace {
constexpr int32_t kIconSize = 24;

// Truncation toward zero that stays defined for values no int holds (an
// anchor just in front of the eye projects far off the screen).
int32_t truncate_to_int(float v) {
  if (!(v > -1e9f)) return -1000000000;
  if (!(v < 1e9f)) return 1000000000;
  return static_cast<int32_t>(v);
}

void draw_icon(CRenderer* renderer, int32_t texture, int32_t x, int32_t top, float depth,
               uint8_t alpha) {
  const float left = static_cast<float>(x), right = static_cast<float>(x + kIconSize);
  const float t = static_cast<float>(top), bottom = static_cast<float>(top + kIconSize);
  renderer->Disable(STATE_ADDITIVE);
  renderer->Begin(PRIM_QUADS);
  renderer->BindTexture(texture);
  renderer->Color(255, 255, 255, alpha);
  renderer->TexCoord2(0, 0);
  renderer->Vertex3(left, t, depth);
  renderer->TexCoord2(0, 1);
  renderer->Vertex3(left, bottom, depth);
  renderer->TexCoord2(1, 1);
  renderer->Vertex3(right, bottom, depth);
  renderer->TexCoord2(1, 0);
  renderer->Vertex3(right, t, depth);
  renderer->End();
}
}  // namespace

void CBattleUnit::Draw() {
  if (m_node && m_node->m_hidden) return;
  CBattle* battle = m_battle;
  if (!battle || !battle->m_renderer || !battle->m_camera || !battle->m_camera->m_projection) return;
  CBattleCamera* camera = battle->m_camera;

  // A fallen enemy shows no death icon: it is about to leave the field.
  const int32_t firstKind = IsEnemy() ? 1 : 0;
  const uint32_t status = GetStatus();
  int32_t n = 0;
  for (int32_t k = firstKind; k < kStatusKinds; ++k)
    if (status & (1u << k)) ++n;
  if (n == 0) return;

  const float anchor[3] = {m_x, m_boundsMax[1] + 10, m_z};
  float view[3];
  camera->m_projection->m_view.TransformPoint(anchor, view);
  // Anchors more than 50 units behind the eye are culled with their units;
  // those between there and the eye would divide by a depth of zero or less
  // and mirror through it, so only anchors in front of the eye show icons.
  if (!(view[2] > 0)) return;
  const float ex = camera->m_horizontal, ey = camera->m_vertical;
  const int32_t sx = truncate_to_int(view[0] * 320 / (view[2] * ex) + 320);
  const int32_t t = truncate_to_int(view[1] * 240 / (view[2] * ey) - 240);
  const int32_t top = -12 - t;

  // The picture of kind k for this moment: each stays for 8 updates.
  auto texture_of = [&](int32_t k, int32_t* handle) {
    const int32_t count = battle->m_statusTextureCounts[k];
    if (!battle->m_statusTextures[k] || count <= 0) return false;
    const int32_t frame = m_frameCounter >= 0 ? m_frameCounter / 8 : 0;
    *handle = battle->m_statusTextures[k][frame % count];
    return true;
  };

  if (n <= 3) {
    int32_t x = sx - 12 * n;
    for (int32_t k = firstKind; k < kStatusKinds; ++k) {
      if (!(status & (1u << k))) continue;
      int32_t handle;
      if (texture_of(k, &handle)) draw_icon(battle->m_renderer, handle, x, top, view[2], 255);
      x += kIconSize;
    }
    return;
  }

  // More than three: the strip moves one pixel left every second update and
  // shows through a window three icons wide, fading in at the right end and
  // out at the left.
  const int32_t left = sx - 48, right = sx + 24;
  const int32_t crowded = m_crowdedUpdates >= 0 ? m_crowdedUpdates : 0;
  int32_t x = sx - 24 - (crowded / 2) % (kIconSize * n);
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (int32_t k = firstKind; k < kStatusKinds; ++k) {
      if (!(status & (1u << k))) continue;
      if (left < x && x < right) {
        float alpha = 1;
        if (x < left + kIconSize) alpha = 1 - static_cast<float>(left + kIconSize - x) / kIconSize;
        else if (x > right - kIconSize) alpha = 1 - static_cast<float>(x - right + kIconSize) / kIconSize;
        int32_t handle;
        if (texture_of(k, &handle))
          draw_icon(battle->m_renderer, handle, x, top, view[2], static_cast<uint8_t>(alpha * 255));
      }
      x += kIconSize;
    }
  }
}
