// The span fillers over vector lanes: sixteen pixels a step with AVX-512,
// eight with AVX2. Each lane holds one pixel's u, v, depth and light as 32-bit
// values, so the stepping wraps exactly as the plain loop's does; the texels
// and the table entries are read by gathers, masked to the lanes the plain
// loop would read (depth passed, and drawn for the tables), and the depth
// test, the screen door and the saturating add run on all lanes at once.
//
// The tables hold 16-bit entries and the gathers read 32 bits: each entry is
// taken from the aligned word that holds it, which lies in the same page as
// the entry, so nothing is read that could fault where the plain loop's read
// would not.
#include "gfx3d/soft/span_vector.h"

#include <cstring>

#include "engine/util/isa_target.h"
#include "gfx3d/soft/raster.h"
#include "gfx3d/soft/raster_state.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

// Bit c of bits[r][L]: screen-door level L draws column c of row r.
struct DitherColumns {
  int32_t bits[4][16] = {};
  DitherColumns() {
    for (int r = 0; r < 4; ++r)
      for (int L = 0; L < 16; ++L)
        for (int c = 0; c < 4; ++c)
          if (g_rasterDither[L][r][c] & 0xFF) bits[r][L] |= 1 << c;
  }
};
const DitherColumns& dither_columns() {
  static const DitherColumns d;
  return d;
}

// A 4:4:4:4 span's columns by texel alpha: entry a is the column bits of
// the level the alpha gives (through the polygon's level when dithered).
template <bool Dither>
void alpha_columns(int32_t level, int32_t y, int32_t* out) {
  const int32_t* row = dither_columns().bits[y & 3];
  const uint8_t* product = g_alphaProduct[level & 15];
  for (int a = 0; a < 16; ++a) out[a] = row[Dither ? product[a] : a];
}

// A table of 16-bit entries as the gathers read it.
struct Words {
  const void* base;  // the table's start rounded down to a whole word
  int32_t bias;      // entries between base and the table's start: 0 or 1
  explicit Words(const uint16_t* t)
      : base(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(t) & ~uintptr_t{3})),
        bias(static_cast<int32_t>((reinterpret_cast<uintptr_t>(t) >> 1) & 1)) {}
};

// Spans shorter than this take the plain loop: below a step of sixteen
// pixels the vector set-up and the gathers' latency cost more than the
// pixels they save.
constexpr int64_t kShortest = 16;

constexpr uint32_t add_mask(SpanWrite w) { return w == SpanWrite::Add555 ? 0x7BDF : 0xF7DF; }
constexpr uint32_t add_carry(SpanWrite w) { return w == SpanWrite::Add555 ? 0x8420 : 0x10820; }

}  // namespace

// ---------------------------------------------------------------- AVX-512
SV_ISA_BEGIN("avx512f,avx512bw,avx512vl,avx512dq")
namespace {
namespace w512 {

// GCC 12's plain forms of these start from an undefined register and warn
// about it; the zero-masked forms with every lane kept are the same
// instructions.
constexpr __mmask16 kAll = 0xFFFF;
template <int K>
inline __m512i srl(__m512i a) { return _mm512_maskz_srli_epi32(kAll, a, K); }
template <int K>
inline __m512i sll(__m512i a) { return _mm512_maskz_slli_epi32(kAll, a, K); }
template <int K>
inline __m512i sra(__m512i a) { return _mm512_maskz_srai_epi32(kAll, a, K); }
inline __m512i srlv(__m512i a, __m512i n) { return _mm512_maskz_srlv_epi32(kAll, a, n); }
inline __m512i sllv(__m512i a, __m512i n) { return _mm512_maskz_sllv_epi32(kAll, a, n); }
inline __m512i sll_by(__m512i a, __m128i n) { return _mm512_maskz_sll_epi32(kAll, a, n); }
inline __m512i permute(__m512i idx, __m512i table) { return _mm512_maskz_permutexvar_epi32(kAll, idx, table); }
inline __m256i narrow(__m512i a) { return _mm512_maskz_cvtepi32_epi16(kAll, a); }
inline __m512i widen_u(__m256i a) { return _mm512_maskz_cvtepu16_epi32(kAll, a); }
inline __m512i widen_s(__m256i a) { return _mm512_maskz_cvtepi16_epi32(kAll, a); }

inline __m512i ramp(uint32_t v, uint32_t dv) {
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(v)),
                          _mm512_mullo_epi32(lane, _mm512_set1_epi32(static_cast<int32_t>(dv))));
}
inline __m512i step16(uint32_t dv) { return _mm512_set1_epi32(static_cast<int32_t>(dv * 16u)); }

