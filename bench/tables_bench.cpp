// Loading a realistic table set (500 items, 300 monsters, 200 roles, 100
// stores, a 256-entry string table, 60 groups and 30 areas), as the console's
// reload does during play, beside opening and walking the same files with
// the setting-file reader alone. The goal is far below a frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/files/pak.h"
#include "engine/ini/ini.h"
#include "game/roles.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"
#include "tools/pakpack/pakpack.h"

namespace fs = std::filesystem;

namespace {

// Pairs a file's path, relative to the temporary directory, with the section name that
// BM_ReaderAlone walks in it.
struct TableFile {
  const char* path;
  const char* section;
};

// The order is tied to texts[] in Data, where entry f here is written from entry f there. A new
// file needs a place in both lists, at the same position.
const TableFile kFiles[] = {{"setting/item.ini", "ITEM"},     {"setting/monster.ini", "MONSTER"},
                            {"setting/roles.ini", "ROLE"},    {"setting/store.ini", "STORE"},
                            {"setting/strings.ini", "MISC"},  {"setting/group.ini", "GROUP"},
                            {"setting/area.ini", "AREA"}};

// Turns the pairs into setting-file lines in the order given, so {"Buy", "100"} becomes "Buy =
// 100" with CR LF. The section header is left to the caller.
std::string keys(const std::vector<std::pair<std::string, std::string>>& kv) {
  std::string out;
  for (const auto& [k, v] : kv) out += k + " = " + v + "\r\n";
  return out;
}

// Writes the files both benchmarks read and moves the whole process into their directory. The
// destructor undoes both, so the relative paths in kFiles work only while this object lives.
struct Data {
  std::string dir;
  std::string oldDir;
  // Sum of the sizes of the seven texts, which both benchmarks use as the bytes handled per
  // iteration.
  size_t bytes = 0;

