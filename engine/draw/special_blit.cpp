#include "engine/draw/special_blit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "engine/draw/blit_walk.h"
#include "engine/draw/dlist_internal.h"
#include "engine/util/isa_target.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

int32_t fixed_of(double v) {
  const double f = v * 65536.0;
  if (!(f < 2147483647.0)) return 0x7FFFFFFF;
  if (!(f > -2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(f);  // truncates toward zero
}

double radians(int32_t angle) { return static_cast<double>(angle & 255) * kPi / 128.0; }

// Depth test of the written pixels: visible where the command's value is
// below the map's; mode 1 also draws hidden pixels whose X + Y has the given
// parity.
struct Depth {
  const uint16_t* const* rows = nullptr;
  int16_t value = 0;
  bool checker = false;
  int parity = 0;
  bool pass(int32_t X, int32_t Y) const {
    if (!rows) return true;
    if (value < static_cast<int16_t>(rows[Y][X])) return true;
    return checker && ((X + Y) & 1) == parity;
  }
};

Depth depth_of(const DrawCommand& c, bool tested, int parity) {
  Depth d;
  if (!tested || !g_dl.depthRows) return d;
  d.rows = g_dl.depthRows;
  d.value = static_cast<int16_t>(c.depthValue);
  d.checker = c.depthMode == 1;
  d.parity = parity;
  return d;
}

// ---- displacement

#if defined(__x86_64__) && defined(__GNUC__)
// Eight displaced reads by one gather: the target's rows lie pitch bytes
// apart, so a read is the span's row plus dy x pitch + 2 (X + dx) bytes. A
// gather reads four bytes, two past the pixel: inside the target as long as
// a row below the lowest one read exists, which the caller sees to. Returns
// the pixels done; the rest are left to the caller.
__attribute__((target("avx2"))) int32_t displace_avx2(uint16_t* row, int32_t X0, int32_t n, const uint16_t* src,
                                                      uint32_t shift, uint32_t m, int32_t pitch) {
  const __m256i mask = _mm256_set1_epi32(static_cast<int>(m)), add = _mm256_set1_epi32(static_cast<int>(shift));
  const __m256i pitchV = _mm256_set1_epi32(pitch), lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  const char* base = reinterpret_cast<const char*>(row);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = _mm256_add_epi32(
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i))), add);
    const __m256i dx = _mm256_and_si256(sv, mask);
    const __m256i dy = _mm256_and_si256(_mm256_srli_epi32(sv, 8), mask);
    const __m256i col = _mm256_add_epi32(_mm256_add_epi32(dx, lane), _mm256_set1_epi32(X0 + i));
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(dy, pitchV), _mm256_add_epi32(col, col));
    const __m256i got = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(base), at, 1), low);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(got, got), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + X0 + i), _mm256_castsi256_si128(packed));
  }
  return i;
}

// The AVX-512 code: one target for the whole stretch, so that the lambdas in
// it have it too.
SV_ISA_BEGIN("avx512f,avx512bw,avx512vl")

// Row rp's pixels from the span's column on, permuted by idx. Whole 1: the
// row is read 64 pixels wide, which stays inside the target when a row below
// it exists; 2: the same, 48 wide, for offsets below 16; 0: the masks stop
// the reads at the last column used.
template <int Whole>
__attribute__((always_inline)) inline __m512i displace_row(const uint16_t* rp, __mmask32 loM, __mmask32 hiM,
                                                          __m512i idx) {
  if constexpr (Whole == 2) {
    // Offsets below 16: the second half holds no more than 16 pixels read.
    const __m512i hi = _mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(),
                                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rp + 32)), 0);
    return _mm512_permutex2var_epi16(_mm512_loadu_si512(rp), idx, hi);
  } else if constexpr (Whole == 1) {
    return _mm512_permutex2var_epi16(_mm512_loadu_si512(rp), idx, _mm512_loadu_si512(rp + 32));
  } else {
    const __m512i lo = _mm512_maskz_loadu_epi16(loM, rp), hi = _mm512_maskz_loadu_epi16(hiM, rp + 32);
    return _mm512_permutex2var_epi16(lo, idx, hi);
  }
}

