// Fill and set-up rates of the software rasterizer, each beside the same work
// drawn in the same run by Mesa's llvmpipe on one thread (EGL surfaceless,
// an RGB565 colour buffer with a 16-bit depth buffer, GL_NEAREST textures).
//
// The peer is a measuring stick, not part of the system, so this program
// talks to EGL and GL itself rather than through the platform layer.
//
// Work matched on both sides:
//   fill:  full-screen 640 x 480 quads, depth test and write, one textured
//          filler per run; GL does the nearest equivalent (replace = modulated
//          texture, add = blend ONE/ONE, dither and 4:4:4:4 = alpha blend).
//   setup: 10 000 textured triangles of about 8 or about 100 pixels.
// At the end a table gives both figures, their ratio (ours / Mesa) and, for
// the fills, the goal: at least twice Mesa's rate.
// Rates are per wall-clock second: llvmpipe rasterizes in its own thread, so
// the calling thread's processor time would flatter it.
#include <benchmark/benchmark.h>

// This has to come before the GL headers: glext.h declares glGenFramebuffers() and the other later
// entry points as callable functions only when it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gfx3d/soft/raster.h"

namespace {

constexpr int kW = 640, kH = 480;
// 64 is 2 to the power 6, and bind() passes that 6 as a literal next to kTex - 1, so a new size
// has to be a power of two and change there too.
constexpr int kTex = 64;
// Both sides draw this many full-screen quads per iteration, and the rate counters multiply by it:
// 640 * 480 * 4 = 1,228,800 pixels.
constexpr int kQuadsPerIter = 4;
constexpr int kTriangles = 10000;

// ---------------------------------------------------------------- ours
struct Soft {
  std::vector<uint16_t> colour = std::vector<uint16_t>(kW * kH);
  // Filled once here and not cleared by this program between runs; the software vertices all carry
  // depth 100.
  std::vector<uint16_t> depth = std::vector<uint16_t>(kW * kH, 0x7FFF);
  std::vector<uint16_t> shadeA = std::vector<uint16_t>(32 * 256);
  std::vector<uint16_t> shadeB = std::vector<uint16_t>(32 * 256);
  std::vector<uint16_t> colourTable = std::vector<uint16_t>(8 * 4096);
  std::vector<uint16_t> tex565 = std::vector<uint16_t>(kTex * kTex);
  std::vector<uint16_t> tex4444 = std::vector<uint16_t>(kTex * kTex);

  // Everything built here is fixed by arithmetic or by a constant seed, so each run of the program
  // draws with the same tables and texels.
  Soft() {
    // Darken tables of a 5:6:5 display: level L keeps (L + 1) / 32.
    for (int L = 0; L < 32; ++L)
      for (int i = 0; i < 256; ++i) {
        // A pixel is darkened one byte at a time, the high byte through shadeA and the low byte
        // through shadeB. Red lies wholly in the high byte and blue in the low one, but green is
        // split three bits to each. Each half rounds down on its own, so the two can add up to one
        // less than the whole: green 63 at L = 20 gives 36 + 4 = 40, where 63 * 21 / 32 is 41.
        const uint32_t hi = (uint32_t)i << 8, lo = (uint32_t)i;
        // Multiplying before dividing keeps the fraction. For L = 15 and high byte 0xFF, red 31
        // becomes 15 and the upper part of green, 56, becomes 28, which packs to 0x7B80. L = 31
        // returns the pixel unchanged.
        auto dark = [L](uint32_t p) {
          uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
          return (uint16_t)(((r * (L + 1) / 32) << 11) | ((g * (L + 1) / 32) << 5) |
                            (b * (L + 1) / 32));
        };
        shadeA[L * 256 + i] = dark(hi);
        shadeB[L * 256 + i] = dark(lo);
      }
    std::mt19937 rng(5);
    // Arbitrary values will do, because only the time of the drawing is measured and never the
    // colours it produces.
    for (auto& e : colourTable) e = (uint16_t)rng();
    for (int y = 0; y < kTex; ++y)
      for (int x = 0; x < kTex; ++x) {
        // Red rises with x from 0 to 30 and green with y from 0 to 62, over a constant blue of 12.
        // The texel at (32, 32) is 15, 31, 12, or 0x7BEC.
        tex565[y * kTex + x] = (uint16_t)(((x * 31 / kTex) << 11) | ((y * 63 / kTex) << 5) | 12);
        tex4444[y * kTex + x] = (uint16_t)((((x + y) & 15) << 12) | (x & 15) << 8 | (y & 15) << 4 | 7);
      }
  }

