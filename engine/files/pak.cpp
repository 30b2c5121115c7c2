#include "engine/files/pak.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/error.h"
#include "engine/files/file_util.h"
#include "engine/memory/memory.h"
#include "engine/platform/fs.h"
#include "engine/platform/fs_staging.h"
#include "engine/platform/tempdir.h"

namespace {

PakArchive g_archives[kPakMaxArchives];
PakArchive* g_free = nullptr;
PakArchive* g_mountHead = nullptr;
PakArchive* g_mountTail = nullptr;

PakFile g_slots[kPakMaxOpenMembers];
uint32_t g_generation = 1;
int32_t g_tempCounter = 1;
char g_tempDir[kPakTempDirSize] = "";
bool g_initialized = false;

// Search state.
char g_pattern[kPakTempDirSize];
size_t g_prefixLength = 0;
bool g_prefixSearch = false;
PakArchive* g_foundArchive = nullptr;
int32_t g_foundIndex = -1;

uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void put_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

char fold(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  if (c == '/') return '\\';
  return c;
}

// Whole-name comparison within one stored name of kPakNameSize bytes.
bool name_equals(const char* stored, const char* name) {
  for (int i = 0; i < kPakNameSize; ++i) {
    if (fold(stored[i]) != fold(name[i])) return false;
    if (stored[i] == 0) return true;
  }
  return false;
}

bool name_has_prefix(const char* stored, const char* prefix, size_t length) {
  if (length >= static_cast<size_t>(kPakNameSize)) return false;
  for (size_t i = 0; i < length; ++i)
    if (stored[i] == 0 || fold(stored[i]) != fold(prefix[i])) return false;
  return true;
}

PakFile* slot_of(int32_t handle) {
  if (!pak_is_member_handle(handle)) return nullptr;
  return &g_slots[static_cast<uint32_t>(handle) & 0xFFFFu];
}

void free_slot(PakFile* f) {
  uint32_t index = static_cast<uint32_t>(f - g_slots);
  *f = PakFile{};
  f->handle = index;
  f->temp_handle = -1;
}

// Closes and deletes the member's temporary copy, if it has one.
void drop_temp_copy(PakFile* f) {
  if (f->temp_handle < 0) return;
  os_close(f->temp_handle);
  char name[kPakTempDirSize + 32];
  pak_temp_name(name, sizeof name, f->temp_number);
  os_delete(name);
  f->temp_handle = -1;
}

void reset_found() {
  g_foundArchive = nullptr;
  g_foundIndex = -1;
}

void directory_encode(const PakArchive* a, uint8_t* out) {
  for (int32_t i = 0; i < a->entry_count; ++i) {
    uint8_t* p = out + static_cast<size_t>(i) * kPakEntrySize;
    const PakEntry& e = a->directory[i];
    put_u32(p, e.size);
    put_u32(p + 4, e.offset);
    memcpy(p + 8, e.unused, sizeof e.unused);
    memcpy(p + 24, e.name, kPakNameSize);
  }
}

// Reads the directory, refusing one that does not fit the file. Names
// without a terminator are cut at the last byte of their field.
bool directory_load(PakArchive* a, int32_t fd, const char* path) {
  uint8_t header[kPakHeaderSize];
  if (os_seek(fd, 0, OS_SEEK_SET) != 0 || os_read(fd, header, kPakHeaderSize) != kPakHeaderSize) {
    dbg_printf("pak: %s: truncated header", path);
    return false;
  }
  uint64_t count = get_u32(header + 4);
  uint64_t dirOffset = get_u32(header + 8);
  int32_t fileSize = os_file_size(fd);
  if (fileSize < kPakHeaderSize) return false;
  uint64_t dirBytes = count * kPakEntrySize;
  if (dirOffset + dirBytes > static_cast<uint64_t>(fileSize) ||
      (count > 0 && dirOffset < static_cast<uint64_t>(kPakHeaderSize))) {
    dbg_printf("pak: %s: directory does not fit the file", path);
    return false;
  }
  auto* raw = static_cast<uint8_t*>(mem_alloc(static_cast<size_t>(dirBytes)));
  auto* dir = static_cast<PakEntry*>(mem_alloc(static_cast<size_t>(count) * sizeof(PakEntry)));
  bool ok = raw && dir;
  if (ok && count > 0) {
    ok = os_seek(fd, static_cast<int32_t>(dirOffset), OS_SEEK_SET) == static_cast<int32_t>(dirOffset) &&
         os_read(fd, raw, static_cast<int32_t>(dirBytes)) == static_cast<int32_t>(dirBytes);
  }
  for (uint64_t i = 0; ok && i < count; ++i) {
    const uint8_t* p = raw + i * kPakEntrySize;
    PakEntry& e = dir[i];
    e.size = get_u32(p);
    e.offset = get_u32(p + 4);
    memcpy(e.unused, p + 8, sizeof e.unused);
    memcpy(e.name, p + 24, kPakNameSize);
    e.name[kPakNameSize - 1] = 0;
    if (static_cast<uint64_t>(e.offset) + e.size > static_cast<uint64_t>(fileSize)) {
      dbg_printf("pak: %s: member %d runs past the end of the file", path, static_cast<int>(i));
      ok = false;
    }
  }
  mem_free(raw);
  if (!ok) {
    mem_free(dir);
    return false;
  }
  a->directory = dir;
  a->entry_count = static_cast<int32_t>(count);
  return true;
}

// Gives the archive back its record: nothing is stored, and a staging copy
// that never replaced the archive is deleted.
void release_archive(PakArchive* a) {
  mem_free(a->directory);
  a->directory = nullptr;
  a->entry_count = 0;
  if (a->file >= 0) os_close(a->file);
  a->file = -1;
  if (a->stage == PAK_STAGE_COPY) os_delete(a->staging_path);
  a->stage = PAK_STAGE_NONE;
  a->staging_path[0] = 0;
}

// The folder that holds the archive's file on the disk.
std::string archive_folder(const PakArchive* a) {
  std::string disk = os_resolve_path(a->path);
  size_t slash = disk.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : disk.substr(0, slash);
}

constexpr int32_t kCopyPiece = 1 << 20;

// The one place that writes into an archive. The archive's own file is
// never written: the first write makes a staging copy of the whole archive
// beside it, and this and every later write (members stored back in place
// or appended at the end, the directory) go into that copy. Only the
// unmount switches the archive over, after flushing the copy to the disk,
// by renaming it over the archive (commit_archive). So a member's live
// bytes are never overwritten, and no size or place in the directory the
// disk holds ever points at bytes that are not there: whenever the program
// stops, the archive reads back as it was mounted or as it was unmounted.
// at < 0 writes at the end; *where receives the offset written at.
bool archive_write(PakArchive* a, int64_t at, const void* data, int32_t size, uint32_t* where) {
  if (a->stage == PAK_STAGE_NONE) {
    std::string staging;
    int32_t fd = os_create_staging(a->path, &staging);
    if (fd < 0) {
      dbg_printf("pak: %s: no staging copy can be made beside it", a->path);
      return false;
    }
    bool ok = staging.size() < sizeof a->staging_path;
    int32_t total = os_file_size(a->file);
    auto* buf = ok ? static_cast<uint8_t*>(mem_alloc(kCopyPiece)) : nullptr;
    ok = buf && total >= 0 && os_seek(a->file, 0, OS_SEEK_SET) == 0;
    for (int32_t done = 0; ok && done < total;) {
      int32_t n = total - done < kCopyPiece ? total - done : kCopyPiece;
      ok = os_read(a->file, buf, n) == n && os_write(fd, buf, n) == n;
      done += n;
    }
    mem_free(buf);
    if (!ok) {
      os_close(fd);
      os_delete(staging.c_str());
      dbg_printf("pak: %s: the staging copy could not be written", a->path);
      return false;
    }
    os_close(a->file);
    a->file = fd;
    a->stage = PAK_STAGE_COPY;
    snprintf(a->staging_path, sizeof a->staging_path, "%s", staging.c_str());
  }
  if (a->stage != PAK_STAGE_COPY) return false;  // switched over already
  int32_t pos = at < 0 ? os_seek(a->file, 0, OS_SEEK_END)
                       : (at <= INT32_MAX ? os_seek(a->file, static_cast<int32_t>(at), OS_SEEK_SET) : -1);
  if (pos < 0 || (at >= 0 && pos != at) || static_cast<int64_t>(pos) + size > INT32_MAX) return false;
  if (os_write(a->file, data, size) != size) return false;
  if (where) *where = static_cast<uint32_t>(pos);
  return true;
}

// Writes the directory into the copy, flushes it, renames it over the
// archive and flushes the folder; each step is made once, and a failed one
// is tried again by the next call.
bool commit_archive(PakArchive* a) {
  if (a->flags & PAK_DIRECTORY_CHANGED) {
    // The header stays as it is: the directory goes back where it was read.
    uint8_t header[kPakHeaderSize];
    size_t bytes = static_cast<size_t>(a->entry_count) * kPakEntrySize;
    auto* raw = static_cast<uint8_t*>(mem_alloc(bytes ? bytes : 1));
    bool ok = raw && os_seek(a->file, 0, OS_SEEK_SET) == 0 &&
              os_read(a->file, header, kPakHeaderSize) == kPakHeaderSize;
    if (ok) {
      directory_encode(a, raw);
      ok = archive_write(a, get_u32(header + 8), raw, static_cast<int32_t>(bytes), nullptr);
    }
    mem_free(raw);
    if (!ok) return false;
    a->flags &= ~PAK_DIRECTORY_CHANGED;
  }
  if (a->stage == PAK_STAGE_COPY) {
    if (os_fsync(a->file) != 0 || !os_rename(a->staging_path, a->path)) return false;
    a->stage = PAK_STAGE_RENAMED;
    a->staging_path[0] = 0;
  }
  if (a->stage == PAK_STAGE_RENAMED) {
    if (!os_fsync_dir(archive_folder(a).c_str())) return false;
    a->stage = PAK_STAGE_NONE;
  }
  return true;
}

}  // namespace

