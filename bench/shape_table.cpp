// The shape table built from 20 000 archive members (scan, copy, sort) and
// name lookups in it, beside sorting and binary-searching the same names in a
// std::vector<std::string>.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/files/pak.h"
#include "engine/memory/memory.h"
#include "engine/shape/shape.h"
#include "tools/pakpack/pakpack.h"

namespace {

// Times building the engine's shape table from a mounted archive and finding names in it, against
// a sorted vector of strings. Archive writes and mounts the file, and has to exist before
// fresh_table() scans it. member_names() returns the same list on every call, so both sides work
// on equal names and each lookup is for a name that was put in.
constexpr int kRecords = 20000;

std::vector<std::string> member_names() {
  std::vector<std::string> names;
  for (int i = 0; i < kRecords; ++i) {
    char n[40];
    // Scatters the names so they do not arrive sorted; i = 1 gives SHAPE\G19\S04729.SHP. The S
    // numbers do not repeat, as 104729 shares no factor with 100000. The largest product, 19999 *
    // 104729, still fits an int, but a little over 20 500 records would overflow it.
    std::snprintf(n, sizeof n, "SHAPE\\G%02d\\S%05d.SHP", (i * 7919) % 50, (i * 104729) % 100000);
    names.push_back(n);
  }
  return names;
}

struct Archive {
  std::filesystem::path dir;
  Archive() {
    // The process id keeps runs at the same time out of each other's folder.
    dir = std::filesystem::temp_directory_path() / ("shape_table_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<pakpack::Member> members;
    for (const std::string& n : member_names()) members.push_back({n, "TLHS"});
    std::string bytes, error;
    pakpack::build(members, pakpack::Options{}, &bytes, &error);
    pakpack::write_file((dir / "shape.pak").string(), bytes, &error);
    pak_init();
    pak_mount((dir / "shape.pak").string().c_str(), PAK_MOUNT_READ);
  }
  ~Archive() {
    // Unmounts before the folder with the mounted file is deleted.
    pak_unmount_all();
    std::filesystem::remove_all(dir);
  }
};

void fresh_table() {
  // Dropping the pools first lets every round start from nothing; that cost is part of the build
  // time.
  mem_pools_free();
  mem_pools_init(1 << 22, 1 << 16);
  shape_init("SHAPE\\", 102400);
  shape_add_directory("SHAPE\\");
  shape_sort_table();
}

void BM_ShapeTableBuild(benchmark::State& state) {
  Archive a;
  for (auto _ : state) fresh_table();
  benchmark::DoNotOptimize(shape_count());
  shape_shutdown();
  state.SetLabel("engine");
}

void BM_ReferenceSortNames(benchmark::State& state) {
  const std::vector<std::string> names = member_names();
  for (auto _ : state) {
    // Sorting works in place, so each round needs a new copy or it would sort names already in
    // order.
    std::vector<std::string> v = names;
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetLabel("reference");
}

void BM_ShapeLookup(benchmark::State& state) {
  Archive a;
  fresh_table();
  const std::vector<std::string> names = member_names();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shape_find(names[i].c_str()));
    i = (i + 1) % names.size();
  }
  shape_shutdown();
  state.SetLabel("engine");
}

void BM_ReferenceLookup(benchmark::State& state) {
  std::vector<std::string> sorted = member_names();
  std::sort(sorted.begin(), sorted.end());
  // An unsorted copy, so the searches jump about in the same order as in BM_ShapeLookup.
  const std::vector<std::string> names = member_names();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::binary_search(sorted.begin(), sorted.end(), names[i]));
    i = (i + 1) % names.size();
  }
  state.SetLabel("reference");
}

}  // namespace

BENCHMARK(BM_ShapeTableBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceSortNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeLookup);
BENCHMARK(BM_ReferenceLookup);
