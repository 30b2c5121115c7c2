// Memory surfaces: upload conversion, the depth and alpha planes, and the
// drawing operations into the display's back buffer, clipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "gfx3d/memory_surface.h"
#include "gfx3d/software_library.h"
#include "tests/gfx3d/gfx3d_fixture.h"

namespace {
using namespace gfx3dtest;

// Drives surfaces over a fake 16-bit display and compares single pixels with values worked out in
// the test. Data goes in through Upload, Fill or the two map setters, then a draw call carries it
// to the device, where At reads it back; Grab goes the other way. Pixels that must stay untouched
// are recognised by 0xEEEE or by a pattern put there first. This helper reads exactly eight
// numbers, bits then shift for red, green, blue and alpha, so a shorter list would be read past
// its end.
PixelFormat fmt(uint32_t bits, std::initializer_list<uint8_t> ch) {
  PixelFormat f;
  f.bits = bits;
  auto it = ch.begin();
  f.redBits = *it++, f.redShift = *it++, f.greenBits = *it++, f.greenShift = *it++;
  f.blueBits = *it++, f.blueShift = *it++, f.alphaBits = *it++, f.alphaShift = *it++;
  return f;
}

class SurfaceTest : public Gfx3dTest {
 protected:
  // Darkens a pixel to a level from 0 to 31 by looking up its high and low bytes in separate
  // tables of 256 entries a level and adding the two parts. It gives the expected values for
  // blending independently of Draw.
  uint16_t Shade(const CDisplayDevice& d, int level, uint16_t p) {
    return (uint16_t)(d.ShadeTable(SHADE_DARKEN_HIGH)[level * 256 + (p >> 8)] +
                      d.ShadeTable(SHADE_DARKEN_LOW)[level * 256 + (p & 255)]);
  }
  // A 16-bit surface whose pixels are 0x1000 + index.
  static void Fill(CMemorySurface& s) {
    // Pixel i gets 0x1000 + 37 x i, so pixel 5 is 0x10B9 and neighbours differ. The flat index
    // relies on rows without padding, which the pitch check (in bytes) confirms. A failed ASSERT
    // leaves only this helper, not the calling test.
    void* p = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(s.Lock(&p, &pitch));
    ASSERT_EQ(pitch, s.Width() * 2);
    for (int i = 0; i < s.Width() * s.Height(); ++i) ((uint16_t*)p)[i] = (uint16_t)(0x1000 + i * 37);
  }
  static uint16_t Px(const CMemorySurface& s, int x, int y) {
    uint16_t v;
    // Pixels() counts in bytes, hence the factor 2; copying avoids reading bytes through a pointer
    // of another type.
    memcpy(&v, s.Pixels() + (size_t)(y * s.Width() + x) * 2, 2);
    return v;
  }
};

TEST_F(SurfaceTest, UploadKeepsTheTopBitsOfEachChannel) {
  FakeDevice d(8, 8);
  CSoftwareLibrary lib(&d);
  const uint8_t src[4] = {0x80, 0xFF, 0x10, 0x01};  // alpha, red, green, blue
  const uint8_t red[4] = {255, 255, 0, 0};
  struct Case {
    // Each channel is cut to its width and shifted into place. For the 4-4-4-4 case 0x80, 0xFF,
    // 0x10 and 0x01 become 8, 15, 1 and 0, which gives 0x8F10.
    PixelFormat f;
    const uint8_t* px;
    uint32_t want;
  } cases[] = {
      {fmt(16, {5, 11, 6, 5, 5, 0, 0, 0}), red, 0xF800},
      {fmt(16, {5, 10, 5, 5, 5, 0, 0, 0}), red, 0x7C00},
      {fmt(16, {4, 8, 4, 4, 4, 0, 4, 12}), src, 0x8F10},
      {fmt(32, {8, 16, 8, 8, 8, 0, 8, 24}), src, 0x80FF1001},
      {fmt(8, {3, 5, 3, 2, 2, 0, 0, 0}), src, 0xE0},
      {fmt(24, {8, 16, 8, 8, 8, 0, 0, 0}), src, 0},  // not written, and still a success
  };
  for (const Case& k : cases) {
    CMemorySurface s(&lib, 1, 1, k.f);
    ASSERT_TRUE(s.IsOk());
    EXPECT_TRUE(s.Upload(k.px));
    // Starting from zero lets formats narrower than 32 bits compare as whole numbers, since only
    // their own bytes are copied in.
    uint32_t got = 0;
    memcpy(&got, s.Pixels(), k.f.bits / 8);
    EXPECT_EQ(got, k.want) << k.f.bits;
  }
}

TEST_F(SurfaceTest, DepthMapScalesByTheSinglePrecisionFactor) {
  FakeDevice d(8, 8);
  CSoftwareLibrary lib(&d);
  CMemorySurface s(&lib, 6, 1, d.Format());
  // 0.00001 as a float is a little below it, so some products fall one short.
  const uint16_t in[6] = {0, 1, 1000, 5243, 20000, 65535};
  // The scale is 65535 x 0.00001 = 0.65535, cut to a whole number. 20000 would give exactly 13107,
  // but the float factor leaves it just below, so 13106.
  const uint16_t want[6] = {0, 0, 655, 3435, 13106, 42948};
  ASSERT_TRUE(s.SetDepthMap(in));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.DepthPlane()[i], want[i]) << in[i];
  uint16_t* plane = nullptr;
  int32_t pitch = 0;
  ASSERT_TRUE(s.LockDepth(&plane, &pitch));
  EXPECT_EQ(pitch, 12);
}

