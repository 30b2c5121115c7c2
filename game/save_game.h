// Saving and loading a whole game: the header, the thumbnail, the world
// (with its stage and sprites), the party, the roles and the script state.
#pragma once
#include <cstdint>
#include <vector>

struct SaveHeader;

// The header of the running game (gaps in the party slots closed).
void BuildSaveHeader(SaveHeader* header);
// Party slots moved forward so that no -1 stands before a character.
void CloseSaveSlotGaps(int32_t slots[3]);

// The whole save as bytes (header, thumbnail, blocks); false when a block
// could not be written.
bool BuildSaveBytes(std::vector<uint8_t>* out, const uint16_t* thumbnail);
// The 116 x 87 picture of the map as it stands, 5:6:5.
void RenderSaveThumbnail(uint16_t* pixels);

// Writes the slot's file whole (beside it first, then renamed over it);
// false, with the old file kept, when the slot is outside 0 to 99 or any
// step fails.
bool SaveGame(int32_t slot);
// Loads the slot's file. It is read whole and checked first; a file that
// does not open, is damaged or does not load leaves the game as it was
// (false). On success the script function "Loading" runs and game play is
// requested.
bool LoadGame(int32_t slot);
