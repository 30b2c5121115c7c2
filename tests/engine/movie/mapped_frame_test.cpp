// An uncompressed AVI's frames are held straight from a map of the file once
// the first frame held shows them lying there as the decoder reads them.
// These tests hold frames from one opening and read them from another (which
// the demuxer always reads) over intact and damaged files made by our
// writer: the results and pixels must agree, every frame of an intact file
// but the first must come from the map, and no damaged frame may.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/movie/movie_player.h"
#include "engine/platform/movie.h"
#include "tests/support/temp_dir.h"
#include "tools/avimake/avi_writer.h"

namespace {

constexpr int kFrames = 6;

struct Opened {
  OsMovie* movie = nullptr;
  ~Opened() { os_movie_close(movie); }
};

uint32_t get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}
void set32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// Our writer's file and where its parts are: the index's entries (16 bytes
// each) and the chunks they name, counted from the movi list's type.
struct Avi {
  std::string bytes;
  size_t movi = 0;   // the 'movi' characters
  size_t index = 0;  // the first entry
  explicit Avi(const avimake::AviSpec& spec) : bytes(avimake::build_avi(spec)) {
    movi = bytes.find("movi");
    index = bytes.rfind("idx1") + 8;
  }
  size_t entries() const { return (bytes.size() - index) / 16; }
  // Entry e of the index, and the first entry of video frame k.
  size_t entry(size_t e) const { return index + 16 * e; }
  size_t video_entry(int k) const {
    for (size_t e = 0, seen = 0; e < entries(); ++e)
      if (bytes.compare(entry(e), 4, "00db") == 0 && static_cast<int>(seen++) == k) return entry(e);
    return std::string::npos;
  }
  size_t chunk_of(size_t entryAt) const { return movi + get32(bytes, entryAt + 8); }
  // Points the entry at a chunk appended after the file's end: `pad` bytes,
  // then a header naming the stream and `size`, then `data`.
  void point_past_end(size_t entryAt, size_t pad, uint32_t size, const std::string& data) {
    bytes.append(pad, '\0');
    const size_t at = bytes.size();
    bytes += "00db";
    bytes.append(4, '\0');
    set32(bytes, at + 4, size);
    bytes += data;
    set32(bytes, entryAt + 8, static_cast<uint32_t>(at - movi));
  }
};

// Holds every frame of `order` from one opening and reads it from another:
// the same result each time, the same pixels in both formats. Gives the
// frames of `order` that came from the map.
std::vector<int32_t> hold_and_compare(const std::string& path, const std::vector<int32_t>& order, const char* label) {
  Opened held, read;
  std::vector<int32_t> mapped;
  if (os_movie_open(path.c_str(), &held.movie) != MOV_OK) {
    EXPECT_NE(os_movie_open(path.c_str(), &read.movie), MOV_OK) << label;
    return mapped;
  }
  EXPECT_EQ(os_movie_open(path.c_str(), &read.movie), MOV_OK) << label;
  OsMovieVideoInfo v{};
  if (os_movie_video_info(held.movie, &v) != MOV_OK) return mapped;
  const int32_t pitch = v.width + 3;
  for (size_t i = 0; i < order.size(); ++i) {
    const int32_t f = order[i];
    const int format = i % 2 ? MOV_PIXEL_555 : MOV_PIXEL_565;
    std::vector<uint16_t> want(static_cast<size_t>(pitch) * v.height, 0x1234), got(want);
    const int32_t before = os_movie_frames_mapped(held.movie);
    const int32_t h = os_movie_hold_frame(held.movie, f, format);
    if (os_movie_frames_mapped(held.movie) != before) mapped.push_back(f);
    const int32_t r = os_movie_read_frame(read.movie, f, want.data(), pitch * 2, format);
    EXPECT_EQ(h, r) << label << " frame " << f;
    if (h != MOV_OK || r != MOV_OK) continue;
    EXPECT_EQ(os_movie_convert_held(held.movie, got.data(), pitch * 2, format), MOV_OK);
    EXPECT_EQ(got, want) << label << " frame " << f;
    // Drawn in one pass at twice the width, interlaced, as the players draw.
    if (os_movie_held_by_rows(held.movie)) {
      const int32_t tw = 2 * v.width + 2, th = 2 * v.height;
      std::vector<uint16_t> a(static_cast<size_t>(tw) * th, 7), b(a);
      const DisplayRect rect{1, 0, 1 + 2 * v.width, 2 * v.height};
      EXPECT_TRUE(movie_draw_held(held.movie, format, reinterpret_cast<uint8_t*>(a.data()), tw, th, tw * 2, rect, true));
      movie_draw_interlaced(reinterpret_cast<uint8_t*>(want.data()), v.width, v.height, pitch * 2,
                            reinterpret_cast<uint8_t*>(b.data()), tw, th, tw * 2, rect);
      EXPECT_EQ(a, b) << label << " frame " << f;
    }
  }
  return mapped;
}

