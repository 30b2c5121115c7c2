/*
 * Checks a folder and holds it open by descriptor. Open resolves the spelling of the path, walks
 * it from the root, tests the archive, and only then fills the members, so a failed call leaves
 * nothing held. EntryName gives bare names for use with fd().
 */
#include "update/patch/game_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/platform/fs.h"

GameFolder::~GameFolder() { Close(); }

void GameFolder::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  path_.clear();
  archive_.clear();
}

bool GameFolder::Open(const std::string& folder) {
  Close();
  if (folder.empty() || (folder[0] != '/' && folder[0] != '\\')) return false;
  std::string resolved = os_resolve_path((folder + "/SV.PAK").c_str());
  size_t slash = resolved.find_last_of('/');
  if (slash == std::string::npos) return false;
  // "/games/sv/SV.PAK" gives "/games/sv"; an archive right under the root gives "/".
  std::string dir = slash == 0 ? "/" : resolved.substr(0, slash);
  std::string pak = resolved.substr(slash + 1);

  // Down from the root one part at a time, refusing links.
  int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t i = 1;
  while (fd >= 0 && i < dir.size()) {
    size_t end = dir.find('/', i);
    if (end == std::string::npos) end = dir.size();
    std::string part = dir.substr(i, end - i);
    i = end + 1;
    if (part.empty()) continue;
    // O_NOFOLLOW guards only the last part of a path, so each part is opened by itself, relative
    // to its parent.
    int next = part == "." || part == ".."
                   ? -1
                   : openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  if (fd < 0) return false;
  struct stat st;
  int pakFd = -1;
  // The type is tested before the open, so a link or a pipe is refused without being opened.
  if (fstatat(fd, pak.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      (pakFd = openat(fd, pak.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) < 0) {
    close(fd);
    return false;
  }
  close(pakFd);
  fd_ = fd;
  path_ = dir;
  archive_ = resolved;
  return true;
}

std::string GameFolder::EntryName(const char* name) const {
  std::string resolved = os_resolve_path((path_ + "/" + name).c_str());
  size_t slash = resolved.find_last_of('/');
  return slash == std::string::npos ? resolved : resolved.substr(slash + 1);
}

// The descriptor is closed on return, so a later use has to Open the folder again.
bool IsGameFolder(const std::string& folder) {
  GameFolder f;
  return f.Open(folder);
}
