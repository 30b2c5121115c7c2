#include "update/patch/patch_members.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/files/write_fault.h"
#include "engine/memory/memory.h"
#include "engine/platform/fs.h"

namespace {

std::string why(const char* what, const std::string& name) {
  return name + ": " + what + (errno ? std::string(" (") + strerror(errno) + ")" : std::string());
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    if (file_write_fault()) return false;
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ReadMember(const char* name, std::string* bytes) {
  int32_t h = file_open(name, 0);
  if (h < 0) return false;
  int32_t size = file_size(h);
  bool ok = size >= 0;
  // One heap block of the member's size, as the file layer hands it over.
  void* block = ok ? mem_alloc(size > 0 ? static_cast<size_t>(size) : 1) : nullptr;
  ok = block && file_read(h, block, size) == size;
  if (ok) bytes->assign(static_cast<const char*>(block), static_cast<size_t>(size));
  mem_free(block);
  file_close(h);
  return ok;
}

int ExtractMember(const GameFolder& folder, const char* dest_name, const char* member,
                  std::string* detail) {
  errno = 0;
  std::string bytes;
  if (!ReadMember(member, &bytes)) {
    *detail = why("cannot be read from the update", member);
    return -1;
  }
  std::string name = folder.EntryName(dest_name);
  std::string temp;
  int fd = -1;
  for (int n = 0; n < 100 && fd < 0; ++n) {
    temp = "." + name + ".new" + std::to_string(getpid()) + "-" + std::to_string(n);
    fd = openat(folder.fd(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *detail = why("cannot be created", folder.path() + "/" + temp);
    return -1;
  }
  bool ok = write_all(fd, bytes.data(), bytes.size()) && fsync(fd) == 0 && fchmod(fd, 0755) == 0;
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && renameat(folder.fd(), temp.c_str(), folder.fd(), name.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlinkat(folder.fd(), temp.c_str(), 0);
    errno = saved;
    *detail = why("cannot be written", folder.path() + "/" + name);
    return -1;
  }
  // The rename itself reaches the disk with the folder.
  fsync(folder.fd());
  return 1;
}

int CopyMember(PakArchive* game, const char* dest, const char* src, std::string* bytes,
               std::string* detail) {
  errno = 0;
  if (!ReadMember(src, bytes)) {
    *detail = why("cannot be read from the update", src);
    return -1;
  }
  PakArchive* archive = nullptr;
  int32_t index = -1;
  if (!pak_lookup(dest, &archive, &index) || archive != game) {
    errno = 0;
    *detail = why("is not in the game's archive", dest);
    return -1;
  }
  // The file layer opens a plain file before a member of the same name.
  int32_t plain = os_open(dest, OS_OPEN_READ);
  if (plain >= 0) {
    os_close(plain);
    errno = 0;
    *detail = why("a plain file of this name stands in front of the archive's member", dest);
    return -1;
  }
  int32_t h = file_open(dest, 1);
  if (h < 0 || !pak_is_member_handle(h)) {
    if (h >= 0) file_close(h);
    *detail = why("cannot be opened in the game's archive", dest);
    return -1;
  }
  int32_t size = static_cast<int32_t>(bytes->size());
  bool written = size == 0 || file_write(h, bytes->data(), size) == size;
  int32_t closed = file_close(h);
  if (!written || closed != 1) {
    *detail = why(written ? "cannot be stored back into the game's archive" : "cannot be written",
                  dest);
    return -1;
  }
  // Writing never shortens a member; a shorter replacement is cut to its
  // length here, and the directory takes it at the unmount.
  PakEntry& entry = game->directory[index];
  if (entry.size != static_cast<uint32_t>(size)) {
    entry.size = static_cast<uint32_t>(size);
    game->flags |= PAK_DIRECTORY_CHANGED;
  }
  return 1;
}
