// The software back-end: scripted frames against the plain model bit for
// bit, vertex assembly, clears and interlace, the colour table, Present into
// a padded back buffer, and the faces that must not be drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "gfx3d/software_library.h"
#include "tests/gfx3d/frame_model.h"
#include "tests/gfx3d/gfx3d_fixture.h"

namespace {
using namespace gfx3dtest;

// Returns a copy, so a frame taken earlier stays as it was while later drawing changes the buffer.
// Rows are read as packed without padding: pixel (x, y) is at y * Width() + x.
std::vector<uint16_t> frame_of(CSoftwareLibrary& lib, const FakeDevice& d) {
  const uint16_t* f = lib.GetFrameBuffer();
  return std::vector<uint16_t>(f, f + (size_t)d.Width() * d.Height());
}
// The pitch counts bytes, two for each depth value. The copy below assumes packed rows, so the
// pitch check guards it: with any other pitch the rows would run into each other.
std::vector<uint16_t> depth_of(CSoftwareLibrary& lib, const FakeDevice& d) {
  uint16_t* p = nullptr;
  int32_t pitch = 0;
  EXPECT_TRUE(lib.LockDepthBuffer(&p, &pitch));
  EXPECT_EQ(pitch, d.Width() * 2);
  return std::vector<uint16_t>(p, p + (size_t)d.Width() * d.Height());
}

// Each draw advances the generator, so the order and number of draws are part of the script: one
// extra draw changes every value after it.
float pickf(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}
int pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// One battle-like frame, the same calls for whichever back-end L is: a
// textured ground, lit meshes in strips and fans, translucent and additive
// particles, outlines, polygons, interlace and a narrowed clip now and then.
template <class L>
void script_frame(L& lib, FakeDevice& dev, uint32_t seed) {
  // Both back-ends start from a generator with the same seed. The values stay equal only while no
  // draw depends on what L returns.
  std::mt19937 rng(seed);
  const int W = dev.Width(), H = dev.Height();
  // Textures: opaque and 4:4:4:4, square and not, one too small to wrap well.
  int32_t handles[4];
  lib.GenTextures(4, handles);
  const int sizes[4][2] = {{16, 16}, {32, 8}, {8, 32}, {1, 1}};
  for (int t = 0; t < 4; ++t) {
    std::vector<uint8_t> px((size_t)sizes[t][0] * sizes[t][1] * 4);
    for (auto& b : px) b = (uint8_t)rng();
    lib.BindTexture(handles[t]);
    // The source holds four bytes a texel for either format. Textures 0 and 2 go in as format 3,
    // textures 1 and 3 as format 4.
    lib.TexImage(0, sizes[t][0], sizes[t][1], t % 2 ? 4 : 3, px.data());
  }
  if (pick(rng, 0, 3) == 0) lib.Enable(128);
  lib.SetClearColor((uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng());
  lib.Clear(pick(rng, 0, 4) == 0 ? 1 : 3);
  lib.BeginScene();
  const int prims = 60;
  for (int p = 0; p < prims; ++p) {
    // The left and top edges stop at the middle and the others start one past it, so the rectangle
    // is never empty but may reach past the screen. For W = 160, left is -5 to 80 and right is 81
    // to 165.
    if (pick(rng, 0, 9) == 0) dev.SetClipRect(pick(rng, -5, W / 2), pick(rng, -5, H / 2),
                                                pick(rng, W / 2 + 1, W + 5), pick(rng, H / 2 + 1, H + 5));
    // The state carries over from one primitive to the next, so it is set or reset for each of
    // them.
    if (pick(rng, 0, 5) == 0) lib.Enable(64); else lib.Disable(64);
    lib.BindTexture(pick(rng, 0, 2) == 0 ? 0 : handles[pick(rng, 0, 3)]);
    const int type = pick(rng, 0, 5);
    // Types 4 and 5 get up to 18 vertices, past the fifteen that the polygon test below finds
    // kept. For the others, counts from 1 to 9 can also leave a triangle or quad unfinished at
    // End.
    const int count = type == 4 || type == 5 ? pick(rng, 1, 18) : pick(rng, 1, 9);
    const bool translucent = pick(rng, 0, 3) == 0;
    const float cx = pickf(rng, -W * 0.2f, W * 1.2f), cy = pickf(rng, -H * 0.2f, H * 1.2f);
    // About one primitive in eight is huge, with a radius of 1000 or more, so its vertices can
    // land far outside the screen and the clip.
    const float r = pick(rng, 0, 7) == 0 ? pickf(rng, 1000, 100000) : pickf(rng, 2, 120);
    lib.Begin(type);
    for (int i = 0; i < count; ++i) {
      // The nearly opaque range straddles 240, where a face turns from translucent to opaque, so
      // both sides of that limit come up here too.
      const uint8_t a = translucent ? (uint8_t)rng() : (uint8_t)pick(rng, 236, 255);
      lib.Color((uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng(), a);
      lib.TexCoord2(pickf(rng, -2, 3), pickf(rng, -2, 3));
      // Types 4 and 5 take their vertices in order around a circle, which gives a convex outline.
      // The rest take random angles and so get both windings and thin slivers.
      const float ang = type == 4 || type == 5 ? 6.2831853f * (float)i / (float)count
                                               : pickf(rng, 0, 6.2831853f);
      float x = cx + r * std::cos(ang), y = cy + r * std::sin(ang);
      // Half of the depths come from a near range. The other half goes below zero and above
      // 0x7FFF, the value a depth clear leaves.
      float z = pick(rng, 0, 1) ? pickf(rng, 50, 3000) : pickf(rng, -500, 60000);
      // Of 61 equal outcomes three spoil a coordinate, about one vertex in twenty. 3e30 is finite
      // but far too large for a 32-bit integer, so it tests the conversion rather than a check for
      // NaN or infinity.
      switch (pick(rng, 0, 60)) {
        case 0: x = std::numeric_limits<float>::quiet_NaN(); break;
        case 1: z = std::numeric_limits<float>::infinity(); break;
        case 2: y = 3e30f; break;
        default: break;
      }
      lib.Vertex3(x, y, z);
    }
    lib.End();
  }
  lib.EndScene();
}

class SoftwareTest : public Gfx3dTest {};

TEST_F(SoftwareTest, ScriptedFramesMatchTheModelBitForBit) {
  int differing = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // Pixel format and size vary independently: even seeds use 5:5:5 and multiples of three use
    // 640 x 480, so seed 6 has both. The library and the model get a device each, as the script
    // changes the clip on the device.
    const bool is555 = seed % 2 == 0;
    const int w = seed % 3 == 0 ? 640 : 160, h = seed % 3 == 0 ? 480 : 120;
    FakeDevice dev(w, h, is555), modelDev(w, h, is555);
    CSoftwareLibrary lib(&dev);
    framemodel::Model model(modelDev);
    // Eight levels of 4096 colours. The tables are compared before any drawing, because a wrong
    // entry would otherwise show up only as unexplained pixel differences.
    ASSERT_EQ(std::vector<uint16_t>(lib.ColorTable(), lib.ColorTable() + 8 * 4096),
              model.ColourTable());
    script_frame(lib, dev, seed);
    script_frame(model, modelDev, seed);
    if (frame_of(lib, dev) != model.Frame() || depth_of(lib, dev) != model.Depth()) {
      // Only the first three differing seeds are reported one by one; the check after the loop
      // still fails on the total.
      if (++differing <= 3) ADD_FAILURE() << "seed " << seed << " differs from the model";
    }
    // Present copies the frame into the back buffer's rows and leaves the
    // padding past each row alone.
    lib.Present();
    EXPECT_EQ(dev.presents, 1);
    const std::vector<uint16_t> f = frame_of(lib, dev);
    bool copied = true;
    for (int y = 0; y < h && copied; ++y) {
      // The device's pitch counts bytes while the frame is indexed in pixels, hence the w * 2
      // bytes compared in each row.
      copied = memcmp(dev.back.data() + (size_t)y * dev.pitch, f.data() + (size_t)y * w, (size_t)w * 2) == 0;
      // The bytes between the end of a row and the next one must still hold the 0xEE fill. A copy
      // that wrote whole pitches would overwrite them.
      for (int k = 0; k < FakeDevice::kPad; ++k)
        copied = copied && dev.back[(size_t)y * dev.pitch + (size_t)w * 2 + k] == 0xEE;
    }
    EXPECT_TRUE(copied) << seed;
  }
  EXPECT_EQ(differing, 0);
}

// Draws the same vertices as one primitive of `type` and as separate
// triangles, and compares the two frames.
void expect_same_as_triangles(int type, const std::vector<std::array<float, 2>>& pts,
                              const std::vector<std::array<int, 3>>& tris) {
  FakeDevice d1(64, 64), d2(64, 64);
  CSoftwareLibrary a(&d1), b(&d2);
  for (CSoftwareLibrary* lib : {&a, &b}) {
    lib->Clear(3);
    lib->BeginScene();
  }
  a.Begin(type);
  for (size_t i = 0; i < pts.size(); ++i) {
    // The colour depends on the vertex index alone, so a vertex shared by several triangles looks
    // the same in both libraries. Vertex 2, for example, is (80, 195, 90).
    a.Color((uint8_t)(40 * i), (uint8_t)(255 - 30 * i), 90, 255);
    a.Vertex3(pts[i][0], pts[i][1], 100);
  }
  a.End();
  b.Begin(PRIM_TRIANGLES);
  for (const auto& t : tris)
    for (int k : t) {
      b.Color((uint8_t)(40 * k), (uint8_t)(255 - 30 * k), 90, 255);
      b.Vertex3(pts[k][0], pts[k][1], 100);
    }
  b.End();
  EXPECT_EQ(frame_of(a, d1), frame_of(b, d2)) << "type " << type;
  // Two empty frames would also be equal, so the comparison counts only if something was drawn.
  EXPECT_NE(frame_of(a, d1), std::vector<uint16_t>(64 * 64, 0)) << "type " << type;
}

TEST_F(SoftwareTest, StripsFansAndQuadsAreTheirTriangles) {
  const std::vector<std::array<float, 2>> strip = {{5, 5}, {5, 40}, {25, 8}, {28, 45}, {50, 10}};
  // Five points give three triangles, each made of the last three vertices in the order they came.
  // The middle one winds the other way, and its vertices are not swapped to make up for it.
  expect_same_as_triangles(PRIM_TRIANGLE_STRIP, strip, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}});
  const std::vector<std::array<float, 2>> fan = {{30, 30}, {5, 5}, {55, 4}, {60, 50}, {10, 60}};
  // Every triangle of a fan starts at vertex 0 and takes the next two neighbours on the rim.
  expect_same_as_triangles(PRIM_TRIANGLE_FAN, fan, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}});
  // A quad is one polygon: the same as a fan of it for a convex quad drawn
  // untextured... only where edges meet on whole rows, so compare a polygon.
  FakeDevice d1(64, 64), d2(64, 64);
  CSoftwareLibrary q(&d1), p(&d2);
  for (CSoftwareLibrary* lib : {&q, &p}) {
    lib->Clear(3);
    lib->BeginScene();
  }
  const float quad[4][2] = {{4, 4}, {60, 10}, {50, 58}, {8, 40}};
  // A quad is complete at its fourth vertex and is drawn then. A polygon has no fixed count, so
  // only End can tell that it is finished.
  q.Begin(PRIM_QUADS);
  p.Begin(PRIM_POLYGON);
  for (auto& v : quad) {
    q.Color(200, 100, 50, 255), p.Color(200, 100, 50, 255);
    q.Vertex3(v[0], v[1], 10), p.Vertex3(v[0], v[1], 10);
  }
  q.End();
  EXPECT_EQ(frame_of(p, d2), std::vector<uint16_t>(64 * 64, 0));  // a polygon waits for End
  p.End();
  EXPECT_EQ(frame_of(q, d1), frame_of(p, d2));
}

