// Starting programs: posix_spawn with an argument vector, never a shell. A
// name such as "SVSetup.EXE" means the program "SVSetup" (no extension) found
// without regard to ASCII case in the running program's own folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using OsProcessId = int64_t;  // 0 when nothing was started

// The running program's folder (no trailing slash).
std::string os_program_dir();
// The full path of the program a Windows-style name stands for, or empty.
std::string os_find_program(const char* name);
// Starts the program with the given arguments (argv[0] is the program's path);
// returns the process id, or 0 when the program is missing or cannot start.
OsProcessId os_start_program(const char* name, const std::vector<std::string>& args = {});
// Waits for a started process to end; returns its exit code, 128 + the signal
// when a signal ended it, -1 when it is not our child.
int os_wait_process(OsProcessId pid);
