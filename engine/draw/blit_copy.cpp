// The plain copy's AVX2 walks. A sprite's rows are mostly one run each of a
// few dozen pixels, so what a row costs beyond its moves (finding the run,
// clipping it, choosing the moves) is most of the work; these walks keep
// that to a few instructions a row.
#include "engine/draw/blit_copy.h"

#if defined(SV_BLIT_COPY_AVX2)
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/draw/blit_walk.h"
#include "engine/draw/shape_image.h"
#include "engine/util/isa_target.h"

SV_ISA_BEGIN("avx2")

namespace {

inline __m256i ld256(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void st256(uint16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m128i ld128(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void st128(uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// The walks' rows' pixels follow one another, and the hardware's own
// prefetch alone left the walks waiting on shapes out of L2: they ask for
// the two lines a kilobyte on (eight or so rows), which measured 2-4%
// faster than none, and better than 640 bytes or two kilobytes. The address
// is made as a number: it may lie past the shape, which a prefetch may.
inline void prefetch_ahead(const uint16_t* p) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(p) + 1024;
  _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(at + 64), _MM_HINT_T0);
}

// n >= 1 pixels from src to out (apart): two moves that overlap in the
// middle up to twice a move's width, four up to four times, beyond that 32 a
// step until at most 64 are left; a move's width less at a time below 16. A
// run of sprite width costs a few moves and no call or loop.
__attribute__((always_inline)) inline void copy_px(uint16_t* out, const uint16_t* src, int32_t n) {
  if (n >= 16) {
    if (n > 32) {
      for (; n > 64; n -= 32, out += 32, src += 32) {
        st256(out, ld256(src));
        st256(out + 16, ld256(src + 16));
      }
      st256(out, ld256(src));
      st256(out + 16, ld256(src + 16));
      st256(out + n - 32, ld256(src + n - 32));
    } else {
      st256(out, ld256(src));
    }
    st256(out + n - 16, ld256(src + n - 16));
  } else if (n >= 8) {
    st128(out, ld128(src));
    st128(out + n - 8, ld128(src + n - 8));
  } else if (n >= 4) {
    uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + n - 4, 8);
    std::memcpy(out, &a, 8);
    std::memcpy(out + n - 4, &b, 8);
  } else if (n >= 2) {
    uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + n - 2, 4);
    std::memcpy(out, &a, 4);
    std::memcpy(out + n - 2, &b, 4);
  } else {
    out[0] = src[0];
  }
}

// A target row and the first run of the shape row drawn into it. A walk
// lists its rows first, so that the drawing loop holds few values besides
// the run's own and keeps them all in registers.
struct RowStart {
  uint16_t* row;  // the row's column 0 less the box offset: runs index it by their stored column
  const uint8_t* run;
};

// Rows top .. bottom - 1 of the target, whose shape rows start at by, of the
// box starting at column bx: the list's entries.
inline int32_t list_rows(RowStart* list, const ShapeView& v, int32_t bx, int32_t top, int32_t bottom, int32_t by) {
  uint8_t* const target = g_dl.target + 2 * (int64_t{bx} - v.boxX);
  const intptr_t* const offset = g_dl.rowOffset + top;
  const uint8_t* const base = v.base;
  const uint8_t* const table = base + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(top - by);
  const int32_t n = bottom - top;
  for (int32_t k = 0; k < n; ++k)
    list[k] = RowStart{reinterpret_cast<uint16_t*>(target + offset[k]),
                       base + shape_ld32(table + 4 * static_cast<size_t>(k))};
  return n;
}

// The runs of one row from p, clipped to the box's columns lo .. hi - 1.
template <uint32_t Form>
__attribute__((always_inline)) inline void copy_runs(uint16_t* row, const uint8_t* p, const uint16_t* pixelBase,
                                                     int32_t lo, int32_t hi) {
  for (; ShapeView::count(p) != 0; p = ShapeView::next_in<Form>(p)) {
    const int32_t x = ShapeView::x(p);
    const int32_t from = std::max(x, lo), to = std::min(x + ShapeView::count(p), hi);
    if (from >= to) continue;
    const uint16_t* src;
    if constexpr (Form == SHAPE_RUN_OFFSET) src = pixelBase + shape_ld32(p + 4);
    else src = reinterpret_cast<const uint16_t*>(p + 4);
    copy_px(row + from, src + (from - x), to - from);
  }
}

// The listed rows' runs, clipped to the box's columns lo .. hi - 1.
template <uint32_t Form>
void copy_rows(const RowStart* list, int32_t n, const uint16_t* pixelBase, int32_t lo, int32_t hi) {
  for (const RowStart* r = list; r != list + n; ++r) copy_runs<Form>(r->row, r->run, pixelBase, lo, hi);
}

// A shape whose rows repeat, as a sprite's straight sides do, is walked
// otherwise (rows_repeat tells them by two rows): the second row of a run's
// geometry, where the row after it has the run too, starts a walk of the
// rows of that run alone, which finds and clips the span once and copies
// each row by a fixed set of moves. The rows of other shapes change from one
// to the next; for them the check alone would cost more than the walks save.
// Such a walk reads the rows straight from the shape's row table and steps
// the target row by the pitch (the rows are evenly spaced), with no list
// made first.
struct BoxRows {
  uint8_t* target;  // column 0 of the clipped box's first row, less the box offset
  intptr_t pitch;
  const uint8_t* base;   // the shape's image
  const uint8_t* table;  // its row table's entry for that row
  uint16_t* row(int32_t k) const { return reinterpret_cast<uint16_t*>(target + pitch * k); }
  const uint8_t* run(int32_t k) const { return base + shape_ld32(table + 4 * static_cast<size_t>(k)); }
};

// The span's moves a row, placed once for a walk: n >= 16 pixels, the first
// and the last 16 moved unaligned and, for spans over 32 pixels, the ones
// between as M moves of 16 from pixel d on, which start on a 32-byte line
// half where the rows all start at one place in a line (d 16 otherwise), so
// that they never cross a cache line.
struct SpanMoves {
  int32_t n, d;
};

// From row k on (to end) while each has one run of this key: its span from
// column from, from the run's pixel at, by two moves (C 1: up to 32 pixels),
// 2 + M (C 2: up to 64) or copy_px's (C 3). The first row that has not.
template <uint32_t Form, int C, int M>
__attribute__((noinline)) int32_t copy_walk(const BoxRows& b, int32_t k, int32_t end, uint32_t key, int32_t from,
                                            SpanMoves s, int32_t at, const uint16_t* pixelBase) {
  const uint32_t count = key & 0xFFFF;
  // The next run of a row of this geometry, from its first.
  const size_t next = Form == SHAPE_RUN_OFFSET ? 8 : 4 + 2 * size_t{count};
  const int32_t n = s.n, d = s.d;
  const intptr_t pitch = b.pitch;
  const uint8_t* const base = b.base;
  const uint8_t* t = b.table + 4 * static_cast<size_t>(k);
  const uint8_t* const tEnd = b.table + 4 * static_cast<size_t>(end);
  uint16_t* out = b.row(k) + from;
  for (; t != tEnd; t += 4, out = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(out) + pitch)) {
    const uint8_t* const p = base + shape_ld32(t);
    // A row's end may be its image's last two bytes: its word read after the count.
    if (ShapeView::count(p) != count || shape_ld32(p) != key || ShapeView::count(p + next) != 0) break;
    const uint16_t* src;
    if constexpr (Form == SHAPE_RUN_OFFSET) src = pixelBase + shape_ld32(p + 4) + at;
    else src = reinterpret_cast<const uint16_t*>(p + 4) + at;
    prefetch_ahead(src);
    if constexpr (C == 1) {
      const __m256i h = ld256(src), e = ld256(src + n - 16);
      st256(out, h);
      st256(out + n - 16, e);
    } else if constexpr (C == 2) {
      const uint16_t* const sm = src + d;
      uint16_t* const om = out + d;
      const __m256i h = ld256(src), e = ld256(src + n - 16), m0 = ld256(sm);
      [[maybe_unused]] __m256i m1, m2, m3;
      if constexpr (M > 1) m1 = ld256(sm + 16);
      if constexpr (M > 2) m2 = ld256(sm + 32);
      if constexpr (M > 3) m3 = ld256(sm + 48);
      st256(out, h);
      st256(om, m0);
      if constexpr (M > 1) st256(om + 16, m1);
      if constexpr (M > 2) st256(om + 32, m2);
      if constexpr (M > 3) st256(om + 48, m3);
      st256(out + n - 16, e);
    } else {
      copy_px(out, src, n);
    }
  }
  return static_cast<int32_t>((t - b.table) / 4);
}

