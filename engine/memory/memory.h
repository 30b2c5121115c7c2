// Heap wrappers, the two bump pools and the engine's fatal-error hook.
//
// The global pool holds data that lives until the program ends and is never
// released piece by piece; the local pool holds data that can be thrown away
// as a whole at any moment (shapes for the current screen and their tables).
#pragma once
#include <cstddef>
#include <cstdint>

// Pool allocations are rounded up to this, so records holding pointers are
// aligned on 64-bit machines (the blocks themselves come from the heap).
constexpr size_t kPoolAlign = 16;

// Heap: null when memory runs out; mem_free(nullptr) does nothing.
void* mem_alloc(size_t size);
void mem_free(void* block);
void* mem_realloc(void* block, size_t size);  // on failure the old block stays valid

using MemOverflowHook = void (*)();
using FatalHook = void (*)(const char* message);

extern MemOverflowHook g_lmemOverflowHook;
extern FatalHook g_fatalHook;

// Records both sizes and allocates each pool's block unless it has one.
void mem_pools_init(int32_t global_size, int32_t local_size);
// Releases every block of both pools (the full global blocks too): shutdown.
void mem_pools_free();

// Global pool: a full block is left as it is (its memory stays valid) and a
// fresh block of the pool size is taken. Null when the request cannot be met
// (no block, or larger than the pool).
void* gmem_alloc(int32_t size);
void gmem_free(void* block);  // global memory is never released singly
int32_t gmem_free_space();

// Local pool: when a request does not fit, the overflow hook is expected to
// empty the pool; null when it still does not fit.
void* lmem_alloc(int32_t size);
void lmem_reset();
int32_t lmem_free_space();
void lmem_set_overflow_hook(MemOverflowHook hook);

void set_fatal_hook(FatalHook hook);
FatalHook get_fatal_hook();