void pak_init() {
  // A second start-up gives up whatever the first left mounted or open.
  if (g_initialized) {
    for (PakFile& f : g_slots)
      if ((f.handle >> 16) != 0) drop_temp_copy(&f);
    for (PakArchive* a = g_mountHead; a; a = a->next) release_archive(a);
  }
  g_free = nullptr;
  for (int i = kPakMaxArchives - 1; i >= 0; --i) {
    g_archives[i] = PakArchive{};
    g_archives[i].file = -1;
    g_archives[i].next = g_free;
    g_free = &g_archives[i];
  }
  g_mountHead = g_mountTail = nullptr;
  for (PakFile& f : g_slots) free_slot(&f);
  g_tempDir[0] = 0;
  char temp[kPakTempDirSize];
  size_t n = os_temp_path(temp, sizeof temp - 1);
  if (n > 0) {
    while (n > 1 && temp[n - 1] == '/') temp[--n] = 0;
    if (path_add_backslash(temp, sizeof temp)) snprintf(g_tempDir, sizeof g_tempDir, "%s", temp);
  }
  g_generation = 1;
  g_tempCounter = 1;
  g_prefixSearch = false;
  reset_found();
  g_initialized = true;
}

int32_t pak_is_archive(const char* path) {
  int32_t fd = os_open(path, OS_OPEN_READ);
  if (fd < 0) return 0;
  uint8_t header[kPakHeaderSize] = {};
  int32_t n = os_read(fd, header, kPakHeaderSize);
  os_close(fd);
  return n >= 4 && memcmp(header, "PAKS", 4) == 0 ? 1 : 0;
}