// From row k, whose first run has the key of the row before: the row after
// its walk, or k where it starts none.
template <uint32_t Form>
__attribute__((noinline)) int32_t copy_try_walk(const BoxRows& b, int32_t k, int32_t end, uint32_t key, int32_t lo,
                                                int32_t hi, const uint16_t* pixelBase) {
  const uint8_t* const p = b.run(k);
  if (end - k < 2 || ShapeView::count(ShapeView::next_in<Form>(p)) != 0) return k;
  const uint8_t* const q = b.run(k + 1);
  if (ShapeView::count(q) != ShapeView::count(p) || shape_ld32(q) != key) return k;
  const int32_t x = ShapeView::x(p);
  const int32_t from = std::max(x, lo), to = std::min(x + ShapeView::count(p), hi), n = to - from;
  if (n < 16) return k;
  if (n <= 32) return copy_walk<Form, 1, 0>(b, k, end, key, from, SpanMoves{n, 0}, from - x, pixelBase);
  if (n > 64) return copy_walk<Form, 3, 0>(b, k, end, key, from, SpanMoves{n, 0}, from - x, pixelBase);
  const uintptr_t at = reinterpret_cast<uintptr_t>(b.row(k) + from);
  const int32_t d = b.pitch % 32 == 0 && at % 2 == 0 ? static_cast<int32_t>((32 - at % 32) % 32 / 2) : 16;
  const SpanMoves s{n, d};
  switch ((n - d) / 16) {
    case 1: return copy_walk<Form, 2, 1>(b, k, end, key, from, s, from - x, pixelBase);
    case 2: return copy_walk<Form, 2, 2>(b, k, end, key, from, s, from - x, pixelBase);
    case 3: return copy_walk<Form, 2, 3>(b, k, end, key, from, s, from - x, pixelBase);
    default: return copy_walk<Form, 2, 4>(b, k, end, key, from, s, from - x, pixelBase);
  }
}

template <uint32_t Form>
void copy_rows_walked(const BoxRows& b, int32_t n, const uint16_t* pixelBase, int32_t lo, int32_t hi) {
  uint32_t prev = 0;  // no run has a count of 0
  for (int32_t k = 0; k != n; ++k) {
    const uint8_t* const p = b.run(k);
    if (ShapeView::count(p) == 0) continue;
    const uint32_t key = shape_ld32(p);
    if (key == prev) {
      const int32_t after = copy_try_walk<Form>(b, k, n, key, lo, hi, pixelBase);
      if (after != k) {
        k = after - 1;
        continue;
      }
    }
    prev = key;
    copy_runs<Form>(b.row(k), p, pixelBase, lo, hi);
  }
}

