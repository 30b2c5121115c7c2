#include "engine/platform/movie.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

constexpr size_t kMaxMovieAlloc = size_t{64} << 20;

// One demuxer and one decoder for one stream of the file.
struct Reader {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* dec = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  bool eof = false;      // the demuxer has no more packets
  bool drained = false;  // the decoder gave out its last frame

  ~Reader() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
  }
};

int32_t open_reader(const std::string& path, AVMediaType type, Reader* r, bool* hasStream) {
  *hasStream = false;
  if (avformat_open_input(&r->fmt, path.c_str(), nullptr, nullptr) < 0) return MOV_E_FILEOPEN;
  if (avformat_find_stream_info(r->fmt, nullptr) < 0) return MOV_E_FILEOPEN;
  int idx = av_find_best_stream(r->fmt, type, -1, -1, nullptr, 0);
  if (idx < 0) return MOV_E_NOSTREAM;
  *hasStream = true;
  AVStream* st = r->fmt->streams[idx];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return MOV_E_NOCODEC;
  r->dec = avcodec_alloc_context3(codec);
  if (!r->dec) return MOV_E_OUTOFMEMORY;
  if (avcodec_parameters_to_context(r->dec, st->codecpar) < 0) return MOV_E_NOCODEC;
  r->dec->thread_count = 1;
  if (avcodec_open2(r->dec, codec, nullptr) < 0) return MOV_E_NOCODEC;
  r->pkt = av_packet_alloc();
  r->frame = av_frame_alloc();
  if (!r->pkt || !r->frame) return MOV_E_OUTOFMEMORY;
  for (unsigned i = 0; i < r->fmt->nb_streams; ++i)
    r->fmt->streams[i]->discard = (static_cast<int>(i) == idx) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  r->stream = idx;
  return MOV_OK;
}

