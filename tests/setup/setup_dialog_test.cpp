/*
 * Drives the settings dialog without a window: each test builds a CSetupDlg with a function that
 * supplies the devices, calls OnInitDialog to fill the controls from the store and the device
 * list, and then calls the button handlers directly. The results are read from the controls, the
 * store and the recorded message boxes. OnInitDialog has to come first, since the handlers work on
 * the state it sets up. A stored value must therefore be seeded before it, and a test that looks
 * for values left unwritten removes the store after it. The last test covers the string loader
 * alone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "setup/setup_dialog.h"
#include "setup/setup_strings.h"
#include "tests/setup/setup_fixture.h"

namespace {
using SetupDialog = SetupFixture;

TEST_F(SetupDialog, TheOnlyAcceleratorIsChosenByDefaultAndOKWritesIt) {
  CSetupDlg dlg(one_device);
  ASSERT_TRUE(dlg.OnInitDialog());
  SetupControls& c = dlg.Controls();
  EXPECT_EQ(c.radio, 1);
  EXPECT_TRUE(c.IsEnabled(IDC_ACCELERATOR));
  EXPECT_TRUE(c.IsEnabled(IDC_DEVICE_LIST));
  ASSERT_EQ(c.devices.GetCount(), 1);
  EXPECT_EQ(c.devices.GetCurSel(), 0);
  dlg.OnOK();
  EXPECT_EQ(dlg.Result(), IDOK);
  EXPECT_EQ(StoredDword("Hardware"), 1);
  EXPECT_EQ(StoredDword("D3DDevice"), 0);
  EXPECT_EQ(Value("DeviceName").bytes, "Only Accelerator");
  // The 0001 in the first group and the final 01 mark the fake device with number 1.
  EXPECT_EQ(Value("GUID").bytes, "000A0001-000B-000C-0102030405060701");
  EXPECT_EQ(Value("ID").bytes, std::string(reinterpret_cast<const char*>(
                                               dlg.Devices().GetIdentifier(0)), 16));
}

TEST_F(SetupDialog, WithoutDevicesOnlySoftware3DCanBeChosenAndOnlyHardwareIsWritten) {
  SeedDword("Hardware", 1);  // a stored accelerator that is gone
  SeedDword("D3DDevice", 0);
  CSetupDlg dlg(no_devices);
  ASSERT_TRUE(dlg.OnInitDialog());
  SetupControls& c = dlg.Controls();
  // The stored choice of the accelerator gives way to software, because there is no device left to
  // run it on.
  EXPECT_EQ(c.radio, 0);
  EXPECT_TRUE(c.IsEnabled(IDC_SOFTWARE_3D));
  EXPECT_FALSE(c.IsEnabled(IDC_ACCELERATOR));
  EXPECT_FALSE(c.IsEnabled(IDC_DEVICE_LIST));
  // The seeded values must go before OK, or the old D3DDevice would look as if the dialog had
  // written it.
  std::filesystem::remove(store_);
  dlg.OnOK();
  EXPECT_EQ(StoredDword("Hardware"), 0);
  for (const char* name : {"D3DDevice", "DeviceName", "GUID", "ID"})
    EXPECT_FALSE(Value(name).present) << name;
}

TEST_F(SetupDialog, TheChosenEntryOfTheSortedListIsTheDeviceWrittenAndTheNextRunShowsIt) {
  {
    CSetupDlg dlg(two_devices_reversed);
    ASSERT_TRUE(dlg.OnInitDialog());
    SortedComboBox& list = dlg.Controls().devices;
    ASSERT_EQ(list.GetCount(), 2);
    // The order ignores case: by byte value the capital Z would come before the small a. Sorting
    // moves the entries, so each one carries its record number as item data.
    EXPECT_STREQ(list.GetText(0), "alpha 3D");
    EXPECT_EQ(list.GetItemData(0), 1);
    EXPECT_STREQ(list.GetText(1), "Zeta 3D");
    EXPECT_EQ(list.GetItemData(1), 0);
    EXPECT_EQ(list.GetCurSel(), 1);  // record 0 by default
    list.SetCurSel(0);               // the user picks "alpha 3D"
    dlg.OnOK();
  }
  EXPECT_EQ(StoredDword("D3DDevice"), 1);
  EXPECT_EQ(Value("DeviceName").bytes, "alpha 3D");
  EXPECT_EQ(Value("GUID").bytes, "000A0002-000B-000C-0102030405060702");

  // The store holds record 1, which the new dialog must find again at position 0. Taking the
  // stored number for a list position would select "Zeta 3D".
  CSetupDlg again(two_devices_reversed);
  ASSERT_TRUE(again.OnInitDialog());
  EXPECT_EQ(again.Controls().devices.GetCurSel(), 0);
  EXPECT_EQ(again.Controls().radio, 1);
}

TEST_F(SetupDialog, SoftwareChosenWithADeviceListedWritesTheDeviceToo) {
  CSetupDlg dlg(two_devices_reversed);
  ASSERT_TRUE(dlg.OnInitDialog());
  // Here the test sets the radio state itself before calling the handler, in place of a real
  // click.
  dlg.Controls().radio = 0;
  dlg.OnSoftware3D();
  EXPECT_FALSE(dlg.Controls().IsEnabled(IDC_DEVICE_LIST));
  // Disabling the list does not clear its selection, so record 0 is still written beside the
  // software mode.
  dlg.OnOK();
  EXPECT_EQ(StoredDword("Hardware"), 0);
  EXPECT_EQ(StoredDword("D3DDevice"), 0);
  EXPECT_EQ(Value("DeviceName").bytes, "Zeta 3D");
}

TEST_F(SetupDialog, StoredChoicesSetTheControls) {
  // The selected field is a position in the sorted list, not a record number: record 0 is at
  // position 1 and record 1 at position 0.
  struct Case {
    int64_t hardware, device;  // -2: not stored
    int radio, selected;
    bool listEnabled;
  };
  const Case cases[] = {
      {-2, -2, 1, 1, true},  // no key: accelerator, record 0
      {0, 1, 0, 0, false},   // software: the list stays, disabled
      {1, 1, 1, 0, true},
      {1, 5, 1, SortedComboBox::kNone, true},  // a record the list no longer has
  };
  for (const Case& c : cases) {
    std::filesystem::remove(store_);
    // A negative value leaves the entry out of the store altogether.
    if (c.hardware >= 0) SeedDword("Hardware", static_cast<uint32_t>(c.hardware));
    if (c.device >= 0) SeedDword("D3DDevice", static_cast<uint32_t>(c.device));
    CSetupDlg dlg(two_devices_reversed);
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.Controls().radio, c.radio) << c.hardware << "/" << c.device;
    EXPECT_EQ(dlg.Controls().devices.GetCurSel(), c.selected) << c.hardware << "/" << c.device;
    EXPECT_EQ(dlg.Controls().IsEnabled(IDC_DEVICE_LIST), c.listEnabled);
  }
  // With nothing selected, OK writes the mode alone.
  CSetupDlg dlg(two_devices_reversed);
  // The store still holds record 5 from the last case, so this dialog also opens with nothing
  // selected. It is removed only afterwards, to show what OK writes.
  ASSERT_TRUE(dlg.OnInitDialog());
  std::filesystem::remove(store_);
  dlg.OnOK();
  EXPECT_EQ(StoredDword("Hardware"), 1);
  EXPECT_FALSE(Value("D3DDevice").present);
}

TEST_F(SetupDialog, TheRadioButtonsSwitchTheListOnAndOff) {
  SeedDword("Hardware", 0);
  CSetupDlg dlg(one_device);
  ASSERT_TRUE(dlg.OnInitDialog());
  EXPECT_FALSE(dlg.Controls().IsEnabled(IDC_DEVICE_LIST));
  dlg.OnAccelerator();
  EXPECT_TRUE(dlg.Controls().IsEnabled(IDC_DEVICE_LIST));
  dlg.OnSoftware3D();
  EXPECT_FALSE(dlg.Controls().IsEnabled(IDC_DEVICE_LIST));
  // Switching between the modes only changes the controls; the dialog stays open.
  EXPECT_FALSE(dlg.Ended());
}

TEST_F(SetupDialog, ClosingWritesNothing) {
  CSetupDlg dlg(one_device);
  ASSERT_TRUE(dlg.OnInitDialog());
  // A changed choice makes sure that cancelling really discards something.
  dlg.Controls().radio = 0;
  dlg.OnCancel();
  EXPECT_EQ(dlg.Result(), IDCANCEL);
  EXPECT_FALSE(std::filesystem::exists(store_));
}

TEST_F(SetupDialog, AMissingGameGivesTheWarningAndTheDialogStaysOpenWithTheChoiceSaved) {
  CSetupDlg dlg(one_device, "NoSuchGame.EXE");
  ASSERT_TRUE(dlg.OnInitDialog());
  // The choice is saved even though the game cannot be started, as the stored values at the end
  // show.
  dlg.OnRun();
  EXPECT_FALSE(dlg.Ended());
  ASSERT_EQ(setup_boxes().size(), 1u);
  const SetupBox& box = setup_boxes()[0];
  EXPECT_FALSE(box.owned);
  EXPECT_EQ(box.style, MB_ICONEXCLAMATION);
  char text[64], caption[64];
  LoadSetupString(1, text, sizeof text);
  LoadSetupString(2, caption, sizeof caption);
  // The string table holds Big5 text while the box records UTF-8, so the expected text is
  // converted first.
  EXPECT_EQ(box.text, os_big5_to_utf8(text));
  EXPECT_EQ(box.caption, "Selvaris\xe8\xa8\xad\xe5\xae\x9a\xe7\xa8\x8b\xe5\xbc\x8f");  // Selvaris設定程式
  EXPECT_FALSE(box.text.empty());
  EXPECT_EQ(StoredDword("Hardware"), 1);
  EXPECT_EQ(StoredDword("D3DDevice"), 0);
}

TEST_F(SetupDialog, RunStartsTheGameFoundBesideTheProgramAndEnds) {
  // The probe tool sits beside this test program, as the game sits beside
  // the settings program; its name is found without regard to case.
  const std::string out = dir_.file("probe.txt");
  // The started program inherits the environment, so the variable has to be set before OnRun and
  // can be removed once it returns.
  setenv("SV_PROBE_OUT", out.c_str(), 1);
  CSetupDlg dlg(one_device, "PROBE.EXE");
  ASSERT_TRUE(dlg.OnInitDialog());
  dlg.OnRun();
  unsetenv("SV_PROBE_OUT");
  EXPECT_EQ(dlg.Result(), IDC_RUN_GAME);
  EXPECT_TRUE(setup_boxes().empty());
  EXPECT_EQ(StoredDword("Hardware"), 1);
  std::string line;
  // The probe runs on its own after OnRun returns, so its file may not exist yet. It is opened
  // again every 25 ms, for about five seconds at most.
  for (int i = 0; i < 200 && line.empty(); ++i) {
    std::ifstream f(out);
    std::getline(f, line);
    if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_NE(line.find("/probe"), std::string::npos) << line;
  // The probe puts a space before each argument after its own name, so a space would mean that the
  // game was given one.
  EXPECT_EQ(line.find(' '), std::string::npos) << "no arguments: " << line;
}

TEST(SetupStrings, TextsAreCutOnlyBetweenCharacters) {
  char full[64];
  int n = LoadSetupString(1, full, sizeof full);
  ASSERT_GT(n, 4);
  // The fifth byte would be the first half of the third character, so only four bytes are copied
  // and returned.
  char cut[6];  // room for 5 bytes: two Big5 characters, not half a third
  EXPECT_EQ(LoadSetupString(1, cut, sizeof cut), 4);
  EXPECT_EQ(std::string(cut), std::string(full, 4));
  char none[8] = "x";
  // An unknown number returns 0 and still empties the buffer, so the old "x" does not survive.
  EXPECT_EQ(LoadSetupString(99, none, sizeof none), 0);
  EXPECT_STREQ(none, "");
}

}  // namespace
