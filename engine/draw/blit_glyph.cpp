// The glyph rows with the wide lanes. A glyph is at most 32 columns of 1-bit
// rows, drawn in one colour: the work is turning each row's bits into a lane
// mask, so each form takes them as directly as its lanes allow. AVX-512
// reverses the bits of up to 64 bytes of rows in one load and two byte
// shuffles, after which a row's mask is its bits as they lie; AVX2 compares
// the row's bytes, spread over the lanes, with each lane's bit.
#include "engine/draw/blit_glyph.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {
inline uint32_t low_bits(int32_t k) {  // the first k bits, 0 <= k <= 32
  return k >= 32 ? ~uint32_t{0} : (uint32_t{1} << k) - 1;
}
inline uint64_t low_bits64(int32_t k) {  // 0 <= k <= 64
  return k >= 64 ? ~uint64_t{0} : (uint64_t{1} << k) - 1;
}
// The glyph drawn whole: every column of every read byte, none clipped, and
// the rows one after the other in memory.
inline bool whole(const GlyphClip& k) {
  return k.skipLeft == 0 && k.take == k.bytesPerRow && k.lastCol == 8 * static_cast<int32_t>(k.take);
}
}  // namespace

// ---- AVX-512
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl")
#endif
namespace {

// The bits of every byte in the other order, each nibble's by its place in
// a table: a glyph row's first column is its first byte's top bit, a lane
// mask's first lane its bottom bit.
inline __m512i reversed_bits(__m512i v) {
  // Nibble n's bits reversed, as the low nibble and as the high one.
  const __m512i toLow = _mm512_set4_epi32(0x0F070B03, 0x0D050901, 0x0E060A02, 0x0C040800);
  const __m512i toHigh = _mm512_set4_epi32(static_cast<int>(0xF070B030), static_cast<int>(0xD0509010),
                                           static_cast<int>(0xE060A020), static_cast<int>(0xC0408000));
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  // GCC 12's plain shift starts from an undefined register and warns; the
  // zero-masked form with every lane kept is the same instruction.
  const __m512i high = _mm512_and_si512(_mm512_maskz_srli_epi16(~__mmask32{0}, v, 4), nibble);
  return _mm512_or_si512(_mm512_shuffle_epi8(toHigh, _mm512_and_si512(v, nibble)), _mm512_shuffle_epi8(toLow, high));
}

// The rows from `rows` on, as many as fit one load of 64 bytes with the
// rows `bpr` apart and `take` bytes of each read, bits reversed into `out`;
// nothing past the last row's bytes is read.
inline void reversed_rows(uint8_t* out, const uint8_t* rows, int32_t n, size_t bpr, size_t take) {
  const int32_t bytes = static_cast<int32_t>(static_cast<size_t>(n - 1) * bpr + take);
  _mm512_store_si512(out, reversed_bits(_mm512_maskz_loadu_epi8(low_bits64(bytes), rows)));
}

// Lanes of W pixels: xmm, ymm or zmm.
template <int W>
struct GlyphLanes;
template <>
struct GlyphLanes<8> {
  using V = __m128i;
  using M = __mmask8;
  static V set(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static V load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(uint16_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static V pick(V old, M k, V now) { return _mm_mask_mov_epi16(old, k, now); }
};
template <>
struct GlyphLanes<16> {
  using V = __m256i;
  using M = __mmask16;
  static V set(uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static V load(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(uint16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static V pick(V old, M k, V now) { return _mm256_mask_mov_epi16(old, k, now); }
};
template <>
struct GlyphLanes<32> {
  using V = __m512i;
  using M = __mmask32;
  static V set(uint16_t v) { return _mm512_set1_epi16(static_cast<short>(v)); }
  static V load(const uint16_t* p) { return _mm512_loadu_si512(p); }
  static void store(uint16_t* p, V v) { _mm512_storeu_si512(p, v); }
  static V pick(V old, M k, V now) { return _mm512_mask_mov_epi16(old, k, now); }
};

// A glyph drawn whole, E bytes a row: each row's reversed bytes are its
// lane mask, and the row is read, picked and stored whole (masked stores
// cost more).
template <int E>
void whole_rows_avx512(const GlyphClip& k) {
  using L = GlyphLanes<8 * E>;
  constexpr int32_t kPerLoad = 64 / E;
  const typename L::V colour = L::set(k.colour);
  alignas(64) uint8_t bits[64];
  const uint8_t* rows = k.rows;
  uint8_t* out = k.out;
  for (int32_t left = k.height; left > 0; left -= kPerLoad, rows += 64) {
    const int32_t n = std::min(left, kPerLoad);
    reversed_rows(bits, rows, n, E, E);
    for (int32_t i = 0; i < n; ++i, out += k.pitch) {
      typename L::M m;
      std::memcpy(&m, bits + i * E, E);
      auto* p = reinterpret_cast<uint16_t*>(out);
      L::store(p, L::pick(L::load(p), m, colour));
    }
  }
}

// Any other glyph: a row's mask is the four bytes from its reversed first
// byte on, moved down to the first visible column and cut to the visible
// ones (which also drops any next row's bytes among them), and the row is a
// masked store.
void clipped_rows_avx512(const GlyphClip& k) {
  const int32_t cols = k.lastCol - k.skipLeft;
  const uint32_t visible = low_bits(cols);
  const size_t bpr = k.bytesPerRow;
  const int32_t perLoad = 1 + static_cast<int32_t>((64 - k.take) / bpr);
  const __m512i colour = _mm512_set1_epi16(static_cast<short>(k.colour));
  const __m256i colour16 = _mm256_set1_epi16(static_cast<short>(k.colour));
  // The last row's four bytes may reach past the 64 stored: they read zeros.
  alignas(64) uint8_t bits[128];
  _mm512_store_si512(bits + 64, _mm512_setzero_si512());
  const uint8_t* rows = k.rows;
  uint8_t* out = k.out;
  for (int32_t left = k.height; left > 0; left -= perLoad, rows += static_cast<size_t>(perLoad) * bpr) {
    const int32_t n = std::min(left, perLoad);
    reversed_rows(bits, rows, n, bpr, k.take);
    for (int32_t i = 0; i < n; ++i, out += k.pitch) {
      uint32_t m;
      std::memcpy(&m, bits + static_cast<size_t>(i) * bpr, 4);
      m = (m >> k.skipLeft) & visible;
      auto* p = reinterpret_cast<uint16_t*>(out);
      if (cols <= 16) _mm256_mask_storeu_epi16(p, static_cast<__mmask16>(m), colour16);
      else _mm512_mask_storeu_epi16(p, static_cast<__mmask32>(m), colour);
    }
  }
}

}  // namespace

bool blit_glyph_avx512(const DrawCommand& c) {
  GlyphClip k;
  if (!glyph_clip(c, &k)) return true;
  if (k.under) return false;
  if (whole(k)) {
    switch (k.take) {
      case 1: whole_rows_avx512<1>(k); return true;
      case 2: whole_rows_avx512<2>(k); return true;
      case 4: whole_rows_avx512<4>(k); return true;
      default: break;
    }
  }
  clipped_rows_avx512(k);
  return true;
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// ---- AVX2
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace {

// Lane j set where the lane's bit of `pattern` is set in `bits`.
inline __m256i lanes_with(__m256i bits, __m256i pattern) {
  return _mm256_cmpeq_epi16(_mm256_and_si256(bits, pattern), pattern);
}
inline __m128i lanes_with(__m128i bits, __m128i pattern) {
  return _mm_cmpeq_epi16(_mm_and_si128(bits, pattern), pattern);
}
inline void pick16(uint16_t* p, __m256i mask, __m256i colour) {
  const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blendv_epi8(old, colour, mask));
}
inline void pick8(uint16_t* p, __m128i mask, __m128i colour) {
  const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_blendv_epi8(old, colour, mask));
}

// A glyph drawn whole, E bytes a row: sixteen columns a step from two of
// the row's bytes set in every lane as they lie in memory (the first byte
// low), each lane keeping its column's bit; a last odd byte eight columns.
template <int E>
void whole_rows_avx2(const GlyphClip& k) {
  const __m256i pattern = _mm256_setr_epi16(0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1, static_cast<short>(0x8000), 0x4000,
                                            0x2000, 0x1000, 0x800, 0x400, 0x200, 0x100);
  const __m256i colour = _mm256_set1_epi16(static_cast<short>(k.colour));
  const __m128i pattern8 = _mm256_castsi256_si128(pattern), colour8 = _mm256_castsi256_si128(colour);
  const uint8_t* rb = k.rows;
  uint8_t* out = k.out;
  for (int32_t r = 0; r < k.height; ++r, rb += E, out += k.pitch) {
    auto* p = reinterpret_cast<uint16_t*>(out);
    for (int j = 0; j + 2 <= E; j += 2) {
      uint16_t two;
      std::memcpy(&two, rb + j, 2);
      pick16(p + 8 * j, lanes_with(_mm256_set1_epi16(static_cast<short>(two)), pattern), colour);
    }
    if constexpr (E % 2 != 0) pick8(p + 8 * (E - 1), lanes_with(_mm_set1_epi16(rb[E - 1]), pattern8), colour8);
  }
}

// Any other glyph: the row's visible bits from the top of a word, sixteen
// columns a step while sixteen are left, eight while eight are, then the
// last ones one by one.
void clipped_rows_avx2(const GlyphClip& k) {
  const __m256i pattern = _mm256_setr_epi16(static_cast<short>(0x8000), 0x4000, 0x2000, 0x1000, 0x800, 0x400, 0x200,
                                            0x100, 0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1);
  const __m256i colour = _mm256_set1_epi16(static_cast<short>(k.colour));
  const __m128i pattern8 = _mm_srli_epi16(_mm256_castsi256_si128(pattern), 8);
  const __m128i colour8 = _mm256_castsi256_si128(colour);
  const int32_t cols = k.lastCol - k.skipLeft;
  const uint32_t visible = ~(~uint32_t{0} >> 1 >> (cols - 1));  // the top cols bits, 1 <= cols <= 32
  const uint8_t* rb = k.rows;
  uint8_t* out = k.out;
  for (int32_t r = 0; r < k.height; ++r, rb += k.bytesPerRow, out += k.pitch) {
    uint32_t word = 0;
    for (size_t i = 0; i < k.take; ++i) word |= uint32_t{rb[i]} << (24 - 8 * i);
    word = (word << k.skipLeft) & visible;
    auto* p = reinterpret_cast<uint16_t*>(out);
    int32_t i = 0;
    for (; i + 16 <= cols; i += 16, word <<= 16)
      pick16(p + i, lanes_with(_mm256_set1_epi16(static_cast<short>(word >> 16)), pattern), colour);
    if (i + 8 <= cols) {
      pick8(p + i, lanes_with(_mm_set1_epi16(static_cast<short>(word >> 24)), pattern8), colour8);
      i += 8;
      word <<= 8;
    }
    for (; word != 0; ++i, word <<= 1)
      if (word & 0x80000000u) p[i] = k.colour;
  }
}

}  // namespace

bool blit_glyph_avx2(const DrawCommand& c) {
  GlyphClip k;
  if (!glyph_clip(c, &k)) return true;
  if (k.under) return false;
  if (whole(k)) {
    switch (k.take) {
      case 1: whole_rows_avx2<1>(k); return true;
      case 2: whole_rows_avx2<2>(k); return true;
      case 3: whole_rows_avx2<3>(k); return true;
      case 4: whole_rows_avx2<4>(k); return true;
      default: break;
    }
  }
  clipped_rows_avx2(k);
  return true;
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

bool blit_glyph_avx2(const DrawCommand&) { return false; }
bool blit_glyph_avx512(const DrawCommand&) { return false; }

#endif
