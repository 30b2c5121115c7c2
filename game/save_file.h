// Save games: the buffered file every persistent object writes itself into,
// and the field-by-field serializer their Save and Load share.
//
// A save game "Saves\SVnn.SAV" (slots 0 to 99) starts with a 72-byte header
// and a 116 x 87 5:6:5 picture of the screen, then the world, the party, the
// roles and the script state. All numbers are little-endian.
//
// Reading never trusts the file: a transfer past the end of the file fails,
// hands out zeros in place of bytes it does not have, and leaves the file
// failed, so that every later transfer fails too. A block's loader checks its
// counts, lengths, handles and slots against the bytes left (`Remaining`) and
// its own tables before it uses them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CSaveFile;

// What persists in a save game.
class CSaveable {
 public:
  virtual ~CSaveable() {}
  virtual bool Save(CSaveFile& file) = 0;
  virtual bool Load(CSaveFile& file) = 0;
};

constexpr int32_t kSaveSlotCount = 100;
constexpr int32_t kSaveVersion = 0x10000;
constexpr int32_t kSaveHeaderSize = 72;
constexpr int32_t kSaveThumbWidth = 116;
constexpr int32_t kSaveThumbHeight = 87;
constexpr int32_t kSaveThumbBytes = kSaveThumbWidth * kSaveThumbHeight * 2;  // 20184
constexpr int32_t kSaveStageNameSize = 32;
constexpr int32_t kSavePathSize = 32;

struct SaveHeader {
  char magic[6];        // "SVSAVE"
  uint16_t zero;
  int32_t version;      // kSaveVersion
  int32_t playSeconds;  // the world's clock seconds
  int32_t playUpdates;  // the world's clock updates, 0 to 59
  char stageName[kSaveStageNameSize];
  int32_t gold;
  int32_t party[3];     // character index or -1, gaps closed
  int32_t leaderLevel;
};

class SaveSerializer;
// The 72 header bytes, both directions.
void SerializeSaveHeader(SaveSerializer& s, SaveHeader& header);

class CSaveFile {
 public:
  static constexpr int32_t kBufferSize = 32768;

  CSaveFile();
  ~CSaveFile();
  CSaveFile(const CSaveFile&) = delete;
  CSaveFile& operator=(const CSaveFile&) = delete;

  // Writing: creates (or truncates) a plain file. False when it cannot.
  bool Create(const char* path);
  // Writing into memory: the bytes are appended to *out as the buffer is
  // written, exactly as they would reach a file.
  void CreateInMemory(std::vector<uint8_t>* out);
  // Reading: opens a plain file (never an archive member). False when it
  // does not open.
  bool Open(const char* path);
  // Reading from bytes already in memory (a save read whole). The bytes must
  // outlive the reading.
  void OpenInMemory(const uint8_t* data, size_t size);

  // The transfers. Each gives false, and leaves the file failed, when the
  // bytes could not be written or were not all in the file; a failed read
  // fills what it could not read with zeros.
  bool Write(const void* data, size_t n);
  bool Read(void* data, size_t n);
  bool Pad(size_t n);   // n zero bytes
  bool Skip(size_t n);  // n bytes read and dropped

  // Writing: writes what is left in the buffer, frees it and closes the
  // file; true when every byte reached the file (or memory) and the close
  // succeeded. Reading: frees the buffer and closes; true unless a transfer
  // failed. A second call does nothing and repeats the result.
  bool Finish();

  bool IsWriting() const { return m_writing; }
  bool IsOpen() const { return m_open; }
  bool Failed() const { return m_failed; }
  // Marks the file failed: a loader's check refused what it read.
  void Fail() { m_failed = true; }
  // Reading: bytes of the file not yet handed out (0 once failed).
  uint64_t Remaining() const;
  // Bytes handed out (reading) or taken (writing) so far.
  uint64_t Offset() const { return m_offset; }
  // Bytes used (writing) or consumed (reading) in the buffer.
  int32_t BufferPosition() const { return m_position; }