TEST_F(SoftwareTest, EndOnTrianglesDrawsNothingAndLeftoversWaitForBegin) {
  FakeDevice d(32, 32);
  CSoftwareLibrary lib(&d);
  lib.Clear(3);
  lib.BeginScene();
  lib.Color(255, 255, 255, 255);
  lib.Begin(PRIM_TRIANGLES);
  lib.Vertex3(1, 1, 5);
  lib.Vertex3(30, 2, 5);
  // End neither draws nor drops the two pending vertices. Their count stays 2, and a third vertex
  // given outside Begin and End still finishes the triangle.
  lib.End();
  EXPECT_EQ(lib.VertexCount(), 2);
  EXPECT_EQ(frame_of(lib, d), std::vector<uint16_t>(32 * 32, 0));
  lib.Vertex3(15, 30, 5);  // completes the triangle left before End
  EXPECT_NE(frame_of(lib, d), std::vector<uint16_t>(32 * 32, 0));
  EXPECT_EQ(lib.VertexCount(), 0);
}

TEST_F(SoftwareTest, InterlaceClearsOddRowsAndBlanksEvenOnes) {
  FakeDevice d(16, 8);
  CSoftwareLibrary lib(&d);
  lib.SetClearColor(0, 255, 0);
  EXPECT_EQ(lib.ClearColor(), 0x07E0);
  lib.Clear(CLEAR_COLOR | CLEAR_DEPTH);
  lib.Enable(STATE_INTERLACE);
  lib.SetClearColor(255, 0, 0);
  // The full clear before this left every row green. A row that neither this clear nor BeginScene
  // touched would still read 0x07E0 and fail the check below.
  lib.Clear(CLEAR_COLOR);
  EXPECT_TRUE(lib.BeginScene());
  EXPECT_TRUE(lib.InScene());
  const std::vector<uint16_t> f = frame_of(lib, d);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(f[y * 16 + x], y % 2 ? 0xF800 : 0) << x << "," << y;
  // The second clear asked for colour alone, so the depth is still that of the first one on all
  // rows.
  EXPECT_EQ(depth_of(lib, d), std::vector<uint16_t>(16 * 8, 0x7FFF));
  // Geometry still lands on every row.
  lib.Color(0, 0, 255, 255);
  lib.Begin(PRIM_QUADS);
  // The fourth vertex draws the quad, so the frame can be read without End. Rows 2 and 3 stand for
  // an even and an odd one.
  lib.Vertex3(0, 0, 1), lib.Vertex3(16, 0, 1), lib.Vertex3(16, 8, 1), lib.Vertex3(0, 8, 1);
  EXPECT_EQ(frame_of(lib, d)[2 * 16 + 3], 0x001F);
  EXPECT_EQ(frame_of(lib, d)[3 * 16 + 3], 0x001F);
  lib.EndScene();
  EXPECT_FALSE(lib.InScene());
}

