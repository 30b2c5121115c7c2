/*
 * Moves save data to and from a file, or bytes in memory, through one 32768-byte buffer.
 * SaveSerializer turns each value into little-endian bytes and passes them to Write or Read of a
 * CSaveFile, which goes to the file only when the buffer is full, used up or finished. A failure
 * mark in the CSaveFile stays set until it is opened anew, so callers can run a chain of transfers
 * and look once at the end. The slot functions read just the header or the picture this way.
 */
#include "game/save_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/display/display.h"
#include "engine/platform/fs.h"

CSaveFile::CSaveFile() : m_thumbnail(nullptr), m_file(-1), m_buffer(nullptr) {
  std::memset(&m_header, 0, sizeof m_header);
  std::memset(m_path, 0, sizeof m_path);
  Reset();
}

CSaveFile::~CSaveFile() {
  Release();
  delete[] m_thumbnail;
}

// Leaves m_file and m_buffer alone, so the functions that open a file call Release first.
void CSaveFile::Reset() {
  m_position = 0;
  m_open = false;
  m_writing = false;
  m_failed = false;
  m_filled = 0;
  m_size = 0;
  m_offset = 0;
  m_sink = nullptr;
  m_source = nullptr;
}

// Writes nothing out: a partly filled buffer reaches the file only through Finish.
void CSaveFile::Release() {
  delete[] m_buffer;
  m_buffer = nullptr;
  if (m_file >= 0) os_close(m_file);
  m_file = -1;
}

bool CSaveFile::Create(const char* path) {
  Release();
  Reset();
  m_file = os_create(path, OS_ATTR_NORMAL);
  if (m_file < 0) return false;
  m_open = true;
  m_writing = true;
  return true;
}

void CSaveFile::CreateInMemory(std::vector<uint8_t>* out) {
  Release();
  Reset();
  m_sink = out;
  m_open = true;
  m_writing = true;
}

bool CSaveFile::Open(const char* path) {
  Release();
  Reset();
  m_file = os_open(path, OS_OPEN_READ);
  if (m_file < 0) return false;
  int32_t size = os_file_size(m_file);
  m_size = size > 0 ? static_cast<uint64_t>(size) : 0;
  m_open = true;
  return true;
}

void CSaveFile::OpenInMemory(const uint8_t* data, size_t size) {
  Release();
  Reset();
  m_source = data;
  m_size = data ? size : 0;
  m_open = true;
}

uint64_t CSaveFile::Remaining() const {
  if (!m_open || m_writing || m_failed) return 0;
  // m_offset counts bytes handed out, not bytes buffered: after 72 bytes of a 100-byte file 28
  // remain, though the buffer may already hold them.
  return m_size - m_offset;
}

bool CSaveFile::FlushBuffer() {
  if (m_position == 0) return !m_failed;
  bool ok = true;
  if (m_sink) {
    m_sink->insert(m_sink->end(), m_buffer, m_buffer + m_position);
  } else {
    ok = os_write(m_file, m_buffer, m_position) == m_position;
  }
  // Emptied even after a failed write, so the loop in Write has room again and comes to its end.
  m_position = 0;
  if (!ok) m_failed = true;
  return ok && !m_failed;
}

bool CSaveFile::Write(const void* data, size_t n) {
  if (!m_open || !m_writing) return false;
  if (n == 0) return !m_failed;
  if (!m_buffer) m_buffer = new uint8_t[kBufferSize];
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    // With 20000 bytes buffered, a write of 20000 more puts in 12768, flushes, and leaves 7232 in
    // the emptied buffer.
    if (m_position == kBufferSize) FlushBuffer();
    size_t room = static_cast<size_t>(kBufferSize - m_position);
    size_t part = std::min(n, room);
    if (p) {
      std::memcpy(m_buffer + m_position, p, part);
      p += part;
    } else {
      std::memset(m_buffer + m_position, 0, part);
    }
    m_position += static_cast<int32_t>(part);
    m_offset += part;
    n -= part;
  }
  // A full buffer goes out before more bytes come in, not now: the caller
  // that writes exactly to the end of the buffer still has it in memory.
  return !m_failed;
}