PakArchive* pak_mount(const char* path, int32_t mode) {
  if (!g_initialized) pak_init();
  if (!path || !pak_is_archive(path) || !g_free) return nullptr;
  int32_t fd = -1;
  int32_t openMode = mode;
  if (mode == PAK_MOUNT_AUTO) {
    openMode = PAK_MOUNT_READ_WRITE;
    fd = os_open(path, OS_OPEN_READ_WRITE);
    if (fd < 0) {
      openMode = PAK_MOUNT_READ;
      fd = os_open(path, OS_OPEN_READ);
    }
  } else if (mode == PAK_MOUNT_READ || mode == PAK_MOUNT_READ_WRITE) {
    fd = os_open(path, mode);
  }
  if (fd < 0) return nullptr;
  PakArchive* a = g_free;
  a->file = fd;
  a->flags = 0;
  a->mode = openMode;
  a->stage = PAK_STAGE_NONE;
  a->staging_path[0] = 0;
  if (!directory_load(a, fd, path)) {
    release_archive(a);
    return nullptr;
  }
  snprintf(a->path, sizeof a->path, "%s", path);
  g_free = a->next;
  a->next = nullptr;
  if (g_mountTail)
    g_mountTail->next = a;
  else
    g_mountHead = a;
  g_mountTail = a;
  return a;
}

