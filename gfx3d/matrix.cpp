/*
 * Turns angles, given in half turns, into rotations through shared sine and cosine tables, and
 * composes affine transforms from them. Constructing a default matrix fills the tables, once per
 * process; until that or BuildTrigTables has run, fast_sin and fast_cos read zeros. Rotations
 * multiply in front of the current matrix, while Multiply and Scale work from behind. CProjection
 * passes negated movements to its view matrix, because moving the camera one way moves the scene
 * the other way.
 */
#include "gfx3d/matrix.h"

#include <cmath>
#include <cstring>
#include <mutex>

float g_sinTable[kTrigEntries];
float g_cosTable[kTrigEntries];

namespace {
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// r x a for affine matrices (rows 0 to 2; row 3 written as 0 0 0 1).
void product(const float* a, const float* b, float* out) {
  // The result is gathered in a local array because out may be an input as well: PreMultiply and
  // Multiply both pass m as source and destination, and writing into it directly would spoil
  // elements still to be read.
  float t[16];
  for (int row = 0; row < 3; ++row) {
    const float* ar = a + row * 4;
    for (int col = 0; col < 4; ++col) {
      float v = ar[0] * b[col] + ar[1] * b[4 + col] + ar[2] * b[8 + col];
      if (col == 3) v += ar[3];
      t[row * 4 + col] = v;
    }
  }
  t[12] = 0, t[13] = 0, t[14] = 0, t[15] = 1;
  memcpy(out, t, sizeof t);
}
}  // namespace

int32_t trig_index(float angle) {
  const float f = angle * 2047.0f;
  // Beyond 2^62 (or not a number) there is no whole turn to take: entry 0.
  if (!(std::fabs(f) < 4.6e18f)) return 0;
  // The mask wraps negative angles too: -0.5 gives -1023, which becomes entry 3073, about 270.1
  // degrees or -89.9.
  return (int32_t)((int64_t)f & (kTrigEntries - 1));
}

float fast_sin(float angle) { return g_sinTable[trig_index(angle)]; }
float fast_cos(float angle) { return g_cosTable[trig_index(angle)]; }

void vec3_normalize(float* v) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // Written as a negated test so that a NaN length is caught together with zero.
  if (!(len > 0.0f) || !std::isfinite(len)) return;
  v[0] /= len, v[1] /= len, v[2] /= len;
}

void CMatrix::BuildTrigTables() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < kTrigEntries; ++i) {
      const double radians = (double)i * 0.087890625 * 0.017453292519943295;
      g_sinTable[i] = (float)std::sin(radians);
      g_cosTable[i] = (float)std::cos(radians);
    }
  });
}

CMatrix::CMatrix() {
  BuildTrigTables();
  SetIdentity();
}

CMatrix::~CMatrix() { delete[] m_stack; }

// The stack members keep their null and zero defaults, so the two destructors never free the same
// array.
CMatrix::CMatrix(const CMatrix& other) { memcpy(m, other.m, sizeof m); }

CMatrix& CMatrix::operator=(const CMatrix& other) {
  memcpy(m, other.m, sizeof m);
  return *this;
}

void CMatrix::SetIdentity() { memcpy(m, kIdentity, sizeof m); }

void CMatrix::Set(const float* src) { memcpy(m, src, sizeof m); }

// The stack grows by four matrices at a time and does not shrink on Pop. A Pop without a matching
// Push leaves m unchanged.
void CMatrix::Push() {
  if (m_count == m_capacity) {
    const int32_t grown = m_capacity + 4;
    auto* stack = new float[grown][16];
    if (m_count) memcpy(stack, m_stack, sizeof(float[16]) * (size_t)m_count);
    delete[] m_stack;
    m_stack = stack;
    m_capacity = grown;
  }
  memcpy(m_stack[m_count++], m, sizeof m);
}

void CMatrix::Pop() {
  if (m_count < 1) return;
  memcpy(m, m_stack[--m_count], sizeof m);
}

void CMatrix::Translate(float x, float y, float z) {
  m[3] += x;
  m[7] += y;
  m[11] += z;
}

void CMatrix::PreMultiply(const float* r) { product(r, m, m); }

void CMatrix::Rotate(float ax, float ay, float az, float angle) {
  const float s = fast_sin(angle), c = fast_cos(angle), t = 1.0f - c;
  // The axis is used as given, so a non-unit one would distort the result. About z with angle 0.5,
  // s is nearly 1 and c about 0.0015, which takes (1, 0, 0) almost to (0, 1, 0).
  const float r[16] = {ax * ax + (1.0f - ax * ax) * c, t * ax * ay - s * az, t * ax * az + s * ay, 0,
                       t * ax * ay + s * az, ay * ay + (1.0f - ay * ay) * c, t * ay * az - s * ax, 0,
                       t * ax * az - s * ay, t * ay * az + s * ax, az * az + (1.0f - az * az) * c, 0,
                       0, 0, 0, 1};
  PreMultiply(r);
}

void CMatrix::RotateEuler(float rx, float ry, float rz) {
  const float sx = fast_sin(rx), cx = fast_cos(rx), sy = fast_sin(ry), cy = fast_cos(ry);
  const float sz = fast_sin(rz), cz = fast_cos(rz);
  const float r[16] = {cz * cy + sz * sy * sx, cz * sy * sx - cy * sz, cx * sy, 0,
                       cx * sz, cz * cx, -sx, 0,
                       cy * sz * sx - cz * sy, cz * cy * sx + sz * sy, cy * cx, 0,
                       0, 0, 0, 1};
  PreMultiply(r);
}

void CMatrix::Scale(float sx, float sy, float sz) {
  for (int row = 0; row < 3; ++row) {
    // Only the three linear columns are scaled; the translation in column 3 stays as it is.
    m[row * 4 + 0] *= sx;
    m[row * 4 + 1] *= sy;
    m[row * 4 + 2] *= sz;
  }
}

void CMatrix::Multiply(const CMatrix& n) { product(m, n.m, m); }

void CMatrix::SetProduct(const CMatrix& a, const CMatrix& b) { product(a.m, b.m, m); }

void CMatrix::TransformPoint(const float* in, float* out) const {
  const float x = in[0], y = in[1], z = in[2];
  out[0] = m[0] * x + m[1] * y + m[2] * z + m[3];
  out[1] = m[4] * x + m[5] * y + m[6] * z + m[7];
  out[2] = m[8] * x + m[9] * y + m[10] * z + m[11];
}

CProjection::CProjection(float horizontal, float vertical, float farDistance)
    : m_horizontal(horizontal), m_vertical(vertical), m_far(farDistance) {}

CProjection::~CProjection() = default;

void CProjection::Release(CProjection* projection) { delete projection; }

void CProjection::ResetView() { m_view.SetIdentity(); }

// Each view call acts after the earlier ones, so a translation followed by a rotation turns the
// already shifted scene about the eye.
void CProjection::TranslateView(float x, float y, float z) { m_view.Translate(-x, -y, -z); }

void CProjection::RotateView(float ax, float ay, float az, float angle) {
  m_view.Rotate(ax, ay, az, -angle);
}

void CProjection::RotateViewEuler(float rx, float ry, float rz) {
  m_view.RotateEuler(-rx, -ry, -rz);
}
