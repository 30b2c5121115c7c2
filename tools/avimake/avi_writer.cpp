/*
 * Builds an uncompressed AVI file in memory from an AviSpec, and defines the test colours and
 * tones it holds. build_avi checks the description, lays out the frames and sound pieces together
 * with their index, then writes the stream headers and wraps it all in one RIFF chunk. Chunks are
 * nested as strings from the inside out, so each length is known when its header is written. A
 * solid frame's colour carries the frame's number, which frame_from_565 and frame_from_555 read
 * back from a single pixel.
 */
#include "tools/avimake/avi_writer.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace avimake {

namespace {

// Low byte first, as RIFF files want it; bits above 16 are dropped.
void put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
// Copies exactly four bytes, so a short id needs its blank, as in "DIB ".
void put_id(std::string& s, const char* id) { s.append(id, 4); }

std::string chunk(const char* id, const std::string& body) {
  std::string s;
  put_id(s, id);
  put32(s, static_cast<uint32_t>(body.size()));
  s += body;
  // Chunks start at even offsets. The pad byte is not part of the stated size: a body of 3 bytes
  // says 3 and takes 12 with its header.
  if (body.size() & 1) s.push_back('\0');
  return s;
}

std::string list(const char* type, const std::string& body) {
  // The list type belongs to the body, so it counts in the LIST size.
  std::string inner(type, 4);
  inner += body;
  return chunk("LIST", inner);
}

uint32_t row_bytes(const AviSpec& s) {
  // Rows are padded to a multiple of four bytes: 64 pixels of 24 bits stay at 192, 65 pixels go
  // from 195 to 196.
  return ((static_cast<uint32_t>(s.width) * static_cast<uint32_t>(s.bits / 8)) + 3u) & ~3u;
}

std::string frame_bytes(const AviSpec& s, int32_t i) {
  if (s.pattern) {
    std::string out;
    // frame_pixel counts y from the top but the file stores the bottom row first, so y runs
    // downwards.
    for (int32_t y = s.height - 1; y >= 0; --y) {
      std::string row;
      for (int32_t x = 0; x < s.width; ++x) {
        const uint32_t c = frame_pixel(i, x, y);
        if (s.bits == 24) {
          row.push_back(static_cast<char>(c & 0xFF));
          row.push_back(static_cast<char>((c >> 8) & 0xFF));
          row.push_back(static_cast<char>((c >> 16) & 0xFF));
        } else {
          put16(row, frame_pixel_555(i, x, y));
        }
      }
      row.resize(row_bytes(s), '\0');
      out += row;
    }
    return out;
  }
  // All rows of a solid frame are alike, so one is built and repeated, and the row order does not
  // matter.
  uint32_t c = frame_colour(i);
  uint8_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  std::string row;
  for (int32_t x = 0; x < s.width; ++x) {
    if (s.bits == 24) {
      row.push_back(static_cast<char>(b));
      row.push_back(static_cast<char>(g));
      row.push_back(static_cast<char>(r));
    } else {
      put16(row, frame_colour_555(i));
    }
  }
  row.resize(row_bytes(s), '\0');
  std::string out;
  for (int32_t y = 0; y < s.height; ++y) out += row;
  return out;
}

}  // namespace

uint32_t frame_colour(int32_t i) {
  // Red takes the low five bits of the number and green the next five, each in the top bits of its
  // channel where 5-bit storage keeps them. Frame 33 gives 0x0808C0; frame 1024 looks like frame 0
  // again.
  uint32_t r = (static_cast<uint32_t>(i) & 31u) << 3;
  uint32_t g = ((static_cast<uint32_t>(i) >> 5) & 31u) << 3;
  uint32_t b = 0xC0;
  return (r << 16) | (g << 8) | b;
}

uint32_t frame_pixel(int32_t i, int32_t x, int32_t y) {
  const uint32_t f = static_cast<uint32_t>(i), u = static_cast<uint32_t>(x), v = static_cast<uint32_t>(y);
  // Unsigned arithmetic, so large products wrap in a defined way before the mask keeps eight bits.
  const uint32_t r = (u * 37 + v * 11 + f * 29) & 0xFF;
  const uint32_t g = (v * 53 + (u ^ f) * 7) & 0xFF;
  const uint32_t b = (u * v + f * 71 + (u >> 2)) & 0xFF;
  return (r << 16) | (g << 8) | b;
}

