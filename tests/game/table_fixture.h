// A game folder for the data tables: setting files written as CRLF text,
// the tables reached through their globals as the game has them.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/files/pak.h"
#include "engine/ini/ini.h"
#include "tests/support/temp_dir.h"

// Lines joined with CR LF, as our tools write setting files.
inline std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// One key of a record and where its value must land.
template <class Record>
struct NumberField {
  std::string key;
  int32_t value;
  std::function<int32_t(const Record&)> get;
};
template <class Record>
struct TextField {
  std::string key;
  std::string value;
  std::function<const char*(const Record&)> get;
};

class TableFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    cd_ = std::make_unique<ScopedChdir>(dir_.path());
    pak_init();
    ini_close();
    g_engineError = EngineError{};
  }
  void TearDown() override {
    ini_close();
    pak_unmount_all();
    cd_.reset();
  }
  void write(const std::string& name, const std::vector<std::string>& lines) { dir_.write(name, crlf(lines)); }

  // One section holding every field's key with its value, then checks that
  // each value landed in its own field of the record that find gives.
  template <class Record, class Load, class Find>
  void check_field_map(const std::string& section, const std::vector<NumberField<Record>>& numbers,
                       const std::vector<TextField<Record>>& texts, Load load, Find find) {
    std::vector<std::string> lines{"[" + section + "]", "Sequence = 7"};
    for (const auto& f : numbers) lines.push_back(f.key + " = " + std::to_string(f.value));
    for (const auto& f : texts) lines.push_back(f.key + " = " + f.value);
    write("fields.ini", lines);
    ASSERT_TRUE(load("fields.ini"));
    const Record* r = find(7);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Sequence, 7);
    for (const auto& f : numbers) EXPECT_EQ(f.get(*r), f.value) << section << " key " << f.key;
    for (const auto& f : texts) EXPECT_STREQ(f.get(*r), f.value.c_str()) << section << " key " << f.key;
  }

  TempDir dir_;
  std::unique_ptr<ScopedChdir> cd_;
};
