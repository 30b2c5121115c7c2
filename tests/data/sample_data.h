// The built sample game folder as the game sees it: loose files first, then
// the members of its SV.PAK, read through the engine's file layer.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/files/pak.h"

namespace sample_data {

inline std::string game_dir() {
  const char* tools = std::getenv("SV_TOOLS_DIR");
  return tools ? (std::filesystem::path(tools) / ".." / "game").lexically_normal().string() : std::string();
}

// Whether the build made the folder with its archive.
inline bool built() { return !game_dir().empty() && std::filesystem::exists(std::filesystem::path(game_dir()) / "SV.PAK"); }

// From inside the folder, after pak_init: mounts its archive.
inline bool mount() { return pak_mount("SV.PAK") != nullptr; }

// A data file's bytes ("setting\system.ini"); empty when it is missing.
inline std::string read(const std::string& name, bool* found = nullptr) {
  const int32_t h = file_open(name.c_str(), 0);
  if (found) *found = h >= 0;
  if (h < 0) return {};
  std::string bytes(static_cast<size_t>(file_size(h)), '\0');
  if (!bytes.empty()) file_read(h, bytes.data(), static_cast<int32_t>(bytes.size()));
  file_close(h);
  return bytes;
}

inline bool present(const std::string& name) {
  bool found = false;
  read(name, &found);
  return found;
}

}  // namespace sample_data
