// The hidden console: words typed anywhere during the title, game play,
// game over and the staff roll switch cheat and debug modes and act on the
// game. There is no window; feedback comes as a status message.
#pragma once
#include <cstddef>
#include <cstdint>

#include "app/game_window_pending.h"
#include "engine/input/keyseq.h"

constexpr int32_t kConsoleEntries = 64;
constexpr int32_t kConsoleWords = 33;

// Hands the console's table to the typed-sequence matcher.
void RegisterCheatTable();
// The table itself (entries past the 33 words are empty and never match).
KeySeqEntry* CheatTable();
// The stage and gateway of the last MAP word, 0 each until one is typed.
void GetRememberedMap(int32_t* stage, int32_t* gateway);
void ResetRememberedMap();

// The item id of INSERTITEM and REMOVEITEM: the five characters after the
// word read as hexadecimal; a character that is not a hexadecimal digit ends
// the number.
int32_t ParseConsoleItemId(const char* five);

// Text 210 or 211 with the item's name: used as a format only when its one
// conversion is a single %s; any other text is shown as it stands.
void FormatItemFeedback(const char* text, const char* name, char* buffer, size_t size);

// Step 3 of the LEVEL word for character i: the "PLAYER" sections of
// "setting\player.ini" whose Sequence is i set the base values and level 1.
// False (with code -3 recorded) when the file does not open; base keeps its
// values then.
bool ReadPlayerBase(int32_t i, CharacterBase* base);
// The LEVEL word's whole rebuild of the six characters at level L.
void RebuildPartyAtLevel(int32_t level);