// Whether the n rows repeat: the rows a third and two thirds down each have
// the first run of the row after them (run_of(k): row k's first run).
template <class RunOf>
bool rows_repeat(const RunOf& run_of, int32_t n) {
  if (n < 8) return false;
  for (const int32_t k : {n / 3, 2 * n / 3}) {
    const uint8_t *a = run_of(k), *b = run_of(k + 1);
    if (ShapeView::count(a) == 0 || ShapeView::count(a) != ShapeView::count(b) || shape_ld32(a) != shape_ld32(b))
      return false;
  }
  return true;
}

// ---- the scaled copies

// The reciprocal of a scale as the general walk takes it, without the
// division at the common ratios (where it has no remainder or the one it
// has is known).
inline int64_t reciprocal(int32_t s) {
  switch (s) {
    case 0x8000: return 0x20000;
    case 0x10000: return 0x10000;
    case 0x18000: return 0xAAAA;
    default: return (int64_t{1} << 32) / s;
  }
}

// Half width: out[k] = s[2k]. A span at half the width never reads past its
// run: its last column takes source pixel 2 (end / 2) - 2 at most, so the one
// after it is still the run's, and every step takes the even pixels of
// whole loads, the last one ending with the span over columns done.

// The 16 even pixels of a[0 .. 31].
__attribute__((always_inline)) inline void half16(uint16_t* out, const uint16_t* a) {
  const __m256i lo = _mm256_set1_epi32(0xFFFF);
  const __m256i x = _mm256_and_si256(ld256(a), lo), y = _mm256_and_si256(ld256(a + 16), lo);
  st256(out, _mm256_permute4x64_epi64(_mm256_packus_epi32(x, y), 0xD8));
}
// The 8 even pixels of a[0 .. 15].
__attribute__((always_inline)) inline void half8(uint16_t* out, const uint16_t* a) {
  const __m128i lo = _mm_set1_epi32(0xFFFF);
  st128(out, _mm_packus_epi32(_mm_and_si128(ld128(a), lo), _mm_and_si128(ld128(a + 8), lo)));
}
// The 4 even pixels of a[0 .. 7].
__attribute__((always_inline)) inline void half4(uint16_t* out, const uint16_t* a) {
  const __m128i x = _mm_and_si128(ld128(a), _mm_set1_epi32(0xFFFF));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi32(x, x));
}

// out[k] = s[2k] for k < n, reading s[0 .. 2n - 1]; spans of 16 to 32
// columns are two steps.
__attribute__((always_inline)) inline void half_px(uint16_t* out, const uint16_t* s, int32_t n) {
  if (n >= 16) {
    int32_t k = 0;
    if (n > 32)
      for (; k + 32 < n; k += 16) half16(out + k, s + 2 * k);
    half16(out + k, s + 2 * k);
    half16(out + n - 16, s + 2 * n - 32);
  } else if (n >= 8) {
    half8(out, s);
    half8(out + n - 8, s + 2 * n - 16);
  } else if (n >= 4) {
    half4(out, s);
    half4(out + n - 4, s + 2 * n - 8);
  } else {
    for (int32_t k = 0; k < n; ++k) out[k] = s[2 * k];
  }
}

// The span of a run at half the width, clipped to the window's columns lo ..
// hi - 1 counted from the origin. Target column X + d takes source column 2d
// (the map's step is exactly 2^17), so a run from source column start to end
// covers the columns (start + 1) / 2 .. end / 2 (rounded down) after the
// origin, the spans the general walk's table and run end give. It is made
// for a run's geometry (its pixel count and stored column, as one word) and
// kept for the runs after it that have the same, as the rows of a sprite's
// straight sides do, so that such a row costs its moves and a compare; made
// out of line and returned in registers, so that the row loop keeps its own.
struct HalfSpan {
  uint32_t key = 0;  // no run has a count of 0
  int32_t from = 0, n = 0;  // its columns after the origin (n <= 0: none shows)
  int32_t at = 0;  // its first source pixel, counted from the run's first
};
__attribute__((noinline)) HalfSpan half_span_of(uint32_t key, int32_t boxX, int32_t lo, int32_t hi) {
  const int32_t start = static_cast<int16_t>(key >> 16) - boxX;
  HalfSpan h;
  h.key = key;
  h.from = std::max((start + 1) >> 1, lo);
  h.n = std::min((start + static_cast<int32_t>(key & 0xFFFF)) >> 1, hi) - h.from;
  h.at = 2 * h.from - start;
  return h;
}

// The runs of one row from p at half the width; h keeps the last run's span
// for the runs after it with the same column and length.
template <uint32_t Form>
__attribute__((always_inline)) inline void half_runs(uint16_t* row, const uint8_t* p, HalfSpan& h,
                                                     const uint16_t* pixelBase, int32_t boxX, int32_t lo, int32_t hi) {
  for (; ShapeView::count(p) != 0; p = ShapeView::next_in<Form>(p)) {
    const uint32_t key = shape_ld32(p);  // a row's end may be its image's last two bytes: read after the count
    if (key != h.key) h = half_span_of(key, boxX, lo, hi);
    if (h.n <= 0) continue;
    const uint16_t* src;
    if constexpr (Form == SHAPE_RUN_OFFSET) src = pixelBase + shape_ld32(p + 4);
    else src = reinterpret_cast<const uint16_t*>(p + 4);
    half_px(row + h.from, src + h.at, h.n);
  }
}

