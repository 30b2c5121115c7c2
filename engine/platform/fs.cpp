/*
 * Gives the game file access on top of POSIX calls, taking paths with backslashes and in any
 * letter case. Paths go through os_resolve_path, which maps them to the names on disk, and handles
 * are plain file descriptors that the caller must close. Directory searches share one global
 * state: os_find_first collects and sorts the matches, os_find_next hands them out, and a new
 * search discards the one before. Some calls report success as 0 or a count and others as 1, so
 * check each by its own convention.
 */
#include "engine/platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/platform/io_fault.h"

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool same_name_any_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (ascii_lower(*a) != ascii_lower(*b)) return false;
  // At least one string has ended here; they are equal only if both have, so "map" does not match
  // "maps".
  return *a == *b;
}

std::string join(const std::string& dir, const std::string& part) {
  if (dir.empty()) return part;
  if (dir.back() == '/') return dir + part;
  return dir + "/" + part;
}

// The entry of dir whose name equals part regardless of case; when several
// do, the smallest name, so the choice does not depend on directory order.
bool find_any_case(const std::string& dir, const std::string& part, std::string* found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool have = false;
  while (dirent* e = readdir(d)) {
    if (!same_name_any_case(e->d_name, part.c_str())) continue;
    if (!have || strcmp(e->d_name, found->c_str()) < 0) *found = e->d_name;
    have = true;
  }
  closedir(d);
  return have;
}

mode_t create_mode(uint32_t attributes) { return (attributes & OS_ATTR_READONLY) ? 0444 : 0644; }

bool fits_handle(int fd) { return fd >= 0; }

// Wildcard match of one name part, ASCII case ignored.
bool wild_match(const char* pat, const char* name) {
  // The last star and the name position it was tried from allow backtracking. For "*ab" against
  // "aab", the star first takes nothing, 'b' then fails on the second 'a', and the retry lets the
  // star take one character, after which "ab" matches.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pat == '*') {
      star = pat++;
      resume = name;
    } else if (*pat == '?' || (*pat && ascii_lower(*pat) == ascii_lower(*name))) {
      ++pat;
      ++name;
    } else if (star) {
      pat = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pat == '*') ++pat;
  return *pat == 0;
}

struct FoundEntry {
  std::string name;
  uint32_t attributes;
  uint32_t size;
};

struct Search {
  bool active = false;
  uint32_t filter = 0;
  std::vector<FoundEntry> entries;
  size_t next = 0;
  uint32_t size = 0;
};
Search g_search;

// Every attribute bit in the filter must be present on the entry, so a filter of 0 passes
// everything and OS_ATTR_READONLY alone passes only read-only entries.
bool passes(uint32_t filter, uint32_t attributes) {
  if (filter & OS_FIND_NO_DIRECTORIES) {
    if (attributes & OS_ATTR_DIRECTORY) return false;
    uint32_t want = filter & 0x7FFFFFFFu;
    return (attributes & want) == want;
  }
  return (attributes & filter) == filter;
}

}  // namespace

// Walks the path part by part, preferring the exact spelling and falling back to a match in any
// case. With data/map.dat on disk, "Data\MAP.DAT" becomes "data/map.dat". A null path gives an
// empty string.
std::string os_resolve_path(const char* path) {
  std::string p = path ? path : "";
  std::replace(p.begin(), p.end(), '\\', '/');
  std::string out;
  size_t i = 0;
  if (!p.empty() && p[0] == '/') {
    out.push_back('/');
    while (i < p.size() && p[i] == '/') ++i;
  }
  bool missing = false;
  while (i < p.size()) {
    size_t end = p.find('/', i);
    if (end == std::string::npos) end = p.size();
    std::string part = p.substr(i, end - i);
    i = end;
    while (i < p.size() && p[i] == '/') ++i;
    if (part.empty()) continue;
    std::string exact = join(out, part);
    struct stat st;
    // Once a part is missing nothing below it can exist, so the rest keeps the caller's spelling,
    // as a new file's name needs. lstat counts a dangling link as present.
    if (missing || part == "." || part == ".." || lstat(exact.c_str(), &st) == 0) {
      out = exact;
      continue;
    }
    std::string found;
    if (find_any_case(out, part, &found)) {
      out = join(out, found);
    } else {
      out = exact;
      missing = true;
    }
  }
  return out;
}

int32_t os_create(const char* path, uint32_t attributes) {
  std::string disk = os_resolve_path(path);
  // The mode matters only when the file is new, and even a read-only one stays writable through
  // this handle.
  int fd = open(disk.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, create_mode(attributes));
  return fits_handle(fd) ? fd : -1;
}

// Fails if the file exists, also under another letter case, because the path resolves to the
// existing name before O_EXCL tests it.
int32_t os_create_new(const char* path, uint32_t attributes) {
  std::string disk = os_resolve_path(path);
  int fd = open(disk.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                (attributes & OS_ATTR_READONLY) ? 0400 : 0600);
  return fits_handle(fd) ? fd : -1;
}