TEST_F(SurfaceTest, AlphaMapPreShadesAndDrawBlendsWithTheBackBuffer) {
  FakeDevice d(16, 16);
  CSoftwareLibrary lib(&d);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) d.Put(x, y, (uint16_t)(0xF000 - 99 * (x + 16 * y)));
  auto before = [](int x, int y) { return (uint16_t)(0xF000 - 99 * (x + 16 * y)); };

  CMemorySurface opaque(&lib, 4, 4, d.Format());
  Fill(opaque);
  std::vector<uint8_t> full(16, 31);
  ASSERT_TRUE(opaque.SetAlphaMap(full.data()));
  EXPECT_EQ(Px(opaque, 1, 1), 0x1000 + 5 * 37);  // level 31 leaves the pixels
  for (int i = 0; i < 16; ++i) EXPECT_EQ(opaque.AlphaPlane()[i], 0);
  opaque.Draw(2, 3);
  EXPECT_EQ(d.At(3, 4), 0x1000 + 5 * 37);  // shown unblended

  CMemorySurface half(&lib, 4, 4, d.Format());
  Fill(half);
  std::vector<uint8_t> levels(16);
  for (int i = 0; i < 16; ++i) levels[i] = (uint8_t)(i * 2);
  ASSERT_TRUE(half.SetAlphaMap(levels.data()));
  half.Draw(8, 8);
  for (int i = 0; i < 16; ++i) {
    const int x = 8 + i % 4, y = 8 + i / 4;
    const uint16_t p = (uint16_t)(0x1000 + i * 37);
    // The surface counts with its level and the background with what is left of 31: pixel 5 has
    // level 10, so the background at (9, 9) is taken at level 21.
    EXPECT_EQ(d.At(x, y), (uint16_t)(Shade(d, levels[i], p) + Shade(d, 31 - levels[i], before(x, y))))
        << i;
  }
}

TEST_F(SurfaceTest, DrawWritesOnlyThePartInsideTheClipDepthIncluded) {
  FakeDevice d(16, 16);
  CSoftwareLibrary lib(&d);
  lib.Clear(CLEAR_DEPTH);
  // Both corners belong to the clip, so columns and rows 4 to 11 may be written.
  ASSERT_TRUE(d.SetClipRect(4, 4, 11, 11));
  CMemorySurface s(&lib, 6, 6, d.Format());
  Fill(s);
  std::vector<uint16_t> depth(36, 50000);
  ASSERT_TRUE(s.SetDepthMap(depth.data()));
  s.Draw(8, 1);  // rows 1..6, columns 8..13: the visible part is 8..11 x 4..6
  uint16_t* z = nullptr;
  int32_t pitch = 0;
  ASSERT_TRUE(lib.LockDepthBuffer(&z, &pitch));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool in = x >= 8 && x <= 11 && y >= 4 && y <= 6;
      EXPECT_EQ(d.At(x, y), in ? Px(s, x - 8, y - 1) : 0xEEEE) << x << "," << y;
      EXPECT_EQ(z[y * 16 + x], in ? 32767 : 0x7FFF) << x << "," << y;
    }
  // Wholly outside, or meeting the clip in nothing: no lock at all, or nothing written.
  const int locks = d.locks;
  s.Draw(20, 20);
  EXPECT_EQ(d.locks, locks);
  s.Draw(-2, 4);  // ends at column 3, left of the clip
  for (int y = 0; y < 16; ++y) EXPECT_EQ(d.At(3, y), 0xEEEE);
  // A back buffer that will not lock draws nothing.
  d.failLock = true;
  // This position lies inside the clip and was not drawn before, so only the failed lock can keep
  // it at 0xEEEE.
  s.Draw(4, 4);
  EXPECT_EQ(d.At(4, 4), 0xEEEE);
}