// Entry idx of each lane in its low 16 bits (the upper ones are left over
// from the word), for the lanes of m.
inline __m512i gather16(const Words& w, __m512i idx, __mmask16 m) {
  const __m512i e = _mm512_add_epi32(idx, _mm512_set1_epi32(w.bias));
  const __m512i word = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), m, srl<1>(e), w.base, 4);
  return srlv(word, sll<4>(_mm512_and_si512(e, _mm512_set1_epi32(1))));
}

// Entry idx (0..255, in the low half of each lane) of a shade table's row of
// 256 entries, the row's words in eight registers: a word permutation picks
// from each quarter of 64 and bits 6 and 7 choose the quarter. The upper
// halves take entry 0 of theirs and are never used.
inline __m512i lookup256(const uint16_t* row, __m512i idx) {
  auto quarter = [&](int q) {
    return _mm512_permutex2var_epi16(_mm512_loadu_si512(row + 64 * q), idx, _mm512_loadu_si512(row + 64 * q + 32));
  };
  const __mmask32 bit6 = _mm512_test_epi16_mask(idx, _mm512_set1_epi16(64));
  const __mmask32 bit7 = _mm512_test_epi16_mask(idx, _mm512_set1_epi16(128));
  const __m512i low = _mm512_mask_mov_epi16(quarter(0), bit6, quarter(1));
  const __m512i high = _mm512_mask_mov_epi16(quarter(2), bit6, quarter(3));
  return _mm512_mask_mov_epi16(low, bit7, high);
}

template <SpanWrite W>
inline __m512i add_sat(__m512i c, __m512i p) {
  const __m512i m = _mm512_set1_epi32(add_mask(W));
  const __m512i s = _mm512_add_epi32(_mm512_and_si512(c, m), _mm512_and_si512(p, m));
  const __m512i carry = _mm512_and_si512(s, _mm512_set1_epi32(add_carry(W)));
  return _mm512_or_si512(_mm512_sub_epi32(carry, srl<5>(carry)), s);
}

inline __mmask16 lanes_left(int64_t left) {
  return left >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << left) - 1);
}