// The listed rows' runs at half the width.
template <uint32_t Form>
void half_rows(const RowStart* list, int32_t n, const ShapeView& v, int32_t lo, int32_t hi) {
  HalfSpan h;
  for (const RowStart* r = list; r != list + n; ++r) half_runs<Form>(r->row, r->run, h, v.pixelBase, v.boxX, lo, hi);
}

// Shapes whose rows repeat are walked as the unscaled copy walks them: from
// r on while each row has one run of h's key, its span by two steps (C 1:
// 16 to 32 columns, C 2: 8 to 15) or half_px's. The first row that has not.
template <uint32_t Form, int C>
__attribute__((noinline)) const RowStart* half_walk(const RowStart* r, const RowStart* end, const HalfSpan h,
                                                    const uint16_t* pixelBase) {
  const uint32_t key = h.key, count = key & 0xFFFF;
  const int32_t n = h.n;
  for (; r != end; ++r) {
    const uint8_t* const p = r->run;
    // A row's end may be its image's last two bytes: its word read after the count.
    if (ShapeView::count(p) != count || shape_ld32(p) != key) break;
    if (ShapeView::count(ShapeView::next_in<Form>(p)) != 0) break;
    const uint16_t* s;
    if constexpr (Form == SHAPE_RUN_OFFSET) s = pixelBase + shape_ld32(p + 4) + h.at;
    else s = reinterpret_cast<const uint16_t*>(p + 4) + h.at;
    uint16_t* const out = r->row + h.from;
    prefetch_ahead(s);
    if constexpr (C == 1) {
      half16(out, s);
      half16(out + n - 16, s + 2 * n - 32);
    } else if constexpr (C == 2) {
      half8(out, s);
      half8(out + n - 8, s + 2 * n - 16);
    } else {
      half_px(out, s, n);
    }
  }
  return r;
}

template <uint32_t Form>
void half_rows_walked(const RowStart* list, int32_t n, const ShapeView& v, int32_t lo, int32_t hi) {
  const uint16_t* const pixelBase = v.pixelBase;
  const int32_t boxX = v.boxX;
  const RowStart* const end = list + n;
  HalfSpan h;
  uint32_t prev = 0;  // no run has a count of 0
  for (const RowStart* r = list; r != end; ++r) {
    const uint8_t* const p = r->run;
    if (ShapeView::count(p) == 0) continue;
    const uint32_t first = shape_ld32(p);
    // The second row of a run's geometry, where the row after it has the
    // run too and h the span, starts a walk.
    if (first == prev && h.key == first && h.n >= 8 && end - r >= 2 &&
        ShapeView::count(ShapeView::next_in<Form>(p)) == 0 && ShapeView::count(r[1].run) == ShapeView::count(p) &&
        shape_ld32(r[1].run) == first) {
      const auto walk = h.n <= 32 ? (h.n >= 16 ? half_walk<Form, 1> : half_walk<Form, 2>) : half_walk<Form, 3>;
      r = walk(r, end, h, pixelBase) - 1;
      continue;
    }
    prev = first;
    half_runs<Form>(r->row, p, h, pixelBase, boxX, lo, hi);
  }
}

// The rows of a scaled walk inside g_dl.win (already narrowed to the box):
// each target row whose source row (by the 16.16 accumulator, as the general
// walk steps it) lies in the shape, with its row pointer at the origin
// column X. Rows that repeat a source row are listed again: their spans are
// drawn from the source once more, which gives what moving the row above
// down would. At half the height (the step exactly 2^17) the source row of
// box row r is 2r, inside the shape for every row of the box.
inline int32_t list_scaled_rows(RowStart* list, const ShapeView& v, int64_t X, int64_t iy) {
  const BlitWindow& w = g_dl.win;
  uint8_t* const target = g_dl.target + 2 * X;
  const intptr_t* const offset = g_dl.rowOffset + w.top;
  const uint8_t* const base = v.base;
  const int32_t rows = w.bottom - w.top;
  if (iy == 0x20000) {  // the box has at most 16383 rows: 2^17 r stays below 2^31
    const uint8_t* const table = base + SHAPE_OFF_ROWS + 8 * static_cast<size_t>(w.topLocal);
    for (int32_t k = 0; k < rows; ++k)
      list[k] = RowStart{reinterpret_cast<uint16_t*>(target + offset[k]),
                         base + shape_ld32(table + 8 * static_cast<size_t>(k))};
    return rows;
  }
  const uint32_t step = static_cast<uint32_t>(iy), height = static_cast<uint32_t>(v.height);
  uint32_t acc = static_cast<uint32_t>(iy * w.topLocal);
  int32_t n = 0;
  for (int32_t k = 0; k < rows; ++k, acc += step) {
    const uint32_t srow = static_cast<uint32_t>(static_cast<int32_t>(acc) >> 16);
    if (srow >= height) continue;  // negative rows too
    list[n++] = RowStart{reinterpret_cast<uint16_t*>(target + offset[k]),
                         base + shape_ld32(base + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(srow))};
  }
  return n;
}

