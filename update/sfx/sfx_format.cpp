#include "update/sfx/sfx_format.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

uint64_t get(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

bool read_at(int fd, uint64_t offset, void* buffer, size_t size) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
    if (n <= 0) return false;
    out += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// offset + size without wrapping, and no further than the file.
bool span_end(uint64_t offset, uint64_t size, uint64_t file_size, uint64_t* end) {
  if (offset > file_size || size > file_size - offset) return false;
  *end = offset + size;
  return true;
}

}  // namespace

bool sfx_image_end(int fd, uint64_t file_size, uint64_t* end) {
  uint8_t eh[64];
  if (file_size < sizeof eh || !read_at(fd, 0, eh, sizeof eh)) return false;
  if (memcmp(eh, "\x7F" "ELF", 4) != 0 || eh[4] != 2 || eh[5] != 1) return false;
  uint64_t phoff = get(eh + 0x20, 8), shoff = get(eh + 0x28, 8);
  uint64_t phentsize = get(eh + 0x36, 2), phnum = get(eh + 0x38, 2);
  uint64_t shentsize = get(eh + 0x3A, 2), shnum = get(eh + 0x3C, 2);
  uint64_t headerSize = get(eh + 0x34, 2);
  if (headerSize < sizeof eh || headerSize > file_size) return false;

  if (shoff != 0) {
    // The section header table is the last thing the linker writes: the
    // image ends with it. What the sections themselves point at is not
    // looked at.
    if (shentsize < 64) return false;
    if (shnum == 0) {
      // More sections than the header's field holds: section 0 has the count.
      uint8_t first[64];
      if (shoff > file_size || file_size - shoff < sizeof first || !read_at(fd, shoff, first, sizeof first))
        return false;
      shnum = get(first + 0x20, 8);
      if (shnum == 0 || shnum > file_size / shentsize) return false;
    }
    return span_end(shoff, shnum * shentsize, file_size, end);
  }

  // No section table: the image ends with the furthest of its header, its
  // program header table and the file bytes of its segments.
  uint64_t last = headerSize;
  if (phnum > 0) {
    uint64_t tableEnd;
    if (phentsize < 56 || !span_end(phoff, phnum * phentsize, file_size, &tableEnd)) return false;
    std::vector<uint8_t> table(phnum * phentsize);
    if (!read_at(fd, phoff, table.data(), table.size())) return false;
    last = std::max(last, tableEnd);
    for (uint64_t i = 0; i < phnum; ++i) {
      const uint8_t* ph = table.data() + i * phentsize;
      uint64_t segEnd;
      if (!span_end(get(ph + 0x08, 8), get(ph + 0x20, 8), file_size, &segEnd)) return false;
      last = std::max(last, segEnd);
    }
  }
  *end = last;
  return true;
}

SfxHeader sfx_parse_header(const uint8_t bytes[kSfxHeaderSize]) {
  SfxHeader h;
  h.appended_size = static_cast<uint32_t>(get(bytes + 12, 4));
  const char* name = reinterpret_cast<const char*>(bytes + 16);
  size_t n = strnlen(name, kSfxProgramNameSize);
  h.name_ended = n < kSfxProgramNameSize;
  h.program.assign(name, n);
  return h;
}
