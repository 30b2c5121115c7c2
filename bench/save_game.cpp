// Saving and loading a full game: the sample village with 200 more
// characters on the map, an inventory of 512 entries and 50 script threads
// asleep. SaveGame and LoadGame (goal: under 50 ms each) beside writing the
// same bytes to a file beside the slot, flushing and renaming it over, and
// reading them back whole, with plain POSIX calls.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/game_play_process.h"
#include "app/game_window.h"
#include "engine/files/pak.h"
#include "engine/platform/fs.h"
#include "engine/platform/registry.h"
#include "engine/script/script_sched.h"
#include "game/accessors.h"
#include "game/items.h"
#include "game/player_data.h"
#include "game/process_manager.h"
#include "game/save_game.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "tools/soasm/soasm.h"

namespace {

namespace fs = std::filesystem;

// Times saving and loading one heavily filled game, and beside them a bare write and read of a
// file of the same size. The four benchmarks share the game that Game() builds on first use, and
// each looks at its error text before timing, so a failed setup skips them with a reason. Building
// the game also moves the process into a temporary copy of the sample folder, so Game() has to run
// before a slot path is resolved. Saving uses slot 1, loading slot 2 and the plain file calls slot
// 3, so each can run without the others.
constexpr double kGoalMs = 50;
constexpr int32_t kObjects = 200, kThreads = 50, kFirstItem = 100;
constexpr int32_t kVillagerDef = 2;

void append(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

// The sample game in a copy of its folder, filled up and in game play; made
// once, the process stays in the copy.
struct FullGame {
  std::unique_ptr<CGameWnd> wnd;
  // Empty means the game is ready; otherwise it holds the reason the setup stopped, and the
  // members after that step may be unset.
  std::string error;

  FullGame() {
    std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_saveXXXXXX";
    // mkdtemp writes the final name over the six X characters in place, so dir holds the real
    // folder from here on.
    if (!mkdtemp(dir.data())) {
      error = "no temporary folder";
      return;
    }
    if (!fs::exists(fs::path(SV_GAME_DIR) / "Map" / "990.map")) {
      error = "no sample game in " SV_GAME_DIR;
      return;
    }
    fs::copy(SV_GAME_DIR, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Items enough for a full inventory, and a module whose threads sleep:
    // the save may name only modules the game itself loads.
    std::string items;
    // Each item gets its own number, so no two additions below are the same item: i = 0 gives
    // Sequence 100 and Name I0, i = 511 gives 611 and I511.
    for (int32_t i = 0; i < kInventorySize; ++i)
      items += "\r\n[ITEM]\r\nSequence = " + std::to_string(kFirstItem + i) + "\r\nName = I" + std::to_string(i) +
               "\r\nBuy = 10\r\nSell = 5\r\n";
    append(fs::path(dir) / "setting" / "item.ini", items);
    // Idle jumps back to its sleep for ever, so its threads do not run out while the benchmarks go
    // on.
    soasm::AsmResult module = soasm::assemble(".func Idle 0\ntop: push 1\n sleep\n jmp top\n");
    if (!module.ok) {
      error = module.error;
      return;
    }
    std::ofstream(fs::path(dir) / "Script" / "bench.so", std::ios::binary)
        .write(reinterpret_cast<const char*>(module.image.data()), static_cast<std::streamsize>(module.image.size()));
    const std::string system = (fs::path(dir) / "setting" / "system.ini").string();
    std::string text;
    {
      // The inner block closes this stream before the same file is opened for truncation below.
      std::ifstream in(system, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string list = "[SCRIPT]\r\n";
    const size_t at = text.find(list);
    if (at == std::string::npos) {
      error = "system.ini has no script list";
      return;
    }
    // The new line goes right behind the section header, 10 characters after its start, so it
    // belongs to [SCRIPT] whatever sections follow.
    text.insert(at + list.size(), "Load = Script\\bench.so\r\n");
    std::ofstream(system, std::ios::binary | std::ios::trunc) << text;

    const std::string store = dir + "/bench.reg";
    // Set before the first registry call and before the game object is made, so both run with this
    // store named in the environment.
    setenv("SV_REGISTRY", store.c_str(), 1);
    if (OsRegKey* k = os_reg_create_key("Software\\ROZUREZUR\\Selvaris")) {
      const std::pair<const char*, uint32_t> values[] = {
          {"Hardware", 0}, {"JumpProc", 1}, {"JumpLocation", 990}, {"JumpPos", 1}};
      for (const auto& [name, v] : values) os_reg_set_value(k, name, REG_DWORD, &v, 4);
      os_reg_close_key(k);
    }
    // Comes before the window is created, so relative paths used from Init onwards start in the
    // copy and not in the sample folder.
    if (chdir(dir.c_str()) != 0) {
      error = "cannot enter " + dir;
      return;
    }
    wnd = std::make_unique<CGameWnd>();
    if (!wnd->Init()) {
      error = "the game did not start";
      return;
    }
    // The stage, sprite list and party are fetched only after this switch, and checked for null
    // before use.
    GetProcessManager()->Switch();
    CStage* stage = GetCurrentMap();
    CSpriteList* map = GetSpriteList();
    CPlayerData* party = GetParty();
    if (!stage || !map || !party || !g_gamePlayProcess) {
      error = "no stage in game play";
      return;
    }
    // Spreads the characters without random numbers, so every run has the same layout. x stays in
    // 40..599 and y in 60..439; i = 20 gives 740 % 560 + 40 = 220 and 1060 % 380 + 60 = 360. The
    // shift by 16 puts the whole part in the upper half of a fixed-point value.
    for (int32_t i = 0; i < kObjects; ++i)
      map->Create(stage, 0, (40 + (i * 37) % 560) << 16, (60 + (i * 53) % 380) << 16, 0, kVillagerDef);
    for (int32_t i = 0; i < kInventorySize; ++i) party->AddItem(MakeItemId(ITEM_KIND_ITEM, kFirstItem + i));
    for (int32_t i = 0; i < kThreads; ++i) {
      const int32_t t = scr_call_by_name(0, "Idle");
      if (t > 0) scr_run_thread(t);
    }
    // Ten updates pass before any timing, so the saved stage has already been running.
    for (int i = 0; i < 10; ++i) g_gamePlayProcess->Update();
    // A short inventory would make a smaller save and a flattering time, so it counts as an error.
    if (party->GetItemCount() < kInventorySize) error = "the inventory did not fill";
  }
};

// Built on the first call and kept until exit. A failed setup is not tried again; later benchmarks
// see the same error.
FullGame& Game() {
  static FullGame game;
  return game;
}

// Slot 1 becomes Saves\SV01.SAV, then a path that the stream and POSIX calls here can open.
std::string SlotPath(int32_t slot) {
  char name[32];
  std::snprintf(name, sizeof name, "Saves\\SV%02d.SAV", slot);
  return os_resolve_path(name);
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> SlotBytes(int32_t slot) {
  std::ifstream in(SlotPath(slot), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Goal(benchmark::State& state) { state.counters["goal_ms"] = kGoalMs; }

void BM_SaveGame(benchmark::State& state) {
  if (!Game().error.empty()) return state.SkipWithError(Game().error.c_str());
  for (auto _ : state)
    if (!SaveGame(1)) return state.SkipWithError("SaveGame failed");
  // Read after the loop, so fetching the size does not count as saving time.
  state.counters["bytes"] = static_cast<double>(SlotBytes(1).size());
  Goal(state);
}

void BM_LoadGame(benchmark::State& state) {
  if (!Game().error.empty()) return state.SkipWithError(Game().error.c_str());
  // One untimed save makes the file that every round then loads.
  if (!SaveGame(2)) return state.SkipWithError("SaveGame failed");
  for (auto _ : state)
    if (!LoadGame(2)) return state.SkipWithError("LoadGame failed");
  Goal(state);
}

// The same bytes through open, write, fsync, close and rename.
void BM_PlainWrite(benchmark::State& state) {
  if (!Game().error.empty()) return state.SkipWithError(Game().error.c_str());
  if (!SaveGame(3)) return state.SkipWithError("SaveGame failed");
  const std::vector<uint8_t> bytes = SlotBytes(3);
  const std::string folder = fs::path(SlotPath(3)).parent_path().string();
  // Both names lie in the slot's folder, so the rename stays inside one file system and replaces
  // the old file in one step.
  const std::string temporary = folder + "/plain.tmp", slot = folder + "/plain.SAV";
  for (auto _ : state) {
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The order matters: fsync puts the bytes on disk before the rename makes them visible under
    // the final name. A short write counts as a failure.
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || fsync(fd) != 0 ||
        close(fd) != 0 || rename(temporary.c_str(), slot.c_str()) != 0)
      return state.SkipWithError("plain write failed");
  }
}

void BM_PlainRead(benchmark::State& state) {
  if (!Game().error.empty()) return state.SkipWithError(Game().error.c_str());
  if (!SaveGame(3)) return state.SkipWithError("SaveGame failed");
  // Sized once outside the loop, so the rounds time only open, read and close, without allocation.
  std::vector<uint8_t> bytes(SlotBytes(3).size());
  const std::string slot = SlotPath(3);
  for (auto _ : state) {
    const int fd = open(slot.c_str(), O_RDONLY);
    if (fd < 0 || read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || close(fd) != 0)
      return state.SkipWithError("plain read failed");
    benchmark::DoNotOptimize(bytes.data());
  }
}

BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace
