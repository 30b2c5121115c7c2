/*
 * Keeps a table of shape files found on disk and in pak files and loads their pictures on demand.
 * The order of calls matters: shape_init, then shape_add_directory for each folder, then
 * shape_sort_table, because lookups are binary searches by upper-cased name. A load builds the
 * full path, finds the record, reads the file into local or global memory, converts it with
 * shape_prepare and recolours it through the brightness table. Local pictures are all dropped
 * together by shape_release_local and are read again on the next request, while their records stay
 * in place. Pictures built from a caller's bitmap live outside the table.
 */
#include "engine/shape/shape.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/error.h"
#include "engine/draw/dlist.h"
#include "engine/files/file_util.h"
#include "engine/files/pak.h"
#include "engine/memory/memory.h"
#include "engine/platform/fs.h"
#include "engine/shape/color_curve.h"
#include "engine/timing/frame.h"

namespace {

// Limits of the folder scan: longer names and further folders are left out.
constexpr size_t kMaxFilePath = 127;
constexpr size_t kMaxSubdirName = 31;
constexpr int kMaxSubdirs = 128;
constexpr size_t kMaxMemberName = 128;

// Put in front of names with nothing between, so it has to end with its own separator.
char g_directory[kShapePathMax] = "";
ShapeRecord* g_table = nullptr;
int32_t g_count = 0;
int32_t g_capacity = 0;
int g_format = DL_FORMAT_565;
int32_t g_brightness = 180;
uint32_t g_bytesRead = 0;
// Points into g_table, so it is valid only as long as the table is.
ShapeRecord* g_default = nullptr;
char g_defaultName[64] = "SHAPE\\DEFAULT.SHP";
ShapeSkipFrameHook g_skipFrame = nullptr;

// "\n" + "無法讀取shape圖檔:%s" (cannot read shape file).
constexpr char kNotInTable[] = "\n\xb5\x4c\xaa\x6b\xc5\xaa\xa8\xfa" "shape" "\xb9\xcf\xc0\xc9:%s";

// Changes ASCII letters only. Stored names and lookups both pass through here, which keeps their
// comparison consistent. in and out may be the same buffer, as shape_preload does.
void upper_copy(const char* in, char* out) {
  size_t i = 0;
  for (; in[i]; ++i) {
    const char c = in[i];
    out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  out[i] = 0;
}

// name must already be upper-cased.
bool present_among(const char* name, int32_t limit) {
  // A linear search, since the table is not yet sorted while it is being filled. Only the records
  // below limit are compared.
  for (int32_t i = 0; i < limit; ++i)
    if (std::strcmp(g_table[i].name, name) == 0) return true;
  return false;
}

// Adds a file unless its name is already among the first dupLimit records, so the earlier record
// wins. A full table, an overlong name or a failed allocation leaves the file out.
void add_record(const char* name, uint32_t length, int32_t dupLimit) {
  if (g_count >= g_capacity) {
    g_fatalHook("\nFile Infor overflower!!");
    return;
  }
  const size_t len = std::strlen(name);
  char upper[kShapePathMax];
  if (len >= sizeof upper) return;
  upper_copy(name, upper);
  if (present_among(upper, dupLimit)) return;
  char* stored = static_cast<char*>(gmem_alloc(static_cast<int32_t>(len + 1)));
  if (!stored) return;
  std::memcpy(stored, upper, len + 1);
  ShapeRecord& r = g_table[g_count++];
  r = ShapeRecord{};
  r.length = length;
  r.flags = 0;
  r.name = stored;
}

bool join(char* out, size_t size, const char* a, const char* b, const char* c = "") {
  const int n = std::snprintf(out, size, "%s%s%s", a, b, c);
  // snprintf returns the length it wanted to write, so a result equal to size already means the
  // text was cut: 8 characters do not fit in 8 bytes with the terminator.
  return n >= 0 && static_cast<size_t>(n) < size;
}

// Adds the files of dir, then descends into its folders. dir must be empty or end with a
// separator, because names are appended directly.
void scan_dir(const char* dir, int32_t dupLimit) {
  char pattern[kShapePathMax];
  if (!join(pattern, sizeof pattern, dir, "*")) return;
  char found[kOsMaxPath];
  char path[kShapePathMax];
  for (int32_t ok = os_find_first(pattern, OS_FIND_NO_DIRECTORIES, found); ok; ok = os_find_next(found)) {
    if (!join(path, sizeof path, dir, found) || std::strlen(path) > kMaxFilePath) continue;
    add_record(path, os_find_size(), dupLimit);
  }
  os_find_close();
  // The search calls carry no handle, so folder names are gathered and the search is closed before
  // the recursion starts another. This array takes 128 * 32 = 4096 bytes of stack at each level.
  char subdirs[kMaxSubdirs][kMaxSubdirName + 1];
  int n = 0;
  for (int32_t ok = os_find_first(pattern, OS_ATTR_DIRECTORY, found); ok; ok = os_find_next(found)) {
    // These two entries would lead the scan back into folders it is already in.
    if (std::strcmp(found, ".") == 0 || std::strcmp(found, "..") == 0) continue;
    if (std::strlen(found) > kMaxSubdirName || n >= kMaxSubdirs) continue;
    std::memcpy(subdirs[n++], found, std::strlen(found) + 1);
  }
  os_find_close();
  for (int i = 0; i < n; ++i) {
    if (!join(path, sizeof path, dir, subdirs[i], "\\")) continue;
    scan_dir(path, dupLimit);
  }
}

// Fills buffer from the file and sets the image only once everything has succeeded. Any failure
// marks the record unreadable, which keeps read_local and shape_load_global from trying the file
// again.
bool shape_read(ShapeRecord* r, void* buffer) {
  r->image = nullptr;
  const int32_t h = file_open(r->name, OS_OPEN_READ);
  if (h < 0) {
    g_fatalHook("\nLoading Shape Fail !!");
    r->unreadable = true;
    return false;
  }
  const int32_t got = file_read(h, buffer, static_cast<int32_t>(r->length));
  file_close(h);
  g_bytesRead += r->length;
  if (got != static_cast<int32_t>(r->length) || !shape_prepare(buffer, r->length, g_format)) {
    dbg_printf("\nBad shape file: %s", r->name);
    r->unreadable = true;
    return false;
  }
  ShapeImage* image = static_cast<ShapeImage*>(buffer);
  // Has to follow shape_prepare: the lookup table expects pixels in the display's format, and the
  // runs can be walked only in their memory form.
  g_brightnessTable.RemapInPlace(image);
  r->image = image;
  return true;
}

bool readable(const ShapeRecord* r) {
  // The upper bound keeps the length positive when it is cast to int32_t for the allocators and
  // file_read.
  return !r->unreadable && r->length >= SHAPE_HEADER_BYTES && r->length <= 0x7FFFFFF0u;
}

void read_local(ShapeRecord* r) {
  if (!readable(r)) {
    r->unreadable = true;
    return;
  }
  void* buffer = lmem_alloc(static_cast<int32_t>(r->length));
  // The record is not marked unreadable here, so a later request can try again. Its fields are
  // written only after the allocation, since the overflow hook set in shape_init clears local
  // images.
  if (!buffer) return;
  r->residency = SHAPE_LOCAL;
  shape_read(r, buffer);
}

ShapeRecord* find_for_load(const char* name) {
  char path[kShapePathMax];
  shape_make_path(name ? name : "", path, sizeof path);
  ShapeRecord* r = shape_find(path);
  if (!r) dbg_printf(kNotInTable, name ? name : "");
  return r;
}

bool has_prefix(const char* name, const char* prefix, size_t n) { return std::strncmp(name, prefix, n) == 0; }

}  // namespace

// Turns a file's bytes into the memory form in place. In the file a run is x, count, pixels and a
// row ends with 0xFFFF; in memory it is count, x, pixels and a row ends with a zero count. The x
// values become relative to the hot spot. Nothing is written until all rows have passed their
// checks.
bool shape_prepare(void* bytes, size_t size, int format) {
  uint8_t* b = static_cast<uint8_t*>(bytes);
  if (!b || size < SHAPE_HEADER_BYTES || (reinterpret_cast<uintptr_t>(b) & 1) != 0) return false;
  if (std::memcmp(b, "TLHS", 4) != 0 || shape_ld32(b + SHAPE_OFF_RUN_FORM) != SHAPE_RUN_INLINE) return false;
  const uint32_t w = shape_ld32(b + SHAPE_OFF_WIDTH);
  const uint32_t h = shape_ld32(b + SHAPE_OFF_HEIGHT);
  // Read as unsigned, a negative side becomes a huge number and is refused by the same test.
  if (w > static_cast<uint32_t>(SHAPE_MAX_SIDE) || h > static_cast<uint32_t>(SHAPE_MAX_SIDE)) return false;
  const int32_t hotX = static_cast<int32_t>(shape_ld32(b + SHAPE_OFF_BOX_X));
  const int32_t hotY = static_cast<int32_t>(shape_ld32(b + SHAPE_OFF_BOX_Y));
  if (hotX < -SHAPE_MAX_BOX || hotX > SHAPE_MAX_BOX || hotY < -SHAPE_MAX_BOX || hotY > SHAPE_MAX_BOX) return false;
  const size_t tableEnd = SHAPE_OFF_ROWS + 4 * static_cast<size_t>(h);
  if (tableEnd > size) return false;

  // Check every row in its file form before anything is changed.
  struct Span {
    size_t start, end;
  };
  std::vector<Span> spans(h);
  for (uint32_t r = 0; r < h; ++r) {
    size_t off = shape_ld32(b + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(r));
    if ((off & 1) != 0 || off < tableEnd) return false;
    const size_t start = off;
    for (;;) {
      if (off + 2 > size) return false;
      const uint16_t x = shape_ld16(b + off);
      if (x == 0xFFFF) {
        off += 2;
        break;
      }
      if (off + 4 > size) return false;
      const uint16_t count = shape_ld16(b + off + 2);
      // A zero count would read as the end of the row in the memory form. With a width of 100, a
      // run at x 90 may hold 10 pixels but not 11.
      if (count == 0 || uint32_t{x} + count > w) return false;
      // The shifted x is stored in 16 bits below, so it must fit a signed 16-bit value.
      const int32_t local = int32_t{x} - hotX;
      if (local < INT16_MIN || local > INT16_MAX) return false;
      off += 4 + 2 * static_cast<size_t>(count);
      if (off > size) return false;
    }
    spans[r] = {start, off};
  }
  // Rows may share one run list but must not overlap otherwise: each list
  // is prepared exactly once.
  std::vector<Span> sorted = spans;
  // Once sorted, rows that share a list are neighbours with the same start, and an overlap shows
  // as a start before the previous end. Spans 100-120, 100-120 and 120-130 give two lists; one
  // starting at 118 is refused. Converting a list twice would misread its swapped words.
  std::sort(sorted.begin(), sorted.end(), [](const Span& a, const Span& c) { return a.start < c.start; });
  std::vector<Span> distinct;
  for (const Span& s : sorted) {
    if (!distinct.empty() && distinct.back().start == s.start) continue;
    if (!distinct.empty() && s.start < distinct.back().end) return false;
    distinct.push_back(s);
  }

  std::memset(b + SHAPE_OFF_PIXEL_BASE, 0, 12);
  // The box position is the negated hot spot. With a hot spot at x 20 the box starts at -20, and a
  // run at file x 25 is stored at 5.
  const int32_t boxX = -hotX;
  shape_st32(b + SHAPE_OFF_BOX_X, static_cast<uint32_t>(boxX));
  shape_st32(b + SHAPE_OFF_BOX_Y, static_cast<uint32_t>(-hotY));
  for (const Span& s : distinct) {
    size_t off = s.start;
    for (;;) {
      const uint16_t x = shape_ld16(b + off);
      if (x == 0xFFFF) {
        shape_st16(b + off, 0);
        break;
      }
      const uint16_t count = shape_ld16(b + off + 2);
      // Both words were read before this write, because count and x trade places.
      shape_st16(b + off, count);
      shape_st16(b + off + 2, static_cast<uint16_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(boxX)));
      if (format == DL_FORMAT_555) {
        for (size_t i = 0; i < count; ++i) {
          uint8_t* q = b + off + 4 + 2 * i;
          const uint16_t p = shape_ld16(q);
          // Red and green move down one bit and green loses its lowest, while blue stays: 0xFFFF
          // becomes 0x7FFF and 0x07E0 becomes 0x03E0.
          shape_st16(q, static_cast<uint16_t>(((p >> 1) & 0x7FE0) | (p & 0x1F)));
        }
      }
      off += 4 + 2 * static_cast<size_t>(count);
    }
  }
  return shape_image_check(b, size);
}

