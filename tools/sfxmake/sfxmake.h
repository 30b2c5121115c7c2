// Builds self-extracting updates: a built sfxunzip image, the 44-byte
// "QNZIP" header naming the program to start, and a zip of the members
// written with minizip. Besides plain files it can write the damaged and
// hostile members the self-extractor must refuse, for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sfxmake {

enum class Kind {
  File,         // deflated, Unix mode 0644
  Directory,    // a folder entry; the name ends in '/'
  Link,         // a Unix symbolic link to the text in data
  Unsupported,  // marked with a method minizip does not read (LZMA)
  BadCrc,       // stored, the recorded CRC off by one bit
  Short,        // stored, the recorded size one byte more than the data
};

struct Member {
  std::string name;  // stored as given: hostile names are kept
  std::string data;
  Kind kind = Kind::File;
};

struct Options {
  int64_t size_delta = 0;          // added to the header's size field
  bool unterminated_name = false;  // fill all 28 name bytes, no zero
};

bool build_zip(const std::vector<Member>& members, std::string* zip, std::string* error);
// image + header + zip.
bool build(const std::string& image, const std::string& program, const std::vector<Member>& members,
           const Options& options, std::string* out, std::string* error);

// Every file below the folder, named by its relative path with '/', sorted.
bool collect_folder(const std::string& folder, std::vector<Member>* members, std::string* error);

// The smallest image the self-extractor accepts: a bare ELF64 header.
std::string minimal_elf_image();

}  // namespace sfxmake