template <SpanTexel Texel, bool Dither, SpanWrite Write>
void fill(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v, int32_t dv, int32_t depth,
          int32_t ddepth, int32_t light, int32_t dlight, int32_t level, int32_t x, int32_t y) {
  if (count < 0) return;
  const int64_t n = int64_t{count} + 1;
  if (n < kShortest)
    return span_fill<Texel, Dither, Write>(offset, count, u, du, v, dv, depth, ddepth, light, dlight, level, x, y);
  uint16_t* col = g_raster.color + offset;
  uint16_t* dep = g_raster.depth + offset;
  const Words tex(g_raster.texels);
  const Words shadeA(g_raster.shadeA), shadeB(g_raster.shadeB), ctab(g_raster.colorTable);
  const __m512i umask = _mm512_set1_epi32(static_cast<int32_t>(g_raster.texMask));
  const __m512i vmask = _mm512_set1_epi32(static_cast<int32_t>(g_raster.texVMask));
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int32_t>(g_raster.texShift));
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m512i U = ramp(static_cast<uint32_t>(u), static_cast<uint32_t>(du));
  __m512i V = ramp(static_cast<uint32_t>(v), static_cast<uint32_t>(dv));
  __m512i Z = ramp(static_cast<uint32_t>(depth), static_cast<uint32_t>(ddepth));
  __m512i L = ramp(static_cast<uint32_t>(light), static_cast<uint32_t>(dlight));
  const __m512i dU = step16(static_cast<uint32_t>(du)), dV = step16(static_cast<uint32_t>(dv));
  const __m512i dZ = step16(static_cast<uint32_t>(ddepth)), dL = step16(static_cast<uint32_t>(dlight));

  // The screen door: a step covers four whole patterns, so each lane keeps
  // its column all along the span.
  __m512i alphaCols = _mm512_setzero_si512(), colBit = _mm512_setzero_si512();
  __mmask16 rowDraws = 0xFFFF;
  if constexpr (Texel == SpanTexel::Alpha4444) {
    alignas(64) int32_t cols[16];
    alpha_columns<Dither>(level, y, cols);
    alphaCols = _mm512_load_si512(cols);
    const __m512i column = _mm512_and_si512(_mm512_add_epi32(_mm512_set1_epi32(x), lane), _mm512_set1_epi32(3));
    colBit = sllv(_mm512_set1_epi32(1), column);
  } else if constexpr (Dither) {
    const uint16_t* row = g_rasterDither[level & 15][y & 3];
    rowDraws = 0;
    for (uint32_t j = 0; j < 16; ++j)
      if (row[(static_cast<uint32_t>(x) + j) & 3] & 0xFF) rowDraws = static_cast<__mmask16>(rowDraws | (1u << j));
  }

  for (int64_t i = 0; i < n; i += 16) {
    const __mmask16 k = lanes_left(n - i);
    const __m512i old = widen_s(_mm256_maskz_loadu_epi16(k, dep + i));
    const __m512i d = sra<16>(Z);
    const __mmask16 pass = _mm512_mask_cmple_epi32_mask(k, d, old);
    if (pass) {
      // Depth is written before the screen door is asked.
      _mm256_mask_storeu_epi16(dep + i, pass, narrow(d));
      const __m512i at = _mm512_add_epi32(sll_by(_mm512_and_si512(srl<16>(V), vmask), shift),
                                          _mm512_and_si512(srl<16>(U), umask));
      const __m512i t = gather16(tex, at, pass);
      __mmask16 draw = pass;
      if constexpr (Texel == SpanTexel::Alpha4444)
        draw = _mm512_mask_test_epi32_mask(pass, permute(srl<12>(t), alphaCols), colBit);
      else if constexpr (Dither)
        draw = static_cast<__mmask16>(pass & rowDraws);
      if (draw) {
        __m512i c;
        if constexpr (Texel == SpanTexel::Alpha4444) {
          const __m512i e = _mm512_add_epi32(sll<12>(srl<21>(L)),
                                             _mm512_and_si512(t, _mm512_set1_epi32(0x0FFF)));
          c = gather16(ctab, e, draw);
        } else {
          // Light changes level slowly along a span: where the drawn lanes
          // share one of the 32 levels, the two entries come from that
          // level's rows in registers instead of from gathers.
          const __m512i level = srl<19>(L);
          const __m512i byte = _mm512_set1_epi32(255);
          const __m512i hi = _mm512_and_si512(srl<8>(t), byte), lo = _mm512_and_si512(t, byte);
          const int32_t first = _mm512_cvtsi512_si32(level);
          const __mmask16 same = _mm512_cmpeq_epi32_mask(level, _mm512_set1_epi32(first));
          if ((draw & ~same) == 0 && static_cast<uint32_t>(first) < 32) {
            c = _mm512_add_epi32(lookup256(g_raster.shadeA + 256 * first, hi), lookup256(g_raster.shadeB + 256 * first, lo));
          } else {
            const __m512i row = sll<8>(level);
            c = _mm512_add_epi32(gather16(shadeA, _mm512_add_epi32(row, hi), draw),
                                 gather16(shadeB, _mm512_add_epi32(row, lo), draw));
          }
        }
        if constexpr (Write != SpanWrite::Replace)
          c = add_sat<Write>(c, widen_u(_mm256_maskz_loadu_epi16(draw, col + i)));
        _mm256_mask_storeu_epi16(col + i, draw, narrow(c));
      }
    }
    U = _mm512_add_epi32(U, dU);
    V = _mm512_add_epi32(V, dV);
    Z = _mm512_add_epi32(Z, dZ);
    L = _mm512_add_epi32(L, dL);
  }
}

