/*
 * Keeps registry-style settings in one text file of named sections and serves them through
 * handles. Opening or creating a key loads the whole file and copies one section into the handle;
 * queries read that copy, while sets and deletes alter it and also record the change. Closing a
 * writable handle loads the file again, lays the recorded changes over it and writes the result to
 * a staging file, which a rename then puts in place. The rename can also be left for later by
 * staging at close and committing afterwards. Either form of close frees the handle.
 */
#include "engine/platform/registry.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "engine/platform/fs.h"
#include "engine/platform/fs_staging.h"
#include "engine/platform/io_fault.h"

namespace {
// For a REG_DWORD, bytes holds the number as four bytes, lowest first.
struct Value {
  uint32_t type = REG_NONE;
  std::string bytes;  // strings without their terminator
};

// Makes "Volume" and "volume" one entry; assigning through [] replaces the value but keeps the
// spelling stored first. strcasecmp stops at a NUL, so names that agree up to an embedded one also
// count as equal.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};
using ValueMap = std::map<std::string, Value, NoCase>;
using Store = std::map<std::string, ValueMap, NoCase>;

// Gives the different spellings of a path one form: "Software/Game/" becomes "Software\Game". A
// null path becomes the empty name.
std::string key_name(const char* path) {
  std::string k = path ? path : "";
  for (char& c : k)
    if (c == '/') c = '\\';
  while (!k.empty() && k.back() == '\\') k.pop_back();
  return k;
}

// ---- the text form ----

void put_quoted(std::string& out, const std::string& s) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  // Taken as unsigned so that bytes from 0x80 up land in the hex branch and give a valid index
  // into the digit table.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      // Exactly two digits follow, so the reader knows where the escape ends: a newline becomes
      // \x0a, even if the next character is itself a hex digit.
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at pos; false when it is malformed.
bool get_quoted(const std::string& line, size_t& pos, std::string& out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < line.size()) {
    char c = line[pos++];
    // pos is now just past the closing quote, where the caller goes on reading.
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= line.size()) return false;
    char e = line[pos++];
    if (e == '"' || e == '\\') {
      out += e;
    } else if (e == 'x') {
      // pos stands on the first hex digit here, and both digits must lie inside the line.
      if (pos + 2 > line.size()) return false;
      int h = hex_digit(line[pos]), l = hex_digit(line[pos + 1]);
      if (h < 0 || l < 0) return false;
      out += static_cast<char>(h * 16 + l);
      pos += 2;
    } else {
      return false;
    }
  }
  return false;
}

// Reads one "name"=value line as format_store writes it: dword: with a number, hex: with byte
// pairs, or a quoted text. On false, name and v may be partly filled and must not be used.
bool parse_value(const std::string& line, std::string& name, Value& v) {
  size_t pos = 0;
  if (!get_quoted(line, pos, name) || pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  std::string rest = line.substr(pos);
  if (rest.rfind("dword:", 0) == 0) {
    std::string digits = rest.substr(6);
    // Eight hex digits fill 32 bits exactly, so n cannot overflow below.
    if (digits.size() != 8) return false;
    uint32_t n = 0;
    for (char c : digits) {
      int d = hex_digit(c);
      if (d < 0) return false;
      n = n * 16 + static_cast<uint32_t>(d);
    }
    v.type = REG_DWORD;
    v.bytes.assign(4, 0);
    // Lowest byte first: dword:0000012c is 300 and is stored as 2c 01 00 00.
    for (int i = 0; i < 4; ++i) v.bytes[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return true;
  }
  if (rest.rfind("hex:", 0) == 0) {
    std::string digits = rest.substr(4);
    if (digits.size() % 2) return false;
    v.type = REG_BINARY;
    v.bytes.clear();
    for (size_t i = 0; i < digits.size(); i += 2) {
      int h = hex_digit(digits[i]), l = hex_digit(digits[i + 1]);
      if (h < 0 || l < 0) return false;
      v.bytes += static_cast<char>(h * 16 + l);
    }
    return true;
  }
  size_t p = 0;
  std::string s;
  // Text after the closing quote makes the line malformed.
  if (!get_quoted(rest, p, s) || p != rest.size()) return false;
  v.type = REG_SZ;
  v.bytes = s;
  return true;
}

// Missing is kept apart from Unreadable so that a first run without a file passes without a
// message.
enum class Load { Missing, Ok, Corrupt, Unreadable };

Load load_store(const std::string& path, Store& store) {
  store.clear();
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return errno == ENOENT ? Load::Missing : Load::Unreadable;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
  // before fclose.
  bool readError = ferror(f);
  fclose(f);
  if (readError) return Load::Unreadable;

  ValueMap* current = nullptr;
  size_t start = 0;
  int lineNo = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // With no newline after the last line, end is the text size, so start passes it and the loop
    // ends.
    start = end + 1;
    ++lineNo;
    // Lets a file saved with CRLF line ends load as well.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']' || line.size() < 3) goto corrupt;
      // A repeated heading goes on filling the same section. The pointer stays good while other
      // sections are added, because std::map does not move its elements.
      current = &store[key_name(line.substr(1, line.size() - 2).c_str())];
      continue;
    }
    {
      std::string name;
      Value v;
      // A value line before any heading has no section to go to and counts as malformed.
      if (!current || !parse_value(line, name, v)) goto corrupt;
      (*current)[name] = v;
    }
    continue;
  corrupt:
    fprintf(stderr, "%s: line %d is not a setting; the stored settings are ignored\n",
            path.c_str(), lineNo);
    // One bad line drops the sections already read too, so callers never get half a file.
    store.clear();
    return Load::Corrupt;
  }
  return Load::Ok;
}

