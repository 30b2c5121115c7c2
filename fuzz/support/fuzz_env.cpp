/*
 * Keeps one fuzz input from affecting the next, both on disk and in the memory pools. The folder
 * path is worked out once and kept, and only the folder's contents are removed between inputs. The
 * pool calls work as a pair: the first records where the global pool starts, and the second
 * compares that with its present start to decide whether the pools stay.
 */
#include "fuzz/support/fuzz_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/memory/memory.h"
#include "engine/platform/tempdir.h"

namespace fs = std::filesystem;

namespace fuzz {
namespace {

fs::path g_folder;

uint8_t* g_globalBlock = nullptr;
int32_t g_globalSize = 0;

// The start of the global pool's current block: its next allocation less
// what is used of it (gmem_alloc(0) takes nothing).
uint8_t* global_block() {
  // With a pool of 1000 bytes and 600 free, the next allocation lies 400 bytes in, so 400 is taken
  // off.
  return static_cast<uint8_t*>(gmem_alloc(0)) - (g_globalSize - gmem_free_space());
}

fs::path game_folder() {
  if (g_folder.empty()) {
    char temp[1024];
    // The platform's private temporary folder goes away at exit with the game folder in it.
    if (os_temp_path(temp, sizeof temp) == 0) {
      std::fprintf(stderr, "fuzz: no temporary folder\n");
      std::abort();
    }
    g_folder = fs::path(temp) / "game";
    fs::create_directories(g_folder);
  }
  return g_folder;
}

}  // namespace

void fresh_game_folder() {
  fs::path folder = game_folder();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path(), ec);
  fs::current_path(folder);
}

void put_file(std::string_view name, const uint8_t* data, size_t size) {
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  fs::path full = game_folder() / path;
  if (full.has_parent_path()) fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", full.c_str());
    std::abort();
  }
}

// N separators give N + 1 parts, so even empty input yields one empty part. The parts point into
// data and must not outlive it. The separator must not be empty, or the search would never
// advance.
std::vector<std::string_view> split(const uint8_t* data, size_t size, std::string_view separator) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (;;) {
    size_t at = all.find(separator, from);
    if (at == std::string_view::npos) break;
    parts.push_back(all.substr(from, at - from));
    from = at + separator.size();
  }
  parts.push_back(all.substr(from));
  return parts;
}

void pools_begin(int32_t globalSize, int32_t localSize) {
  mem_pools_init(globalSize, localSize);
  g_globalSize = globalSize;
  g_globalBlock = static_cast<uint8_t*>(gmem_alloc(0));
  if (g_globalBlock) std::memset(g_globalBlock, 0xBE, static_cast<size_t>(globalSize));
  if (void* local = lmem_alloc(0)) std::memset(local, 0xBE, static_cast<size_t>(localSize));
}

void pools_end() {
  // A changed start means the pool has moved to another block; a null one means none was recorded.
  // Either way the pools are freed.
  if (!g_globalBlock || global_block() != g_globalBlock) mem_pools_free();
  g_globalBlock = nullptr;
}

void guard_broken(const char* what) {
  std::fprintf(stderr, "fuzz: write past the output buffer: %s\n", what);
  std::abort();
}

}  // namespace fuzz
