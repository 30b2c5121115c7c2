// The plain copy's AVX2 walks. A sprite's rows are mostly one run each of a
// few dozen pixels, so what a row costs beyond its moves (finding the run,
// clipping it, choosing the moves) is most of the work; these walks keep
// that to a few instructions a row.
#include "engine/draw/blit_copy.h"

#if defined(SV_BLIT_COPY_AVX2)
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "engine/draw/blit_walk.h"
#include "engine/draw/shape_image.h"
#include "engine/util/isa_target.h"

SV_ISA_BEGIN("avx2")

namespace {

inline __m256i ld256(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void st256(uint16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m128i ld128(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void st128(uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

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

// The listed rows' runs, clipped to the box's columns lo .. hi - 1.
template <uint32_t Form>
void copy_rows(const RowStart* list, int32_t n, const uint16_t* pixelBase, int32_t lo, int32_t hi) {
  for (const RowStart* r = list; r != list + n; ++r) {
    uint16_t* const row = r->row;
    for (const uint8_t* p = r->run; ShapeView::count(p) != 0; p = ShapeView::next_in<Form>(p)) {
      const int32_t x = ShapeView::x(p);
      const int32_t from = std::max(x, lo), to = std::min(x + ShapeView::count(p), hi);
      if (from >= to) continue;
      const uint16_t* src;
      if constexpr (Form == SHAPE_RUN_OFFSET) src = pixelBase + shape_ld32(p + 4);
      else src = reinterpret_cast<const uint16_t*>(p + 4);
      copy_px(row + from, src + (from - x), to - from);
    }
  }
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

// The listed rows' runs at half the width.
template <uint32_t Form>
void half_rows(const RowStart* list, int32_t n, const ShapeView& v, int32_t lo, int32_t hi) {
  const uint16_t* const pixelBase = v.pixelBase;
  const int32_t boxX = v.boxX;
  HalfSpan h;
  for (const RowStart* r = list; r != list + n; ++r) {
    uint16_t* const row = r->row;
    for (const uint8_t* p = r->run; ShapeView::count(p) != 0; p = ShapeView::next_in<Form>(p)) {
      const uint32_t key = shape_ld32(p);  // a row's end may be its image's last two bytes: read after the count
      if (key != h.key) h = half_span_of(key, boxX, lo, hi);
      if (h.n <= 0) continue;
      const uint16_t* src;
      if constexpr (Form == SHAPE_RUN_OFFSET) src = pixelBase + shape_ld32(p + 4);
      else src = reinterpret_cast<const uint16_t*>(p + 4);
      half_px(row + h.from, src + h.at, h.n);
    }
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

// Where a span's steps go: its row and, for a source row that the target
// row below repeats, that row too (pitch bytes on), from the same register.
template <bool Twice>
struct Dst {
  uint16_t* row;
  intptr_t pitch;
  __attribute__((always_inline)) void put(int32_t d, __m256i v) const {
    st256(row + d, v);
    if constexpr (Twice) st256(reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(row + d) + pitch), v);
  }
  // Three steps from d on: into the row first, then into the one below
  // (stores that keep to one row for three steps measured faster than
  // stores that take turns between the rows).
  __attribute__((always_inline)) void put3(int32_t d, __m256i a, __m256i b, __m256i c) const {
    st256(row + d, a);
    st256(row + d + 16, b);
    st256(row + d + 32, c);
    if constexpr (Twice) {
      uint16_t* const below = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(row + d) + pitch);
      st256(below, a);
      st256(below + 16, b);
      st256(below + 32, c);
    }
  }
  __attribute__((always_inline)) void put1(int32_t d, uint16_t v) const {
    row[d] = v;
    if constexpr (Twice) *reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(row + d) + pitch) = v;
  }
};

// One step of columns d .. d + 15 from the eight pixels at s and the eight
// at s + second.
__attribute__((always_inline)) inline __m256i three_halves_pixels(const uint16_t* s, int32_t second, __m256i pick) {
  return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(ld128(s)), ld128(s + second), 1), pick);
}
template <bool Twice>
__attribute__((always_inline)) inline void three_halves_step(const Dst<Twice>& out, int32_t d, const uint16_t* s,
                                                             int32_t second, __m256i pick) {
  out.put(d, three_halves_pixels(s, second, pick));
}

// A step from column d is whole inside a run whose columns run to d1 when
// d + 20 <= d1: its second load ends 7 pixels after m(d + 8), no later than
// m(d + 19).
constexpr int32_t kWholeStep = 20;

// m(d) - start and r for column d >= 1.
struct Col {
  int32_t at;
  uint32_t r;
};
__attribute__((always_inline)) inline Col three_halves_at(int32_t d, int32_t start) {
  const uint32_t t = 2 * static_cast<uint32_t>(d) - 1, m = t / 3;
  return Col{static_cast<int32_t>(m) - start, t - 3 * m};
}

// A run's span as steps: made for a run's geometry (its stored column and
// pixel count) and kept for the runs after it that have the same, as the
// rows of a sprite's straight sides do; the steps' sources count from the
// run's first pixel. A span of 20 columns or more (from a run of 8 pixels
// or more) goes from its first column in steps of fixed picks, in threes of
// 48 columns (32 pixels) and then singly while whole; its last columns in
// steps that end with the span, over columns done, their second loads moved
// back with the run's end where they would pass it. Spans of 16 to 19
// columns are two such steps, shorter ones (and runs under 8 pixels) are
// drawn column by column.
struct ThreeHalvesPlan {
  enum Kind { kNone, kSteps, kColumns };
  struct Step {
    int32_t d, at, second;  // columns d .. d + 15 from the pixels at and at + second
    const uint8_t* pick;
  };
  int32_t x = 0, count = -1;  // the geometry it was made for (no run has this one)
  Kind kind = kNone;
  bool zero = false;  // column 0 first, alone
  int32_t start = 0;  // the run's first source column
  int32_t d0 = 0, d1 = 0;  // the span's columns after the origin (after column 0)
  uint32_t r = 0;  // of d0: the fixed steps' picks follow from it
  int32_t at = 0, triples = 0, singles = 0;  // the fixed steps from d0 (pixel at)
  int32_t ends = 0;  // then these
  Step end[2] = {};

  void end_step(int32_t e) {  // e >= 1
    const Col c = three_halves_at(e, start);
    const int32_t b = c.at + kThreeHalves.second[c.r], b0 = std::min(b, count - 8);
    end[ends++] = Step{e, c.at, b0 - c.at, kThreeHalves.pick[c.r][b - b0]};
  }

  // A run from source column start to end covers the columns from the first
  // whose source column reaches start, ceil((3 start + 1) / 2) (0 for start
  // 0), to floor(1.5 end) after the origin, as the general walk's table and
  // run end give them; lo .. hi - 1 are the window's.
  void make(int32_t runX, int32_t runCount, int32_t boxX, int32_t lo, int32_t hi) {
    x = runX;
    count = runCount;
    start = runX - boxX;
    int32_t d = std::max(start <= 0 ? 0 : (3 * start + 2) >> 1, lo);
    d1 = std::min((3 * (start + count)) >> 1, hi);
    zero = false;
    kind = kNone;
    triples = singles = ends = 0;
    if (d >= d1) return;
    if (d == 0) {
      zero = true;
      d = 1;
    }
    d0 = d;
    kind = kSteps;
    if (d1 - d < kWholeStep || count < 8) {
      if (d1 - d < 16 || count < 8) {
        kind = kColumns;
        return;
      }
      end_step(d);
      end_step(d1 - 16);
      return;
    }
    const Col c = three_halves_at(d, start);
    r = c.r;
    at = c.at;
    triples = (d1 - d - 32 - kWholeStep) / 48 + 1;  // the first three are whole: 52 columns at least
    if (d + 32 + kWholeStep > d1) triples = 0;
    d += 48 * triples;
    for (; singles < 2 && d + kWholeStep <= d1; ++singles) d += 16;
    if (d1 - d > 16) {
      end_step(d);
      d += 16;
    }
    if (d < d1) end_step(d1 - 16);
  }
};

// The fixed picks, by r.
struct GridPicks {
  __m256i k[3];
};

// Column by column.
template <bool Twice>
__attribute__((noinline)) void three_halves_columns(const Dst<Twice>& out, const uint16_t* px,
                                                    const ThreeHalvesPlan& p) {
  for (int32_t d = p.d0; d < p.d1; ++d) out.put1(d, px[three_halves_at(d, p.start).at]);
}

// The fixed steps of plan p from a first column of r = R: the r of the
// steps run R, R + 2, R + 1 (mod 3).
template <uint32_t R, bool Twice>
__attribute__((always_inline)) inline void three_halves_fixed(const Dst<Twice>& out, const uint16_t* px,
                                                              const ThreeHalvesPlan& p, const GridPicks& g) {
  constexpr uint32_t r1 = (R + 2) % 3, r2 = (R + 1) % 3;
  constexpr int32_t s0 = kThreeHalves.second[R], s1 = kThreeHalves.second[r1], s2 = kThreeHalves.second[r2];
  constexpr int32_t a1 = kThreeHalves.advance[R], a2 = a1 + kThreeHalves.advance[r1];
  int32_t d = p.d0;
  const uint16_t* s = px + p.at;
  for (int32_t t = p.triples; t > 0; --t, d += 48, s += 32)
    out.put3(d, three_halves_pixels(s, s0, g.k[R]), three_halves_pixels(s + a1, s1, g.k[r1]),
             three_halves_pixels(s + a2, s2, g.k[r2]));
  if (p.singles > 0) {
    three_halves_step(out, d, s, s0, g.k[R]);
    if (p.singles > 1) three_halves_step(out, d + 16, s + a1, s1, g.k[r1]);
  }
}

// The span of plan p into out (the origin's column of a target row) from
// the run's pixels px.
template <bool Twice>
__attribute__((always_inline)) inline void three_halves_draw(const Dst<Twice>& out, const uint16_t* px,
                                                             const ThreeHalvesPlan& p, const GridPicks& g) {
  if (p.zero) out.put1(0, px[0 - p.start]);
  if (p.kind != ThreeHalvesPlan::kSteps) {
    if (p.kind == ThreeHalvesPlan::kColumns) three_halves_columns(out, px, p);
    return;
  }
  switch (p.r) {
    case 0: three_halves_fixed<0>(out, px, p, g); break;
    case 1: three_halves_fixed<1>(out, px, p, g); break;
    default: three_halves_fixed<2>(out, px, p, g); break;
  }
  for (const ThreeHalvesPlan::Step* k = p.end; k != p.end + p.ends; ++k)
    three_halves_step(out, k->d, px + k->at, k->second, _mm256_load_si256(reinterpret_cast<const __m256i*>(k->pick)));
}

// What the plans are made from besides the run (kept in memory, so that the
// row loop has its registers for itself).
struct PlanFrame {
  int32_t boxX, lo, hi;
};
__attribute__((noinline)) void three_halves_make(ThreeHalvesPlan& p, int32_t x, int32_t count, const PlanFrame& f) {
  p.make(x, count, f.boxX, f.lo, f.hi);
}

template <uint32_t Form>
void three_halves_rows(const ShapeView& v, int64_t X, int64_t iy) {
  const BlitWindow w = g_dl.win;
  const intptr_t pitch = g_dl.rowOffset[1] - g_dl.rowOffset[0];  // the rows are evenly spaced
  uint8_t* row = g_dl.target + g_dl.rowOffset[w.top] + 2 * X;
  const uint8_t* const base = v.base;
  const uint16_t* const pixelBase = v.pixelBase;
  const PlanFrame frame{v.boxX, w.skipLeft, w.rightLocal};
  const uint32_t step = static_cast<uint32_t>(iy), height = static_cast<uint32_t>(v.height);
  uint32_t acc = static_cast<uint32_t>(iy * w.topLocal);
  const GridPicks g{{three_halves_pick(0, 0), three_halves_pick(1, 0), three_halves_pick(2, 0)}};
  ThreeHalvesPlan plan;
  for (int32_t left = w.bottom - w.top; left > 0; --left, row += pitch, acc += step) {
    const uint32_t srow = static_cast<uint32_t>(static_cast<int32_t>(acc) >> 16);
    if (srow >= height) continue;  // negative rows too
    const bool twice = left > 1 && static_cast<int32_t>(acc + step) >> 16 == static_cast<int32_t>(srow);
    uint16_t* const out = reinterpret_cast<uint16_t*>(row);
    for (const uint8_t* p = base + shape_ld32(base + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(srow));
         ShapeView::count(p) != 0; p = ShapeView::next_in<Form>(p)) {
      const int32_t x = ShapeView::x(p), count = ShapeView::count(p);
      if (x != plan.x || count != plan.count) three_halves_make(plan, x, count, frame);
      if (plan.kind == ThreeHalvesPlan::kNone) continue;
      const uint16_t* src;
      if constexpr (Form == SHAPE_RUN_OFFSET) src = pixelBase + shape_ld32(p + 4);
      else src = reinterpret_cast<const uint16_t*>(p + 4);
      if (twice) three_halves_draw(Dst<true>{out, pitch}, src, plan, g);
      else three_halves_draw(Dst<false>{out, pitch}, src, plan, g);
    }
    if (twice) {  // the row below is drawn
      --left;
      row += pitch;
      acc += step;
    }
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
  RowStart list[DL_SCREEN_H];
  const int32_t n = list_rows(list, v, bx, top, bottom, by);
  const int32_t lo = left - bx + v.boxX, hi = right - bx + v.boxX;  // as the runs store their columns
  if (v.runForm == SHAPE_RUN_OFFSET) copy_rows<SHAPE_RUN_OFFSET>(list, n, v.pixelBase, lo, hi);
  else copy_rows<SHAPE_RUN_INLINE>(list, n, nullptr, lo, hi);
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
  if (v.runForm == SHAPE_RUN_OFFSET) half_rows<SHAPE_RUN_OFFSET>(list, n, v, w.skipLeft, w.rightLocal);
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