  // The rasterizer's state is global, so each software benchmark calls this before it draws. The
  // additive flag is only ever set here, not cleared: a plain run after an additive one relies on
  // rast_init() for that.
  void bind(bool alphaTex, bool additive, int32_t format = RAST_FORMAT_565) {
    rast_init();
    rast_set_format(kW, kH, format);
    // The pitch is in bytes, 1280 for 640 two-byte pixels. This and the calls below hand over bare
    // pointers into the vectors, so the vectors must not be resized while the rasterizer may draw.
    rast_set_color_buffer(colour.data(), kW * 2);
    rast_set_depth_buffer(depth.data());
    rast_set_clip(0, 0, kW - 1, kH - 1);
    rast_set_tables(shadeA.data(), shadeB.data(), colourTable.data());
    rast_set_texture(alphaTex ? tex4444.data() : tex565.data(), kTex - 1, 6, alphaTex, kTex - 1);
    if (additive) rast_set_flags(RAST_FLAG_ADDITIVE);
  }
};

// Built on first use and shared by the software benchmarks; the Mesa constructor also takes its
// texels from here, so both sides sample the same textures.
Soft& soft() {
  static Soft s;
  return s;
}

// u and v count repeats of the texture and become 16.16 fixed-point texels: u = 10 gives 10 * 64 *
// 65536 = 41,943,040. The result has to fit 32 signed bits, so u and v must stay below 512. The
// 200 matches the vertex colour of Mesa's textured draws.
RasterVertex rv(int x, int y, float u, float v, int alpha) {
  return {x, y, 100, (int32_t)(u * kTex * 65536), (int32_t)(v * kTex * 65536), 200u << 16, alpha};
}

// Triangle streams shared by both sides: x, y, u, v per vertex.
struct Tri {
  float p[3][4];
};

// The area is half the square of the leg: 4 gives 8 pixels and 14 gives 98. The unturned box
// always fits the target, but a turned corner lies up to 0.71 legs from the centre, so with legs
// of 14 it can reach about 3 pixels outside the box and so slightly off the screen.
std::vector<Tri> makeTriangles(double legPixels) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> px(0, kW - 1 - legPixels), py(0, kH - 1 - legPixels),
      turn(0, 6.283185307);
  std::vector<Tri> out(kTriangles);
  for (Tri& t : out) {
    const double x = px(rng), y = py(rng), a = turn(rng);
    const double cx = x + legPixels / 2, cy = y + legPixels / 2;
    // A right triangle of the given legs, turned about its box centre.
    const double pts[3][2] = {{-legPixels / 2, -legPixels / 2},
                              {legPixels / 2, -legPixels / 2},
                              {-legPixels / 2, legPixels / 2}};
    for (int k = 0; k < 3; ++k) {
      const double rx = pts[k][0] * std::cos(a) - pts[k][1] * std::sin(a);
      const double ry = pts[k][0] * std::sin(a) + pts[k][1] * std::cos(a);
      // Corners are rounded to whole pixels because the software vertices take integers; rounding
      // in the shared stream gives Mesa exactly the same triangles.
      t.p[k][0] = (float)std::lround(cx + rx);
      t.p[k][1] = (float)std::lround(cy + ry);
      // The second corner gets u = 1 and the third v = 1, so one repeat of the texture spans the
      // legs whatever their length.
      t.p[k][2] = (float)(k == 1);
      t.p[k][3] = (float)(k == 2);
    }
  }
  return out;
}

// Any size other than 8 selects the large set. Both sets are made at the first call, which the
// benchmarks make before their timed loops.
const std::vector<Tri>& triangles(int size) {
  static const std::vector<Tri> small = makeTriangles(4.0);   // about 8 pixels
  static const std::vector<Tri> large = makeTriangles(14.0);  // about 100 pixels
  return size == 8 ? small : large;
}

// One row of the fill comparison. dither selects rast_textured_alpha() with alpha 128 instead of
// rast_textured() with 255; the other two flags go to bind() and to setMode().
struct Filler {
  const char* name;
  bool alphaTex, dither, additive;
  int32_t format;  // the 5:5:5 adds run on a 5:5:5 target; Mesa's side stays 5:6:5
};