  Data() {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/svbench.XXXXXX";
    dir = mkdtemp(tmpl);
    fs::create_directories(dir + "/setting");
    std::string item, monster, role, store, strings, group, area;
    for (int i = 1; i <= 500; ++i)
      item += "[ITEM]\r\n" + keys({{"Sequence", std::to_string(i)}, {"Name", "Item" + std::to_string(i)},
                                   {"Note", "A useful thing to carry"}, {"Buy", "100"}, {"Sell", "50"},
                                   {"Icon", "3"}, {"HP", "20"}, {"MP", "0"}, {"Time", "1"}, {"Sort", "2"},
                                   {"Target", "1"}, {"Mode", "0"}});
    for (int i = 1; i <= 300; ++i) {
      // A vector rather than a direct list, because the numbered keys are appended below. The
      // level is i % 60, so monster 59 has level 59 and monster 60 has level 0.
      std::vector<std::pair<std::string, std::string>> kv{
          {"Sequence", std::to_string(i)}, {"Name", "Monster" + std::to_string(i)}, {"Model", "model\\m.x"},
          {"Level", std::to_string(i % 60)}, {"HP", "500"}, {"MP", "40"}, {"ATT", "30"}, {"DEF", "20"},
          {"Exp", "90"}, {"Money", "35"}, {"DropItem1", "196609"}, {"DropRate1", "10"}};
      // Numbers are padded to two digits: a = 9 gives ATT09 and a = 10 gives ATT10, beside the
      // plain ATT key above.
      for (int a = 1; a <= 12; ++a) kv.push_back({"ATT" + std::string(a < 10 ? "0" : "") + std::to_string(a), "1"});
      for (int a = 1; a <= 10; ++a)
        kv.push_back({"Status" + std::string(a < 10 ? "0" : "") + std::to_string(a), "0"});
      monster += "[MONSTER]\r\n" + keys(kv);
    }
    for (int i = 1; i <= 200; ++i)
      role += "[ROLE]\r\n" + keys({{"Sequence", std::to_string(i)}, {"Name", "Role" + std::to_string(i)},
                                   {"Face", "F" + std::to_string(i)}, {"Message", std::to_string(i * 10)}});
    for (int i = 1; i <= 100; ++i) {
      store += "[STORE]\r\nSequence = " + std::to_string(i) + "\r\nType = 1\r\nTOTALITEM = 12\r\n";
      // Twelve lines under the same key, matching the TOTALITEM = 12 just written.
      for (int g = 1; g <= 12; ++g) store += "ITEM = 3 " + std::to_string(g) + "\r\n";
    }
    strings = "[MISC]\r\nMax = 256\r\n";
    // Indices run from 0 to 255, one below the Max of 256.
    for (int i = 0; i < 256; ++i) strings += "String = " + std::to_string(i) + " Text" + std::to_string(i) + "\r\n";
    for (int i = 1; i <= 60; ++i)
      group += "[GROUP]\r\n" + keys({{"Sequence", std::to_string(i)}, {"Rate", "10"}, {"Mob1", std::to_string(i)},
                                     {"Mob2", std::to_string(i + 1)}, {"Pos1", "100 200 0 0 0"},
                                     {"Pos2", "150 220 0 0 0"}});
    for (int i = 1; i <= 30; ++i) {
      area += "[AREA]\r\nSequence = " + std::to_string(i) + "\r\nRate = 20\r\nScene1 = field\r\nMusic = Track02.wav\r\n";
      // Wraps within the 60 groups: area 1 lists groups 3 to 32, while area 30 starts at 32,
      // reaches 60 at g = 29 and ends with (30 + 30) % 60 + 1 = 1.
      for (int g = 1; g <= 30; ++g) area += "Group = " + std::to_string((g + i) % 60 + 1) + "\r\n";
    }
    const std::string* texts[] = {&item, &monster, &role, &store, &strings, &group, &area};
    for (size_t f = 0; f < std::size(kFiles); ++f) {
      pakpack::write_file(dir + "/" + kFiles[f].path, *texts[f], nullptr);
      bytes += texts[f]->size();
    }
    oldDir = fs::current_path();
    // The benchmarks open the files by relative path, so the process must be here before the first
    // load.
    fs::current_path(dir);
    pak_init();
  }
  ~Data() {
    // Step out of the directory before deleting it, so the process is not left in one that no
    // longer exists.
    fs::current_path(oldDir);
    fs::remove_all(dir);
  }
};

// The static is built on the first call and shared by both benchmarks. Each calls this ahead of
// its timed loop, so writing the files is not measured.
Data& data() {
  static Data d;
  return d;
}

void BM_LoadTableSet(benchmark::State& state) {
  Data& d = data();
  // The tables live outside the loop, so from the second iteration on each Load runs on a table
  // that is already filled, as a reload does.
  CItemTable items;
  CMonsterTable monsters;
  CRoleTable roles;
  CStoreTable stores;
  CStringTable strings;
  CGroupTable groups;
  CAreaTable areas;
  for (auto _ : state) {
    // The chain stops at the first table that fails, and the later ones are then not loaded in
    // that iteration.
    bool ok = items.Load("setting\\item.ini") && monsters.Load("setting\\monster.ini") &&
              roles.Load("setting\\roles.ini") && stores.Load("setting\\store.ini") &&
              strings.Load("setting\\strings.ini", "MISC") && groups.Load("setting\\group.ini") &&
              areas.Load("setting\\area.ini");
    if (!ok) state.SkipWithError("a table did not load");
    // Using the counts as a result keeps the compiler from dropping work whose outcome nobody
    // reads.
    benchmark::DoNotOptimize(items.Count() + monsters.Count() + roles.Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.bytes));
}
BENCHMARK(BM_LoadTableSet)->Unit(benchmark::kMillisecond);

// The same files opened, their sections walked and closed, nothing read.
void BM_ReaderAlone(benchmark::State& state) {
  Data& d = data();
  for (auto _ : state) {
    int32_t sections = 0;
    for (const TableFile& f : kFiles) {
      if (ini_open(f.path) != 1) state.SkipWithError("a file did not open");
      // The reader hands out one section at a time and ends with -1. The files hold 500 + 300 +
      // 200 + 100 + 1 + 60 + 30 = 1191 section headers in all.
      for (int32_t h = ini_find_section(f.section); h != -1; h = ini_next_section(f.section, h)) ++sections;
      ini_close();
    }
    benchmark::DoNotOptimize(sections);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.bytes));
}
BENCHMARK(BM_ReaderAlone)->Unit(benchmark::kMillisecond);

}  // namespace
