// A private settings store and a message-box recorder for game tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/platform/message_box.h"
#include "engine/platform/registry.h"
#include "engine/platform/text.h"
#include "game/game_window.h"
#include "tests/support/temp_dir.h"

struct CapturedBox {
  bool owned;
  std::string text;     // UTF-8
  std::string caption;  // UTF-8, "(none)" for no caption
  uint32_t style;
};

// A static inside an inline function is one object for the whole program, so the hook and the
// tests share the same list whichever source file they are in.
inline std::vector<CapturedBox>& captured_boxes() {
  static std::vector<CapturedBox> boxes;
  return boxes;
}

// Stands in for the real message box: it notes the call and answers OK at once, so no test waits
// for a click. The text arrives as Big5 and is kept as UTF-8.
inline int capture_box(OsWindow owner, const char* text, const char* caption, uint32_t style) {
  captured_boxes().push_back({owner != nullptr, os_big5_to_utf8(text),
                              caption ? os_big5_to_utf8(caption) : "(none)", style});
  return IDOK;
}

// Gives each test its own settings file and an empty list of message boxes. The previous hook is
// put back afterwards, so nothing carries over to the next test.
class GameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = dir_.file("Selvaris.reg");
    setenv("SV_REGISTRY", store_.c_str(), 1);
    captured_boxes().clear();
    oldHook_ = os_set_message_box_hook(capture_box);
  }
  void TearDown() override {
    os_set_message_box_hook(oldHook_);
    unsetenv("SV_REGISTRY");
  }

  // A failing ASSERT leaves only this helper, not the test that called it. The same goes for the
  // other Seed helpers.
  void SeedDword(const char* name, uint32_t v) {
    OsRegKey* k = os_reg_create_key(kSettingsKey);
    ASSERT_NE(k, nullptr);
    os_reg_set_value(k, name, REG_DWORD, &v, 4);
    ASSERT_TRUE(os_reg_close_key(k));
  }
  void SeedString(const char* name, const char* text) {
    OsRegKey* k = os_reg_create_key(kSettingsKey);
    ASSERT_NE(k, nullptr);
    // The length leaves out the terminating zero.
    os_reg_set_value(k, name, REG_SZ, text, static_cast<uint32_t>(strlen(text)));
    ASSERT_TRUE(os_reg_close_key(k));
  }
  void SeedBinary(const char* name, const void* data, uint32_t size) {
    OsRegKey* k = os_reg_create_key(kSettingsKey);
    ASSERT_NE(k, nullptr);
    os_reg_set_value(k, name, REG_BINARY, data, size);
    ASSERT_TRUE(os_reg_close_key(k));
  }
  // A DWORD of the store, or -2 when it is missing.
  int64_t StoredDword(const char* name) {
    OsRegKey* k = os_reg_open_key(kSettingsKey);
    if (!k) return -2;
    uint32_t type = 0, v = 0, size = 4;
    int32_t r = os_reg_query_value(k, name, &type, &v, &size);
    os_reg_close_key(k);
    // The wider return type keeps -2 apart from stored values: 0xFFFFFFFF comes back as
    // 4294967295. A value of another type counts as missing.
    return r == REG_OK && type == REG_DWORD ? static_cast<int64_t>(v) : -2;
  }
  // A string of the store, or "(missing)".
  std::string StoredString(const char* name) {
    OsRegKey* k = os_reg_open_key(kSettingsKey);
    if (!k) return "(missing)";
    char buf[300] = {};
    // The buffer starts out as zeros and its last byte is held back, so the text ends properly
    // even when it was stored without a zero.
    uint32_t type = 0, size = sizeof buf - 1;
    int32_t r = os_reg_query_value(k, name, &type, buf, &size);
    os_reg_close_key(k);
    return r == REG_OK && type == REG_SZ ? std::string(buf) : "(missing)";
  }
  bool StoredPresent(const char* name) {
    OsRegKey* k = os_reg_open_key(kSettingsKey);
    if (!k) return false;
    uint32_t size = 0;
    // Asks with no buffers, so a value of whatever type counts as present.
    bool r = os_reg_query_value(k, name, nullptr, nullptr, &size) == REG_OK;
    os_reg_close_key(k);
    return r;
  }

  TempDir dir_;
  std::string store_;
  OsMessageBoxHook oldHook_ = nullptr;
};