bool CSaveFile::Pad(size_t n) {
  static const uint8_t zeros[32] = {};
  while (n > 0) {
    size_t part = std::min(n, sizeof zeros);
    Write(zeros, part);
    n -= part;
  }
  return !m_failed;
}

bool CSaveFile::FillBuffer() {
  m_position = 0;
  m_filled = 0;
  // The buffer is used up at this point, so m_offset is also where the next byte of the source
  // lies. A 40000-byte source in memory comes in as 32768 and then 7232.
  uint64_t left = m_size - m_offset;
  int32_t want = static_cast<int32_t>(std::min<uint64_t>(left, kBufferSize));
  if (want == 0) return false;
  if (m_source) {
    std::memcpy(m_buffer, m_source + m_offset, static_cast<size_t>(want));
    m_filled = want;
  } else {
    int32_t got = os_read(m_file, m_buffer, want);
    // A short read is taken as it is, and the next refill asks for the rest. Getting nothing makes
    // Read fail.
    m_filled = got > 0 ? got : 0;
  }
  return m_filled > 0;
}

bool CSaveFile::Read(void* data, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(data);
  if (!m_open || m_writing) {
    if (p) std::memset(p, 0, n);
    return false;
  }
  if (!m_buffer && !m_failed) m_buffer = new uint8_t[kBufferSize];
  while (n > 0) {
    if (m_failed || (m_position == m_filled && !FillBuffer())) {
      // The end of the file (or a read that failed): the rest is zeros, never
      // what an earlier refill left in the buffer.
      m_failed = true;
      if (p) std::memset(p, 0, n);
      return false;
    }
    size_t part = std::min(n, static_cast<size_t>(m_filled - m_position));
    if (p) {
      std::memcpy(p, m_buffer + m_position, part);
      p += part;
    }
    m_position += static_cast<int32_t>(part);
    m_offset += part;
    n -= part;
  }
  return true;
}

bool CSaveFile::Skip(size_t n) { return Read(nullptr, n); }

bool CSaveFile::Finish() {
  if (!m_open) return !m_failed;
  if (m_writing && m_buffer) FlushBuffer();
  delete[] m_buffer;
  m_buffer = nullptr;
  if (m_file >= 0) {
    // A write error may show up only at the close, so its result counts when writing; after
    // reading it changes nothing.
    if (os_close(m_file) != 0 && m_writing) m_failed = true;
    m_file = -1;
  }
  m_open = false;
  m_sink = nullptr;
  m_source = nullptr;
  return !m_failed;
}

// --- serializer ---

void SaveSerializer::Raw(void* data, size_t n) {
  if (saving())
    m_file.Write(data, n);
  else
    m_file.Read(data, n);
}

void SaveSerializer::Field(bool& v) {
  uint8_t b = v ? 1 : 0;
  Raw(&b, 1);
  if (loading()) v = b != 0;
}

void SaveSerializer::Field(uint16_t& v) {
  // Split by shifts, so the order in the file does not depend on the machine: 0x1234 becomes 34
  // 12.
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  Raw(b, 2);
  if (loading()) v = static_cast<uint16_t>(b[0] | b[1] << 8);
}

void SaveSerializer::Field(int16_t& v) {
  uint16_t u = static_cast<uint16_t>(v);
  Field(u);
  if (loading()) v = static_cast<int16_t>(u);
}