void rewind_reader(Reader* r) {
  av_seek_frame(r->fmt, r->stream, r->fmt->streams[r->stream]->start_time == AV_NOPTS_VALUE
                                       ? 0
                                       : r->fmt->streams[r->stream]->start_time,
                AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(r->dec);
  r->eof = false;
  r->drained = false;
}

// Reads the next packet of the reader's stream; false at the end of the file
// (or where it breaks off).
bool next_packet(Reader* r) {
  for (;;) {
    av_packet_unref(r->pkt);
    int e = av_read_frame(r->fmt, r->pkt);
    if (e < 0) {
      r->eof = true;
      return false;
    }
    if (r->pkt->stream_index == r->stream) return true;
  }
}

// The end of the reader's stream in samples of `rate`, from the packets at
// the tail of its index (the headers' lengths are not always kept); 0 when
// there is no index. Leaves the reader at the start.
int64_t stream_end(Reader* r, int rate) {
  AVStream* st = r->fmt->streams[r->stream];
  int count = avformat_index_get_entries_count(st);
  if (count <= 0) return 0;
  const AVIndexEntry* last = avformat_index_get_entry(st, count - 1);
  if (!last) return 0;
  int64_t end = 0;
  if (av_seek_frame(r->fmt, r->stream, last->timestamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >=
      0) {
    while (next_packet(r)) {
      int64_t ts = r->pkt->pts != AV_NOPTS_VALUE ? r->pkt->pts : r->pkt->dts;
      if (ts == AV_NOPTS_VALUE) continue;
      int64_t e = ts + std::max<int64_t>(r->pkt->duration, 0);
      if (e > end) end = e;
    }
    av_packet_unref(r->pkt);
  }
  rewind_reader(r);
  int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
  if (end <= start) return 0;
  return av_rescale_q(end - start, st->time_base, AVRational{1, rate});
}

// An uncompressed AVI video stream's frames held straight from a read-only
// map of the file, where the demuxer's index places them, in the layout the
// raw decoder was seen to give: the demuxer would read the same bytes into a
// packet and the decoder would point into that packet. Learnt from the first
// frame decoded for holding; every frame that fails a check is read by the
// demuxer as before, and frames read (rather than held) and the sound always
// are. Cutting the file short while it is mapped would make reading the cut
// pages fault: the size is checked at each frame, and the game's movies are
// data files that nothing rewrites while one plays.
struct MappedFrames {
  struct Entry {
    int64_t pos;    // of the chunk's header
    int32_t frame;  // counted from the stream's start
    int32_t size;   // the index's length of the chunk
    bool discard;
  };
  int fd = -1;
  const uint8_t* base = nullptr;
  size_t size = 0;
  bool tried = false;
  bool on = false;
  std::vector<Entry> entries;  // places and frames both rising
  // The layout learnt from the first frame.
  uint8_t tag[4] = {};  // the chunk header's four characters
  int32_t chunkSize = 0;
  ptrdiff_t offset = 0;  // of the frame's first row from the chunk's data
  int linesize = 0;
  int format = -1;
  int bytes = 0;  // per pixel

  ~MappedFrames() { close_map(); }
  void close_map() {
    if (base) munmap(const_cast<uint8_t*>(base), size);
    if (fd >= 0) close(fd);
    base = nullptr;
    fd = -1;
    on = false;
  }
};

}  // namespace

struct OsMovie {
  std::string path;
  Reader video;
  bool hasVideo = false;
  int32_t videoResult = MOV_E_NOSTREAM;
  OsMovieVideoInfo vinfo{};
  bool intraOnly = false;
  int32_t nextFrame = 0;       // index of the next frame the video reader gives
  int32_t packetCounter = 0;   // packets seen since the last rewind (stand-in index)
  SwsContext* sws = nullptr;
  int swsFormat = 0;
  int swsTarget = 0;
  int32_t framesDecoded = 0;
  int32_t framesConverted = 0;
  std::vector<uint8_t> scratch;  // swscale's rows, wider than the caller's
  AVFrame* held = av_frame_alloc();  // the frame os_movie_hold_frame keeps
  bool holding = false;
  bool heldMapped = false;  // the held frame's rows are in the file's map
  MappedFrames mapped;
  int32_t framesMapped = 0;

  std::mutex audioLock;
  Reader audio;
  bool hasAudio = false;
  int32_t audioResult = MOV_E_NOSTREAM;
  OsMovieAudioInfo ainfo{};
  SwrContext* swr = nullptr;
  // What swr converts from; a decoder may change these between frames.
  int swrFormat = -1;
  int swrRate = 0;
  AVChannelLayout swrLayout{};
  std::vector<uint8_t> pending;  // converted bytes not yet handed out
  size_t pendingPos = 0;
  int32_t audioNext = 0;  // sample number of the next byte handed out

  ~OsMovie() {
    av_frame_free(&held);
    sws_freeContext(sws);
    swr_free(&swr);
    av_channel_layout_uninit(&swrLayout);
  }
};

namespace {

// Makes m->swr convert from (format, rate, layout) to the movie's output
// (16-bit, m->ainfo's channels and rate). False, with the old context kept,
// when the input is not one a decoder can give.
bool swr_set_input(OsMovie* m, AVSampleFormat format, int rate, const AVChannelLayout& layout) {
  if (layout.nb_channels <= 0 || layout.nb_channels > 64 || rate <= 0 || rate > 384000 ||
      av_get_bytes_per_sample(format) <= 0)
    return false;
  AVChannelLayout outLayout;
  av_channel_layout_default(&outLayout, m->ainfo.channels);
  SwrContext* swr = nullptr;
  const int outRate = static_cast<int>(m->ainfo.samplesPerSec);
  // This FFmpeg's prototype takes the input layout non-const; it only reads it.
  const int made = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, outRate,
                                       const_cast<AVChannelLayout*>(&layout), format, rate, 0, nullptr);
  av_channel_layout_uninit(&outLayout);
  if (made < 0 || swr_init(swr) < 0) {
    swr_free(&swr);
    return false;
  }
  AVChannelLayout copy{};
  if (av_channel_layout_copy(&copy, &layout) < 0) {
    swr_free(&swr);
    return false;
  }
  swr_free(&m->swr);
  m->swr = swr;
  m->swrFormat = format;
  m->swrRate = rate;
  av_channel_layout_uninit(&m->swrLayout);
  m->swrLayout = copy;
  return true;
}

// The frame after idx; a header can claim frame numbers up to INT32_MAX, so
// the count stops there instead of wrapping.
int32_t frame_after(int32_t idx) { return idx == INT32_MAX ? INT32_MAX : idx + 1; }

int32_t frame_index(OsMovie* m, int64_t ts) {
  AVStream* st = m->video.fmt->streams[m->video.stream];
  if (ts == AV_NOPTS_VALUE) return -1;
  int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
  AVRational frameTb{static_cast<int>(m->vinfo.scale), static_cast<int>(m->vinfo.rate)};
  int64_t idx = av_rescale_q_rnd(ts - start, st->time_base, frameTb,
                                 static_cast<AVRounding>(AV_ROUND_NEAR_INF));
  if (idx < 0) idx = 0;
  if (idx > INT32_MAX) idx = INT32_MAX;
  return static_cast<int32_t>(idx);
}

// The packed RGB forms that the old codecs decode to, converted straight into
// the caller's rows: the top bits of each channel, which is what swscale
// gives for them (without dithering), in one pass and never past the row's
// width. 5:5:5 into 5:5:5 is copied as it stands, its top bit included, as
// swscale does.
#if defined(__x86_64__) && defined(__GNUC__)
// Eight pixels of three bytes a step: a byte shuffle spreads four pixels into
// words R | G << 8 | B << 16, which the format's shifts pack. Each load takes
// 16 bytes for the 12 it uses, so the loop stops two pixels short of the row.
template <int R, int B>
__attribute__((target("ssse3"))) int row_from_24(const uint8_t* s, uint16_t* d, int width, bool to555) {
  const __m128i spread = _mm_setr_epi8(R, 1, B, -1, 3 + R, 4, 3 + B, -1, 6 + R, 7, 6 + B, -1, 9 + R, 10, 9 + B, -1);
  const __m128i red = _mm_set1_epi32(0xF8), blue = _mm_set1_epi32(0x1F);
  const __m128i green = _mm_set1_epi32(to555 ? 0x3E0 : 0x7E0);
  const int redShift = to555 ? 7 : 8, greenShift = to555 ? 6 : 5;
  auto pack = [&](__m128i w) {
    const __m128i r = _mm_sll_epi32(_mm_and_si128(w, red), _mm_cvtsi32_si128(redShift));
    const __m128i g = _mm_and_si128(_mm_srl_epi32(w, _mm_cvtsi32_si128(greenShift)), green);
    const __m128i b = _mm_and_si128(_mm_srli_epi32(w, 19), blue);
    // Sign-extended from the low half, so that the signed pack keeps it.
    return _mm_srai_epi32(_mm_slli_epi32(_mm_or_si128(_mm_or_si128(r, g), b), 16), 16);
  };
  int x = 0;
  for (; x + 10 <= width; x += 8) {
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x)), spread);
    const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x + 12)), spread);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packs_epi32(pack(a), pack(c)));
  }
  return x;
}
// Sixteen pixels a step with AVX2. Each lane takes four pixels from each of
// two 16-byte loads (pixels 0-3 and 8-11 in the low lane, 4-7 and 12-15 in
// the high one); a byte shuffle of each load spreads its pixels into words
// green | red << 8 in one half of the lane and blue in the other, a blend and
// a byte shift gather the two loads' halves, and the format's masks and
// shifts combine the words. They come out ordered 0-3 8-11 | 4-7 12-15,
// which a quarter shuffle puts in order, or which each lane's unpack with
// itself doubles in order (for rows drawn at twice their width: 2 x n pixels
// into d). The loop's loads reach 52 bytes past the step's first pixel, so
// it stops with fewer than 18 pixels left; a last step then takes the row's
// last sixteen pixels (over some already done, with the same values), its
// top load moved back by a pixel and a third to end on the step's 48th byte,
// and where seventeen are left that form of step takes the first sixteen of
// them before it. Rows of fewer than sixteen pixels are left alone. Gives
// the pixels done.
template <int R, int B>
struct Spread24Avx2 {
  // Pixel k of a lane's four (at byte 3k, or 3k + 4 in the last step's top
  // lane): its word green | red << 8 into bytes 2k, 2k + 1 of one half of
  // the lane, its blue into byte 2k of the other; the first load puts the
  // colour words low, the second high.
  alignas(32) int8_t first[32];
  alignas(32) int8_t second[32];
  alignas(32) int8_t secondTail[32];
  constexpr Spread24Avx2() : first(), second(), secondTail() {
    for (int i = 0; i < 32; ++i) {
      const int half = (i / 8) & 1, k = (i % 8) / 2, shift = i >= 16 ? 4 : 0;
      const int8_t colour = static_cast<int8_t>(3 * k + (i & 1 ? R : 1));
      const int8_t blue = i & 1 ? int8_t{-1} : static_cast<int8_t>(3 * k + B);
      first[i] = half ? blue : colour;
      second[i] = half ? colour : blue;
      secondTail[i] = second[i] < 0 ? second[i] : static_cast<int8_t>(second[i] + shift);
    }
  }
};
// One step: 16 pixels from p into d (converted, or doubled into 32).
template <bool To555, bool Doubled>
__attribute__((target("avx2"), always_inline)) inline void step_24_avx2(const uint8_t* p, int secondHigh,
                                                                        __m256i first, __m256i second, uint16_t* d) {
  const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
  const __m256i c =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + secondHigh)), 1);
  const __m256i sa = _mm256_shuffle_epi8(a, first), sc = _mm256_shuffle_epi8(c, second);
  const __m256i gr = _mm256_blend_epi32(sa, sc, 0xCC);
  const __m256i bl = _mm256_alignr_epi8(sc, sa, 8);
  const __m256i red = _mm256_set1_epi16(static_cast<int16_t>(To555 ? 0x7C00 : 0xF800));
  const __m256i green = _mm256_set1_epi16(To555 ? 0x03E0 : 0x07E0);
  const __m256i r = To555 ? _mm256_and_si256(_mm256_srli_epi16(gr, 1), red) : _mm256_and_si256(gr, red);
  const __m256i g = _mm256_and_si256(To555 ? _mm256_slli_epi16(gr, 2) : _mm256_slli_epi16(gr, 3), green);
  const __m256i v = _mm256_or_si256(_mm256_or_si256(r, g), _mm256_srli_epi16(bl, 3));
  if constexpr (Doubled) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_unpacklo_epi16(v, v));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16), _mm256_unpackhi_epi16(v, v));
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute4x64_epi64(v, 0xD8));
  }
}
template <int R, int B, bool To555, bool Doubled>
__attribute__((target("avx2"))) int row_from_24_avx2_in(const uint8_t* s, uint16_t* d, int n) {
  static constexpr Spread24Avx2<R, B> table;
  const __m256i first = _mm256_load_si256(reinterpret_cast<const __m256i*>(table.first));
  const __m256i second = _mm256_load_si256(reinterpret_cast<const __m256i*>(table.second));
  const __m256i secondTail = _mm256_load_si256(reinterpret_cast<const __m256i*>(table.secondTail));
  constexpr int kOut = Doubled ? 2 : 1;
  if (n < 16) return 0;
  int x = 0;
  for (; x + 18 <= n; x += 16) step_24_avx2<To555, Doubled>(s + 3 * x, 36, first, second, d + kOut * x);
  if (n - x > 16) {
    // Seventeen left: the last step's form where the loop stopped first.
    step_24_avx2<To555, Doubled>(s + 3 * x, 32, first, secondTail, d + kOut * x);
    x += 16;
  }
  if (x < n) step_24_avx2<To555, Doubled>(s + 3 * (n - 16), 32, first, secondTail, d + kOut * (n - 16));
  return n;
}
template <int R, int B, bool Doubled>
int row_from_24_avx2(const uint8_t* s, uint16_t* d, int n, bool to555) {
  return to555 ? row_from_24_avx2_in<R, B, true, Doubled>(s, d, n) : row_from_24_avx2_in<R, B, false, Doubled>(s, d, n);
}
// Thirty-two pixels a step with AVX-512 (VBMI): two byte permutations over
// the step's 96 bytes give each pixel's word green | red << 8 and its blue,
// which the format's masks and shifts combine; doubled by word permutations
// for the twice-wide draw. The second load is masked to the bytes the step
// uses, so nothing past the row is read. Gives the pixels done.
template <int R, int B>
struct Spread24Table {
  alignas(64) uint8_t greenRed[64];
  alignas(64) uint8_t blue[64];
  constexpr Spread24Table() : greenRed(), blue() {
    for (int i = 0; i < 32; ++i) {
      greenRed[2 * i] = static_cast<uint8_t>(3 * i + 1);
      greenRed[2 * i + 1] = static_cast<uint8_t>(3 * i + R);
      blue[2 * i] = static_cast<uint8_t>(3 * i + B);
      blue[2 * i + 1] = 0;
    }
  }
};
template <int R, int B, bool Doubled>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int row_from_24_avx512(const uint8_t* s, uint16_t* d, int n,
                                                                                bool to555) {
  static constexpr Spread24Table<R, B> table;
  const __m512i greenRed = _mm512_load_si512(table.greenRed);
  const __m512i blue = _mm512_load_si512(table.blue);
  const __mmask64 lowBytes = 0x5555555555555555ull;  // the low byte of each word
  const __mmask64 tail = 0xFFFFFFFFull;              // bytes 64 .. 95 of the step
  const __m512i redMask = _mm512_set1_epi16(static_cast<int16_t>(to555 ? 0x7C00 : 0xF800));
  const __m512i greenMask = _mm512_set1_epi16(to555 ? 0xF8 : 0xFC);
  const __m512i first = _mm512_set_epi16(15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5,
                                         5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0);
  const __m512i second = _mm512_add_epi16(first, _mm512_set1_epi16(16));
  int x = 0;
  for (; x + 32 <= n; x += 32) {
    const uint8_t* p = s + 3 * x;
    const __m512i a = _mm512_loadu_si512(p);
    const __m512i b = _mm512_maskz_loadu_epi8(tail, p + 64);
    const __m512i gr = _mm512_permutex2var_epi8(a, greenRed, b);
    const __m512i bl = _mm512_maskz_permutex2var_epi8(lowBytes, a, blue, b);
    const __m512i red = to555 ? _mm512_srli_epi16(gr, 1) : gr;
    const __m512i green = to555 ? _mm512_slli_epi16(_mm512_and_si512(gr, greenMask), 2)
                                : _mm512_slli_epi16(_mm512_and_si512(gr, greenMask), 3);
    // red & mask | green | blue >> 3
    const __m512i v = _mm512_ternarylogic_epi64(_mm512_and_si512(red, redMask), green, _mm512_srli_epi16(bl, 3), 0xFE);
    if constexpr (Doubled) {
      _mm512_storeu_si512(d + 2 * x, _mm512_permutexvar_epi16(first, v));
      _mm512_storeu_si512(d + 2 * x + 32, _mm512_permutexvar_epi16(second, v));
    } else {
      _mm512_storeu_si512(d + x, v);
    }
  }
  return x;
}
// The vector paths, chosen by what the CPU has (a test seam turns them off).
bool g_ssse3 = __builtin_cpu_supports("ssse3");
bool g_avx2 = __builtin_cpu_supports("avx2");
bool g_avx512vbmi = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
#endif