TEST_F(SoftwareTest, ColourTableKeepsFullNibblesJustBelowFull) {
  for (bool is555 : {false, true}) {
    FakeDevice d(8, 8, is555);
    CSoftwareLibrary lib(&d);
    // An entry is found at level * 4096 plus a 12-bit colour with four bits each for red, green
    // and blue.
    const uint16_t* t = lib.ColorTable();
    // Level 7, white: 30 of 31 in red and blue, 60 of 63 (or 30 of 31) in green.
    EXPECT_EQ(t[7 * 4096 + 0xFFF], is555 ? (30 << 10 | 30 << 5 | 30) : (30 << 11 | 60 << 5 | 30));
    EXPECT_EQ(t[0 * 4096 + 0xFFF], 0);
    // Integer division cuts small values to nothing: 2 * 3 * 1 / 7 is 6 / 7, which is 0, so the
    // faintest red is black at level 3.
    EXPECT_EQ(t[3 * 4096 + 0x100], is555 ? (2 * 3 * 1 / 7) << 10 : (2 * 3 * 1 / 7) << 11);
    EXPECT_EQ(t[7 * 4096 + 0x0F0], is555 ? 30 << 5 : 60 << 5);
  }
}

TEST_F(SoftwareTest, AlphaBelowTwoFortyMakesTheFaceTranslucent) {
  // The two values on either side of the limit: 239 on a single vertex makes the whole face add to
  // the frame, 240 leaves it opaque.
  for (uint8_t a : {239, 240}) {
    FakeDevice d(16, 16);
    CSoftwareLibrary lib(&d);
    lib.SetClearColor(0x40, 0x40, 0x40);
    lib.Clear(3);
    lib.BeginScene();
    lib.Begin(PRIM_TRIANGLES);
    lib.Color(0x80, 0x80, 0x80, 255);
    lib.Vertex3(0, 0, 10);
    lib.Color(0x80, 0x80, 0x80, a);  // not the first vertex: still counts
    lib.Vertex3(16, 0, 10);
    lib.Color(0x80, 0x80, 0x80, 255);
    lib.Vertex3(0, 16, 10);
    const uint16_t plain = (uint16_t)d.MakeColor(0x80, 0x80, 0x80);
    // Adding gives 0x40 + 0x80 = 0xC0 in each channel. The mask 0xF7DF clears bits 11 and 5, the
    // lowest bits of red and green in 5:6:5.
    const uint16_t added = (uint16_t)d.MakeColor(0xC0, 0xC0, 0xC0) & 0xF7DF;  // low red/green bits dropped
    EXPECT_EQ(frame_of(lib, d)[2 * 16 + 2], a == 240 ? plain : added) << (int)a;
  }
}

