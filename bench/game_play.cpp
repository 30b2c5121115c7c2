// One whole game-play update and one draw of a full stage: a 1280 x 960 map
// of 80 x 60 cells with 200 characters walking their paths around the
// leader, and 50 script threads (25 that run a little arithmetic and a
// command every update, 25 asleep), beside one frame's budget (1/60 s) and
// beside the map sprite list's own update and draw pass of the same stage
// in the same run (the largest share of the update).
//
// Counters: update_us and draw_us (means of one call), budget_pct = the
// update as a share of 16667 us (the goal is under 20), frame_pct = update
// and draw together, list_us (the map list's UpdateAll and DrawAll alone),
// ratio = (update + draw) / list, and as a check of the load: walking and
// moved (characters with a walk under way at the end, and that moved) and
// threads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/game_play_process.h"
#include "app/script_system.h"
#include "engine/draw/dlist.h"
#include "engine/files/pak.h"
#include "engine/input/input.h"
#include "engine/memory/memory.h"
#include "engine/objdef/objdef.h"
#include "engine/script/script_module.h"
#include "engine/script/script_sched.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/map_object.h"
#include "game/object_data.h"
#include "game/path.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "game/world.h"
#include "tools/jpgmake/jpgmake.h"
#include "tools/shpmake/shpmake.h"
#include "tools/soasm/soasm.h"
#include "tools/stagemake/stagemake.h"
#include "tools/zbufmake/zbufmake.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kGridW = 80, kGridH = 60, kCell = 16;
constexpr int32_t kMapW = kGridW * kCell, kMapH = kGridH * kCell;
constexpr int kWalkers = 200, kRunners = 25, kSleepers = 25;