namespace {

bool is_mounted(const PakArchive* archive) {
  if (!archive) return false;
  for (PakArchive* a = g_mountHead; a; a = a->next)
    if (a == archive) return true;
  return false;
}

// Takes a mounted archive off the mount list and gives its record back.
void unlink_archive(PakArchive* archive) {
  if (g_foundArchive == archive) {
    reset_found();
    g_prefixSearch = false;
  }
  release_archive(archive);
  PakArchive* prev = nullptr;
  for (PakArchive* a = g_mountHead; a; prev = a, a = a->next) {
    if (a != archive) continue;
    if (prev)
      prev->next = a->next;
    else
      g_mountHead = a->next;
    if (g_mountTail == a) g_mountTail = prev;
    break;
  }
  archive->next = g_free;
  g_free = archive;
}

}  // namespace

int32_t pak_unmount(PakArchive* archive) {
  if (!is_mounted(archive)) return 0;

  bool stored = true;
  for (PakFile& f : g_slots)
    if ((f.handle >> 16) != 0 && f.archive == archive)
      stored &= pak_member_close(static_cast<int32_t>(f.handle)) == 1;

  if (stored && !commit_archive(archive)) stored = false;
  if (!stored) {
    dbg_printf("pak: %s: changes could not be stored; the archive stays mounted", archive->path);
    return 0;
  }

  unlink_archive(archive);
  return 1;
}

int32_t pak_discard(PakArchive* archive) {
  if (!is_mounted(archive)) return 0;
  for (PakFile& f : g_slots) {
    if ((f.handle >> 16) == 0 || f.archive != archive) continue;
    drop_temp_copy(&f);
    free_slot(&f);
  }
  unlink_archive(archive);
  return 1;
}

void pak_unmount_all() {
  // An archive that cannot store its changes stays mounted; the walk goes on.
  PakArchive* a = g_mountHead;
  while (a) {
    PakArchive* next = a->next;
    pak_unmount(a);
    a = next;
  }
}

bool pak_lookup(const char* name, PakArchive** archive, int32_t* index) {
  if (!name) return false;
  for (PakArchive* a = g_mountHead; a; a = a->next) {
    for (int32_t i = 0; i < a->entry_count; ++i) {
      if (name_equals(a->directory[i].name, name)) {
        if (archive) *archive = a;
        if (index) *index = i;
        return true;
      }
    }
  }
  return false;
}

