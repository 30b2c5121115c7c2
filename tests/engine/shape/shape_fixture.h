// A game folder in a temporary directory with the pools, the display list,
// a 640 x 480 target and the shape manager started on "SHAPE\".
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/files/pak.h"
#include "engine/memory/memory.h"
#include "engine/shape/shape.h"
#include "tests/support/temp_dir.h"
#include "tools/pakpack/pakpack.h"
#include "tools/shpmake/shpmake.h"

// Full red and blue without green in 5:6:5. Pictures written with shp() treat it as transparent.
constexpr uint16_t kKey = 0xF81F;
// changed() counts pixels that differ from this value, so a picture that draws exactly 0x1234
// would go uncounted.
constexpr uint16_t kBackground = 0x1234;

// A small picture with transparent corners, an empty row and colours in
// every channel.
inline shpmake::Picture sample_picture() {
  shpmake::Picture p;
  p.width = 5;
  p.height = 4;
  p.pixels = {kKey,   0xFFFF, 0xF800, 0x07E0, kKey,    //
              kKey,   kKey,   kKey,   kKey,   kKey,    // empty row
              0x001F, 0x8410, kKey,   0x4208, 0xFFE0,  //
              0x0001, 0x0020, 0x0800, 0x7BEF, 0xC618};
  return p;
}

inline std::string as_string(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// SetUp only prepares the folder and the target. A test then calls start(), adds files with
// write() or pack(), and calls build_table() before it looks up names; later files need another
// scan.
class ShapeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Relative paths such as "SHAPE\\" now lead into this test's own folder.
    cd_ = std::make_unique<ScopedChdir>(dir_.path());
    pak_init();
    target_.assign(static_cast<size_t>(DL_SCREEN_W) * DL_SCREEN_H, kBackground);
  }
  void TearDown() override {
    shape_shutdown();
    // Hooks and brightness outlast a test, so they are put back here for the next one.
    shape_set_skip_frame_hook(nullptr);
    lmem_set_overflow_hook(nullptr);
    set_fatal_hook(nullptr);
    pak_unmount_all();
    dlist_shutdown();
    mem_pools_free();
    shape_set_brightness(180);
    // Leaves the temporary folder before dir_ is destroyed.
    cd_.reset();
  }

  // Pools, display list and an empty table; files are added afterwards.
  void start(int format = DL_FORMAT_565, int32_t localPool = 1 << 16, int32_t capacity = 1024) {
    mem_pools_init(1 << 20, localPool);
    ASSERT_TRUE(dlist_init(format, 1 << 18));
    // The pitch is in bytes, two for each pixel.
    dlist_set_target(target_.data(), DL_SCREEN_W * 2);
    shape_init("SHAPE\\", capacity);
  }
  void build_table() {
    shape_add_directory("SHAPE\\");
    shape_sort_table();
  }

  std::vector<uint8_t> shp(const shpmake::Picture& p, int hotX = 0, int hotY = 0) {
    return shpmake::write_shp(p, kKey, hotX, hotY);
  }
  void write(const std::string& path, const std::vector<uint8_t>& bytes) { dir_.write(path, as_string(bytes)); }
  void pack(const std::string& archive, const std::vector<pakpack::Member>& members) {
    std::string bytes, error;
    // A failed assertion here leaves only this helper; the test itself goes on.
    ASSERT_TRUE(pakpack::build(members, pakpack::Options{}, &bytes, &error)) << error;
    dir_.write(archive, bytes);
    ASSERT_NE(pak_mount(archive.c_str(), PAK_MOUNT_READ), nullptr);
  }

  // Clears the target first and the queue afterwards, so at() and changed() show just the draws
  // queued since the last render or reset.
  void render() {
    std::fill(target_.begin(), target_.end(), kBackground);
    dlist_render();
    dlist_reset();
  }
  // Coordinates are not checked; x and y must lie on the screen.
  uint16_t at(int x, int y) const { return target_[static_cast<size_t>(y) * DL_SCREEN_W + x]; }
  int changed() const {
    int n = 0;
    for (uint16_t v : target_) n += v != kBackground;
    return n;
  }
  int queued(int layer = 0) const {
    int n = 0;
    for (const LayerNode* p = dlist_layer_first(layer); p; p = p->next) ++n;
    return n;
  }

  TempDir dir_;
  std::unique_ptr<ScopedChdir> cd_;
  std::vector<uint16_t> target_;
};