template <bool Additive, bool Format565>
void shade(ptrdiff_t offset, int32_t pixels, const uint32_t* a, const uint32_t* da) {
  uint16_t* col = g_raster.color + offset;
  uint16_t* dep = g_raster.depth + offset;
  __m512i Z = ramp(a[0], da[0]), R = ramp(a[1], da[1]), G = ramp(a[2], da[2]), B = ramp(a[3], da[3]);
  const __m512i dZ = step16(da[0]), dR = step16(da[1]), dG = step16(da[2]), dB = step16(da[3]);
  for (int64_t i = 0; i < pixels; i += 16) {
    const __mmask16 k = lanes_left(pixels - i);
    const __m256i old = _mm256_maskz_loadu_epi16(k, dep + i);
    __mmask16 pass;
    if constexpr (Additive)
      pass = _mm512_mask_cmpge_epu32_mask(k, widen_u(old), srl<16>(Z));
    else
      pass = _mm512_mask_cmple_epi32_mask(k, sra<16>(Z), widen_s(old));
    if (pass) {
      _mm256_mask_storeu_epi16(dep + i, pass, narrow(srl<16>(Z)));
      const __m512i r = srl<16 + 3>(R), b = srl<16 + 3>(B);
      __m512i c;
      if constexpr (Format565)
        c = _mm512_or_si512(_mm512_or_si512(sll<11>(r), sll<5>(srl<16 + 2>(G))), b);
      else
        c = _mm512_or_si512(_mm512_or_si512(sll<10>(r), sll<5>(srl<16 + 3>(G))), b);
      if constexpr (Additive)
        c = add_sat<Format565 ? SpanWrite::Add565 : SpanWrite::Add555>(
            c, widen_u(_mm256_maskz_loadu_epi16(pass, col + i)));
      _mm256_mask_storeu_epi16(col + i, pass, narrow(c));
    }
    Z = _mm512_add_epi32(Z, dZ);
    R = _mm512_add_epi32(R, dR);
    G = _mm512_add_epi32(G, dG);
    B = _mm512_add_epi32(B, dB);
  }
}

}  // namespace w512
}  // namespace
SV_ISA_END

// ---------------------------------------------------------------- AVX2
// Without masked 16-bit moves a step loads and stores all eight pixels,
// hidden ones with their old values. The last pixels of a span are one more
// step ending at its end, made from the old pixels before the loop stores
// (so its overlap holds what the loop stores there); spans shorter than a
// step take the plain loop.
SV_ISA_BEGIN("avx2")
namespace {
namespace w256 {

inline __m256i lanes() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
inline __m256i ramp(uint32_t v, uint32_t dv) {
  return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(v)),
                          _mm256_mullo_epi32(lanes(), _mm256_set1_epi32(static_cast<int32_t>(dv))));
}
inline __m256i set(uint32_t v) { return _mm256_set1_epi32(static_cast<int32_t>(v)); }

inline __m256i gather16(const Words& w, __m256i idx, __m256i m) {
  const __m256i e = _mm256_add_epi32(idx, _mm256_set1_epi32(w.bias));
  const __m256i word = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), static_cast<const int*>(w.base),
                                                   _mm256_srli_epi32(e, 1), m, 4);
  return _mm256_srlv_epi32(word, _mm256_slli_epi32(_mm256_and_si256(e, _mm256_set1_epi32(1)), 4));
}

// The low halves of the eight 32-bit lanes as eight 16-bit ones.
inline __m128i narrow(__m256i v) {
  const __m256i pick = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5, 8, 9,
                                        12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i p = _mm256_shuffle_epi8(v, pick);
  return _mm_unpacklo_epi64(_mm256_castsi256_si128(p), _mm256_extracti128_si256(p, 1));
}
inline __m128i blend16(__m128i old, __m256i now, __m256i mask) {
  return _mm_blendv_epi8(old, narrow(now), narrow(mask));
}
inline bool none(__m256i m) { return _mm256_testz_si256(m, m) != 0; }

template <SpanWrite W>
inline __m256i add_sat(__m256i c, __m256i p) {
  const __m256i m = set(add_mask(W));
  const __m256i s = _mm256_add_epi32(_mm256_and_si256(c, m), _mm256_and_si256(p, m));
  const __m256i carry = _mm256_and_si256(s, set(add_carry(W)));
  return _mm256_or_si256(_mm256_sub_epi32(carry, _mm256_srli_epi32(carry, 5)), s);
}

// Eight pixels of colour and depth (16-bit lanes) in and out.
struct Pixels {
  __m128i col, dep;
};

// Runs the steps of a span of eight pixels or more: step(at, px) draws the
// eight pixels from element at.
template <class Step>
inline void run(uint16_t* col, uint16_t* dep, int64_t n, Step&& step) {
  auto load = [&](int64_t at) {
    return Pixels{_mm_loadu_si128(reinterpret_cast<const __m128i*>(col + at)),
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(dep + at))};
  };
  auto store = [&](int64_t at, const Pixels& p) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(col + at), p.col);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dep + at), p.dep);
  };
  const int64_t last = n - 8;
  const bool overlap = n % 8 != 0;
  Pixels tail{};
  if (overlap) {
    tail = load(last);
    step(last, tail);
  }
  for (int64_t i = 0; i + 8 <= n; i += 8) {
    Pixels p = load(i);
    step(i, p);
    store(i, p);
  }
  if (overlap) store(last, tail);
}

