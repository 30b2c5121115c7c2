#include "engine/files/file_util.h"
#include "engine/files/pak.h"
#include "engine/memory/memory.h"

int32_t file_load(const char* path, void** result) {
  int32_t h = file_open(path, 0);
  if (h == -1) return 0;
  int32_t size = file_size(h);
  // An empty file gives nothing to own: 0, as for a file that is missing.
  void* block = size > 0 ? mem_alloc(static_cast<size_t>(size)) : nullptr;
  if (!block || file_read(h, block, size) != size) {
    mem_free(block);
    file_close(h);
    return 0;
  }
  file_close(h);
  *result = block;
  return size;
}

int32_t file_exists(const char* path) {
  int32_t h = file_open(path, 0);
  if (h == -1) return 0;
  file_close(h);
  return 1;
}
