/*
 * Carries out the settings dialog's behaviour on plain data, without the toolkit. OnInitDialog
 * loads the stored choice, fills the sorted device list and sets the controls; the radio handlers
 * just switch that list on or off. OnRun and OnOK copy the controls back into the fields and save
 * them, and OnCancel ends the dialog without saving.
 */
#include "setup/setup_dialog.h"

#include <algorithm>

#include "engine/platform/message_box.h"
#include "engine/platform/process.h"
#include "setup/settings.h"
#include "setup/setup_strings.h"

namespace {
// The list's own order: ASCII letters without regard to case, other bytes
// as they are (Big5 lead and trail bytes sort as the code table does).
int compare_text(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Without the unsigned cast, bytes from 0x80 up could turn negative and sort before ASCII.
    int ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
    if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
}  // namespace

int SortedComboBox::AddString(const char* text) {
  Entry e;
  e.text = text ? text : "";
  // An equal text goes after those already there, so devices of the same name keep the order they
  // were added in.
  auto it = std::upper_bound(m_entries.begin(), m_entries.end(), e,
                             [](const Entry& x, const Entry& y) {
                               return compare_text(x.text, y.text) < 0;
                             });
  int pos = static_cast<int>(it - m_entries.begin());
  m_entries.insert(it, e);
  // Keeps the selection on the same entry: with position 1 selected, an insertion at 0 makes it 2.
  // kNone is below every position and stays.
  if (m_cur >= pos) ++m_cur;
  return pos;
}

const char* SortedComboBox::GetText(int pos) const {
  if (pos < 0 || pos >= GetCount()) return nullptr;
  return m_entries[static_cast<size_t>(pos)].text.c_str();
}

void SortedComboBox::SetItemData(int pos, int32_t data) {
  if (pos >= 0 && pos < GetCount()) m_entries[static_cast<size_t>(pos)].data = data;
}

int32_t SortedComboBox::GetItemData(int pos) const {
  if (pos < 0 || pos >= GetCount()) return kNone;
  return m_entries[static_cast<size_t>(pos)].data;
}

void SortedComboBox::SetCurSel(int pos) { m_cur = (pos >= 0 && pos < GetCount()) ? pos : kNone; }

DialogRect PictureRectFromFrame(const DialogRect& frame) {
  return {frame.x + 2, frame.y + 2, frame.width - 4, frame.height - 4};
}

CSetupDlg::CSetupDlg(DeviceSource source, const char* gameProgram)
    : m_source(source), m_gameProgram(gameProgram ? gameProgram : "") {}

bool CSetupDlg::UpdateData(bool save) {
  // The radio group always has one button on, so the exchange cannot fail.
  if (save)
    m_renderMode = m_controls.radio;
  else
    m_controls.radio = m_renderMode;
  return true;
}

bool CSetupDlg::OnInitDialog() {
  LoadSettings(&m_renderMode, &m_deviceIndex);
  if (m_source) m_source(&m_devices);
  SortedComboBox& list = m_controls.devices;
  // The number must be attached at once, since a later insertion can shift positions: adding B (0)
  // and then A (1) leaves A at position 0 with number 1.
  for (int i = 0; i < m_devices.GetCount(); ++i)
    list.SetItemData(list.AddString(m_devices.GetDescription(i)), i);
  if (m_deviceIndex == -1) m_deviceIndex = 0;
  // A stored index that matches no entry selects nothing. Unless the user then picks a device,
  // saving passes kNone and leaves the stored device values alone.
  for (int pos = 0; pos < list.GetCount(); ++pos)
    if (list.GetItemData(pos) == m_deviceIndex) list.SetCurSel(pos);
  if (m_renderMode == -1) m_renderMode = 1;
  // Comes after the default of 1, so that with no device the mode is software whatever was stored.
  if (m_devices.GetCount() == 0) {
    m_controls.Enable(IDC_ACCELERATOR, false);
    m_controls.Enable(IDC_DEVICE_LIST, false);
    m_renderMode = 0;
  }
  if (m_renderMode == 0) m_controls.Enable(IDC_DEVICE_LIST, false);
  UpdateData(false);
  return true;
}

void CSetupDlg::OnSoftware3D() { m_controls.Enable(IDC_DEVICE_LIST, false); }

void CSetupDlg::OnAccelerator() { m_controls.Enable(IDC_DEVICE_LIST, true); }

void CSetupDlg::OnRun() {
  if (!UpdateData(true)) return;
  m_deviceIndex = m_controls.devices.GetItemData(m_controls.devices.GetCurSel());
  // Saved before the start, so the game can find the current choice in the store. If the start
  // fails, the dialog stays open with the choice already saved.
  SaveSettings(m_renderMode, m_deviceIndex, m_devices);
  // The game is the program beside this one; the current directory, which is
  // the game folder, goes with it.
  if (!os_find_program(m_gameProgram.c_str()).empty() &&
      os_start_program(m_gameProgram.c_str()) != 0) {
    EndDialog(IDC_RUN_GAME);
    return;
  }
  char text[64], caption[64];
  LoadSetupString(1, text, sizeof text);
  LoadSetupString(2, caption, sizeof caption);
  os_message_box(nullptr, text, caption, MB_ICONEXCLAMATION);
}

void CSetupDlg::OnOK() {
  if (!UpdateData(true)) return;
  m_deviceIndex = m_controls.devices.GetItemData(m_controls.devices.GetCurSel());
  SaveSettings(m_renderMode, m_deviceIndex, m_devices);
  EndDialog(IDOK);
}

void CSetupDlg::OnCancel() { EndDialog(IDCANCEL); }
