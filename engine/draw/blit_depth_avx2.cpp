// The depth-tested copy with AVX2. Depth maps are coherent over many pixels,
// and most sprites lie wholly in front of the map or wholly behind it, so the
// walk first tells, for each band of 16 screen rows of the window (the
// command's box clipped), whether all its depth entries, none or some let the
// command through, from the least and greatest entry of the map's 16 x 16
// tiles under it (kept from frame to frame while the map stays, see
// DlistState::DepthTiles). Where every entry of a band lets the command
// through, its rows are drawn as the copy without a depth test draws them;
// where none does, mode 2 draws nothing there and mode 1 its checkerboard,
// read from no depth entry. Only the other bands are tested a step at a
// time.
//
// A sprite's rows are mostly one run each of a few dozen pixels, so what a
// row costs beyond its pixels (finding the run, clipping it, choosing the
// steps) is much of the work: a tested row of one run of 16 to 48 pixels is
// three steps at its first, middle and last 16 pixels with no loop. AVX2 has
// no 16-bit masked store: a step whose pixels all pass stores its source
// without reading the target, one whose pixels all fail in mode 2 stores
// nothing, and the others load the old target and store it back with the
// drawn lanes picked in. A span's steps that overlap (its last one ends at
// the span's end) are all made from the old target before any of them
// stores, so that they agree where they overlap and no load waits on a
// store.
#include "engine/draw/blit_depth_avx2.h"

#if defined(SV_BLIT_DEPTH_AVX2)
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "engine/draw/blit_walk.h"
#include "engine/draw/shape_image.h"
#include "engine/util/isa_target.h"

SV_ISA_BEGIN("avx2")

