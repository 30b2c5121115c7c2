// The file layer every loader reads through, and the PAK archives behind it.
//
// file_open tries a plain file first and then a member of that name in the
// mounted archives, in mount order; the handle works with file_read,
// file_seek, file_size, file_write and file_close whichever kind it is.
//
// A PAK archive (little-endian): "PAKS", entry count, directory offset, three
// words this layer neither reads nor writes, then the member data, and the
// directory of 64-byte entries (size, data offset, 16 unused bytes, a
// NUL-padded 40-byte name with backslashes) at the directory offset.
//
// A member opened for writing is copied whole into a temporary file at its
// first write; the close stores it back into the archive (in place, or
// appended at the end when it grew) and the unmount rewrites the directory.
// None of this touches the archive's file itself: the first member stored
// back makes a staging copy of the whole archive beside it, every change is
// made in that copy, and the unmount flushes it to the disk and renames it
// over the archive. Until then the archive on the disk is the old one; a
// program stopped at any moment leaves it old or new, never between.
#pragma once
#include <cstdint>

constexpr int kPakMaxArchives = 8;
constexpr int kPakMaxOpenMembers = 32;
constexpr int kPakHeaderSize = 24;
constexpr int kPakEntrySize = 64;
constexpr int kPakNameSize = 40;  // names hold at most 39 characters
constexpr int kPakTempDirSize = 260;

struct PakEntry {
  uint32_t size;
  uint32_t offset;
  uint8_t unused[16];
  char name[kPakNameSize];
};

enum : uint32_t { PAK_DIRECTORY_CHANGED = 1 };

struct PakArchive {
  int32_t file;        // plain-file handle of the archive, open while mounted
  PakEntry* directory; // entry_count entries, owned
  int32_t entry_count;
  uint32_t flags;
  int32_t mode;        // how the archive file is open: 0 read, 2 read and write
  char path[260];      // as given to pak_mount
  PakArchive* next;    // free list or mount list
  // The staging copy: PAK_STAGE_NONE until a member is stored back; then
  // file is the copy at staging_path, which holds every change; once renamed
  // over the archive, the folder is still to be flushed.
  int32_t stage;
  char staging_path[1024];
};

enum : int32_t { PAK_STAGE_NONE = 0, PAK_STAGE_COPY = 1, PAK_STAGE_RENAMED = 2 };

struct PakFile {
  uint32_t handle;     // slot index | generation << 16; free while the generation is 0
  int32_t mode;
  int32_t position;
  uint32_t data_offset;
  int32_t size;
  PakArchive* archive;
  int32_t entry_index;
  int32_t temp_handle; // -1 until the member is first written
  int32_t temp_number;
};

// Mount modes: read-only, read and write, or read and write when the file
// allows it and read-only otherwise.
enum : int32_t { PAK_MOUNT_READ = 0, PAK_MOUNT_READ_WRITE = 2, PAK_MOUNT_AUTO = -1 };

void pak_init();
int32_t pak_is_archive(const char* path);
// Null when the file is missing, is no archive, does not open in the mode,
// has a header or directory that does not fit the file, or when all 8
// archive records are in use.
PakArchive* pak_mount(const char* path, int32_t mode = PAK_MOUNT_AUTO);
// 1; 0 when given null, or when a written member, the directory or the
// switch to the changed archive cannot be made and flushed to the disk (the
// archive then stays mounted, an unstored member still open, and a later
// unmount tries again).
int32_t pak_unmount(PakArchive* archive);
void pak_unmount_all();
// Unmounts without storing anything: open members are closed, their
// temporary copies and the staging copy deleted, so the archive on the disk
// stays as it was mounted (unless an unmount had already switched it). 1; 0
// when the archive is not mounted.
int32_t pak_discard(PakArchive* archive);

// The archive and entry index of a member name (ASCII case ignored, '/' and
// '\' alike); false when no mounted archive holds it.
bool pak_lookup(const char* name, PakArchive** archive, int32_t* index);
bool pak_is_member_handle(int32_t handle);
// The path of a mounted archive's file (for readers that open it themselves).
const char* pak_archive_path(const PakArchive* archive);

int32_t file_open(const char* path, int32_t mode);
// Opens the member of that one archive (no plain file, no other archive);
// a member handle, or -1.
int32_t pak_open(PakArchive* archive, const char* name, int32_t mode);
int32_t file_read(int32_t handle, void* buffer, int32_t count);
int32_t file_write(int32_t handle, const void* buffer, int32_t count);
int32_t file_seek(int32_t handle, int32_t offset, int32_t origin);
int32_t file_size(int32_t handle);
// Plain file: 0 or -1 as os_close. Member: 1, or -1 when a written member
// could not be stored back (it then stays open with its temporary copy).
int32_t file_close(int32_t handle);
int32_t file_create(const char* path, uint32_t attributes);

int32_t pak_member_read(int32_t handle, void* buffer, int32_t count);
int32_t pak_member_write(int32_t handle, const void* buffer, int32_t count);
int32_t pak_member_seek(int32_t handle, int32_t offset, int32_t origin);
int32_t pak_member_size(int32_t handle);
int32_t pak_member_close(int32_t handle);
// Cuts a member open for writing to size bytes (0 to its size), taking a
// temporary copy as a write does; the store-back gives it that length. The
// new size, or -1.
int32_t pak_member_set_size(int32_t handle, int32_t size);

// Searches over the directories. A pattern ending in '*' is a prefix (at any
// depth); any other pattern is an exact name, and the name buffer then gets
// the pattern itself. The name buffer needs kPakNameSize bytes. The
// directory attribute (16) finds nothing.
int32_t pak_find_first(const char* pattern, uint32_t attributes, char* name);
int32_t pak_find_next(char* name);
uint32_t pak_found_size();
uint32_t pak_found_offset();
PakArchive* pak_found_archive();

// The temporary copy's name, "%sPAK%05d.TMP" in the private folder.
void pak_temp_name(char* buffer, int32_t size, int32_t number);
