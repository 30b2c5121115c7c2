// Span blitters: every shape kind is a walker (unscaled or scaled) feeding a
// span routine made of one pixel operation, a source accessor and a depth
// policy, instantiated per pixel format. Rectangles, raw images, picture
// blocks and glyphs have their own loops over the same operations. This unit
// holds the kind table, the plain copy's walks, the copy and fill kinds and
// the rectangles; the other shape kinds are built in blit_kinds_*.cpp.
#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "engine/core/error.h"
#include "engine/draw/blit_copy.h"
#include "engine/draw/blit_depth_avx2.h"
#include "engine/draw/blit_glyph.h"
#include "engine/draw/blit_kinds.h"
#include "engine/draw/blit_walk.h"
#include "engine/draw/dlist_internal.h"
#include "engine/util/isa_target.h"

uint16_t g_blitColumnMap[DL_SCREEN_W];
int64_t g_blitColumnStep = 0;
uint16_t g_blitColumnFirst[SHAPE_MAX_SIDE + 3];
int g_blitLaneWidth = 0;

namespace {

// Eight pixels at a time, as the gathers of the other units take them.
using blitgather::kLanes;
using blitgather::ld8;
using blitgather::st8;
using blitgather::V8;
typedef int16_t V8s __attribute__((vector_size(16)));
inline V8 splat(uint16_t v) { return V8{} + v; }
inline V8 sel(V8 m, V8 a, V8 b) { return (a & m) | (b & ~m); }  // m lanes all ones: a, else b

// The gathers and the plain copy walk are the same at every width; the
// span routines of the copy and the fill follow once per width below.
#if defined(__x86_64__) && defined(__GNUC__)
// The scaled span's source pixels eight columns at a time by byte shuffles:
// the column map's steps inside a group are the lanes' offsets from its first
// source pixel, so a group that spans at most 16 source pixels (every scale
// from one half up) takes one or two loads and shuffles instead of eight
// indexed reads. Loads stay inside the run; the columns done are returned,
// the rest (the run's last pixels, smaller scales, mirrored shapes) are left
// to the caller.

// Columns i .. i+7 of the span; false when the group cannot be done this way.
__attribute__((target("ssse3"), always_inline)) inline bool gather_group(uint16_t* out, const MapSrc& src,
                                                                       const uint16_t* map, int32_t i) {
  const __m128i pairLo = _mm_set1_epi16(0x0100), none = _mm_set1_epi16(static_cast<short>(0x8080));
  const __m128i seven = _mm_set1_epi16(7), upper = _mm_set1_epi16(0x1010);
  const int32_t first = static_cast<int16_t>(map[i]);
  const int32_t spread = static_cast<int16_t>(map[i + 7]) - first;
  if (spread < 0 || spread >= 16) return false;
  const int32_t width = spread < 8 ? 8 : 16;  // source pixels loaded
  if (src.count < width) return false;
  // Near the run's end the loads move back to end with it; every lane
  // still reads a pixel of the run, so its offset stays below the width.
  const int32_t base = std::min(first - src.start, src.count - width);
  const __m128i d = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map + i)),
                                  _mm_set1_epi16(static_cast<short>(base + src.start)));
  // Lane offset d as the byte pair 2d, 2d + 1.
  const __m128i idx = _mm_add_epi16(_mm_add_epi16(d, d), _mm_add_epi16(_mm_slli_epi16(d, 9), pairLo));
  const __m128i* at = reinterpret_cast<const __m128i*>(src.px + base);
  __m128i r;
  if (width == 8) {
    r = _mm_shuffle_epi8(_mm_loadu_si128(at), idx);
  } else {
    const __m128i hi = _mm_cmpgt_epi16(d, seven);  // lanes from the second eight
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(at), _mm_or_si128(idx, _mm_and_si128(hi, none)));
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(at + 1),
                                       _mm_or_si128(_mm_sub_epi16(idx, upper), _mm_andnot_si128(hi, none)));
    r = _mm_or_si128(a, b);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
  return true;
}

}  // namespace

__attribute__((target("ssse3"))) int32_t blit_gather_bytes(uint16_t* out, const MapSrc& src, int32_t X0,
                                                           int32_t X1) {
  const uint16_t* map = g_blitColumnMap + X0;
  const int32_t n = X1 - X0;
  int32_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (!gather_group(out, src, map, i)) return i;
  // The last columns as one more group ending at the span's end, over
  // columns already done (the same values again).
  if (i < n && gather_group(out, src, map, n - 8)) i = n;
  return i;
}
const bool g_blitGatherBytes = __builtin_cpu_supports("ssse3");

