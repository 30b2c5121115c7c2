// The stage's cell queries on a 160 x 120 grid (8-pixel cells of a 1280 x
// 960 picture), beside a plain array read of the same cells; and loading that
// stage (picture, depth map, map, 200 objects), beside reading its files'
// bytes in the same run. The load counts the objects it made and, apart,
// those of them the stage lists by key (every fifth but the first: 39).
#include "game/stage.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/depth/zbuffer.h"
#include "engine/files/pak.h"
#include "engine/memory/memory.h"
#include "engine/objdef/objdef.h"
#include "engine/picture/background.h"
#include "engine/script/script_sched.h"
#include "game/sprite_list.h"
#include "tools/jpgmake/jpgmake.h"
#include "tools/soasm/soasm.h"
#include "tools/stagemake/stagemake.h"
#include "tools/zbufmake/zbufmake.h"

namespace {

constexpr int32_t kGridW = 160, kGridH = 120, kCell = 8;
constexpr int32_t kMapW = kGridW * kCell, kMapH = kGridH * kCell;
const char* const kFiles[] = {"MAP/b.jpg", "MAP/b.z", "MAP/b.map", "MAP/b.obs", "SCRIPT/b.so"};

void write(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(name).parent_path());
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
void write(const std::string& name, const std::string& text) {
  write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// A game folder with the stage, made once; the process stays in it.
struct Folder {
  stagemake::MapData map;
  Folder() {
    std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_stageXXXXXX";
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) std::abort();
    path = dir;
    pak_init();
    mem_pools_init(1 << 20, 1 << 16);
    scr_init();
    // Ground with walls, ramps and scattered rocks, the way a stage is drawn.
    map.width = kGridW;
    map.height = kGridH;
    map.cellSize = kCell;
    map.cells.resize(static_cast<size_t>(kGridW) * kGridH);
    uint32_t r = 12345;
    for (int32_t y = 0; y < kGridH; ++y)
      for (int32_t x = 0; x < kGridW; ++x) {
        r = r * 1103515245u + 12345u;
        stagemake::Cell& c = map.at(x, y);
        c.level = static_cast<uint8_t>((x / 20) % 3);
        if (x % 40 == 0 && y % 30 < 20) c.level = 128;
        if ((r >> 16) % 17 == 0) c.level = 128;
        if ((r >> 20) % 23 == 0) c.flags = 0x80;
        c.region = static_cast<uint8_t>((x / 32) + 1);
      }
    map.lists.push_back({0, 0, {}});
    write(kFiles[2], stagemake::write_map(map));
    stagemake::ObjsData objs;
    for (int i = 0; i < 200; ++i) {
      stagemake::ObjectRecord o;
      o.def = 1;
      o.x = static_cast<int16_t>((i * 97) % kMapW);
      o.y = static_cast<uint16_t>((i * 61) % kMapH);
      o.direction = static_cast<uint16_t>(i % 8);
      o.key = static_cast<uint16_t>(i % 5 ? 0 : i);
      objs.objects.push_back(o);
    }
    write(kFiles[3], stagemake::write_objs(objs));
    JpgMakeOptions pic;
    pic.width = kMapW;
    pic.height = kMapH;
    pic.pattern = JpgPattern::Noise;
    pic.quality = 85;
    std::vector<uint8_t> jpeg;
    jpgmake_encode(pic, jpeg);
    write(kFiles[0], jpeg);
    std::vector<uint16_t> depth(static_cast<size_t>(kMapW) * kMapH);
    for (int32_t y = 0; y < kMapH; ++y)
      for (int32_t x = 0; x < kMapW; ++x)
        depth[static_cast<size_t>(y) * kMapW + x] = static_cast<uint16_t>(y + (x / 64) * 7);
    std::vector<uint8_t> z;
    zbufmake_encode(depth, kMapW, kMapH, 16, z);
    write(kFiles[1], z);
    write(kFiles[4], soasm::assemble(".func stageEnterStage 0\n ret 0\n").image);
    write("setting/stage.ini",
          "[stage001]\r\nJpg = MAP\\b.jpg\r\nZ = MAP\\b.z\r\nMap = MAP\\b.map\r\nObject = MAP\\b.obs\r\n"
          "Script = SCRIPT\\b.so\r\nRate1 = 100, 60\r\nRate2 = 900, 120\r\n");
    write("setting/things.obd", "[OBJECT]\r\nSequence = 1\r\nProcess = 3\r\nSPACE = 10 10 10\r\n");
    objdef_load("setting\\things.obd");
    list.Init();
    SetSpriteLists(&list, nullptr);
  }
  // The folder goes when the run ends.
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  CSpriteList list;
  std::string path;
};
Folder& folder() {
  static Folder f;
  return f;
}

CStage& stage() {
  static CStage* s = [] {
    folder();
    auto* st = new CStage;
    if (!st->Load(1, 1)) std::abort();
    return st;
  }();
  return *s;
}

// The cells a query pass visits: a walk over the whole grid.
template <typename F>
void over_cells(benchmark::State& state, F f) {
  int64_t n = 0;
  for (auto _ : state) {
    for (int32_t cy = 2; cy < kGridH - 2; cy += 3)
      for (int32_t cx = 2; cx < kGridW - 2; cx += 3) {
        benchmark::DoNotOptimize(f(cx, cy));
        ++n;
      }
  }
  state.SetItemsProcessed(n);
}

void BM_CanStandAt(benchmark::State& state) {
  CStage& s = stage();
  const int32_t size = static_cast<int32_t>(state.range(0));
  over_cells(state, [&](int32_t cx, int32_t cy) { return s.CanStandAt(cx, cy, static_cast<int32_t>(cx & 1), size); });
}
BENCHMARK(BM_CanStandAt)->Arg(1)->Arg(3);

void BM_CanStep(benchmark::State& state) {
  CStage& s = stage();
  const int32_t size = static_cast<int32_t>(state.range(0));
  over_cells(state, [&](int32_t cx, int32_t cy) { return s.CanStep(cx, cy, cx + 1, cy + (cx % 3) - 1, 0, size); });
}
BENCHMARK(BM_CanStep)->Arg(1)->Arg(3);

void BM_FindFreeSpot(benchmark::State& state) {
  CStage& s = stage();
  over_cells(state, [&](int32_t cx, int32_t cy) {
    int32_t x = cx * kCell, y = cy * kCell;
    return s.FindFreeSpot(x, y, 0, 2, 3);
  });
}
BENCHMARK(BM_FindFreeSpot);

// The reference: the same cells read from a plain array of 4-byte cells,
// one word and one test each.
void BM_PlainArrayRead(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::vector<uint32_t> cells(static_cast<size_t>(kGridW) * kGridH, 0);
  for (size_t i = 0; i < cells.size(); i += 7) cells[i] = 0x80;
  over_cells(state, [&](int32_t cx, int32_t cy) {
    bool free = true;
    for (size_t r = 0; r < size; ++r)
      for (size_t c = 0; c < size; ++c) free &= (cells[(cy + r) * kGridW + cx + c] & 0x80000080u) == 0;
    return free;
  });
}
BENCHMARK(BM_PlainArrayRead)->Arg(1)->Arg(3);

void BM_Load(benchmark::State& state) {
  folder();
  CStage s;
  for (auto _ : state) {
    state.PauseTiming();
    folder().list.Clear();
    state.ResumeTiming();
    if (!s.Load(1, 1)) state.SkipWithError("the stage did not load");
  }
  int64_t made = 0;
  for (uint32_t slot = 1; slot <= kSpriteListSlots; ++slot) made += folder().list.SlotSprite(slot) != nullptr;
  state.counters["objects"] = static_cast<double>(made);
  state.counters["keyed_objects"] = static_cast<double>(s.Objects().size());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// Where a load's time goes: the picture's decode and the depth map's.
void BM_LoadPicture(benchmark::State& state) {
  folder();
  for (auto _ : state) {
    CBitmapBackground bg(640, 480, 0, 8, 8);
    if (!bg.Load("MAP\\b.jpg", "")) state.SkipWithError("no picture");
  }
}
BENCHMARK(BM_LoadPicture)->Unit(benchmark::kMillisecond);

void BM_LoadDepthMap(benchmark::State& state) {
  folder();
  const uint16_t* rows[CZBuffer::kOutputRows] = {};
  for (auto _ : state) {
    CZBuffer z(640, 480);
    z.SetOutputRows(rows);
    if (!z.Load("MAP\\b.z", 0, 0)) state.SkipWithError("no depth map");
  }
}
BENCHMARK(BM_LoadDepthMap)->Unit(benchmark::kMillisecond);

// The reference: the bytes of the stage's files read through the file layer.
void BM_ReadStageFiles(benchmark::State& state) {
  folder();
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const char* name : kFiles) {
      const int32_t f = file_open(name, 0);
      if (f == -1) continue;
      std::vector<uint8_t> data(static_cast<size_t>(std::max(file_size(f), 0)));
      bytes += file_read(f, data.data(), static_cast<int32_t>(data.size()));
      file_close(f);
      benchmark::DoNotOptimize(data.data());
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadStageFiles)->Unit(benchmark::kMillisecond);

}  // namespace