// Starts over with an empty table. If capacity is not positive or the allocation fails, the table
// stays null and later lookups find nothing.
void shape_init(const char* directory, int32_t capacity) {
  shape_shutdown();
  g_format = dlist_pixel_format();
  std::snprintf(g_directory, sizeof g_directory, "%s", directory ? directory : "");
  if (capacity > 0) {
    g_table = static_cast<ShapeRecord*>(mem_alloc(sizeof(ShapeRecord) * static_cast<size_t>(capacity)));
    if (g_table) {
      std::memset(static_cast<void*>(g_table), 0, sizeof(ShapeRecord) * static_cast<size_t>(capacity));
      g_capacity = capacity;
    }
  }
  g_count = 0;
  g_bytesRead = 0;
  lmem_set_overflow_hook(shape_release_local);
  // Rebuilds the lookup table for the current pixel format, keeping the brightness last chosen.
  shape_set_brightness(g_brightness);
}

// Record pointers handed out from the table are invalid after this, including the default, which
// is therefore cleared too.
void shape_shutdown() {
  mem_free(g_table);
  g_table = nullptr;
  g_count = 0;
  g_capacity = 0;
  g_default = nullptr;
}

void shape_add_directory(const char* directory) {
  if (!g_table || !directory) return;
  char dir[kShapePathMax];
  std::snprintf(dir, sizeof dir, "%s", directory);
  const size_t len = std::strlen(dir);
  if (len > 0 && dir[len - 1] != '\\' && dir[len - 1] != ':') {
    if (len + 1 >= sizeof dir) return;
    dir[len] = '\\';
    dir[len + 1] = 0;
  }
  // Disk files are compared with the records present before this call, pak members also with the
  // disk files just added. With 10 records before and 5 new files the limits are 10 and 15, so a
  // disk file hides a pak member of the same name.
  const int32_t beforeDisk = g_count;
  scan_dir(dir, beforeDisk);
  const int32_t afterDisk = g_count;
  char pattern[kShapePathMax];
  if (!join(pattern, sizeof pattern, dir, "*")) return;
  char member[kPakNameSize + 1] = {};
  for (int32_t ok = pak_find_first(pattern, 0, member); ok; ok = pak_find_next(member)) {
    member[kPakNameSize] = 0;
    const size_t n = std::strlen(member);
    if (n < 1 || n > kMaxMemberName) continue;
    add_record(member, pak_found_size(), afterDisk);
  }
}