namespace {

// Sixteen pixels (ymm), eight (xmm) or four (the low half of an xmm) a step.
struct Y16 {
  using V = __m256i;
  static constexpr int32_t kPx = 16;
  static V load(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(uint16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static V set(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static V set32(int v) { return _mm256_set1_epi32(v); }
  static V greater(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
  static V or_(V a, V b) { return _mm256_or_si256(a, b); }
  static V and_(V a, int v) { return _mm256_and_si256(a, set(v)); }
  static V pick(V old, V now, V m) { return _mm256_blendv_epi8(old, now, m); }
  static V both(V a, V b) { return _mm256_and_si256(a, b); }
  static bool full(V m) { return _mm256_movemask_epi8(m) == -1; }
  static bool empty(V m) { return _mm256_testz_si256(m, m) != 0; }
  static V mulhi(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  static V add(V a, V b) { return _mm256_add_epi16(a, b); }
  template <int K>
  static V up(V a) { return _mm256_slli_epi16(a, K); }
  template <int K>
  static V down(V a) { return _mm256_srli_epi16(a, K); }
};
template <int32_t Px>
struct X {
  using V = __m128i;
  static constexpr int32_t kPx = Px;
  static V load(const uint16_t* p) {
    if constexpr (Px == 8) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    else return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
  static void store(uint16_t* p, V v) {
    if constexpr (Px == 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    else _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  }
  static V set(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static V set32(int v) { return _mm_set1_epi32(v); }
  static V greater(V a, V b) { return _mm_cmpgt_epi16(a, b); }
  static V or_(V a, V b) { return _mm_or_si128(a, b); }
  static V and_(V a, int v) { return _mm_and_si128(a, set(v)); }
  static V pick(V old, V now, V m) { return _mm_blendv_epi8(old, now, m); }
  static V both(V a, V b) { return _mm_and_si128(a, b); }
  static constexpr int kBits = Px == 8 ? 0xFFFF : 0xFF;
  static bool full(V m) { return (_mm_movemask_epi8(m) & kBits) == kBits; }
  static bool empty(V m) { return (_mm_movemask_epi8(m) & kBits) == 0; }
  static V mulhi(V a, V b) { return _mm_mulhi_epu16(a, b); }
  static V add(V a, V b) { return _mm_add_epi16(a, b); }
  template <int K>
  static V up(V a) { return _mm_slli_epi16(a, K); }
  template <int K>
  static V down(V a) { return _mm_srli_epi16(a, K); }
};

// The shade of every lane, as the span routines compute it (shade_vec in
// blit_lanes.inc): one high-half product per channel part.
template <class L, bool F565>
inline typename L::V shade(typename L::V p, typename L::V m) {
  const auto b = L::mulhi(L::and_(L::template up<1>(p), 62), m);
  const auto gLo = L::mulhi(L::and_(L::template down<4>(p), 14), m);
  if constexpr (F565) {
    const auto gHi = L::mulhi(L::and_(L::template down<4>(p), 0x70), m);
    const auto r = L::mulhi(L::and_(L::template down<10>(p), 0x3E), m);
    return L::add(L::add(b, L::template up<5>(L::add(gLo, gHi))), L::template up<11>(r));
  } else {
    const auto gHi = L::mulhi(L::and_(L::template down<4>(p), 0x30), m);
    const auto r = L::mulhi(L::and_(L::template down<9>(p), 0x3E), m);
    return L::add(L::add(b, L::template up<5>(L::add(gLo, gHi))), L::template up<10>(r));
  }
}

// The source pixels at p, shaded where the command is.
template <class L, int Shade>
__attribute__((always_inline)) inline typename L::V colour(const uint16_t* p, typename L::V factor) {
  typename L::V px = L::load(p);
  if constexpr (Shade != 0) px = shade<L, Shade == 1>(px, factor);
  return px;
}

// The command's values at one step width: its depth value, its shade factor
// and the lanes mode 1 draws behind the map, chk[(odd + at) & 1] for the step
// at of a span whose first column has parity odd (see fixed below).
template <class L>
struct Lanes {
  typename L::V front, factor;
  typename L::V chk[2];
  Lanes(int16_t value, uint16_t f)
      : front(L::set(value)), factor(L::set(f)), chk{L::set32(0xFFFF), L::set32(static_cast<int>(0xFFFF0000u))} {}
};

// What every span of a command shares.
struct Shared {
  Lanes<Y16> k16;
  Lanes<X<8>> k8;
  Lanes<X<4>> k4;
  int16_t value;
  const uint16_t* pixelBase;
  int32_t lo, hi;  // the window's columns as the runs store them
  Shared(int16_t v, uint16_t f, const uint16_t* pb, int32_t l, int32_t h)
      : k16(v, f), k8(v, f), k4(v, f), value(v), pixelBase(pb), lo(l), hi(h) {}
};

// One source pixel, shaded where the command is.
template <int Shade>
inline uint16_t colour_one(uint16_t px, const Shared& c) {
  if constexpr (Shade == 0) {
    return px;
  } else {
    const __m128i one = shade<X<4>, Shade == 1>(_mm_set1_epi16(static_cast<short>(px)), c.k4.factor);
    return static_cast<uint16_t>(_mm_cvtsi128_si32(one));
  }
}

// How a span's pixels are chosen: by the depth test alone (mode 2), by it or
// the checkerboard (mode 1), or by the checkerboard alone where mode 1 finds
// every pixel behind the map.
enum Test { kMode2, kMode1, kHidden };

// A span's pixels are out[0 ..], their depth entries map[0 ..] and their
// source src[0 ..]; odd is 0 where mode 1 draws its first pixel behind the
// map ((X + Y) & 1 == parity there), else 1.
//
// K steps of L::kPx pixels at offsets at[] of a span, all made from the old
// target before any of them stores, so that they may overlap.
template <class L, int M, int Shade, int K>
__attribute__((always_inline)) inline void fixed(uint16_t* out, const uint16_t* map, const uint16_t* src, int32_t odd,
                                                 const int32_t (&at)[K], const Lanes<L>& k) {
  typename L::V d[K];
#pragma GCC unroll 4
  for (int j = 0; j < K; ++j) {
    if constexpr (M == kHidden) {
      d[j] = k.chk[(odd + at[j]) & 1];
    } else {
      d[j] = L::greater(L::load(map + at[j]), k.front);
      if constexpr (M == kMode1) d[j] = L::or_(d[j], k.chk[(odd + at[j]) & 1]);
    }
  }
  if constexpr (M != kHidden) {
    typename L::V all = d[0];
#pragma GCC unroll 4
    for (int j = 1; j < K; ++j) all = L::both(all, d[j]);
    if (__builtin_expect(L::full(all), 1)) {
#pragma GCC unroll 4
      for (int j = 0; j < K; ++j) L::store(out + at[j], colour<L, Shade>(src + at[j], k.factor));
      return;
    }
  }
  if constexpr (M == kMode2) {
    typename L::V any = d[0];
#pragma GCC unroll 4
    for (int j = 1; j < K; ++j) any = L::or_(any, d[j]);
    if (L::empty(any)) return;
  }
  typename L::V r[K];
#pragma GCC unroll 4
  for (int j = 0; j < K; ++j) r[j] = L::pick(L::load(out + at[j]), colour<L, Shade>(src + at[j], k.factor), d[j]);
#pragma GCC unroll 4
  for (int j = 0; j < K; ++j) L::store(out + at[j], r[j]);
}

// A span of n > 48 pixels.
template <int M, int Shade>
void long_span(uint16_t* out, const uint16_t* map, const uint16_t* src, int32_t n, int32_t odd, const Lanes<Y16>& k) {
  using L = Y16;
  constexpr int32_t W = L::kPx;
  const int32_t last = n - W;
  auto drawn = [&](int32_t at) {
    if constexpr (M == kHidden) return k.chk[(odd + at) & 1];
    typename L::V d = L::greater(L::load(map + at), k.front);
    if constexpr (M == kMode1) d = L::or_(d, k.chk[(odd + at) & 1]);
    return d;
  };
  if constexpr (M != kHidden) {
    typename L::V all = drawn(last), any = all;
    for (int32_t i = 0; i < last; i += W) {
      const typename L::V d = drawn(i);
      all = L::both(all, d);
      any = L::or_(any, d);
    }
    if (L::full(all)) {
      for (int32_t i = 0; i < last; i += W) L::store(out + i, colour<L, Shade>(src + i, k.factor));
      L::store(out + last, colour<L, Shade>(src + last, k.factor));
      return;
    }
    if (M == kMode2 && L::empty(any)) return;
  }
  const typename L::V tail = L::pick(L::load(out + last), colour<L, Shade>(src + last, k.factor), drawn(last));
  for (int32_t i = 0; i < last; i += W)
    L::store(out + i, L::pick(L::load(out + i), colour<L, Shade>(src + i, k.factor), drawn(i)));
  L::store(out + last, tail);
}

// A span of any length n >= 1.
template <int M, int Shade>
void any_span(uint16_t* out, const uint16_t* map, const uint16_t* src, int32_t n, int32_t odd, const Shared& c) {
  if (n >= 16 && n <= 48) {
    const int32_t last = n - 16;
    const int32_t at[3] = {0, std::min(last, 16), last};
    fixed<Y16, M, Shade, 3>(out, map, src, odd, at, c.k16);
  } else if (n > 48) {
    long_span<M, Shade>(out, map, src, n, odd, c.k16);
  } else if (n >= 8) {
    const int32_t at[2] = {0, n - 8};
    fixed<X<8>, M, Shade, 2>(out, map, src, odd, at, c.k8);
  } else if (n >= 4) {
    const int32_t at[2] = {0, n - 4};
    fixed<X<4>, M, Shade, 2>(out, map, src, odd, at, c.k4);
  } else {
    for (int32_t i = 0; i < n; ++i) {
      const bool drawn = (M != kHidden && c.value < static_cast<int16_t>(map[i])) || (M != kMode2 && ((odd + i) & 1) == 0);
      if (!drawn) continue;
      out[i] = colour_one<Shade>(src[i], c);
    }
  }
}

// Every run of a row, as it comes: rows whose first run does not fit the
// common case of the row loop.
template <uint32_t Form, int M, int Shade>
__attribute__((noinline)) void any_row(uint16_t* row, const uint16_t* drow, const uint8_t* p, int32_t odd0,
                                       const Shared& c) {
  for (; ShapeView::count(p) != 0; p = ShapeView::next_in<Form>(p)) {
    const int32_t x = ShapeView::x(p);
    const int32_t from = std::max(x, c.lo), to = std::min(x + ShapeView::count(p), c.hi);
    if (from >= to) continue;
    const uint16_t* src;
    if constexpr (Form == SHAPE_RUN_OFFSET) src = c.pixelBase + shape_ld32(p + 4) + (from - x);
    else src = reinterpret_cast<const uint16_t*>(p + 4) + (from - x);
    any_span<M, Shade>(row + from, drow + from, src, to - from, (odd0 + from) & 1, c);
  }
}

// Rows top .. bottom - 1 of a shape where some of the depth entries let it
// through and some do not, each run tested a step at a time; or, with
// kHidden, the checkerboard of rows wholly behind the map.
template <uint32_t Form, int M, int Shade>
void tested_rows(const ShapeView& v, int32_t bx, int32_t by, int32_t top, int32_t bottom, const uint16_t* const* rows,
                 const Shared& c, int32_t parity) {
  const int32_t origin = bx - v.boxX;  // target column of stored column 0
  const int32_t lo = c.lo, hi = c.hi;
  const intptr_t pitch = g_dl.rowOffset[1] - g_dl.rowOffset[0];
  uint8_t* line = g_dl.target + g_dl.rowOffset[top] + 2 * intptr_t{origin};
  const uint8_t* const base = v.base;
  const uint8_t* const table = base + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(top - by);
  const uint16_t* const* z = rows + top;
  const int32_t count = bottom - top;
  for (int32_t i = 0; i < count; ++i, line += pitch) {
    const uint8_t* const p = base + shape_ld32(table + 4 * static_cast<size_t>(i));
    uint16_t* const row = reinterpret_cast<uint16_t*>(line);
    const uint16_t* const drow = z[i] + origin;
    const int32_t odd = (origin + top + i - parity) & 1;
    if (ShapeView::count(p) == 0) continue;
    const int32_t x = ShapeView::x(p);
    const int32_t from = std::max(x, lo), to = std::min(x + ShapeView::count(p), hi);
    const int32_t n = to - from;
    // The common row: one run, 16 pixels or more of it inside the window.
    if (__builtin_expect(n < 16 || ShapeView::count(ShapeView::next_in<Form>(p)) != 0, 0)) {
      any_row<Form, M, Shade>(row, drow, p, odd, c);
      continue;
    }
    const uint16_t* src;
    if constexpr (Form == SHAPE_RUN_OFFSET) src = c.pixelBase + shape_ld32(p + 4) + (from - x);
    else src = reinterpret_cast<const uint16_t*>(p + 4) + (from - x);
    const int32_t odd1 = M != kMode2 ? (odd + from) & 1 : 0;
    if (__builtin_expect(n > 48, 0)) {
      long_span<M, Shade>(row + from, drow + from, src, n, odd1, c.k16);
      continue;
    }
    const int32_t last = n - 16;
    const int32_t at[3] = {0, std::min(last, 16), last};
    fixed<Y16, M, Shade, 3>(row + from, drow + from, src, odd1, at, c.k16);
  }
}

// Whether the depth entries of each band of the window all lie behind value
// (kNone), all in front (kAll) or some of each (kSome), every entry of the
// window's box, drawn or not, so that the rows need no run found. A band is
// the window's part of screen rows 16 k .. 16 k + 15, as the depth tiles'
// are.
enum Cover { kNone, kSome, kAll };
using Tiles = DlistState::DepthTiles;
constexpr int32_t kBand = Tiles::kSide;
constexpr int32_t kBands = Tiles::kRows;
// The window's bands: its rows' bands from the first to the last.
int32_t band_count(const BlitWindow& w) { return (w.bottom - 1) / kBand - w.top / kBand + 1; }

// The least and the greatest of the sixteen lanes of lo and of hi.
inline int16_t least_of(__m256i lo) {
  __m128i l = _mm_min_epi16(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1));
  l = _mm_min_epi16(l, _mm_shuffle_epi32(l, 0x4E));
  l = _mm_min_epi16(l, _mm_shuffle_epi32(l, 0xB1));
  return static_cast<int16_t>(_mm_cvtsi128_si32(_mm_min_epi16(l, _mm_srli_epi32(l, 16))));
}
inline int16_t greatest_of(__m256i hi) {
  __m128i h = _mm_max_epi16(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
  h = _mm_max_epi16(h, _mm_shuffle_epi32(h, 0x4E));
  h = _mm_max_epi16(h, _mm_shuffle_epi32(h, 0xB1));
  return static_cast<int16_t>(_mm_cvtsi128_si32(_mm_max_epi16(h, _mm_srli_epi32(h, 16))));
}
// The least and greatest entry of every tile of band b not yet known, four
// tiles (two cache lines of each row, where the rows start on lines) at a
// time. The whole band at once, not the tiles of one window: the windows of a
// frame's sprites cover most of every band anyway, and a read across the
// band keeps more lines in flight than one of a few tiles (when the view
// scrolls, every frame reads the map again).
__attribute__((noinline)) void read_band(Tiles& t, int32_t b) {
  for (int32_t j0 = 0; j0 < Tiles::kColumns; j0 += 4) {
    if (t.known[b][j0] && t.known[b][j0 + 2]) continue;
    __m256i lo[4], hi[4];
    for (int k = 0; k < 4; ++k) lo[k] = _mm256_set1_epi16(INT16_MAX), hi[k] = _mm256_set1_epi16(INT16_MIN);
    for (int32_t y = b * kBand; y < (b + 1) * kBand; ++y) {
      const uint16_t* const z = t.table[y] + Tiles::kSide * j0;
      for (int k = 0; k < 4; ++k) {
        const __m256i v = Y16::load(z + Tiles::kSide * k);
        lo[k] = _mm256_min_epi16(lo[k], v);
        hi[k] = _mm256_max_epi16(hi[k], v);
      }
    }
    for (int k = 0; k < 4; ++k) {
      t.least[b][j0 + k] = least_of(lo[k]);
      t.greatest[b][j0 + k] = greatest_of(hi[k]);
      t.known[b][j0 + k] = 1;
    }
  }
}

// From the tiles under the window: they hold its columns and more, so a band
// they find wholly in front or wholly behind is so, and one they do not is
// tested a pixel at a time. Other depth rows (the stencil's stamps, made
// afresh for every stencilled command) are tested throughout.
void scan(const uint16_t* const* rows, int16_t value, Cover* band) {
  const BlitWindow& w = g_dl.win;
  Tiles& t = g_dl.depthTiles;
  if (rows != t.table) {
    std::fill(band, band + band_count(w), kSome);
    return;
  }
  if (t.checked != g_dl.renders) dl_check_depth_tiles();
  // The window lies on the screen: no coordinate is negative.
  const uint32_t j0 = static_cast<uint32_t>(w.left) / Tiles::kSide, j1 = static_cast<uint32_t>(w.right - 1) / Tiles::kSide;
  const uint32_t b0 = static_cast<uint32_t>(w.top) / kBand, b1 = static_cast<uint32_t>(w.bottom - 1) / kBand;
  const __m128i v = _mm_set1_epi16(value);
  // Eight tiles at a time: their bits in a byte mask (known) and in a word
  // mask (the depths).
  auto unknown = [&](uint32_t b, uint32_t j, uint32_t tiles) {
    const __m128i k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&t.known[b][j]));
    return (static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(k, _mm_setzero_si128()))) & tiles) != 0;
  };
  auto over = [&](const int16_t* p, uint32_t lanes) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi16(d, v))) & lanes;
  };
  if (j1 - j0 < 8) {  // the common window: at most 128 columns
    const uint32_t n = j1 - j0 + 1, tiles = (1u << n) - 1, lanes = (1u << (2 * n)) - 1;
    for (uint32_t b = b0; b <= b1; ++b, ++band) {
      if (__builtin_expect(unknown(b, j0, tiles), 0)) read_band(t, static_cast<int32_t>(b));
      *band = over(&t.least[b][j0], lanes) == lanes ? kAll : over(&t.greatest[b][j0], lanes) != 0 ? kSome : kNone;
    }
    return;
  }
  for (uint32_t b = b0; b <= b1; ++b, ++band) {
    bool all = true, any = false;
    for (uint32_t j = j0; j <= j1; j += 8) {
      const uint32_t n = std::min(8u, j1 - j + 1), tiles = (1u << n) - 1, lanes = (1u << (2 * n)) - 1;
      if (__builtin_expect(unknown(b, j, tiles), 0)) read_band(t, static_cast<int32_t>(b));
      all &= over(&t.least[b][j], lanes) == lanes;
      any |= over(&t.greatest[b][j], lanes) != 0;
    }
    *band = all ? kAll : any ? kSome : kNone;
  }
}

// n >= 1 pixels from src to out, shaded or not, every pixel drawn: 16 to
// 32 pixels in two steps that overlap in the middle, up to 48 in three,
// beyond that 16 at a time and the last step ending with the span; two steps
// of a narrower width below 16.
template <int Shade>
__attribute__((always_inline)) inline void copy_span(uint16_t* out, const uint16_t* src, int32_t n, const Shared& c) {
  if (n >= 16) {
    if (n > 32) {
      int32_t i = 16;
      if (n > 48) {
        for (; i + 32 < n; i += 16) Y16::store(out + i, colour<Y16, Shade>(src + i, c.k16.factor));
      }
      Y16::store(out + i, colour<Y16, Shade>(src + i, c.k16.factor));
    }
    Y16::store(out, colour<Y16, Shade>(src, c.k16.factor));
    Y16::store(out + n - 16, colour<Y16, Shade>(src + n - 16, c.k16.factor));
  } else if (n >= 8) {
    X<8>::store(out, colour<X<8>, Shade>(src, c.k8.factor));
    X<8>::store(out + n - 8, colour<X<8>, Shade>(src + n - 8, c.k8.factor));
  } else if (n >= 4) {
    X<4>::store(out, colour<X<4>, Shade>(src, c.k4.factor));
    X<4>::store(out + n - 4, colour<X<4>, Shade>(src + n - 4, c.k4.factor));
  } else {
    for (int32_t i = 0; i < n; ++i) out[i] = colour_one<Shade>(src[i], c);
  }
}

// Rows top .. bottom - 1 of a shape where every depth entry lets it through,
// as the copy without a depth test draws them; Clip where the window cuts
// the box's sides.
template <uint32_t Form, int Shade, bool Clip>
void copy_rows(const ShapeView& v, int32_t bx, int32_t by, int32_t top, int32_t bottom, const Shared& c) {
  const int32_t origin = bx - v.boxX;
  const int32_t lo = c.lo, hi = c.hi;
  const intptr_t pitch = g_dl.rowOffset[1] - g_dl.rowOffset[0];
  uint8_t* line = g_dl.target + g_dl.rowOffset[top] + 2 * intptr_t{origin};
  const uint8_t* const base = v.base;  // a local: the stores could otherwise change it for all the compiler knows
  const uint8_t* const table = base + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(top - by);
  const int32_t count = bottom - top;
  for (int32_t i = 0; i < count; ++i, line += pitch) {
    uint16_t* const row = reinterpret_cast<uint16_t*>(line);
    for (const uint8_t* p = base + shape_ld32(table + 4 * static_cast<size_t>(i)); ShapeView::count(p) != 0;
         p = ShapeView::next_in<Form>(p)) {
      const int32_t x = ShapeView::x(p);
      int32_t from = x, to = x + ShapeView::count(p);
      if constexpr (Clip) {
        from = std::max(from, lo);
        to = std::min(to, hi);
        if (from >= to) continue;
      }
      const uint16_t* src;
      if constexpr (Form == SHAPE_RUN_OFFSET) src = c.pixelBase + shape_ld32(p + 4) + (from - x);
      else src = reinterpret_cast<const uint16_t*>(p + 4) + (from - x);
      copy_span<Shade>(row + from, src, to - from, c);
    }
  }
}

// Each band of rows as its depth entries let it be drawn, a run of bands
// alike at a time.
template <bool Mode1, int Shade>
void depth_form(const ShapeView& v, int32_t bx, int32_t by, const uint16_t* const* rows, int16_t value, int parity,
                uint16_t factor) {
  const BlitWindow& w = g_dl.win;
  const Shared c(value, factor, v.pixelBase, w.skipLeft + v.boxX, w.rightLocal + v.boxX);
  const bool offsets = v.runForm == SHAPE_RUN_OFFSET;
  const bool clip = w.skipLeft > 0 || w.rightLocal < v.width;
  Cover band[kBands];
  scan(rows, value, band);
  const int32_t count = band_count(w), first = w.top / kBand;
  for (int32_t b = 0; b < count;) {
    int32_t e = b + 1;
    while (e < count && band[e] == band[b]) ++e;
    const int32_t top = std::max(w.top, kBand * (first + b)), bottom = std::min(kBand * (first + e), w.bottom);
    switch (band[b]) {
      case kAll:
        if (offsets) {
          if (clip) copy_rows<SHAPE_RUN_OFFSET, Shade, true>(v, bx, by, top, bottom, c);
          else copy_rows<SHAPE_RUN_OFFSET, Shade, false>(v, bx, by, top, bottom, c);
        } else {
          if (clip) copy_rows<SHAPE_RUN_INLINE, Shade, true>(v, bx, by, top, bottom, c);
          else copy_rows<SHAPE_RUN_INLINE, Shade, false>(v, bx, by, top, bottom, c);
        }
        break;
      case kNone:
        if constexpr (Mode1) {
          if (offsets) tested_rows<SHAPE_RUN_OFFSET, kHidden, Shade>(v, bx, by, top, bottom, rows, c, parity);
          else tested_rows<SHAPE_RUN_INLINE, kHidden, Shade>(v, bx, by, top, bottom, rows, c, parity);
        }
        break;
      case kSome:
        if (offsets) tested_rows<SHAPE_RUN_OFFSET, Mode1 ? kMode1 : kMode2, Shade>(v, bx, by, top, bottom, rows, c, parity);
        else tested_rows<SHAPE_RUN_INLINE, Mode1 ? kMode1 : kMode2, Shade>(v, bx, by, top, bottom, rows, c, parity);
        break;
    }
    b = e;
  }
}

}  // namespace

void blit_depth_copy_avx2(const DrawCommand& c, const uint16_t* const* depthRows, int16_t value, bool mode1,
                          int parity, int shade, uint16_t shadeFactor) {
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  const int64_t bx64 = int64_t{c.x} + v.boxX, by64 = int64_t{c.y} + v.boxY;
  if (!blitwalk::near(bx64) || !blitwalk::near(by64)) return;
  const int32_t bx = static_cast<int32_t>(bx64), by = static_cast<int32_t>(by64);
  if (!blit_clip_box(bx, by, bx + v.width, by + v.height)) return;
  if (mode1) {
    if (shade == 0) depth_form<true, 0>(v, bx, by, depthRows, value, parity, shadeFactor);
    else if (shade == 1) depth_form<true, 1>(v, bx, by, depthRows, value, parity, shadeFactor);
    else depth_form<true, 2>(v, bx, by, depthRows, value, parity, shadeFactor);
  } else {
    if (shade == 0) depth_form<false, 0>(v, bx, by, depthRows, value, parity, shadeFactor);
    else if (shade == 1) depth_form<false, 1>(v, bx, by, depthRows, value, parity, shadeFactor);
    else depth_form<false, 2>(v, bx, by, depthRows, value, parity, shadeFactor);
  }
}

SV_ISA_END

#endif
