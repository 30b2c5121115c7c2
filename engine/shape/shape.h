// The shape manager: one table of every shape (a run-length encoded 16-bit
// picture in its own SHP file) found in the shape folder on disk and in the
// mounted archives, sorted by upper-cased name; pictures are read on demand
// into the global pool (kept for good) or the local pool (forgotten when the
// local pool is emptied and read again when next drawn).
//
// SHP file, little-endian: "TLHS", run form (0), three unread words, width,
// height, hot spot x and y (i32), one u32 offset per row from the start of
// the file, then per row runs of {u16 x, u16 count, count pixels (5:6:5)}
// ended by a u16 0xFFFF where the next x would stand.
//
// A loaded picture is the file prepared in place into the layout of
// engine/draw/shape_image.h. A file that cannot be opened, is short, lacks
// the tag or whose rows, runs or terminators do not fit its bytes or its
// width leaves its record without a picture: drawing it gives nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/draw/shape_image.h"

enum : uint16_t {
  SHAPE_NOT_LOADED = 0,
  SHAPE_GLOBAL = 1,
  SHAPE_LOCAL = 2,
};

struct ShapeRecord {
  ShapeImage* image;  // the prepared picture, null while not loaded
  ShapeImage* spareImage;  // moved into image when the local pool is emptied
  uint16_t flags;
  uint16_t residency;  // stays SHAPE_LOCAL after the local pool is emptied
  uint32_t length;  // file size in bytes
  ShapeRecord* self;
  const char* name;  // upper-cased path, e.g. "SHAPE\HERO\WALK01.SHP"
  // Set when reading the file failed: it is not tried again (each try would
  // take pool memory and report again).
  bool unreadable;
};

constexpr size_t kShapePathMax = 260;

void shape_init(const char* directory, int32_t capacity);
void shape_shutdown();
void shape_add_directory(const char* directory);
void shape_sort_table();
void shape_load_default(int32_t flag, const char* name);
ShapeRecord* shape_default();
ShapeRecord* shape_find(const char* fullName);
ShapeRecord* shape_exists(const char* name);
ShapeRecord* shape_load(const char* name);
ShapeRecord* shape_load_global(const char* name);
void shape_make_resident(ShapeRecord* record);
int32_t shape_width(ShapeRecord* record);
int32_t shape_height(ShapeRecord* record);
void shape_preload(const char* pattern);
void shape_release_local();
void shape_set_brightness(int32_t percentage);
ShapeRecord* shape_from_bitmap(const uint16_t* pixels, int32_t width, int32_t height, int32_t xOffset,
                               int32_t yOffset, int32_t pitchBytes);
void shape_free_built(ShapeRecord* record);
// output gets the shape directory + name (a leading "\" dropped) + ".SHP"
// when the name has no "." at all; an empty string when it does not fit.
void shape_make_path(const char* name, char* output, size_t outputSize);

// Prepares size bytes of an SHP file in place for the given pixel format
// (DL_FORMAT_565 or DL_FORMAT_555); false, with the bytes possibly changed,
// when they are not a sound SHP picture.
bool shape_prepare(void* bytes, size_t size, int format);

// Table access for tests and tools.
int32_t shape_count();
ShapeRecord* shape_record(int32_t index);
uint32_t shape_bytes_read();
int32_t shape_brightness();

// Called when the local pool is emptied while a frame is being queued: the
// commands queued so far may point into the pool, so the frame must not be
// shown. Wired when the screen start-up lands: it installs its
// screen_skip_frame here.
using ShapeSkipFrameHook = void (*)();
void shape_set_skip_frame_hook(ShapeSkipFrameHook hook);
