/*
 * Reads archive members into memory and puts bytes either into a file of the game folder or into a
 * member of the game's archive. A StagedFile goes from Write to Commit or Discard, and a non-null
 * folder_ is its one sign that a temporary file is waiting. Commit only renames, so the caller
 * follows it with SyncFolder to make the new name last. Failure texts take their reason from
 * errno, so the functions that report one set it to zero first.
 */
#include "update/patch/patch_members.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/memory/memory.h"
#include "engine/platform/fs_staging.h"
#include "engine/platform/io_fault.h"

namespace {

// With errno at zero the text stops after what failed, so a failure that sets no errno does not
// carry the reason of an older one.
std::string why(const char* what, const std::string& name) {
  return name + ": " + what + (errno ? std::string(" (") + strerror(errno) + ")" : std::string());
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    if (os_io_fault(OsIo::kWrite)) return false;
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A count of zero is a failure too, or the loop could spin without progress. After a short
    // write, say 4 of 10 bytes, the next round writes the 6 left from data + 4.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ReadMember(PakArchive* from, const char* name, std::string* bytes) {
  int32_t h = pak_open(from, name, 0);
  if (h < 0) return false;
  int32_t size = file_size(h);
  bool ok = size >= 0;
  // One heap block of the member's size, as the file layer hands it over.
  void* block = ok ? mem_alloc(size > 0 ? static_cast<size_t>(size) : 1) : nullptr;
  // An empty member still gets a one-byte block, so a null block here means a bad size or a failed
  // allocation.
  ok = block && file_read(h, block, size) == size;
  if (ok) bytes->assign(static_cast<const char*>(block), static_cast<size_t>(size));
  mem_free(block);
  file_close(h);
  return ok;
}

bool StagedFile::Write(const GameFolder& folder, const char* dest_name, const std::string& bytes,
                       unsigned mode, std::string* detail) {
  // Writing again through the same object first deletes the file it still had staged.
  Discard();
  errno = 0;
  std::string name = folder.EntryName(dest_name);
  std::string temp;
  int fd = -1;
  for (int n = 0; n < 100 && fd < 0; ++n) {
    temp = os_staging_name(name, n);
    // O_EXCL refuses a name already taken, and the loop then tries the next of up to 100; another
    // error ends it at once. The file stays private at 0600 until its contents are complete.
    fd = openat(folder.fd(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *detail = why("cannot be created", folder.path() + "/" + temp);
    return false;
  }
  // From here the destructor deletes the file. The folder is borrowed, so it must outlive this
  // object or its commit.
  folder_ = &folder;
  staged_ = temp;
  dest_ = name;
  bool ok = write_all(fd, bytes.data(), bytes.size());
  if (ok) os_io_point(OsIo::kChmod);
  // The permission bits are set before fsync, so the flush covers them along with the data.
  ok = ok && fchmod(fd, mode) == 0 && !os_io_fault(OsIo::kFsync) && fsync(fd) == 0;
  // close and Discard can both change errno; the first failure is the one to report.
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    Discard();
    errno = saved;
    *detail = why("cannot be written", folder.path() + "/" + temp);
  }
  return ok;
}

bool StagedFile::Commit(std::string* detail) {
  if (!folder_) return false;
  errno = 0;
  if (os_io_fault(OsIo::kRename) || renameat(folder_->fd(), staged_.c_str(), folder_->fd(), dest_.c_str()) != 0) {
    *detail = why("cannot be put in place", folder_->path() + "/" + dest_);
    Discard();
    return false;
  }
  // The staged name no longer exists after the rename, so Discard must find nothing to delete.
  folder_ = nullptr;
  return true;
}

void StagedFile::Discard() {
  if (!folder_) return;
  os_io_point(OsIo::kDelete);
  unlinkat(folder_->fd(), staged_.c_str(), 0);
  folder_ = nullptr;
}

int ExtractMember(const GameFolder& folder, const char* dest_name, const std::string& bytes,
                  StagedFile* staged, std::string* detail) {
  return staged->Write(folder, dest_name, bytes, 0755, detail) ? 1 : -1;
}

int CopyMember(PakArchive* game, const char* dest, const std::string& bytes, std::string* detail) {
  errno = 0;
  int32_t h = pak_open(game, dest, 1);
  if (h < 0) {
    *detail = why("is not in the game's archive", dest);
    return -1;
  }
  int32_t size = static_cast<int32_t>(bytes.size());
  // Writing never shortens a member: a shorter replacement is cut to its
  // length, so no byte of the old one stays behind it.
  bool written = (size == 0 || file_write(h, bytes.data(), size) == size) && pak_member_set_size(h, size) == size;
  if (!written) {
    *detail = why("cannot be written", dest);
    return -1;  // the member stays open; the caller discards the archive's changes
  }
  if (file_close(h) != 1) {
    *detail = why("cannot be stored back into the game's archive", dest);
    return -1;
  }
  return 1;
}

bool SyncFolder(const GameFolder& folder) {
  return !os_io_fault(OsIo::kFsync) && fsync(folder.fd()) == 0;
}

bool RemoveFile(const GameFolder& folder, const char* name) {
  std::string entry = folder.EntryName(name);
  os_io_point(OsIo::kDelete);
  // A file already gone counts as removed, and the folder is still flushed in case an earlier
  // deletion never reached the disk.
  if (unlinkat(folder.fd(), entry.c_str(), 0) != 0 && errno != ENOENT) return false;
  return SyncFolder(folder);
}