// The position in this table is the benchmark argument and the number printPairs() looks up, so
// one index means the same filler on both sides.
const Filler kFillers[] = {
    {"span_tex", false, false, false, RAST_FORMAT_565},
    {"span_tex_add555", false, false, true, RAST_FORMAT_555},
    {"span_tex_add565", false, false, true, RAST_FORMAT_565},
    {"span_tex_dither", false, true, false, RAST_FORMAT_565},
    {"span_tex_dither_add555", false, true, true, RAST_FORMAT_555},
    {"span_tex_dither_add565", false, true, true, RAST_FORMAT_565},
    {"span_tex4", true, false, false, RAST_FORMAT_565},
    {"span_tex4_add555", true, false, true, RAST_FORMAT_555},
    {"span_tex4_add565", true, false, true, RAST_FORMAT_565},
    {"span_tex4_dither", true, true, false, RAST_FORMAT_565},
    {"span_tex4_dither_add555", true, true, true, RAST_FORMAT_555},
    {"span_tex4_dither_add565", true, true, true, RAST_FORMAT_565},
};
// Kept by hand in step with kFillers: too small leaves the last rows unmeasured, too large makes
// the benchmarks and the closing table read past its end.
constexpr int kFillerCount = 12;

void BM_SoftFill(benchmark::State& state) {
  const Filler& f = kFillers[state.range(0)];
  Soft& s = soft();
  s.bind(f.alphaTex, f.additive, f.format);
  const int alpha = f.dither ? 128 : 255;
  // Ten repeats of 64 texels across 640 pixels and 7.5 down 480 come to about one texel per pixel
  // in both directions.
  RasterVertex quad[5] = {rv(0, 0, 0, 0, alpha), rv(kW - 1, 0, 10, 0, alpha),
                          rv(kW - 1, kH - 1, 10, 7.5f, alpha), rv(0, kH - 1, 0, 7.5f, alpha)};
  // The corners are followed by a copy of the first, which the count of 4 leaves out, so the
  // closing edge has an end point in the array. BM_SoftSetup lays out its triangles the same way.
  quad[4] = quad[0];
  for (auto _ : state) {
    for (int i = 0; i < kQuadsPerIter; ++i) {
      if (f.dither)
        rast_textured_alpha(quad, 4);
      else
        rast_textured(quad, 4);
    }
    benchmark::DoNotOptimize(s.colour.data());
  }
  // The library multiplies this by the iterations and divides by the elapsed time. An iteration of
  // 2 ms would give 614.4 million pixels per second.
  state.counters["Mpix/s"] = benchmark::Counter((double)kW * kH * kQuadsPerIter,
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
  state.SetLabel(f.name);
}

void BM_SoftFillUntextured(benchmark::State& state) {
  const bool additive = state.range(0) != 0;
  Soft& s = soft();
  // The additive flag stays off in both cases, since here the choice lies in the function called,
  // not in the flag.
  s.bind(false, false);
  RasterVertex quad[5];
  const int pts[4][2] = {{0, 0}, {kW - 1, 0}, {kW - 1, kH - 1}, {0, kH - 1}};
  // The colour sits in the upper three bytes: 0x40 and 0x30 at every corner and k * 40 in the
  // third, so corner 3 is 0x40307800. BM_MesaFillUntextured uses the same values as blue 64, green
  // 48 and red 0, 40, 80, 120.
  for (int k = 0; k < 4; ++k)
    quad[k] = {pts[k][0], pts[k][1], 100, 0, 0, (uint32_t)(k * 40) << 8 | 0x403000u << 8, 64};
  quad[4] = quad[0];
  for (auto _ : state) {
    for (int i = 0; i < kQuadsPerIter; ++i) (additive ? rast_additive : rast_gouraud)(quad, 4);
    benchmark::DoNotOptimize(s.colour.data());
  }
  state.counters["Mpix/s"] = benchmark::Counter((double)kW * kH * kQuadsPerIter,
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
  state.SetLabel(additive ? "rast_additive" : "rast_gouraud");
}

void BM_SoftSetup(benchmark::State& state) {
  const std::vector<Tri>& tris = triangles((int)state.range(0));
  Soft& s = soft();
  s.bind(false, false);
  std::vector<RasterVertex> verts;
  verts.reserve(tris.size() * 4);
  // The conversion to fixed point happens before the timed loop, so only the rasterizer's own work
  // is counted.
  for (const Tri& t : tris) {
    for (int k = 0; k < 3; ++k) verts.push_back(rv((int)t.p[k][0], (int)t.p[k][1], t.p[k][2], t.p[k][3], 255));
    // With three corners just added, size() - 3 is the first of them. Each triangle thus takes
    // four entries, which is why the loop below steps by 4 but passes a count of 3.
    verts.push_back(verts[verts.size() - 3]);
  }
  for (auto _ : state) {
    for (size_t i = 0; i < verts.size(); i += 4) rast_textured(&verts[i], 3);
    benchmark::DoNotOptimize(s.colour.data());
  }
  state.counters["Mtri/s"] = benchmark::Counter((double)tris.size(),
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}

// ---------------------------------------------------------------- Mesa
struct Mesa {
  // Set only by the constructor's last statement, so every early return leaves it false; the Mesa
  // benchmarks then skip themselves and the software figures are still reported.
  bool ok = false;
  std::string renderer;
  EGLDisplay dpy = EGL_NO_DISPLAY;
  EGLContext ctx = EGL_NO_CONTEXT;
  GLuint fbo = 0, rbColour = 0, rbDepth = 0, tex565 = 0, tex4444 = 0;

  Mesa() {
    auto getPlatformDisplay =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!getPlatformDisplay) return;
    dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) return;
    // EGL starts out bound to OpenGL ES, so desktop GL has to be chosen before the context is
    // created; the matrix stack and client arrays used below belong to it.
    if (!eglBindAPI(EGL_OPENGL_API)) return;
    // No config is needed because no EGL surface is ever drawn to: the pixel formats come from the
    // renderbuffers attached below.
    ctx = eglCreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (ctx == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) return;
    renderer = (const char*)glGetString(GL_RENDERER);

    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &rbColour);
    glBindRenderbuffer(GL_RENDERBUFFER, rbColour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, kW, kH);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rbColour);
    glGenRenderbuffers(1, &rbDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, rbDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kW, kH);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rbDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return;
    glViewport(0, 0, kW, kH);

    Soft& s = soft();
    auto upload = [](GLuint& name, GLenum internal, GLenum type, const uint16_t* texels,
                     GLenum format) {
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      glTexImage2D(GL_TEXTURE_2D, 0, internal, kTex, kTex, 0, format, type, texels);
      // The default minifying filter expects mipmaps. With only level 0 uploaded the texture would
      // be incomplete and not be sampled, so this line is required and not just a matter of
      // quality.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    };
    upload(tex565, GL_RGB565, GL_UNSIGNED_SHORT_5_6_5, s.tex565.data(), GL_RGB);
    upload(tex4444, GL_RGBA4, GL_UNSIGNED_SHORT_4_4_4_4, s.tex4444.data(), GL_RGBA);

    // Pixel coordinates with w = 1, as the software side takes them.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, 0, kH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    // All quads lie at the same depth, so equal values must pass. With GL's default GL_LESS every
    // quad after the first would be rejected and the fill rate would measure only depth tests.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
    ok = glGetError() == GL_NO_ERROR;
  }

  // Sets the blending completely in each case, so nothing from an earlier run, such as the
  // untextured fills' own blend state, carries over into a textured one.
  void setMode(bool alphaTex, bool dither, bool additive) {
    glBindTexture(GL_TEXTURE_2D, alphaTex ? tex4444 : tex565);
    if (additive) {
      glEnable(GL_BLEND);
      // The source is weighted by alpha when the vertex (128 for dither) or the texture supplies
      // one; otherwise it is added in full.
      glBlendFunc(dither || alphaTex ? GL_SRC_ALPHA : GL_ONE, GL_ONE);
    } else if (dither || alphaTex) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
      glDisable(GL_BLEND);
    }
  }
};