TEST_F(SoftwareTest, FacesOutsideTheClipOrTheSceneOrWithBadNumbersAreNotDrawn) {
  FakeDevice d(32, 32);
  CSoftwareLibrary lib(&d);
  lib.Clear(3);
  const std::vector<uint16_t> blank = frame_of(lib, d);
  auto tri = [&](float x0, float y0, float x1, float y1, float x2, float y2, float z) {
    lib.Color(255, 255, 255, 100);  // translucent: writes depth too
    // Begin starts each triangle afresh, so no vertex left by an earlier call can shift the ones
    // that follow.
    lib.Begin(PRIM_TRIANGLES);
    lib.Vertex3(x0, y0, z), lib.Vertex3(x1, y1, z), lib.Vertex3(x2, y2, z);
  };
  tri(0, 0, 31, 0, 0, 31, 10);  // outside a scene
  EXPECT_EQ(frame_of(lib, d), blank);
  lib.BeginScene();
  ASSERT_TRUE(d.SetClipRect(16, 16, 31, 31));
  tri(0, 0, 10, 0, 0, 10, 10);  // wholly above and left of the clip
  EXPECT_EQ(frame_of(lib, d), blank);
  // The face would have written depth if drawn, so this also catches one that leaves the colours
  // alone but touches the depth.
  EXPECT_EQ(depth_of(lib, d), std::vector<uint16_t>(32 * 32, 0x7FFF));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each call spoils a different coordinate: an x, a y, then the depth. Apart from that the
  // triangles reach into the clip, so only the bad number can keep them off the screen.
  tri(nan, 0, 31, 0, 16, 31, 10);
  tri(0, 0, 31, inf, 16, 31, 10);
  tri(0, 0, 31, 0, 16, 31, nan);
  EXPECT_EQ(frame_of(lib, d), blank);
  // Far off-screen coordinates clamp before they convert; the visible part draws.
  tri(-3e9f, -1e20f, 1e12f, 20, 20, 4e9f, 10);
  EXPECT_NE(frame_of(lib, d), blank);
  // Vertex2 keeps the last depth, a NaN one included.
  lib.Begin(PRIM_TRIANGLES);
  lib.Vertex3(0, 0, nan);
  lib.Vertex2(31, 0);
  lib.Vertex2(0, 31);
  // The third vertex uses up the triangle even though its depth is NaN, so nothing is left over
  // for the next primitive.
  EXPECT_EQ(lib.VertexCount(), 0);
}

