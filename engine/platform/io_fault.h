// Test seams for programs that must survive a full disk or being killed at
// any moment. One point counts the calls that change what a folder holds,
// in the order the process makes them: every write, rename, fsync, delete
// and permission change made by the platform layer's plain-file calls
// (os_write, os_rename, os_fsync, os_fsync_dir, os_delete), by the staging
// files (their permissions; the sweep of stale ones), by the settings store
// and by the removal of private temporary folders, and those the patch
// applier makes beside them. Creating a file or folder is not counted (the
// first write into it is), nor are the writes of the self-extractor's
// unpacking or of the game's save replacement.
// - $SV_KILL_AT=n: the n-th such call (from 1) ends the process with
//   SIGKILL instead of being made;
// - $SV_FAIL_WRITE=n: the n-th write fails as on a full disk (ENOSPC);
//   "n+" makes that write and every later one fail. Only writes fail.
// Without the variables nothing ever fails.
#pragma once
#include <cstdint>

enum class OsIo { kWrite, kRename, kFsync, kDelete, kChmod };

// Counts one call about to be made; true when it must fail (errno is then
// ENOSPC), which only a write ever does. Does not return at the call the
// process is to end at.
bool os_io_fault(OsIo call);
// The same for a call the seam never fails (a delete, a permission change):
// counted, and the process may end there.
void os_io_point(OsIo call);
// Calls counted so far, of every kind.
int64_t os_io_count();
