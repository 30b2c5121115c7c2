#include "battle/core/battle_camera.h"

#include <cmath>

#include "battle/core/battle.h"
#include "battle/core/battlefield.h"
#include "gfx3d/matrix.h"

namespace {
// The aim and orbit arithmetic works with this value of pi and with the
// maths library's sine and cosine; only the view itself goes through the
// tables.
constexpr float kPi = 3.14159f;
constexpr float kInvPi = 0.3183098861837907f;

// acos of a cosine that rounding may have pushed a hair past +-1.
float half_turns_of(float cosine) {
  if (cosine > 1.0f) cosine = 1.0f;
  if (cosine < -1.0f) cosine = -1.0f;
  return std::acos(cosine) * kInvPi;
}
}  // namespace

CBattleCamera::CBattleCamera(CBattle* battle)
    : m_battle(battle), m_projection(new CProjection(0.96f, 0.72f, 10000.0f)) {}

CBattleCamera::~CBattleCamera() { CProjection::Release(m_projection); }

void CBattleCamera::SetPosition(float x, float y, float z) {
  m_x = x, m_y = y, m_z = z;
  RebuildView(true);
}

void CBattleCamera::Move(float dx, float dy, float dz) {
  m_x += dx, m_y += dy, m_z += dz;
  RebuildView(true);
}

void CBattleCamera::SetAngles(float pitch, float yaw, float roll) {
  m_pitch = pitch, m_yaw = yaw, m_roll = roll;
  RebuildView(true);
}

void CBattleCamera::Rotate(float dpitch, float dyaw, float droll) {
  m_pitch += dpitch, m_yaw += dyaw, m_roll += droll;
  RebuildView(true);
}

void CBattleCamera::LookAt(float x, float y, float z) {
  float h[3] = {x - m_x, 0.0f, z - m_z};
  float d[3] = {x - m_x, y - m_y, z - m_z};
  // A target straight above or below has no horizontal direction: the camera
  // keeps its yaw and only tilts, so it faces the same way as before and
  // looks straight up or down. A target at the camera itself keeps both
  // angles.
  if (h[0] != 0.0f || h[2] != 0.0f) {
    vec3_normalize(h);
    m_yaw = half_turns_of(h[2]);
    if (!(h[0] > 0.0f)) m_yaw = -m_yaw;
  }
  if (d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f) {
    vec3_normalize(d);
    const float a = m_yaw * -kPi;
    const float s = std::sin(a), c = std::cos(a);
    m_pitch = half_turns_of(c * d[2] - s * d[0]);
    if (d[1] > 0.0f) m_pitch = -m_pitch;
  }
  m_roll = 0.0f;
  RebuildView(false);
}

void CBattleCamera::Orbit(float cx, float cy, float cz, float angle) {
  const float a = angle * -kPi;
  const float s = std::sin(a), c = std::cos(a);
  const float dx = m_x - cx, dz = m_z - cz;
  m_x = dx * c - dz * s + cx;
  m_z = dz * c + dx * s + cz;
  LookAt(cx, cy, cz);
}

void CBattleCamera::RebuildView(bool withRoll) {
  m_projection->ResetView();
  m_projection->TranslateView(m_x, m_y, m_z);
  if (withRoll) m_projection->RotateView(0, 0, 1, m_roll);
  m_projection->RotateView(0, 1, 0, m_yaw);
  m_projection->RotateView(1, 0, 0, m_pitch);
  if (m_battle && m_battle->m_field) m_battle->m_field->UpdateView();
}
