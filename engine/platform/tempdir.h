// The program's private temporary folder: made with mkdtemp under $TMPDIR
// (or /tmp) the first time it is asked for, removed with its files at exit.
#pragma once
#include <cstddef>

// Copies the folder's path, ending in "/", into the buffer; its length, or 0
// when the folder cannot be made or the buffer is too small.
size_t os_temp_path(char* buffer, size_t size);
