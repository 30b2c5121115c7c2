// Reads the sample data of a RIFF WAVE file piece by piece, for the sound
// streams. The file may start at a byte offset inside a larger file (a member
// of the music archive is played straight from the archive file), so the
// reader opens the file itself rather than through the archive layer.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/core/error.h"
#include "engine/platform/audio.h"

// A chunk's header as the search finds it; offsets are from the start of the
// file that holds it.
struct RiffChunk {
  uint32_t id = 0;
  uint32_t size = 0;  // for the data chunk: the bytes still unread
  uint32_t formType = 0;
  uint64_t dataOffset = 0;  // the first byte after id and size
  uint32_t flags = 0;
};

class CWaveFile {
 public:
  CWaveFile() = default;
  ~CWaveFile();
  CWaveFile(const CWaveFile&) = delete;
  CWaveFile& operator=(const CWaveFile&) = delete;

  int32_t Open(const char* name, uint32_t startOffset);
  int32_t StartDataRead();
  int32_t Read(uint32_t count, void* dest, uint32_t* countRead);
  void Close();

  // Null until a file is open.
  const AudioFormat* Format() const { return m_formatBytes.empty() ? nullptr : &m_format; }
  // The whole format record (18 bytes plus the extra bytes).
  const std::vector<uint8_t>& FormatRecord() const { return m_formatBytes; }
  const RiffChunk& RiffInfo() const { return m_riff; }
  const RiffChunk& DataInfo() const { return m_data; }
  // The data chunk's whole size, as its header gives it.
  uint32_t DataSize() const { return m_dataTotal; }

 private:
  bool ReadExact(void* dest, uint32_t n);
  bool SeekTo(uint64_t pos);
  bool FindChunk(uint32_t id, const RiffChunk& parent, RiffChunk* found);
  void DropFormat();

  std::vector<uint8_t> m_formatBytes;
  AudioFormat m_format{};
  std::FILE* m_file = nullptr;
  RiffChunk m_data;
  RiffChunk m_riff;
  uint32_t m_dataTotal = 0;
};

// The failure result the reader gives.
constexpr int32_t kWaveFail = AUD_E_FAIL;
