// Table trigonometry, the affine matrix and its stack, and the camera view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gfx3d/matrix.h"

namespace {

// Holds the matrix code to numbers: table entries, elements and transformed points are compared
// with literals or with the same result reached another way. Angles are in units of pi, so 0.5 is
// a quarter turn. Matrices are sixteen floats row by row, with the translation in elements 3, 7
// and 11. The sine and cosine tables are shared globals, so a CMatrix must exist before a test
// reads them.
TEST(TrigTest, AnglesReadTheirTableEntries) {
  CMatrix build;  // the first matrix builds the tables
  // The entries fit angle x 2047, cut toward zero and wrapped at 4096: 0.5 gives 1023.5, so 1023;
  // -0.5 gives -1023, which wraps to 3073; 4.0 gives 8188, less 4096 is 4092. The huge value and
  // the NaN must land on entry 0.
  struct Case {
    float angle;
    int32_t entry;
  } cases[] = {
      {0.0f, 0},     {0.5f, 1023},  {-0.5f, 3073}, {1.0f, 2047}, {2.0f, 4094},
      {-1.0f, 2049}, {4.0f, 4092},  {1e-4f, 0},    {-1e-4f, 0},  {1e30f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(trig_index(k.angle), k.entry) << k.angle;
    EXPECT_EQ(fast_sin(k.angle), g_sinTable[k.entry]);
    EXPECT_EQ(fast_cos(k.angle), g_cosTable[k.entry]);
  }
  EXPECT_EQ(fast_sin(-0.5f), -fast_sin(0.5f));
  EXPECT_LT(fast_cos(2.0f), 1.0f);
  EXPECT_GT(fast_cos(2.0f), 0.9999f);
  EXPECT_FLOAT_EQ(g_sinTable[1024], 1.0f);
  EXPECT_FLOAT_EQ(g_cosTable[2048], -1.0f);
  // Entry i is the sine of i x 2 pi / 4096, so the last entry stops one step short of the full
  // turn.
  EXPECT_EQ(g_sinTable[4095], (float)std::sin(6.2816513263917));
}

TEST(TrigTest, NormalizeLeavesAZeroVectorAlone) {
  float v[3] = {3, 0, 4};
  vec3_normalize(v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[2], 0.8f);
  float z[3] = {0, 0, 0};
  vec3_normalize(z);
  EXPECT_EQ(z[0], 0.0f);
  // The length is infinite here, and dividing by it would turn the ones into zeros; the 1 must
  // survive.
  float n[3] = {std::numeric_limits<float>::infinity(), 1, 1};
  vec3_normalize(n);
  EXPECT_EQ(n[1], 1.0f);
}

// An eps of 0 asks for exact equality, which suits cases worked in small whole numbers.
void expect_near(const CMatrix& a, const float* want, float eps = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], want[i], eps) << "element " << i;
}

TEST(MatrixTest, TranslateRotateAndScaleComposeInTheirOrder) {
  CMatrix a;
  a.Translate(1, 2, 3);
  a.Rotate(0, 0, 1, 0.5f);  // a quarter turn about z, after the translation
  // entry 1023 is a little short of 90 degrees
  const float s = g_sinTable[1023], c = g_cosTable[1023];
  // Rotate acts on what the matrix already holds, so the translation (1, 2, 3) is carried round
  // too, to about (-2, 1, 3).
  const float want[16] = {c, -s, 0, c * 1 - s * 2, s, c, 0, s * 1 + c * 2, 0, 0, 1, 3, 0, 0, 0, 1};
  expect_near(a, want);
  // Scale after translate leaves the translation.
  CMatrix b;
  b.Translate(5, 6, 7);
  b.Scale(2, 3, 4);
  const float wantB[16] = {2, 0, 0, 5, 0, 3, 0, 6, 0, 0, 4, 7, 0, 0, 0, 1};
  expect_near(b, wantB, 0);
  float p[3] = {1, 1, 1}, out[3];
  b.TransformPoint(p, out);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[1], 9);
  EXPECT_EQ(out[2], 11);
}

TEST(MatrixTest, EulerRotationIsTheRotationsAboutZThenXThenY) {
  const float rx = 0.3f, ry = -0.7f, rz = 1.1f;
  CMatrix e, r;
  e.RotateEuler(rx, ry, rz);
  r.Rotate(0, 0, 1, rz);
  r.Rotate(1, 0, 0, rx);
  r.Rotate(0, 1, 0, ry);
  expect_near(e, r.m);
  // Orthonormal: rows of unit length, at right angles.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float dot = 0;
      for (int k = 0; k < 3; ++k) dot += e.m[i * 4 + k] * e.m[j * 4 + k];
      EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-5f);
    }
}

