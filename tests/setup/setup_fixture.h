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
#include "tests/support/settings_store.h"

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

class SetupFixture : public SettingsStoreFixture {
 protected:
  SetupFixture() : SettingsStoreFixture(kSetupKey, capture_setup_box) {}
  void SetUp() override {
    setup_boxes().clear();
    SettingsStoreFixture::SetUp();
  }
};
