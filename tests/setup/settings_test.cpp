/*
 * Checks how a device identifier is turned into text, how the display choice is saved and loaded,
 * and how the list of 3D devices follows the display layer. The saving tests call SaveSettings and
 * then read single values back from the store; the loading test seeds the store first and then
 * calls LoadSettings. Where a test saves more than once it removes the store in between, so that a
 * value from an earlier save cannot pass for a new one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/platform/display.h"
#include "tests/setup/setup_fixture.h"

namespace {
// Sixteen identifier bytes and the text expected for them: groups of 8, 4, 4 and 16 hex digits
// with three hyphens, 35 characters in all.
struct GuidCase {
  uint8_t bytes[16];
  const char* text;
};

TEST(DeviceGuidText, EveryPartKeepsItsLeadingZerosAndTheLastTwoPartsHaveNoHyphen) {
  const GuidCase cases[] = {
      {{0}, "00000000-0000-0000-0000000000000000"},
      {{0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x04, 0x00, 0x05, 0x06, 0x07,
        0x08, 0x09},
       "00000001-0002-0003-0004000506070809"},
      // The first three parts are little-endian words of the bytes.
      {{0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45,
        0x67, 0x89},
       "12345678-9ABC-DEF0-ABCDEF0123456789"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF},
       "FFFFFFFF-FFFF-FFFF-FFFFFFFFFFFFFFFF"},
  };
  for (const GuidCase& c : cases) {
    // Exactly the 35 characters and the terminator. The fill of x makes a missing terminator show
    // up in the comparison.
    char text[36];
    memset(text, 'x', sizeof text);
    FormatDeviceGuid(c.bytes, text);
    EXPECT_STREQ(text, c.text);
  }
}

using SettingsRecord = SetupFixture;

TEST_F(SettingsRecord, WithoutAChosenDeviceOnlyHardwareIsWritten) {
  DisplayDeviceList list;
  // The only valid index is 0, so device 1 below is the first one past the end.
  list.Add(fake_device("Only Accelerator", 1));
  struct Case {
    int32_t mode, device;
  };
  // No selection, and an index the list does not have.
  for (Case c : {Case{0, -1}, Case{1, 1}, Case{1, 7}}) {
    std::filesystem::remove(store_);
    SaveSettings(c.mode, c.device, list);
    EXPECT_EQ(StoredDword("Hardware"), c.mode);
    for (const char* name : {"D3DDevice", "DeviceName", "GUID", "ID"})
      EXPECT_FALSE(Value(name).present) << name << " device " << c.device;
  }
  std::filesystem::remove(store_);
  // Index 0 is out of range too when the list is empty.
  SaveSettings(0, 0, DisplayDeviceList());
  EXPECT_EQ(StoredDword("Hardware"), 0);
  EXPECT_FALSE(Value("D3DDevice").present);
}

TEST_F(SettingsRecord, AChosenDeviceWritesAllFiveValuesWithTheirTypesAndBytes) {
  DisplayDeviceList list;
  list.Add(fake_device("First", 1));
  // The second argument reappears in the identifier: 0x2F gives the 002F in the first group of the
  // text below and its last two digits.
  list.Add(fake_device("Second 3D", 0x2F));
  SaveSettings(1, 1, list);
  EXPECT_EQ(StoredDword("Hardware"), 1);
  EXPECT_EQ(StoredDword("D3DDevice"), 1);
  Stored name = Value("DeviceName");
  EXPECT_EQ(name.type, REG_SZ);
  EXPECT_EQ(name.bytes, "Second 3D");
  Stored text = Value("GUID");
  EXPECT_EQ(text.type, REG_SZ);
  EXPECT_EQ(text.bytes, "000A002F-000B-000C-010203040506072F");
  Stored id = Value("ID");
  EXPECT_EQ(id.type, REG_BINARY);
  // The length is given explicitly because the identifier contains zero bytes, at which a plain C
  // string would end.
  EXPECT_EQ(id.bytes, std::string(reinterpret_cast<const char*>(list.GetIdentifier(1)), 16));
}

TEST_F(SettingsRecord, AStoreThatCannotBeWrittenIsLeftAlone) {
  // The store's folder would have to be made inside a plain file.
  dir_.write("file", "x");
  std::string bad = dir_.file("file/Selvaris.reg");
  setenv("SV_REGISTRY", bad.c_str(), 1);
  DisplayDeviceList list;
  list.Add(fake_device("Only", 1));
  // The failure stays silent: no file appears and no message box is raised.
  SaveSettings(1, 0, list);
  EXPECT_FALSE(std::filesystem::exists(bad));
  EXPECT_TRUE(setup_boxes().empty());
}

TEST_F(SettingsRecord, LoadingKeepsTheFieldsWithoutAKeyAndGivesMinusOneForMissingValues) {
  // Arbitrary values that a load would not produce, so it shows whether the fields were written at
  // all.
  int32_t mode = 5, device = 6;
  LoadSettings(&mode, &device);  // no store at all
  EXPECT_EQ(mode, 5);
  EXPECT_EQ(device, 6);

  SeedString("Other", "x");  // the key, without either value
  LoadSettings(&mode, &device);
  EXPECT_EQ(mode, -1);
  EXPECT_EQ(device, -1);

  SeedString("Hardware", "1");  // the wrong type counts as missing
  SeedDword("D3DDevice", 3);
  // Reset so that the -1 and the 3 below can only come from this load.
  mode = device = 9;
  LoadSettings(&mode, &device);
  EXPECT_EQ(mode, -1);
  EXPECT_EQ(device, 3);

  SeedDword("Hardware", 0);
  LoadSettings(&mode, &device);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(device, 3);
}

TEST(DisplayDevices, ListTheLayers3DDevicesInItsOrderWithTheIdentifiersTheGameMatches) {
  // An OpenGL context can be had without a display here, so the layer can
  // publish its accelerator.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  DisplayDeviceList list;
  ASSERT_TRUE(EnumerateDisplayDevices(&list));
  // Counts the 3D devices alone, because the list leaves the others out: its index n is the nth 3D
  // device, not the layer's own index.
  int n = 0;
  for (const OsDisplayDevice& d : os_display_devices()) {
    if (!(d.caps & DDCAPS_3D)) continue;
    ASSERT_LT(n, list.GetCount());
    EXPECT_STREQ(list.GetDescription(n), d.description);
    EXPECT_EQ(memcmp(list.GetIdentifier(n), d.identity, 16), 0);
    ++n;
  }
  EXPECT_EQ(list.GetCount(), n);
  // An index one past the end or below zero gives null instead of reading outside the list.
  EXPECT_EQ(list.GetDescription(n), nullptr);
  EXPECT_EQ(list.GetIdentifier(-1), nullptr);
}
}  // namespace
