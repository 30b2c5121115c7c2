// A battle-like frame through the software back-end, beside Mesa's llvmpipe
// on one thread (EGL surfaceless, RGB565 colour with a 16-bit depth buffer,
// GL_NEAREST textures) drawing the same triangles.
//
// The frame: a textured ground of 800 triangles, 20 lit textured meshes of
// 300 triangles, 200 translucent particles (4:4:4:4 texture, vertex alpha
// 128), 640 x 480 x 16. Ours runs the whole frame as the battle does, through
// the renderer facade: clear, scene, geometry, and Present, which copies the
// frame into a display device's back buffer and shows it. Mesa's runs clear,
// the same triangles and glFinish, without read-back, so the comparison leans
// its way.
//
// Two figures for ours: over a display device in memory (the back-end's own
// work; showing is a page flip), which is the one set beside Mesa, and over
// the game display's own objects, whose showing adds the window layer's
// upload of each frame into the SDL window.
//
// The peer is a measuring stick, not part of the system, so this program
// talks to EGL and GL itself rather than through the platform layer.
#include <benchmark/benchmark.h>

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

#include "engine/core/basewnd.h"
#include "engine/display/display.h"
#include "gfx3d/renderer.h"
#include "bench/battle_frame.h"
#include "gfx3d/software_library.h"

namespace {

using namespace battle_frame;

// ---------------------------------------------------------------- ours
// A display device in memory: two padded pages, the back one drawn into,
// swapped by Present.
class MemoryDevice : public CDisplayDevice {
 public:
  MemoryDevice() : CDisplayDevice(nullptr, kW, kH, 16) {
    FillShadeTables();
    for (auto& p : pages) p.assign((size_t)kPitch * kH, 0);
  }
  bool Present() override {
    pages[0].swap(pages[1]);
    return true;
  }
  bool Lock(void** pixels, int32_t* pitch) override {
    *pixels = pages[1].data();
    *pitch = kPitch;
    return true;
  }
  void Unlock() override {}
  static constexpr int32_t kPitch = kW * 2 + 64;
  std::vector<uint8_t> pages[2];
};

// The software library over the memory device, or the renderer facade over
// the game display.
struct Ours {
  bool ok = false;
  bool onDisplay;
  CBaseWnd wnd;
  CDisplay game;
  CDisplayRef* display = nullptr;
  CRenderer* renderer = nullptr;
  MemoryDevice memory;
  CSoftwareLibrary* library = nullptr;
  int32_t textures[2] = {0, 0};

  explicit Ours(bool display_) : onDisplay(display_) {
    if (onDisplay) {
      if (!wnd.Create(nullptr, "SoftFrameBench", "bench", nullptr)) return;
      if (!game.Create(wnd.GetHandle(), nullptr, kW, kH, 16, true, 0)) return;
      display = new CDisplayRef(wnd.GetHandle(), kW, kH, 16, game.m_dd, game.m_front, game.m_back);
      renderer = new CRenderer(display, RENDERER_SOFTWARE, nullptr);
      if (!renderer->IsOk()) return;
      display->SetPresentMode(PRESENT_FLIP);
      Setup(*renderer);
    } else {
      library = new CSoftwareLibrary(&memory);
      if (!library->IsOk()) return;
      Setup(*library);
    }
    ok = true;
  }
  template <class R>
  void Setup(R& r) {
    r.GenTextures(2, textures);
    for (int t = 0; t < 2; ++t) {
      const std::vector<uint8_t> px = texture_argb(t == 1);
      r.BindTexture(textures[t]);
      r.TexImage(0, kTex, kTex, t == 1 ? TEX_ALPHA : TEX_OPAQUE, px.data());
    }
    r.SetClearColor(20, 30, 60);
  }
  ~Ours() {
    delete library;
    delete renderer;
    delete display;
  }