std::vector<int32_t> in_order() {
  std::vector<int32_t> v;
  for (int32_t f = 0; f < kFrames; ++f) v.push_back(f);
  return v;
}

avimake::AviSpec spec_of(int bits) {
  avimake::AviSpec spec;
  spec.width = 37;  // rows padded to four bytes in both forms
  spec.height = 9;
  spec.frames = kFrames;
  spec.bits = bits;
  spec.pattern = true;
  spec.audioRate = 11025;
  return spec;
}

TEST(MappedFrames, AnIntactFileHoldsEveryFrameButTheFirstFromTheMap) {
  TempDir dir;
  for (int bits : {24, 16}) {
    const std::string path = dir.file("intact" + std::to_string(bits) + ".avi");
    ASSERT_TRUE(avimake::write_file(path, avimake::build_avi(spec_of(bits))));
    const std::string label = std::to_string(bits) + "-bit";
    // In order, then back again and past the end (which ends alike).
    std::vector<int32_t> order = in_order();
    for (int32_t f = kFrames - 1; f >= 0; --f) order.push_back(f);
    order.insert(order.end(), {kFrames, kFrames + 9, 2, -1, 3});
    const std::vector<int32_t> mapped = hold_and_compare(path, order, label.c_str());
    std::vector<int32_t> want(order.begin() + 1, order.end());
    want.erase(std::remove_if(want.begin(), want.end(), [](int32_t f) { return f < 0 || f >= kFrames; }), want.end());
    EXPECT_EQ(mapped, want) << label;
  }
}

// Damaged files: each damage names the frame it spoils (-1: the whole file
// is refused the map). That frame must come from the demuxer, as must every
// frame of a file refused the map; the other frames of a file that is
// mapped must still come from the map.
struct Damage {
  const char* name;
  int bits;  // 0: both forms
  int (*apply)(Avi& avi);
};

const Damage kDamages[] = {
    {"an index offset far past the end", 0,
     [](Avi& a) {
       set32(a.bytes, a.video_entry(kFrames - 1) + 8, 0x7FFFFF00u);
       return -1;
     }},
    {"a chunk one byte past the end", 0,
     [](Avi& a) {
       const size_t e = a.video_entry(kFrames - 1);
       const uint32_t size = get32(a.bytes, e + 12);
       a.point_past_end(e, 0, size, a.bytes.substr(a.chunk_of(a.video_entry(0)) + 8, size - 1));
       return -1;
     }},
    {"an index length longer than the chunk", 0,
     [](Avi& a) {
       const size_t e = a.video_entry(2);
       set32(a.bytes, e + 12, get32(a.bytes, e + 12) + 4);
       return 2;
     }},
    {"a chunk header shorter than its entry", 0,
     [](Avi& a) {
       const size_t c = a.chunk_of(a.video_entry(3));
       set32(a.bytes, c + 4, get32(a.bytes, c + 4) - 16);
       return -1;
     }},
    {"an offset at a sound chunk", 0,
     [](Avi& a) {
       const size_t e = a.video_entry(2);
       set32(a.bytes, e + 8, get32(a.bytes, e + 16 + 8));  // the next entry is the sound after it
       return -1;
     }},
    {"a file cut inside its last frame", 0,
     [](Avi& a) {
       a.bytes.resize(a.chunk_of(a.video_entry(kFrames - 1)) + 8 + 20);
       return -1;
     }},
    {"a 16-bit chunk at an odd place", 16,
     [](Avi& a) {
       const size_t e = a.video_entry(kFrames - 1);
       const uint32_t size = get32(a.bytes, e + 12);
       a.point_past_end(e, 1, size, a.bytes.substr(a.chunk_of(a.video_entry(0)) + 8, size));
       return -1;
     }},
    {"index places out of order", 0,
     [](Avi& a) {
       const size_t e1 = a.video_entry(1), e2 = a.video_entry(2);
       const uint32_t p1 = get32(a.bytes, e1 + 8);
       set32(a.bytes, e1 + 8, get32(a.bytes, e2 + 8));
       set32(a.bytes, e2 + 8, p1);
       return -1;
     }},
    {"an index that leaves a frame out", 0,
     [](Avi& a) {
       a.bytes.erase(a.video_entry(2), 16);
       set32(a.bytes, a.index - 4, get32(a.bytes, a.index - 4) - 16);
       set32(a.bytes, 4, get32(a.bytes, 4) - 16);
       return -1;
     }},
    // The file's own chunk, index and header agreeing on a longer frame:
    // only the learnt size keeps it off the map.
    {"one frame's chunk longer than the others", 0,
     [](Avi& a) {
       const size_t e = a.video_entry(4), c = a.chunk_of(e);
       const uint32_t size = get32(a.bytes, e + 12);
       for (size_t k = 0; k < a.entries(); ++k)
         if (a.chunk_of(a.entry(k)) > c) set32(a.bytes, a.entry(k) + 8, get32(a.bytes, a.entry(k) + 8) + 4);
       set32(a.bytes, e + 12, size + 4);
       set32(a.bytes, c + 4, size + 4);
       a.bytes.insert(c + 8 + size, 4, '\0');  // the index moves on with the rest
       const size_t list = a.movi - 8;
       set32(a.bytes, list + 4, get32(a.bytes, list + 4) + 4);
       set32(a.bytes, 4, get32(a.bytes, 4) + 4);
       return 4;
     }},
};

