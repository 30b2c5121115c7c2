// A private settings store and a message-box recorder for game tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_window.h"
#include "engine/core/error.h"
#include "engine/platform/message_box.h"
#include "engine/platform/registry.h"
#include "engine/platform/text.h"
#include "tests/support/settings_store.h"

// Stands in for the message box so that a test can read what would have been shown. The fixture
// passes capture_box to the settings store fixture, and each call adds a record to one list shared
// by the whole test program. Texts are converted from Big5.
struct CapturedBox {
  bool owned;
  std::string text;     // UTF-8
  std::string caption;  // UTF-8, "(none)" for no caption
  uint32_t style;
};

inline std::vector<CapturedBox>& captured_boxes() {
  static std::vector<CapturedBox> boxes;
  return boxes;
}

inline int capture_box(OsWindow owner, const char* text, const char* caption, uint32_t style) {
  captured_boxes().push_back({owner != nullptr, os_big5_to_utf8(text),
                              caption ? os_big5_to_utf8(caption) : "(none)", style});
  return IDOK;
}

class GameFixture : public SettingsStoreFixture {
 protected:
  GameFixture() : SettingsStoreFixture(kSettingsKey, capture_box) {}
  void SetUp() override {
    // The list outlives a test, so leftovers must go before set-up starts.
    captured_boxes().clear();
    SettingsStoreFixture::SetUp();
  }
};
