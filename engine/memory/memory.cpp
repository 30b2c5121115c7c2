#include "engine/memory/memory.h"

#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "engine/core/error.h"

namespace {

void no_overflow_action() {}
void no_fatal_action(const char*) {}

struct Pool {
  uint8_t* block = nullptr;
  int64_t size = 0;
  int64_t capacity = 0;  // bytes of the current block
  int64_t used = 0;
};

Pool g_global;
Pool g_local;
// Full global blocks: still in use by their allocations until the program ends.
std::vector<uint8_t*> g_retired;

// Rounds up without overflowing: requests are at most 2^31 - 1.
int64_t pool_round(int32_t size) {
  int64_t s = size < 0 ? 0 : size;
  return (s + static_cast<int64_t>(kPoolAlign) - 1) & ~static_cast<int64_t>(kPoolAlign - 1);
}

const char kNoMemory[] = "not enough memory !!";
// "全域記憶體沒有初使化"
const char kGlobalNotReady[] =
    "\xA5\xFE\xB0\xEC\xB0\x4F\xBE\xD0\xC5\xE9\xA8\x53\xA6\xB3\xAA\xEC\xA8\xCF\xA4\xC6";
// "臨時記憶體沒有初使化"
const char kLocalNotReady[] =
    "\xC1\x7B\xAE\xC9\xB0\x4F\xBE\xD0\xC5\xE9\xA8\x53\xA6\xB3\xAA\xEC\xA8\xCF\xA4\xC6";

}  // namespace

MemOverflowHook g_lmemOverflowHook = no_overflow_action;
FatalHook g_fatalHook = no_fatal_action;

void* mem_alloc(size_t size) { return malloc(size ? size : 1); }

void mem_free(void* block) { free(block); }

void* mem_realloc(void* block, size_t size) { return realloc(block, size ? size : 1); }

void mem_pools_init(int32_t global_size, int32_t local_size) {
  g_global.size = global_size < 0 ? 0 : global_size;
  g_local.size = local_size < 0 ? 0 : local_size;
  for (Pool* p : {&g_global, &g_local}) {
    p->used = 0;
    // A block kept from an earlier set-up is reused only when it is large
    // enough for the size now recorded.
    if (p->block && p->capacity < p->size) {
      mem_free(p->block);
      p->block = nullptr;
    }
    if (!p->block) {
      p->block = static_cast<uint8_t*>(mem_alloc(static_cast<size_t>(p->size)));
      p->capacity = p->block ? p->size : 0;
      if (!p->block) g_fatalHook(kNoMemory);
    }
  }
}

void mem_pools_free() {
  // The shutdown gives up everything, the full global blocks included.
  for (uint8_t* b : g_retired) mem_free(b);
  g_retired.clear();
  for (Pool* p : {&g_global, &g_local}) {
    mem_free(p->block);
    p->block = nullptr;
    p->capacity = 0;
    p->used = 0;
  }
}

void* gmem_alloc(int32_t size) {
  if (!g_global.block) {
    g_fatalHook(kGlobalNotReady);
    return nullptr;
  }
  int64_t need = pool_round(size);
  if (need > g_global.size) return nullptr;
  if (g_global.used + need > g_global.size) {
    auto* fresh = static_cast<uint8_t*>(mem_alloc(static_cast<size_t>(g_global.size)));
    if (!fresh) {
      g_fatalHook(kNoMemory);
      return nullptr;
    }
    g_retired.push_back(g_global.block);
    g_global.block = fresh;
    g_global.capacity = g_global.size;
    g_global.used = 0;
  }
  void* result = g_global.block + g_global.used;
  g_global.used += need;
  return result;
}

void gmem_free(void*) {}

int32_t gmem_free_space() { return static_cast<int32_t>(g_global.size - g_global.used); }

void* lmem_alloc(int32_t size) {
  if (!g_local.block) {
    g_fatalHook(kLocalNotReady);
    return nullptr;
  }
  int64_t need = pool_round(size);
  if (g_local.used + need > g_local.size) {
    dbg_printf("Local memory overflower !!");
    g_lmemOverflowHook();
    // A hook that left the pool full, or a request bigger than the pool,
    // must not be served past the end of the block.
    if (!g_local.block || g_local.used + need > g_local.size) return nullptr;
  }
  void* result = g_local.block + g_local.used;
  g_local.used += need;
  return result;
}

void lmem_reset() { g_local.used = 0; }

int32_t lmem_free_space() { return static_cast<int32_t>(g_local.size - g_local.used); }

void lmem_set_overflow_hook(MemOverflowHook hook) {
  g_lmemOverflowHook = hook ? hook : no_overflow_action;
}

void set_fatal_hook(FatalHook hook) { g_fatalHook = hook ? hook : no_fatal_action; }

FatalHook get_fatal_hook() { return g_fatalHook; }