// Whole records move, so a pointer taken before the sort may name a different shape afterwards.
// The order must stay the strcmp order that shape_find and shape_preload rely on.
void shape_sort_table() {
  if (!g_table) return;
  for (int32_t i = 0; i < g_count; ++i) g_table[i].self = &g_table[i];
  std::sort(g_table, g_table + g_count,
            [](const ShapeRecord& a, const ShapeRecord& b) { return std::strcmp(a.name, b.name) < 0; });
}

void shape_load_default(int32_t flag, const char* name) {
  if (flag == 1) {
    // A name that cannot be loaded keeps the default in effect: every missing
    // shape falls back on it, so losing it would blank them all.
    char wanted[sizeof g_defaultName];
    std::snprintf(wanted, sizeof wanted, "%s", name ? name : "");
    ShapeRecord* r = shape_load_global(wanted);
    // An unknown name makes shape_load_global return the current default, so that case must not
    // count as a successful change.
    if (r && r != g_default && r->image) {
      std::memcpy(g_defaultName, wanted, sizeof g_defaultName);
      g_default = r;
    }
  } else {
    g_default = nullptr;
  }
}

ShapeRecord* shape_default() { return g_default; }

ShapeRecord* shape_find(const char* fullName) {
  if (!g_table || !fullName) return nullptr;
  char upper[kShapePathMax];
  if (std::strlen(fullName) >= sizeof upper) return nullptr;
  upper_copy(fullName, upper);
  // With an empty table hi starts at -1 and the loop is skipped.
  int32_t lo = 0, hi = g_count - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = std::strcmp(upper, g_table[mid].name);
    if (c == 0) return &g_table[mid];
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return nullptr;
}

