// What the patch applier keeps in the settings store: the game folder
// ("GAMEDIR") and the installed version ("VERSION").
#pragma once
#include <string>

inline constexpr char kPatchRegistryKey[] = "Software\\ROZUREZUR\\Selvaris";
inline constexpr char kPatchNewVersion[] = "1.041";

struct PatchSettings {
  std::string game_folder;         // empty when missing
  std::string version = "0.00";    // the default when missing
};

// Defaults, then "GAMEDIR" and "VERSION" of any type, up to 260 bytes each
// (a longer folder keeps the default; a longer version gives its first 260
// bytes); a value is cut at its first zero.
PatchSettings ReadPatchSettings();
// Setting "VERSION" to "1.041" (5 bytes, no terminator) in two steps: the
// store with the new value is written in full beside itself (its path, or
// empty when it could not be), and WriteVersion puts it in place; false
// when that failed. Until then the store shows the old version.
std::string StageVersion();
bool WriteVersion(const std::string& staged);
// "1.041" greater than the installed version, byte by byte as unsigned
// characters (plain string order: "1.04" and "0.99" are older, "1.05" not).
bool IsOlderVersion(const std::string& installed);