// With AVX-512 and offsets below 32, 32 pixels a step without a gather: for
// each row offset the group uses, that row's pixels from the span's column
// on are permuted by the column offsets and kept in the lanes that asked for
// that row. Displacements drift slowly across a picture, so a group mostly
// asks for two neighbouring rows at most, the lower being that of its first
// or its last pixel: those two are read whatever the group holds, and only a
// group that asks for others visits its rows one by one. Every read of a
// group is made before its store, and reads lie at or right of the pixel
// written, so the old target is read as the pixel loop reads it. Masked
// loads stop at the last column read, m right of the span, unless whole rows
// may be read (see above).
template <int Whole>
__attribute__((always_inline)) inline void displace_span(uint16_t* row, int32_t Y, int32_t X0, int32_t n,
                                                         const uint16_t* src, uint32_t shift, uint32_t m,
                                                         __m512i lane) {
  auto low = [](int32_t k) -> __mmask32 {
    return k >= 32 ? ~__mmask32{0} : k <= 0 ? 0 : static_cast<__mmask32>((uint32_t{1} << k) - 1);
  };
  const __m512i mv = _mm512_set1_epi16(static_cast<short>(m)), add = _mm512_set1_epi16(static_cast<short>(shift));
  const uint8_t* target = g_dl.target;
  const intptr_t* offsets = g_dl.rowOffset + Y;
  auto at = [&](uint32_t d, int32_t X) { return reinterpret_cast<const uint16_t*>(target + offsets[d]) + X; };
  // Any group, the rows it uses one by one.
  auto general = [&](int32_t i, __mmask32 lanes, __m512i dy, __m512i idx) {
    const int32_t X = X0 + i;
    const int32_t reach = std::min(n - i, 32) + static_cast<int32_t>(m);  // columns read from X on
    const __mmask32 loM = low(reach), hiM = low(reach - 32);
    __m512i r = _mm512_setzero_si512();
    for (uint32_t d = 0; d <= m; ++d) {
      const __mmask32 k = _mm512_mask_cmpeq_epi16_mask(lanes, dy, _mm512_set1_epi16(static_cast<short>(d)));
      if (k != 0) r = _mm512_mask_mov_epi16(r, k, displace_row<Whole>(at(d, X), loM, hiM, idx));
    }
    _mm512_mask_storeu_epi16(row + X, lanes, r);
  };
  int32_t i = 0;
  if (n >= 32) {
    const int32_t reach = 32 + static_cast<int32_t>(m);
    const __mmask32 loM = low(reach), hiM = low(reach - 32);
    const __m512i oneV = _mm512_set1_epi16(1);
    for (; i + 32 <= n; i += 32) {
      // Only the low bits of the sum are kept, and the offsets need no more.
      const __m512i sv = _mm512_add_epi16(_mm512_loadu_si512(src + i), add);
      const __m512i dy = _mm512_and_si512(_mm512_srli_epi16(sv, 8), mv);
      const __m512i idx = _mm512_add_epi16(lane, _mm512_and_si512(sv, mv));
      // The lower of the first and last pixels' row offsets, from the
      // source itself so that the reads need not wait for the vector: a
      // group whose offsets are that row or the next reads just those two.
      const uint32_t first = ((uint32_t{src[i]} + shift) >> 8) & m;
      const uint32_t last = ((uint32_t{src[i + 31]} + shift) >> 8) & m;
      const uint32_t lower = std::min(first, last);
      const __m512i step = _mm512_sub_epi16(dy, _mm512_set1_epi16(static_cast<short>(lower)));
      if (_mm512_cmpgt_epu16_mask(step, oneV) != 0) {
        general(i, ~__mmask32{0}, dy, idx);
        continue;
      }
      const int32_t X = X0 + i;
      const __m512i r = displace_row<Whole>(at(lower, X), loM, hiM, idx);
      const __m512i r1 = displace_row<Whole>(at(std::min(lower + 1, m), X), loM, hiM, idx);
      _mm512_storeu_si512(row + X, _mm512_mask_mov_epi16(r, _mm512_test_epi16_mask(step, step), r1));
    }
  }
  if (i < n) {
    const __mmask32 lanes = low(n - i);
    const __m512i sv = _mm512_add_epi16(_mm512_maskz_loadu_epi16(lanes, src + i), add);
    general(i, lanes, _mm512_and_si512(_mm512_srli_epi16(sv, 8), mv), _mm512_add_epi16(lane, _mm512_and_si512(sv, mv)));
  }
}

// The unscaled walk, here so that the spans are drawn in line with it: the
// same rows and pieces of runs as blit_walk gives, the mask lowered at every
// piece as the plain loop lowers it. m stays below 32.
template <uint32_t Form>
void displace_rows_avx512(const ShapeView& v, int32_t bx, int32_t by, uint32_t& m, uint32_t shift) {
  static const uint16_t kLane[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
  const __m512i lane = _mm512_loadu_si512(kLane);
  const BlitWindow w = g_dl.win;
  // Rows at least a screen wide apart let a read run 64 pixels wide where a
  // row below the lowest one read exists.
  const bool wide = g_dl.pitch >= 2 * DL_SCREEN_W;
  for (int32_t r = w.topLocal; r < w.bottomLocal; ++r) {
    const int32_t Y = by + r;
    uint16_t* row = dl_row(Y);
    for (const uint8_t* p = v.row(r); ShapeView::count(p) != 0; p = ShapeView::next_in<Form>(p)) {
      const int32_t start = ShapeView::x(p) - v.boxX;
      const int32_t from = std::max(start, w.skipLeft), to = std::min(start + ShapeView::count(p), w.rightLocal);
      if (from >= to) continue;
      while (m >= static_cast<uint32_t>(w.bottom - Y)) m >>= 1;
      const uint16_t* src = v.pixels_in<Form>(p) + (from - start);
      if (wide && Y + static_cast<int32_t>(m) + 1 < DL_SCREEN_H) {
        if (m < 16) displace_span<2>(row, Y, bx + from, to - from, src, shift, m, lane);
        else displace_span<1>(row, Y, bx + from, to - from, src, shift, m, lane);
      } else {
        displace_span<0>(row, Y, bx + from, to - from, src, shift, m, lane);
      }
    }
  }
}

// With AVX-512 and a mask below 32: the whole command.
void displace_avx512(const DrawCommand& c, uint32_t& m, uint32_t shift) {
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  const int64_t bx64 = int64_t{c.x} + v.boxX, by64 = int64_t{c.y} + v.boxY;
  if (!blitwalk::near(bx64) || !blitwalk::near(by64)) return;
  const int32_t bx = static_cast<int32_t>(bx64), by = static_cast<int32_t>(by64);
  if (!blit_clip_box(bx, by, bx + v.width, by + v.height)) return;
  if (v.runForm == SHAPE_RUN_OFFSET) displace_rows_avx512<SHAPE_RUN_OFFSET>(v, bx, by, m, shift);
  else displace_rows_avx512<SHAPE_RUN_INLINE>(v, bx, by, m, shift);
}
SV_ISA_END
#endif

// The widest form in use: 2 AVX-512, 1 AVX2, 0 plain code.
int g_specialForm = -1;  // not chosen yet

int cpu_special_form() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
    return 2;
  if (__builtin_cpu_supports("avx2")) return 1;
#endif
  return 0;
}