// One and a half times the width. The map's step is 2^32 / 0x18000
// truncated, 0xAAAA, so target column d >= 1 after the origin takes source
// column m(d) = floor(d 0xAAAA / 2^16) = floor((2d - 1) / 3) while d < 32768
// (the truncation takes less than a third off), and column 0 takes column 0.
//
// Sixteen target columns from d >= 1 on take source columns m(d) + offsets
// that depend on r = (2d - 1) mod 3 alone, the first eight within 6 pixels
// of m(d), the second eight within 6 of m(d + 8): a step is two 8-pixel
// loads and one byte pick. Where the second load would pass the run's end it
// is moved back by what it would pass it by, at most 3 pixels (its pick
// reads 5 or 6 of its 8), and its pick with it: pick[r][shift].
struct ThreeHalves {
  alignas(32) uint8_t pick[3][4][32];
  int32_t second[3];  // m(d + 8) - m(d)
  int32_t advance[3];  // m(d + 16) - m(d); the next step's r is r + 2 (mod 3)
  constexpr ThreeHalves() : pick{}, second{}, advance{} {
    auto m = [](int32_t d) { return (2 * d - 1) / 3; };
    for (int32_t d = 6; d < 9; ++d) {  // one column of each r
      const int32_t r = (2 * d - 1) % 3;
      second[r] = m(d + 8) - m(d);
      advance[r] = m(d + 16) - m(d);
      for (int32_t shift = 0; shift < 4; ++shift)
        for (int32_t j = 0; j < 16; ++j) {
          const int32_t o = j < 8 ? m(d + j) - m(d) : m(d + j) - m(d + 8) + shift;
          pick[r][shift][2 * j] = static_cast<uint8_t>(2 * o);
          pick[r][shift][2 * j + 1] = static_cast<uint8_t>(2 * o + 1);
        }
    }
  }
};
constexpr ThreeHalves kThreeHalves;

inline __m256i three_halves_pick(uint32_t r, uint32_t shift) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(kThreeHalves.pick[r][shift]));
}

// m(d) - start and r for column d >= 1.
struct Col {
  int32_t at;
  uint32_t r;
};
__attribute__((always_inline)) inline Col three_halves_at(int32_t d, int32_t start) {
  const uint32_t t = 2 * static_cast<uint32_t>(d) - 1, m = t / 3;
  return Col{static_cast<int32_t>(m) - start, t - 3 * m};
}

// A step's sixteen pixels from the eight at a and the eight at b.
__attribute__((always_inline)) inline __m256i three_halves_pixels(const uint8_t* a, const uint8_t* b, __m256i pick) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), pick);
}
// Into the row at o and, for a source row that the target row below
// repeats, into that row too (pitch bytes on), from the same register.
template <bool Twice>
__attribute__((always_inline)) inline void three_halves_put(uint8_t* o, intptr_t pitch, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
  if constexpr (Twice) _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + pitch), v);
}

// The fixed steps: from a column of r = R on, 16 columns apart, each whole
// inside the run, with the picks of shift 0. Step K's r and its first load's
// offset from the first step's follow from R alone, so the steps of a three
// (48 columns, 32 pixels, back to R) have constant offsets.
constexpr uint32_t three_halves_r(uint32_t R, int K) { return (R + 2 * static_cast<uint32_t>(K)) % 3; }
constexpr intptr_t three_halves_from(uint32_t R, int K) {  // in bytes
  intptr_t s = 0;
  for (int k = 0; k < K; ++k) s += 2 * kThreeHalves.advance[three_halves_r(R, k)];
  return s;
}
template <uint32_t R, bool Twice, int K>
__attribute__((always_inline)) inline void fixed_step(uint8_t* o, intptr_t pitch, const uint8_t* s) {
  constexpr uint32_t r = three_halves_r(R, K);
  constexpr intptr_t a = three_halves_from(R, K), b = a + 2 * kThreeHalves.second[r];
  three_halves_put<Twice>(o + 32 * K, pitch, three_halves_pixels(s + a, s + b, three_halves_pick(r, 0)));
}
// n fixed steps into o from the pixels at s.
template <uint32_t R, bool Twice>
__attribute__((always_inline)) inline void fixed_steps(uint8_t* o, intptr_t pitch, const uint8_t* s, int32_t n) {
  for (; n >= 3; n -= 3, o += 96, s += 64) {
    fixed_step<R, Twice, 0>(o, pitch, s);
    fixed_step<R, Twice, 1>(o, pitch, s);
    fixed_step<R, Twice, 2>(o, pitch, s);
  }
  if (n > 0) {
    fixed_step<R, Twice, 0>(o, pitch, s);
    if (n > 1) fixed_step<R, Twice, 1>(o, pitch, s);
  }
}

// A step that the plan places, with a pick of its own.
struct PlacedStep {
  int32_t out, a, b;  // its column after the origin, its loads' first pixels counted in the run
  const uint8_t* pickAt;
  __m256i pick() const { return _mm256_load_si256(reinterpret_cast<const __m256i*>(pickAt)); }
};

// Where a walk over the target rows is: the next row (at the origin's
// column), its accumulator and the rows left; and what stays the same over
// the rows.
struct RowWalk {
  uint8_t* row;
  uint32_t acc;
  int32_t left;
};
struct WalkFrame {
  const uint8_t* base;
  const uint16_t* pixelBase;
  intptr_t pitch;
  uint32_t step, height;
};
struct ThreeHalvesPlan;
using ThreeHalvesWalk = void (*)(RowWalk&, const WalkFrame&, const ThreeHalvesPlan&);

