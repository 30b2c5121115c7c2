// The busiest pass of a crowded stage: one UpdateAll and one DrawAll of a
// full map sprite list, 2048 animated sprites of which half stand in the
// view, beside one frame's budget (1/60 s) and beside a reference in the
// same run: a plain loop over 2048 bare records doing the same per-sprite
// work (move, count down the frame, pick the shape, queue one depth-tested
// scaled command).
//
// Counters: update_us and draw_us (means of one pass), budget_pct = both
// together as a share of 16667 us (the goal is under 5), reference_us (the
// plain loop, update and queue together) and ratio = (update + draw) /
// reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/draw_api/draw.h"
#include "engine/memory/memory.h"
#include "engine/objdef/objdef.h"
#include "engine/shape/shape.h"
#include "game/sprite.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "tools/shpmake/shpmake.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A game folder with eight 32 x 48 frames and one looping, one 8-direction
// action, made in a private temporary folder that is the current directory
// while the benchmark runs.
struct World {
  fs::path dir, back;
  CStage stage;
  CSpriteList map, screen;

  World() {
    back = fs::current_path();
    dir = fs::temp_directory_path() / ("sv-bench-sprites-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "setting");
    fs::create_directories(dir / "SHAPE" / "Hero");
    shpmake::Picture p;
    p.width = 32;
    p.height = 48;
    p.pixels.assign(32 * 48, 0x8410);
    for (int y = 0; y < 48; ++y) p.pixels[y * 32] = p.pixels[y * 32 + 31] = 0xF81F;
    std::vector<uint8_t> shp = shpmake::write_shp(p, 0xF81F, 16, 44);
    for (int i = 0; i < 8; ++i) {
      std::ofstream o(dir / "SHAPE" / "Hero" / ("Run0" + std::to_string(i) + ".SHP"), std::ios::binary);
      o.write(reinterpret_cast<const char*>(shp.data()), static_cast<std::streamsize>(shp.size()));
    }
    std::ofstream(dir / "SHAPE" / "Default01.SHP", std::ios::binary)
        .write(reinterpret_cast<const char*>(shp.data()), static_cast<std::streamsize>(shp.size()));
    std::ofstream(dir / "setting" / "things.obd", std::ios::binary)
        << "[OBJECT]\r\nSequence = 1\r\nProcess = 3\r\nSPACE = 16 8 48\r\nDirectory = Hero\r\n"
           "Sprite = Wait, #2 Run00 Run01 Run02 Run03 Run04 Run05 Run06 Run07\r\n"
           "[OBJECT]\r\nSequence = 2\r\nProcess = 3\r\nSPACE = 16 8 48\r\nDirectory = Hero\r\n"
           "Sprite = Wait, #3 Run00* #1 Run00*\r\n";
    fs::current_path(dir);
    mem_pools_init(1 << 22, 1 << 20);
    dlist_init(DL_FORMAT_565, 1 << 22);
    shape_init("SHAPE\\", 64);
    shape_add_directory("SHAPE\\");
    shape_sort_table();
    shape_load_default(1, "Default01.SHP");
    objdef_load("setting\\things.obd");
    for (int i = 0; i < shape_count(); ++i) shape_make_resident(shape_record(i));

    stage.m_mapWidth = 1280;
    stage.m_mapHeight = 960;
    stage.m_viewRect[3] = 480;
    stage.m_scrollY = 480;
    stage.m_topScale = 0xC000;
    stage.m_bottomScale = 0x14000;
    stage.m_depthMode = 2;
    SetCurrentMap(&stage);
    map.Init();
    screen.Init();
    SetSpriteLists(&map, &screen);
    std::mt19937 rng(7);
    for (uint32_t i = 0; i < kSpriteListSlots; ++i) {
      // Half in the view (the left 640 x 480 of the lower map half), half
      // beside it.
      int32_t x = static_cast<int32_t>(i % 2 ? 640 + rng() % 640 : rng() % 640);
      int32_t y = static_cast<int32_t>(rng() % 480);
      CSprite* s = map.Create(&stage, 0, x << 16, y << 16, 0, 1 + static_cast<int32_t>(i % 2));
      s->m_velX = static_cast<int32_t>(rng() % 3) - 1;
      s->m_facing = static_cast<int32_t>(rng() % 256) << 16;
      if (i % 7 == 0) s->m_flags |= SPR_SHADED;
    }
  }
  ~World() {
    map.Clear();
    SetSpriteLists(nullptr, nullptr);
    SetCurrentMap(nullptr);
    objdef_free();
    shape_shutdown();
    dlist_shutdown();
    mem_pools_free();
    fs::current_path(back);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The reference: the same work on bare records.
struct Bare {
  int32_t x, y, vx, time, frame, facing;
};

void BM_FullListUpdateAndDraw(benchmark::State& state) {
  World w;
  std::vector<Bare> bare(kSpriteListSlots);
  std::mt19937 rng(7);
  for (auto& b : bare) b = {static_cast<int32_t>(rng() % 1280) << 16, static_cast<int32_t>(rng() % 480) << 16, 1,
                            2, 0, static_cast<int32_t>(rng() % 256) << 16};
  ShapeRecord* shapes = shape_record(0);
  double update = 0, draw = 0, reference = 0;
  int64_t passes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    w.map.UpdateAll(nullptr);
    auto t1 = Clock::now();
    w.map.DrawAll();
    auto t2 = Clock::now();
    dlist_reset();
    auto t3 = Clock::now();
    for (Bare& b : bare) {
      b.x += b.vx;
      if (--b.time == 0) {
        b.time = 2;
        b.frame = (b.frame + 1) & 7;
      }
      int32_t dir = static_cast<int32_t>((((16u << 16) + static_cast<uint32_t>(b.facing)) & 0xFFFFFF) / 32 >> 16);
      draw_shape_depth_scaled(b.x >> 16, 960 - (b.y >> 16) - 1 - 480, shapes + ((b.frame + dir) & 7),
                              2100 - ((b.y >> 16) >> 3), 0x10000, 0x10000, 2, b.y >> 16);
    }
    auto t4 = Clock::now();
    dlist_reset();
    update += std::chrono::duration<double, std::micro>(t1 - t0).count();
    draw += std::chrono::duration<double, std::micro>(t2 - t1).count();
    reference += std::chrono::duration<double, std::micro>(t4 - t3).count();
    ++passes;
  }
  const double n = static_cast<double>(passes);
  state.counters["update_us"] = update / n;
  state.counters["draw_us"] = draw / n;
  state.counters["budget_pct"] = (update + draw) / n / (1e6 / 60) * 100;
  state.counters["reference_us"] = reference / n;
  state.counters["ratio"] = (update + draw) / reference;
}
BENCHMARK(BM_FullListUpdateAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
