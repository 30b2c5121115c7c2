// The map objects' path search on a maze stage (long corridors, about 40 %
// walls) and on an open field, at 40 x 30, 80 x 60 and 160 x 120 cells of
// 16 pixels, beside a reference in the same run: a plain breadth-first
// flood of the same grid (eight directions, no corner cutting, straight on
// a byte array) from the same start until it reaches the same goal.
//
// The search runs its own reachability flood of the window round the start
// before it expands a node, on the stage's cells rather than a byte array;
// the whole search is held to at most twice the plain flood. Beside the whole search, in the same iterations, its
// parts: its own flood alone (CAStarPath::Flood), the search without
// smoothing (mode 1) and so the expansion and the smoothing by difference.
//
// Counters (mean microseconds per search): search_us (FindPath, start to
// goal, smoothing included), own_flood_us, expand_us, smooth_us,
// plain_flood_us (the reference); ratio = search_us / plain_flood_us beside
// its goal of 2 and its floor, own_flood_us / plain_flood_us (the part of the
// search no expansion or smoothing can save); nodes (mean nodes one search
// handed out).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "game/path.h"
#include "game/stage.h"
#include "tools/stagemake/stagemake.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kCell = 16;

struct Grid {
  int w = 0, h = 0;
  std::vector<uint8_t> wall;  // top row first
  bool Wall(int cx, int cy) const { return cx < 0 || cy < 0 || cx >= w || cy >= h || wall[(h - 1 - cy) * w + cx]; }
};

Grid Maze(int w, int h, uint32_t seed) {
  Grid g{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, 1)};
  std::mt19937 rng(seed);
  auto at = [&](int x, int y) -> uint8_t& { return g.wall[static_cast<size_t>(y) * w + x]; };
  std::vector<std::pair<int, int>> stack = {{1, 1}};
  at(1, 1) = 0;
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    int dirs[4][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}};
    std::shuffle(std::begin(dirs), std::end(dirs), rng);
    bool moved = false;
    for (auto& d : dirs) {
      const int nx = x + d[0], ny = y + d[1];
      if (nx < 1 || ny < 1 || nx >= w - 1 || ny >= h - 1 || !at(nx, ny)) continue;
      at(x + d[0] / 2, y + d[1] / 2) = 0;
      at(nx, ny) = 0;
      stack.push_back({nx, ny});
      moved = true;
      break;
    }
    if (!moved) stack.pop_back();
  }
  // Knock walls out until about 40 % are left: loops, still long corridors.
  size_t walls = 0;
  for (uint8_t v : g.wall) walls += v;
  std::uniform_int_distribution<int> px(1, w - 2), py(1, h - 2);
  while (walls * 10 > g.wall.size() * 4) {
    uint8_t& c = at(px(rng), py(rng));
    if (c) {
      c = 0;
      --walls;
    }
  }
  return g;
}

Grid Field(int w, int h) { return Grid{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, 0)}; }