// One row of a packed RGB form, n pixels.
template <int R, int G, int B, int Bytes>
void row_from_bytes(const uint8_t* s, uint16_t* d, int n, bool to555) {
  int x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if constexpr (Bytes == 3 && G == 1) {
    if (g_avx512vbmi) x = row_from_24_avx512<R, B, false>(s, d, n, to555);
    if (g_avx2) x += row_from_24_avx2<R, B, false>(s + 3 * x, d + x, n - x, to555);
    if (g_ssse3) x += row_from_24<R, B>(s + 3 * x, d + x, n - x, to555);
    s += 3 * x;
  }
#endif
  if (to555) {
    for (; x < n; ++x, s += Bytes)
      d[x] = static_cast<uint16_t>(((s[R] & 0xF8) << 7) | ((s[G] & 0xF8) << 2) | (s[B] >> 3));
  } else {
    for (; x < n; ++x, s += Bytes)
      d[x] = static_cast<uint16_t>(((s[R] & 0xF8) << 8) | ((s[G] & 0xFC) << 3) | (s[B] >> 3));
  }
}

// One row of one 16-bit form into the other.
inline void row_16(const uint16_t* s, uint16_t* d, int width, bool from555) {
  if (from555) {
    for (int x = 0; x < width; ++x) d[x] = static_cast<uint16_t>(((s[x] << 1) & 0xFFC0) | (s[x] & 0x1F));
  } else {
    for (int x = 0; x < width; ++x) d[x] = static_cast<uint16_t>(((s[x] >> 1) & 0x7FE0) | (s[x] & 0x1F));
  }
}
#if defined(__x86_64__) && defined(__GNUC__)
// The same loop built once more for AVX2, sixteen pixels a step.
__attribute__((target("avx2"))) void row_16_avx2(const uint16_t* s, uint16_t* d, int width, bool from555) {
  row_16(s, d, width, from555);
}
#endif

template <bool From555>
void row_from_16(const uint8_t* bytes, uint16_t* d, int n, bool to555) {
  const uint16_t* s = reinterpret_cast<const uint16_t*>(bytes);
  if (From555 == to555) {
    std::memcpy(d, s, static_cast<size_t>(n) * 2);
    return;
  }
#if defined(__x86_64__) && defined(__GNUC__)
  if (g_avx2) {
    row_16_avx2(s, d, n, From555);
    return;
  }
#endif
  row_16(s, d, n, From555);
}

