/*
 * Unpacks a zip through minizip into a given folder, member by member, and lists what it made so
 * that it can be taken back. Extract checks a record's name and type before ExtractCurrent writes
 * it, OpenParent creates and enters the folders by descriptor, and the first damaged or refused
 * member ends the run with one box. Files written before a failure stay until the caller calls
 * DeleteExtracted. WasExtracted has to be asked before that, since the lists are emptied there.
 */
#include "update/sfx/zip_extractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <cctype>

#include "update/sfx/sfx_messages.h"

namespace {

constexpr size_t kCopyBufferSize = 64 * 1024;
constexpr size_t kMaxNameSize = 260;
constexpr unsigned kMadeByUnix = 3;

// Empty parts are kept so that the name check can see them: "a//b" gives "a", "" and "b".
std::vector<std::string> split_parts(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    parts.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

bool write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Accepts "bin/run" and the folder "docs/", and refuses "/run", "../run", "a/./b", "C:run" and
// names with a backslash, so a joined path stays below the destination.
bool zip_member_name_is_safe(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  if (name.find('\\') != std::string::npos) return false;
  if (name.size() >= 2 && isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
  // Only one closing slash is taken off as the folder mark: "docs//" leaves "docs/", whose empty
  // last part is refused.
  std::string body = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
  if (body.empty()) return false;
  for (const std::string& part : split_parts(body))
    if (part.empty() || part == "." || part == "..") return false;
  return true;
}

CZipExtractor::CZipExtractor() : buffer_(kCopyBufferSize) {}

CZipExtractor::~CZipExtractor() {
  if (zip_) unzClose(zip_);
}

// Compares whole member names byte for byte; folder members are not in the list.
bool CZipExtractor::WasExtracted(const std::string& name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

// The folder that holds the member's last part, made as needed below
// dest_fd without following any link; -1 (errno set) on failure.
int CZipExtractor::OpenParent(int dest_fd, const std::string& dest_dir, const std::string& name,
                              std::string* leaf) {
  // For "a/b/c" the leaf is "c", and the loop makes and opens "a", then "b" inside it.
  std::vector<std::string> parts = split_parts(name);
  *leaf = parts.back();
  parts.pop_back();
  // The loop closes each descriptor it leaves, so it works on a duplicate and the caller's dest_fd
  // stays open.
  int fd = dup(dest_fd);
  std::string path = dest_dir;
  for (const std::string& part : parts) {
    if (fd < 0) return -1;
    path += "/" + part;
    // Only a folder made here is listed for removal; one that already exists is entered but not
    // recorded.
    if (mkdirat(fd, part.c_str(), 0700) == 0)
      folders_.push_back(path);
    else if (errno != EEXIST) {
      close(fd);
      return -1;
    }
    // The existing entry may be a file or a link instead of a folder; these flags make the open
    // fail on either.
    int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int saved = errno;
    close(fd);
    errno = saved;
    fd = next;
  }
  return fd;
}

bool CZipExtractor::ExtractCurrent(int dest_fd, const std::string& dest_dir, const std::string& name,
                                   bool is_dir) {
  std::string leaf;
  if (is_dir) {
    // "docs/" is passed on as "docs/.", so "docs" counts as a parent and is created, while the
    // leaf "." goes unused.
    int fd = OpenParent(dest_fd, dest_dir, name.substr(0, name.size() - 1) + "/.", &leaf);
    if (fd < 0) {
      sfx_show_last_error();
      return false;
    }
    close(fd);
    return true;
  }
  int parent = OpenParent(dest_fd, dest_dir, name, &leaf);
  // O_EXCL makes a second member of the same name fail instead of overwriting the first, which
  // ends the extraction.
  int fd = parent < 0 ? -1
                      : openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               0600);
  int saved = errno;
  if (parent >= 0) close(parent);
  if (fd < 0) {
    errno = saved;
    sfx_show_last_error();
    return false;
  }
  // Listed before any byte is written, so a failure still takes it back.
  written_.push_back(dest_dir + "/" + name);
  names_.push_back(name);

  unz_file_info64 info{};
  unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  uint64_t total = 0;
  bool ok = true;
  int r;
  while ((r = unzReadCurrentFile(zip_, buffer_.data(), static_cast<unsigned>(buffer_.size()))) > 0) {
    if (!write_all(fd, buffer_.data(), static_cast<size_t>(r))) {
      sfx_show_last_error();
      close(fd);
      unzCloseCurrentFile(zip_);
      return false;
    }
    total += static_cast<uint64_t>(r);
  }
  // A read error, a member shorter than its record or a CRC mismatch: the
  // member is damaged, and nothing of it may be run.
  if (r < 0 || total != info.uncompressed_size) ok = false;
  if (close(fd) != 0) {
    sfx_show_last_error();
    unzCloseCurrentFile(zip_);
    return false;
  }
  // minizip reports a CRC mismatch at this close, once the whole member has been read, so its
  // result decides too.
  if (unzCloseCurrentFile(zip_) != UNZ_OK) ok = false;
  if (!ok) sfx_error_box(SFX_UNUSABLE);
  return ok;
}

bool CZipExtractor::Extract(const char* zip_path, const char* dest_dir) {
  zip_ = unzOpen64(zip_path);
  if (!zip_) {
    sfx_error_box(SFX_ZIP_NOT_OPENED);
    return false;
  }
  int dest_fd = open(dest_dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  bool ok = dest_fd >= 0;
  bool shown = false;  // a failure's box is up
  if (!ok) {
    sfx_show_last_error();
    shown = true;
  }
  std::string dir = dest_dir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  unz_global_info64 global{};
  if (ok && unzGetGlobalInfo64(zip_, &global) != UNZ_OK) ok = false;
  // An archive without entries counts as already at its end, so it succeeds with nothing unpacked.
  int r = ok && global.number_entry > 0 ? unzGoToFirstFile(zip_) : UNZ_END_OF_LIST_OF_FILE;
  for (; ok && r == UNZ_OK; r = unzGoToNextFile(zip_)) {
    char name[kMaxNameSize];
    unz_file_info64 info{};
    // minizip ends the name with a zero only when it is shorter than the buffer, so 259 bytes is
    // the longest name accepted.
    if (unzGetCurrentFileInfo64(zip_, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof name) {
      ok = false;
      break;
    }
    std::string member = name;
    // For a record made on Unix, the upper 16 bits of the external attributes hold the file mode,
    // which tells a symbolic link.
    bool link = (info.version >> 8) == kMadeByUnix && S_ISLNK(static_cast<mode_t>(info.external_fa >> 16));
    // A zero byte inside the name makes the string shorter than the recorded size: 3 against 5 for
    // "run", a zero and one more letter.
    if (member.size() != info.size_filename || !zip_member_name_is_safe(member) || link) {
      ok = false;
      break;
    }
    if (unzOpenCurrentFile(zip_) != UNZ_OK) continue;  // an unknown method: skipped
    bool is_dir = member.back() == '/';
    ok = ExtractCurrent(dest_fd, dir, member, is_dir);
    // ExtractCurrent has shown its own box by then, so the general one below is held back.
    if (!ok) shown = true;
    // ExtractCurrent closes a file member itself but leaves a folder member open.
    if (ok && is_dir) unzCloseCurrentFile(zip_);
  }
  // A directory that ends before its count, or a record that does not read.
  if (ok && r != UNZ_END_OF_LIST_OF_FILE) ok = false;
  if (!ok && !shown) sfx_error_box(SFX_UNUSABLE);
  if (dest_fd >= 0) close(dest_fd);
  unzClose(zip_);
  zip_ = nullptr;
  return ok;
}

// Folders go in the reverse order of their making, so "a/b" is removed before "a". With the lists
// emptied, a second call does nothing.
void CZipExtractor::DeleteExtracted() {
  for (const std::string& path : written_) unlink(path.c_str());
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) rmdir(it->c_str());
  written_.clear();
  names_.clear();
  folders_.clear();
}