TEST(MappedFrames, NoDamagedFrameComesFromTheMap) {
  TempDir dir;
  for (const Damage& d : kDamages)
    for (int bits : {24, 16}) {
      if (d.bits && d.bits != bits) continue;
      Avi avi(spec_of(bits));
      const int spoilt = d.apply(avi);
      const std::string label = std::string(d.name) + ", " + std::to_string(bits) + "-bit";
      const std::string path = dir.file("damaged.avi");
      ASSERT_TRUE(avimake::write_file(path, avi.bytes));
      std::vector<int32_t> order = in_order();
      order.insert(order.end(), {kFrames - 1, 1, 0, kFrames});
      const std::vector<int32_t> mapped = hold_and_compare(path, order, label.c_str());
      if (spoilt < 0) {
        EXPECT_TRUE(mapped.empty()) << label;
        continue;
      }
      std::vector<int32_t> want;
      for (size_t i = 1; i < order.size(); ++i)
        if (order[i] != spoilt && order[i] < kFrames) want.push_back(order[i]);
      EXPECT_EQ(mapped, want) << label;
    }
}

// A file cut short while its frames are mapped: reading the lost pages would
// fault, so the frames after the cut come from the demuxer, which finds the
// file's new end, as a reader opened before the cut does.
TEST(MappedFrames, AFileCutWhileMappedIsReadByTheDemuxer) {
  TempDir dir;
  avimake::AviSpec spec = spec_of(24);
  spec.width = 160;  // frames of several pages each
  spec.height = 40;
  Avi avi(spec);
  const std::string path = dir.file("cut.avi");
  ASSERT_TRUE(avimake::write_file(path, avi.bytes));
  Opened held, read;
  ASSERT_EQ(os_movie_open(path.c_str(), &held.movie), MOV_OK);
  ASSERT_EQ(os_movie_open(path.c_str(), &read.movie), MOV_OK);
  std::vector<uint16_t> a(static_cast<size_t>(spec.width) * spec.height), b(a);
  for (int32_t f : {0, 1}) ASSERT_EQ(os_movie_hold_frame(held.movie, f, MOV_PIXEL_565), MOV_OK);
  ASSERT_EQ(os_movie_frames_mapped(held.movie), 1);
  os_movie_release_frame(held.movie);
  std::filesystem::resize_file(path, avi.chunk_of(avi.video_entry(2)) + 100);
  for (int32_t f = 2; f < kFrames; ++f) {
    const int32_t h = os_movie_hold_frame(held.movie, f, MOV_PIXEL_565);
    EXPECT_EQ(h, os_movie_read_frame(read.movie, f, b.data(), spec.width * 2, MOV_PIXEL_565)) << f;
    if (h == MOV_OK) {
      ASSERT_EQ(os_movie_convert_held(held.movie, a.data(), spec.width * 2, MOV_PIXEL_565), MOV_OK);
      EXPECT_EQ(a, b) << f;
    }
  }
  EXPECT_EQ(os_movie_frames_mapped(held.movie), 1);
}

}  // namespace