// Rows drawn at twice their width in the same pass as their conversion:
// each converted pixel is written twice.
inline uint16_t pixel_16(uint16_t p, bool from555) {
  return from555 ? static_cast<uint16_t>(((p << 1) & 0xFFC0) | (p & 0x1F))
                 : static_cast<uint16_t>(((p >> 1) & 0x7FE0) | (p & 0x1F));
}
inline void double_block(const uint16_t* t, uint16_t* d, int n) {
  for (int k = 0; k < n; ++k) {
    d[2 * k] = t[k];
    d[2 * k + 1] = t[k];
  }
}
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void double_block_avx2(const uint16_t* t, uint16_t* d, int n) {
  double_block(t, d, n);
}
// Sixteen 16-bit pixels a step, converted where the forms differ; the
// quarters reordered so that each half's unpack with itself doubles them in
// order. Gives the pixels done.
template <bool Convert, bool From555>
__attribute__((target("avx2"))) int doubled_16_avx2(const uint16_t* s, uint16_t* d, int n) {
  const __m256i low = _mm256_set1_epi16(0x1F);
  const __m256i high = _mm256_set1_epi16(static_cast<int16_t>(From555 ? 0xFFC0 : 0x7FE0));
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
    if constexpr (Convert) {
      const __m256i moved = From555 ? _mm256_slli_epi16(v, 1) : _mm256_srli_epi16(v, 1);
      v = _mm256_or_si256(_mm256_and_si256(moved, high), _mm256_and_si256(v, low));
    }
    v = _mm256_permute4x64_epi64(v, 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * x), _mm256_unpacklo_epi16(v, v));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * x + 16), _mm256_unpackhi_epi16(v, v));
  }
  return x;
}
// Thirty-two pixels a step with AVX-512. A target that starts off a 64-byte
// line (a heap block's rows usually do) would have every store split across
// two lines, which costs more than the conversion, so where the target's
// words pair up with its lines the row starts with the pixels before the next
// line, through lane masks. The source is read by whole lines too: each store
// takes its sixteen pixels from the two lines under them by one word
// permutation that also doubles them. Nothing outside the row is read or
// written: the loads at either end are masked to the row, the stores at the
// ends to the span.
template <bool Convert, bool From555>
__attribute__((target("avx512f,avx512bw"))) int doubled_16_avx512(const uint16_t* s, uint16_t* d, int n) {
  const __m512i low = _mm512_set1_epi16(0x1F);
  const __m512i high = _mm512_set1_epi16(static_cast<int16_t>(From555 ? 0xFFC0 : 0x7FE0));
  const __m512i pairs = _mm512_set_epi16(15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5,
                                         5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0);
  const auto words = [](int k) { return static_cast<__mmask32>(k >= 32 ? ~0u : k <= 0 ? 0u : (1u << k) - 1); };
  // The 32 pixels from row index `start`, those outside the row masked off.
  const auto load = [&](int start) __attribute__((target("avx512f,avx512bw"))) {
    __m512i v;
    if (start >= 0 && start + 32 <= n) {
      v = _mm512_loadu_si512(s + start);
    } else {
      const __mmask32 inside = words(n - start) & static_cast<__mmask32>(start >= 0 ? ~0u : ~0u << -start);
      v = _mm512_maskz_loadu_epi16(inside, s + start);
    }
    if constexpr (Convert) {
      const __m512i moved = From555 ? _mm512_slli_epi16(v, 1) : _mm512_srli_epi16(v, 1);
      v = _mm512_or_si512(_mm512_and_si512(moved, high), _mm512_and_si512(v, low));
    }
    return v;
  };
  if (n <= 0) return 0;
  int x = 0;
  const uintptr_t at = reinterpret_cast<uintptr_t>(d);
  if ((at & 3) == 0) {
    // At most 15 pixels, so one permutation of one load covers them.
    const int head = std::min(n, static_cast<int>(((64 - (at & 63)) & 63) / 4));
    if (head > 0) {
      _mm512_mask_storeu_epi16(d, words(2 * head), _mm512_permutexvar_epi16(pairs, load(0)));
      x = head;
    }
  }
  if (x == n) return n;
  // Pixel x lies r words into its source line; store A's words come from
  // words r to r + 15 of the two lines, store B's from r + 16 to r + 31.
  const int r = static_cast<int>((reinterpret_cast<uintptr_t>(s + x) & 63) / 2);
  const __m512i pickA = _mm512_add_epi16(pairs, _mm512_set1_epi16(static_cast<int16_t>(r)));
  const __m512i pickB = _mm512_add_epi16(pickA, _mm512_set1_epi16(16));
  int line = x - r;  // row index of the line under pixel x
  __m512i cur = load(line);
  for (; x + 32 <= n; x += 32, line += 32) {
    const __m512i next = load(line + 32);
    _mm512_storeu_si512(d + 2 * x, _mm512_permutex2var_epi16(cur, pickA, next));
    _mm512_storeu_si512(d + 2 * x + 32, _mm512_permutex2var_epi16(cur, pickB, next));
    cur = next;
  }
  if (x < n) {
    const int rest = n - x;  // 1 to 31
    const __m512i next = load(line + 32);
    _mm512_mask_storeu_epi16(d + 2 * x, words(2 * rest), _mm512_permutex2var_epi16(cur, pickA, next));
    if (rest > 16)
      _mm512_mask_storeu_epi16(d + 2 * x + 32, words(2 * rest - 32), _mm512_permutex2var_epi16(cur, pickB, next));
  }
  return n;
}
bool g_avx512 = __builtin_cpu_supports("avx512bw");
#endif

template <bool From555>
void doubled_from_16(const uint8_t* bytes, uint16_t* d, int n, bool to555) {
  const uint16_t* s = reinterpret_cast<const uint16_t*>(bytes);
  const bool convert = From555 != to555;
  int x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (g_avx512) x = convert ? doubled_16_avx512<true, From555>(s, d, n) : doubled_16_avx512<false, From555>(s, d, n);
  if (g_avx2 && n - x >= 16) {
    const uint16_t* rs = s + x;
    uint16_t* rd = d + 2 * x;
    x += convert ? doubled_16_avx2<true, From555>(rs, rd, n - x) : doubled_16_avx2<false, From555>(rs, rd, n - x);
  }
#endif
  for (; x < n; ++x) {
    const uint16_t p = convert ? pixel_16(s[x], From555) : s[x];
    d[2 * x] = p;
    d[2 * x + 1] = p;
  }
}

// The byte forms: three-byte pixels converted and doubled in registers where
// the CPU allows; the rest a stretch of the row at a time, converted into a
// block that stays in the first-level cache and doubled from there.
template <int R, int G, int B, int Bytes>
void doubled_from_bytes(const uint8_t* s, uint16_t* d, int n, bool to555) {
  int x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if constexpr (Bytes == 3 && G == 1) {
    if (g_avx512vbmi) x = row_from_24_avx512<R, B, true>(s, d, n, to555);
    if (g_avx2) x += row_from_24_avx2<R, B, true>(s + 3 * x, d + 2 * x, n - x, to555);
  }
#endif
  constexpr int kBlock = 128;
  alignas(32) uint16_t block[kBlock];
  for (; x < n; x += kBlock) {
    const int k = std::min(kBlock, n - x);
    row_from_bytes<R, G, B, Bytes>(s + static_cast<ptrdiff_t>(x) * Bytes, block, k, to555);
#if defined(__x86_64__) && defined(__GNUC__)
    if (g_avx2) {
      double_block_avx2(block, d + 2 * static_cast<ptrdiff_t>(x), k);
      continue;
    }
#endif
    double_block(block, d + 2 * static_cast<ptrdiff_t>(x), k);
  }
}

// The packed forms converted row by row (plain and doubled), and their bytes
// per pixel; none for the forms only swscale reads.
using RowConverter = void (*)(const uint8_t* s, uint16_t* d, int n, bool to555);
struct RowForm {
  RowConverter row = nullptr;
  RowConverter doubled = nullptr;
  int bytes = 0;
};
RowForm row_form(int format) {
  switch (format) {
    case AV_PIX_FMT_RGB24: return {row_from_bytes<0, 1, 2, 3>, doubled_from_bytes<0, 1, 2, 3>, 3};
    case AV_PIX_FMT_BGR24: return {row_from_bytes<2, 1, 0, 3>, doubled_from_bytes<2, 1, 0, 3>, 3};
    case AV_PIX_FMT_BGR0:
    case AV_PIX_FMT_BGRA: return {row_from_bytes<2, 1, 0, 4>, doubled_from_bytes<2, 1, 0, 4>, 4};
    case AV_PIX_FMT_RGB0:
    case AV_PIX_FMT_RGBA: return {row_from_bytes<0, 1, 2, 4>, doubled_from_bytes<0, 1, 2, 4>, 4};
    case AV_PIX_FMT_RGB555LE: return {row_from_16<true>, doubled_from_16<true>, 2};
    case AV_PIX_FMT_RGB565LE: return {row_from_16<false>, doubled_from_16<false>, 2};
    default: return {};
  }
}

bool convert_packed(const AVFrame* f, void* pixels, int32_t pitch, bool to555) {
  const RowConverter row = row_form(f->format).row;
  if (!row) return false;
  uint8_t* out = static_cast<uint8_t*>(pixels);
  for (int y = 0; y < f->height; ++y)
    row(f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0],
        reinterpret_cast<uint16_t*>(out + static_cast<ptrdiff_t>(y) * pitch), f->width, to555);
  return true;
}