// With AVX-512 a word permute takes 32 columns from up to 64 source pixels
// in one step (every scale from one half up, mirrored too), and masked loads
// and stores keep the run's ends exact without a tail loop. The columns done
// are returned as above.
__attribute__((target("avx512bw"))) int32_t blit_gather_words(uint16_t* out, const MapSrc& src, int32_t X0,
                                                              int32_t X1) {
  const uint16_t* map = g_blitColumnMap + X0;
  const int32_t n = X1 - X0;
  auto low = [](int32_t k) -> __mmask32 {  // the first k lanes, k >= 0
    return k >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((uint32_t{1} << k) - 1);
  };
  int32_t i = 0;
  for (; i < n; i += 32) {
    const int32_t take = std::min(n - i, 32);
    const int32_t a = static_cast<int16_t>(map[i]), b = static_cast<int16_t>(map[i + take - 1]);
    const int32_t first = std::min(a, b) - src.start;  // the lowest run pixel the group reads
    const int32_t spread = std::max(a, b) - std::min(a, b);
    if (spread >= 64) return i;
    const __mmask32 lanes = low(take);
    const __m512i idx = _mm512_sub_epi16(_mm512_maskz_loadu_epi16(lanes, map + i),
                                         _mm512_set1_epi16(static_cast<short>(first + src.start)));
    const int32_t avail = src.count - first;
    const __m512i lo = _mm512_maskz_loadu_epi16(low(avail), src.px + first);
    __m512i r;
    if (spread < 32) {
      r = _mm512_permutexvar_epi16(idx, lo);
    } else {
      const __m512i hi = _mm512_maskz_loadu_epi16(low(std::max(avail - 32, 0)), src.px + first + 32);
      r = _mm512_permutex2var_epi16(lo, idx, hi);
    }
    _mm512_mask_storeu_epi16(out + i, lanes, r);
  }
  return n;
}
const bool g_blitGatherWords = __builtin_cpu_supports("avx512bw");

namespace {

// The same for spans of 32 columns or more from runs of 32 pixels or more
// with plain loads and stores: each group's 32 source pixels are loaded
// from inside the run (moved back near its end), and the last group ends at
// the span's end over columns already done. Masked moves cost more per
// group. Every scale from one half up to where 32 columns reach past 32
// source pixels (short of one) fits; the columns done are returned.
// Rows: the group is stored at out + i of each of them (rows that repeat the
// same source row take it from the same register, never reloading what was
// just stored).
template <int kRows>
__attribute__((target("avx512bw"), always_inline)) inline bool gather_words32(uint16_t* const* outs, int32_t reps,
                                                                             const MapSrc& src,
                                                                             const uint16_t* map, int32_t i) {
  const int32_t a = static_cast<int16_t>(map[i]), b = static_cast<int16_t>(map[i + 31]);
  if (b - a >= 32 || a - b >= 32) return false;
  const int32_t base = std::min(std::min(a, b) - src.start, src.count - 32);
  const __m512i idx = _mm512_sub_epi16(_mm512_loadu_si512(map + i), _mm512_set1_epi16(static_cast<short>(base + src.start)));
  const __m512i r = _mm512_permutexvar_epi16(idx, _mm512_loadu_si512(src.px + base));
  if constexpr (kRows == 1) {
    _mm512_storeu_si512(outs[0] + i, r);
  } else {
    for (int32_t k = 0; k < reps; ++k) _mm512_storeu_si512(outs[k] + i, r);
  }
  return true;
}
template <int kRows>
__attribute__((target("avx512bw"), always_inline)) inline int32_t gather_rows32(uint16_t* const* outs, int32_t reps,
                                                                               const MapSrc& src, int32_t X0,
                                                                               int32_t X1) {
  const uint16_t* map = g_blitColumnMap + X0;
  const int32_t n = X1 - X0;
  if (n < 32 || src.count < 32) return 0;
  int32_t i = 0;
  for (; i + 32 <= n; i += 32)
    if (!gather_words32<kRows>(outs, reps, src, map, i)) return i;
  if (i < n && gather_words32<kRows>(outs, reps, src, map, n - 32)) i = n;
  return i;
}
__attribute__((target("avx512bw"))) int32_t gather_avx512_plain(uint16_t* out, const MapSrc& src, int32_t X0,
                                                                int32_t X1) {
  return gather_rows32<1>(&out, 1, src, X0, X1);
}
#endif

// n pixels from src to out (apart) in blocks of kBlock bytes, then one more
// block ending at the run's end over pixels already copied, so a run of any
// length costs a few moves and no call.
template <size_t kBlock>
inline void copy_run(uint16_t* out, const uint16_t* src, int32_t n) {
  auto move = [out, src](int32_t at, auto bytes) {
    constexpr size_t kBytes = decltype(bytes)::value;
    typedef unsigned char Block __attribute__((vector_size(kBytes)));
    Block b;
    __builtin_memcpy(&b, src + at, kBytes);
    __builtin_memcpy(out + at, &b, kBytes);
  };
  constexpr int32_t kPx = kBlock / 2;
  using Whole = std::integral_constant<size_t, kBlock>;
  if (n >= kPx) {
    // Most runs of a sprite fit two blocks: no loop for them.
    if (n <= 2 * kPx) {
      move(0, Whole{});
      move(n - kPx, Whole{});
      return;
    }
    int32_t i = 0;
    for (; i + kPx <= n; i += kPx) move(i, Whole{});
    if (i < n) move(n - kPx, Whole{});
    return;
  }
  if constexpr (kBlock > 4) {
    copy_run<kBlock / 2>(out, src, n);
  } else if (n == 1) {
    out[0] = src[0];
  }
}

// The plain unscaled copy is the commonest command of a frame. The whole walk
// is inlined so that its runs are copied without a call. From the 32-byte
// width on the walk of blit_copy.cpp draws it, on AVX-512 CPUs too (where it
// measured faster than this walk with 64-byte moves).
template <size_t kBlock>
__attribute__((flatten)) void copy_walk_by(const DrawCommand& c) {
  blit_walk(c, [](uint16_t* row, int32_t, int32_t X0, int32_t X1, const uint16_t* src) {
    copy_run<kBlock>(row + X0, src, X1 - X0);
  });
}

int cpu_copy_width() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx512f")) return 64;
  if (__builtin_cpu_supports("avx2")) return 32;
#endif
  return 16;
}

