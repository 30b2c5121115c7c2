// Name lookup in a mounted archive of 5000 members and parsing a 1 MB
// setting file, each beside a plain read of the same bytes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/files/pak.h"
#include "engine/ini/ini.h"
#include "engine/platform/fs.h"
#include "tools/pakpack/pakpack.h"

namespace fs = std::filesystem;

namespace {

// Builds one shared fixture on disk, a packed archive and a setting file, and times the engine's
// calls on it against bare reads. The first benchmark to ask for the fixture pays for building it,
// before its timed loop starts, and the others reuse it. The archive stays mounted from then until
// the program exits, while the setting file is opened and closed again in every pass.
constexpr int kMembers = 5000;

struct Data {
  std::string dir;
  std::string pak;
  std::string ini;
  std::string last_name;
  int32_t directory_offset = 0;
  size_t ini_size = 0;
  PakArchive* archive = nullptr;

  Data() {
    char tmpl[] = "/tmp/svbench.XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
    dir = mkdtemp(tmpl);
    std::vector<pakpack::Member> members;
    for (int i = 0; i < kMembers; ++i) {
      char name[40];
      // Zero padding makes every name 22 characters long, the last being Shape\Monster04999.SHP.
      snprintf(name, sizeof name, "Shape\\Monster%05d.SHP", i);
      members.push_back({name, std::string(16, 'x')});
    }
    last_name = members.back().name;
    std::string bytes;
    pakpack::build(members, {}, &bytes, nullptr);
    // 24 bytes plus 5000 bodies of 16 bytes gives 80024; change the body size above and this must
    // change too.
    directory_offset = 24 + 16 * kMembers;
    pak = dir + "/big.pak";
    pakpack::write_file(pak, bytes, nullptr);

    std::string text;
    // Stops at the first record that reaches 1048576 bytes, so the text may run slightly over.
    // Every section has the same name.
    for (int s = 0; text.size() < (1u << 20); ++s) {
      text += "[Monster]\r\n";
      text += "id = " + std::to_string(s) + "\r\nname = Monster number " + std::to_string(s) +
              "   ; comment\r\nlife = 0x" + std::to_string(100 + s % 900) + "\r\nflags = 3\r\n";
    }
    ini_size = text.size();
    ini = dir + "/big.ini";
    pakpack::write_file(ini, text, nullptr);
    pak_init();
    archive = pak_mount(pak.c_str(), PAK_MOUNT_READ);
  }
  ~Data() {
    // Unmount before the folder that holds the archive is deleted.
    pak_unmount_all();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Data& data() {
  static Data d;
  return d;
}

// The open and close are part of the measured cost. The buffer must already hold count bytes, as
// nothing here resizes it.
void read_plain(const std::string& path, int32_t offset, int32_t count, std::vector<char>* buf) {
  int32_t h = os_open(path.c_str(), OS_OPEN_READ);
  os_seek(h, offset, OS_SEEK_SET);
  os_read(h, buf->data(), count);
  os_close(h);
}

void BM_PakLookupLastOf5000(benchmark::State& state) {
  Data& d = data();
  PakArchive* a = nullptr;
  int32_t index = -1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pak_lookup(d.last_name.c_str(), &a, &index));
  }
  // Members were added in order, so the last has index 4999; the starting -1 exposes a lookup that
  // never set it.
  if (index != kMembers - 1) state.SkipWithError("lookup missed");
}
BENCHMARK(BM_PakLookupLastOf5000);

// Reference: reading the directory's bytes (5000 x 64) with a plain read.
void BM_ReferencePlainReadOfTheDirectory(benchmark::State& state) {
  Data& d = data();
  std::vector<char> buf(kMembers * 64);
  for (auto _ : state) {
    read_plain(d.pak, d.directory_offset, kMembers * 64, &buf);
    benchmark::DoNotOptimize(buf.data());
  }
}
BENCHMARK(BM_ReferencePlainReadOfTheDirectory);

void BM_IniOpenAndClose1MB(benchmark::State& state) {
  Data& d = data();
  for (auto _ : state) {
    ini_open(d.ini.c_str());
    benchmark::DoNotOptimize(ini_find_section("Monster"));
    ini_close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.ini_size));
}
BENCHMARK(BM_IniOpenAndClose1MB);

// Reference: the same 1 MB with a plain read.
void BM_ReferencePlainReadOf1MB(benchmark::State& state) {
  Data& d = data();
  std::vector<char> buf(d.ini_size);
  for (auto _ : state) {
    read_plain(d.ini, 0, static_cast<int32_t>(d.ini_size), &buf);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.ini_size));
}
BENCHMARK(BM_ReferencePlainReadOf1MB);

}  // namespace