// Only looks the name up: it loads nothing, prints nothing and does not fall back on the default.
ShapeRecord* shape_exists(const char* name) {
  char path[kShapePathMax];
  shape_make_path(name ? name : "", path, sizeof path);
  return shape_find(path);
}

// An unknown name gives the default, which may be null. A known shape that cannot be loaded gives
// its own record with a null image, so callers have to check both.
ShapeRecord* shape_load(const char* name) {
  ShapeRecord* r = find_for_load(name);
  if (!r) return g_default;
  if (r->image) return r;
  read_local(r);
  return r;
}

ShapeRecord* shape_load_global(const char* name) {
  ShapeRecord* r = find_for_load(name);
  if (!r) return g_default;
  // A picture in local memory is not enough, since shape_release_local would drop it; it is read
  // again into global memory.
  if (r->residency == SHAPE_GLOBAL && r->image) return r;
  if (!readable(r)) {
    r->unreadable = true;
    return r;
  }
  void* buffer = gmem_alloc(static_cast<int32_t>(r->length));
  if (!buffer) return r;
  r->residency = SHAPE_GLOBAL;
  shape_read(r, buffer);
  return r;
}

void shape_make_resident(ShapeRecord* record) {
  if (record && !record->image) read_local(record);
}

// Asking for a size can load the picture; the result is 0 if that fails.
int32_t shape_width(ShapeRecord* record) {
  if (!record) return 0;
  shape_make_resident(record);
  return record->image ? ShapeView(record->image).width : 0;
}

