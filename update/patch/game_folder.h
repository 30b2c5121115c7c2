// The installed game's folder: where "SV.PAK" lies and the programs are
// replaced. A folder counts only when every part of its path is a real
// folder (no link anywhere on the way) and it holds "SV.PAK" (any case) as
// a regular file that opens for reading; it is held open from then on, so
// what is written goes into that folder and no other.
#pragma once
#include <string>

class GameFolder {
 public:
  GameFolder() = default;
  ~GameFolder();
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  // Replaces what was held; false (nothing held) when the folder does not
  // count. A relative path never counts: the current directory is the
  // update's own.
  bool Open(const std::string& folder);

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }          // as the disk spells it
  const std::string& archive_path() const { return archive_; }  // its SV.PAK
  // The disk name of a file in the folder: an existing entry of any case,
  // else the name as given.
  std::string EntryName(const char* name) const;

 private:
  void Close();
  int fd_ = -1;
  std::string path_;
  std::string archive_;
};

// The folder check alone.
bool IsGameFolder(const std::string& folder);