// Makes m->sws convert frames of f's form into dst; false when swscale has
// no conversion for it.
bool sws_ready(OsMovie* m, const AVFrame* f, AVPixelFormat dst) {
  if (m->sws && m->swsFormat == f->format && m->swsTarget == dst) return true;
  sws_freeContext(m->sws);
  m->sws = sws_alloc_context();
  if (!m->sws) return false;
  av_opt_set_int(m->sws, "srcw", f->width, 0);
  av_opt_set_int(m->sws, "srch", f->height, 0);
  av_opt_set_int(m->sws, "src_format", f->format, 0);
  av_opt_set_int(m->sws, "dstw", f->width, 0);
  av_opt_set_int(m->sws, "dsth", f->height, 0);
  av_opt_set_int(m->sws, "dst_format", dst, 0);
  av_opt_set_int(m->sws, "sws_flags", SWS_POINT, 0);
  av_opt_set_int(m->sws, "sws_dither", 0, 0);  // solid colours stay solid
  if (sws_init_context(m->sws, nullptr, nullptr) < 0) {
    sws_freeContext(m->sws);
    m->sws = nullptr;
    return false;
  }
  m->swsFormat = f->format;
  m->swsTarget = dst;
  return true;
}

AVPixelFormat target_format(int pixelFormat) {
  return pixelFormat == MOV_PIXEL_555 ? AV_PIX_FMT_RGB555LE : AV_PIX_FMT_RGB565LE;
}

bool convert_frame(OsMovie* m, AVFrame* f, void* pixels, int32_t pitch, int pixelFormat) {
  if (!pixels) return true;  // decoding alone (a reference for measurements)
  const AVPixelFormat dst = target_format(pixelFormat);
  if (f->width != m->vinfo.width || f->height != m->vinfo.height) return false;
  if (convert_packed(f, pixels, pitch, dst == AV_PIX_FMT_RGB555LE)) {
    ++m->framesConverted;
    return true;
  }
  if (!sws_ready(m, f, dst)) return false;
  // swscale's vector code may write past the row's width; the caller's rows
  // may sit inside a larger picture, so convert into rows of our own first.
  const int rowBytes = f->width * 2;
  const int stride = (rowBytes + 63) / 64 * 64 + 64;
  m->scratch.resize(static_cast<size_t>(stride) * f->height + 64);
  uint8_t* dstData[4] = {m->scratch.data(), nullptr, nullptr, nullptr};
  int dstLines[4] = {stride, 0, 0, 0};
  sws_scale(m->sws, f->data, f->linesize, 0, f->height, dstData, dstLines);
  for (int y = 0; y < f->height; ++y)
    std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch,
                m->scratch.data() + static_cast<size_t>(y) * stride, rowBytes);
  ++m->framesConverted;
  return true;
}

void release_held(OsMovie* m) {
  if (m->holding) av_frame_unref(m->held);
  m->holding = false;
  m->heldMapped = false;
}

// Decodes frame n into m->video.frame, which the caller then owns a
// reference to; the results of os_movie_read_frame.
int32_t decode_frame(OsMovie* m, int32_t n) {
  n -= m->vinfo.start;
  if (n < 0 || (m->vinfo.length > 0 && n >= m->vinfo.length)) return MOV_E_END;
  Reader& r = m->video;
  if (n < m->nextFrame) {
    rewind_reader(&r);
    m->nextFrame = 0;
    m->packetCounter = 0;
  }
  // Bounded: every pass consumes a packet or a decoded frame, and the file
  // has an end.
  bool badPacket = false;
  for (;;) {
    // Frames the decoder already holds.
    while (!r.drained) {
      int e = avcodec_receive_frame(r.dec, r.frame);
      if (e == AVERROR(EAGAIN)) break;
      if (e == AVERROR_EOF) {
        r.drained = true;
        break;
      }
      if (e < 0) {
        badPacket = true;
        break;
      }
      int32_t idx = frame_index(m, r.frame->best_effort_timestamp);
      if (idx < 0) idx = m->nextFrame;
      if (idx < m->nextFrame) idx = m->nextFrame;
      m->nextFrame = frame_after(idx);
      if (idx >= n) return MOV_OK;
      av_frame_unref(r.frame);
    }
    if (badPacket) return MOV_E_BADFRAME;
    if (r.drained) return MOV_E_END;
    if (r.eof) {
      // Let the decoder give out what it still holds.
      avcodec_send_packet(r.dec, nullptr);
      int e = avcodec_receive_frame(r.dec, r.frame);
      if (e < 0) {
        r.drained = true;
        return MOV_E_END;
      }
      int32_t idx = std::max(frame_index(m, r.frame->best_effort_timestamp), m->nextFrame);
      m->nextFrame = frame_after(idx);
      if (idx >= n) return MOV_OK;
      av_frame_unref(r.frame);
      continue;
    }
    if (!next_packet(&r)) continue;
    int64_t ts = r.pkt->pts != AV_NOPTS_VALUE ? r.pkt->pts : r.pkt->dts;
    int32_t pidx = frame_index(m, ts);
    if (pidx < 0) pidx = m->packetCounter;
    ++m->packetCounter;
    if (m->intraOnly && pidx < n) {
      // A frame that stands alone and is already late: never decoded.
      m->nextFrame = std::max(m->nextFrame, frame_after(pidx));
      continue;
    }
    ++m->framesDecoded;
    int e = avcodec_send_packet(r.dec, r.pkt);
    if (e < 0 && e != AVERROR(EAGAIN)) {
      m->nextFrame = std::max(m->nextFrame, frame_after(pidx));
      if (pidx >= n) return MOV_E_BADFRAME;
    }
  }
}

uint32_t read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Whether the chunk of entry e can be held from the map as the learnt frame:
// whole inside the map, its header naming the learnt stream and the entry's
// own length, of the learnt size, not marked discarded, and for 16-bit
// pixels at an even place (the rows are read as words).
bool chunk_usable(const MappedFrames& map, const MappedFrames::Entry& e) {
  if (e.discard || e.size != map.chunkSize || e.pos < 0) return false;
  const uint64_t pos = static_cast<uint64_t>(e.pos);
  if (pos > map.size || map.size - pos < 8 || map.size - pos - 8 < static_cast<uint64_t>(e.size)) return false;
  const uint8_t* h = map.base + pos;
  if (std::memcmp(h, map.tag, 4) != 0 || read32(h + 4) != static_cast<uint32_t>(e.size)) return false;
  return map.bytes != 2 || ((pos + 8 + static_cast<uint64_t>(map.offset)) & 1) == 0;
}

// Whether the stream's chunks, met in order walking the file's movi list,
// lie exactly at the index's places: then the demuxer, reading the file
// through or by its index, gives entry i's chunk as frame i's packet. A
// file whose index skips a chunk or names one outside the list, or whose
// chunk sizes do not lead from one chunk to the next, is not mapped.
bool movi_matches_index(const MappedFrames& map, int stream, const std::vector<MappedFrames::Entry>& entries) {
  const uint8_t* b = map.base;
  const uint64_t size = map.size;
  if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "AVI ", 4) != 0) return false;
  uint64_t p = 12, start = 0, end = 0;
  while (p + 12 <= size) {
    const uint64_t n = read32(b + p + 4);
    if (std::memcmp(b + p, "LIST", 4) == 0 && std::memcmp(b + p + 8, "movi", 4) == 0) {
      start = p + 12;
      end = p + 8 + n;
      break;
    }
    p += 8 + n + (n & 1);
  }
  if (!start || end > size || end < start) return false;
  const uint8_t digits[2] = {static_cast<uint8_t>('0' + stream / 10), static_cast<uint8_t>('0' + stream % 10)};
  size_t k = 0;
  for (uint64_t q = start; q < end;) {
    if (end - q < 8) return false;
    const uint64_t n = read32(b + q + 4);
    if (std::memcmp(b + q, "LIST", 4) == 0) {
      // A 'rec ' list groups chunks: they follow on as if it were not there.
      if (end - q < 12 || n < 4 || n > end - q - 8 || std::memcmp(b + q + 8, "rec ", 4) != 0) return false;
      q += 12;
      continue;
    }
    if (n > end - q - 8) return false;
    if (b[q] == digits[0] && b[q + 1] == digits[1] && (b[q + 2] == 'd' && (b[q + 3] == 'b' || b[q + 3] == 'c'))) {
      if (k >= entries.size() || static_cast<uint64_t>(entries[k].pos) != q) return false;
      ++k;
    }
    q += 8 + n + (n & 1);
  }
  return k == entries.size();
}

