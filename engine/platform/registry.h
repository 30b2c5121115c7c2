// The settings store that stands in for the system registry: typed values
// (DWORD, string, binary) under key paths, kept in one text file shared by the
// game, its settings program and the patch applier. The file is $SV_REGISTRY
// when set, else $XDG_CONFIG_HOME/ROZUREZUR/Selvaris.reg (~/.config when
// unset). Writes go in full to a staging file beside it (see fs_staging.h),
// flushed, that is renamed over the old one.
#pragma once
#include <cstdint>
#include <string>

enum : uint32_t { REG_NONE = 0, REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4 };
enum : int32_t { REG_OK = 0, REG_NOT_FOUND = 2, REG_FAILED = 5, REG_BAD_ARGUMENT = 87,
                 REG_MORE_DATA = 234 };

struct OsRegKey;

std::string os_reg_store_path();
// For reading: null when the store or the key does not exist, or the store
// cannot be read (a corrupt store is reported on stderr and reads as empty).
OsRegKey* os_reg_open_key(const char* keyPath);
// For writing: creates the key when missing; null when the store's folder
// cannot be made.
OsRegKey* os_reg_create_key(const char* keyPath);
// Value names are compared without regard to ASCII case. Strings read back
// zero-terminated whether or not the writer counted the terminator. With data
// null, size gets the bytes needed; a buffer too small gives REG_MORE_DATA and
// the bytes needed, and nothing is copied.
int32_t os_reg_query_value(OsRegKey* key, const char* name, uint32_t* type, void* data,
                           uint32_t* size);
int32_t os_reg_set_value(OsRegKey* key, const char* name, uint32_t type, const void* data,
                         uint32_t size);
int32_t os_reg_delete_value(OsRegKey* key, const char* name);
// Writes what changed (merged over the file as it is now) and frees the key;
// false when the file could not be written.
bool os_reg_close_key(OsRegKey* key);
// The same close in two steps, for a caller that must have made every write
// of a larger change before any of it shows: the store with the key's
// changes is written into its staging file and flushed, and the key is
// freed; the staging file's path, or empty when it could not be written
// (the store is then as it was). The store changes only at the commit, one
// rename; a staging file never committed is the caller's to delete.
std::string os_reg_stage_close_key(OsRegKey* key);
bool os_reg_commit_staged(const std::string& staged);