int special_form() {
  if (g_specialForm < 0) g_specialForm = cpu_special_form();
  return g_specialForm;
}

// mask m: offsets are pixel bits AND m. Shifted kinds keep the mask in the
// low half of param and add the high half to every pixel. Each form is its
// own loop, so that the pixel loop tests nothing it need not.
template <bool Scaled, bool Shifted, bool Tested>
void displace(const DrawCommand& c) {
  if (!c.image || !g_dl.target) return;
  uint32_t m = Shifted ? (c.param & 0xFFFF) : c.param;
  const uint32_t shift = Shifted ? (c.param >> 16) : 0;
  // Reads reach m columns to the right: the queue lowered the clip for that,
  // and the window is held to it here as well.
  if (m >= static_cast<uint32_t>(DL_SCREEN_W)) return;
  BlitWindow& win = g_dl.win;
  win.right = std::min<int32_t>(win.right, DL_SCREEN_W - static_cast<int32_t>(m));
  if (win.right <= win.left) return;
  const Depth dp = depth_of(c, Tested, Scaled ? 1 : 0);
  const bool depthRows = dp.rows != nullptr;
  // One span of row Y: pixel X takes the target pixel at (X + dx, Y + dy).
  // The lowered mask keeps Y + dy inside the window for the rest of the
  // command.
  auto span = [&](uint16_t* row, int32_t Y, int32_t X0, int32_t X1, auto&& source) {
    while (m >= static_cast<uint32_t>(g_dl.win.bottom - Y)) m >>= 1;
    const uint32_t mm = m;
    const intptr_t* offsets = g_dl.rowOffset + Y;
    const uint8_t* target = g_dl.target;
    for (int32_t X = X0; X < X1; ++X) {
      const uint32_t s = uint32_t{source(X)} + shift;
      const uint32_t dx = s & mm, dy = (s >> 8) & mm;
      const uint16_t v = reinterpret_cast<const uint16_t*>(target + offsets[dy])[X + static_cast<int32_t>(dx)];
      if (!Tested || !depthRows || dp.pass(X, Y)) row[X] = v;
    }
  };
  if constexpr (!Scaled) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (!Tested && m < 32 && special_form() >= 2) {
      displace_avx512(c, m, shift);
      return;
    }
#endif
    blit_walk(c, [&](uint16_t* row, int32_t Y, int32_t X0, int32_t X1, const uint16_t* src) {
#if defined(__x86_64__) && defined(__GNUC__)
      if constexpr (!Tested) {
        while (m >= static_cast<uint32_t>(g_dl.win.bottom - Y)) m >>= 1;
        const int form = special_form();
        // The gather's extra two bytes stay above the target's last row.
        if (form >= 1 && Y + static_cast<int32_t>(m) + 1 < DL_SCREEN_H && X1 - X0 >= 8) {
          const int32_t pitch = static_cast<int32_t>(g_dl.rowOffset[1] - g_dl.rowOffset[0]);
          const int32_t done = displace_avx2(row, X0, X1 - X0, src, shift, m, pitch);
          src += done;
          X0 += done;
        }
      }
#endif
      span(row, Y, X0, X1, [src, X0](int32_t X) { return src[X - X0]; });
    });
  } else {
    blit_walk_scaled(c, [&](uint16_t* row, int32_t Y, int32_t X0, int32_t X1, const uint16_t* px, int32_t start) {
      span(row, Y, X0, X1, [px, start](int32_t X) { return px[static_cast<int16_t>(g_blitColumnMap[X]) - start]; });
    });
  }
}

void blit_displace(const DrawCommand& c) { displace<false, false, false>(c); }
void blit_displace_scaled(const DrawCommand& c) { displace<true, false, false>(c); }
void blit_displace_shifted(const DrawCommand& c) { displace<false, true, false>(c); }
void blit_displace_shifted_scaled(const DrawCommand& c) { displace<true, true, false>(c); }
void blit_displace_depth(const DrawCommand& c) { displace<false, false, true>(c); }
void blit_displace_depth_scaled(const DrawCommand& c) { displace<true, false, true>(c); }
void blit_displace_shifted_depth(const DrawCommand& c) { displace<false, true, true>(c); }
void blit_displace_shifted_depth_scaled(const DrawCommand& c) { displace<true, true, true>(c); }

// ---- masked blend