  void Frame() {
    if (library)
      Draw(*library);
    else
      Draw(*renderer);
  }
  template <class R>
  void Draw(R& r) {
    r.Clear(CLEAR_COLOR | CLEAR_DEPTH);
    r.BeginScene();
    for (const Batch& b : scene()) {
      r.BindTexture(textures[b.alphaTexture ? 1 : 0]);
      r.Begin(PRIM_TRIANGLES);
      for (const Vtx& v : b.tris) {
        r.Color(v.r, v.g, v.b, v.a);
        r.TexCoord2(v.u, v.v);
        r.Vertex3(v.x, v.y, v.z);
      }
      r.End();
    }
    r.EndScene();
    r.Present();
  }
};

Ours& ours(bool onDisplay) {
  static Ours memory(false);
  static Ours display(true);
  return onDisplay ? display : memory;
}

// ---------------------------------------------------------------- Mesa
struct Mesa {
  bool ok = false;
  std::string renderer;
  EGLDisplay dpy = EGL_NO_DISPLAY;
  EGLContext ctx = EGL_NO_CONTEXT;
  GLuint fbo = 0, rbColour = 0, rbDepth = 0, tex[2] = {0, 0};

  Mesa() {
    auto getPlatformDisplay =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!getPlatformDisplay) return;
    dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) return;
    if (!eglBindAPI(EGL_OPENGL_API)) return;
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
    glGenTextures(2, tex);
    for (int t = 0; t < 2; ++t) {
      const std::vector<uint8_t> argb = texture_argb(t == 1);
      std::vector<uint8_t> rgba(argb.size());
      for (size_t i = 0; i < argb.size(); i += 4) {
        rgba[i] = argb[i + 1], rgba[i + 1] = argb[i + 2], rgba[i + 2] = argb[i + 3];
        rgba[i + 3] = argb[i];
      }
      glBindTexture(GL_TEXTURE_2D, tex[t]);
      glTexImage2D(GL_TEXTURE_2D, 0, t == 1 ? GL_RGBA4 : GL_RGB565, kTex, kTex, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, rgba.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    // Pixel coordinates, y down, depth 0..32768 onto the depth range.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, kH, 0, 0, -32768);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glClearColor(20 / 255.0f, 30 / 255.0f, 60 / 255.0f, 1);
    glClearDepth(1.0);
    Frame();
    glFinish();
    ok = glGetError() == GL_NO_ERROR;
  }

  void Frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const Batch& b : scene()) {
      glBindTexture(GL_TEXTURE_2D, tex[b.alphaTexture ? 1 : 0]);
      if (b.alphaTexture) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      } else {
        glDisable(GL_BLEND);
      }
      glVertexPointer(3, GL_FLOAT, sizeof(Vtx), &b.tris[0].x);
      glTexCoordPointer(2, GL_FLOAT, sizeof(Vtx), &b.tris[0].u);
      glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vtx), &b.tris[0].r);
      glDrawArrays(GL_TRIANGLES, 0, (GLsizei)b.tris.size());
    }
    glFinish();
  }
};

Mesa& mesa() {
  static Mesa m;
  return m;
}

void BM_SoftwareFrame(benchmark::State& state) {
  Ours& o = ours(state.range(0) != 0);
  if (!o.ok) {
    state.SkipWithError("the software renderer could not be made");
    return;
  }
  o.Frame();
  for (auto _ : state) o.Frame();
  state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MesaFrame(benchmark::State& state) {
  Mesa& m = mesa();
  if (!m.ok) {
    state.SkipWithError("no EGL surfaceless llvmpipe context");
    return;
  }
  for (auto _ : state) m.Frame();
  state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_SoftwareFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MesaFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

class PairingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> fps;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      auto it = r.counters.find("fps");
      if (it != r.counters.end()) fps[r.benchmark_name()] = it->second.value;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The peer runs on one thread; these must be set before the driver loads.
  setenv("LP_NUM_THREADS", "1", 1);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (mesa().ok)
    std::printf("reference: %s, LP_NUM_THREADS=1\n", mesa().renderer.c_str());
  else
    std::printf("reference: no EGL surfaceless context; Mesa figures are skipped\n");
  PairingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double a = 0, b = 0, c = 0;
  for (const auto& [name, v] : reporter.fps) {
    if (name.rfind("BM_SoftwareFrame/0", 0) == 0) a = v;
    if (name.rfind("BM_SoftwareFrame/1", 0) == 0) c = v;
    if (name.rfind("BM_MesaFrame", 0) == 0) b = v;
  }
  if (a > 0 && b > 0)
    std::printf("\nbattle-like frame: ours %.1f fps, llvmpipe/1 %.1f fps, ratio %.2fx\n", a, b, a / b);
  else if (a > 0)
    std::printf("\nbattle-like frame: ours %.1f fps\n", a);
  if (c > 0) std::printf("the same frame shown through the game display: %.1f fps\n", c);
  benchmark::Shutdown();
  return 0;
}
