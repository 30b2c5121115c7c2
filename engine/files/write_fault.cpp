/*
 * Counts writes in one process-wide counter and compares each with a number taken from the
 * environment.
 */
#include "engine/files/write_fault.h"

#include <cerrno>
#include <cstdlib>

#include "engine/platform/fs.h"

namespace {
int64_t g_count = 0;

int64_t failing_write() {
  // Read once, at the first counted write; later changes to the variable have no effect.
  static const int64_t n = [] {
    const char* v = getenv("SV_FAIL_WRITE");
    if (!v || !*v) return int64_t{0};
    char* end = nullptr;
    long long x = strtoll(v, &end, 10);
    // Text such as "12x" gives 0, which the counter, already at 1, never equals.
    return *end == 0 && x > 0 ? static_cast<int64_t>(x) : int64_t{0};
  }();
  return n;
}
}  // namespace

bool file_write_fault() {
  ++g_count;
  if (g_count != failing_write()) return false;
  errno = ENOSPC;
  return true;
}

int32_t file_write_checked(int32_t handle, const void* buffer, int32_t count) {
  if (file_write_fault()) return -1;
  return os_write(handle, buffer, count);
}

int64_t file_write_count() { return g_count; }