// The mask shape is walked beside the command's shape: the mask pixel of a
// source pixel is the one at the same place of the same run. Where the two
// layouts part, the rest of that row is left alone.
void blit_masked(const DrawCommand& c) {
  if (!c.image || !c.paramPtr || !g_dl.alphas) return;
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  const ShapeView mv(static_cast<const ShapeImage*>(c.paramPtr));
  if (mv.height != v.height) return;
  const int64_t bx64 = int64_t{c.x} + v.boxX, by64 = int64_t{c.y} + v.boxY;
  if (!blitwalk::near(bx64) || !blitwalk::near(by64)) return;
  const int32_t bx = static_cast<int32_t>(bx64), by = static_cast<int32_t>(by64);
  if (!blit_clip_box(bx, by, bx + v.width, by + v.height)) return;
  const BlitWindow w = g_dl.win;
  const AlphaPair* pairs = g_dl.alphaPairs;
  for (int32_t r = w.topLocal; r < w.bottomLocal; ++r) {
    uint16_t* row = dl_row(by + r);
    const uint8_t* mp = mv.row(r);
    for (const uint8_t* p = v.row(r); ShapeView::count(p) != 0; p = v.next(p), mp = mv.next(mp)) {
      const uint16_t count = ShapeView::count(p);
      if (ShapeView::count(mp) != count || ShapeView::x(mp) - mv.boxX != ShapeView::x(p) - v.boxX) break;
      const int32_t start = ShapeView::x(p) - v.boxX;
      const int32_t from = std::max(start, w.skipLeft), to = std::min(start + count, w.rightLocal);
      const uint16_t* src = v.pixels(p);
      const uint16_t* msk = mv.pixels(mp);
      for (int32_t col = from; col < to; ++col) {
        const AlphaPair& ap = pairs[msk[col - start] & 0xFF];
        uint16_t& d = row[bx + col];
        d = static_cast<uint16_t>(scale_px(ap.source, src[col - start]) + scale_px(ap.target, d));
      }
    }
  }
}

// ---- outline

struct Interval {
  int32_t start, end;  // box-local columns, end exclusive
};

// One row's runs, and the columns they cover as sorted disjoint intervals:
// the union of the runs, whatever their order or overlaps. Filling and
// removing work on the covered set alone, and every pixel of an outline has
// the same colour, so the order runs come in changes nothing drawn. Runs in
// order that do not overlap are their own cover. The row's run chain is
// walked once for both.
struct RowCover {
  std::vector<Interval> runs, merged;
  bool sorted = true;
  const std::vector<Interval>& cover() const { return sorted ? runs : merged; }
  void clear() {
    runs.clear();
    sorted = true;
  }
};

void row_cover(const ShapeView& v, int32_t r, RowCover* out) {
  std::vector<Interval>& runs = out->runs;
  runs.clear();
  bool sorted = true;
  for (const uint8_t* p = v.row(r); ShapeView::count(p) != 0; p = v.next(p)) {
    const int32_t s = ShapeView::x(p) - v.boxX;
    if (!runs.empty() && s < runs.back().end) sorted = false;
    runs.push_back({s, s + ShapeView::count(p)});
  }
  out->sorted = sorted;
  if (sorted) return;
  std::vector<Interval>& m = out->merged;
  m = runs;
  std::sort(m.begin(), m.end(), [](const Interval& a, const Interval& b) { return a.start < b.start; });
  size_t k = 0;
  for (size_t i = 1; i < m.size(); ++i) {
    if (m[i].start <= m[k].end) m[k].end = std::max(m[k].end, m[i].end);
    else m[++k] = m[i];
  }
  m.resize(k + 1);
}

bool same_cover(const std::vector<Interval>& a, const std::vector<Interval>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].start != b[i].start || a[i].end != b[i].end) return false;
  return true;
}

// gaps = [left, right) without the covered columns.
void uncovered(const std::vector<Interval>& cover, int32_t left, int32_t right, std::vector<Interval>* gaps) {
  gaps->clear();
  int32_t at = left;
  for (const Interval& c : cover) {
    if (c.end <= at) continue;
    if (c.start >= right) break;
    if (c.start > at) gaps->push_back({at, c.start});
    at = c.end;
    if (at >= right) break;
  }
  if (at < right) gaps->push_back({at, right});
}

// Fills the columns both sorted disjoint lists hold, in one pass over both.
void fill_intersections(uint16_t* row, int32_t bx, const std::vector<Interval>& a, const std::vector<Interval>& b,
                        uint16_t colour) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const int32_t from = std::max(a[i].start, b[j].start), to = std::min(a[i].end, b[j].end);
    if (from < to) std::fill(row + bx + from, row + bx + to, colour);
    if (a[i].end < b[j].end) ++i;
    else ++j;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
