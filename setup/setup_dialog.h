// The settings dialog apart from its toolkit: the state of its controls, the
// fields they exchange with, and what each event does. The toolkit's window
// (setup_window_gtk.h) shows the controls, reports the user's changes into
// them and calls the handlers; tests drive the same handlers headless.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "setup/device_list.h"
#include "setup/dialog_template.h"

// A drop-down list that keeps its entries sorted by text, each carrying a
// number of its own, so positions and numbers can differ.
class SortedComboBox {
 public:
  static constexpr int kNone = -1;

  // The position the entry went to.
  int AddString(const char* text);
  int GetCount() const { return static_cast<int>(m_entries.size()); }
  const char* GetText(int pos) const;  // null outside the list
  void SetItemData(int pos, int32_t data);
  int32_t GetItemData(int pos) const;  // kNone outside the list
  int GetCurSel() const { return m_cur; }
  // kNone (or any position outside the list) clears the selection.
  void SetCurSel(int pos);

 private:
  struct Entry {
    std::string text;
    int32_t data = 0;
  };
  std::vector<Entry> m_entries;
  int m_cur = kNone;
};

struct SetupControls {
  int32_t radio = -1;  // 0 for the first button of the group, 1 for the second
  SortedComboBox devices;
  std::map<int, bool> disabled;

  bool IsEnabled(int id) const {
    auto it = disabled.find(id);
    return it == disabled.end() || !it->second;
  }
  void Enable(int id, bool on) { disabled[id] = !on; }
};

// The picture's place: the frame control's rectangle less 2 pixels each
// side; the sunken edge is drawn on the frame's own rectangle.
DialogRect PictureRectFromFrame(const DialogRect& frame);

class CSetupDlg {
 public:
  using DeviceSource = bool (*)(DisplayDeviceList*);
  static constexpr int kRunning = 0;

  // The game is looked up by that name in this program's own folder.
  explicit CSetupDlg(DeviceSource source = EnumerateDisplayDevices,
                     const char* gameProgram = "SV.EXE");

  bool OnInitDialog();
  void OnSoftware3D();
  void OnAccelerator();
  void OnRun();
  void OnOK();
  // Closed by the window's close command or Escape: nothing is written.
  void OnCancel();

  // kRunning while the dialog is open; then IDC_RUN_GAME, IDOK or IDCANCEL.
  int Result() const { return m_result; }
  bool Ended() const { return m_result != kRunning; }

  SetupControls& Controls() { return m_controls; }
  const DisplayDeviceList& Devices() const { return m_devices; }
  int32_t RenderMode() const { return m_renderMode; }
  int32_t DeviceIndex() const { return m_deviceIndex; }

 private:
  // true: the controls into the fields; false: the fields into the controls.
  bool UpdateData(bool save);
  void EndDialog(int result) { m_result = result; }

  DeviceSource m_source;
  std::string m_gameProgram;
  DisplayDeviceList m_devices;
  SetupControls m_controls;
  int32_t m_renderMode = -1;   // 0 software 3D, 1 accelerator
  int32_t m_deviceIndex = -1;  // record of the device list
  int m_result = kRunning;
};
