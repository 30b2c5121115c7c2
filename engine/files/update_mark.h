// The mark an update leaves in the game folder while it changes it: the
// file "UPDATE.RUN", whose first line names the update. The update writes it
// (flushed to the disk) before it changes anything and deletes it once all
// of the update and the new version are on the disk, so a folder that holds
// it may hold a mix of old and new files: the game does not start in it,
// and the next run of that update finishes it.
#pragma once
#include <string>

inline constexpr char kUpdateMarkName[] = "UPDATE.RUN";
// The longest update name a mark gives.
inline constexpr size_t kUpdateMarkNameMax = 63;

// Whether the folder (a data name; empty for the current folder) holds a
// mark; *update receives the name its first line gives (printable ASCII
// only, cut at kUpdateMarkNameMax; empty when it gives none).
bool update_mark_read(const std::string& folder, std::string* update);

// The box's text (Big5) for an update that did not finish.
std::string update_unfinished_text(const std::string& update);

// The game's check at start-up, over the current folder: when it holds a
// mark, the box says which update to run again and the result is true (the
// game must not start).
bool update_refuses_start();