void SaveSerializer::Field(uint32_t& v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  Raw(b, 4);
  if (loading())
    v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
        static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void SaveSerializer::Field(int32_t& v) {
  uint32_t u = static_cast<uint32_t>(v);
  Field(u);
  if (loading()) v = static_cast<int32_t>(u);
}

void SaveSerializer::Zeros(size_t n) {
  if (saving())
    m_file.Pad(n);
  else
    m_file.Skip(n);
}

void SaveSerializer::Text(char* text, size_t width) {
  if (width == 0) return;
  if (saving()) {
    // Bytes behind the terminator are not saved: a 5-character text in a 32-byte field gives those
    // 5 and 27 zeros.
    size_t len = strnlen(text, width);
    m_file.Write(text, len);
    m_file.Pad(width - len);
  } else {
    m_file.Read(text, width);
    text[width - 1] = 0;
  }
}

bool SaveSerializer::Tag(const char* tag) {
  char got[4];
  // Starting from the tag itself makes the comparison hold when saving, where Raw leaves got
  // unchanged.
  std::memcpy(got, tag, 4);
  Raw(got, 4);
  return std::memcmp(got, tag, 4) == 0;
}

void SaveSerializer::Count(uint32_t& count, uint32_t max, size_t record_size) {
  Field(count);
  if (!loading()) return;
  // Dividing the bytes left cannot overflow, as count * record_size could. A record_size of 0
  // skips that test, which would divide by zero.
  if (!ok() || count > max ||
      (record_size > 0 && count > Remaining() / record_size)) {
    Fail();
    count = 0;
  }
}

void SaveSerializer::Bounded(int32_t& v, int32_t lo, int32_t hi) {
  Field(v);
  if (loading() && (v < lo || v > hi)) {
    Fail();
    v = lo;
  }
}

// The fields add up to kSaveHeaderSize: 6 + 2 + 4 + 4 + 4 + 32 + 4 + 12 + 4 = 72. A change of
// width here must change the constant too, since ReadSaveThumbnail skips by it to reach the
// picture.
void SerializeSaveHeader(SaveSerializer& s, SaveHeader& h) {
  s.Raw(h.magic, sizeof h.magic);
  s.Field(h.zero);
  s.Field(h.version);
  s.Field(h.playSeconds);
  s.Field(h.playUpdates);
  s.Text(h.stageName, sizeof h.stageName);
  s.Field(h.gold);
  s.Fields(h.party);
  s.Field(h.leaderLevel);
}

// --- slots ---

bool GetSaveFileName(char* buffer, int32_t slot, size_t size) {
  if (slot < 0 || slot >= kSaveSlotCount || !buffer) return false;
  int n = std::snprintf(buffer, size, "Saves\\SV%02d.SAV", slot);
  return n > 0 && static_cast<size_t>(n) < size;
}

bool ReadSaveHeader(SaveHeader* header, int32_t slot) {
  char path[kSavePathSize];
  if (!header || !GetSaveFileName(path, slot)) return false;
  CSaveFile file;
  if (!file.Open(path)) return false;
  // Read into a local, so *header stays as it was unless every check passes.
  SaveHeader h;
  std::memset(&h, 0, sizeof h);
  SaveSerializer s(file, SaveSerializer::kLoading);
  SerializeSaveHeader(s, h);
  bool ok = s.ok();
  file.Finish();
  if (!ok || std::memcmp(h.magic, "SVSAVE", 6) != 0 || h.version != kSaveVersion)
    return false;
  *header = h;
  return true;
}

bool ReadSaveThumbnail(uint16_t* pixels, int32_t slot) {
  char path[kSavePathSize];
  if (!pixels || !GetSaveFileName(path, slot)) return false;
  CSaveFile file;
  if (!file.Open(path)) return false;
  std::vector<uint8_t> bytes(kSaveThumbBytes);
  // Neither result is looked at here: a failed skip or read marks the file, and Finish reports it
  // before any pixel is stored.
  file.Skip(kSaveHeaderSize);
  file.Read(bytes.data(), bytes.size());
  bool ok = file.Finish();
  if (!ok) return false;
  bool to555 = display_pixel_format() == 2;
  for (int32_t i = 0; i < kSaveThumbWidth * kSaveThumbHeight; ++i) {
    uint16_t p = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    pixels[i] = to555 ? ThumbPixel565To555(p) : p;
  }
  return true;
}
