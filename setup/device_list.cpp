/*
 * Builds the list of 3D-capable display devices by opening them in turn and copying what the
 * opened device reports into a fixed-size record. Devices without 3D are skipped without ending
 * the walk, so positions in the list can differ from the layer's own.
 */
#include "setup/device_list.h"

#include <cstdio>
#include <cstring>

#include "engine/platform/display.h"

const char* DisplayDeviceList::GetDescription(int i) const {
  if (i < 0 || i >= GetCount()) return nullptr;
  return m_records[static_cast<size_t>(i)].device.description;
}

const uint8_t* DisplayDeviceList::GetIdentifier(int i) const {
  if (i < 0 || i >= GetCount()) return nullptr;
  return m_records[static_cast<size_t>(i)].device.guid;
}

DisplayDeviceRecord MakeDisplayDeviceRecord(const OsDisplayDevice& device) {
  DisplayDeviceRecord r;
  // Zeroing first leaves the version and id fields, which nothing here fills, at 0.
  memset(&r, 0, sizeof r);
  snprintf(r.device.driver, sizeof r.device.driver, "%s", device.driver);
  snprintf(r.device.description, sizeof r.device.description, "%s", device.description);
  memcpy(r.device.guid, device.identity, sizeof r.device.guid);
  r.host = r.device;
  return r;
}

namespace {
// False stops the enumeration.
bool on_enum_device(const OsDisplayDevice& device, bool primary, DisplayDeviceList* list) {
  int32_t result = 0;
  // The first device is opened through a null identifier, the others by their own.
  OsDDraw* dd = os_ddraw_create(primary ? nullptr : device.guid, &result);
  if (!dd) return false;
  const OsDisplayDevice* opened = os_ddraw_device(dd);
  if (opened && (opened->caps & DDCAPS_3D)) list->Add(MakeDisplayDeviceRecord(*opened));
  os_ddraw_release(dd);
  return true;
}
}  // namespace

bool EnumerateDisplayDevices(DisplayDeviceList* list) {
  const std::vector<OsDisplayDevice>& devices = os_display_devices();
  for (size_t i = 0; i < devices.size(); ++i)
    if (!on_enum_device(devices[i], i == 0, list)) break;
  return true;
}