TEST_F(SoftwareTest, PolygonsKeepFifteenVerticesAndOutlinesAdd) {
  FakeDevice d(64, 64);
  CSoftwareLibrary lib(&d);
  lib.SetClearColor(0x20, 0x20, 0x20);
  lib.Clear(3);
  lib.BeginScene();
  lib.Color(0x40, 0x40, 0x40, 255);
  lib.Begin(PRIM_OUTLINE);
  // Forty vertices are offered nine degrees apart. Those kept, 0 to 14, span 0 to 126 degrees, and
  // as y grows downwards they lie below the first vertex at (62, 32).
  for (int i = 0; i < 40; ++i) {
    const float a = 6.2831853f * (float)i / 40.0f;
    lib.Vertex3(32 + 30 * std::cos(a), 32 + 30 * std::sin(a), 20);
  }
  EXPECT_EQ(lib.VertexCount(), kSoftPolygonMax);
  // The vertices are fully opaque, yet the outline adds to the background: 0x20 + 0x40 = 0x60.
  lib.End();
  // The first fifteen make a segment of the circle below its first vertex.
  EXPECT_EQ(frame_of(lib, d)[46 * 64 + 45], (uint16_t)(d.MakeColor(0x60, 0x60, 0x60) & 0xF7DF));
  // Column 32, row 20 lies inside the full circle but above the chord that closes the fifteen
  // vertices. It would be filled if more had been kept.
  EXPECT_EQ(frame_of(lib, d)[20 * 64 + 32], (uint16_t)d.MakeColor(0x20, 0x20, 0x20));
}