// Builds the whole file from the store, sections and values in NoCase order. load_store skips
// comment lines, so those in the old file are not carried over.
std::string format_store(const Store& store) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "# Selvaris settings\n";
  for (const auto& [key, values] : store) {
    out += "\n[" + key + "]\n";
    for (const auto& [name, v] : values) {
      put_quoted(out, name);
      out += '=';
      if (v.type == REG_DWORD && v.bytes.size() == 4) {
        uint32_t n = 0;
        // Goes from the highest byte down, undoing the order parse_value stored.
        for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.bytes[i]);
        char d[16];
        // Padded to eight digits because parse_value accepts no other length.
        snprintf(d, sizeof d, "dword:%08x", n);
        out += d;
      } else if (v.type == REG_SZ) {
        put_quoted(out, v.bytes);
      } else {
        out += "hex:";
        for (unsigned char c : v.bytes) {
          out += hex[c >> 4];
          out += hex[c & 15];
        }
      }
      out += '\n';
    }
  }
  return out;
}

// Creates missing parents first by calling itself on the shorter path; an empty dir means the
// current folder and needs no work.
bool make_dirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !make_dirs(dir.substr(0, slash))) return false;
  // EEXIST is accepted because another process may have made the folder since the stat above.
  return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string parent_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The store written in full into a staging file beside it and flushed; its
// path, or empty (nothing left behind) when that failed.
std::string stage_store(const std::string& path, const Store& store) {
  std::string dir = parent_of(path);
  if (!make_dirs(dir)) return {};
  std::string leaf = path.substr(path.find_last_of('/') + 1);
  std::string staged;
  int fd = -1;
  // Only a name already taken moves on to the next n; any other open error gives up at once.
  for (int n = 0; n < 100 && fd < 0; ++n) {
    staged = (dir.empty() ? std::string(".") : dir) + "/" + os_staging_name(leaf, n);
    // O_EXCL makes sure the file is newly created, so another writer's staging file is never
    // overwritten. It stays beside the target because rename cannot cross file systems.
    fd = open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return {};
  }
  if (fd < 0) return {};
  std::string text = format_store(store);
  const char* p = text.data();
  size_t left = text.size();
  bool ok = !os_io_fault(OsIo::kWrite);
  while (ok && left > 0) {
    ssize_t w = write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // write may take only part of the data, so the loop goes on from where it stopped.
    p += w;
    left -= static_cast<size_t>(w);
  }
  os_io_point(OsIo::kChmod);
  fchmod(fd, 0644);
  if (ok && os_fsync(fd) != 0) ok = false;
  // close can report a late write error, so its result counts before the file is accepted.
  if (close(fd) != 0) ok = false;
  if (!ok) {
    os_io_point(OsIo::kDelete);
    unlink(staged.c_str());
    return {};
  }
  return staged;
}