int32_t shape_height(ShapeRecord* record) {
  if (!record) return 0;
  shape_make_resident(record);
  return record->image ? ShapeView(record->image).height : 0;
}

void shape_preload(const char* pattern) {
  if (!pattern) return;
  const size_t len = std::strlen(pattern);
  if (len > 0 && pattern[len - 1] == '*') {
    char prefix[kShapePathMax];
    const char* rest = pattern[0] == '\\' ? pattern + 1 : pattern;
    const size_t restLen = std::strlen(rest) - 1;  // without the '*'
    const size_t dirLen = std::strlen(g_directory);
    if (g_table && dirLen + restLen < sizeof prefix) {
      std::memcpy(prefix, g_directory, dirLen);
      std::memcpy(prefix + dirLen, rest, restLen);
      prefix[dirLen + restLen] = 0;
      upper_copy(prefix, prefix);
      const size_t n = dirLen + restLen;
      // In sorted order all names with the prefix stand together, so the walk starts at the first
      // name not below it and stops at the first mismatch.
      ShapeRecord* first = std::lower_bound(
          g_table, g_table + g_count, prefix,
          [](const ShapeRecord& r, const char* p) { return std::strcmp(r.name, p) < 0; });
      for (ShapeRecord* r = first; r < g_table + g_count && has_prefix(r->name, prefix, n); ++r)
        shape_make_resident(r);
    }
  } else {
    shape_make_resident(shape_exists(pattern));
  }
  frame_timer_reset();
}

// Clears the image of every local record before the memory is reset, so no record keeps a pointer
// into it. Global pictures stay loaded.
void shape_release_local() {
  if (g_skipFrame) g_skipFrame();
  for (int32_t i = 0; i < g_count; ++i) {
    ShapeRecord& r = g_table[i];
    // The spare image goes back first, so that the residency test below applies to the picture the
    // record ends up with.
    if (r.spareImage) {
      r.image = r.spareImage;
      r.spareImage = nullptr;
    }
    if (r.image && r.residency == SHAPE_LOCAL) r.image = nullptr;
  }
  lmem_reset();
}

// Affects pictures read from now on. Those already in memory keep their colours until they are
// loaded again.
void shape_set_brightness(int32_t percentage) {
  g_brightness = percentage;
  g_brightnessTable.Set(percentage, percentage, percentage);
}