// A run's span as steps, made for a run's geometry (its pixel count and
// stored column, as one word) and kept for the runs after it that have the
// same, as the rows of a sprite's straight sides do. Its fixed steps start
// from the span's first column, or, for rows that all start at one place in
// a 32-byte line (phase: the origin's column in its line), from the span's
// first column that begins a line half, so that they store aligned halves;
// a placed step covers the columns before that. Placed steps cover what the
// whole fixed steps leave at the end: one from the column after them where
// more than 16 are left, and one that ends with the span, over columns done,
// its second load moved back with the run's end where it would pass it. A
// span under 16 columns (or from a run under 8 pixels) is drawn column by
// column.
struct ThreeHalvesPlan {
  uint32_t key = 0;  // no run has a count of 0
  int32_t phase = -1;  // what the fixed steps were placed for (-1: none)
  int32_t start = 0;  // the run's first source column
  int32_t d0 = 0, d1 = 0;  // the span's columns after the origin (after column 0)
  bool zero = false;  // column 0 first, alone
  bool steps = false;  // else column by column (none where d0 >= d1)
  uint32_t r = 0;  // of the first fixed step
  int32_t fixedOut = 0, fixedSrc = 0;  // its column and its first load's first pixel
  int32_t fixed = 0;
  int32_t placed = 0;
  PlacedStep place[3] = {};
  ThreeHalvesWalk walk = nullptr;  // for rows of this run alone
};

// The rows from w on while each has one run of the plan's geometry; w is
// left at the first row that has not. A source row that the target row
// below repeats is drawn into both.
template <uint32_t Form, uint32_t R, int Placed>
__attribute__((noinline)) void three_halves_walk(RowWalk& w, const WalkFrame& f, const ThreeHalvesPlan& p) {
  uint8_t* row = w.row;
  uint32_t acc = w.acc;
  int32_t left = w.left;
  const uint8_t* const base = f.base;
  const intptr_t pitch = f.pitch;
  const uint32_t step = f.step, height = f.height, key = p.key, count = key & 0xFFFF;
  const intptr_t zeroAt = -2 * intptr_t{p.start};
  const bool zero = p.zero;
  auto draw = [&](auto twice, const uint8_t* px) {
    constexpr bool Twice = decltype(twice)::value;
    if (zero) {
      uint16_t v;
      std::memcpy(&v, px + zeroAt, 2);
      std::memcpy(row, &v, 2);
      if constexpr (Twice) std::memcpy(row + pitch, &v, 2);
    }
    for (int i = 0; i < Placed; ++i) {
      const PlacedStep& q = p.place[i];
      three_halves_put<Twice>(row + 2 * intptr_t{q.out}, pitch,
                              three_halves_pixels(px + 2 * intptr_t{q.a}, px + 2 * intptr_t{q.b}, q.pick()));
    }
    fixed_steps<R, Twice>(row + 2 * intptr_t{p.fixedOut}, pitch, px + 2 * intptr_t{p.fixedSrc}, p.fixed);
  };
  while (left > 0) {
    const uint32_t srow = static_cast<uint32_t>(static_cast<int32_t>(acc) >> 16);
    if (srow >= height) break;  // negative rows too
    const uint8_t* const run = base + shape_ld32(base + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(srow));
    // A row's end may be its image's last two bytes: its word read after the count.
    if (ShapeView::count(run) != count || shape_ld32(run) != key) break;
    if (ShapeView::count(ShapeView::next_in<Form>(run)) != 0) break;
    const uint8_t* px;
    if constexpr (Form == SHAPE_RUN_OFFSET) px = reinterpret_cast<const uint8_t*>(f.pixelBase + shape_ld32(run + 4));
    else px = run + 4;
    if (left > 1 && static_cast<int32_t>(acc + step) >> 16 == static_cast<int32_t>(srow)) {
      draw(std::true_type{}, px);
      row += 2 * pitch;
      acc += 2 * step;
      left -= 2;
    } else {
      draw(std::false_type{}, px);
      row += pitch;
      acc += step;
      left -= 1;
    }
  }
  w.row = row;
  w.acc = acc;
  w.left = left;
}

template <uint32_t Form, uint32_t R>
constexpr ThreeHalvesWalk kThreeHalvesWalks[3] = {three_halves_walk<Form, R, 1>, three_halves_walk<Form, R, 2>,
                                                  three_halves_walk<Form, R, 3>};
// By run form (offsets or not), r, placed steps - 1.
constexpr const ThreeHalvesWalk* kThreeHalvesWalkOf[2][3] = {
    {kThreeHalvesWalks<SHAPE_RUN_INLINE, 0>, kThreeHalvesWalks<SHAPE_RUN_INLINE, 1>,
     kThreeHalvesWalks<SHAPE_RUN_INLINE, 2>},
    {kThreeHalvesWalks<SHAPE_RUN_OFFSET, 0>, kThreeHalvesWalks<SHAPE_RUN_OFFSET, 1>,
     kThreeHalvesWalks<SHAPE_RUN_OFFSET, 2>}};

// What the plans are made from besides the run (kept in memory, so that the
// row loop has its registers for itself).
struct PlanFrame {
  int32_t boxX, lo, hi;
  uint32_t form;
};