// After frame k (counted from the stream's start) was decoded for holding:
// maps the file when that frame shows the demuxer and the decoder giving a
// raw AVI frame's bytes as they lie in the file. Tried once.
void learn_mapping(OsMovie* m, int32_t k) {
  MappedFrames& map = m->mapped;
  if (map.tried) return;
  map.tried = true;
  Reader& r = m->video;
  const AVFrame* f = r.frame;
  const AVPacket* pkt = r.pkt;
  if (!r.fmt->iformat || std::strcmp(r.fmt->iformat->name, "avi") != 0 ||
      r.dec->codec_id != AV_CODEC_ID_RAWVIDEO)
    return;
  const RowForm form = row_form(f->format);
  if (!form.row || f->data[1] || f->width != m->vinfo.width || f->height != m->vinfo.height || f->linesize[0] == 0)
    return;
  // The decoder drew the frame straight from the packet: all its rows lie
  // inside the packet's bytes.
  if (!pkt->buf || !pkt->data || pkt->size <= 0 || pkt->stream_index != r.stream || pkt->pos < 8) return;
  const intptr_t data = reinterpret_cast<intptr_t>(pkt->data);
  const intptr_t first = reinterpret_cast<intptr_t>(f->data[0]);
  const intptr_t span = static_cast<intptr_t>(f->height - 1) * f->linesize[0];
  const intptr_t low = first + std::min<intptr_t>(0, span);
  const intptr_t high = first + std::max<intptr_t>(0, span) + static_cast<intptr_t>(f->width) * form.bytes;
  if (low < data || high > data + pkt->size) return;

  // The index: places and frames rising.
  AVStream* st = r.fmt->streams[r.stream];
  const int count = avformat_index_get_entries_count(st);
  if (count <= 0) return;
  std::vector<MappedFrames::Entry> entries;
  entries.reserve(static_cast<size_t>(count));
  const MappedFrames::Entry* own = nullptr;
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(st, i);
    if (!e) return;
    const int32_t frame = frame_index(m, e->timestamp);
    if (!entries.empty() && (e->pos <= entries.back().pos || frame <= entries.back().frame)) return;
    entries.push_back({e->pos, frame, e->size, (e->flags & AVINDEX_DISCARD_FRAME) != 0});
  }
  for (const MappedFrames::Entry& e : entries)
    if (e.pos + 8 == pkt->pos) own = &e;
  if (!own || own->frame != k || own->size != pkt->size) return;

  struct stat sb {};
  const int fd = open(m->path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode) || sb.st_size <= 0 ||
      static_cast<uint64_t>(sb.st_size) > SIZE_MAX) {
    close(fd);
    return;
  }
  void* base = mmap(nullptr, static_cast<size_t>(sb.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (base == MAP_FAILED) {
    close(fd);
    return;
  }
  map.fd = fd;
  map.base = static_cast<const uint8_t*>(base);
  map.size = static_cast<size_t>(sb.st_size);
  // The packet is the entry's chunk, byte for byte, at the entry's place.
  const uint64_t pos = static_cast<uint64_t>(own->pos);
  if (pos > map.size || map.size - pos < 8 || map.size - pos - 8 < static_cast<uint64_t>(pkt->size) ||
      read32(map.base + pos + 4) != static_cast<uint32_t>(pkt->size) ||
      std::memcmp(map.base + pos + 8, pkt->data, static_cast<size_t>(pkt->size)) != 0) {
    map.close_map();
    return;
  }
  std::memcpy(map.tag, map.base + pos, 4);
  map.chunkSize = pkt->size;
  map.offset = first - data;
  map.linesize = f->linesize[0];
  map.format = f->format;
  map.bytes = form.bytes;
  if (!chunk_usable(map, *own) || r.stream > 99 || !movi_matches_index(map, r.stream, entries)) {
    map.close_map();
    return;
  }
  map.entries = std::move(entries);
  map.on = true;
}

// Holds frame n straight from the map; false (nothing held) where any check
// fails, for the demuxer to read it.
bool hold_mapped(OsMovie* m, int32_t n) {
  MappedFrames& map = m->mapped;
  if (!map.on) return false;
  const int32_t k = n - m->vinfo.start;
  if (k < 0 || (m->vinfo.length > 0 && k >= m->vinfo.length)) return false;
  const auto it = std::lower_bound(map.entries.begin(), map.entries.end(), k,
                                   [](const MappedFrames::Entry& e, int32_t f) { return e.frame < f; });
  if (it == map.entries.end() || it->frame != k || !chunk_usable(map, *it)) return false;
  // A file cut shorter since it was mapped: its lost pages must not be read.
  struct stat sb {};
  if (fstat(map.fd, &sb) != 0 || sb.st_size < 0 || static_cast<uint64_t>(sb.st_size) < map.size) {
    map.close_map();
    return false;
  }
  AVFrame* h = m->held;
  h->format = map.format;
  h->width = m->vinfo.width;
  h->height = m->vinfo.height;
  h->data[0] = const_cast<uint8_t*>(map.base) + it->pos + 8 + map.offset;
  h->linesize[0] = map.linesize;
  h->extended_data = h->data;
  m->holding = true;
  m->heldMapped = true;
  ++m->framesMapped;
  return true;
}

}  // namespace

