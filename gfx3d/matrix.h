// The scene layer's arithmetic: table-driven sine and cosine of angles in
// half turns (1.0 = 180 degrees), the affine matrix with its own stack, and
// the camera projection.
#pragma once

#include <cstdint>

#include "gfx3d/gfx_base.h"

constexpr int kTrigEntries = 4096;
extern float g_sinTable[kTrigEntries];
extern float g_cosTable[kTrigEntries];

// Entry trunc(angle x 2047) & 4095 of the tables (an angle of 1.0 reads entry
// 2047, not 2048).
float fast_sin(float angle);
float fast_cos(float angle);
int32_t trig_index(float angle);
// Divides the three floats by their length; a zero or non-finite vector is
// left as it is.
void vec3_normalize(float* v);

// 16 floats, row-major, for column vectors: rows 0 to 2 hold the linear part
// and the translation (elements 3, 7, 11); row 3 is (0, 0, 0, 1) and never
// takes part in a product.
class CMatrix {
 public:
  CMatrix();
  ~CMatrix();
  // Copies hold the 16 floats only; each matrix keeps its own stack.
  CMatrix(const CMatrix& other);
  CMatrix& operator=(const CMatrix& other);

  static void BuildTrigTables();

  void SetIdentity();
  void Set(const float* m);
  void Push();
  void Pop();
  // T x M: the translation acts after the present transform.
  void Translate(float x, float y, float z);
  // R x M about a unit axis.
  void Rotate(float ax, float ay, float az, float angle);
  // Ry(ry) x Rx(rx) x Rz(rz) x M.
  void RotateEuler(float rx, float ry, float rz);
  // M x S: the scale acts in the matrix's own frame.
  void Scale(float sx, float sy, float sz);
  // M = M x N.
  void Multiply(const CMatrix& n);
  // M = A x B.
  void SetProduct(const CMatrix& a, const CMatrix& b);
  // M x p for a point (x, y, z).
  void TransformPoint(const float* in, float* out) const;

  const float* Data() const { return m; }
  int32_t StackCount() const { return m_count; }
  int32_t StackCapacity() const { return m_capacity; }

  float m[16];

 private:
  void PreMultiply(const float* r);

  float (*m_stack)[16] = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
};

class CProjection : public CStatusBase {
 public:
  // x/z reaching the right edge, y/z reaching the top edge, and the far depth.
  CProjection(float horizontal, float vertical, float farDistance);
  virtual ~CProjection();
  static void Release(CProjection* projection);

  void ResetView();
  void TranslateView(float x, float y, float z);
  void RotateView(float ax, float ay, float az, float angle);
  void RotateViewEuler(float rx, float ry, float rz);

  CMatrix m_view;
  float m_horizontal = 0, m_vertical = 0, m_far = 0;
};