bool pak_is_member_handle(int32_t handle) {
  uint32_t word = static_cast<uint32_t>(handle);
  uint32_t index = word & 0xFFFFu;
  return (word >> 16) != 0 && index < static_cast<uint32_t>(kPakMaxOpenMembers) &&
         g_slots[index].handle == word;
}

const char* pak_archive_path(const PakArchive* archive) { return archive ? archive->path : nullptr; }

void pak_temp_name(char* buffer, int32_t size, int32_t number) {
  if (!buffer || size <= 0) return;
  snprintf(buffer, static_cast<size_t>(size), "%sPAK%05d.TMP", g_tempDir, number);
}

namespace {

// A member slot for entry index of the archive; its handle, or -1 when all
// slots are in use.
int32_t open_slot(PakArchive* archive, int32_t index, int32_t mode) {
  for (PakFile& f : g_slots) {
    if ((f.handle >> 16) != 0) continue;
    uint32_t slot = static_cast<uint32_t>(&f - g_slots);
    f.handle = slot | g_generation << 16;
    g_generation = g_generation >= 65535 ? 1 : g_generation + 1;
    f.mode = mode;
    f.position = 0;
    f.data_offset = archive->directory[index].offset;
    f.size = static_cast<int32_t>(archive->directory[index].size);
    f.archive = archive;
    f.entry_index = index;
    f.temp_handle = -1;
    f.temp_number = 0;
    return static_cast<int32_t>(f.handle);
  }
  return -1;  // all slots in use
}

}  // namespace

int32_t file_open(const char* path, int32_t mode) {
  if (!path) return -1;
  int32_t fd = os_open(path, mode);
  if (fd >= 0) return fd;
  if (mode < 0 || mode > 2) return -1;
  PakArchive* archive = nullptr;
  int32_t index = -1;
  if (!pak_lookup(path, &archive, &index)) return -1;
  return open_slot(archive, index, mode);
}

int32_t pak_open(PakArchive* archive, const char* name, int32_t mode) {
  if (!name || mode < 0 || mode > 2 || !is_mounted(archive)) return -1;
  for (int32_t i = 0; i < archive->entry_count; ++i)
    if (name_equals(archive->directory[i].name, name)) return open_slot(archive, i, mode);
  return -1;
}

int32_t file_read(int32_t handle, void* buffer, int32_t count) {
  return pak_is_member_handle(handle) ? pak_member_read(handle, buffer, count) : os_read(handle, buffer, count);
}

int32_t file_write(int32_t handle, const void* buffer, int32_t count) {
  return pak_is_member_handle(handle) ? pak_member_write(handle, buffer, count)
                                      : os_write(handle, buffer, count);
}

int32_t file_seek(int32_t handle, int32_t offset, int32_t origin) {
  return pak_is_member_handle(handle) ? pak_member_seek(handle, offset, origin)
                                      : os_seek(handle, offset, origin);
}

int32_t file_size(int32_t handle) {
  return pak_is_member_handle(handle) ? pak_member_size(handle) : os_file_size(handle);
}

int32_t file_close(int32_t handle) {
  return pak_is_member_handle(handle) ? pak_member_close(handle) : os_close(handle);
}

int32_t file_create(const char* path, uint32_t attributes) { return os_create(path, attributes); }

int32_t pak_member_read(int32_t handle, void* buffer, int32_t count) {
  PakFile* f = slot_of(handle);
  if (!f || count < 0 || (count > 0 && !buffer)) return -1;
  int32_t n = count < f->size - f->position ? count : f->size - f->position;
  if (n <= 0) return 0;
  int32_t r;
  if (f->temp_handle >= 0) {
    if (os_seek(f->temp_handle, f->position, OS_SEEK_SET) != f->position) return -1;
    r = os_read(f->temp_handle, buffer, n);
  } else {
    int64_t at = static_cast<int64_t>(f->data_offset) + f->position;
    if (at > INT32_MAX || os_seek(f->archive->file, static_cast<int32_t>(at), OS_SEEK_SET) != at) return -1;
    r = os_read(f->archive->file, buffer, n);
  }
  if (r < 0) return -1;
  f->position += r;
  return r;
}

