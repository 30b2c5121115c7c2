// A fault seam for tests of programs that must survive a failed write: when
// $SV_FAIL_WRITE holds a number n, the n-th write counted here (from 1, in
// the order the process makes them) fails as a full disk would, and every
// other write goes through. Without the variable nothing ever fails.
#pragma once
#include <cstdint>

// Counts one write; true when it is the one that must fail (errno is then
// ENOSPC).
bool file_write_fault();
// os_write behind the seam: -1 for the failing write, nothing written.
int32_t file_write_checked(int32_t handle, const void* buffer, int32_t count);
// Writes counted so far (a test sweeps n up to this and one beyond).
int64_t file_write_count();