int32_t os_open(const char* path, int32_t mode) {
  int flags;
  switch (mode) {
    case OS_OPEN_READ: flags = O_RDONLY; break;
    case OS_OPEN_WRITE: flags = O_WRONLY; break;
    case OS_OPEN_READ_WRITE: flags = O_RDWR; break;
    default: return -1;
  }
  std::string disk = os_resolve_path(path);
  if (disk.empty()) return -1;
  int fd = open(disk.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return -1;
  // Only regular files open: a folder is not a file to the game.
  struct stat st;
  // Checking the open descriptor rather than the path ensures that the file tested is the one
  // returned.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

int32_t os_close(int32_t handle) { return close(handle) == 0 ? 0 : -1; }

int32_t os_seek(int32_t handle, int32_t offset, int32_t origin) {
  int whence;
  switch (origin) {
    case OS_SEEK_SET: whence = SEEK_SET; break;
    case OS_SEEK_CUR: whence = SEEK_CUR; break;
    case OS_SEEK_END: whence = SEEK_END; break;
    default: return -1;
  }
  // The position has already moved when an offset above INT32_MAX is refused.
  off_t r = lseek(handle, offset, whence);
  if (r < 0 || r > INT32_MAX) return -1;
  return static_cast<int32_t>(r);
}

int32_t os_read(int32_t handle, void* buffer, int32_t count) {
  if (count < 0 || (count > 0 && !buffer)) return -1;
  // A zero-byte call still asks the system, so a closed or stale handle fails
  // instead of reading nothing successfully.
  if (count == 0) return read(handle, buffer, 0) < 0 ? -1 : 0;
  auto* p = static_cast<char*>(buffer);
  int32_t done = 0;
  // Short reads are continued, so a result below count means end of file. An error after some
  // bytes still returns -1.
  while (done < count) {
    ssize_t n = read(handle, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t os_write(int32_t handle, const void* buffer, int32_t count) {
  if (count < 0 || (count > 0 && !buffer)) return -1;
  if (count == 0) return write(handle, buffer, 0) < 0 ? -1 : 0;
  if (os_io_fault(OsIo::kWrite)) return -1;
  auto* p = static_cast<const char*>(buffer);
  int32_t done = 0;
  // Either the full count is returned or -1, in which case part of the data may already be
  // written.
  while (done < count) {
    ssize_t n = write(handle, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) return -1;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t os_file_size(int32_t handle) {
  int32_t here = os_seek(handle, 0, OS_SEEK_CUR);
  if (here < 0) return -1;
  int32_t size = os_seek(handle, 0, OS_SEEK_END);
  // Seeks back before the size is looked at, so the caller's position is put back even when the
  // size is too large to report.
  os_seek(handle, here, OS_SEEK_SET);
  return size;
}

int32_t os_delete(const char* path) {
  std::string disk = os_resolve_path(path);
  os_io_point(OsIo::kDelete);
  return unlink(disk.c_str()) == 0 ? 1 : 0;
}

int32_t os_fsync(int32_t handle) {
  if (os_io_fault(OsIo::kFsync)) return -1;
  int r;
  do {
    r = fsync(handle);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : -1;
}

// Makes changes to a folder's entries, such as a rename, durable. Returns 1 or 0, unlike
// os_fsync's 0 or -1.
int32_t os_fsync_dir(const char* path) {
  std::string disk = os_resolve_path(path);
  int fd = open(disk.empty() ? "." : disk.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  bool ok = os_fsync(fd) == 0;
  close(fd);
  return ok ? 1 : 0;
}

// An existing target is replaced, and is found under any letter case.
int32_t os_rename(const char* from, const char* to) {
  std::string a = os_resolve_path(from), b = os_resolve_path(to);
  if (a.empty() || b.empty() || os_io_fault(OsIo::kRename)) return 0;
  return rename(a.c_str(), b.c_str()) == 0 ? 1 : 0;
}

int32_t os_create_dir(const char* path) {
  std::string disk = os_resolve_path(path);
  return mkdir(disk.c_str(), 0755) == 0 ? 1 : 0;
}

int32_t os_find_first(const char* pattern, uint32_t filter, char* name) {
  os_find_close();
  std::string p = pattern ? pattern : "";
  size_t cut = p.find_last_of("\\/");
  std::string folder = cut == std::string::npos ? "" : p.substr(0, cut + 1);
  std::string last = cut == std::string::npos ? p : p.substr(cut + 1);
  // A literal "*.*" would miss names without a dot.
  if (last == "*.*") last = "*";
  std::string dir = folder.empty() ? "." : os_resolve_path(folder.c_str());
  if (dir.empty()) dir.push_back('/');
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  g_search.active = true;
  g_search.filter = filter;
  while (dirent* e = readdir(d)) {
    if (!wild_match(last.c_str(), e->d_name)) continue;
    struct stat st;
    // Follows links, so an entry describes its target, and a dangling link is left out.
    if (fstatat(dirfd(d), e->d_name, &st, 0) != 0) continue;
    uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= OS_ATTR_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) attributes |= OS_ATTR_READONLY;
    g_search.entries.push_back(
        {e->d_name, attributes, static_cast<uint32_t>(static_cast<uint64_t>(st.st_size))});
  }
  closedir(d);
  // A fixed order, independent of the file system's.
  std::sort(g_search.entries.begin(), g_search.entries.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  return os_find_next(name);
}

// The name buffer must hold kOsMaxPath bytes; longer names are cut to fit with the terminator. A
// null name still advances the search and sets the size.
int32_t os_find_next(char* name) {
  if (!g_search.active) return 0;
  while (g_search.next < g_search.entries.size()) {
    const FoundEntry& e = g_search.entries[g_search.next++];
    if (!passes(g_search.filter, e.attributes)) continue;
    size_t n = std::min(e.name.size(), static_cast<size_t>(kOsMaxPath - 1));
    if (name) {
      memcpy(name, e.name.data(), n);
      name[n] = 0;
    }
    g_search.size = e.size;
    return 1;
  }
  return 0;
}

uint32_t os_find_size() { return g_search.size; }

int32_t os_find_close() {
  // Resets the size too, so os_find_size returns 0 until the next entry is found.
  g_search = Search{};
  return 1;
}
