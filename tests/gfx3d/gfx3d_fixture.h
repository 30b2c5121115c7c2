// Shared pieces of the 3D library's tests: the library's message lines
// captured, and a display device over a padded memory back buffer whose lock
// can be made to fail.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/display.h"
#include "gfx3d/display_device.h"
#include "gfx3d/gfx_base.h"

namespace gfx3dtest {

inline std::vector<std::string>& messages() {
  static std::vector<std::string> m;
  return m;
}

inline void capture(const char* text) { messages().push_back(text); }

class Gfx3dTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx_clear_error();
    messages().clear();
    gfx_set_error_sink(capture);
    os_display_force_555(false);
  }
  void TearDown() override {
    gfx_set_error_sink(nullptr);
    gfx_clear_error();
    os_display_force_555(false);
  }
};

class FakeDevice : public CDisplayDevice {
 public:
  static constexpr int32_t kPad = 24;  // bytes past each row

  FakeDevice(int32_t w, int32_t h, bool is555 = false) : CDisplayDevice(nullptr, w, h, 16) {
    if (is555) SetFormat555();
    pitch = w * 2 + kPad;
    back.assign((size_t)pitch * h, 0xEE);
    FillShadeTables();
  }
  bool Present() override {
    ++presents;
    return true;
  }
  bool Lock(void** pixels, int32_t* p) override {
    ++locks;
    if (failLock) return false;
    *pixels = back.data();
    *p = pitch;
    return true;
  }
  void Unlock() override { ++unlocks; }

  uint16_t At(int x, int y) const {
    uint16_t v;
    memcpy(&v, back.data() + (size_t)y * pitch + (size_t)x * 2, 2);
    return v;
  }
  void Put(int x, int y, uint16_t v) { memcpy(back.data() + (size_t)y * pitch + (size_t)x * 2, &v, 2); }

  std::vector<uint8_t> back;
  int32_t pitch = 0;
  bool failLock = false;
  int presents = 0, locks = 0, unlocks = 0;
};

}  // namespace gfx3dtest
