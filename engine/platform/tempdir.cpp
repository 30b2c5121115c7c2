/*
 * Makes private folders whose names carry their maker's pid, and deletes those whose maker is
 * gone. The program's own folder comes from the same maker, once per process, and its path is kept
 * for later callers and for removal at exit. Names made here also go into a set under a mutex, so
 * the stale sweep can tell them from leftovers of an earlier process that had the same pid.
 */
#include "engine/platform/tempdir.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "engine/platform/io_fault.h"

namespace {

std::string g_temp;  // empty until made, or when it cannot be made
std::once_flag g_once;
std::mutex g_mutex;
std::set<std::string> g_made;  // folder names this process made

std::string temp_base() {
  const char* base = getenv("TMPDIR");
  std::string dir = (base && *base) ? base : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

void remove_temp() {
  if (g_temp.empty()) return;
  os_io_point(OsIo::kDelete);
  std::error_code ec;
  std::filesystem::remove_all(g_temp, ec);
}

void make_temp() {
  std::string dir = os_make_private_folder("sv");
  if (dir.empty()) return;
  g_temp = dir + "/";
  atexit(remove_temp);
}

// The pid in "<prefix>.<pid>.XXXXXX", or 0.
long folder_pid(const char* name, const std::string& prefix) {
  size_t n = prefix.size();
  if (strncmp(name, prefix.c_str(), n) != 0 || name[n] != '.') return 0;
  const char* p = name + n + 1;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  // Eighteen digits at most keep strtol within a 64-bit long, and the tail must have the six
  // characters mkdtemp fills in. With prefix "sv", "sv.123.abcdef" gives 123 and "sv.123.abc"
  // gives 0.
  if (p == digits || p - digits > 18 || *p != '.' || strlen(p + 1) != 6) return 0;
  return strtol(digits, nullptr, 10);
}

}  // namespace

size_t os_temp_path(char* buffer, size_t size) {
  std::call_once(g_once, make_temp);
  // The extra byte is for the terminator. A failed creation is final, as call_once does not run
  // make_temp again.
  if (g_temp.empty() || !buffer || g_temp.size() + 1 > size) return 0;
  memcpy(buffer, g_temp.c_str(), g_temp.size() + 1);
  return g_temp.size();
}

std::string os_make_private_folder(const char* prefix) {
  std::string tmpl = temp_base() + "/" + prefix + "." + std::to_string(getpid()) + ".XXXXXX";
  if (!mkdtemp(tmpl.data())) return {};
  std::lock_guard<std::mutex> lock(g_mutex);
  g_made.insert(tmpl.substr(tmpl.find_last_of('/') + 1));
  return tmpl;
}

int os_remove_stale_private_folders(const char* prefix) {
  std::string base = temp_base();
  DIR* d = opendir(base.c_str());
  if (!d) return 0;
  int removed = 0;
  while (dirent* e = readdir(d)) {
    long pid = folder_pid(e->d_name, prefix);
    if (pid <= 0) continue;
    if (pid == getpid()) {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (g_made.count(e->d_name)) continue;
    } else if (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
      continue;  // its maker still runs
    }
    std::string path = base + "/" + e->d_name;
    struct stat st;
    // lstat looks at the entry itself, so a link to a folder fails the directory test and is
    // skipped.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    // remove_all takes links inside away without following them.
    os_io_point(OsIo::kDelete);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (!ec) ++removed;
  }
  closedir(d);
  return removed;
}