int g_copyWidth = 0;  // 0: not chosen yet

void copy_walk(const DrawCommand& c) {
  if (g_copyWidth == 0) g_copyWidth = cpu_copy_width();
#if defined(__x86_64__) && defined(__GNUC__)
  if (g_copyWidth >= 32) return blit_copy_avx2(c);
#endif
  copy_walk_by<16>(c);
}

// ---- the plain scaled copy (no level, no depth test)
// Its spans are written straight into the row, each by the loop of the
// command's ratio chosen once per command: a move at the same size, every
// other source pixel at half the size, every pixel twice at twice the size,
// the gathers otherwise. A row that repeats the one above is moved in blocks.
// At whole ratios the map's step is exact, so a span's source pixels follow
// from its first one. Loads stay inside the run: avail is the number of run
// pixels from the span's first source pixel on (at least 2n - 1 at half the
// size, (n + 1) / 2 at twice with the first column the second of its pair).
// The 32-byte loops serve the 64-byte width too: for spans of sprite width
// AVX-512's masked moves measured slower than two overlapping 32-byte ones.

// out[k] = s[2k], k < n: eight at a time, the last eight from a load one
// pixel earlier (whose odd pixels they are) so that none past s[2n - 2] is
// read.
inline void half_by8(uint16_t* out, const uint16_t* s, int32_t n, int32_t avail, int32_t k) {
  for (; k + kLanes <= n && 2 * k + 2 * kLanes <= avail; k += kLanes) {
    const V8 a = ld8(s + 2 * k), b = ld8(s + 2 * k + kLanes);
    st8(out + k, __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14));
  }
  if (k < n && n > kLanes) {
    const int32_t g = n - kLanes;
    const V8 a = ld8(s + 2 * g - 1), b = ld8(s + 2 * g - 1 + kLanes);
    st8(out + g, __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15));
    return;
  }
  for (; k < n; ++k) out[k] = s[2 * k];
}

// out[k] = s[k / 2], k < n (the span starting on the first column of a
// pair): sixteen at a time from eight pixels, the last sixteen ending at the
// span's end where that is the end of a pair, else one pixel earlier.
inline void double_by8(uint16_t* out, const uint16_t* s, int32_t n, int32_t k) {
  auto group = [out, s](int32_t at) {
    const V8 v = ld8(s + at / 2);
    st8(out + at, __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3));
    st8(out + at + kLanes, __builtin_shufflevector(v, v, 4, 4, 5, 5, 6, 6, 7, 7));
  };
  for (; k + 2 * kLanes <= n; k += 2 * kLanes) group(k);
  if (k < n && n > 2 * kLanes) {
    const int32_t g = (n - 2 * kLanes) & ~1;
    group(g);
    k = g + 2 * kLanes;
  }
  for (; k < n; ++k) out[k] = s[k / 2];
}

#if defined(__x86_64__) && defined(__GNUC__)
// Lambdas would not take the target, so the steps are functions.
__attribute__((target("avx2"), always_inline)) inline __m256i ld16px(const uint16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
// The 16 even (Odd: odd) pixels of a .. a+31.
template <bool Odd>
__attribute__((target("avx2"), always_inline)) inline void half16(uint16_t* out, const uint16_t* a) {
  __m256i x = ld16px(a), y = ld16px(a + 16);
  if constexpr (Odd) {
    x = _mm256_srli_epi32(x, 16);
    y = _mm256_srli_epi32(y, 16);
  } else {
    x = _mm256_and_si256(x, _mm256_set1_epi32(0xFFFF));
    y = _mm256_and_si256(y, _mm256_set1_epi32(0xFFFF));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(_mm256_packus_epi32(x, y), 0xD8));
}
__attribute__((target("avx2"))) void half_avx2(uint16_t* out, const uint16_t* s, int32_t n, int32_t avail) {
  int32_t k = 0;
  for (; k + 16 <= n && 2 * k + 32 <= avail; k += 16) half16<false>(out + k, s + 2 * k);
  if (k < n && n > 16) return half16<true>(out + n - 16, s + 2 * (n - 16) - 1);
  half_by8(out, s, n, avail, k);
}

// Pixels at .. at+15 from the eight at s + at / 2, each twice.
__attribute__((target("avx2"), always_inline)) inline void double16(uint16_t* out, const uint16_t* s, int32_t at) {
  const __m256i w = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at / 2)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), _mm256_or_si256(w, _mm256_slli_epi32(w, 16)));
}
__attribute__((target("avx2"))) void double_avx2(uint16_t* out, const uint16_t* s, int32_t n) {
  int32_t k = 0;
  for (; k + 16 <= n; k += 16) double16(out, s, k);
  if (k < n && n > 16) {
    const int32_t g = (n - 16) & ~1;
    double16(out, s, g);
    k = g + 16;
  }
  double_by8(out, s, n, k);
}

const bool g_avx512bw = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");

#endif

enum class Ratio { kSame, kHalf, kDouble, kOther };