// One rename puts it in place; the folder is flushed so the new name stays.
bool commit_store(const std::string& staged, const std::string& path) {
  if (os_io_fault(OsIo::kRename) || rename(staged.c_str(), path.c_str()) != 0) {
    os_io_point(OsIo::kDelete);
    unlink(staged.c_str());
    return false;
  }
  std::string dir = parent_of(path);
  return os_fsync_dir(dir.empty() ? "." : dir.c_str()) != 0;
}

bool write_store(const std::string& path, const Store& store) {
  std::string staged = stage_store(path, store);
  return !staged.empty() && commit_store(staged, path);
}
}  // namespace

// Queries read values, while only changes reaches the file. Keeping them apart stops a close from
// writing back old copies of values this handle never touched.
struct OsRegKey {
  std::string key;
  bool writable = false;
  ValueMap values;  // the key as this handle sees it
  // Changes to lay over the file at close (nullopt = deleted).
  std::map<std::string, std::optional<Value>, NoCase> changes;
};

// SV_REGISTRY names the file itself, while the other two variables name folders above it. A
// variable set to empty text counts as unset. With only HOME=/h, the path starts with /h/.config.
std::string os_reg_store_path() {
  const char* explicitPath = getenv("SV_REGISTRY");
  if (explicitPath && *explicitPath) return explicitPath;
  std::string base;
  const char* xdg = getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/ROZUREZUR/Selvaris.reg";
}

// Gives a read-only handle, or null when the file or the key is absent or the file cannot be used.
// The copy is taken now, so later changes to the file do not show through it.
OsRegKey* os_reg_open_key(const char* keyPath) {
  Store store;
  std::string path = os_reg_store_path();
  Load r = load_store(path, store);
  if (r == Load::Unreadable)
    fprintf(stderr, "%s: cannot be read; using the default settings\n", path.c_str());
  if (r != Load::Ok) return nullptr;
  auto it = store.find(key_name(keyPath));
  if (it == store.end()) return nullptr;
  auto* k = new OsRegKey;
  k->key = it->first;
  k->values = it->second;
  return k;
}

// Key paths become lines of the file: nothing that would break a line.
bool key_path_ok(const std::string& k) {
  if (k.empty()) return false;
  for (unsigned char c : k)
    if (c < 0x20 || c == 0x7F || c == '[' || c == ']') return false;
  return true;
}

// Gives a writable handle whether or not the key exists yet. A missing, malformed or unreadable
// file gives a handle with no values. The key itself enters the file when the handle is closed.
OsRegKey* os_reg_create_key(const char* keyPath) {
  if (!key_path_ok(key_name(keyPath))) return nullptr;
  Store store;
  std::string path = os_reg_store_path();
  Load r = load_store(path, store);
  if (r == Load::Unreadable)
    fprintf(stderr, "%s: cannot be read; it will be written anew\n", path.c_str());
  // Makes the folder now, so a place where it cannot be made fails here and not at close.
  if (!make_dirs(parent_of(path))) return nullptr;
  auto* k = new OsRegKey;
  k->key = key_name(keyPath);
  k->writable = true;
  auto it = store.find(k->key);
  if (it != store.end()) k->values = it->second;
  return k;
}

// Follows the two-call pattern: a null data asks for the size, a second call fetches the bytes.
// The text "abc" needs 4, its terminator included.
int32_t os_reg_query_value(OsRegKey* key, const char* name, uint32_t* type, void* data,
                           uint32_t* size) {
  if (!key || !name) return REG_BAD_ARGUMENT;
  auto it = key->values.find(name);
  if (it == key->values.end()) return REG_NOT_FOUND;
  const Value& v = it->second;
  uint32_t need = static_cast<uint32_t>(v.bytes.size()) + (v.type == REG_SZ ? 1 : 0);
  if (type) *type = v.type;
  // Without a size there is no telling how much data can hold, so only a test for existence or
  // type is allowed.
  if (!size) return data ? REG_BAD_ARGUMENT : REG_OK;
  if (!data) {
    *size = need;
    return REG_OK;
  }
  // A short buffer is left untouched, and size comes back with the amount needed for another try.
  if (*size < need) {
    *size = need;
    return REG_MORE_DATA;
  }
  memcpy(data, v.bytes.data(), v.bytes.size());
  if (v.type == REG_SZ) static_cast<char*>(data)[v.bytes.size()] = 0;
  *size = need;
  return REG_OK;
}

