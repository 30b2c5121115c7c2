// recmake: input recordings in the format "-Save" writes and "-Load" plays
// (consecutive 48-byte records, one per game-play update), built from a
// readable script of steps, or made at random for long soak runs.
//
// Script: one step a line; '#' or ';' starts a comment.
//   move X Y            the pointer moves to pixel (X, Y) (one update)
//   click X Y           the pointer moves there, the left button goes down
//                       (one update) and comes up (one update)
//   click cell C R      the same on the centre of 16-pixel cell (C, R) of a
//                       stage whose view starts at (0, 0)
//   rclick X Y          the same with the right button
//   press X Y           the pointer moves there (one update) and the left
//                       button goes down (one update); release X Y the same
//                       with the button coming up
//   key NAME            the key goes down (one update) and up (one update);
//                       NAME is esc, space, enter, up, down, left, right,
//                       shift, lctrl, f1, f2, f10, f11, f12 or a letter a-z
//   type C              the character C is typed (one update)
//   wait N              N updates with nothing changing
//   mark NAME           names the point reached (no update): the number of
//                       records written so far
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/input_record.h"

namespace recmake {

struct Mark {
  std::string name;
  int record;  // records before the mark
};

struct Recording {
  std::vector<InputRecord> records;
  std::vector<Mark> marks;
  // Where a mark of that name is, or -1.
  int MarkAt(const std::string& name) const;
};

// Turns a script into records; false with a message naming the line, also
// when the script would make more than maxRecords records.
bool parse_script(const std::string& text, Recording* out, std::string* error, size_t maxRecords = SIZE_MAX);

// The records as the recording file holds them.
std::string to_bytes(const Recording& r);
// Reads a recording file's bytes (a trailing partial record is dropped, as
// playback does).
Recording from_bytes(const std::string& bytes);

// A random player: clicks and moves anywhere, the main menu opened and
// closed with Esc and the right button, the arrow keys and Space, pauses;
// every `episodeEvery` updates one of the episodes (scripts of their own,
// e.g. a save and a load into a scratch slot) is played whole, in turn.
struct SoakOptions {
  uint32_t seed = 1;
  int updates = 60 * 60 * 60;  // one hour of game time
  int episodeEvery = 60 * 60;  // once a game minute
  std::vector<Recording> episodes;
};
Recording random_soak(const SoakOptions& options);

}  // namespace recmake
