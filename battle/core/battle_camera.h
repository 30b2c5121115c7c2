// The battle's viewpoint: a position and three angles (half turns) from which
// it rebuilds its projection's view after every change, then tells the
// battlefield to refresh what depends on the view.
#pragma once
#include <cstdint>

class CBattle;
class CProjection;

class CBattleCamera {
 public:
  explicit CBattleCamera(CBattle* battle);
  ~CBattleCamera();
  CBattleCamera(const CBattleCamera&) = delete;
  CBattleCamera& operator=(const CBattleCamera&) = delete;

  void SetPosition(float x, float y, float z);
  void Move(float dx, float dy, float dz);
  void SetAngles(float pitch, float yaw, float roll);
  void Rotate(float dpitch, float dyaw, float droll);
  void LookAt(float x, float y, float z);
  void Orbit(float cx, float cy, float cz, float angle);

  CBattle* m_battle = nullptr;
  CProjection* m_projection = nullptr;
  float m_x = 0, m_y = 0, m_z = 0;
  float m_pitch = 0, m_yaw = 0, m_roll = 0;
  float m_horizontal = 0.96f, m_vertical = 0.72f;
  uint8_t m_locked = 0;

 private:
  void RebuildView(bool withRoll);
};