// The context is current only on the thread that first calls this. main() does so, after setting
// the environment and before any timing starts.
Mesa& mesa() {
  static Mesa m;
  return m;
}

struct GlVertex {
  float x, y, z, u, v;
  uint8_t r, g, b, a;
};

void drawArrays(const std::vector<GlVertex>& v, GLenum mode) {
  // These are pointers into the caller's memory, read during glDrawArrays(), so v only has to live
  // through this call. It must not be empty, as v[0] is addressed.
  glVertexPointer(3, GL_FLOAT, sizeof(GlVertex), &v[0].x);
  glTexCoordPointer(2, GL_FLOAT, sizeof(GlVertex), &v[0].u);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(GlVertex), &v[0].r);
  glDrawArrays(mode, 0, (GLsizei)v.size());
}

void BM_MesaFill(benchmark::State& state) {
  Mesa& m = mesa();
  if (!m.ok) {
    state.SkipWithError("no EGL surfaceless llvmpipe context");
    return;
  }
  const Filler& f = kFillers[state.range(0)];
  m.setMode(f.alphaTex, f.dither, f.additive);
  const uint8_t a = f.dither ? 128 : 255;
  std::vector<GlVertex> quads;
  // GL fills the pixels whose centres lie inside the shape, so the quad runs to kW and kH, where
  // the software quad names the last pixel, kW - 1 and kH - 1. The quads go out as two triangles
  // each, 24 vertices in one draw call.
  for (int i = 0; i < kQuadsPerIter; ++i) {
    const GlVertex q[6] = {{0, 0, 0, 0, 0, 200, 200, 200, a},   {kW, 0, 0, 10, 0, 200, 200, 200, a},
                           {kW, kH, 0, 10, 7.5f, 200, 200, 200, a}, {0, 0, 0, 0, 0, 200, 200, 200, a},
                           {kW, kH, 0, 10, 7.5f, 200, 200, 200, a}, {0, kH, 0, 0, 7.5f, 200, 200, 200, a}};
    quads.insert(quads.end(), q, q + 6);
  }
  // The first draw in a new state compiles its shaders: keep it out of the timing.
  drawArrays(quads, GL_TRIANGLES);
  glFinish();
  for (auto _ : state) {
    drawArrays(quads, GL_TRIANGLES);
    // GL calls may return before the drawing is done; waiting here puts the rasterizing inside the
    // iteration that asked for it.
    glFinish();
  }
  state.counters["Mpix/s"] = benchmark::Counter((double)kW * kH * kQuadsPerIter,
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
  state.SetLabel(f.name);
}

void BM_MesaFillUntextured(benchmark::State& state) {
  Mesa& m = mesa();
  if (!m.ok) {
    state.SkipWithError("no EGL surfaceless llvmpipe context");
    return;
  }
  const bool additive = state.range(0) != 0;
  // Texturing is enabled once, in the Mesa constructor, and setMode() does not touch it, so it has
  // to be switched back on after the loop or later textured runs would draw plain colours.
  glDisable(GL_TEXTURE_2D);
  if (additive) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
  } else {
    glDisable(GL_BLEND);
  }
  std::vector<GlVertex> quads;
  for (int i = 0; i < kQuadsPerIter; ++i) {
    const GlVertex q[6] = {{0, 0, 0, 0, 0, 0, 48, 64, 64},   {kW, 0, 0, 0, 0, 40, 48, 64, 64},
                           {kW, kH, 0, 0, 0, 80, 48, 64, 64}, {0, 0, 0, 0, 0, 0, 48, 64, 64},
                           {kW, kH, 0, 0, 0, 80, 48, 64, 64}, {0, kH, 0, 0, 0, 120, 48, 64, 64}};
    quads.insert(quads.end(), q, q + 6);
  }
  // The first draw in a new state compiles its shaders: keep it out of the timing.
  drawArrays(quads, GL_TRIANGLES);
  glFinish();
  for (auto _ : state) {
    drawArrays(quads, GL_TRIANGLES);
    glFinish();
  }
  glEnable(GL_TEXTURE_2D);
  state.counters["Mpix/s"] = benchmark::Counter((double)kW * kH * kQuadsPerIter,
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
  state.SetLabel(additive ? "rast_additive" : "rast_gouraud");
}

void BM_MesaSetup(benchmark::State& state) {
  Mesa& m = mesa();
  if (!m.ok) {
    state.SkipWithError("no EGL surfaceless llvmpipe context");
    return;
  }
  m.setMode(false, false, false);
  const std::vector<Tri>& tris = triangles((int)state.range(0));
  std::vector<GlVertex> verts;
  for (const Tri& t : tris)
    for (int k = 0; k < 3; ++k)
      verts.push_back({t.p[k][0], t.p[k][1], 0, t.p[k][2], t.p[k][3], 200, 200, 200, 255});
  drawArrays(verts, GL_TRIANGLES);
  glFinish();
  for (auto _ : state) {
    // All 10,000 triangles go out in a single draw call, while the software side makes one call
    // per triangle.
    drawArrays(verts, GL_TRIANGLES);
    glFinish();
  }
  state.counters["Mtri/s"] = benchmark::Counter((double)tris.size(),
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}

// The ranges of each software and Mesa pair must agree, because the closing table matches results
// by function name and argument.
BENCHMARK(BM_SoftFill)->DenseRange(0, kFillerCount - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MesaFill)->DenseRange(0, kFillerCount - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoftFillUntextured)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MesaFillUntextured)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoftSetup)->Arg(8)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MesaSetup)->Arg(8)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the rate counters so that the closing table can pair them.
class PairingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rates;  // "Fill/3" -> rate, prefixed by side
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // A skipped run leaves no entry in rates, which printPairs() shows as a dash for Mesa.
      if (r.error_occurred) continue;
      std::string name = r.benchmark_name();
      // UseRealTime() adds a suffix to the name: "BM_SoftFill/3/real_time" is stored as
      // "BM_SoftFill/3", the key printPairs() builds.
      if (const size_t cut = name.find("/real_time"); cut != std::string::npos) name.erase(cut);
      for (const char* key : {"Mpix/s", "Mtri/s"}) {
        auto it = r.counters.find(key);
        if (it != r.counters.end()) rates[name] = it->second.value / 1e6;
      }
    }
  }
};

