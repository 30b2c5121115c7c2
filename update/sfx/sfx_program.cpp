/*
 * Finds where the executable's own image ends, checks the header behind it, unpacks the zip that
 * follows and starts the program named there. sfx_main clears leftovers and looks up the
 * executable's path; sfx_run does the rest on one descriptor, which stays open to the end because
 * the extractor reads the zip through it. Once extraction has begun, success and failure leave by
 * the same cleanup.
 */
#include "update/sfx/sfx_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "engine/platform/tempdir.h"
#include "update/sfx/sfx_format.h"
#include "update/sfx/sfx_messages.h"
#include "update/sfx/zip_extractor.h"

extern char** environ;

namespace {

bool read_all_at(int fd, uint64_t offset, void* buffer, size_t size) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // The file ending before size bytes are read is a failure, not a short result.
    if (n <= 0) return false;
    out += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool RunAndWait(const std::string& program_path, int* status) {
  size_t slash = program_path.find_last_of('/');
  // The folder of "/a/b/run" is "/a/b", that of "/run" is "/", and a bare "run" gives ".".
  std::string dir = slash == std::string::npos ? "." : program_path.substr(0, slash == 0 ? 1 : slash);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  bool ok = posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()) == 0;
  std::string arg0 = program_path;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  ok = ok && posix_spawn(&pid, program_path.c_str(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!ok) return false;
  int raw = 0;
  pid_t r;
  // A signal must not end the wait early, because the caller deletes the program's files as soon
  // as this returns.
  while ((r = waitpid(pid, &raw, 0)) < 0 && errno == EINTR) {
  }
  // A program ended by SIGKILL, signal 9, gives 137. A failed wait gives 1, yet the function still
  // returns true because the program did start.
  if (status) {
    if (r < 0)
      *status = 1;
    else if (WIFEXITED(raw))
      *status = WEXITSTATUS(raw);
    else
      *status = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : 1;
  }
  return true;
}

int sfx_run(const char* own_path) {
  int fd = open(own_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    sfx_error_box(SFX_CANNOT_OPEN);
    return 1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    sfx_error_box(SFX_CANNOT_READ);
    return 1;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  uint64_t end = 0;
  if (!sfx_image_end(fd, size, &end)) {
    close(fd);
    sfx_error_box(SFX_UNUSABLE);
    return 1;
  }
  if (size == end) {  // nothing appended
    close(fd);
    return 0;
  }
  uint8_t raw[kSfxHeaderSize];
  // A tail shorter than the 44 header bytes fails here as a read error.
  if (!read_all_at(fd, end, raw, sizeof raw)) {
    close(fd);
    sfx_error_box(SFX_CANNOT_READ);
    return 1;
  }
  SfxHeader header = sfx_parse_header(raw);
  // With an image of 1000 bytes in a file of 5000 the header must say 4000. The subtraction cannot
  // wrap, since sfx_image_end accepts no end beyond the file size.
  if (size - end != header.appended_size || !header.name_ended) {
    close(fd);
    sfx_error_box(SFX_UNUSABLE);
    return 1;
  }

  // A folder only this user can enter, so nothing can be planted in it or
  // swapped between unpacking and starting; its name says whose it is.
  std::string folder = os_make_private_folder("sfxunzip");
  if (folder.empty()) {
    sfx_show_last_error();
    close(fd);
    return 1;
  }
  CZipExtractor extractor;
  int result = 0;
  // The zip is read from the file already open, whatever its path names by now.
  std::string same_file = "/proc/self/fd/" + std::to_string(fd);
  if (!extractor.Extract(same_file.c_str(), folder.c_str())) {
    result = 1;
  } else if (!header.program.empty()) {
    // Only a file this update itself brought may be started.
    std::string program = folder + "/" + header.program;
    // The name must match an unpacked member exactly. Files are unpacked with mode 0600, so the
    // chmod that follows gives the owner the right to run it.
    if (!zip_member_name_is_safe(header.program) || !extractor.WasExtracted(header.program)) {
      sfx_error_box(SFX_UNUSABLE);
      result = 1;
    } else if (chmod(program.c_str(), 0700) != 0 || !RunAndWait(program, &result)) {
      result = 1;
    }
  }
  // The files have to go first, because rmdir only removes an empty folder.
  extractor.DeleteExtracted();
  rmdir(folder.c_str());
  close(fd);
  return result;
}

int sfx_main() {
  // What killed runs of this program or of the patch applier left.
  os_remove_stale_private_folders("sfxunzip");
  os_remove_stale_private_folders("sv");
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) {
    sfx_error_box(SFX_UNKNOWN_ERROR);
    return 1;
  }
  // readlink writes no terminating zero; the byte held back from its size leaves room for this
  // one.
  path[n] = 0;
  return sfx_run(path);
}
