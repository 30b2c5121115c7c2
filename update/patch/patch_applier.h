// The patch applier: after one confirmation it finds the game folder, checks
// the installed version, writes the new programs and replaces four members
// of the game's archive from "UPDATE.PAK" (in the current directory), and
// records the new version only once all of it is on the disk and the
// rewritten archive reads back right.
#pragma once
#include <cstdint>
#include <string>

#include "update/patch/patch_settings.h"

enum : uint32_t {
  PATCH_UPDATED = 1,
  PATCH_ALREADY_DONE = 2,
  PATCH_GAME_ARCHIVE_FAILED = 8,
  PATCH_UPDATE_ARCHIVE_FAILED = 16,
  PATCH_ATTEMPTED = 0x40000000,
};

struct PatchOutcome {
  uint32_t result = 0;
  std::string detail;  // what failed, one line each, for the debug output
};

// The confirmation dialog and its OK button: asks until the user cancels or
// a game folder is known, then applies the update. The settings' game
// folder is changed to the one chosen.
PatchOutcome RunPatchDialog(PatchSettings* settings);
// The update itself over a known game folder. A folder that holds the mark
// of a run of this update that did not finish is updated again whatever
// version is recorded. A failure before anything the game reads has changed
// leaves the game as it was (and no mark); a later one leaves the mark.
PatchOutcome ApplyPatch(const std::string& game_folder, const std::string& installed_version);
// The outcome box (none after a cancel).
void ShowPatchOutcome(const PatchOutcome& outcome);

// The lock file that keeps a second patch applier from running, beside the
// settings store.
std::string patch_lock_path();

// The whole program: 0 after an update, a cancel or an up-to-date game, 1
// when the update failed, 2 when nobody could be asked (no display) and
// nothing was done; a second instance ends at once with 0. Before it asks,
// it takes away what killed runs left (their private temporary folders,
// their staging files beside the settings store and in the recorded game
// folder); the mark of an unfinished update stays.
int patch_main();