// The span's columns X0 .. X1-1 of the run px (count pixels from source
// column start), at the ratio of the command, with blocks of kBlock bytes.
template <size_t kBlock, Ratio ratio>
inline void scaled_copy_span(uint16_t* row, int32_t X0, int32_t X1, const uint16_t* px, int32_t start,
                             int32_t count) {
  const uint16_t* map = g_blitColumnMap;
  const int32_t n = X1 - X0, first = static_cast<int16_t>(map[X0]) - start;
  uint16_t* out = row + X0;
  const uint16_t* s = px + first;
  switch (ratio) {  // a constant: each walk holds one loop
    case Ratio::kSame:
      copy_run<kBlock>(out, s, n);
      return;
    case Ratio::kHalf:
#if defined(__x86_64__) && defined(__GNUC__)
      if constexpr (kBlock >= 32) return half_avx2(out, s, n, count - first);
#endif
      return half_by8(out, s, n, count - first, 0);
    case Ratio::kDouble: {
      // A span starting on the second column of a pair takes one pixel
      // alone first.
      int32_t m = n;
      if (n > 1 && map[X0 + 1] != map[X0]) {
        *out++ = *s++;
        --m;
      }
#if defined(__x86_64__) && defined(__GNUC__)
      if constexpr (kBlock >= 32) return double_avx2(out, s, m);
#endif
      return double_by8(out, s, m, 0);
    }
    case Ratio::kOther:
      break;
  }
  const MapSrc src{px, start, count};
#if defined(__x86_64__) && defined(__GNUC__)
  if constexpr (kBlock == 64) {
    const int32_t done = gather_avx512_plain(out, src, X0, X1);
    if (done == n) return;
    return blit_gather(out + done, src, X0 + done, X1);
  }
#endif
  blit_gather(out, src, X0, X1);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The span at other ratios with AVX-512 into the reps rows Y .. Y + reps - 1
// at once: each group of 32 columns is stored from its register into every
// row; whatever the groups leave is gathered into row Y and moved down.
__attribute__((target("avx512bw"))) void scaled_copy_rows(uint16_t* row, int32_t Y, int32_t X0,
                                                                               int32_t X1, const uint16_t* px,
                                                                               int32_t start, int32_t count,
                                                                               int32_t reps) {
  const MapSrc src{px, start, count};
  int32_t done;
  if (reps == 1) {
    uint16_t* out = row + X0;
    done = gather_rows32<1>(&out, 1, src, X0, X1);
  } else {
    constexpr int32_t kMax = 8;
    uint16_t* outs[kMax];
    const int32_t k0 = std::min(reps, kMax);
    for (int32_t k = 0; k < k0; ++k) outs[k] = dl_row(Y + k) + X0;
    done = gather_rows32<kMax>(outs, k0, src, X0, X1);
    // Rows past the first eight (scales above eight) are moved whole.
    for (int32_t k = k0; k < reps; ++k) copy_run<64>(dl_row(Y + k) + X0, row + X0, done);
  }
  if (done == X1 - X0) return;
  blit_gather(row + X0 + done, src, X0 + done, X1);
  for (int32_t k = 1; k < reps; ++k) copy_run<64>(dl_row(Y + k) + X0 + done, row + X0 + done, X1 - X0 - done);
}
#endif

template <size_t kBlock, Ratio ratio>
void copy_scaled_at(const DrawCommand& c) {
#if defined(__x86_64__) && defined(__GNUC__)
  if constexpr (kBlock == 64 && ratio == Ratio::kOther) {
    auto again = [](uint16_t*, const uint16_t*, int32_t, int32_t) {};  // the span draws its repeats
    auto span = [](uint16_t* row, int32_t Y, int32_t X0, int32_t X1, const uint16_t* px, int32_t start,
                   int32_t count, int32_t reps) { scaled_copy_rows(row, Y, X0, X1, px, start, count, reps); };
    return blit_walk_scaled<true>(c, span, again);
  }
#endif
  auto again = [](uint16_t* row, const uint16_t* above, int32_t X0, int32_t X1) {
    copy_run<kBlock>(row + X0, above + X0, X1 - X0);
  };
  auto span = [](uint16_t* row, int32_t, int32_t X0, int32_t X1, const uint16_t* px, int32_t start, int32_t count) {
    scaled_copy_span<kBlock, ratio>(row, X0, X1, px, start, count);
  };
  blit_walk_scaled<true>(c, span, again);
}

// The plain copy at half the width, walked on its own: target column X + k
// takes source column 2k, so a run's span and its first source pixel follow
// from the run's ends, with no map read and no test of the ratio in the rows
// (the same spans span_of gives). Target rows that repeat a source row take
// the span drawn above them. From the 32-byte width on, the walk of
// blit_copy.cpp draws it instead.
template <size_t kBlock, uint32_t Form, bool Repeats>
void half_rows(const ShapeView& v, const BlitWindow& w, int32_t X, int64_t iy) {
  const uint32_t step = static_cast<uint32_t>(iy);
  uint32_t accY = static_cast<uint32_t>(iy * w.topLocal);
  for (int32_t Y = w.top; Y < w.bottom;) {
    const int32_t srow = static_cast<int32_t>(accY) >> 16;
    int32_t reps = 1;
    if constexpr (Repeats) {
      uint32_t a = accY + step;
      while (Y + reps < w.bottom && (static_cast<int32_t>(a) >> 16) == srow) {
        ++reps;
        a += step;
      }
    }
    if (srow >= 0 && srow < v.height) {
      uint16_t* row = dl_row(Y);
      for (const uint8_t* p = v.row(srow); ShapeView::count(p) != 0; p = ShapeView::next_in<Form>(p)) {
        const int32_t start = ShapeView::x(p) - v.boxX, count = ShapeView::count(p);
        const int32_t x0 = std::max(X + ((start + 1) >> 1), w.left);
        const int32_t x1 = std::min(X + ((start + count) >> 1), w.right);
        if (x0 >= x1) continue;
        const int32_t first = 2 * (x0 - X) - start, n = x1 - x0;
        uint16_t* out = row + x0;
        const uint16_t* s = v.pixels_in<Form>(p) + first;
        half_by8(out, s, n, count - first, 0);
        if constexpr (Repeats)
          for (int32_t k = 1; k < reps; ++k) copy_run<kBlock>(dl_row(Y + k) + x0, out, n);
      }
    }
    Y += reps;
    accY += step * static_cast<uint32_t>(reps);
  }
}

template <size_t kBlock>
void copy_half_walk(const DrawCommand& c) {
#if defined(SV_BLIT_COPY_AVX2)
  if constexpr (kBlock >= 32) {
    if (!blit_copy_half_avx2(c)) copy_scaled_at<kBlock, Ratio::kHalf>(c);
    return;
  }
#endif
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  ScaledBox b;
  if (!blit_scaled_window(c, v, &b)) return;
  const BlitWindow w = g_dl.win;
  // Past 16384 columns from the origin the map's accumulator wraps: the
  // general walk steps over it.
  const int64_t reach = int64_t{std::max(std::abs(w.skipLeft), std::abs(w.rightLocal - 1))} * 0x20000;
  if (reach >= (int64_t{1} << 31)) return copy_scaled_at<kBlock, Ratio::kHalf>(c);
  const int64_t iy = (int64_t{1} << 32) / c.scaleY;
  const int32_t X = static_cast<int32_t>(b.X);
  // Heights at most the width's scale never repeat a source row.
  const bool repeats = iy > -0x10000 && iy < 0x10000;
  if (v.runForm == SHAPE_RUN_OFFSET) {
    if (repeats) half_rows<kBlock, SHAPE_RUN_OFFSET, true>(v, w, X, iy);
    else half_rows<kBlock, SHAPE_RUN_OFFSET, false>(v, w, X, iy);
  } else {
    if (repeats) half_rows<kBlock, SHAPE_RUN_INLINE, true>(v, w, X, iy);
    else half_rows<kBlock, SHAPE_RUN_INLINE, false>(v, w, X, iy);
  }
}

// A walk per ratio, so that each row loop holds only its own span loop.
template <size_t kBlock>
__attribute__((flatten)) void copy_scaled_by(const DrawCommand& c) {
  switch (c.scaleX) {
    case 0x10000: return copy_scaled_at<kBlock, Ratio::kSame>(c);
    case 0x8000: return copy_half_walk<kBlock>(c);
    case 0x20000: return copy_scaled_at<kBlock, Ratio::kDouble>(c);
#if defined(SV_BLIT_COPY_AVX2)
    case 0x18000:
      if (kBlock >= 32 && blit_copy_three_halves_avx2(c)) return;
      return copy_scaled_at<kBlock, Ratio::kOther>(c);
#endif
    default: return copy_scaled_at<kBlock, Ratio::kOther>(c);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"), flatten)) void copy_scaled_avx2(const DrawCommand& c) { copy_scaled_by<32>(c); }
__attribute__((target("avx512bw,avx512vl"), flatten)) void copy_scaled_avx512(const DrawCommand& c) { copy_scaled_by<64>(c); }
#endif

void copy_walk_scaled(const DrawCommand& c) {
  if (g_copyWidth == 0) g_copyWidth = cpu_copy_width();
#if defined(__x86_64__) && defined(__GNUC__)
  if (g_copyWidth == 64 && g_avx512bw) return copy_scaled_avx512(c);
  if (g_copyWidth >= 32) return copy_scaled_avx2(c);
#endif
  copy_scaled_by<16>(c);
}

}  // namespace

// The span routines of the copy and fill kinds and the rectangles, at every
// lane width.
namespace blit_kinds_copy {
#include "engine/draw/blit_kinds.inc"
}  // namespace blit_kinds_copy

namespace {
#if defined(__x86_64__) && defined(__GNUC__)
bool lanes16_usable() { return __builtin_cpu_supports("avx2"); }
bool lanes32_usable() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}
#else
bool lanes16_usable() { return false; }
bool lanes32_usable() { return false; }
#endif
}  // namespace

// At the 32-pixel width what the sixteen-pixel lanes serve besides the span
// routines (the depth-tested copy's walk and the glyph rows among them)
// stays theirs.
int blit_cpu_lane_width() {
  if (!lanes16_usable()) return 8;
  return lanes32_usable() ? 32 : 16;
}

// What the kinds' units take from here. The gather runs only at the 32-pixel
// width, so it is built for the CPUs that have it, with its loops in line.
void blit_lanes_copy(const DrawCommand& c) { copy_walk(c); }
void blit_lanes_copy_scaled(const DrawCommand& c) { copy_walk_scaled(c); }
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx512f,avx512bw,avx512vl"), flatten))
#endif
void blit_lanes_gather(uint16_t* out, const uint16_t* px, int32_t start, int32_t count, int32_t X0, int32_t X1) {
  blit_gather(out, MapSrc{px, start, count}, X0, X1);
}

namespace {
namespace lanes8 = blit_kinds_copy::lanes8;
namespace lanes16 = blit_kinds_copy::lanes16;
#if defined(__x86_64__) && defined(__GNUC__)
namespace lanes32 = blit_kinds_copy::width32::lanes32;
#endif
using lanes8::Ctx;
using lanes8::NoDepth;
using lanes8::with_depth;
using lanes8::pass_at;
using lanes8::window_rows;
using lanes8::OpFill;

// ---- rectangles, raw images, picture blocks

template <bool Half, bool Depth>
void blit_rect_entry(const DrawCommand& c) {
  const bool f565 = g_dl.format == DL_FORMAT_565;
  if (blit_wide_lanes()) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (g_blitLaneWidth == 32) {
      if (f565) lanes32::rect_f<F565, Half, Depth>(c);
      else lanes32::rect_f<F555, Half, Depth>(c);
      return;
    }
#endif
    if (f565) lanes16::rect_f<F565, Half, Depth>(c);
    else lanes16::rect_f<F555, Half, Depth>(c);
  } else {
    if (f565) lanes8::rect_f<F565, Half, Depth>(c);
    else lanes8::rect_f<F555, Half, Depth>(c);
  }
}

template <class D>
void image_rows(const DrawCommand& c, const D& dp) {
  const int64_t w = c.scaleX, h = c.scaleY;
  if (w <= 0 || h <= 0 || !c.image) return;  // no source rows to the left or above
  const int64_t x1 = int64_t{c.x} + w, y1 = int64_t{c.y} + h;
  if (!blitwalk::near(c.x) || !blitwalk::near(c.y) || !blitwalk::near(x1) || !blitwalk::near(y1)) return;
  if (!blit_clip_box(c.x, c.y, static_cast<int32_t>(x1), static_cast<int32_t>(y1))) return;
  const BlitWindow& win = g_dl.win;
  const int L = dl_level(c);
  const ShadeTable* t = L >= 0 ? &g_dl.shades[L] : nullptr;
  const uint8_t* src = static_cast<const uint8_t*>(c.image) + static_cast<int64_t>(win.topLocal) * c.param +
                       static_cast<int64_t>(win.skipLeft) * 2;
  // Whole rows of both, each right after the one before: one move.
  const size_t rowBytes = 2 * static_cast<size_t>(win.width);
  if (!D::kTest && !t && c.param == rowBytes && static_cast<uint32_t>(g_dl.pitch) == c.param) {
    std::memcpy(dl_row(win.top) + win.left, src, rowBytes * static_cast<size_t>(win.height));
    return;
  }
  for (int32_t Y = win.top; Y < win.bottom; ++Y, src += c.param) {
    uint16_t* row = dl_row(Y) + win.left;
    const uint16_t* s = reinterpret_cast<const uint16_t*>(src);
    if constexpr (!D::kTest) {
      if (!t) {
        std::memcpy(row, s, 2 * static_cast<size_t>(win.width));
      } else {
        for (int32_t i = 0; i < win.width; ++i) row[i] = shade_px(t, s[i]);
      }
    } else {
      const uint16_t* drow = dp.rows[Y];
      for (int32_t i = 0; i < win.width; ++i) {
        if (!dp.pass(drow[win.left + i], win.left + i, Y)) continue;
        row[i] = t ? shade_px(t, s[i]) : s[i];
      }
    }
  }
}

template <bool Depth>
void blit_image_entry(const DrawCommand& c) {
  if constexpr (Depth) with_depth(c, 0, [&](const auto& dp) { image_rows(c, dp); });
  else image_rows(c, NoDepth{});
}

template <class D>
void block_rows(const DrawCommand& c, const D& dp) {
  const auto* pic = static_cast<const BlockPicture*>(c.paramPtr);
  if (!pic || !pic->pixels || pic->width <= 0 || pic->height <= 0 || pic->rowLength < pic->width) return;
  const BlitWindow& w = g_dl.win;
  const int L = dl_level(c);
  const ShadeTable* t = L >= 0 ? &g_dl.shades[L] : nullptr;
  // Target columns whose picture column lies inside the picture.
  const int32_t x0 = static_cast<int32_t>(std::max<int64_t>(w.left, -int64_t{pic->sourceX}));
  const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(w.right, int64_t{pic->width} - pic->sourceX));
  if (x1 <= x0) return;
  for (int32_t Y = w.top; Y < w.bottom; ++Y) {
    const int64_t py = int64_t{Y} + pic->sourceY;
    if (py < 0 || py >= pic->height) continue;
    const uint16_t* s = pic->pixels + py * pic->rowLength + pic->sourceX;
    uint16_t* row = dl_row(Y);
    const uint16_t* drow = nullptr;
    if constexpr (D::kTest) drow = dp.rows[Y];
    if (!D::kTest && !t) {
      std::memcpy(row + x0, s + x0, 2 * static_cast<size_t>(x1 - x0));
      continue;
    }
    for (int32_t X = x0; X < x1; ++X)
      if (pass_at(dp, drow, X, Y)) row[X] = t ? shade_px(t, s[X]) : s[X];
  }
}