template <SpanTexel Texel, bool Dither, SpanWrite Write>
void fill(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v, int32_t dv, int32_t depth,
          int32_t ddepth, int32_t light, int32_t dlight, int32_t level, int32_t x, int32_t y) {
  if (count < 0) return;
  const int64_t n = int64_t{count} + 1;
  if (n < kShortest)
    return span_fill<Texel, Dither, Write>(offset, count, u, du, v, dv, depth, ddepth, light, dlight, level, x, y);
  const Words tex(g_raster.texels);
  const Words shadeA(g_raster.shadeA), shadeB(g_raster.shadeB), ctab(g_raster.colorTable);
  const __m256i umask = set(g_raster.texMask), vmask = set(g_raster.texVMask);
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int32_t>(g_raster.texShift));
  const uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v), zz = static_cast<uint32_t>(depth),
                 ll = static_cast<uint32_t>(light);
  const uint32_t duu = static_cast<uint32_t>(du), dvv = static_cast<uint32_t>(dv), dzz = static_cast<uint32_t>(ddepth),
                 dll = static_cast<uint32_t>(dlight);
  alignas(32) int32_t cols[16] = {};
  if constexpr (Texel == SpanTexel::Alpha4444) alpha_columns<Dither>(level, y, cols);
  const __m256i colsLo = _mm256_load_si256(reinterpret_cast<const __m256i*>(cols));
  const __m256i colsHi = _mm256_load_si256(reinterpret_cast<const __m256i*>(cols + 8));
  const __m256i rowCols = set(static_cast<uint32_t>(dither_columns().bits[y & 3][level & 15]));

  const __m256i all = _mm256_set1_epi32(-1);
  auto step = [&](int64_t at, Pixels& px) {
    const uint32_t k = static_cast<uint32_t>(at);
    const __m256i U = ramp(uu + k * duu, duu), V = ramp(vv + k * dvv, dvv);
    const __m256i Z = ramp(zz + k * dzz, dzz), L = ramp(ll + k * dll, dll);
    const __m256i d = _mm256_srai_epi32(Z, 16);
    const __m256i pass = _mm256_xor_si256(_mm256_cmpgt_epi32(d, _mm256_cvtepi16_epi32(px.dep)), all);
    if (none(pass)) return;
    px.dep = blend16(px.dep, d, pass);
    const __m256i at2 = _mm256_add_epi32(_mm256_sll_epi32(_mm256_and_si256(_mm256_srli_epi32(V, 16), vmask), shift),
                                         _mm256_and_si256(_mm256_srli_epi32(U, 16), umask));
    const __m256i t = gather16(tex, at2, pass);
    // The lanes' screen columns, from the step's first pixel.
    const __m256i column = _mm256_and_si256(_mm256_add_epi32(set(static_cast<uint32_t>(x) + k), lanes()), set(3));
    __m256i draw = pass;
    if constexpr (Texel == SpanTexel::Alpha4444) {
      const __m256i a = _mm256_srli_epi32(t, 12);
      const __m256i lo = _mm256_permutevar8x32_epi32(colsLo, a), hi = _mm256_permutevar8x32_epi32(colsHi, a);
      const __m256i bits = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(lo), _mm256_castsi256_ps(hi),
                                                                _mm256_castsi256_ps(_mm256_slli_epi32(a, 28))));
      const __m256i hit = _mm256_and_si256(_mm256_srlv_epi32(bits, column), set(1));
      draw = _mm256_and_si256(pass, _mm256_cmpeq_epi32(hit, set(1)));
    } else if constexpr (Dither) {
      const __m256i hit = _mm256_and_si256(_mm256_srlv_epi32(rowCols, column), set(1));
      draw = _mm256_and_si256(pass, _mm256_cmpeq_epi32(hit, set(1)));
    }
    if (none(draw)) return;
    __m256i c;
    if constexpr (Texel == SpanTexel::Alpha4444) {
      c = gather16(ctab, _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(L, 21), 12), _mm256_and_si256(t, set(0x0FFF))),
                   draw);
    } else {
      const __m256i row = _mm256_slli_epi32(_mm256_srli_epi32(L, 19), 8);
      const __m256i a = gather16(shadeA, _mm256_add_epi32(row, _mm256_and_si256(_mm256_srli_epi32(t, 8), set(255))), draw);
      const __m256i b = gather16(shadeB, _mm256_add_epi32(row, _mm256_and_si256(t, set(255))), draw);
      c = _mm256_add_epi32(a, b);
    }
    if constexpr (Write != SpanWrite::Replace) c = add_sat<Write>(c, _mm256_cvtepu16_epi32(px.col));
    px.col = blend16(px.col, c, draw);
  };
  run(g_raster.color + offset, g_raster.depth + offset, n, step);
}

