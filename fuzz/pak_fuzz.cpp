// A PAK archive as the game meets it: mounted, then every member opened
// through the file layer, read whole and in pieces with seeks, looked up by
// name and found by the directory searches.
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/pak.h"
#include "fuzz/support/fuzz_env.h"

namespace {

constexpr int32_t kMaxMembers = 64;

// A name the plain-file layer would resolve outside the game folder (or onto
// the archive itself) is looked up only, never opened: what lies outside is
// not the input.
bool stays_inside(const std::string& name) {
  if (name.empty() || name[0] == '\\' || name[0] == '/') return false;
  if (name.find("..") != std::string::npos || name.find(':') != std::string::npos) return false;
  return true;
}

void read_member(const std::string& name) {
  int32_t h = file_open(name.c_str(), 0);
  if (h < 0) return;
  int32_t size = file_size(h);
  std::vector<uint8_t> buffer(4096);
  int32_t total = 0;
  for (int i = 0; i < 64; ++i) {
    int32_t got = file_read(h, buffer.data(), static_cast<int32_t>(buffer.size()));
    if (got <= 0) break;
    total += got;
  }
  (void)total;
  // Seeks before the start, past the end and from every origin, each followed by a read.
  const int32_t seeks[][2] = {{0, 0}, {size / 2, 0}, {-1, 0}, {size + 10, 0}, {-4, 2},
                              {4, 2}, {-3, 1},       {7, 1},  {0x7FFFFFF0, 1}, {-0x7FFFFFF0, 1}};
  for (const auto& s : seeks) {
    file_seek(h, s[0], s[1]);
    file_read(h, buffer.data(), 17);
  }
  file_read(h, buffer.data(), 0);
  file_read(h, buffer.data(), -5);
  file_close(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  fuzz::put_file("DATA.PAK", data, size);
  pak_init();
  pak_is_archive("DATA.PAK");
  PakArchive* archive = pak_mount("DATA.PAK", PAK_MOUNT_READ);
  if (archive) {
    std::vector<std::string> names;
    int32_t count = archive->entry_count < kMaxMembers ? archive->entry_count : kMaxMembers;
    for (int32_t i = 0; i < count; ++i)
      names.emplace_back(archive->directory[i].name, strnlen(archive->directory[i].name, kPakNameSize));
    for (const std::string& name : names) {
      PakArchive* found = nullptr;
      int32_t index = -1;
      pak_lookup(name.c_str(), &found, &index);
      if (stays_inside(name)) read_member(name);
    }
    char name[kPakNameSize];
    int32_t n = 0;
    for (int32_t r = pak_find_first("*", 0, name); r && n < 4 * kMaxMembers; r = pak_find_next(name), ++n) {
      pak_found_size();
      pak_found_offset();
      pak_found_archive();
    }
    // A prefix search and an exact one for the first member, and ones that find nothing.
    if (!names.empty()) {
      std::string prefix = names[0].substr(0, names[0].size() / 2) + "*";
      n = 0;
      for (int32_t r = pak_find_first(prefix.c_str(), 0, name); r && n < 4 * kMaxMembers;
           r = pak_find_next(name), ++n) {
      }
      if (names[0].size() < static_cast<size_t>(kPakNameSize)) pak_find_first(names[0].c_str(), 0, name);
    }
    pak_find_first("*", 16, name);
    pak_find_first("NO\\SUCH\\MEMBER", 0, name);
    pak_find_next(name);
  }
  pak_unmount_all();
  return 0;
}
