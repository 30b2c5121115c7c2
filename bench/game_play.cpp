// One whole game-play frame of a full stage: the update, the draw and the
// rendering of what the draw queued into the screen, on a 1280 x 960 map of
// 80 x 60 cells with 200 characters (objects:200) or a crowd of 2000
// (objects:2000) walking about the leader, and 50 script threads (25 that
// run a little arithmetic and a command every update, 25 asleep), beside one
// frame's budget (1/60 s) and beside the map sprite list's own update, draw
// and rendering of the same stage in the same run (the largest share of the
// frame). Every character sets out on a walk before the frames are timed;
// one that has arrived stands for one to three seconds and is sent
// somewhere new within a frame, and the paths are searched inside the
// frames, one search an update as the game allows, so that in the crowd
// most characters wait their turn.
//
// Counters: frame_us (the mean frame), update_us, draw_us and render_us (its
// parts), frame_pct = the frame as a share of 16667 us beside goal_pct (3
// with 200 characters, 10 with 2000), list_us (the map list alone), ratio =
// frame / list, and as a check of the load: searches (frames that searched a
// path), walking and waiting (characters on the move, and on a walk but
// standing: waiting for their search or blocked, a frame on average), moved
// (characters that moved) and threads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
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
constexpr int kRunners = 25, kSleepers = 25;
// How far from where it stands a character is sent: inside the search's
// reach (640 pixels), so that most searches find a way.
constexpr int32_t kSendReach = 480;

// The walls run along every twelfth row; a character stands in a row clear
// of them and of the rows beside them (a footprint there touches the wall).
bool open_row(int32_t row) { return row % 12 < 5 || row % 12 > 7; }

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
  const int count;  // characters
  fs::path dir, back;
  std::vector<uint16_t> target;
  CSpriteList map, screen;
  CObjDataTable objdata;
  CWorld world;
  std::unique_ptr<CGamePlayProcess> play;
  std::vector<uint32_t> walkers;
  std::vector<int64_t> restUntil;  // by walker: the frame a standing one is sent on (0: not yet set)
  int64_t frame = 0;
  int threads = 0;
  std::mt19937 rng{11};

  explicit Play(int characters) : count(characters) {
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
    if (walkers.size() != static_cast<size_t>(count)) std::abort();
    restUntil.assign(walkers.size(), 0);
    for (int i = 0; i < kRunners; ++i) threads += scr_call_by_name(0, "Runner") > 0;
    for (int i = 0; i < kSleepers; ++i) threads += scr_call_by_name(0, "Sleeper") > 0;
    if (threads != kRunners + kSleepers) std::abort();
    // Everyone sets out, each with a search of its own.
    for (uint32_t h : walkers) {
      ClearPathSearchFlag();
      if (CMapObject* o = AsMapObject(map.Find(h))) Send(o);
    }
    ClearPathSearchFlag();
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
    for (int i = 0; i < count; ++i) {
      int32_t row = static_cast<int32_t>(rng() % kGridH);
      while (!open_row(row)) row = static_cast<int32_t>(rng() % kGridH);
      const int x = 8 + static_cast<int>(rng() % (kMapW - 16)), y = 8 + kCell * row;
      objs += "object 104 " + std::to_string(x) + " " + std::to_string(y) + " 0 0 0 0\n";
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

  // To somewhere within kSendReach of where it stands, in an open row.
  void Send(CMapObject* o) {
    auto near = [this](int32_t at, int32_t size) {
      const int32_t to = at - kSendReach + static_cast<int32_t>(rng() % (2 * kSendReach + 1));
      return std::clamp(to, 8, size - 9);
    };
    const int32_t x = near(o->m_x >> 16, kMapW);
    int32_t row = near(o->m_y >> 16, kMapH) / kCell;
    while (!open_row(row)) row = (row + 1) % kGridH;
    o->WalkTo(x, 8 + kCell * row);
  }

  // Characters that have stood their while get somewhere new to walk to, as
  // a stage's scripts send them. Where this update searched no path yet the
  // first of them is planned at once; the others, as the game throttles its
  // searches, wait for later updates.
  void SendIdleWalkers() {
    ++frame;
    for (size_t i = 0; i < walkers.size(); ++i) {
      CMapObject* o = AsMapObject(map.Find(walkers[i]));
      if (!o || o->m_state != MAP_STATE_NONE) continue;
      if (restUntil[i] == 0) restUntil[i] = frame + 60 + static_cast<int64_t>(rng() % 121);
      if (frame < restUntil[i]) continue;
      restUntil[i] = 0;
      Send(o);
    }
  }
};

void BM_GamePlayFrame(benchmark::State& state) {
  Play p(static_cast<int>(state.range(0)));
  // Where each stands at the start: one that moved stands elsewhere at the end.
  std::vector<std::pair<int32_t, int32_t>> start;
  for (uint32_t h : p.walkers) {
    const CSprite* o = p.map.Find(h);
    start.emplace_back(o ? o->m_x : 0, o ? o->m_y : 0);
  }
  double update = 0, draw = 0, render = 0, list = 0;
  int64_t passes = 0, searches = 0, walking = 0, waiting = 0;
  using Us = std::chrono::duration<double, std::micro>;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    p.play->Update();
    p.SendIdleWalkers();
    searches += GetPathSearchFlag();
    const auto t1 = Clock::now();
    p.play->Draw();
    const auto t2 = Clock::now();
    dlist_render();
    const auto t3 = Clock::now();
    dlist_reset();
    // The map list alone, as the frame runs it.
    const auto t4 = Clock::now();
    p.map.UpdateAll(nullptr);
    p.map.DrawAll();
    dlist_render();
    const auto t5 = Clock::now();
    dlist_reset();
    update += Us(t1 - t0).count();
    draw += Us(t2 - t1).count();
    render += Us(t3 - t2).count();
    list += Us(t5 - t4).count();
    ++passes;
    for (uint32_t h : p.walkers) {
      const CMapObject* o = AsMapObject(p.map.Find(h));
      if (o && o->m_state != MAP_STATE_NONE) ++(o->m_velX != 0 || o->m_velY != 0 ? walking : waiting);
    }
  }
  const double n = static_cast<double>(passes), frame = (update + draw + render) / n;
  int moved = 0;
  for (size_t i = 0; i < p.walkers.size(); ++i) {
    CMapObject* o = AsMapObject(p.map.Find(p.walkers[i]));
    if (o && std::make_pair(o->m_x, o->m_y) != start[i]) ++moved;
  }
  state.counters["frame_us"] = frame;
  state.counters["update_us"] = update / n;
  state.counters["draw_us"] = draw / n;
  state.counters["render_us"] = render / n;
  state.counters["frame_pct"] = frame / (1e6 / 60) * 100;
  state.counters["goal_pct"] = p.count > 200 ? 10 : 3;
  state.counters["list_us"] = list / n;
  state.counters["ratio"] = list > 0 ? frame * n / list : 0;
  state.counters["searches"] = static_cast<double>(searches);
  state.counters["walking"] = static_cast<double>(walking) / n;
  state.counters["waiting"] = static_cast<double>(waiting) / n;
  state.counters["moved"] = moved;
  state.counters["threads"] = p.threads;
}
BENCHMARK(BM_GamePlayFrame)->Arg(200)->Arg(2000)->ArgName("objects")->Unit(benchmark::kMicrosecond);

}  // namespace
