/*
 * Converts between lists of named byte strings and PAK archives held in memory, with file helpers
 * around that. build writes header, data and directory in one pass, so it works out the
 * directory's offset before any data is appended. parse checks the directory and each member's
 * range against the bytes, and extract relies on it: give extract only a listing parsed from the
 * same bytes. Numbers go through put_u32 and get_u32, lowest byte first. Failures return false
 * through fail, and build and parse set their result only on success.
 */
#include "tools/pakpack/pakpack.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace pakpack {
namespace {

// Magic, count and directory offset take 4 bytes each and the three header words 12, which makes
// 24.
constexpr size_t kHeader = 24;
constexpr size_t kEntry = 64;
constexpr size_t kName = 40;

// Shifting makes the byte order independent of the machine: 0x01020304 is stored as 04 03 02 01.
void put_u32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller must have checked that four bytes exist at this position. The cast to uint8_t keeps a
// byte of 0x80 or more from being sign-extended over the higher bits.
uint32_t get_u32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

// Changes A to Z only, so name matching does not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool same_any_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Returns false so that a failure is a single return statement; error may be null when no message
// is wanted.
bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool build(const std::vector<Member>& members, const Options& options, std::string* out,
           std::string* error) {
  // 39 characters leave room for a NUL in the 40-byte field; the option gives that last byte to
  // the name.
  size_t limit = options.allow_unterminated_names ? kName : kName - 1;
  // Summed in 64 bits so that the total cannot wrap before the size check; once it passes, the
  // 32-bit casts below lose nothing.
  uint64_t total = kHeader;
  for (const Member& m : members) {
    if (m.name.size() > limit) return fail(error, "name longer than the 39 characters an entry holds: " + m.name);
    total += m.data.size();
  }
  total += members.size() * kEntry;
  if (total > 0x7FFFFFFFu) return fail(error, "archive larger than 2 GB");
  std::string b;
  b.reserve(static_cast<size_t>(total));
  b += "PAKS";
  put_u32(&b, static_cast<uint32_t>(members.size()));
  // Becomes the directory's offset. Members of 10 and 5 bytes start at 24 and 34, and the
  // directory at 39.
  uint32_t data = kHeader;
  for (const Member& m : members) data += static_cast<uint32_t>(m.data.size());
  put_u32(&b, data);
  for (uint32_t w : options.header_words) put_u32(&b, w);
  for (const Member& m : members) b += m.data;
  uint32_t offset = kHeader;
  for (const Member& m : members) {
    put_u32(&b, static_cast<uint32_t>(m.data.size()));
    put_u32(&b, offset);
    b.append(16, '\0');
    std::string name = m.name;
    name.resize(kName, '\0');
    b += name;
    offset += static_cast<uint32_t>(m.data.size());
  }
  *out = std::move(b);
  return true;
}

// Appends to members without clearing it, so folders and single files can be mixed in one archive.
bool collect_folder(const std::string& folder, std::vector<Member>* members, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return fail(error, "not a folder: " + folder);
  std::vector<std::pair<std::string, fs::path>> files;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string rel = fs::relative(it->path(), folder, ec).generic_string();
    std::replace(rel.begin(), rel.end(), '/', '\\');
    files.emplace_back(rel, it->path());
  }
  if (ec) return fail(error, "cannot read " + folder + ": " + ec.message());
  // The file system lists files in no fixed order; sorting by stored name makes the same folder
  // give the same order of members.
  std::sort(files.begin(), files.end());
  for (const auto& [name, path] : files) {
    Member m{name, {}};
    if (!read_file(path.string(), &m.data, error)) return false;
    members->push_back(std::move(m));
  }
  return true;
}

bool parse(const std::string& bytes, Listing* listing, std::string* error) {
  if (bytes.size() < kHeader) return fail(error, "shorter than a PAK header");
  if (bytes.compare(0, 4, "PAKS") != 0) return fail(error, "no PAKS magic");
  Listing l;
  l.count = get_u32(bytes, 4);
  l.directory_offset = get_u32(bytes, 8);
  for (int i = 0; i < 3; ++i) l.header_words[i] = get_u32(bytes, 12 + 4 * i);
  // Computed in 64 bits: a count of 0x04000000 times 64 is 2^32, which would wrap to 0 in 32 bits
  // and pass.
  if (static_cast<uint64_t>(l.directory_offset) + static_cast<uint64_t>(l.count) * kEntry > bytes.size())
    return fail(error, "directory does not fit the file");
  for (uint32_t i = 0; i < l.count; ++i) {
    size_t at = l.directory_offset + static_cast<size_t>(i) * kEntry;
    Entry e;
    e.size = get_u32(bytes, at);
    e.offset = get_u32(bytes, at + 4);
    std::string raw = bytes.substr(at + 24, kName);
    // A field without a NUL makes find return npos, so the name is cut to its first 39 characters.
    e.name = raw.substr(0, std::min(raw.find('\0'), kName - 1));
    if (static_cast<uint64_t>(e.offset) + e.size > bytes.size())
      return fail(error, "member " + e.name + " runs past the end of the file");
    l.entries.push_back(std::move(e));
  }
  *listing = std::move(l);
  return true;
}

bool extract(const std::string& bytes, const Listing& listing, const std::string& name,
             const std::string& folder, std::string* error) {
  bool any = false;
  for (const Entry& e : listing.entries) {
    if (!name.empty() && !same_any_case(e.name, name)) continue;
    std::string rel = e.name;
    // Done before the checks so that the path splits into its parts: a\..\b becomes a, .. and b,
    // and is refused.
    std::replace(rel.begin(), rel.end(), '\\', '/');
    fs::path p(rel);
    if (rel.empty() || p.is_absolute() || rel[0] == '/')
      return fail(error, "refusing member name " + e.name);
    for (const auto& part : p)
      if (part == "..") return fail(error, "refusing member name " + e.name);
    fs::path target = fs::path(folder) / p;
    std::error_code ec;
    // The error code is not looked at here; if the folder is missing afterwards, write_file fails
    // to create the file and reports it.
    fs::create_directories(target.parent_path(), ec);
    if (!write_file(target.string(), bytes.substr(e.offset, e.size), error)) return false;
    any = true;
    if (!name.empty()) break;  // the first of that name, as the game finds it
  }
  if (!name.empty() && !any) return fail(error, "no member named " + name);
  return true;
}

// Reads the whole file and writes it back at the same length. Only the header is checked, so this
// also works on an archive whose directory parse would refuse.
bool set_header_words(const std::string& path, const uint32_t words[3], std::string* error) {
  std::string bytes;
  if (!read_file(path, &bytes, error)) return false;
  // The length check also keeps the replacement of bytes 12 to 23 inside the string.
  if (bytes.size() < kHeader || bytes.compare(0, 4, "PAKS") != 0) return fail(error, path + " is no PAK archive");
  std::string w;
  for (int i = 0; i < 3; ++i) put_u32(&w, words[i]);
  bytes.replace(12, 12, w);
  return write_file(path, bytes, error);
}

bool read_file(const std::string& path, std::string* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, "cannot open " + path);
  std::ostringstream s;
  // An empty file inserts nothing and sets the fail bit of s, not of in; the result is an empty
  // string and still true.
  s << in.rdbuf();
  *bytes = s.str();
  return true;
}

bool write_file(const std::string& path, const std::string& bytes, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail(error, "cannot create " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) return fail(error, "cannot write " + path);
  return true;
}

}  // namespace pakpack