// Wraps a caller's bitmap without copying it, so the pixels must outlive the record. Each row
// becomes a single run that refers to them by offset. Free the result with shape_free_built.
ShapeRecord* shape_from_bitmap(const uint16_t* pixels, int32_t width, int32_t height, int32_t xOffset,
                               int32_t yOffset, int32_t pitchBytes) {
  if (!pixels || width < 0 || height < 0 || width > SHAPE_MAX_SIDE || height > SHAPE_MAX_SIDE) return nullptr;
  if (pitchBytes < 0 || (pitchBytes & 1) != 0) return nullptr;
  if (xOffset < INT16_MIN || xOffset > INT16_MAX || yOffset < -SHAPE_MAX_BOX || yOffset > SHAPE_MAX_BOX)
    return nullptr;
  // One past the last pixel used, counted in pixels: 3 rows of 80 with a pitch of 200 bytes give 2
  // * 100 + 80 = 280. It has to fit the 32-bit field.
  const uint64_t lastPixel = height > 0 ? uint64_t(height - 1) * uint64_t(pitchBytes / 2) + uint64_t(width) : 0;
  if (lastPixel > UINT32_MAX) return nullptr;
  // Count and x take 4 bytes, the pixel offset 4 and the ending zero 2; a row without width holds
  // only the zero.
  const size_t rowBytes = width > 0 ? 10 : 2;
  const size_t size = SHAPE_HEADER_BYTES + 4 * static_cast<size_t>(height) + rowBytes * static_cast<size_t>(height);
  uint8_t* b = static_cast<uint8_t*>(mem_alloc(size));
  ShapeRecord* r = static_cast<ShapeRecord*>(mem_alloc(sizeof(ShapeRecord)));
  if (!b || !r) {
    mem_free(b);
    mem_free(r);
    return nullptr;
  }
  std::memset(b, 0, size);
  *r = ShapeRecord{};
  shape_st32(b + SHAPE_OFF_RUN_FORM, SHAPE_RUN_OFFSET);
  std::memcpy(b + SHAPE_OFF_PIXEL_BASE, &pixels, sizeof pixels);
  shape_st32(b + SHAPE_OFF_PIXEL_COUNT, static_cast<uint32_t>(lastPixel));
  shape_st32(b + SHAPE_OFF_WIDTH, static_cast<uint32_t>(width));
  shape_st32(b + SHAPE_OFF_HEIGHT, static_cast<uint32_t>(height));
  shape_st32(b + SHAPE_OFF_BOX_X, static_cast<uint32_t>(xOffset));
  shape_st32(b + SHAPE_OFF_BOX_Y, static_cast<uint32_t>(yOffset));
  size_t at = SHAPE_HEADER_BYTES + 4 * static_cast<size_t>(height);
  for (int32_t row = 0; row < height; ++row) {
    shape_st32(b + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(row), static_cast<uint32_t>(at));
    if (width > 0) {
      shape_st16(b + at, static_cast<uint16_t>(width));
      shape_st16(b + at + 2, static_cast<uint16_t>(static_cast<int16_t>(xOffset)));
      shape_st32(b + at + 4, static_cast<uint32_t>(uint64_t(row) * uint64_t(pitchBytes / 2)));
      at += 8;
    }
    shape_st16(b + at, 0);
    at += 2;
  }
  r->image = reinterpret_cast<ShapeImage*>(b);
  return r;
}

// Only for records from shape_from_bitmap: those in the table are not separate allocations. The
// bitmap itself stays with the caller.
void shape_free_built(ShapeRecord* record) {
  if (!record) return;
  mem_free(record->image);
  mem_free(record);
}

// Joins the directory, the name without one leading backslash, and .SHP if the name has no dot
// anywhere. A path that does not fit gives an empty string rather than a cut one, which could name
// another file.
void shape_make_path(const char* name, char* output, size_t outputSize) {
  if (!output || outputSize == 0) return;
  output[0] = 0;
  if (!name) return;
  const char* rest = name[0] == '\\' ? name + 1 : name;
  const char* ext = std::strchr(name, '.') ? "" : ".SHP";
  if (!join(output, outputSize, g_directory, rest, ext)) output[0] = 0;
}

int32_t shape_count() { return g_count; }
ShapeRecord* shape_record(int32_t index) {
  return (g_table && index >= 0 && index < g_count) ? &g_table[index] : nullptr;
}
uint32_t shape_bytes_read() { return g_bytesRead; }
int32_t shape_brightness() { return g_brightness; }
void shape_set_skip_frame_hook(ShapeSkipFrameHook hook) { g_skipFrame = hook; }