int32_t os_movie_open(const char* path, OsMovie** movie) {
  *movie = nullptr;
  if (!path) return MOV_E_FILEOPEN;
  OsMovie* m = new (std::nothrow) OsMovie;
  if (!m) return MOV_E_OUTOFMEMORY;
  if (!m->held) {
    delete m;
    return MOV_E_OUTOFMEMORY;
  }
  m->path = path;
  av_log_set_level(AV_LOG_QUIET);
  // A damaged header can make the demuxer ask for hundreds of megabytes at
  // once (sized by header words, before any data is read); no movie of the
  // game needs a single block near this size, so such a file fails to open.
  av_max_alloc(kMaxMovieAlloc);

  bool has = false;
  m->videoResult = open_reader(m->path, AVMEDIA_TYPE_VIDEO, &m->video, &has);
  if (m->videoResult == MOV_E_FILEOPEN || m->videoResult == MOV_E_OUTOFMEMORY) {
    int32_t r = m->videoResult;
    delete m;
    return r;
  }
  if (m->videoResult == MOV_OK) {
    AVStream* st = m->video.fmt->streams[m->video.stream];
    AVCodecParameters* par = st->codecpar;
    if (par->width <= 0 || par->height <= 0 || par->width > 8192 || par->height > 8192) {
      m->videoResult = MOV_E_NOCODEC;
    } else {
      m->hasVideo = true;
      OsMovieVideoInfo& v = m->vinfo;
      v.width = par->width;
      v.height = par->height;
      AVRational fr = st->avg_frame_rate;
      if (fr.num <= 0 || fr.den <= 0) fr = st->r_frame_rate;
      if (fr.num <= 0 || fr.den <= 0) fr = av_inv_q(st->time_base);
      if (fr.num <= 0 || fr.den <= 0) fr = AVRational{15, 1};
      v.rate = static_cast<uint32_t>(fr.num);
      v.scale = static_cast<uint32_t>(fr.den);
      v.start = 0;
      int64_t frames = st->nb_frames;
      if (frames <= 0 && st->duration != AV_NOPTS_VALUE && st->duration > 0)
        frames = av_rescale_q(st->duration, st->time_base, av_inv_q(fr));
      if (frames <= 0 && m->video.fmt->duration > 0)
        frames = av_rescale_q(m->video.fmt->duration, AVRational{1, AV_TIME_BASE}, av_inv_q(fr));
      v.length = static_cast<int32_t>(std::clamp<int64_t>(frames, 0, INT32_MAX));
      v.bitsPerPixel = static_cast<uint32_t>(par->bits_per_coded_sample);
      v.suggestedBufferSize = 0;
      v.handler = par->codec_tag;
      const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id);
      m->intraOnly = d && (d->props & AV_CODEC_PROP_INTRA_ONLY);
    }
  }

  m->audioResult = open_reader(m->path, AVMEDIA_TYPE_AUDIO, &m->audio, &has);
  if (m->audioResult == MOV_OK) {
    AVStream* st = m->audio.fmt->streams[m->audio.stream];
    AVCodecContext* dec = m->audio.dec;
    int channels = dec->ch_layout.nb_channels;
    int rate = dec->sample_rate;
    if (channels <= 0 || rate <= 0 || rate > 384000) {
      m->audioResult = MOV_E_NOCODEC;
    } else {
      int outChannels = channels >= 2 ? 2 : 1;
      m->ainfo.channels = static_cast<uint16_t>(outChannels);
      m->ainfo.samplesPerSec = static_cast<uint32_t>(rate);
      if (!swr_set_input(m, dec->sample_fmt, rate, dec->ch_layout)) {
        m->audioResult = MOV_E_NOCODEC;
      } else {
        m->hasAudio = true;
        OsMovieAudioInfo& a = m->ainfo;
        a.channels = static_cast<uint16_t>(outChannels);
        a.samplesPerSec = static_cast<uint32_t>(rate);
        a.bitsPerSample = 16;
        a.blockAlign = static_cast<uint16_t>(2 * outChannels);
        a.avgBytesPerSec = a.samplesPerSec * a.blockAlign;
        a.rate = a.samplesPerSec;
        a.scale = 1;
        a.start = 0;
        a.sampleSize = a.blockAlign;
        a.initialFrames = 0;
        int64_t samples = stream_end(&m->audio, rate);
        if (samples > 0) {
        } else if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
          samples = av_rescale_q(st->duration, st->time_base, AVRational{1, rate});
        else if (m->audio.fmt->duration > 0)
          samples = av_rescale_q(m->audio.fmt->duration, AVRational{1, AV_TIME_BASE},
                                 AVRational{1, rate});
        a.length = static_cast<int32_t>(std::clamp<int64_t>(samples, 0, INT32_MAX));
      }
    }
  }
  *movie = m;
  return MOV_OK;
}

void os_movie_close(OsMovie* movie) { delete movie; }

int32_t os_movie_video_info(OsMovie* movie, OsMovieVideoInfo* info) {
  if (!movie || !movie->hasVideo) return movie ? movie->videoResult : MOV_E_FAIL;
  *info = movie->vinfo;
  return MOV_OK;
}

int32_t os_movie_audio_info(OsMovie* movie, OsMovieAudioInfo* info) {
  if (!movie || !movie->hasAudio) return movie ? movie->audioResult : MOV_E_FAIL;
  *info = movie->ainfo;
  return MOV_OK;
}

int32_t os_movie_time_to_frame(OsMovie* movie, uint32_t ms) {
  if (!movie || !movie->hasVideo || movie->vinfo.scale == 0) return 0;
  uint64_t f = static_cast<uint64_t>(ms) * movie->vinfo.rate /
               (static_cast<uint64_t>(movie->vinfo.scale) * 1000u);
  return static_cast<int32_t>(std::min<uint64_t>(f, INT32_MAX)) + movie->vinfo.start;
}

int32_t os_movie_read_frame(OsMovie* movie, int32_t n, void* pixels, int32_t pitch,
                            int pixelFormat) {
  if (!movie || !movie->hasVideo) return MOV_E_FAIL;
  OsMovie* m = movie;
  // Let go of a held frame first: a decoder that draws each frame over the
  // last one would otherwise copy it before decoding the next.
  release_held(m);
  const int32_t k = n - m->vinfo.start;
  if (k < 0 || (m->vinfo.length > 0 && k >= m->vinfo.length)) return MOV_E_END;
  if (pixels && pitch < m->vinfo.width * 2) return MOV_E_FAIL;
  const int32_t r = decode_frame(m, n);
  if (r != MOV_OK) return r;
  const bool ok = convert_frame(m, m->video.frame, pixels, pitch, pixelFormat);
  av_frame_unref(m->video.frame);
  return ok ? MOV_OK : MOV_E_BADFRAME;
}

int32_t os_movie_hold_frame(OsMovie* movie, int32_t n, int pixelFormat) {
  if (!movie || !movie->hasVideo) return MOV_E_FAIL;
  OsMovie* m = movie;
  release_held(m);
  if (hold_mapped(m, n)) return MOV_OK;
  const int32_t r = decode_frame(m, n);
  if (r != MOV_OK) return r;
  AVFrame* f = m->video.frame;
  if (!m->mapped.tried && m->nextFrame - 1 == n - m->vinfo.start) learn_mapping(m, n - m->vinfo.start);
  // Held only where it can be converted, so that a frame reported read can
  // always be drawn.
  const bool usable = f->width == m->vinfo.width && f->height == m->vinfo.height &&
                      (row_form(f->format).row || sws_ready(m, f, target_format(pixelFormat)));
  if (!usable) {
    av_frame_unref(f);
    return MOV_E_BADFRAME;
  }
  av_frame_move_ref(m->held, f);
  m->holding = true;
  return MOV_OK;
}

void os_movie_release_frame(OsMovie* movie) {
  if (movie) release_held(movie);
}

bool os_movie_holds_frame(OsMovie* movie) { return movie && movie->holding; }

int32_t os_movie_convert_held(OsMovie* movie, void* pixels, int32_t pitch, int pixelFormat) {
  if (!movie || !movie->holding || !pixels || pitch < movie->vinfo.width * 2) return MOV_E_FAIL;
  return convert_frame(movie, movie->held, pixels, pitch, pixelFormat) ? MOV_OK : MOV_E_BADFRAME;
}

bool os_movie_held_by_rows(OsMovie* movie) {
  return movie && movie->holding && row_form(movie->held->format).row;
}

namespace {
constexpr int32_t kPrefetchRows = 4;

bool held_row(OsMovie* movie, int32_t y, int32_t x0, int32_t count, uint16_t* dst, int pixelFormat,
              bool doubled) {
  if (!movie || !movie->holding || !dst) return false;
  const AVFrame* f = movie->held;
  if (y < 0 || y >= f->height || x0 < 0 || count < 0 || count > f->width - x0) return false;
  const RowForm form = row_form(f->format);
  if (!form.row) return false;
  const uint8_t* s = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0] + static_cast<ptrdiff_t>(x0) * form.bytes;
  if (movie->heldMapped && y + kPrefetchRows < f->height) {
    // A mapped frame comes from the page cache, mostly not in the CPU's: its
    // rows are fetched a few ahead of the draw, which goes down the picture
    // (the hardware's own prefetch loses the way at the pages' edges, and
    // bottom-up rows run backwards through the file).
    const uint8_t* ahead = s + static_cast<ptrdiff_t>(kPrefetchRows) * f->linesize[0];
    for (ptrdiff_t b = 0; b < static_cast<ptrdiff_t>(count) * form.bytes; b += 64) __builtin_prefetch(ahead + b);
  }
  (doubled ? form.doubled : form.row)(s, dst, count, pixelFormat == MOV_PIXEL_555);
  return true;
}
}  // namespace

bool os_movie_held_row(OsMovie* movie, int32_t y, int32_t x0, int32_t count, uint16_t* dst,
                       int pixelFormat) {
  return held_row(movie, y, x0, count, dst, pixelFormat, false);
}