template <bool Depth>
void blit_block_entry(const DrawCommand& c) {
  if constexpr (Depth) with_depth(c, 0, [&](const auto& dp) { block_rows(c, dp); });
  else block_rows(c, NoDepth{});
}

// ---- glyphs: 1-bit rows, most significant bit first, at most 32 columns
// (blit_glyph.cpp has the wide lanes' form)
void blit_glyph_entry(const DrawCommand& c) {
  // Glyphs not under a level (those glyph_clip gives no opacity table) take
  // the AVX2 form at both wide widths, which clips in line with its rows: it
  // measured faster than one AVX-512 masked store a row (the typical frame
  // up to 5% on a CPU with AVX-512).
  const bool plain = dl_level(c) < 0 || !g_dl.alphas;
  if (plain && blit_wide_lanes()) {
    blit_glyph_avx2(c);
    return;
  }
  GlyphClip k;
  if (!glyph_clip(c, &k)) return;
  const int32_t cols = k.lastCol - k.skipLeft;
  constexpr V8 kBit = {0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1};
  const V8 colourV = splat(k.colour);
  const uint8_t* rb = k.rows;
  uint8_t* out = k.out;
  for (int32_t r = 0; r < k.height; ++r, rb += k.bytesPerRow, out += k.pitch) {
    uint32_t word = 0;
    for (size_t i = 0; i < k.take; ++i) word |= uint32_t{rb[i]} << (24 - 8 * i);
    // Only the visible columns' bits, from the top, then one step per set bit.
    word = (word << k.skipLeft) & ~(~uint32_t{0} >> 1 >> (cols - 1));
    if (word == 0) continue;
    uint16_t* row = reinterpret_cast<uint16_t*>(out);
    if (!k.under) {
      // Eight columns at a time from the first visible one, each lane taking
      // the colour where its bit is set; the columns left over bit by bit.
      int32_t i = 0;
      for (; i + kLanes <= cols; i += kLanes, word <<= kLanes) {
        const V8 bits = splat(static_cast<uint16_t>(word >> 24)) & kBit;
        const V8 d = ld8(row + i);
        st8(row + i, sel(reinterpret_cast<V8>(bits != 0), colourV, d));
      }
      for (; word != 0; ++i, word <<= 1)
        if (word & 0x80000000u) row[i] = k.colour;
      continue;
    }
    while (word != 0) {
      const int col = __builtin_clz(word);
      word &= ~(0x80000000u >> col);
      uint16_t& d = row[col];
      d = static_cast<uint16_t>(scale_px(k.under, d) + k.colour);
    }
  }
}

