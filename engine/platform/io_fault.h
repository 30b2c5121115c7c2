// Test seams for programs that must survive a full disk or being killed at
// any moment. Every write, rename and fsync the platform layer's file calls
// make (and those the update programs make beside them) passes one point
// first:
// - $SV_KILL_AT=n: the n-th such call (from 1, in the order the process
//   makes them) ends the process with SIGKILL instead of being made;
// - $SV_FAIL_WRITE=n: the n-th write fails as on a full disk (ENOSPC);
//   "n+" makes that write and every later one fail.
// Without the variables nothing ever fails.
#pragma once
#include <cstdint>

enum class OsIo { kWrite, kRename, kFsync };

// Counts one call about to be made; true when it must fail (errno is then
// ENOSPC). Does not return at the call the process is to end at.
bool os_io_fault(OsIo call);
// Calls counted so far, of every kind.
int64_t os_io_count();