int32_t pak_member_seek(int32_t handle, int32_t offset, int32_t origin) {
  PakFile* f = slot_of(handle);
  if (!f) return -1;
  int64_t pos = f->position;
  if (origin == 0)
    pos = offset;
  else if (origin == 1)
    pos = pos + offset;
  else if (origin == 2)
    pos = static_cast<int64_t>(f->size) + offset;
  if (pos < 0) pos = 0;
  if (pos > f->size) pos = f->size;
  f->position = static_cast<int32_t>(pos);
  return f->position;
}

int32_t pak_member_size(int32_t handle) {
  PakFile* f = slot_of(handle);
  return f ? f->size : -1;
}

namespace {

// Copies the member whole into a new temporary file; false leaves nothing.
bool make_temp_copy(PakFile* f) {
  if (!g_tempDir[0]) return false;
  char name[kPakTempDirSize + 32];
  int32_t fd = -1;
  int32_t number = 0;
  // Never over an existing file: a name already taken moves on to the next.
  for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
    number = g_tempCounter;
    g_tempCounter = g_tempCounter == INT32_MAX ? 1 : g_tempCounter + 1;
    pak_temp_name(name, sizeof name, number);
    fd = os_create_new(name, OS_ATTR_HIDDEN);
  }
  if (fd < 0) return false;
  bool ok = true;
  if (f->size > 0) {
    auto* buf = static_cast<uint8_t*>(mem_alloc(static_cast<size_t>(f->size)));
    ok = buf && os_seek(f->archive->file, static_cast<int32_t>(f->data_offset), OS_SEEK_SET) ==
                    static_cast<int32_t>(f->data_offset) &&
         os_read(f->archive->file, buf, f->size) == f->size && os_write(fd, buf, f->size) == f->size;
    mem_free(buf);
  }
  if (!ok) {
    os_close(fd);
    os_delete(name);
    return false;
  }
  f->temp_handle = fd;
  f->temp_number = number;
  return true;
}

}  // namespace

namespace {

// Opened for writing, in an archive mounted for writing (a read-only mount
// could never store the member back).
bool writable(const PakFile* f) {
  return f && (f->mode == 1 || f->mode == 2) && f->archive->mode == PAK_MOUNT_READ_WRITE;
}

}  // namespace

int32_t pak_member_write(int32_t handle, const void* buffer, int32_t count) {
  PakFile* f = slot_of(handle);
  if (!writable(f) || count < 0 || (count > 0 && !buffer)) return -1;
  if (static_cast<int64_t>(f->position) + count > INT32_MAX) return -1;
  if (f->temp_handle < 0 && !make_temp_copy(f)) return -1;
  if (os_seek(f->temp_handle, f->position, OS_SEEK_SET) != f->position) return -1;
  int32_t w = os_write(f->temp_handle, buffer, count);
  if (w < 0) return -1;
  f->position += w;
  if (f->position > f->size) f->size = f->position;
  f->archive->flags |= PAK_DIRECTORY_CHANGED;
  return w;
}

int32_t pak_member_set_size(int32_t handle, int32_t size) {
  PakFile* f = slot_of(handle);
  if (!writable(f) || size < 0 || size > f->size) return -1;
  if (f->temp_handle < 0 && !make_temp_copy(f)) return -1;
  f->size = size;
  if (f->position > size) f->position = size;
  f->archive->flags |= PAK_DIRECTORY_CHANGED;
  return size;
}

