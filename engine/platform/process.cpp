/*
 * Finds programs in the running program's own folder, starts them as child processes and waits for
 * them to end. A start goes through the lookup first, so a name that resolves to nothing yields 0
 * and no process. The wait takes the id a start returned, turns an id of 0 into -1, and reaps the
 * child, so each id is good for one successful wait.
 */
#include "engine/platform/process.h"

#include <dirent.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

extern char** environ;

namespace {
bool is_program(const std::string& path) {
  struct stat st;
  // The regular-file test is needed because folders usually carry execute permission too.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}
}  // namespace

std::string os_program_dir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  // readlink writes no terminator, which is why one byte of buf was held back.
  buf[n] = 0;
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string os_find_program(const char* name) {
  if (!name || !*name) return {};
  std::string base = name;
  // Only a bare name is looked up: no folders, no way out of our own folder.
  if (base.find('/') != std::string::npos || base.find('\\') != std::string::npos) return {};
  if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".exe") == 0)
    base.resize(base.size() - 4);
  // Tested after the suffix is cut, since "...exe" has become ".." by now.
  if (base.empty() || base == "." || base == "..") return {};
  std::string dir = os_program_dir();
  std::string exact = dir + "/" + base;
  if (is_program(exact)) return exact;
  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  std::string found;
  // The exact spelling has already failed; among names differing only in case, the first one
  // readdir yields wins.
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, base.c_str()) == 0 && is_program(dir + "/" + e->d_name)) {
      found = dir + "/" + e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

OsProcessId os_start_program(const char* name, const std::vector<std::string>& args) {
  std::string path = os_find_program(name);
  if (path.empty()) return 0;
  std::vector<std::string> all;
  all.push_back(path);
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of all, so all must stay unchanged until the spawn returns.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
  return pid;
}

int os_wait_process(OsProcessId pid) {
  // waitpid reads 0 and negative ids as process groups or any child, so they must not reach it.
  if (pid <= 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(static_cast<pid_t>(pid), &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}