SV_ISA_BEGIN("avx512f,avx512bw,avx512vl")
// The outline with AVX-512, on bit masks of a row's columns: bit i stands
// for box-local column skipLeft - 1 + i, so the window and one column either
// side (at most 642 bits) fit N registers. Each row's runs are read once into
// its covered columns C; the columns beside its runs H are C's edges, or for
// a row whose runs are not plainly laid out come from its runs once more.
// The outline of a row is then (C above | C below) without C, within the
// window, or H within the clip, and is written 32 pixels a masked store.
// Runs may come in any order and overlap: their bits are ORed.
namespace outline512 {

template <int N>
struct Bits {
  __m512i v[N];
};

// GCC 12's plain forms of these start from an undefined register and warn
// about it; the zero-masked forms with every lane kept are the same
// instructions.
inline __m512i max64(__m512i a, __m512i b) { return _mm512_maskz_max_epi64(0xFF, a, b); }
inline __m512i shl64(__m512i a, __m512i n) { return _mm512_maskz_sllv_epi64(0xFF, a, n); }
inline __m512i andnot64(__m512i a, __m512i b) { return _mm512_maskz_andnot_epi64(0xFF, a, b); }
template <int K>
inline __m512i up64(__m512i a) { return _mm512_maskz_slli_epi64(0xFF, a, K); }
template <int K>
inline __m512i down64(__m512i a) { return _mm512_maskz_srli_epi64(0xFF, a, K); }
template <int K>
inline __m512i down64signed(__m512i a) { return _mm512_maskz_srai_epi64(0xFF, a, K); }
// Lanes K on of hi:lo.
template <int K>
inline __m512i align64(__m512i hi, __m512i lo) { return _mm512_maskz_alignr_epi64(0xFF, hi, lo, K); }

// Rows' covered columns and whether each is plain (see below), kept for a
// command in storage reused from one to the next.
struct RowStore {
  std::vector<uint64_t> bits;
  std::vector<uint8_t> plain;
};
RowStore& row_store() {
  static thread_local RowStore store;
  return store;
}

template <uint32_t Form, int N>
void draw(const ShapeView& v, int32_t bx, int32_t by, const BlitWindow& clip, const BlitWindow& w, uint16_t colour) {
  const int32_t base = w.skipLeft - 1;
  const int32_t nbits = w.rightLocal - w.skipLeft + 2;
  const __m512i ones = _mm512_set1_epi64(-1), one = _mm512_set1_epi64(1), zero = _mm512_setzero_si512();
  __m512i first[N];  // the bit of each lane's first column
  for (int j = 0; j < N; ++j)
    first[j] = _mm512_add_epi64(_mm512_setr_epi64(0, 64, 128, 192, 256, 320, 384, 448), _mm512_set1_epi64(512 * j));
  // Bits lo to hi - 1; lo or hi may lie outside the mask.
  auto range = [&](int64_t lo, int64_t hi) {
    Bits<N> out;
    for (int j = 0; j < N; ++j) {
      const __m512i a = max64(_mm512_sub_epi64(_mm512_set1_epi64(lo), first[j]), zero);
      const __m512i b = max64(_mm512_sub_epi64(_mm512_set1_epi64(hi), first[j]), zero);
      out.v[j] = andnot64(shl64(ones, b), shl64(ones, a));
    }
    return out;
  };
  // Where the outline of a row may lie: not the window (vertical
  // neighbours), the clip columns (horizontal ones).
  Bits<N> outside = range(1, nbits - 1);
  for (int j = 0; j < N; ++j) outside.v[j] = _mm512_xor_si512(outside.v[j], ones);
  const Bits<N> clipped = range(int64_t{clip.left} - bx - base, int64_t{clip.right} - bx - base);

  // Pass one: every row's covered columns C. A row whose runs come left to
  // right, each at least a column past the last and all inside the box, has
  // the columns beside its runs exactly where C's neighbours leave C, and
  // nothing of them outside the mask but what the clip drops; any other row
  // is read again for them. Two rows are read side by side, so that the
  // chains of runs overlap.
  const int32_t top = std::max(w.topLocal - 1, 0), end = std::min(w.bottomLocal + 1, v.height);
  RowStore& store = row_store();
  const size_t rows = static_cast<size_t>(end - top);
  if (store.bits.size() < rows * 8 * N) store.bits.resize(rows * 8 * N);
  if (store.plain.size() < rows) store.plain.resize(rows);
  uint64_t* const cover = store.bits.data();
  uint8_t* const plain = store.plain.data();
  auto load = [&](int32_t r) {
    Bits<N> C;
    for (int j = 0; j < N; ++j) C.v[j] = _mm512_loadu_si512(cover + (static_cast<size_t>(r - top) * N + j) * 8);
    return C;
  };
  const int32_t width = v.width;
  struct Walk {
    const uint8_t* p;
    int32_t last;  // end of the run before
    bool plain;
    Bits<N> C;
  };
  // The run's count and x straight from the image into every lane: the
  // eight bytes at a run hold its header and lie inside the image, as a row
  // ends with a further count.
  __m512i origin[N];  // first[j] + box x + base
  for (int j = 0; j < N; ++j) origin[j] = _mm512_add_epi64(first[j], _mm512_set1_epi64(int64_t{v.boxX} + base));
  const __m512i low16 = _mm512_set1_epi64(0xFFFF);
  auto step = [&](Walk& k) {
    const int32_t s = ShapeView::x(k.p) - v.boxX, e = s + ShapeView::count(k.p);
    k.plain &= (s > k.last) & (e <= width);
    k.last = e;
    int64_t head;
    std::memcpy(&head, k.p, 8);
    const __m512i hv = _mm512_set1_epi64(head);
    const __m512i xv = down64signed<48>(up64<32>(hv));
    const __m512i nv = _mm512_and_si512(hv, low16);
    for (int j = 0; j < N; ++j) {
      const __m512i sj = _mm512_sub_epi64(xv, origin[j]);
      const __m512i a = max64(sj, zero), b = max64(_mm512_add_epi64(sj, nv), zero);
      // C | (from s on AND NOT from e on)
      k.C.v[j] = _mm512_ternarylogic_epi64(k.C.v[j], shl64(ones, a), shl64(ones, b), 0xF4);
    }
    k.p = ShapeView::next_in<Form>(k.p);
  };
  auto start = [&](int32_t r) {
    Walk k{v.row(r), -1, true, {}};
    for (int j = 0; j < N; ++j) k.C.v[j] = zero;
    return k;
  };
  auto finish = [&](int32_t r, const Walk& k) {
    for (int j = 0; j < N; ++j) _mm512_storeu_si512(cover + (static_cast<size_t>(r - top) * N + j) * 8, k.C.v[j]);
    plain[r - top] = k.plain;
  };
  int32_t r = top;
  for (; r + 1 < end; r += 2) {
    Walk a = start(r), b = start(r + 1);
    while (ShapeView::count(a.p) != 0 && ShapeView::count(b.p) != 0) {
      step(a);
      step(b);
    }
    while (ShapeView::count(a.p) != 0) step(a);
    while (ShapeView::count(b.p) != 0) step(b);
    finish(r, a);
    finish(r + 1, b);
  }
  if (r < end) {
    Walk a = start(r);
    while (ShapeView::count(a.p) != 0) step(a);
    finish(r, a);
  }

  // The columns beside the runs of any other row, run by run; a column that
  // falls outside the mask is written at once when inside the clip.
  auto beside = [&](int32_t r, uint16_t* row) {
    Bits<N> H;
    for (int j = 0; j < N; ++j) H.v[j] = zero;
    for (const uint8_t* p = v.row(r); ShapeView::count(p) != 0; p = ShapeView::next_in<Form>(p)) {
      const int32_t s = ShapeView::x(p) - v.boxX - base, e = s + ShapeView::count(p);
      const __m512i sv = _mm512_set1_epi64(s - 1), ev = _mm512_set1_epi64(e);
      for (int j = 0; j < N; ++j)
        H.v[j] = _mm512_ternarylogic_epi64(H.v[j], shl64(one, _mm512_sub_epi64(sv, first[j])),
                                           shl64(one, _mm512_sub_epi64(ev, first[j])), 0xFE);
      for (int64_t i : {int64_t{s} - 1, int64_t{e}}) {
        const int64_t X = bx + base + i;
        if ((i < 0 || i >= nbits) && X >= clip.left && X < clip.right) row[X] = colour;
      }
    }
    return H;
  };
  // Neighbours of C that C does not hold.
  auto edges = [&](const Bits<N>& C) {
    Bits<N> H;
    for (int j = 0; j < N; ++j) {
      const __m512i below = align64<7>(C.v[j], j > 0 ? C.v[j - 1] : zero);
      const __m512i above = align64<1>(j + 1 < N ? C.v[j + 1] : zero, C.v[j]);
      const __m512i left = _mm512_or_si512(up64<1>(C.v[j]), down64<63>(below));
      const __m512i right = _mm512_or_si512(down64<1>(C.v[j]), up64<63>(above));
      H.v[j] = _mm512_ternarylogic_epi64(left, right, C.v[j], 0x54);  // (left | right) AND NOT C
    }
    return H;
  };

  // Pass two: each row's outline.
  const __m512i paint = _mm512_set1_epi16(static_cast<short>(colour));
  const int32_t chunks = (nbits + 31) >> 5;
  auto put = [&](int32_t Y, const Bits<N>& out) {
    alignas(64) uint32_t words[16 * N];
    for (int j = 0; j < N; ++j) _mm512_store_si512(words + 16 * j, out.v[j]);
    uint16_t* at = dl_row(Y) + (bx + base);
    for (int32_t k = 0; k < chunks; ++k) _mm512_mask_storeu_epi16(at + 32 * k, words[k], paint);
  };
  Bits<N> none;
  for (int j = 0; j < N; ++j) none.v[j] = zero;
  const bool topEdge = by - 1 >= clip.top && by - 1 < clip.bottom;
  const bool bottomEdge = by + v.height >= clip.top && by + v.height < clip.bottom;
  for (r = w.topLocal; r < w.bottomLocal; ++r) {
    const Bits<N> here = load(r);
    const Bits<N> above = r > 0 ? load(r - 1) : none;
    const Bits<N> below = r + 1 < v.height ? load(r + 1) : none;
    const Bits<N> H = plain[r - top] ? edges(here) : beside(r, dl_row(by + r));
    Bits<N> out;
    for (int j = 0; j < N; ++j) {
      // (above | below) AND NOT (here | outside), then OR (H AND clipped).
      const __m512i gaps =
          _mm512_ternarylogic_epi64(above.v[j], below.v[j], _mm512_or_si512(here.v[j], outside.v[j]), 0x54);
      out.v[j] = _mm512_ternarylogic_epi64(gaps, H.v[j], clipped.v[j], 0xF8);
    }
    put(by + r, out);
    if ((r == 0 && topEdge) || (r == v.height - 1 && bottomEdge)) {
      Bits<N> edge;
      for (int j = 0; j < N; ++j) edge.v[j] = andnot64(outside.v[j], here.v[j]);
      if (r == 0 && topEdge) put(by - 1, edge);
      if (r == v.height - 1 && bottomEdge) put(by + v.height, edge);
    }
  }
}

}  // namespace outline512
SV_ISA_END
#endif