int32_t pak_member_close(int32_t handle) {
  PakFile* f = slot_of(handle);
  if (!f) return -1;
  if (f->temp_handle < 0) {
    free_slot(f);
    return 1;
  }
  PakArchive* a = f->archive;
  PakEntry& entry = a->directory[f->entry_index];
  auto* buf = static_cast<uint8_t*>(mem_alloc(f->size > 0 ? static_cast<size_t>(f->size) : 1));
  if (!buf) return -1;
  bool ok = os_seek(f->temp_handle, 0, OS_SEEK_SET) == 0 && os_read(f->temp_handle, buf, f->size) == f->size;
  // A failed store-back keeps the member open with its copy: nothing is lost.
  // Not larger: in place; larger: appended behind everything, the old bytes
  // left unreferenced. Either way into the staging copy (archive_write).
  bool grown = static_cast<uint32_t>(f->size) > entry.size;
  uint32_t where = 0;
  ok = ok && archive_write(a, grown ? -1 : static_cast<int64_t>(entry.offset), buf, f->size, &where);
  mem_free(buf);
  if (!ok) {
    dbg_printf("pak: %s: member %s could not be stored back", a->path, entry.name);
    return -1;
  }
  if (grown) {
    entry.offset = where;
    a->flags |= PAK_DIRECTORY_CHANGED;
  } else if (static_cast<uint32_t>(f->size) < entry.size) {
    a->flags |= PAK_DIRECTORY_CHANGED;
  }
  entry.size = static_cast<uint32_t>(f->size);
  drop_temp_copy(f);
  free_slot(f);
  return 1;
}

int32_t pak_find_first(const char* pattern, uint32_t attributes, char* name) {
  if (attributes & OS_ATTR_DIRECTORY) return 0;
  reset_found();
  g_prefixSearch = false;
  if (!pattern) return 0;
  size_t len = strlen(pattern);
  if (len == 0 || pattern[len - 1] != '*') {
    PakArchive* a = nullptr;
    int32_t index = -1;
    if (!pak_lookup(pattern, &a, &index)) return 0;
    g_foundArchive = a;
    g_foundIndex = index;
    // A match is as long as a stored name, so it fits the name buffer.
    if (name) memcpy(name, pattern, len + 1);
    return 1;
  }
  size_t prefix = len - 1;
  if (prefix >= sizeof g_pattern) return 0;  // longer than any name
  memcpy(g_pattern, pattern, prefix);
  g_pattern[prefix] = 0;
  str_upper_ascii(g_pattern);
  g_prefixLength = prefix;
  g_prefixSearch = true;
  for (PakArchive* a = g_mountHead; a; a = a->next) {
    for (int32_t i = 0; i < a->entry_count; ++i) {
      if (!name_has_prefix(a->directory[i].name, g_pattern, g_prefixLength)) continue;
      g_foundArchive = a;
      g_foundIndex = i;
      if (name) memcpy(name, a->directory[i].name, kPakNameSize);
      return 1;
    }
  }
  return 0;
}

int32_t pak_find_next(char* name) {
  if (!g_prefixSearch || !g_foundArchive) return 0;
  PakArchive* a = g_foundArchive;
  int32_t from = g_foundIndex + 1;
  for (; a; a = a->next, from = 0) {
    for (int32_t i = from; i < a->entry_count; ++i) {
      if (!name_has_prefix(a->directory[i].name, g_pattern, g_prefixLength)) continue;
      g_foundArchive = a;
      g_foundIndex = i;
      if (name) memcpy(name, a->directory[i].name, kPakNameSize);
      return 1;
    }
  }
  reset_found();
  return 0;
}

uint32_t pak_found_size() { return g_foundArchive ? g_foundArchive->directory[g_foundIndex].size : 0; }

uint32_t pak_found_offset() { return g_foundArchive ? g_foundArchive->directory[g_foundIndex].offset : 0; }

PakArchive* pak_found_archive() { return g_foundArchive; }
