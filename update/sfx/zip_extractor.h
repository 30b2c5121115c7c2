// Unpacks a zip archive (found by its end record, so data in front of it is
// fine) into a private folder, and takes back what it wrote.
//
// Only what the folder can safely hold is written: a member whose name is
// absolute, has an empty, "." or ".." part, a backslash or a drive form, or
// that is a link, makes the whole extraction fail. Files are created anew
// (never over an existing name, never through a link) below the folder; a
// member that does not open (an unknown method) is skipped; a read error, a
// short member or a CRC mismatch fails the extraction.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CZipExtractor {
 public:
  CZipExtractor();
  ~CZipExtractor();
  CZipExtractor(const CZipExtractor&) = delete;
  CZipExtractor& operator=(const CZipExtractor&) = delete;

  // Every member into dest_dir (an existing folder); true when all that was
  // found was written whole. A failure has shown its box.
  bool Extract(const char* zip_path, const char* dest_dir);
  // Deletes the files written, first written first, then the folders made
  // for them, deepest first; empties both lists.
  void DeleteExtracted();

  // Whether name (as stored in the zip) was written as a plain file.
  bool WasExtracted(const std::string& name) const;
  const std::vector<std::string>& written() const { return written_; }

 private:
  bool ExtractCurrent(int dest_fd, const std::string& dest_dir, const std::string& name,
                      bool is_dir);
  int OpenParent(int dest_fd, const std::string& dest_dir, const std::string& name,
                 std::string* leaf);

  std::vector<uint8_t> buffer_;        // the copy buffer
  void* zip_ = nullptr;                // the open archive, or null
  std::vector<std::string> written_;   // full paths, in the order written
  std::vector<std::string> names_;     // their member names
  std::vector<std::string> folders_;   // folders made, in the order made
};

// Whether a member name may be written below the folder.
bool zip_member_name_is_safe(const std::string& name);
