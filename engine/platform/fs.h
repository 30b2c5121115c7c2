// Plain files and directories on the disk.
//
// The game names its files the way its data does: backslashes between parts
// and any mix of letter case ("setting\system.ini", "SHAPE\Default01.SHP").
// Every call here takes such a name and resolves it onto the disk: "\" is
// read as "/", and each part matches an existing entry regardless of ASCII
// case, the exact spelling first. Creating a file keeps the case of the parts
// that already exist and uses the given spelling for the rest.
//
// Handles are small non-negative numbers, -1 on failure. Positions are
// 32-bit offsets.
#pragma once
#include <cstdint>
#include <string>

enum : int32_t { OS_OPEN_READ = 0, OS_OPEN_WRITE = 1, OS_OPEN_READ_WRITE = 2 };
enum : int32_t { OS_SEEK_SET = 0, OS_SEEK_CUR = 1, OS_SEEK_END = 2 };
// Attributes of os_create and of the directory search.
enum : uint32_t {
  OS_ATTR_NORMAL = 0,
  OS_ATTR_READONLY = 1,
  OS_ATTR_HIDDEN = 2,
  OS_ATTR_SYSTEM = 4,
  OS_ATTR_DIRECTORY = 16,
  // Filter bit of os_find_first: directories never match, and the low 31
  // bits must all be present.
  OS_FIND_NO_DIRECTORIES = 0x80000000u,
};
// Room a name buffer of the directory search needs.
constexpr int kOsMaxPath = 260;

// Creates or truncates and opens for reading and writing.
int32_t os_create(const char* path, uint32_t attributes);
// Creates a new file for reading and writing, refusing one that exists
// (links included): -1 then.
int32_t os_create_new(const char* path, uint32_t attributes);
// Opens an existing regular file with mode 0 read, 1 write, 2 both.
int32_t os_open(const char* path, int32_t mode);
int32_t os_close(int32_t handle);  // 0, or -1
int32_t os_seek(int32_t handle, int32_t offset, int32_t origin);  // new position or -1
int32_t os_read(int32_t handle, void* buffer, int32_t count);
int32_t os_write(int32_t handle, const void* buffer, int32_t count);
// The size, leaving the position where it was.
int32_t os_file_size(int32_t handle);
int32_t os_delete(const char* path);      // non-zero on success
int32_t os_create_dir(const char* path);  // non-zero on success
// Flushes the file's bytes to the disk: 0, or -1.
int32_t os_fsync(int32_t handle);
// Flushes a folder's entries (the names made, renamed and deleted in it) to
// the disk; non-zero on success.
int32_t os_fsync_dir(const char* path);
// Renames from to to in one step, replacing a file to names; non-zero on
// success. Both are data names.
int32_t os_rename(const char* from, const char* to);

// One directory search at a time; a new one replaces the old. The pattern is
// a folder and a last part with * and ? (matched regardless of case; "*.*"
// is every name). The found name (no folder) goes into a buffer of
// kOsMaxPath bytes.
int32_t os_find_first(const char* pattern, uint32_t filter, char* name);
int32_t os_find_next(char* name);
uint32_t os_find_size();
int32_t os_find_close();

// The disk path a data name resolves to. Parts from the first one that does
// not exist on are kept as given, so a new file takes the given spelling.
std::string os_resolve_path(const char* path);