void blit_nothing(const DrawCommand&) {}

bool g_saidNotBuilt[DL_KINDS];
void blit_not_built(const DrawCommand& c) {
  if (c.kind >= 0 && c.kind < DL_KINDS && !g_saidNotBuilt[c.kind]) {
    g_saidNotBuilt[c.kind] = true;
    dbg_printf("draw kind %d has no blitter yet: nothing drawn\n", static_cast<int>(c.kind));
  }
}

// The shape kinds by the unit that builds them.
namespace copy = blit_kinds_copy;
namespace add = blit_kinds_add;
namespace sub = blit_kinds_sub;
namespace alpha = blit_kinds_alpha;
namespace tone = blit_kinds_tone;

constexpr BlitFn kBuiltIn[DL_KINDS] = {
    copy::shape_entry<0>,  copy::shape_entry<1>,  copy::shape_entry<2>,  copy::shape_entry<3>,
    add::shape_entry<4>,   add::shape_entry<5>,   sub::shape_entry<6>,   sub::shape_entry<7>,
    alpha::shape_entry<8>, alpha::shape_entry<9>, tone::shape_entry<10>, tone::shape_entry<11>,
    tone::shape_entry<12>, tone::shape_entry<13>,
    blit_glyph_entry,                  // 14
    blit_rect_entry<false, false>,     // 15
    blit_rect_entry<true, false>,      // 16
    blit_block_entry<false>,           // 17
    blit_not_built,                    // 18 plane
    blit_image_entry<false>,           // 19
    blit_not_built, blit_not_built,    // 20, 21 displacement
    blit_not_built,                    // 22 outline
    blit_nothing,                      // 23 scaled outline draws nothing
    tone::shape_entry<24>, tone::shape_entry<25>, tone::shape_entry<26>, tone::shape_entry<27>,
    blit_not_built, blit_not_built,    // 28, 29 shifted displacement
    copy::shape_entry<30>,  copy::shape_entry<31>,  copy::shape_entry<32>,  copy::shape_entry<33>,
    add::shape_entry<34>,   add::shape_entry<35>,   sub::shape_entry<36>,   sub::shape_entry<37>,
    alpha::shape_entry<38>, alpha::shape_entry<39>, tone::shape_entry<40>,  tone::shape_entry<41>,
    tone::shape_entry<42>,  tone::shape_entry<43>,
    blit_glyph_entry,                  // 44 = 14
    blit_rect_entry<false, true>,      // 45
    blit_rect_entry<true, true>,       // 46
    blit_block_entry<true>,            // 47
    blit_not_built,                    // 48 = 18
    blit_image_entry<true>,            // 49
    blit_not_built, blit_not_built,    // 50, 51
    blit_not_built,                    // 52 = 22
    blit_nothing,                      // 53 = 23
    tone::shape_entry<54>, tone::shape_entry<55>,
    tone::shape_entry<26>, tone::shape_entry<27>,  // 56, 57: no depth test
    blit_not_built, blit_not_built,    // 58, 59
    blit_not_built,                    // 60 masked
    blit_not_built,                    // 61 rotated
};

