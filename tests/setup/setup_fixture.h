// A private settings store, a message-box recorder and made-up display
// devices for the settings program's tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/message_box.h"
#include "engine/platform/registry.h"
#include "engine/platform/text.h"
#include "setup/device_list.h"
#include "setup/settings.h"
#include "tests/support/temp_dir.h"

struct SetupBox {
  bool owned;
  std::string text;     // UTF-8
  std::string caption;  // UTF-8
  uint32_t style;
};

inline std::vector<SetupBox>& setup_boxes() {
  static std::vector<SetupBox> boxes;
  return boxes;
}

inline int capture_setup_box(OsWindow owner, const char* text, const char* caption,
                             uint32_t style) {
  setup_boxes().push_back({owner != nullptr, os_big5_to_utf8(text ? text : ""),
                           os_big5_to_utf8(caption ? caption : ""), style});
  return IDOK;
}

// A device as the display layer would publish it.
inline DisplayDeviceRecord fake_device(const char* description, uint8_t tag) {
  DisplayDeviceRecord r;
  memset(&r, 0, sizeof r);
  snprintf(r.device.description, sizeof r.device.description, "%s", description);
  snprintf(r.device.driver, sizeof r.device.driver, "fake%u", tag);
  // Leading zero digits in every part of the text form.
  const uint8_t guid[16] = {tag, 0x00, 0x0A, 0x00, 0x0B, 0x00, 0x0C, 0x00,
                            0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, tag};
  memcpy(r.device.guid, guid, 16);
  r.host = r.device;
  return r;
}

// Sources for the dialog: no device, one, and two whose descriptions sort
// the other way round.
inline bool no_devices(DisplayDeviceList*) { return true; }
inline bool one_device(DisplayDeviceList* list) {
  list->Add(fake_device("Only Accelerator", 1));
  return true;
}
inline bool two_devices_reversed(DisplayDeviceList* list) {
  list->Add(fake_device("Zeta 3D", 1));
  list->Add(fake_device("alpha 3D", 2));
  return true;
}

class SetupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = dir_.file("Selvaris.reg");
    setenv("SV_REGISTRY", store_.c_str(), 1);
    setup_boxes().clear();
    oldHook_ = os_set_message_box_hook(capture_setup_box);
  }
  void TearDown() override {
    os_set_message_box_hook(oldHook_);
    unsetenv("SV_REGISTRY");
  }

  void SeedDword(const char* name, uint32_t v) {
    OsRegKey* k = os_reg_create_key(kSetupKey);
    ASSERT_NE(k, nullptr);
    os_reg_set_value(k, name, REG_DWORD, &v, 4);
    ASSERT_TRUE(os_reg_close_key(k));
  }
  void SeedString(const char* name, const char* text) {
    OsRegKey* k = os_reg_create_key(kSetupKey);
    ASSERT_NE(k, nullptr);
    os_reg_set_value(k, name, REG_SZ, text, static_cast<uint32_t>(strlen(text)));
    ASSERT_TRUE(os_reg_close_key(k));
  }

  struct Stored {
    bool present = false;
    uint32_t type = REG_NONE;
    std::string bytes;  // strings without their terminator
  };
  Stored Value(const char* name) {
    Stored s;
    OsRegKey* k = os_reg_open_key(kSetupKey);
    if (!k) return s;
    char buf[600] = {};
    uint32_t size = sizeof buf - 1;
    if (os_reg_query_value(k, name, &s.type, buf, &size) == REG_OK) {
      s.present = true;
      if (s.type == REG_SZ && size > 0) --size;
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

  TempDir dir_;
  std::string store_;
  OsMessageBoxHook oldHook_ = nullptr;
};
