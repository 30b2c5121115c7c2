// A battle-sized scene through the software back-end: 30 animated meshes of
// 300 triangles (9000 in all), 4 lights, a shadow under every mesh and 500
// particles, 640 x 480 x 16. Prints frames per second and the share of the
// frame each stage takes: prepare (pose, transform, bucket filing), light,
// draw (clipping, projection and rasterizing), and clear plus present.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gfx3d/renderer.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"
#include "gfx3d/software_library.h"
#include "tools/scenemake/scenemake.h"

namespace {

// Times whole frames of a software-rendered scene and splits them into four stages. Battle builds
// the scene once from the text of description(), and its Frame() runs the render steps by hand so
// that the clock can be read between them. The picture goes to a block of memory behind the
// display interface, so no window takes part. After the benchmark, main prints averages from the
// sums that Frame() left in the same shared Battle.
constexpr int kW = 640, kH = 480;

class MemoryDevice : public CDisplayDevice {
 public:
  MemoryDevice() : CDisplayDevice(nullptr, kW, kH, 16) {
    FillShadeTables();
    page.assign((size_t)kPitch * kH, 0);
  }
  // Returns at once, so the present share holds no copy to a screen.
  bool Present() override { return true; }
  // Hands out a pointer into page, which stays valid because page is not resized after the
  // constructor.
  bool Lock(void** pixels, int32_t* pitch) override {
    *pixels = page.data();
    *pitch = kPitch;
    return true;
  }
  void Unlock() override {}
  // 640 * 2 + 64 = 1344 bytes a row. The 64 spare bytes mean that drawing code must step by the
  // pitch, not by the width.
  static constexpr int32_t kPitch = kW * 2 + 64;
  std::vector<uint8_t> page;
};

// The order of the lines matters: Battle picks materials by index 0 to 2, and the grid comes
// before the spheres, so the animated meshes start at index 1.
std::string description() {
  std::string d =
      "material 0x00000001 0x30303000 0xFFFFFF00 0xFFFFFF00 0.3 1\n"   // textured, single-sided
      "material 0x80000001 0x20202000 0xE0E0E000 0xFFFFFF00 0.3 1\n"   // textured ground
      "material 0x00000009 0x00000000 0xFFFFFF00 0xFFFFFF00 0 1\n"     // additive particles
      "light 0 0x40404000 0 0 0 0\n"
      "light 1 0xC0C0C000 0 -400 800 -200\n"
      "light 3 0x60A0FF00 900 300 200 100\n"
      "light 1 0x50505000 0 500 600 900\n"
      "grid 10 100 1 0 0 0\n";
  for (int m = 0; m < 30; ++m) {
    // Six columns and five rows, 150 apart: m = 0 stands at x -375, z -300 and m = 29 at x 375, z
    // 300.
    const int col = m % 6, row = m / 6;
    d += "sphere 40 10 15 0 0 0 0\nframes 4 0.15\naction Walk loop 0:0 1:10 2:20 3:30 0:40\n";
    d += "move " + std::to_string(-375 + col * 150) + " 45 " + std::to_string(-300 + row * 150) + "\n";
    d += "shadow\n";
  }
  d += "particles 500\n";
  return d;
}

// Moves a particle by its velocity and drops it back to 20 once it rises above 400, so the cloud
// stays in view height however many frames run: 399 + 1.5 = 400.5 becomes 20.
uint8_t drift(ParticleSlot* s, int32_t event) {
  if (event == PARTICLE_UPDATE) {
    s->x += s->vx, s->y += s->vy, s->z += s->vz;
    if (s->y > 400) s->y = 20;
  }
  return 1;
}

struct Battle {
  MemoryDevice device;
  CRenderer* renderer = nullptr;
  CSceneManager* manager = nullptr;
  CScene* scene = nullptr;
  CProjection camera{0.96f, 0.72f, 10000};
  BuiltScene built;
  // Sums in milliseconds over all frames since the last reset, not averages.
  double stage[4] = {0, 0, 0, 0};  // prepare, light, draw, clear + present
  int frames = 0;

