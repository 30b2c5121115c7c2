// A private settings store for tests: the store file in a temporary folder,
// values seeded and read back under one key, and message boxes sent to a
// recorder while the fixture lives.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/platform/message_box.h"
#include "engine/platform/registry.h"
#include "tests/support/temp_dir.h"

class SettingsStoreFixture : public ::testing::Test {
 protected:
  SettingsStoreFixture(const char* key, OsMessageBoxHook hook) : key_(key), hook_(hook) {}

  void SetUp() override {
    store_ = dir_.file("Selvaris.reg");
    setenv("SV_REGISTRY", store_.c_str(), 1);
    oldHook_ = os_set_message_box_hook(hook_);
  }
  void TearDown() override {
    os_set_message_box_hook(oldHook_);
    unsetenv("SV_REGISTRY");
  }

  void Seed(const char* name, uint32_t type, const void* data, uint32_t size) {
    OsRegKey* k = os_reg_create_key(key_);
    ASSERT_NE(k, nullptr);
    os_reg_set_value(k, name, type, data, size);
    ASSERT_TRUE(os_reg_close_key(k));
  }
  void SeedDword(const char* name, uint32_t v) { Seed(name, REG_DWORD, &v, 4); }
  void SeedString(const char* name, const char* text) {
    Seed(name, REG_SZ, text, static_cast<uint32_t>(strlen(text)));
  }
  void SeedBinary(const char* name, const void* data, uint32_t size) { Seed(name, REG_BINARY, data, size); }

  struct Stored {
    bool present = false;
    uint32_t type = REG_NONE;
    std::string bytes;  // strings without their terminator
  };
  Stored Value(const char* name) {
    Stored s;
    OsRegKey* k = os_reg_open_key(key_);
    if (!k) return s;
    char buf[600] = {};
    uint32_t size = sizeof buf - 1;
    if (os_reg_query_value(k, name, &s.type, buf, &size) == REG_OK) {
      s.present = true;
      if (s.type == REG_SZ && size > 0 && buf[size - 1] == '\0') --size;
      s.bytes.assign(buf, size);
    }
    os_reg_close_key(k);
    return s;
  }
  // A DWORD of the store, or -2 when it is missing or of another type.
  int64_t StoredDword(const char* name) {
    Stored s = Value(name);
    if (!s.present || s.type != REG_DWORD || s.bytes.size() != 4) return -2;
    uint32_t v;
    memcpy(&v, s.bytes.data(), 4);
    return v;
  }
  // A string of the store, or "(missing)".
  std::string StoredString(const char* name) {
    Stored s = Value(name);
    return s.present && s.type == REG_SZ ? std::string(s.bytes.c_str()) : "(missing)";
  }
  bool StoredPresent(const char* name) { return Value(name).present; }

  TempDir dir_;
  std::string store_;

 private:
  const char* key_;
  OsMessageBoxHook hook_;
  OsMessageBoxHook oldHook_ = nullptr;
};
