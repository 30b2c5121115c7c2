/*
 * Counts the platform layer's disk calls and compares the counts with a plan taken from the
 * environment. Every call advances g_calls, only writes advance g_writes, and the kill test comes
 * first.
 */
#include "engine/platform/io_fault.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

struct Plan {
  int64_t kill_at = 0;     // 0: never
  int64_t fail_write = 0;  // 0: never
  bool fail_onwards = false;
};

int64_t positive(const char* text, bool* onwards) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  long long v = strtoll(text, &end, 10);
  if (onwards && *end == '+') {
    *onwards = true;
    ++end;
  }
  // Trailing text or a value below 1 turns the setting off: "12x" gives 0.
  return *end == 0 && v > 0 ? static_cast<int64_t>(v) : 0;
}

const Plan& plan() {
  // Built on first use, so later changes to the environment have no effect.
  static const Plan p = [] {
    Plan q;
    q.kill_at = positive(getenv("SV_KILL_AT"), nullptr);
    q.fail_write = positive(getenv("SV_FAIL_WRITE"), &q.fail_onwards);
    return q;
  }();
  return p;
}

int64_t g_calls = 0;
int64_t g_writes = 0;

}  // namespace

bool os_io_fault(OsIo call) {
  const Plan& p = plan();
  ++g_calls;
  if (p.kill_at != 0 && g_calls == p.kill_at) {
    // As a power cut or kill -9 would: no handler, no exit code of our own.
    kill(getpid(), SIGKILL);
    _exit(137);
  }
  if (call != OsIo::kWrite) return false;
  ++g_writes;
  if (p.fail_write == 0) return false;
  // With "3+" writes 3, 4 and so on fail; with "3" only the third does.
  if (g_writes == p.fail_write || (p.fail_onwards && g_writes > p.fail_write)) {
    errno = ENOSPC;
    return true;
  }
  return false;
}

void os_io_point(OsIo call) { os_io_fault(call); }

int64_t os_io_count() { return g_calls; }