BlitFn g_blitTable[DL_KINDS] = {
#define E(i) kBuiltIn[i]
    E(0),  E(1),  E(2),  E(3),  E(4),  E(5),  E(6),  E(7),  E(8),  E(9),  E(10), E(11), E(12),
    E(13), E(14), E(15), E(16), E(17), E(18), E(19), E(20), E(21), E(22), E(23), E(24), E(25),
    E(26), E(27), E(28), E(29), E(30), E(31), E(32), E(33), E(34), E(35), E(36), E(37), E(38),
    E(39), E(40), E(41), E(42), E(43), E(44), E(45), E(46), E(47), E(48), E(49), E(50), E(51),
    E(52), E(53), E(54), E(55), E(56), E(57), E(58), E(59), E(60), E(61),
#undef E
};

// Kinds whose depth form is the base blitter itself.
bool shares_base(int kind) {
  return kind == DK_GLYPH || kind == DK_PLANE || kind == DK_OUTLINE || kind == DK_OUTLINE_SCALED ||
         kind == DK_ALPHA_MAP || kind == DK_ALPHA_MAP_SCALED;
}

bool is_shape_kind(int kind) {
  const int base = kind >= DK_COPY_DEPTH && kind < DK_MASKED ? kind - 30 : kind;
  return (base >= 0 && base <= DK_TINT_SCALED) || (base >= DK_DISPLACE && base <= DK_DISPLACE_SHIFTED_SCALED) ||
         kind == DK_MASKED || kind == DK_ROTATED;
}

}  // namespace

