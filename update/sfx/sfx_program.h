// The self-extractor's program: unpacks the zip appended to its own file
// into a private folder, starts the program the header names there, waits
// for it and removes what it unpacked.
#pragma once
#include <string>

// Starts the program with its own folder as the current directory and no
// arguments, and waits for it to end; false when it could not be started.
// *status (when given) receives its exit code, 128 + the signal that ended
// it.
bool RunAndWait(const std::string& program_path, int* status = nullptr);

// The whole program over the given file (normally the running program's
// own): 0 when nothing is appended or the program it started ended with 0,
// that program's non-zero exit code, or 1 on a failure of its own (its box
// shown).
int sfx_run(const char* own_path);
int sfx_main();
