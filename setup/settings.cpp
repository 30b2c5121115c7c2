/*
 * Reads and writes the display choice under one registry key. Loading fetches just the two
 * numbers; saving also writes the device's name and its identifier, as text and as raw bytes,
 * taken from the device list by index.
 */
#include "setup/settings.h"

#include <cstdio>
#include <cstring>

#include "engine/platform/registry.h"
#include "setup/device_list.h"

const char kSetupKey[] = "Software\\ROZUREZUR\\Selvaris";

void FormatDeviceGuid(const uint8_t g[16], char out[36]) {
  // The first three parts are stored low byte first: bytes 78 56 34 12 print as 12345678. The last
  // eight bytes print in stored order.
  const uint32_t data1 = static_cast<uint32_t>(g[0]) | static_cast<uint32_t>(g[1]) << 8 |
                         static_cast<uint32_t>(g[2]) << 16 | static_cast<uint32_t>(g[3]) << 24;
  const unsigned data2 = static_cast<unsigned>(g[4] | g[5] << 8);
  const unsigned data3 = static_cast<unsigned>(g[6] | g[7] << 8);
  snprintf(out, 36, "%08X-%04X-%04X-%02X%02X%02X%02X%02X%02X%02X%02X", data1, data2, data3,
           g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
}

namespace {
bool read_dword(OsRegKey* key, const char* name, int32_t* out) {
  uint32_t type = 0, value = 0, size = sizeof value;
  if (os_reg_query_value(key, name, &type, &value, &size) != REG_OK) return false;
  // A value of another type or length counts as missing. The output is written only on success, so
  // callers set their default beforehand.
  if (type != REG_DWORD || size != sizeof value) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

void write_dword(OsRegKey* key, const char* name, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  os_reg_set_value(key, name, REG_DWORD, &v, sizeof v);
}
}  // namespace

void LoadSettings(int32_t* renderMode, int32_t* deviceIndex) {
  OsRegKey* key = os_reg_open_key(kSetupKey);
  if (!key) return;
  *renderMode = -1;
  read_dword(key, "Hardware", renderMode);
  *deviceIndex = -1;
  read_dword(key, "D3DDevice", deviceIndex);
  os_reg_close_key(key);
}

void SaveSettings(int32_t renderMode, int32_t deviceIndex, const DisplayDeviceList& devices) {
  OsRegKey* key = os_reg_create_key(kSetupKey);
  if (!key) return;
  write_dword(key, "Hardware", renderMode);
  const char* name = devices.GetDescription(deviceIndex);
  const uint8_t* guid = devices.GetIdentifier(deviceIndex);
  // Both are null when deviceIndex is outside the list, such as -1. Then just "Hardware" is
  // written, and device values already in the key stay as they were.
  if (name && guid) {
    write_dword(key, "D3DDevice", deviceIndex);
    os_reg_set_value(key, "DeviceName", REG_SZ, name, static_cast<uint32_t>(strlen(name)));
    char text[36];
    FormatDeviceGuid(guid, text);
    os_reg_set_value(key, "GUID", REG_SZ, text, static_cast<uint32_t>(strlen(text) + 1));
    os_reg_set_value(key, "ID", REG_BINARY, guid, 16);
  }
  os_reg_close_key(key);
}