void blit_set_kind(int kind, BlitFn fn) {
  if (kind < 0 || kind >= DL_KINDS) return;
  BlitFn f = fn ? fn : kBuiltIn[kind];
  g_blitTable[kind] = f;
  if (shares_base(kind)) g_blitTable[kind + 30] = f;
}

int blit_set_copy_width(int bytes) {
  const int cpu = cpu_copy_width();
  g_copyWidth = bytes <= 0 ? cpu : std::min(cpu, bytes >= 64 ? 64 : bytes >= 32 ? 32 : 16);
  return g_copyWidth;
}

int blit_set_lane_width(int pixels) {
  const int cpu = blit_cpu_lane_width();
  g_blitLaneWidth = pixels <= 0 ? cpu : std::min(cpu, pixels >= 32 ? 32 : pixels >= 16 ? 16 : 8);
  return g_blitLaneWidth;
}

BlitFn blit_kind(int kind) { return (kind >= 0 && kind < DL_KINDS) ? g_blitTable[kind] : blit_nothing; }

bool blit_kind_built(int kind) { return kind >= 0 && kind < DL_KINDS && g_blitTable[kind] != blit_not_built; }

bool blit_kind_scaled(int kind) {
  const int base = kind >= DK_COPY_DEPTH && kind < DK_MASKED ? kind - 30 : kind;
  const bool pairKind = (base >= 0 && base <= DK_TINT_SCALED) || (base >= DK_DISPLACE && base <= DK_DISPLACE_SHIFTED_SCALED);
  return pairKind && (base & 1) != 0;
}

bool blit_command_box(const DrawCommand& c, bool scaled, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  if (!c.image || !is_shape_kind(c.kind)) return false;
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  if (!scaled) {
    const int64_t bx = int64_t{c.x} + v.boxX, by = int64_t{c.y} + v.boxY;
    if (!blitwalk::near(bx) || !blitwalk::near(by)) return false;
    *x0 = static_cast<int32_t>(bx);
    *y0 = static_cast<int32_t>(by);
    *x1 = static_cast<int32_t>(bx + v.width);
    *y1 = static_cast<int32_t>(by + v.height);
    return true;
  }
  ScaledBox b;
  if (!blit_scaled_box(c, v, &b)) return false;
  *x0 = static_cast<int32_t>(b.left);
  *y0 = static_cast<int32_t>(b.top);
  *x1 = static_cast<int32_t>(b.right);
  *y1 = static_cast<int32_t>(b.bottom);
  return true;
}

void blit_stamp_member(const DrawCommand& m, uint16_t v) {
  const bool depth = m.kind >= DK_COPY_DEPTH && m.kind < DK_MASKED;
  const int base = depth ? m.kind - 30 : m.kind;
  if (base == DK_RECT || base == DK_RECT_HALF || base == DK_BLOCK) {
    // No shape to draw a silhouette of: the member covers its clip box.
    Ctx k;
    k.param = v;
    if (depth) with_depth(m, 0, [&](const auto& dp) { window_rows<OpFill>(k, dp); });
    else window_rows<OpFill>(k, NoDepth{});
    return;
  }
  if (!m.image || !is_shape_kind(m.kind) || !g_dl.shades) return;
  DrawCommand f = m;
  f.param = v;
  const bool scaled = blit_kind_scaled(m.kind);
  f.kind = (depth ? DK_FILL_DEPTH : DK_FILL) + (scaled ? 1 : 0);
  if (scaled) {
    if (depth) lanes8::shape_entry_f<F565, DK_FILL_SCALED, true>(f);
    else lanes8::shape_entry_f<F565, DK_FILL_SCALED, false>(f);
  } else {
    if (depth) lanes8::shape_entry_f<F565, DK_FILL, true>(f);
    else lanes8::shape_entry_f<F565, DK_FILL, false>(f);
  }
}
