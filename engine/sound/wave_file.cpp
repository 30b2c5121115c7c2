/*
 * Finds the format and sample data of a RIFF WAVE stream that may begin inside a larger file, then
 * hands the samples out in pieces. Open checks the header, copies the format record and ends in
 * StartDataRead, which looks up the data chunk and can be called again to rewind. Read carries on
 * from the file position left by the call before it, so nothing else may move that position in
 * between. The unread count in m_data.size falls with each successful read, while m_dataTotal
 * keeps the full size.
 */
#include "engine/sound/wave_file.h"

#include <new>
#include <string>

#include "engine/platform/fs.h"
#include "engine/sound/sound_error.h"

namespace {
// Packs the characters lowest byte first, as le32 reads them from the file, so the two compare
// directly: "RIFF" becomes 0x46464952.
constexpr uint32_t fourcc(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}
constexpr uint32_t kRiff = fourcc("RIFF");
constexpr uint32_t kWave = fourcc("WAVE");
constexpr uint32_t kFmt = fourcc("fmt ");
constexpr uint32_t kData = fourcc("data");

// The lines a failure shows in its report.
constexpr int32_t kLineOpen = 2098;
constexpr int32_t kLineRewind = 1982;
constexpr int32_t kLineNoData = 1990;
constexpr int32_t kLineReadRefill = 2032;
constexpr int32_t kLineReadEnd = 2038;

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Data names use backslashes and any letter case; the plain-file resolver
// maps them onto the disk.
std::FILE* open_for_reading(const char* name) {
  std::string path = os_resolve_path(name);
  return std::fopen(path.c_str(), "rb");
}
}  // namespace

CWaveFile::~CWaveFile() {
  Close();
  DropFormat();
}

void CWaveFile::Close() {
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
}

void CWaveFile::DropFormat() {
  m_formatBytes.clear();
  m_format = AudioFormat{};
}

bool CWaveFile::ReadExact(void* dest, uint32_t n) {
  return std::fread(dest, 1, n, m_file) == n;
}

bool CWaveFile::SeekTo(uint64_t pos) {
  if (pos > static_cast<uint64_t>(INT64_MAX)) return false;
  return std::fseek(m_file, static_cast<long>(pos), SEEK_SET) == 0;
}

// Searches the parent's sub-chunks from the current position for one of the
// id; leaves the file at that chunk's data. Odd-sized chunks carry a pad byte.
bool CWaveFile::FindChunk(uint32_t id, const RiffChunk& parent, RiffChunk* found) {
  const uint64_t end = parent.dataOffset + parent.size;
  for (;;) {
    long at = std::ftell(m_file);
    // A whole 8-byte header must fit before the parent's end. The sums are 64-bit, so a huge chunk
    // size cannot wrap them round.
    if (at < 0 || static_cast<uint64_t>(at) + 8 > end) return false;
    uint8_t h[8];
    if (!ReadExact(h, 8)) return false;
    RiffChunk c;
    c.id = le32(h);
    c.size = le32(h + 4);
    c.dataOffset = static_cast<uint64_t>(at) + 8;
    if (c.id == id) {
      *found = c;
      return true;
    }
    // A chunk of 5 bytes with its data at 20 puts the next header at 26, not 25.
    if (!SeekTo(c.dataOffset + c.size + (c.size & 1))) return false;
  }
}

int32_t CWaveFile::Open(const char* name, uint32_t startOffset) {
  DropFormat();
  Close();
  auto fail = [this] {
    Close();
    DropFormat();
    snd_record_error(1, ERR_FILE_OPEN, kLineOpen);
    return kWaveFail;
  };
  if (!name || !(m_file = open_for_reading(name))) return fail();
  if (!SeekTo(startOffset)) return fail();

  uint8_t h[12];
  if (!ReadExact(h, 12) || le32(h) != kRiff || le32(h + 8) != kWave) return fail();
  m_riff = RiffChunk{};
  m_riff.id = kRiff;
  m_riff.size = le32(h + 4);
  m_riff.formType = kWave;
  // Points at the form type, not the first sub-chunk, so that offset plus size gives the end of
  // the RIFF chunk.
  m_riff.dataOffset = static_cast<uint64_t>(startOffset) + 8;

  RiffChunk fmt;
  if (!FindChunk(kFmt, m_riff, &fmt) || fmt.size < 16) return fail();
  uint8_t rec[18] = {};
  if (!ReadExact(rec, 16)) return fail();
  uint16_t extra = 0;
  // PCM needs just 16 bytes; the last two of the record stay zero, giving an extra size of 0.
  if (le16(rec) != AUD_FORMAT_PCM) {
    // The extra size and bytes must lie inside the chunk.
    if (fmt.size < 18 || !ReadExact(rec + 16, 2)) return fail();
    extra = le16(rec + 16);
    if (18u + extra > fmt.size) return fail();
  }
  try {
    m_formatBytes.assign(rec, rec + 18);
    m_formatBytes.resize(18u + extra);
  } catch (const std::bad_alloc&) {
    return fail();
  }
  if (extra && !ReadExact(m_formatBytes.data() + 18, extra)) return fail();
  m_format.formatTag = le16(rec);
  m_format.channels = le16(rec + 2);
  m_format.samplesPerSec = le32(rec + 4);
  m_format.avgBytesPerSec = le32(rec + 8);
  m_format.blockAlign = le16(rec + 12);
  m_format.bitsPerSample = le16(rec + 14);
  m_format.extraSize = extra;
  if (!SeekTo(fmt.dataOffset + fmt.size + (fmt.size & 1))) return fail();

  return StartDataRead();
}

int32_t CWaveFile::StartDataRead() {
  // Adding 4 skips the form type, so the search restarts at the first sub-chunk and finds the data
  // even if it precedes the format.
  if (!m_file || !SeekTo(m_riff.dataOffset + 4)) {
    snd_record_error(1, ERR_READ, kLineRewind);
    return kWaveFail;
  }
  if (!FindChunk(kData, m_riff, &m_data)) {
    snd_record_error(1, ERR_READ, kLineNoData);
    return kWaveFail;
  }
  m_dataTotal = m_data.size;
  return 0;
}

int32_t CWaveFile::Read(uint32_t count, void* dest, uint32_t* countRead) {
  if (countRead) *countRead = 0;
  if (!m_file) {
    snd_record_error(1, ERR_READ, kLineReadRefill);
    return kWaveFail;
  }
  // Clamping to the unread bytes keeps later chunks out of the samples. Once they run out n is 0
  // and the call succeeds with nothing read, which tells the caller that the data has ended.
  uint32_t n = count < m_data.size ? count : m_data.size;
  if (n == 0) return 0;
  size_t got = std::fread(dest, 1, n, m_file);
  // A partial piece counts as a failure: countRead stays 0 and the unread count is not reduced.
  if (got < n) {
    snd_record_error(1, ERR_READ, std::ferror(m_file) ? kLineReadRefill : kLineReadEnd);
    return kWaveFail;
  }
  m_data.size -= n;
  if (countRead) *countRead = n;
  return 0;
}