int32_t os_reg_set_value(OsRegKey* key, const char* name, uint32_t type, const void* data,
                         uint32_t size) {
  if (!key || !name || (!data && size)) return REG_BAD_ARGUMENT;
  if (!key->writable) return REG_FAILED;
  if (type != REG_SZ && type != REG_DWORD && type != REG_BINARY) return REG_BAD_ARGUMENT;
  if (type == REG_DWORD && size != 4) return REG_BAD_ARGUMENT;
  Value v;
  v.type = type;
  v.bytes.assign(static_cast<const char*>(data), size);
  if (type == REG_SZ) {
    // Stored without the terminator, whether the writer counted it or not.
    size_t n = v.bytes.find('\0');
    // Everything from the first NUL on is dropped: "ab" passed with size 3 is stored as 2 bytes.
    if (n != std::string::npos) v.bytes.resize(n);
  }
  key->values[name] = v;
  // Recorded as well as applied, since only changes is laid over the file at close.
  key->changes[name] = v;
  return REG_OK;
}

int32_t os_reg_delete_value(OsRegKey* key, const char* name) {
  if (!key || !name) return REG_BAD_ARGUMENT;
  if (!key->writable) return REG_FAILED;
  if (!key->values.erase(name)) return REG_NOT_FOUND;
  // An empty optional must stay in the map: removing the entry would leave the value in the file
  // untouched.
  key->changes[name] = std::nullopt;
  return REG_OK;
}

namespace {
// The store as it is now with the key's changes laid over it, so that
// values another program wrote meanwhile survive.
Store merged_store(const OsRegKey* key, const std::string& path) {
  Store store;
  // When the file is missing, malformed or unreadable the store comes back empty, and the result
  // holds only this key's section with its changes.
  load_store(path, store);
  // Creates the section if it is absent, so closing a new key without setting anything still
  // writes its heading.
  ValueMap& values = store[key->key];
  for (const auto& [name, change] : key->changes) {
    if (change)
      values[name] = *change;
    else
      values.erase(name);
  }
  return store;
}
}  // namespace

// Frees the handle whatever the write gives, so the caller must not use or close it again. A
// read-only handle writes nothing and returns true.
bool os_reg_close_key(OsRegKey* key) {
  if (!key) return false;
  bool ok = true;
  if (key->writable) {
    std::string path = os_reg_store_path();
    ok = write_store(path, merged_store(key, path));
    if (!ok) fprintf(stderr, "%s: the settings could not be written\n", path.c_str());
  }
  delete key;
  return ok;
}

// Does the slow half of a close and leaves the settings file as it was until os_reg_commit_staged
// gets the returned path. Empty means a failure, a null key or a read-only handle. The handle is
// freed in each case.
std::string os_reg_stage_close_key(OsRegKey* key) {
  if (!key) return {};
  std::string staged;
  if (key->writable) {
    std::string path = os_reg_store_path();
    staged = stage_store(path, merged_store(key, path));
    if (staged.empty()) fprintf(stderr, "%s: the settings could not be written\n", path.c_str());
  }
  delete key;
  return staged;
}

// Replaces the whole file with what was staged, so the content is as of the staging and not of
// this call. The target path is worked out again here, so the environment variables behind it must
// not change in between.
bool os_reg_commit_staged(const std::string& staged) {
  if (staged.empty()) return false;
  std::string path = os_reg_store_path();
  bool ok = commit_store(staged, path);
  if (!ok) fprintf(stderr, "%s: the settings could not be written\n", path.c_str());
  return ok;
}
