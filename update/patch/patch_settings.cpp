#include "update/patch/patch_settings.h"

#include <cstring>

#include "engine/platform/registry.h"

namespace {

constexpr uint32_t kValueMax = 260;

void read_value(OsRegKey* key, const char* name, std::string* out) {
  char buffer[kValueMax];
  uint32_t type = 0, size = sizeof buffer;
  if (os_reg_query_value(key, name, &type, buffer, &size) != REG_OK) return;
  if (size > sizeof buffer) return;
  out->assign(buffer, strnlen(buffer, size));
}

}  // namespace

PatchSettings ReadPatchSettings() {
  PatchSettings s;
  if (OsRegKey* key = os_reg_open_key(kPatchRegistryKey)) {
    read_value(key, "GAMEDIR", &s.game_folder);
    read_value(key, "VERSION", &s.version);
    os_reg_close_key(key);
  }
  return s;
}

bool WriteVersion() {
  OsRegKey* key = os_reg_create_key(kPatchRegistryKey);
  if (!key) return false;
  bool set = os_reg_set_value(key, "VERSION", REG_SZ, kPatchNewVersion,
                              static_cast<uint32_t>(strlen(kPatchNewVersion))) == REG_OK;
  return os_reg_close_key(key) && set;
}

bool IsOlderVersion(const std::string& installed) {
  return strcmp(kPatchNewVersion, installed.c_str()) > 0;
}