TEST(MatrixTest, ProductsIgnoreTheFourthRow) {
  const float junk[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 9, 9, 9, 9};
  CMatrix a, b, ab, clean;
  a.Set(junk);
  b.Set(junk);
  ab.SetProduct(a, b);
  const float fixed[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1};
  clean.Set(fixed);
  CMatrix cc;
  cc.SetProduct(clean, clean);
  expect_near(ab, cc.m, 0);
  EXPECT_EQ(ab.m[12], 0);
  EXPECT_EQ(ab.m[15], 1);
  // Multiply applies N first: (M x N) p = M (N p).
  CMatrix m, n;
  m.Rotate(0, 1, 0, 0.25f);
  n.Translate(10, 0, 0);
  CMatrix mn = m;
  mn.Multiply(n);
  float p[3] = {1, 2, 3}, q[3], r1[3], r2[3];
  n.TransformPoint(p, q);
  m.TransformPoint(q, r1);
  mn.TransformPoint(p, r2);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r1[i], r2[i], 1e-4f);
}

TEST(MatrixTest, TheStackGrowsByFourAndAnEmptyPopChangesNothing) {
  CMatrix a;
  a.Pop();
  const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  expect_near(a, id, 0);
  // Push number i saves a matrix with i in element 3, so the pops below must give 5 down to 1. The
  // fifth push outgrows the first block of four, which makes the capacity 8.
  for (int i = 0; i < 5; ++i) {
    a.Translate(1, 0, 0);
    a.Push();
  }
  EXPECT_EQ(a.StackCount(), 5);
  EXPECT_EQ(a.StackCapacity(), 8);
  a.SetIdentity();
  for (int want = 5; want >= 1; --want) {
    a.Pop();
    EXPECT_EQ(a.m[3], (float)want);
  }
  a.Pop();
  EXPECT_EQ(a.m[3], 1.0f);
  EXPECT_EQ(a.StackCount(), 0);
  CMatrix copy = a;  // the floats only
  EXPECT_EQ(copy.StackCapacity(), 0);
  EXPECT_EQ(copy.m[3], 1.0f);
}

TEST(ProjectionTest, ACameraSeesItsOwnPositionAtTheOriginAndLooksDownZ) {
  auto* p = new CProjection(0.96f, 0.72f, 10000);
  EXPECT_TRUE(p->IsOk());
  EXPECT_EQ(p->m_far, 10000);
  // A camera at (100, 200, -300), turned about z, then y, then x.
  p->ResetView();
  // The view undoes the camera's placement: a point first loses the position, then the turns in
  // the order of these calls. Swapping the calls gives another view.
  p->TranslateView(100, 200, -300);
  p->RotateView(0, 0, 1, 0.1f);
  p->RotateView(0, 1, 0, 0.25f);
  p->RotateView(1, 0, 0, -0.2f);
  float pos[3] = {100, 200, -300}, v[3];
  p->m_view.TransformPoint(pos, v);
  for (float c : v) EXPECT_NEAR(c, 0, 1e-3f);
  // The camera's forward axis R (0, 0, 1), R = Rz Ry Rx, lands on +z.
  CMatrix r;
  r.Rotate(1, 0, 0, -0.2f);
  r.Rotate(0, 1, 0, 0.25f);
  r.Rotate(0, 0, 1, 0.1f);
  // The third column of r is where the rotation sends (0, 0, 1).
  float fwd[3] = {r.m[2], r.m[6], r.m[10]};
  float ahead[3] = {pos[0] + 50 * fwd[0], pos[1] + 50 * fwd[1], pos[2] + 50 * fwd[2]};
  p->m_view.TransformPoint(ahead, v);
  EXPECT_NEAR(v[0], 0, 1e-2f);
  EXPECT_NEAR(v[1], 0, 1e-2f);
  EXPECT_NEAR(v[2], 50, 1e-2f);
  // An Euler view about one axis undoes that rotation.
  const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  CProjection z(1, 1, 100);
  // With a single angle the order of the axes cannot matter, so the view times the plain rotation
  // must give the identity.
  z.RotateViewEuler(0, 0, 0.3f);
  CMatrix fz;
  fz.RotateEuler(0, 0, 0.3f);
  CMatrix zz;
  zz.SetProduct(z.m_view, fz);
  expect_near(zz, id, 1e-5f);
  // Release takes over the heap object, so p is not used after this; a null pointer must be
  // accepted as well.
  CProjection::Release(p);
  CProjection::Release(nullptr);
}

}  // namespace
