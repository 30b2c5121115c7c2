/*
 * Checks how CWaveFile parses and reads WAV images that are built in memory and written to a
 * temporary directory. A test passes the path from put to Open, then compares what readAll or Read
 * delivers with the samples that went in. Failures are judged by the global g_engineError as well
 * as by the return value, so the fixture clears that record before each test. The cases cover
 * header variants, input that is not RIFF/WAVE, a WAV embedded in a larger file, and a data chunk
 * cut short.
 */
#include <gtest/gtest.h>

#include "engine/core/error.h"
#include "engine/sound/wave_file.h"
#include "tests/engine/sound/sound_test_util.h"
#include "tests/support/temp_dir.h"

using namespace soundtest;

namespace {

class WaveFile : public ::testing::Test {
 protected:
  void SetUp() override { g_engineError = {}; }
  std::string put(const std::string& name, const std::string& bytes) {
    dir_.write(name, bytes);
    return dir_.file(name);
  }
  // Reads until a call succeeds with a count of 0. A failed read gives "<error>", which then fails
  // the caller's comparison with the samples. With 97-byte pieces, 777 bytes take eight full reads
  // and one of a single byte.
  std::string readAll(CWaveFile& w) {
    std::string out;
    char buf[97];  // odd pieces
    for (;;) {
      uint32_t n = 0;
      if (w.Read(sizeof buf, buf, &n) != 0) return "<error>";
      if (n == 0) return out;
      out.append(buf, n);
    }
  }
  TempDir dir_;
};

TEST_F(WaveFile, OpensTheVariantsItShouldAndRecordsWhyItFails) {
  auto base = spec(22050, 1, 16);
  std::string samples = wavmake::make_ramp(base, 301, 3);
  struct Case {
    const char* what;
    wavmake::WavSpec s;
    bool ok;
    int32_t code, line;
    // Expected length of the format record; 0 means none is kept and Format() is null.
    size_t formatSize;
  };
  std::vector<Case> cases;
  cases.push_back({"canonical", base, true, 0, 0, 18});
  {
    auto s = base;
    // RIFF pads odd-sized chunks to an even length, so skipping only the 3 bytes of "odd" would
    // leave the reader one byte short of the next chunk.
    s.betweenFmtAndData = {{"LIST", "odd"}, {"junk", std::string(6, 'j')}};
    s.beforeFmt = {{"fact", "abcde"}};
    cases.push_back({"other chunks, odd sizes with pad bytes", s, true, 0, 0, 18});
  }
  {
    auto s = base;
    s.formatTag = 3;
    s.fmtSize = 20;
    s.extra = "xy";
    cases.push_back({"not PCM, two extra bytes", s, true, 0, 0, 20});
  }
  {
    auto s = base;
    s.fmtSize = 18;
    cases.push_back({"PCM with an extra-size field", s, true, 0, 0, 18});
  }
  {
    auto s = base;
    s.fmtSize = 14;
    cases.push_back({"old 14-byte format", s, false, ERR_FILE_OPEN, 2098, 0});
  }
  {
    auto s = base;
    s.formatTag = 3;
    s.extra = "too long for its chunk";
    s.fmtSize = 20;  // the record is cut: its extra size claims more
    cases.push_back({"extra bytes past the chunk", s, false, ERR_FILE_OPEN, 2098, 0});
  }
  {
    auto s = base;
    // The format is parsed before the search for data fails, so the 18-byte record remains and the
    // error is a read error.
    s.omitData = true;
    s.afterData = {{"LIST", "xx"}};
    cases.push_back({"no data chunk", s, false, ERR_READ, 1990, 18});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Neighbouring failure cases expect the same code and line, so a stale record could pass for a
    // new one.
    g_engineError = {};
    std::string path = put("case.wav", wavmake::build_wav(c.s, samples));
    CWaveFile w;
    int32_t r = w.Open(path.c_str(), 0);
    EXPECT_EQ(r == 0, c.ok);
    EXPECT_EQ(g_engineError.code, c.code);
    EXPECT_EQ(g_engineError.line, c.line);
    if (!c.ok) {
      EXPECT_EQ(g_engineError.flag, 1);
      EXPECT_EQ(g_engineError.module, ERR_MODULE_STREAM);
    }
    EXPECT_EQ(w.FormatRecord().size(), c.formatSize);
    EXPECT_EQ(w.Format() != nullptr, c.formatSize != 0);
    if (c.ok) {
      EXPECT_EQ(w.Format()->samplesPerSec, 22050u);
      EXPECT_EQ(w.DataSize(), samples.size());
      EXPECT_EQ(readAll(w), samples);
    }
  }
}

TEST_F(WaveFile, FilesThatAreNotRiffWaveFailToOpen) {
  std::string good = wavmake::build_wav(spec(22050, 2, 16), std::string(40, 'x'));
  std::string notWave = good;
  notWave[8] = 'A';
  // 11 bytes is one short of the 12-byte RIFF/WAVE header.
  const std::string inputs[] = {"", good.substr(0, 11), notWave, std::string(100, 'R')};
  for (const std::string& in : inputs) {
    g_engineError = {};
    CWaveFile w;
    EXPECT_NE(w.Open(put("bad.wav", in).c_str(), 0), 0);
    EXPECT_EQ(g_engineError.code, ERR_FILE_OPEN);
    EXPECT_EQ(g_engineError.line, 2098);
    EXPECT_EQ(w.Format(), nullptr);
  }
  CWaveFile w;
  EXPECT_NE(w.Open(dir_.file("missing.wav").c_str(), 0), 0);
  EXPECT_EQ(g_engineError.line, 2098);
  EXPECT_NE(w.Open(put("good.wav", good).c_str(), 5000), 0);  // past the end
}

TEST_F(WaveFile, AFileInsideALargerFileReadsAsItsOwn) {
  auto s = spec(11025, 1, 8);
  std::string samples = wavmake::make_ramp(s, 777);
  std::string wav = wavmake::build_wav(s, samples);
  // The filler after the WAV shows that reading stops at the data size, not at the end of the
  // outer file.
  std::string outer = std::string(1000, '\x55') + wav + std::string(300, '\x66');
  std::string path = put("Music.pak", outer);
  CWaveFile w;
  ASSERT_EQ(w.Open(path.c_str(), 1000), 0);
  EXPECT_EQ(w.RiffInfo().size, wav.size() - 8);
  EXPECT_EQ(w.DataSize(), samples.size());
  EXPECT_EQ(readAll(w), samples);
  // Past the end: no bytes and no error; a rewind makes it all readable again.
  uint32_t n = 9;
  char b[4];
  EXPECT_EQ(w.Read(4, b, &n), 0);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(w.StartDataRead(), 0);
  EXPECT_EQ(readAll(w), samples);
}

TEST_F(WaveFile, DataClaimingMoreThanTheFileHoldsFailsAtTheEnd) {
  auto s = spec(22050, 1, 16);
  // Open accepts the false size. The second read asks for 400 bytes where only 100 remain, and
  // fails instead of returning a short count.
  s.dataSizeField = 100000;
  std::string samples(500, '\x01');
  CWaveFile w;
  ASSERT_EQ(w.Open(put("short.wav", wavmake::build_wav(s, samples)).c_str(), 0), 0);
  char buf[400];
  uint32_t n = 0;
  EXPECT_EQ(w.Read(400, buf, &n), 0);
  EXPECT_EQ(n, 400u);
  EXPECT_NE(w.Read(400, buf, &n), 0);
  EXPECT_EQ(g_engineError.code, ERR_READ);
  EXPECT_EQ(g_engineError.line, 2038);
}

}  // namespace