// Every pixel outside the shape that shares an edge with a shape pixel:
// horizontal neighbours limited to the command's clip, vertical ones to the
// box columns. Intervals live in growable lists, so a row of any number of
// runs is outlined whole; each row's covered columns are found once and
// serve the rows above and below it too.
void blit_outline(const DrawCommand& c) {
  if (!c.image) return;
  const uint16_t colour = static_cast<uint16_t>(c.param);
  const BlitWindow clip = g_dl.win;
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  const int64_t bx64 = int64_t{c.x} + v.boxX, by64 = int64_t{c.y} + v.boxY;
  if (!blitwalk::near(bx64) || !blitwalk::near(by64)) return;
  const int32_t bx = static_cast<int32_t>(bx64), by = static_cast<int32_t>(by64);
  if (!blit_clip_box(bx, by, bx + v.width, by + v.height)) return;
  const BlitWindow w = g_dl.win;
#if defined(__x86_64__) && defined(__GNUC__)
  if (special_form() >= 2) {
    const bool offsets = v.runForm == SHAPE_RUN_OFFSET;
    if (w.rightLocal - w.skipLeft + 2 <= 512) {
      if (offsets) outline512::draw<SHAPE_RUN_OFFSET, 1>(v, bx, by, clip, w, colour);
      else outline512::draw<SHAPE_RUN_INLINE, 1>(v, bx, by, clip, w, colour);
    } else {
      if (offsets) outline512::draw<SHAPE_RUN_OFFSET, 2>(v, bx, by, clip, w, colour);
      else outline512::draw<SHAPE_RUN_INLINE, 2>(v, bx, by, clip, w, colour);
    }
    return;
  }
#endif
  const std::vector<Interval> whole{{w.skipLeft, w.rightLocal}};
  // Three rows of covers taken in turn as the one above, this and below.
  RowCover covers[3];
  RowCover *above = &covers[0], *here = &covers[1], *below = &covers[2];
  std::vector<Interval> gaps;
  if (w.topLocal > 0) row_cover(v, w.topLocal - 1, above);
  row_cover(v, w.topLocal, here);
  // A neighbour row that covers the same columns adds nothing: none of its
  // columns is a gap of this row. This row's answer below is the next row's
  // answer above.
  bool sameAbove = w.topLocal == 0 || same_cover(above->cover(), here->cover());
  for (int32_t r = w.topLocal; r < w.bottomLocal; ++r) {
    if (r + 1 < v.height) row_cover(v, r + 1, below);
    else below->clear();
    uint16_t* row = dl_row(by + r);
    const std::vector<Interval>& runs = here->runs;
    if (here->sorted && !runs.empty() && bx + runs.front().start - 1 >= clip.left &&
        bx + runs.back().end < clip.right) {
      // Runs in order: the first and last ends bound them all.
      for (const Interval& run : runs) {
        row[bx + run.start - 1] = colour;
        row[bx + run.end] = colour;
      }
    } else {
      for (const Interval& run : runs) {
        const int32_t before = bx + run.start - 1, after = bx + run.end;
        if (before >= clip.left && before < clip.right) row[before] = colour;
        if (after >= clip.left && after < clip.right) row[after] = colour;
      }
    }
    const std::vector<Interval>& cover = here->cover();
    const bool sameBelow = same_cover(below->cover(), cover);
    if (!sameAbove || !sameBelow) {
      uncovered(cover, w.skipLeft, w.rightLocal, &gaps);
      if (!sameAbove) fill_intersections(row, bx, gaps, above->cover(), colour);
      if (!sameBelow) fill_intersections(row, bx, gaps, below->cover(), colour);
    }
    sameAbove = sameBelow;
    RowCover* done = above;
    above = here;
    here = below;
    below = done;
  }
  RowCover& edge = *here;
  if (w.topLocal == 0 && by - 1 >= clip.top && by - 1 < clip.bottom) {
    row_cover(v, 0, &edge);
    fill_intersections(dl_row(by - 1), bx, whole, edge.cover(), colour);
  }
  if (w.bottomLocal == v.height && v.height > 0 && by + v.height >= clip.top && by + v.height < clip.bottom) {
    row_cover(v, v.height - 1, &edge);
    fill_intersections(dl_row(by + v.height), bx, whole, edge.cover(), colour);
  }
}