  SaveHeader m_header;
  char m_path[kSavePathSize];
  uint16_t* m_thumbnail;
  int32_t m_file;
  uint8_t* m_buffer;
  int32_t m_position;

 private:
  void Reset();
  bool FlushBuffer();
  bool FillBuffer();
  void Release();

  bool m_open;
  bool m_writing;
  bool m_failed;
  int32_t m_filled;  // reading: valid bytes in the buffer
  uint64_t m_size;   // reading: bytes in the file
  uint64_t m_offset;
  std::vector<uint8_t>* m_sink;
  const uint8_t* m_source;
};

// Reads or writes one record's fields in turn, in the direction it was made
// for; a record's Save and Load are one function over it, so a field added to
// the save is added to the load in the same line. Loading, every transfer and
// every bound is checked; once one fails, ok() stays false and the values
// read are zeros.
class SaveSerializer {
 public:
  enum Mode { kSaving, kLoading };
  SaveSerializer(CSaveFile& file, Mode mode) : m_file(file), m_mode(mode) {}

  bool saving() const { return m_mode == kSaving; }
  bool loading() const { return m_mode == kLoading; }
  bool ok() const { return !m_file.Failed(); }
  // A value read does not fit: the load fails.
  void Fail() { m_file.Fail(); }
  CSaveFile& file() { return m_file; }
  uint64_t Remaining() const { return m_file.Remaining(); }

  void Field(uint8_t& v) { Raw(&v, 1); }
  void Field(int8_t& v) { Raw(&v, 1); }
  void Field(bool& v);  // one byte, 0 or 1; loading, any non-zero is true
  void Field(uint16_t& v);
  void Field(int16_t& v);
  void Field(uint32_t& v);
  void Field(int32_t& v);
  template <size_t N>
  void Fields(int32_t (&v)[N]) {
    for (size_t i = 0; i < N; ++i) Field(v[i]);
  }

  // Raw bytes as they stand.
  void Raw(void* data, size_t n);
  // n zero bytes written; n bytes skipped when loading.
  void Zeros(size_t n);
  // A text field of width bytes, zero-padded; loading, the text always ends
  // within the field (its last byte becomes zero).
  void Text(char* text, size_t width);
  // A four-byte tag: written as given; loading, true when the bytes read
  // equal it (a mismatch is the caller's to judge, it does not fail).
  bool Tag(const char* tag);
  // A 32-bit count of records of record_size bytes each that follow it:
  // loading, a count above max or one whose records cannot be in the bytes
  // left fails the load and gives 0.
  void Count(uint32_t& count, uint32_t max, size_t record_size);
  // A value that must lie in [lo, hi]: loading, anything else fails.
  void Bounded(int32_t& v, int32_t lo, int32_t hi);

 private:
  CSaveFile& m_file;
  Mode m_mode;
};

// "Saves\SV%02d.SAV" for slots 0 to 99 into a buffer of at least size bytes
// (kSavePathSize is enough); false for any other slot.
bool GetSaveFileName(char* buffer, int32_t slot, size_t size = kSavePathSize);
// The header of a slot's file: true when the file opens, holds the 72 bytes,
// starts with "SVSAVE" and has version 0x10000. The file is closed on every
// path.
bool ReadSaveHeader(SaveHeader* header, int32_t slot);
// The 116 x 87 thumbnail of a slot's file into pixels (kSaveThumbBytes),
// converted to 5:5:5 when the display runs in 5:5:5. A slot whose file does
// not open, or holds no whole thumbnail, leaves the pixels unchanged.
bool ReadSaveThumbnail(uint16_t* pixels, int32_t slot);
// The two conversions the thumbnail goes through on a 5:5:5 display.
inline uint16_t ThumbPixel565To555(uint16_t p) {
  return static_cast<uint16_t>(((p >> 1) & 0x7FE0) | (p & 31));
}
inline uint16_t ThumbPixel555To565(uint16_t p) {
  return static_cast<uint16_t>(((p & 0xFFE0) << 1) | (p & 31));
}
