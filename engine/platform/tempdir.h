// Private temporary folders under $TMPDIR (or /tmp), made with mkdtemp and
// named "<prefix>.<pid>.XXXXXX" after the process that made them, so that
// what a killed process left behind can be told from what a running one
// uses.
//
// The program's own folder ("sv.<pid>.XXXXXX") is made the first time it is
// asked for and removed with its files at exit.
#pragma once
#include <cstddef>
#include <string>

// Copies the program's own folder's path, ending in "/", into the buffer;
// its length, or 0 when the folder cannot be made or the buffer is too small.
size_t os_temp_path(char* buffer, size_t size);

// Makes a new private folder "<prefix>.<pid>.XXXXXX" (mode 0700); its path
// without a final "/", or empty. The caller removes it.
std::string os_make_private_folder(const char* prefix);
// Removes, with everything in them, the private folders of this prefix that
// processes no longer running made (folders of this user only, never
// through a link; none this process made). The number removed.
int os_remove_stale_private_folders(const char* prefix);