uint16_t frame_pixel_555(int32_t i, int32_t x, int32_t y) {
  const uint32_t c = frame_pixel(i, x, y);
  return static_cast<uint16_t>((((c >> 16) & 0xF8) << 7) | (((c >> 8) & 0xF8) << 2) | ((c & 0xFF) >> 3));
}

uint16_t frame_colour_565(int32_t i) {
  uint32_t c = frame_colour(i);
  return static_cast<uint16_t>((((c >> 16) & 0xF8) << 8) | (((c >> 8) & 0xFC) << 3) |
                               ((c & 0xFF) >> 3));
}

uint16_t frame_colour_555(int32_t i) {
  uint32_t c = frame_colour(i);
  return static_cast<uint16_t>((((c >> 16) & 0xF8) << 7) | (((c >> 8) & 0xF8) << 2) |
                               ((c & 0xFF) >> 3));
}

int32_t frame_from_565(uint16_t p) {
  // Blue 0xC0 becomes 0x18 in five bits and marks a frame colour. The lowest of the six green bits
  // is zero because green is a multiple of 8. For example 0x0858 has red 1 and green 1, which is
  // frame 33.
  if ((p & 0x1F) != 0x18 || (p & 0x20)) return -1;
  return static_cast<int32_t>(((p >> 11) & 31) | (((p >> 6) & 31) << 5));
}

int32_t frame_from_555(uint16_t p) {
  // Green has only five bits here, so there is no spare bit to check as in 5:6:5.
  if ((p & 0x1F) != 0x18) return -1;
  return static_cast<int32_t>(((p >> 10) & 31) | (((p >> 5) & 31) << 5));
}

uint32_t audio_samples(const AviSpec& s) {
  if (!s.audio || s.audioRate == 0) return 0;
  int64_t ms = s.audioMs;
  // 15 frames at 15 fps last 1000 ms, which makes 22050 samples at the default rate. Both
  // divisions round down.
  if (ms < 0)
    ms = s.video && s.fps ? static_cast<int64_t>(s.frames) * 1000 / s.fps : 1000;
  return static_cast<uint32_t>(ms * s.audioRate / 1000);
}

int16_t audio_sample(const AviSpec& s, uint32_t k, uint16_t channel) {
  // A square wave of 100 samples a period; the second channel is inverted.
  int16_t v = ((k / 50) & 1) ? static_cast<int16_t>(-s.amplitude) : s.amplitude;
  return channel ? static_cast<int16_t>(-v) : v;
}