bool os_movie_held_row_doubled(OsMovie* movie, int32_t y, int32_t x0, int32_t count, uint16_t* dst,
                               int pixelFormat) {
  return held_row(movie, y, x0, count, dst, pixelFormat, true);
}

bool os_movie_held_rows(OsMovie* movie, const int32_t* rows, int32_t n, int32_t x0, int32_t count, uint16_t* dst,
                        int32_t pitch, bool doubled, int pixelFormat) {
  if (!movie || !movie->holding || !dst || !rows || n < 0 || (pitch & 1)) return false;
  const AVFrame* f = movie->held;
  if (x0 < 0 || count < 0 || count > f->width - x0) return false;
  for (int32_t i = 0; i < n; ++i)
    if (rows[i] < 0 || rows[i] >= f->height) return false;
  const RowForm form = row_form(f->format);
  if (!form.row) return false;
  const RowConverter convert = doubled ? form.doubled : form.row;
  const bool to555 = pixelFormat == MOV_PIXEL_555;
  const uint8_t* left = f->data[0] + static_cast<ptrdiff_t>(x0) * form.bytes;
  const ptrdiff_t line = f->linesize[0];
  const ptrdiff_t span = static_cast<ptrdiff_t>(count) * form.bytes;
  uint8_t* out = reinterpret_cast<uint8_t*>(dst);
  if (movie->heldMapped) {
    // The rows the draw starts with, then each a few rows ahead of it, as
    // os_movie_held_row fetches them.
    for (int32_t i = 0; i < std::min(n, kPrefetchRows); ++i)
      for (ptrdiff_t b = 0; b < span; b += 64) __builtin_prefetch(left + rows[i] * line + b);
  }
  for (int32_t i = 0; i < n; ++i) {
    if (movie->heldMapped && i + kPrefetchRows < n) {
      const uint8_t* ahead = left + rows[i + kPrefetchRows] * line;
      for (ptrdiff_t b = 0; b < span; b += 64) __builtin_prefetch(ahead + b);
    }
    convert(left + rows[i] * line, reinterpret_cast<uint16_t*>(out + static_cast<ptrdiff_t>(i) * pitch), count, to555);
  }
  return true;
}

void os_movie_set_vector_width(int bits) {
#if defined(__x86_64__) && defined(__GNUC__)
  g_ssse3 = bits >= 128 && __builtin_cpu_supports("ssse3");
  g_avx2 = bits >= 256 && __builtin_cpu_supports("avx2");
  g_avx512 = bits >= 512 && __builtin_cpu_supports("avx512bw");
  g_avx512vbmi = g_avx512 && __builtin_cpu_supports("avx512vbmi");
#else
  (void)bits;
#endif
}

namespace {

// Converts a decoded frame to the movie's output format into m->pending.
// The swr context is rebuilt when the frame's format, rate or channels are
// not what it converts from (swr would read planes the frame lacks); a frame
// no context can be made for gives nothing.
void convert_frame(OsMovie* m, const AVFrame* f) {
  m->pending.clear();
  m->pendingPos = 0;
  if (f->nb_samples <= 0 || !f->extended_data) return;
  if (f->format != m->swrFormat || f->sample_rate != m->swrRate ||
      av_channel_layout_compare(&f->ch_layout, &m->swrLayout) != 0) {
    if (!swr_set_input(m, static_cast<AVSampleFormat>(f->format), f->sample_rate, f->ch_layout)) return;
  }
  const uint32_t block = m->ainfo.blockAlign;
  int outMax = swr_get_out_samples(m->swr, f->nb_samples);
  if (outMax <= 0) return;
  m->pending.resize(static_cast<size_t>(outMax) * block);
  uint8_t* o[1] = {m->pending.data()};
  int conv = swr_convert(m->swr, o, outMax, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  m->pending.resize(conv > 0 ? static_cast<size_t>(conv) * block : 0);
}

}  // namespace

int32_t os_movie_read_audio(OsMovie* movie, int32_t n, int32_t count, void* out,
                            uint32_t bytes) {
  if (!movie || !movie->hasAudio) return MOV_E_FAIL;
  if (count <= 0 || !out) return 0;
  OsMovie* m = movie;
  std::lock_guard<std::mutex> hold(m->audioLock);
  const uint32_t block = m->ainfo.blockAlign;
  n -= m->ainfo.start;
  if (n < 0) return MOV_E_FAIL;
  if (n != m->audioNext) {
    // Only a restart from the beginning is needed by the players; any other
    // place is reached by reading on from there.
    if (n < m->audioNext) {
      rewind_reader(&m->audio);
      swr_convert(m->swr, nullptr, 0, nullptr, 0);
      m->pending.clear();
      m->pendingPos = 0;
      m->audioNext = 0;
    }
  }
  uint32_t want = std::min<uint32_t>(static_cast<uint32_t>(count), bytes / block);
  uint8_t* dst = static_cast<uint8_t*>(out);
  uint32_t got = 0;
  Reader& r = m->audio;
  while (got < want) {
    size_t avail = (m->pending.size() - m->pendingPos) / block;
    if (avail > 0) {
      // Samples before n are dropped.
      if (m->audioNext < n) {
        size_t skip = std::min<size_t>(avail, static_cast<size_t>(n - m->audioNext));
        m->pendingPos += skip * block;
        m->audioNext += static_cast<int32_t>(skip);
        continue;
      }
      size_t take = std::min<size_t>(avail, want - got);
      std::memcpy(dst + static_cast<size_t>(got) * block, m->pending.data() + m->pendingPos,
                  take * block);
      m->pendingPos += take * block;
      m->audioNext += static_cast<int32_t>(take);
      got += static_cast<uint32_t>(take);
      continue;
    }
    m->pending.clear();
    m->pendingPos = 0;
    if (r.drained) break;
    int e = avcodec_receive_frame(r.dec, r.frame);
    if (e == 0) {
      convert_frame(m, r.frame);
      av_frame_unref(r.frame);
      continue;
    }
    if (e == AVERROR_EOF) {
      r.drained = true;
      break;
    }
    if (e != AVERROR(EAGAIN)) {
      // A broken frame is passed over.
      continue;
    }
    if (r.eof) {
      avcodec_send_packet(r.dec, nullptr);
      if (avcodec_receive_frame(r.dec, r.frame) == 0) {
        convert_frame(m, r.frame);
        av_frame_unref(r.frame);
        continue;
      }
      r.drained = true;
      break;
    }
    if (!next_packet(&r)) continue;
    avcodec_send_packet(r.dec, r.pkt);  // a packet that fails is passed over
  }
  return static_cast<int32_t>(got);
}

int64_t os_movie_duration(OsMovie* movie) {
  if (!movie) return 0;
  if (movie->hasVideo && movie->vinfo.rate > 0) {
    // Header words can be anything: work in 128 bits and saturate.
    const __int128 d = static_cast<__int128>(movie->vinfo.length) * 10000000 * movie->vinfo.scale /
                       movie->vinfo.rate;
    if (d > INT64_MAX) return INT64_MAX;
    if (d < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(d);
  }
  if (movie->hasAudio && movie->ainfo.samplesPerSec > 0)
    return static_cast<int64_t>(movie->ainfo.length) * 10000000LL / movie->ainfo.samplesPerSec;
  return 0;
}

int64_t os_movie_time_per_frame(OsMovie* movie) {
  if (!movie || !movie->hasVideo || movie->vinfo.rate == 0) return 0;
  return 10000000LL * movie->vinfo.scale / movie->vinfo.rate;
}

int32_t os_movie_frames_decoded(OsMovie* movie) { return movie ? movie->framesDecoded : 0; }
int32_t os_movie_frames_converted(OsMovie* movie) { return movie ? movie->framesConverted : 0; }
int32_t os_movie_frames_mapped(OsMovie* movie) { return movie ? movie->framesMapped : 0; }
