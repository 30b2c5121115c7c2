// Replacing a file whole: the bytes go to a temporary file beside it, are
// flushed to the disk and renamed over it, so a failure at any step leaves
// the old file as it was.
#pragma once
#include <cstddef>

// path is a data name ("Saves\SV07.SAV"); false when any step failed.
bool os_replace_file(const char* path, const void* data, size_t size);