std::string build_avi(const AviSpec& s) {
  // Checked before anything is computed, since fps and the audio rate become divisors below. The
  // empty string is the only sign of refusal.
  if (s.video && (s.width <= 0 || s.height <= 0 || s.fps == 0 || s.frames < 0 ||
                  (s.bits != 24 && s.bits != 16)))
    return {};
  if (s.audio && (s.audioRate == 0 || (s.channels != 1 && s.channels != 2))) return {};
  if (!s.video && !s.audio) return {};

  const uint32_t frameSize = s.video ? row_bytes(s) * static_cast<uint32_t>(s.height) : 0;
  // Bytes of one 16-bit sample for all channels together.
  const uint32_t block = 2u * s.channels;
  const uint32_t samples = audio_samples(s);
  // Without video the sound is cut into tenths of a second.
  const uint32_t fps = s.video ? s.fps : 10;
  // Audio is interleaved in pieces of one video frame's time.
  const uint32_t piece = (s.audioRate + fps - 1) / fps;
  const int32_t frames = s.video ? s.frames : 0;
  const char* videoId = "00db";
  // The digits are the stream's number, so sound is stream 1 after video and stream 0 alone. The
  // strl lists below must keep the same order.
  const char* audioId = s.video ? "01wb" : "00wb";

  // movi and its index.
  std::string movi;
  std::string idx;
  // The index entry must come before the chunk is appended, while movi.size() is still the chunk's
  // start. Offsets count from the "movi" type, hence the 4: the first chunk is at 4. The flag 0x10
  // marks a key frame, which holds for uncompressed data.
  auto add = [&](const char* id, const std::string& body) {
    put_id(idx, id);
    put32(idx, 0x10);
    put32(idx, static_cast<uint32_t>(4 + movi.size()));
    put32(idx, static_cast<uint32_t>(body.size()));
    movi += chunk(id, body);
  };
  uint32_t written = 0;
  int32_t steps = frames;
  if (s.audio) {
    // Rounds up so that a last partial piece gets its step. Sound longer than the picture adds
    // steps without frames; shorter sound leaves frames without sound.
    int32_t audioSteps = static_cast<int32_t>((samples + piece - 1) / piece);
    if (audioSteps > steps) steps = audioSteps;
  }
  for (int32_t i = 0; i < steps; ++i) {
    if (i < frames) add(videoId, frame_bytes(s, i));
    if (s.audio && written < samples) {
      // The last piece may be shorter. Samples are numbered from the start of the track, so the
      // wave runs on across pieces.
      uint32_t n = std::min(piece, samples - written);
      std::string pcm;
      for (uint32_t k = 0; k < n; ++k)
        for (uint16_t c = 0; c < s.channels; ++c)
          put16(pcm, static_cast<uint16_t>(audio_sample(s, written + k, c)));
      written += n;
      add(audioId, pcm);
    }
  }

  std::string hdrl;
  {
    std::string avih;
    // Microseconds per frame, rounded down: 66666 at 15 fps.
    put32(avih, 1000000u / fps);
    put32(avih, frameSize * fps + (s.audio ? s.audioRate * block : 0));
    put32(avih, 0);
    put32(avih, 0x10);  // has an index
    put32(avih, static_cast<uint32_t>(frames));
    put32(avih, 0);
    put32(avih, (s.video ? 1u : 0u) + (s.audio ? 1u : 0u));
    // The buffer size offered to readers: the larger of a frame and a sound piece, plus the 8-byte
    // chunk header.
    put32(avih, std::max(frameSize, piece * block) + 8);
    put32(avih, s.video ? static_cast<uint32_t>(s.width) : 0);
    put32(avih, s.video ? static_cast<uint32_t>(s.height) : 0);
    for (int k = 0; k < 4; ++k) put32(avih, 0);
    hdrl += chunk("avih", avih);
  }
  if (s.video) {
    std::string strh;
    put_id(strh, "vids");
    put_id(strh, "DIB ");
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put32(strh, 0);
    put32(strh, 1);      // scale
    put32(strh, s.fps);  // rate
    put32(strh, 0);
    put32(strh, static_cast<uint32_t>(frames));
    put32(strh, frameSize);
    put32(strh, 0xFFFFFFFFu);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put16(strh, static_cast<uint32_t>(s.width));
    put16(strh, static_cast<uint32_t>(s.height));
    std::string strf;
    put32(strf, 40);
    put32(strf, static_cast<uint32_t>(s.width));
    put32(strf, static_cast<uint32_t>(s.height));  // positive: bottom row first
    put16(strf, 1);
    put16(strf, static_cast<uint32_t>(s.bits));
    put32(strf, 0);  // plain RGB
    put32(strf, frameSize);
    put32(strf, 0);
    put32(strf, 0);
    put32(strf, 0);
    put32(strf, 0);
    hdrl += list("strl", chunk("strh", strh) + chunk("strf", strf));
  }
  if (s.audio) {
    std::string strh;
    put_id(strh, "auds");
    put32(strh, 0);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put32(strh, 0);
    // Rate over scale gives samples per second, and the length below counts samples, not bytes.
    put32(strh, block);                  // scale
    put32(strh, s.audioRate * block);    // rate
    put32(strh, 0);
    put32(strh, samples);
    put32(strh, piece * block);
    put32(strh, 0xFFFFFFFFu);
    put32(strh, block);
    for (int k = 0; k < 4; ++k) put16(strh, 0);
    std::string strf;
    // Format 1 is plain PCM.
    put16(strf, 1);
    put16(strf, s.channels);
    put32(strf, s.audioRate);
    put32(strf, s.audioRate * block);
    put16(strf, block);
    put16(strf, 16);
    put16(strf, 0);
    hdrl += list("strl", chunk("strh", strh) + chunk("strf", strf));
  }

  std::string body("AVI ", 4);
  body += list("hdrl", hdrl);
  body += list("movi", movi);
  body += chunk("idx1", idx);
  return chunk("RIFF", body);
}

bool write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a failed write. It also flushes the
  // buffer, so a full disk may show only here.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace avimake