void printPairs(const PairingReporter& rep) {
  std::printf("\n%-32s %12s %12s %8s %8s\n", "workload", "ours", "llvmpipe/1", "ratio", "goal");
  auto row = [&](const std::string& label, const std::string& ours, const std::string& peer,
                 const char* unit, double goal) {
    auto a = rep.rates.find(ours), b = rep.rates.find(peer);
    // Without a software figure, as when a filter left that benchmark out, the row is dropped;
    // without Mesa's, the row is printed with no ratio.
    if (a == rep.rates.end()) return;
    char goalText[16] = "-";
    // A goal of 0 means none and leaves the dash. The goal is only printed beside the ratio:
    // missing it does not change the exit code.
    if (goal > 0) std::snprintf(goalText, sizeof goalText, ">=%.2fx", goal);
    if (b == rep.rates.end()) {
      std::printf("%-32s %8.1f %s %12s %8s %8s\n", label.c_str(), a->second, unit, "-", "-", goalText);
      return;
    }
    std::printf("%-32s %8.1f %s %8.1f %s %7.2fx %8s\n", label.c_str(), a->second, unit, b->second,
                unit, a->second / b->second, goalText);
  };
  constexpr double kFillGoal = 2.0;
  for (int i = 0; i < kFillerCount; ++i)
    row(std::string("fill ") + kFillers[i].name, "BM_SoftFill/" + std::to_string(i),
        "BM_MesaFill/" + std::to_string(i), "Mpix/s", kFillGoal);
  row("fill rast_gouraud", "BM_SoftFillUntextured/0", "BM_MesaFillUntextured/0", "Mpix/s", kFillGoal);
  row("fill rast_additive", "BM_SoftFillUntextured/1", "BM_MesaFillUntextured/1", "Mpix/s", kFillGoal);
  row("setup 10k triangles of ~8 px", "BM_SoftSetup/8", "BM_MesaSetup/8", "Mtri/s", 0);
  row("setup 10k triangles of ~100 px", "BM_SoftSetup/100", "BM_MesaSetup/100", "Mtri/s", 0);
}

}  // namespace

int main(int argc, char** argv) {
  // The peer runs on one thread; these must be set before the driver loads.
  setenv("LP_NUM_THREADS", "1", 1);
  // The final 0 keeps a value the user has already set, while the thread count above is forced.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // This first call to mesa() creates the context, so its cost falls outside every benchmark.
  if (mesa().ok)
    std::printf("reference: %s, LP_NUM_THREADS=1\n", mesa().renderer.c_str());
  else
    std::printf("reference: no EGL surfaceless context; Mesa figures are skipped\n");
  PairingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printPairs(reporter);
  benchmark::Shutdown();
  return 0;
}