// ---- perspective plane

// The texture must hold rowMask + 1 rows of rowLength pixels, and a column
// mask below the row length: the masks are what keeps every read inside it.
void blit_plane(const DrawCommand& c) {
  const auto* tex = static_cast<const PlaneTexture*>(c.image);
  const auto* prm = static_cast<const PlaneParams*>(c.paramPtr);
  if (!tex || !prm || !tex->pixels || tex->rowLength <= 0) return;
  if (prm->columnMask >= static_cast<uint32_t>(tex->rowLength)) return;
  const BlitWindow& w = g_dl.win;
  const int32_t top = std::max(w.top, c.y);
  const int L = dl_level(c);
  const ShadeTable* shade = L >= 0 ? &g_dl.shades[L] : nullptr;
  const uint32_t heightH = static_cast<uint32_t>(prm->heightH) << 16;
  for (int32_t Y = top; Y < w.bottom; ++Y) {
    const int64_t distance = int64_t{Y} - c.y;
    const int32_t d = distance == 0 ? 1 : static_cast<int32_t>(std::min<int64_t>(distance, INT32_MAX));
    const int32_t step = static_cast<int32_t>(static_cast<uint32_t>(prm->stepK) << 16) / d;
    const int64_t product =
        int64_t{static_cast<int32_t>(static_cast<uint32_t>(step) - 0x10000u)} * static_cast<int32_t>(heightH);
    const int32_t high = static_cast<int32_t>(product >> 32);
    const uint32_t texRow = (static_cast<uint32_t>(prm->baseV) - static_cast<uint32_t>(high)) & prm->rowMask;
    const uint16_t* texels = tex->pixels + static_cast<size_t>(texRow) * static_cast<size_t>(tex->rowLength);
    uint32_t acc = (static_cast<uint32_t>(prm->baseU) << 16) +
                   static_cast<uint32_t>(int64_t{w.left} - c.x) * static_cast<uint32_t>(step);
    uint16_t* row = dl_row(Y);
    for (int32_t X = w.left; X < w.right; ++X, acc += static_cast<uint32_t>(step)) {
      const uint16_t t = texels[(acc >> 16) & prm->columnMask];
      row[X] = shade ? shade_px(shade, t) : t;
    }
  }
}

