// The layout of a self-extracting update: the program image (ELF64 here),
// then a 44-byte header, then a zip archive to the end of the file.
//
// Header, little-endian: "QNZIP" and three zero bytes, u32 0x00010000, u32
// the size of header and zip together (the file's size minus the header's
// offset), then the 28-byte zero-terminated name of the program to start.
#pragma once
#include <cstdint>
#include <string>

constexpr int kSfxHeaderSize = 44;
constexpr int kSfxProgramNameSize = 28;
constexpr uint32_t kSfxHeaderVersion = 0x00010000;

struct SfxHeader {
  uint32_t appended_size = 0;
  std::string program;      // empty: nothing is started
  bool name_ended = false;  // a zero byte ends the name within its 28 bytes
};

// Where the program image ends, from its ELF header: the end of the section
// header table (its offset plus count times entry size), which the linker
// writes last; without a section table, the furthest of the header, the
// program header table and the segments' file bytes. False when the file
// does not start with a little-endian ELF64 header or that table (or a
// segment) lies beyond file_size; sections that point past it are not
// looked at. Reads the file with pread.
bool sfx_image_end(int fd, uint64_t file_size, uint64_t* end);

// Decodes a header; the magic and version words are not looked at.
SfxHeader sfx_parse_header(const uint8_t bytes[kSfxHeaderSize]);
