// A self-extracting update as the self-extractor meets it: the end of the
// program image found from its ELF headers, the header behind it checked
// against the file's size, and the appended zip unpacked into a private
// folder and taken back again. The zip is also unpacked when the header does
// not fit, so that the zip reader is reached by inputs that keep no header
// in step with their size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/support/fuzz_env.h"
#include "update/common/update_dialogs.h"
#include "update/sfx/sfx_format.h"
#include "update/sfx/zip_extractor.h"

namespace {

// Boxes are counted, never shown.
class SilentDialogs : public UpdateDialogs {
 public:
  bool Confirm(const char*, const char*) override { return false; }
  bool BrowseForFolder(const char*, std::string*) override { return false; }
  int MessageBox(const char*, const char*, uint32_t) override { return 1; }
};

void unpack(const char* path) {
  mkdir("out", 0700);
  CZipExtractor extractor;
  extractor.Extract(path, "out");
  extractor.DeleteExtracted();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentDialogs dialogs;
  set_update_dialogs(&dialogs);
  fuzz::fresh_game_folder();
  fuzz::put_file("UPDATE", data, size);
  int fd = open("UPDATE", O_RDONLY);
  if (fd < 0) return 0;
  uint64_t end = 0;
  if (sfx_image_end(fd, size, &end) && size - end >= static_cast<uint64_t>(kSfxHeaderSize)) {
    uint8_t raw[kSfxHeaderSize];
    if (pread(fd, raw, sizeof raw, static_cast<off_t>(end)) == kSfxHeaderSize) {
      SfxHeader header = sfx_parse_header(raw);
      if (header.appended_size == size - end && header.name_ended) zip_member_name_is_safe(header.program);
    }
  }
  close(fd);
  unpack("UPDATE");
  return 0;
}