// Breadth-first, eight directions, no corner cutting: true when it reached
// the goal.
bool Flood(const Grid& g, int sx, int sy, int tx, int ty, std::vector<int32_t>& seen, std::vector<int32_t>& queue,
           int32_t stamp) {
  static const int kD[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  size_t read = 0;
  queue.clear();
  queue.push_back(sy * g.w + sx);
  seen[sy * g.w + sx] = stamp;
  while (read < queue.size()) {
    const int c = queue[read++], cx = c % g.w, cy = c / g.w;
    for (const auto& d : kD) {
      const int nx = cx + d[0], ny = cy + d[1];
      if (g.Wall(nx, ny)) continue;
      if (d[0] && d[1] && (g.Wall(cx + d[0], cy) || g.Wall(cx, cy + d[1]))) continue;
      const int n = ny * g.w + nx;
      if (seen[n] == stamp) continue;
      seen[n] = stamp;
      if (nx == tx && ny == ty) return true;
      queue.push_back(n);
    }
  }
  return false;
}

struct Pair {
  int sx, sy, tx, ty;
};

struct Bench {
  fs::path dir, back;
  CStage stage;
  Grid grid;
  std::vector<Pair> pairs;

  explicit Bench(const Grid& g) : grid(g) {
    back = fs::current_path();
    dir = fs::temp_directory_path() / ("sv-bench-path-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    stagemake::MapData map;
    map.width = g.w;
    map.height = g.h;
    map.cellSize = kCell;
    map.cells.resize(static_cast<size_t>(g.w) * g.h);
    for (size_t i = 0; i < map.cells.size(); ++i) map.cells[i].level = g.wall[i] ? 0x80 : 0;
    std::vector<uint8_t> bytes = stagemake::write_map(map);
    std::ofstream(dir / "b.map", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::current_path(dir);
    stage.m_mapWidth = g.w * kCell;
    stage.m_mapHeight = g.h * kCell;
    stage.ReadMap("b.map");
    SetCurrentMap(&stage);
    PathPoolsInit();
    // Far pairs the flood window holds, each reachable.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> px(0, g.w - 1), py(0, g.h - 1);
    std::vector<int32_t> seen(static_cast<size_t>(g.w) * g.h, 0), queue;
    int32_t stamp = 0;
    for (int tries = 0; pairs.size() < 16 && tries < 100000; ++tries) {
      Pair p{px(rng), py(rng), px(rng), py(rng)};
      if (g.Wall(p.sx, p.sy) || g.Wall(p.tx, p.ty)) continue;
      if (std::abs(p.sx - p.tx) > 80 || std::abs(p.sy - p.ty) > 80) continue;
      if (std::abs(p.sx - p.tx) + std::abs(p.sy - p.ty) < (g.w + g.h) / 3) continue;
      if (Flood(g, p.sx, p.sy, p.tx, p.ty, seen, queue, ++stamp)) pairs.push_back(p);
    }
  }
  ~Bench() {
    SetCurrentMap(nullptr);
    PathPoolsShutdown();
    fs::current_path(back);
    fs::remove_all(dir);
  }
};

void Run(benchmark::State& state, bool maze) {
  const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
  Bench b(maze ? Maze(w, h, 11) : Field(w, h));
  if (b.pairs.empty()) {
    state.SkipWithError("no reachable pairs");
    return;
  }
  CAStarPath path(0), unsmoothed(1);
  std::vector<int32_t> seen(static_cast<size_t>(w) * h, 0), queue;
  int32_t stamp = 0;
  double searchS = 0, ownFloodS = 0, unsmoothedS = 0, floodS = 0, nodes = 0;
  int64_t searches = 0, found = 0;
  size_t i = 0;
  auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
  for (auto _ : state) {
    const Pair& p = b.pairs[i++ % b.pairs.size()];
    const int32_t x1 = p.sx * kCell + 8, y1 = p.sy * kCell + 8, x2 = p.tx * kCell + 8, y2 = p.ty * kCell + 8;
    auto t = Clock::now();
    found += path.FindPath(x1, y1, x2, y2, 0, 4, 0x18000) > 0;
    searchS += since(t);
    nodes += CAStarPath::LastNodeCount();
    t = Clock::now();
    benchmark::DoNotOptimize(unsmoothed.FindPath(x1, y1, x2, y2, 0, 4, 0x18000));
    unsmoothedS += since(t);
    t = Clock::now();
    benchmark::DoNotOptimize(CAStarPath::Flood(b.stage, p.sx, p.sy, p.tx, p.ty, 0, 4));
    ownFloodS += since(t);
    t = Clock::now();
    benchmark::DoNotOptimize(Flood(b.grid, p.sx, p.sy, p.tx, p.ty, seen, queue, ++stamp));
    floodS += since(t);
    ++searches;
  }
  const double n = static_cast<double>(searches);
  state.counters["search_us"] = searchS * 1e6 / n;
  state.counters["own_flood_us"] = ownFloodS * 1e6 / n;
  // Differences of two timed runs: a part that costs less than their noise
  // shows as 0, never as a time below it.
  state.counters["expand_us"] = std::max(0.0, unsmoothedS - ownFloodS) * 1e6 / n;
  state.counters["smooth_us"] = std::max(0.0, searchS - unsmoothedS) * 1e6 / n;
  state.counters["plain_flood_us"] = floodS * 1e6 / n;
  state.counters["ratio"] = searchS / floodS;
  state.counters["goal"] = 2;
  state.counters["floor"] = ownFloodS / floodS;
  state.counters["nodes"] = nodes / n;
  state.counters["found_pct"] = 100.0 * static_cast<double>(found) / n;
}

void BM_PathMaze(benchmark::State& state) { Run(state, true); }
void BM_PathField(benchmark::State& state) { Run(state, false); }

}  // namespace

BENCHMARK(BM_PathMaze)->Arg(40)->Arg(80)->Arg(160)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathField)->Arg(40)->Arg(80)->Arg(160)->Unit(benchmark::kMicrosecond);