void write(const std::string& name, const std::vector<uint8_t>& bytes) {
  if (fs::path(name).has_parent_path()) fs::create_directories(fs::path(name).parent_path());
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
void write(const std::string& name, const std::string& text) {
  write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

void NoInput(InputState* in) { *in = InputState{}; }

// The game folder, the engine, the tables, the world on stage 12 and the
// game-play process entered over it; the process stays in a private
// temporary folder while the benchmark runs.
struct Play {
  fs::path dir, back;
  std::vector<uint16_t> target;
  CSpriteList map, screen;
  CObjDataTable objdata;
  CWorld world;
  std::unique_ptr<CGamePlayProcess> play;
  std::vector<uint32_t> walkers;
  int threads = 0;
  std::mt19937 rng{11};

  Play() {
    back = fs::current_path();
    dir = fs::temp_directory_path() / ("sv-bench-play-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    fs::current_path(dir);
    MakeFolder();
    pak_init();
    mem_pools_init(1 << 22, 1 << 21);
    dlist_init(DL_FORMAT_565, 1 << 22);
    target.assign(static_cast<size_t>(DL_SCREEN_W) * DL_SCREEN_H, 0);
    dlist_set_target(target.data(), DL_SCREEN_W * 2);
    shape_init("SHAPE\\", 64);
    shape_add_directory("SHAPE\\");
    shape_sort_table();
    shape_load_default(1, "Default01.SHP");
    objdef_load("setting\\things.obd");
    for (int i = 0; i < shape_count(); ++i) shape_make_resident(shape_record(i));
    objdata.Load("setting\\objects.ini");
    SetObjDataTable(&objdata);
    map.Init();
    screen.Init();
    SetSpriteLists(&map, &screen);
    PathPoolsInit();
    map_object_set_host(nullptr);
    input_set_handler(1, NoInput);
    scr_init();
    RegisterGameCommands();
    RegisterWaitHooks();
    scr_load_module("threads.so");
    g_world = &world;
    world.NewGame();
    if (!world.ChangeStage(12, 3)) std::abort();
    play = std::make_unique<CGamePlayProcess>();
    play->Enter();
    for (uint32_t slot = 1; slot <= kSpriteListSlots; ++slot)
      if (CSprite* s = map.SlotSprite(slot); s && s->m_defId == 104) walkers.push_back(s->m_handle);
    if (walkers.size() != kWalkers) std::abort();
    for (int i = 0; i < kRunners; ++i) threads += scr_call_by_name(0, "Runner") > 0;
    for (int i = 0; i < kSleepers; ++i) threads += scr_call_by_name(0, "Sleeper") > 0;
    if (threads != kRunners + kSleepers) std::abort();
    SendIdleWalkers();
  }
  ~Play() {
    play->Leave();
    play.reset();
    world.Clear();
    g_world = nullptr;
    scr_shutdown();
    input_set_handler(1, nullptr);
    PathPoolsShutdown();
    map.Clear();
    screen.Clear();
    SetSpriteLists(nullptr, nullptr);
    SetObjDataTable(nullptr);
    objdef_free();
    shape_shutdown();
    dlist_shutdown();
    mem_pools_free();
    pak_unmount_all();
    fs::current_path(back);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  void MakeFolder() {
    shpmake::Picture p;
    p.width = 32;
    p.height = 48;
    p.pixels.assign(32 * 48, 0x8410);
    for (int y = 0; y < 48; ++y) p.pixels[y * 32] = p.pixels[y * 32 + 31] = 0xF81F;
    const std::vector<uint8_t> shp = shpmake::write_shp(p, 0xF81F, 16, 44);
    for (int i = 0; i < 8; ++i) write("SHAPE/Hero/Run0" + std::to_string(i) + ".SHP", shp);
    write("SHAPE/Hero/Stand.SHP", shp);
    write("SHAPE/Default01.SHP", shp);
    const std::string walking = "SPACE = 8 8 48\r\nDirectory = Hero\r\nSprite = Wait, #3 Stand\r\n"
                                "Sprite = Walk, #2 Run00*\r\n";
    write("setting/things.obd", "[OBJECT]\r\nSequence = 1\r\nProcess = 2\r\n" + walking +
                                    "[OBJECT]\r\nSequence = 50\r\nProcess = 3\r\nDirectory = Hero\r\n"
                                    "Sprite = Wait, #3 Stand\r\n"
                                    "[OBJECT]\r\nSequence = 104\r\nProcess = 13\r\n" + walking);
    write("setting/objects.ini", "[OBJDATA]\r\nSequence = 1\r\nClass = 3\r\nName = Hero\r\nSpeed = 0x20000\r\n");

    JpgMakeOptions o;
    o.width = kMapW;
    o.height = kMapH;
    std::vector<uint8_t> jpg;
    jpgmake_encode(o, jpg);
    write("MAP/b.jpg", jpg);
    std::vector<uint16_t> depth(static_cast<size_t>(kMapW) * kMapH, 100);
    std::vector<uint8_t> z;
    zbufmake_encode(depth, kMapW, kMapH, kCell, z, nullptr);
    write("MAP/b.z", z);
    // Open ground with a few walls for the paths to go round.
    std::string grid = "map " + std::to_string(kGridW) + " " + std::to_string(kGridH) + " 16\nlevels\n";
    for (int r = 0; r < kGridH; ++r) {
      std::string row(kGridW, '.');
      if (r % 12 == 6)
        for (int c = 10; c < kGridW - 10; ++c) row[c] = '#';
      grid += row + "\n";
    }
    stagemake::MapData m;
    if (!stagemake::parse_map(grid, m)) std::abort();
    write("MAP/b.map", stagemake::write_map(m));
    // The leader arrives in the middle of the lower half of the view; the
    // characters stand about the whole map.
    std::string objs = "objs\nobject 50 320 240 0 64 0 3\n";
    for (int i = 0; i < kWalkers; ++i) {
      const int x = 8 + static_cast<int>(rng() % (kMapW - 16)), y = 8 + 16 * static_cast<int>(rng() % kGridH);
      objs += "object 104 " + std::to_string(x) + " " + std::to_string(y + (y / 16 % 12 == 5 ? 16 : 0)) + " 0 0 0 0\n";
    }
    stagemake::ObjsData od;
    if (!stagemake::parse_objs(objs, od)) std::abort();
    write("MAP/b.obs", stagemake::write_objs(od));
    write("setting/stage.ini", "[stage012]\r\nName = Field\r\nJpg = MAP\\b.jpg\r\nZ = MAP\\b.z\r\nMap = MAP\\b.map\r\n"
                               "Object = MAP\\b.obs\r\n");
    const soasm::AsmResult threads = soasm::assemble(
        ".func Runner 0\n"
        "top: push 3\n push 4\n muli\n push 5\n addi\n pop\n native 405, 0, int\n pop\n"
        " push 1\n sleep\n jmp top\n"
        ".func Sleeper 0\n"
        "nap: push 1000000\n sleep\n jmp nap\n");
    if (!threads.ok) std::abort();
    write("threads.so", threads.image);
  }

  // Characters that stand get somewhere new to walk to (outside the timed
  // calls: the update itself searches at most one path).
  void SendIdleWalkers() {
    for (uint32_t h : walkers) {
      CMapObject* o = AsMapObject(map.Find(h));
      if (!o || o->m_state != MAP_STATE_NONE) continue;
      ClearPathSearchFlag();
      o->WalkTo(8 + static_cast<int32_t>(rng() % (kMapW - 16)), 8 + static_cast<int32_t>(rng() % (kMapH - 16)));
    }
    ClearPathSearchFlag();
  }
};

void BM_GamePlayUpdateAndDraw(benchmark::State& state) {
  Play p;
  std::vector<int32_t> startX;
  for (uint32_t h : p.walkers) startX.push_back(p.map.Find(h) ? p.map.Find(h)->m_x : 0);
  double update = 0, draw = 0, list = 0;
  int64_t passes = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    p.play->Update();
    const auto t1 = Clock::now();
    p.play->Draw();
    const auto t2 = Clock::now();
    dlist_reset();
    const auto t3 = Clock::now();
    p.map.UpdateAll(nullptr);
    p.map.DrawAll();
    const auto t4 = Clock::now();
    dlist_reset();
    state.PauseTiming();
    p.SendIdleWalkers();
    state.ResumeTiming();
    update += std::chrono::duration<double, std::micro>(t1 - t0).count();
    draw += std::chrono::duration<double, std::micro>(t2 - t1).count();
    list += std::chrono::duration<double, std::micro>(t4 - t3).count();
    ++passes;
  }
  const double n = static_cast<double>(passes);
  // Characters with a walk under way at the end, and those that moved.
  int walking = 0, moved = 0;
  for (size_t i = 0; i < p.walkers.size(); ++i) {
    CMapObject* o = AsMapObject(p.map.Find(p.walkers[i]));
    if (o && o->m_state != MAP_STATE_NONE) ++walking;
    if (o && o->m_x != startX[i]) ++moved;
  }
  state.counters["update_us"] = update / n;
  state.counters["draw_us"] = draw / n;
  state.counters["budget_pct"] = update / n / (1e6 / 60) * 100;
  state.counters["frame_pct"] = (update + draw) / n / (1e6 / 60) * 100;
  state.counters["list_us"] = list / n;
  state.counters["ratio"] = (update + draw) / list;
  state.counters["walking"] = walking;
  state.counters["moved"] = moved;
  state.counters["threads"] = p.threads;
}
BENCHMARK(BM_GamePlayUpdateAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