  Battle() {
    renderer = new CRenderer(nullptr, new CSoftwareLibrary(&device));
    manager = new CSceneManager(renderer);
    scene = manager->CreateScene();
    // On failure the constructor stops here with no textures or camera set; BM_SceneFrame tests
    // built.error before it calls Frame().
    if (!scene_build(manager, scene, description(), &built)) {
      std::fprintf(stderr, "scene: %s\n", built.error.c_str());
      return;
    }
    // A texture for the meshes and the ground, one for the particles.
    int32_t tex[2];
    renderer->GenTextures(2, tex);
    for (int t = 0; t < 2; ++t) {
      std::vector<uint8_t> px(64 * 64 * 4);
      for (int i = 0; i < 64 * 64; ++i) {
        const int x = i % 64, y = i / 64;
        // The second texture has a diamond in its first byte: 255 at the centre (32, 32), 8 less
        // for each step away, 7 at distance 31 and clamped to 0 from 32 on.
        px[i * 4 + 0] = t ? (uint8_t)std::max(0, 255 - 8 * (std::abs(x - 32) + std::abs(y - 32))) : 255;
        px[i * 4 + 1] = (uint8_t)(x * 4), px[i * 4 + 2] = (uint8_t)(y * 4), px[i * 4 + 3] = (uint8_t)((x ^ y) * 4);
      }
      renderer->BindTexture(tex[t]);
      renderer->TexImage(0, 64, 64, t ? TEX_ALPHA : TEX_OPAQUE, px.data());
    }
    manager->GetMaterial(built.materials[0])->SetSharedTextures(0, tex[0], -1);
    manager->GetMaterial(built.materials[1])->SetSharedTextures(0, tex[0], -1);
    manager->GetMaterial(built.materials[2])->SetSharedTextures(0, tex[1], -1);
    for (size_t i = 1; i < built.meshes.size(); ++i) {
      built.meshes[i]->SetActionIndex(0);
      // Different values, 7, 14, 21 and so on, keep the meshes from moving in step.
      built.meshes[i]->RestartAction((int32_t)(i * 7));
    }
    CParticleNode* p = built.particles[0];
    for (int i = 0; i < 500; ++i) {
      const int k = p->AddParticle(drift);
      ParticleSlot* s = p->GetParticle(k);
      // Fixed arithmetic gives the same cloud each run, with x in -450..449, y in 20..399 and z in
      // -350..349.
      s->x = (float)((i * 37) % 900 - 450), s->y = (float)((i * 13) % 380 + 20);
      s->z = (float)((i * 53) % 700 - 350);
      s->vy = 1.5f, s->size = 12, s->alpha = 0.6f, s->material = built.materials[2];
    }
    // The battle camera: above and behind the field, looking down at it.
    camera.ResetView();
    // Moving and turning do not commute, so swapping these two calls would give another view.
    camera.TranslateView(0, 650, -900);
    camera.RotateView(1, 0, 0, 0.2f);
    renderer->SetClearColor(20, 30, 60);
  }
  ~Battle() {
    // The manager was given the renderer, so it goes first. The device is a member and outlives
    // both, since members are destroyed after this body.
    delete manager;
    delete renderer;
  }

  // Has to be kept in step with CScene::Render, or the figures no longer describe a real frame.
  void Frame() {
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    renderer->Clear(CLEAR_COLOR | CLEAR_DEPTH);
    renderer->BeginScene();
    // The steps of CScene::Render, timed one by one.
    CScene& s = *scene;
    // Empties the lists of the last frame: -1 marks a bucket without records, and an old head
    // would point at records about to be overwritten.
    s.m_recordCount = 0;
    std::fill(s.m_opaque, s.m_opaque + kDepthBuckets, -1);
    std::fill(s.m_transparent, s.m_transparent + kDepthBuckets, -1);
    s.m_vertexUsed = s.m_faceUsed = 0;
    s.m_view = camera.m_view;
    s.m_horizontal = camera.m_horizontal, s.m_vertical = camera.m_vertical, s.m_far = camera.m_far;
    const auto t1 = clock::now();
    CMatrix world;
    s.Root()->Prepare(world);
    const auto t2 = clock::now();
    s.LightVertices(s.m_view);
    const auto t3 = clock::now();
    s.DrawBuckets();
    const auto t4 = clock::now();
    renderer->EndScene();
    renderer->Present();
    const auto t5 = clock::now();
    auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    stage[0] += ms(t1, t2), stage[1] += ms(t2, t3), stage[2] += ms(t3, t4);
    // The first interval also covers resetting the buckets and copying the camera, so that work is
    // counted under clear + present.
    stage[3] += ms(t0, t1) + ms(t4, t5);
    ++frames;
    // The update: actions and particles advance.
    s.Root()->UpdateAction(1);
    built.particles[0]->UpdateParticles();
  }
};

Battle& battle() {
  static Battle b;
  return b;
}

void BM_SceneFrame(benchmark::State& state) {
  Battle& b = battle();
  if (!b.built.error.empty()) {
    state.SkipWithError(b.built.error.c_str());
    return;
  }
  // One frame to warm up, then the sums are cleared. The library may call this function several
  // times, so what main prints covers the last call only.
  b.Frame();
  for (auto& v : b.stage) v = 0;
  b.frames = 0;
  for (auto _ : state) b.Frame();
  // A value of 1 per iteration divided by the elapsed time, which is wall-clock time because of
  // UseRealTime below.
  state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["triangles"] = b.built.triangles;
  state.counters["faces drawn"] = b.scene->m_recordCount;
}

BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  Battle& b = battle();
  const double total = b.stage[0] + b.stage[1] + b.stage[2] + b.stage[3];
  // No frames are counted if the benchmark was filtered out or the scene failed, and the divisions
  // below need both values above zero. 100 frames in 2000 ms print as 50.0 fps.
  if (b.frames > 0 && total > 0) {
    std::printf("\nscene frame: %.1f fps over %d frames\n", 1000.0 * b.frames / total, b.frames);
    const char* names[4] = {"prepare", "light", "draw", "clear + present"};
    for (int i = 0; i < 4; ++i)
      std::printf("  %-16s %5.1f%%  %.3f ms\n", names[i], 100.0 * b.stage[i] / total, b.stage[i] / b.frames);
  }
  benchmark::Shutdown();
  return 0;
}
