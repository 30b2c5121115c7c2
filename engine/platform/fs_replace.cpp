/*
 * Runs every step under one ok flag: after a failure the remaining steps are skipped, except
 * closing the descriptor and deleting the temporary file.
 */
#include "engine/platform/fs_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/platform/fs.h"

bool os_replace_file(const char* path, const void* data, size_t size) {
  if (!path || (!data && size)) return false;
  const std::string target = os_resolve_path(path);
  const size_t slash = target.rfind('/');
  // The same folder keeps both names on one filesystem, which rename needs: "Saves/SV07.SAV" gives
  // "Saves/.svtmpXXXXXX".
  std::string tmpl = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".svtmpXXXXXX";
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) return false;
  // mkstemp creates the file with mode 0600, which the rename would carry over.
  fchmod(fd, 0644);
  bool ok = true;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  while (ok && left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmpl.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) unlink(tmpl.c_str());
  return ok;
}
