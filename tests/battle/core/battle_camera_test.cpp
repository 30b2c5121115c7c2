// The battle camera: aim angles and their signs, the order in which the view
// is rebuilt, orbiting, and the battlefield following every change.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "battle/core/battle_camera.h"
#include "battle/core/battlefield.h"
#include "gfx3d/matrix.h"
#include "tests/battle/battle_fixture.h"

namespace {
using battletest::BattleFixture;

struct Vec {
  double x, y, z;
};

// Right-handed rotations of a vector by an angle in half turns.
Vec rotate_x(Vec v, double a) {
  const double s = std::sin(a * M_PI), c = std::cos(a * M_PI);
  return {v.x, c * v.y - s * v.z, s * v.y + c * v.z};
}
Vec rotate_y(Vec v, double a) {
  const double s = std::sin(a * M_PI), c = std::cos(a * M_PI);
  return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
}
Vec rotate_z(Vec v, double a) {
  const double s = std::sin(a * M_PI), c = std::cos(a * M_PI);
  return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

class CameraTest : public BattleFixture {
 protected:
  CBattleCamera* Camera() { return g_battle->m_camera; }
  // A world point in the camera's view space.
  Vec View(double x, double y, double z) {
    const float in[3] = {(float)x, (float)y, (float)z};
    float out[3];
    Camera()->m_projection->m_view.TransformPoint(in, out);
    return {out[0], out[1], out[2]};
  }
  // The camera must see the point straight ahead at its distance.
  void ExpectAimedAt(double x, double y, double z) {
    const CBattleCamera* c = Camera();
    const double d = std::sqrt((x - c->m_x) * (x - c->m_x) + (y - c->m_y) * (y - c->m_y) +
                               (z - c->m_z) * (z - c->m_z));
    const Vec v = View(x, y, z);
    // The view goes through 4096-step tables: about 0.1 degree.
    const double tol = d * 0.006 + 0.01;
    EXPECT_NEAR(v.x, 0, tol);
    EXPECT_NEAR(v.y, 0, tol);
    EXPECT_NEAR(v.z, d, tol);
  }
};

TEST_F(CameraTest, LookAtGivesTheAnglesOfEachDirection) {
  struct Case {
    const char* name;
    float tx, ty, tz;
    float yaw, pitch;
  };
  // From (0, 500, 0); yaw is positive only toward +x, pitch negative upward.
  const Case cases[] = {
      {"+z", 0, 500, 100, 0.0f, 0.0f},        {"+x", 100, 500, 0, 0.5f, 0.0f},
      {"-x", -100, 500, 0, -0.5f, 0.0f},      {"-z", 0, 500, -100, -1.0f, 0.0f},
      {"up", 0, 600, 100, 0.0f, -0.25f},      {"down", 0, 400, 100, 0.0f, 0.25f},
      {"down -x", -100, 400, 0, -0.5f, 0.25f}, {"up -z", 0, 600, -100, -1.0f, -0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera()->SetPosition(0, 500, 0);
    Camera()->SetAngles(0.3f, 0.7f, 0.4f);
    Camera()->LookAt(c.tx, c.ty, c.tz);
    EXPECT_NEAR(Camera()->m_yaw, c.yaw, 1e-5);
    EXPECT_NEAR(Camera()->m_pitch, c.pitch, 1e-5);
    EXPECT_EQ(Camera()->m_roll, 0.0f);
    ExpectAimedAt(c.tx, c.ty, c.tz);
  }
}

TEST_F(CameraTest, ATargetStraightBelowOrAboveKeepsTheYaw) {
  Camera()->SetPosition(0, 500, 0);
  Camera()->SetAngles(0, 0.5f, 0);
  Camera()->LookAt(0, 0, 0);
  EXPECT_NEAR(Camera()->m_yaw, 0.5f, 1e-6);
  EXPECT_NEAR(Camera()->m_pitch, 0.5f, 1e-6);
  ExpectAimedAt(0, 0, 0);
  Camera()->LookAt(0, 900, 0);
  EXPECT_NEAR(Camera()->m_yaw, 0.5f, 1e-6);
  EXPECT_NEAR(Camera()->m_pitch, -0.5f, 1e-6);
  ExpectAimedAt(0, 900, 0);
  // Aiming at itself changes nothing but the roll.
  Camera()->SetAngles(0.2f, 0.3f, 0.4f);
  Camera()->LookAt(0, 500, 0);
  EXPECT_EQ(Camera()->m_pitch, 0.2f);
  EXPECT_EQ(Camera()->m_yaw, 0.3f);
  EXPECT_EQ(Camera()->m_roll, 0.0f);
}

TEST_F(CameraTest, TheViewUndoesRollThenYawThenPitch) {
  // The camera's own frame is roll applied last: a point at a camera-space
  // offset lands at exactly that offset in view space.
  Camera()->SetPosition(100, 200, 300);
  Camera()->SetAngles(0.2f, 0.6f, 0.3f);
  const Vec offset = {40, -70, 500};
  const Vec w = rotate_z(rotate_y(rotate_x(offset, 0.2), 0.6), 0.3);
  const Vec v = View(100 + w.x, 200 + w.y, 300 + w.z);
  EXPECT_NEAR(v.x, offset.x, 6.0);
  EXPECT_NEAR(v.y, offset.y, 6.0);
  EXPECT_NEAR(v.z, offset.z, 6.0);

  Camera()->Rotate(0.1f, -0.2f, 0.1f);
  EXPECT_NEAR(Camera()->m_pitch, 0.3f, 1e-6);
  EXPECT_NEAR(Camera()->m_yaw, 0.4f, 1e-6);
  EXPECT_NEAR(Camera()->m_roll, 0.4f, 1e-6);
  Camera()->Move(-100, 0, 50);
  EXPECT_EQ(Camera()->m_x, 0.0f);
  EXPECT_EQ(Camera()->m_z, 350.0f);
}

TEST_F(CameraTest, OrbitTurnsAboutTheVerticalLineAndAimsBack) {
  struct Case {
    float angle;
    float x, z;
  };
  // From (0, 300, 400) about (0, 100, 0).
  const Case cases[] = {{1.0f, 0, -400}, {0.5f, 400, 0}, {-0.5f, -400, 0}, {2.0f, 0, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    Camera()->SetPosition(0, 300, 400);
    Camera()->Orbit(0, 100, 0, c.angle);
    EXPECT_NEAR(Camera()->m_x, c.x, 0.05);
    EXPECT_EQ(Camera()->m_y, 300.0f);
    EXPECT_NEAR(Camera()->m_z, c.z, 0.05);
    EXPECT_EQ(Camera()->m_roll, 0.0f);
    ExpectAimedAt(0, 100, 0);
  }
}

TEST_F(CameraTest, EveryChangeRefreshesTheGroundPolygon) {
  // The battle's first camera is locked; its own operations work anyway.
  ASSERT_EQ(Camera()->m_locked, 1);
  CBattleField* field = g_battle->m_field;
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"SetPosition", [&] { Camera()->SetPosition(100, 400, 500); }},
      {"Move", [&] { Camera()->Move(0, 50, 0); }},
      {"SetAngles", [&] { Camera()->SetAngles(0.2f, 0.9f, 0.05f); }},
      {"Rotate", [&] { Camera()->Rotate(0.01f, 0.05f, 0); }},
      {"LookAt", [&] { Camera()->LookAt(0, 0, 0); }},
      {"Orbit", [&] { Camera()->Orbit(0, 0, 0, 0.25f); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    std::vector<float> before(&field->m_ground[0][0], &field->m_ground[0][0] + 21);
    change();
    ASSERT_GE(field->m_groundCount, 3);
    std::vector<float> after(&field->m_ground[0][0], &field->m_ground[0][0] + 21);
    EXPECT_NE(before, after);
    // And it is the polygon of the camera as it now stands.
    field->UpdateView();
    std::vector<float> again(&field->m_ground[0][0], &field->m_ground[0][0] + 21);
    EXPECT_EQ(after, again);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(field->m_view.m[i], Camera()->m_projection->m_view.m[i]) << i;
  }
}
}  // namespace