// ---- rotated shape

// The shape turned about its origin: each target pixel of the turned box
// takes the source pixel that the inverse turn puts it on, so the picture
// has no holes whatever the angle. Scales are ignored.
void blit_rotated(const DrawCommand& c) {
  if (!c.image) return;
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  if (v.width <= 0 || v.height <= 0) return;
  if (!blitwalk::near(c.x) || !blitwalk::near(c.y)) return;
  const int32_t angle = static_cast<int32_t>(c.param & 255);
  const int64_t cs = blit_cos(angle), sn = blit_sin(angle);
  // Corners relative to the origin, turned: (u, v) -> (u cos - v sin, u sin + v cos).
  const int64_t us[2] = {v.boxX, int64_t{v.boxX} + v.width};
  const int64_t vs[2] = {v.boxY, int64_t{v.boxY} + v.height};
  int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
  for (int64_t u : us) {
    for (int64_t t : vs) {
      const int64_t X = (u * cs - t * sn) >> 16, Y = (u * sn + t * cs) >> 16;
      minX = std::min(minX, X);
      maxX = std::max(maxX, X);
      minY = std::min(minY, Y);
      maxY = std::max(maxY, Y);
    }
  }
  const int64_t x0 = c.x + minX - 1, x1 = c.x + maxX + 2, y0 = c.y + minY - 1, y1 = c.y + maxY + 2;
  if (!blitwalk::near(x0) || !blitwalk::near(x1) || !blitwalk::near(y0) || !blitwalk::near(y1)) return;
  if (!blit_clip_box(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                     static_cast<int32_t>(y1)))
    return;
  const BlitWindow w = g_dl.win;
  const int L = dl_level(c);
  const ShadeTable* shade = L >= 0 ? &g_dl.shades[L] : nullptr;
  for (int32_t Y = w.top; Y < w.bottom; ++Y) {
    uint16_t* row = dl_row(Y);
    const int64_t dy = Y - c.y;
    for (int32_t X = w.left; X < w.right; ++X) {
      const int64_t dx = X - c.x;
      // Inverse turn about the origin pixel, rounded to the nearest source
      // pixel (16.16).
      const int64_t fu = dx * cs + dy * sn;
      const int64_t fv = dy * cs - dx * sn;
      const int64_t col = ((fu + 0x8000) >> 16) - v.boxX, srow = ((fv + 0x8000) >> 16) - v.boxY;
      if (col < 0 || col >= v.width || srow < 0 || srow >= v.height) continue;
      for (const uint8_t* p = v.row(static_cast<int32_t>(srow)); ShapeView::count(p) != 0; p = v.next(p)) {
        const int64_t start = ShapeView::x(p) - v.boxX;
        if (col < start || col >= start + ShapeView::count(p)) continue;
        const uint16_t s = v.pixels(p)[col - start];
        row[X] = shade ? shade_px(shade, s) : s;
        break;
      }
    }
  }
}

}  // namespace

int32_t blit_sin(int32_t angle) { return fixed_of(std::sin(radians(angle))); }
int32_t blit_cos(int32_t angle) { return fixed_of(std::cos(radians(angle))); }
int32_t blit_tan(int32_t angle) {
  const int32_t a = angle & 255;
  if (a == 64 || a == 192) return 0x7FFFFFFF;
  return fixed_of(std::tan(radians(a)));
}
int32_t blit_cot(int32_t angle) {
  const int32_t a = angle & 255;
  if (a == 0 || a == 128) return 0x7FFFFFFF;
  return fixed_of(1.0 / std::tan(radians(a)));
}

int blit_set_special_form(int form) {
  const int most = cpu_special_form();
  g_specialForm = form < 0 ? most : std::min(form, most);
  return g_specialForm;
}

void blit_install_special() {
  blit_set_kind(DK_PLANE, blit_plane);  // and kind 48
  blit_set_kind(DK_DISPLACE, blit_displace);
  blit_set_kind(DK_DISPLACE_SCALED, blit_displace_scaled);
  blit_set_kind(DK_OUTLINE, blit_outline);  // and kind 52
  blit_set_kind(DK_DISPLACE_SHIFTED, blit_displace_shifted);
  blit_set_kind(DK_DISPLACE_SHIFTED_SCALED, blit_displace_shifted_scaled);
  blit_set_kind(DK_DISPLACE_DEPTH, blit_displace_depth);
  blit_set_kind(DK_DISPLACE_DEPTH_SCALED, blit_displace_depth_scaled);
  blit_set_kind(DK_DISPLACE_SHIFTED_DEPTH, blit_displace_shifted_depth);
  blit_set_kind(DK_DISPLACE_SHIFTED_DEPTH_SCALED, blit_displace_shifted_depth_scaled);
  blit_set_kind(DK_MASKED, blit_masked);
  blit_set_kind(DK_ROTATED, blit_rotated);
}