template <bool Additive, bool Format565>
void shade(ptrdiff_t offset, int32_t pixels, const uint32_t* a, const uint32_t* da) {
  const __m256i all = _mm256_set1_epi32(-1);
  auto step = [&](int64_t at, Pixels& px) {
    const uint32_t k = static_cast<uint32_t>(at);
    const __m256i Z = ramp(a[0] + k * da[0], da[0]);
    const __m256i z = _mm256_srli_epi32(Z, 16);
    __m256i pass;
    if constexpr (Additive) {
      // dep >= z, unsigned, both below 2^16.
      const __m256i old = _mm256_cvtepu16_epi32(px.dep);
      pass = _mm256_xor_si256(_mm256_cmpgt_epi32(z, old), all);
    } else {
      pass = _mm256_xor_si256(_mm256_cmpgt_epi32(_mm256_srai_epi32(Z, 16), _mm256_cvtepi16_epi32(px.dep)), all);
    }
    if (none(pass)) return;
    px.dep = blend16(px.dep, z, pass);
    const __m256i r = _mm256_srli_epi32(ramp(a[1] + k * da[1], da[1]), 16 + 3);
    const __m256i g = ramp(a[2] + k * da[2], da[2]);
    const __m256i b = _mm256_srli_epi32(ramp(a[3] + k * da[3], da[3]), 16 + 3);
    __m256i c;
    if constexpr (Format565)
      c = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 11), _mm256_slli_epi32(_mm256_srli_epi32(g, 16 + 2), 5)), b);
    else
      c = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 10), _mm256_slli_epi32(_mm256_srli_epi32(g, 16 + 3), 5)), b);
    if constexpr (Additive)
      c = add_sat<Format565 ? SpanWrite::Add565 : SpanWrite::Add555>(c, _mm256_cvtepu16_epi32(px.col));
    px.col = blend16(px.col, c, pass);
  };
  if (pixels < 8) return span_shade<Additive, Format565>(offset, pixels, a, da);
  run(g_raster.color + offset, g_raster.depth + offset, pixels, step);
}

}  // namespace w256
}  // namespace
SV_ISA_END

namespace {

#define SV_SPAN_FORMS(ns)                                                                                     \
  SpanVectorForms {                                                                                           \
    {{{ns::fill<SpanTexel::Display, false, SpanWrite::Replace>, ns::fill<SpanTexel::Display, false, SpanWrite::Add555>, \
       ns::fill<SpanTexel::Display, false, SpanWrite::Add565>},                                                \
      {ns::fill<SpanTexel::Display, true, SpanWrite::Replace>, ns::fill<SpanTexel::Display, true, SpanWrite::Add555>,   \
       ns::fill<SpanTexel::Display, true, SpanWrite::Add565>}},                                                \
     {{ns::fill<SpanTexel::Alpha4444, false, SpanWrite::Replace>,                                             \
       ns::fill<SpanTexel::Alpha4444, false, SpanWrite::Add555>,                                              \
       ns::fill<SpanTexel::Alpha4444, false, SpanWrite::Add565>},                                             \
      {ns::fill<SpanTexel::Alpha4444, true, SpanWrite::Replace>,                                              \
       ns::fill<SpanTexel::Alpha4444, true, SpanWrite::Add555>,                                               \
       ns::fill<SpanTexel::Alpha4444, true, SpanWrite::Add565>}}},                                            \
    {{ns::shade<false, false>, ns::shade<false, true>}, {ns::shade<true, false>, ns::shade<true, true>}}       \
  }

const SpanVectorForms kAvx512 = SV_SPAN_FORMS(w512);
const SpanVectorForms kAvx2 = SV_SPAN_FORMS(w256);
#undef SV_SPAN_FORMS

}  // namespace

const SpanVectorForms* const g_spanAvx512 = &kAvx512;
const SpanVectorForms* const g_spanAvx2 = &kAvx2;

#else

const SpanVectorForms* const g_spanAvx512 = nullptr;
const SpanVectorForms* const g_spanAvx2 = nullptr;

#endif