// The plan for the run of this key, its fixed steps placed for phase. A run
// from source column start to end covers the columns from the first whose
// source column reaches start, ceil((3 start + 1) / 2) (0 for start 0), to
// floor(1.5 end) after the origin, as the general walk's table and run end
// give them; lo .. hi - 1 are the window's.
__attribute__((noinline)) void three_halves_make(ThreeHalvesPlan& p, uint32_t key, const PlanFrame& f, int32_t phase) {
  p.key = key;
  p.phase = phase;
  const int32_t count = static_cast<int32_t>(key & 0xFFFF), start = static_cast<int16_t>(key >> 16) - f.boxX;
  p.start = start;
  int32_t d = std::max(start <= 0 ? 0 : (3 * start + 2) >> 1, f.lo);
  const int32_t d1 = std::min((3 * (start + count)) >> 1, f.hi);
  p.d1 = d1;
  p.zero = d == 0 && d1 > 0;
  d += p.zero;
  p.d0 = d;
  p.steps = false;
  p.walk = nullptr;
  if (d1 - d < 16 || count < 8) return;
  p.steps = true;
  p.placed = 0;
  auto place = [&](int32_t e) {
    const Col c = three_halves_at(e, start);
    const int32_t b = c.at + kThreeHalves.second[c.r], b0 = std::min(b, count - 8);
    p.place[p.placed++] = PlacedStep{e, c.at, b0, kThreeHalves.pick[c.r][b - b0]};
  };
  const int32_t a = phase >= 0 ? d + ((-(phase + d)) & 15) : d;
  // The last column a fixed step may start from: its columns in the span,
  // its second load in the run (m(e + 8) + 8 <= start + count).
  const int32_t last = std::min(d1 - 16, (3 * (start + count) - 37) >> 1);
  if (a != d) place(d);
  int32_t e = a;
  p.r = 0;
  p.fixed = p.fixedOut = p.fixedSrc = 0;
  if (a <= last) {
    const Col c = three_halves_at(a, start);
    p.r = c.r;
    p.fixedOut = a;
    p.fixedSrc = c.at;
    p.fixed = static_cast<int32_t>(static_cast<uint32_t>(last - a) / 16 + 1);
    e += 16 * p.fixed;
  }
  if (d1 - e > 16) {  // at most 18 are (the fixed steps end at the run's end or the span's)
    place(e);
    e += 16;
  }
  // The last step again where the fixed ones end with the span: a walk
  // takes one placed step at least.
  if (e < d1 || p.placed == 0) place(d1 - 16);
  p.walk = kThreeHalvesWalkOf[f.form == SHAPE_RUN_OFFSET][p.r][p.placed - 1];
}

// One run's span by its plan, into the row at out and, twice, the one below.
template <bool Twice>
__attribute__((always_inline)) inline void three_halves_span(uint8_t* out, intptr_t pitch, const uint8_t* px,
                                                             const ThreeHalvesPlan& p) {
  auto put1 = [&](int32_t d, int32_t at) {
    uint16_t v;
    std::memcpy(&v, px + 2 * at, 2);
    std::memcpy(out + 2 * d, &v, 2);
    if constexpr (Twice) std::memcpy(out + pitch + 2 * d, &v, 2);
  };
  if (p.zero) put1(0, -p.start);
  if (!p.steps) {
    for (int32_t d = p.d0; d < p.d1; ++d) put1(d, three_halves_at(d, p.start).at);
    return;
  }
  for (const PlacedStep* s = p.place; s != p.place + p.placed; ++s)
    three_halves_put<Twice>(out + 2 * intptr_t{s->out}, pitch,
                            three_halves_pixels(px + 2 * intptr_t{s->a}, px + 2 * intptr_t{s->b}, s->pick()));
  uint8_t* const o = out + 2 * intptr_t{p.fixedOut};
  const uint8_t* const src = px + 2 * intptr_t{p.fixedSrc};
  switch (p.r) {
    case 0: fixed_steps<0, Twice>(o, pitch, src, p.fixed); break;
    case 1: fixed_steps<1, Twice>(o, pitch, src, p.fixed); break;
    default: fixed_steps<2, Twice>(o, pitch, src, p.fixed); break;
  }
}

// A walk pays for making its plan again (for the rows' phase) and for its
// call only over a few rows: one starts at a row of one run whose geometry
// the row before had too where the target row this far below has it as
// well (a sprite's straight sides, not the ever changing rows of a round
// one).
constexpr int32_t kWalkAhead = 6;