TEST_F(SurfaceTest, ColourKeyedPixelsAreSkipped) {
  FakeDevice d(8, 8);
  CSoftwareLibrary lib(&d);
  CMemorySurface s(&lib, 2, 1, d.Format());
  const uint8_t px[8] = {255, 0, 255, 0, 255, 255, 255, 255};  // green, white
  ASSERT_TRUE(s.Upload(px));
  // Green sits in bits 16 to 23 of the key, while Upload expects it as the third byte of a pixel.
  s.SetColorKey(0x00FF0000u);  // red 0, green 255, blue 0
  s.EnableColorKey(true);
  s.Draw(0, 0);
  EXPECT_EQ(d.At(0, 0), 0xEEEE);
  EXPECT_EQ(d.At(1, 0), 0xFFFF);
  s.DrawBlended(0, 1, 1.0f);
  EXPECT_EQ(d.At(0, 1), 0xEEEE);
  EXPECT_EQ(d.At(1, 1), 0xFFFF);
}

TEST_F(SurfaceTest, BlendAndShadeLevelsAreClamped) {
  FakeDevice d(8, 8);
  CSoftwareLibrary lib(&d);
  CMemorySurface s(&lib, 1, 1, d.Format());
  const uint8_t grey[4] = {255, 0x80, 0x80, 0x80};
  ASSERT_TRUE(s.Upload(grey));
  const uint16_t p = Px(s, 0, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Blending runs from 0 to 1 and shading from -1 to 1, with 0 leaving the pixel as it is. A NaN
  // must count as 0 in both. Values like 1e30 have to be limited before they become an integer,
  // because that conversion is undefined out of range.
  struct Case {
    bool shaded;
    float value;
    uint16_t want;
  } cases[] = {
      {false, 1.5f, p},          // level 31: the surface
      {false, -0.2f, 0x1234},    // level 0: what was there
      {false, nan, 0x1234},
      {false, 1e30f, p},
      {true, -1.0f, 0},          // darkest
      {true, -5.0f, 0},
      {true, 1.0f, 0xFFFF},      // brightest
      {true, 0.0f, p},
      {true, nan, p},
  };
  for (const Case& k : cases) {
    // Put back each round, because the draw before may have overwritten it and level 0 must show
    // it.
    d.Put(0, 0, 0x1234);
    if (k.shaded)
      s.DrawShaded(0, 0, k.value);
    else
      s.DrawBlended(0, 0, k.value);
    EXPECT_EQ(d.At(0, 0), k.want) << k.shaded << " " << k.value;
  }
}

TEST_F(SurfaceTest, GrabIsClippedToTheDisplayNotTheClip) {
  FakeDevice d(8, 8);
  CSoftwareLibrary lib(&d);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) d.Put(x, y, (uint16_t)(x + 10 * y));
  ASSERT_TRUE(d.SetClipRect(4, 4, 7, 7));
  CMemorySurface s(&lib, 4, 4, d.Format());
  Fill(s);
  // Surface pixel (x, y) takes display pixel (x - 2, y - 1). The part read is columns 0 to 1 and
  // rows 0 to 2, all outside the clip set above; the rest keeps its Fill value.
  s.Grab(-2, -1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int bx = x - 2, by = y - 1;
      const uint16_t want = bx >= 0 && by >= 0 ? (uint16_t)(bx + 10 * by) : (uint16_t)(0x1000 + (y * 4 + x) * 37);
      EXPECT_EQ(Px(s, x, y), want) << x << "," << y;
    }
  s.Grab(8, 0);  // wholly off the display: nothing
  EXPECT_EQ(Px(s, 3, 3), 1 + 10 * 2);
}

}  // namespace
