/*
 * Hands out staging names, creates the files under them and sweeps away those left by dead
 * processes. Each name carries the pid of its maker, which the sweep parses back out and probes.
 * Names made by this process are also kept in a set under a mutex, because its own pid always
 * probes as running and cannot expose a leftover of an earlier process with that id.
 */
#include "engine/platform/fs_staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>

#include "engine/platform/fs.h"
#include "engine/platform/io_fault.h"

namespace {

std::mutex g_mutex;
std::set<std::string> g_given;  // staging names this process handed out

bool all_digits(const std::string& s) {
  // Eighteen digits always fit a 64-bit long, so strtol cannot saturate there.
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The pid in ".<name>.new<pid>-<n>", or 0 when entry is no staging name.
long staging_pid(const std::string& entry) {
  if (entry.size() < 2 || entry[0] != '.') return 0;
  // The last ".new" counts, since the file's own name may contain one. In ".system.ini.new412-0"
  // it is at 11, the dash at 18, and the pid is "412".
  size_t at = entry.rfind(".new");
  if (at == std::string::npos || at < 2) return 0;
  size_t dash = entry.find('-', at);
  if (dash == std::string::npos) return 0;
  std::string pid = entry.substr(at + 4, dash - at - 4);
  if (!all_digits(pid) || !all_digits(entry.substr(dash + 1))) return 0;
  return strtol(pid.c_str(), nullptr, 10);
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists under another
// user.
bool process_runs(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

}  // namespace

std::string os_staging_name(const std::string& name, int n) {
  std::string base = name.substr(name.find_last_of('/') + 1);
  std::string staged = "." + base + ".new" + std::to_string(getpid()) + "-" + std::to_string(n);
  std::lock_guard<std::mutex> lock(g_mutex);
  // Recorded before any file exists under the name, so a sweep running in another thread does not
  // take the new file for a leftover.
  g_given.insert(staged);
  return staged;
}

bool os_staging_name_is_stale(const char* entry) {
  if (!entry) return false;
  long pid = staging_pid(entry);
  if (pid <= 0) return false;
  if (pid == getpid()) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_given.count(entry) == 0;
  }
  return !process_runs(pid);
}

int32_t os_create_staging(const char* target, std::string* path) {
  std::string disk = os_resolve_path(target);
  if (disk.empty()) return -1;
  size_t slash = disk.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : disk.substr(0, slash + 1);
  std::string leaf = slash == std::string::npos ? disk : disk.substr(slash + 1);
  mode_t mode = 0644;
  struct stat st;
  if (stat(disk.c_str(), &st) == 0) mode = st.st_mode & 07777;
  for (int n = 0; n < 100; ++n) {
    std::string candidate = dir + os_staging_name(leaf, n);
    int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // A taken name moves on to the next counter; any other error would only repeat.
      if (errno == EEXIST) continue;
      return -1;
    }
    // The mode the file will have once it replaces the target, whatever
    // the umask says.
    os_io_point(OsIo::kChmod);
    fchmod(fd, mode);
    if (path) *path = candidate;
    return fd;
  }
  return -1;
}

int os_remove_stale_staging(const char* folder) {
  std::string dir = os_resolve_path(folder);
  int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  // From here the stream owns dfd and closedir closes it, so only the failure path closes it by
  // hand.
  DIR* d = fdopendir(dfd);
  if (!d) {
    close(dfd);
    return 0;
  }
  int removed = 0;
  while (dirent* e = readdir(d)) {
    if (!os_staging_name_is_stale(e->d_name)) continue;
    struct stat st;
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid())
      continue;
    os_io_point(OsIo::kDelete);
    if (unlinkat(dfd, e->d_name, 0) == 0) ++removed;
  }
  closedir(d);
  return removed;
}
