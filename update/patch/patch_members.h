// Moving the update's members into the installed game.
#pragma once
#include <string>

#include "engine/files/pak.h"
#include "update/patch/game_folder.h"

// Reads a member whole through the file layer (plain file first, then the
// mounted archives); false when it does not open or reads short.
bool ReadMember(const char* name, std::string* bytes);

// Writes the member out as the program dest_name of the game folder: into a
// new file beside it, flushed to the disk, given its run bits and renamed
// over the old program, so the old one stays whole until the new one is.
// 1, or -1 with what failed in *detail.
int ExtractMember(const GameFolder& folder, const char* dest_name, const char* member,
                  std::string* detail);

// Replaces the member dest of the game's archive with the whole of the
// member src: written through the file layer's copy, stored back at the
// close; a shorter one gets its shorter length. The member must already be
// in that archive and no plain file of its name may stand in front of it.
// 1, or -1 with what failed in *detail; *bytes gets what was copied.
int CopyMember(PakArchive* game, const char* dest, const char* src, std::string* bytes,
               std::string* detail);