TEST_F(SoftwareTest, PresentShowsEvenWhenTheBackBufferWillNotLock) {
  FakeDevice d(8, 8);
  CSoftwareLibrary lib(&d);
  d.failLock = true;
  lib.Present();
  EXPECT_EQ(d.presents, 1);
  // A lock that failed must not be paired with an unlock, and the back buffer keeps its fill.
  EXPECT_EQ(d.unlocks, 0);
  EXPECT_EQ(d.back[0], 0xEE);
}

TEST_F(SoftwareTest, ALibraryDrawsIntoItsOwnBuffersAfterAnotherCameAndWent) {
  FakeDevice d1(16, 16), d2(16, 16);
  CSoftwareLibrary a(&d1);
  { CSoftwareLibrary b(&d2); }
  // Creating and destroying the second library must neither free nor redirect the buffers the
  // first one draws into.
  a.Clear(3);
  a.BeginScene();
  a.Color(255, 255, 255, 255);
  a.Begin(PRIM_QUADS);
  a.Vertex3(0, 0, 1), a.Vertex3(16, 0, 1), a.Vertex3(16, 16, 1), a.Vertex3(0, 16, 1);
  EXPECT_EQ(frame_of(a, d1)[5 * 16 + 5], 0xFFFF);
}

TEST_F(SoftwareTest, TexturedFacesTakeTheirLightFromTheVertexLuminance) {
  FakeDevice d(16, 16);
  CSoftwareLibrary lib(&d);
  int32_t h = 0;
  lib.GenTextures(1, &h);
  lib.BindTexture(h);
  std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
  lib.TexImage(0, 4, 4, TEX_OPAQUE, white.data());
  lib.Clear(3);
  lib.BeginScene();
  // Luminance (54 x 255 + 0 + 0) / 100 = 137: level 137 >> 3 = 17 of the darken tables.
  lib.Color(255, 0, 0, 255);
  lib.Begin(PRIM_QUADS);
  lib.TexCoord2(0, 0), lib.Vertex3(0, 0, 5);
  lib.TexCoord2(1, 0), lib.Vertex3(16, 0, 5);
  lib.TexCoord2(1, 1), lib.Vertex3(16, 16, 5);
  lib.TexCoord2(0, 1), lib.Vertex3(0, 16, 5);
  // The white texel is 0xFFFF. Its high and low bytes are darkened apart, each through row 17 of
  // its own table with 256 entries to a row, and the two results are summed into the pixel.
  const uint16_t want = (uint16_t)(d.ShadeTable(SHADE_DARKEN_HIGH)[17 * 256 + 0xFF] +
                                   d.ShadeTable(SHADE_DARKEN_LOW)[17 * 256 + 0xFF]);
  EXPECT_EQ(frame_of(lib, d)[8 * 16 + 8], want);
  EXPECT_EQ(depth_of(lib, d)[8 * 16 + 8], 5);
}

}  // namespace
