// Packs, lists and unpacks PAK archives: "PAKS", entry count, directory
// offset, three free header words, the member data from offset 24 in
// directory order, then the directory of 64-byte entries (size, offset, 16
// zero bytes, a NUL-padded 40-byte name with backslashes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pakpack {

struct Member {
  std::string name;  // stored as given: duplicates and case variants stay
  std::string data;
};

struct Options {
  uint32_t header_words[3] = {0, 0, 0};  // the words at offset 12
  // Lets a name fill all 40 bytes with no terminator (for damaged fixtures).
  bool allow_unterminated_names = false;
};

// The archive's bytes; false with a message for a name that does not fit.
bool build(const std::vector<Member>& members, const Options& options, std::string* out,
           std::string* error);

// Every file below the folder, named by its relative path with backslashes,
// in sorted order.
bool collect_folder(const std::string& folder, std::vector<Member>* members, std::string* error);

struct Entry {
  std::string name;
  uint32_t size = 0;
  uint32_t offset = 0;
};

struct Listing {
  uint32_t count = 0;
  uint32_t directory_offset = 0;
  uint32_t header_words[3] = {0, 0, 0};
  std::vector<Entry> entries;
};

// Reads and checks the header and directory against the bytes.
bool parse(const std::string& bytes, Listing* listing, std::string* error);

// Writes the named member (ASCII case ignored), or every member when name is
// empty, below the folder. Names with ".." parts or a leading separator are
// refused.
bool extract(const std::string& bytes, const Listing& listing, const std::string& name,
             const std::string& folder, std::string* error);

// Rewrites the three words at offset 12 of an archive file.
bool set_header_words(const std::string& path, const uint32_t words[3], std::string* error);

bool read_file(const std::string& path, std::string* bytes, std::string* error);
bool write_file(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace pakpack
