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
#include <memory>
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

// The soak's random player. On the map it plays at random: clicks and moves
// anywhere, the main menu opened and closed with Esc and the right button,
// the arrow keys, Space and Enter, pauses. Every `episodeEvery` updates the
// episodes (scripts of their own, e.g. a save into a scratch slot and a load
// of it) come due, and each is played whole, one after the other, once the
// map is calm: to get it calm the player closes what is open and waits for
// the walk to end. Episodes still waiting when the next ones come due are
// dropped. In a fight it plays the party's turns to the fight's end: it
// walks up to the foe and attacks it, or leaves the fight (escape or
// retreat) in `leavePercent` fights of a hundred; it turns the results
// pages.
struct SoakOptions {
  uint32_t seed = 1;
  int updates = 60 * 60 * 60;  // one hour of game time
  int episodeEvery = 60 * 60;  // once a game minute
  std::vector<Recording> episodes;
  int leavePercent = 25;
};

// What the game shows the player before each record it makes: the game
// plays that record next.
struct Sight {
  bool fight = false;  // a fight's loop takes the records
  // On the map: nothing open, and no walk, change of stage or fight under
  // way, so that an episode's first key opens the main menu.
  bool calm = false;
  bool windowOpen = false;  // on the map: a window, a dialogue or a shop takes the input
  // Where a click closes what is open, for what no key closes (a
  // question's answer "no").
  bool closer = false;
  int closerX = 0, closerY = 0;
  // In a fight, what it waits for from the player: a command from the
  // menu, the target of the command chosen, a way back out of a list the
  // menu opened, or the click that turns a results page.
  enum class Ask { kNothing, kCommand, kTarget, kBack, kResults } ask = Ask::kNothing;
  int turn = 0;  // a new number for each turn of a party member
  // The foe the acting member goes for, on the screen, and whether its
  // attack reaches it from where it stands.
  bool foe = false, foeInReach = false;
  int foeX = 0, foeY = 0;
  // A free cell nearer the foe that the member may still walk to.
  bool step = false;
  int stepX = 0, stepY = 0;
  // The rows of the menu (0-8, chosen with the keys 1-9) of the enabled
  // commands, -1 where one is not offered; leave holds escape and retreat.
  int attack = -1, defend = -1;
  int leave[2] = {-1, -1};
};

class SoakPlayer {
 public:
  explicit SoakPlayer(const SoakOptions& options);
  ~SoakPlayer();
  SoakPlayer(const SoakPlayer&) = delete;
  SoakPlayer& operator=(const SoakPlayer&) = delete;

  // The next record for what the game shows now. A change between the map
  // and a fight drops what the player meant to do in the other, with the
  // keys and buttons it held.
  InputRecord Next(const Sight& sight);
  // The episode (its index in the options) the last record belongs to, or
  // -1 for the player's own play.
  int Episode() const;
  long Made() const;
  long Scheduled() const;  // episodes come due so far
  long Started() const;    // episodes begun
  // The episodes' marks, counted in records made.
  const std::vector<Mark>& Marks() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// `updates` records of the soak's player on a map that is always calm, for
// a recording file.
Recording random_soak(const SoakOptions& options);

}  // namespace recmake
