// Staging files: the new version of a file is written in full beside it,
// under the name ".<name>.new<pid>-<n>" (the writing process's id and a
// counter), flushed, and only then renamed over the file, so the file reads
// either old or new whatever moment the writer is stopped at. A writer
// that is killed leaves its staging file behind; the name tells a later
// process whose it was, and os_remove_stale_staging takes it away once that
// process is gone.
#pragma once
#include <cstdint>
#include <string>

// The staging name of the file name (its last part) for counter n. The
// process remembers every name it was given, so none is taken for a
// leftover while it lives.
std::string os_staging_name(const std::string& name, int n);
// Whether a folder entry is a staging name of a process that no longer
// runs, or of this process under a name it was never given (an earlier
// process had the same id).
bool os_staging_name_is_stale(const char* entry);

// Creates a new staging file beside target (a data name; the file itself
// may be missing), never over an existing name or through a link, with the
// target's permission bits (0644 without one). Its handle (read and write),
// or -1; *path receives its disk path.
int32_t os_create_staging(const char* target, std::string* path);

// Deletes the stale staging files in a folder (a data name): regular files
// of this user only. The number deleted.
int os_remove_stale_staging(const char* folder);
