// Moving the update's members into the installed game. Nothing here shows
// in the game folder until it is whole on the disk: a program or the mark is
// written in full beside its place under a staging name and flushed, and
// only a rename puts it in place; the archive's members go into the file
// layer's staging copy of the archive, which its unmount puts in place.
#pragma once
#include <string>

#include "engine/files/pak.h"
#include "update/patch/game_folder.h"

// Reads a member of that one archive whole; false when the archive does not
// hold it or it reads short.
bool ReadMember(PakArchive* from, const char* name, std::string* bytes);

// A file of the game folder written in full under its staging name and
// flushed, waiting to be renamed into place.
class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile() { Discard(); }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Writes bytes as the future dest_name of the folder with the given
  // permission bits; false with what failed in *detail.
  bool Write(const GameFolder& folder, const char* dest_name, const std::string& bytes, unsigned mode,
             std::string* detail);
  // Renames it over dest_name (the folder's flush is the caller's); false
  // with what failed in *detail, the staged file then deleted.
  bool Commit(std::string* detail);
  // Deletes the staged file unless it was committed.
  void Discard();

 private:
  const GameFolder* folder_ = nullptr;
  std::string staged_, dest_;
};

// Writes the member out as the program dest_name of the game folder: staged
// with its run bits, renamed over the old program by Commit. 1, or -1 with
// what failed in *detail.
int ExtractMember(const GameFolder& folder, const char* dest_name, const std::string& bytes,
                  StagedFile* staged, std::string* detail);

// Replaces the member dest of the game's archive with bytes, the whole of
// them and nothing more (a shorter one gets its shorter length): written
// through the file layer's copy, stored back at the close. The member must
// already be in that archive. 1, or -1 with what failed in *detail.
int CopyMember(PakArchive* game, const char* dest, const std::string& bytes, std::string* detail);

// Flushes the game folder's names to the disk; false when that failed.
bool SyncFolder(const GameFolder& folder);
// Deletes a file of the game folder (any case) and flushes the folder;
// false when it is still there or the flush failed.
bool RemoveFile(const GameFolder& folder, const char* name);
