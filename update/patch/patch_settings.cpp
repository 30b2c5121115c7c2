#include "update/patch/patch_settings.h"

#include <cstring>

#include "engine/platform/fs.h"
#include "engine/platform/registry.h"

namespace {

constexpr uint32_t kValueMax = 260;

// A value longer than kValueMax gives its first kValueMax bytes when cut is
// set, and leaves the default otherwise.
void read_value(OsRegKey* key, const char* name, bool cut, std::string* out) {
  uint32_t type = 0, size = 0;
  if (os_reg_query_value(key, name, &type, nullptr, &size) != REG_OK) return;
  if (size > kValueMax && !cut) return;
  std::string buffer(size, '\0');
  if (os_reg_query_value(key, name, &type, buffer.data(), &size) != REG_OK) return;
  buffer.resize(size < kValueMax ? size : kValueMax);
  out->assign(buffer.c_str(), strnlen(buffer.c_str(), buffer.size()));
}

}  // namespace

PatchSettings ReadPatchSettings() {
  PatchSettings s;
  if (OsRegKey* key = os_reg_open_key(kPatchRegistryKey)) {
    // A folder cut short would be another folder; a version cut short
    // still compares as the whole one does with "1.041".
    read_value(key, "GAMEDIR", false, &s.game_folder);
    read_value(key, "VERSION", true, &s.version);
    os_reg_close_key(key);
  }
  return s;
}

std::string StageVersion() {
  OsRegKey* key = os_reg_create_key(kPatchRegistryKey);
  if (!key) return {};
  bool set = os_reg_set_value(key, "VERSION", REG_SZ, kPatchNewVersion,
                              static_cast<uint32_t>(strlen(kPatchNewVersion))) == REG_OK;
  std::string staged = os_reg_stage_close_key(key);
  if (!set && !staged.empty()) {
    os_delete(staged.c_str());
    staged.clear();
  }
  return staged;
}

bool WriteVersion(const std::string& staged) { return os_reg_commit_staged(staged); }

bool IsOlderVersion(const std::string& installed) {
  return strcmp(kPatchNewVersion, installed.c_str()) > 0;
}
