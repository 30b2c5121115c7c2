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
// (a longer value keeps the default); a value is cut at its first zero.
PatchSettings ReadPatchSettings();
// Sets "VERSION" to "1.041" (5 bytes, no terminator); false when the store
// could not be written.
bool WriteVersion();
// "1.041" greater than the installed version, byte by byte as unsigned
// characters (plain string order: "1.04" and "0.99" are older, "1.05" not).
bool IsOlderVersion(const std::string& installed);
