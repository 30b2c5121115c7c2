/*
 * Joins an image, a 44-byte header and a zip into one string. collect_folder turns files on disk
 * into members, and build has build_zip write them through minizip into a temporary file and read
 * that back. The zip has to be complete before the header is made, because the header records its
 * size. Damaged members come about in two ways: add_member records altered numbers when it closes
 * a raw member, and mark_unsupported patches the finished bytes.
 */
#include "tools/sfxmake/sfxmake.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace sfxmake {
namespace {

// The high byte 3 names Unix as the host system, so readers take the upper half of the external
// attributes as a Unix mode; the low byte 20 is zip version 2.0.
constexpr uLong kMadeByUnix = 3 << 8 | 20;
constexpr size_t kHeaderSize = 44;
constexpr char kLzma = 14;  // a method minizip does not read
constexpr size_t kProgramNameSize = 28;

// "QNZIP" and three zeros, u32 0x00010000, u32 the size of header and zip,
// the 28-byte program name.
std::string header(uint32_t appended_size, const std::string& program) {
  // Starting from zeros ends a short name with a zero and leaves bytes 5 to 7 zero after the tag.
  std::string h(kHeaderSize, '\0');
  memcpy(h.data(), "QNZIP", 5);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<char>(v >> (8 * i));
  };
  put(8, 0x00010000);
  put(12, appended_size);
  memcpy(h.data() + 16, program.data(), std::min(program.size(), kProgramNameSize));
  return h;
}

bool add_member(zipFile zf, const Member& m, std::string* error) {
  zip_fileinfo zi{};
  int method = Z_DEFLATED, level = Z_DEFAULT_COMPRESSION, raw = 0;
  uLong mode = 0100644;
  switch (m.kind) {
    case Kind::File: break;
    case Kind::Directory: mode = 040755; method = 0; level = 0; break;
    case Kind::Link: mode = 0120777; method = 0; level = 0; break;
    case Kind::Unsupported:  // stored here, its method changed afterwards
    case Kind::BadCrc:
    // Raw mode leaves the size and CRC to the close call below, which is what lets a member record
    // wrong ones.
    case Kind::Short: method = 0; level = 0; raw = 1; break;
  }
  // The mode fills the upper 16 bits and 0x10 is the DOS directory flag: a folder gets 0x41ED0010.
  zi.external_fa = mode << 16 | (m.kind == Kind::Directory ? 0x10 : 0);
  if (zipOpenNewFileInZip4_64(zf, m.name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, method, level,
                              raw, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, 0,
                              0) != ZIP_OK) {
    *error = "cannot add member " + m.name;
    return false;
  }
  if (!m.data.empty() &&
      zipWriteInFileInZip(zf, m.data.data(), static_cast<unsigned>(m.data.size())) != ZIP_OK) {
    *error = "cannot write member " + m.name;
    return false;
  }
  int r;
  if (raw) {
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size()));
    ZPOS64_T size = m.data.size();
    // Flipping one bit guarantees a mismatch, whatever the data.
    if (m.kind == Kind::BadCrc) crc ^= 1;
    if (m.kind == Kind::Short) ++size;
    r = zipCloseFileInZipRaw64(zf, size, crc);
  } else {
    r = zipCloseFileInZip(zf);
  }
  if (r != ZIP_OK) {
    *error = "cannot close member " + m.name;
    return false;
  }
  return true;
}

// Gives the named members the LZMA method in their local and central
// headers: minizip writes only the methods it can read.
void mark_unsupported(std::string& zip, const std::vector<Member>& members) {
  auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(zip[at]) | static_cast<uint8_t>(zip[at + 1]) << 8);
  };
  // Only names are compared, so a plain member that shares its name with an unsupported one is
  // changed too.
  auto is_marked = [&](const std::string& name) {
    for (const Member& m : members)
      if (m.kind == Kind::Unsupported && m.name == name) return true;
    return false;
  };
  for (size_t at = 0; at + 46 <= zip.size(); ++at) {
    bool local = zip.compare(at, 4, "PK\3\4") == 0, central = zip.compare(at, 4, "PK\1\2") == 0;
    if (!local && !central) continue;
    // A local header has 30 fixed bytes, with the name length at 26 and the method at 8; a central
    // one has 46, with them at 28 and 10.
    size_t nameAt = at + (local ? 30 : 46), length = u16(at + (local ? 26 : 28));
    if (nameAt + length > zip.size() || !is_marked(zip.substr(nameAt, length))) continue;
    zip[at + (local ? 8 : 10)] = kLzma;
  }
}

}  // namespace

bool build_zip(const std::vector<Member>& members, std::string* zip, std::string* error) {
  const char* base = getenv("TMPDIR");
  std::string path = std::string(base && *base ? base : "/tmp") + "/sfxmake.XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) {
    *error = "cannot make a temporary file";
    return false;
  }
  // Only the unique name is needed from mkstemp; minizip opens the file again by its path.
  close(fd);
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  bool ok = zf != nullptr;
  if (!ok) *error = "cannot start the zip";
  for (const Member& m : members)
    if (ok) ok = add_member(zf, m, error);
  // Closing writes the central directory and frees the handle, so it also runs after a failed
  // member, whose message is then kept.
  if (zf && zipClose(zf, nullptr) != ZIP_OK && ok) {
    *error = "cannot finish the zip";
    ok = false;
  }
  if (ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    *zip = s.str();
    mark_unsupported(*zip, members);
  }
  unlink(path.c_str());
  return ok;
}

bool build(const std::string& image, const std::string& program, const std::vector<Member>& members,
           const Options& options, std::string* out, std::string* error) {
  if (program.size() >= kProgramNameSize && !options.unterminated_name) {
    *error = "program name longer than 27 bytes";
    return false;
  }
  std::string zip;
  if (!build_zip(members, &zip, error)) return false;
  std::string name = program;
  // This both pads and cuts: a 5-byte name gets 23 X, a longer one keeps its first 28 bytes.
  if (options.unterminated_name) name.resize(kProgramNameSize, 'X');
  // The image is not counted: a 1000-byte zip gives 1044. size_delta changes only this number, not
  // the bytes that follow.
  int64_t size = static_cast<int64_t>(kHeaderSize + zip.size()) + options.size_delta;
  *out = image + header(static_cast<uint32_t>(size), name) + zip;
  return true;
}

bool collect_folder(const std::string& folder, std::vector<Member>* members, std::string* error) {
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) names.push_back(fs::relative(it->path(), folder).generic_string());
  if (ec) {
    *error = "cannot read folder " + folder;
    return false;
  }
  // Directory order depends on the file system; sorting gives the same member order everywhere.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::ifstream in(fs::path(folder) / n, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    // An empty file sets the failure on s, not on in, so it passes and becomes an empty member.
    if (!in) {
      *error = "cannot read " + n;
      return false;
    }
    members->push_back({n, s.str(), Kind::File});
  }
  return true;
}

std::string minimal_elf_image() {
  std::string h(64, '\0');
  // The literal is split because E is a hex digit and would be read as part of the \x7F escape.
  memcpy(h.data(), "\x7F" "ELF\x02\x01\x01", 7);
  h[0x10] = 2;     // an executable
  h[0x12] = 0x3E;  // x86-64
  h[0x14] = 1;
  h[0x34] = 64;    // header size
  return h;
}

}  // namespace sfxmake