// The rows of the walk: rows of one geometry in walks, the others run by
// run, by plans whose fixed steps start from the span's first column (one
// placed step less where a geometry is drawn for a row or two).
template <uint32_t Form>
void three_halves_rows(const ShapeView& v, int64_t X, int64_t iy) {
  const BlitWindow win = g_dl.win;
  const intptr_t pitch = g_dl.rowOffset[1] - g_dl.rowOffset[0];  // the rows are evenly spaced
  RowWalk w{g_dl.target + g_dl.rowOffset[win.top] + 2 * X, static_cast<uint32_t>(iy * win.topLocal),
            win.bottom - win.top};
  const WalkFrame f{v.base, v.pixelBase, pitch, static_cast<uint32_t>(iy), static_cast<uint32_t>(v.height)};
  // Rows a whole number of 32-byte lines apart all start at one phase.
  const int32_t phase = pitch % 32 == 0 ? static_cast<int32_t>((reinterpret_cast<uintptr_t>(w.row) >> 1) & 15) : -1;
  const PlanFrame frame{v.boxX, win.skipLeft, win.rightLocal, Form};
  ThreeHalvesPlan plan;
  auto row_of = [&f](uint32_t srow) { return f.base + shape_ld32(f.base + SHAPE_OFF_ROWS + 4 * size_t{srow}); };
  while (w.left > 0) {
    const uint32_t srow = static_cast<uint32_t>(static_cast<int32_t>(w.acc) >> 16);
    const bool twice = w.left > 1 && static_cast<int32_t>(w.acc + f.step) >> 16 == static_cast<int32_t>(srow);
    const int32_t n = twice ? 2 : 1;
    if (srow < f.height) {  // negative rows are not
      const uint8_t* p = row_of(srow);
      // A row's end may be its image's last two bytes: its word read after the count.
      if (ShapeView::count(p) != 0 && ShapeView::count(ShapeView::next_in<Form>(p)) == 0 && plan.walk &&
          shape_ld32(p) == plan.key && w.left > kWalkAhead) {
        const uint32_t next = static_cast<uint32_t>(static_cast<int32_t>(w.acc + kWalkAhead * f.step) >> 16);
        const uint8_t* q = next < f.height ? row_of(next) : nullptr;
        if (q && ShapeView::count(q) == ShapeView::count(p) && shape_ld32(q) == plan.key &&
            ShapeView::count(ShapeView::next_in<Form>(q)) == 0) {
          if (plan.phase != phase) three_halves_make(plan, plan.key, frame, phase);
          plan.walk(w, f, plan);
          continue;
        }
      }
      for (; ShapeView::count(p) != 0; p = ShapeView::next_in<Form>(p)) {
        const uint32_t key = shape_ld32(p);
        if (key != plan.key) three_halves_make(plan, key, frame, -1);
        const uint8_t* src;
        if constexpr (Form == SHAPE_RUN_OFFSET) src = reinterpret_cast<const uint8_t*>(f.pixelBase + shape_ld32(p + 4));
        else src = p + 4;
        if (twice) three_halves_span<true>(w.row, pitch, src, plan);
        else three_halves_span<false>(w.row, pitch, src, plan);
      }
    }
    w.row += n * pitch;
    w.acc += static_cast<uint32_t>(n) * f.step;
    w.left -= n;
  }
}

}  // namespace

void blit_copy_avx2(const DrawCommand& c) {
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  const int64_t bx64 = int64_t{c.x} + v.boxX, by64 = int64_t{c.y} + v.boxY;
  if (!blitwalk::near(bx64) || !blitwalk::near(by64)) return;
  const int32_t bx = static_cast<int32_t>(bx64), by = static_cast<int32_t>(by64);
  const BlitWindow& w = g_dl.win;
  const int32_t left = std::max(w.left, bx), right = std::min(w.right, bx + v.width);
  const int32_t top = std::max(w.top, by), bottom = std::min(w.bottom, by + v.height);
  if (right <= left || bottom <= top) return;
  const int32_t lo = left - bx + v.boxX, hi = right - bx + v.boxX;  // as the runs store their columns
  const bool offsets = v.runForm == SHAPE_RUN_OFFSET;
  const int32_t n = bottom - top;
  const BoxRows b{g_dl.target + g_dl.rowOffset[top] + 2 * (int64_t{bx} - v.boxX),
                  g_dl.rowOffset[1] - g_dl.rowOffset[0], v.base,
                  v.base + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(top - by)};
  if (rows_repeat([&b](int32_t k) { return b.run(k); }, n)) {
    if (offsets) copy_rows_walked<SHAPE_RUN_OFFSET>(b, n, v.pixelBase, lo, hi);
    else copy_rows_walked<SHAPE_RUN_INLINE>(b, n, nullptr, lo, hi);
    return;
  }
  RowStart list[DL_SCREEN_H];
  list_rows(list, v, bx, top, bottom, by);
  if (offsets) {
    copy_rows<SHAPE_RUN_OFFSET>(list, n, v.pixelBase, lo, hi);
  } else {
    copy_rows<SHAPE_RUN_INLINE>(list, n, nullptr, lo, hi);
  }
}

bool blit_copy_half_avx2(const DrawCommand& c) {
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  ScaledBox b;
  if (!blit_scaled_window(c, v, &b)) return true;
  const BlitWindow& w = g_dl.win;
  // Past 16384 columns from the origin the map's accumulator wraps: the
  // general walk steps over it.
  if (std::max(std::abs(w.skipLeft), std::abs(w.rightLocal - 1)) >= 16384) return false;
  RowStart list[DL_SCREEN_H];
  const int32_t n = list_scaled_rows(list, v, b.X, reciprocal(c.scaleY));
  const bool offsets = v.runForm == SHAPE_RUN_OFFSET;
  if (rows_repeat([&list](int32_t k) { return list[k].run; }, n)) {
    if (offsets) half_rows_walked<SHAPE_RUN_OFFSET>(list, n, v, w.skipLeft, w.rightLocal);
    else half_rows_walked<SHAPE_RUN_INLINE>(list, n, v, w.skipLeft, w.rightLocal);
    return true;
  }
  if (offsets) half_rows<SHAPE_RUN_OFFSET>(list, n, v, w.skipLeft, w.rightLocal);
  else half_rows<SHAPE_RUN_INLINE>(list, n, v, w.skipLeft, w.rightLocal);
  return true;
}

bool blit_copy_three_halves_avx2(const DrawCommand& c) {
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  ScaledBox b;
  if (!blit_scaled_window(c, v, &b)) return true;
  const BlitWindow& w = g_dl.win;
  if (w.rightLocal > kThreeHalvesReach) return false;
  const int64_t iy = reciprocal(c.scaleY);
  if (v.runForm == SHAPE_RUN_OFFSET) three_halves_rows<SHAPE_RUN_OFFSET>(v, b.X, iy);
  else three_halves_rows<SHAPE_RUN_INLINE>(v, b.X, iy);
  return true;
}

SV_ISA_END

#endif
