// The glyph rows with the wide lanes. A glyph is at most 32 columns of 1-bit
// rows drawn in one colour, so the work is turning each row's bits into
// lanes: the row's bytes, as they lie in memory, are set in every lane and
// each lane keeps its own bit as a lane of ones. Whole glyphs (every column
// of the bytes read, the common case) have their own loops by bytes a row;
// clipped glyphs shift the columns down to the first visible one.
#include "engine/draw/blit_glyph.h"

#include <cstring>

#include "engine/util/isa_target.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {
// The glyph drawn whole: every column of every byte read, none clipped.
inline bool whole(const GlyphClip& k) {
  return k.skipLeft == 0 && k.lastCol == 8 * static_cast<int32_t>(k.take);
}
}  // namespace

// ---- AVX2
SV_ISA_BEGIN("avx2")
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

// A glyph drawn whole, E bytes a row read: sixteen columns a step from two
// of the row's bytes set in every lane as they lie in memory (the first
// byte low), each lane keeping its column's bit; a last odd byte eight
// columns. Four rows a turn, from local copies of the clip (the target's
// stores could otherwise alias it).
template <int E>
void whole_rows_avx2(const GlyphClip& k) {
  const __m256i pattern = _mm256_setr_epi16(0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1, static_cast<short>(0x8000), 0x4000,
                                            0x2000, 0x1000, 0x800, 0x400, 0x200, 0x100);
  const __m256i colour = _mm256_set1_epi16(static_cast<short>(k.colour));
  const __m128i pattern8 = _mm256_castsi256_si128(pattern), colour8 = _mm256_castsi256_si128(colour);
  const size_t bpr = k.bytesPerRow;
  const intptr_t pitch = k.pitch;
  auto row = [&](const uint8_t* rb, uint8_t* out) {
    auto* p = reinterpret_cast<uint16_t*>(out);
    for (int j = 0; j + 2 <= E; j += 2) {
      uint16_t two;
      std::memcpy(&two, rb + j, 2);
      pick16(p + 8 * j, lanes_with(_mm256_set1_epi16(static_cast<short>(two)), pattern), colour);
    }
    if constexpr (E % 2 != 0) pick8(p + 8 * (E - 1), lanes_with(_mm_set1_epi16(rb[E - 1]), pattern8), colour8);
  };
  const uint8_t* rb = k.rows;
  uint8_t* out = k.out;
  int32_t h = k.height;
  for (; h >= 4; h -= 4, rb += 4 * bpr, out += 4 * pitch) {
    row(rb, out);
    row(rb + bpr, out + pitch);
    row(rb + 2 * bpr, out + 2 * pitch);
    row(rb + 3 * bpr, out + 3 * pitch);
  }
  for (; h > 0; --h, rb += bpr, out += pitch) row(rb, out);
}

// Any other glyph: the row's visible bits from the top of a word, sixteen
// columns a step while sixteen are left, eight while eight are, then the
// last ones one by one.
__attribute__((always_inline)) inline void clipped_rows_avx2(const GlyphClip& k) {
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

void blit_glyph_avx2(const DrawCommand& c) {
  GlyphClip k;
  if (!glyph_clip(c, &k)) return;
  if (whole(k)) {
    switch (k.take) {
      case 1: return whole_rows_avx2<1>(k);
      case 2: return whole_rows_avx2<2>(k);
      case 3: return whole_rows_avx2<3>(k);
      case 4: return whole_rows_avx2<4>(k);
      default: break;
    }
  }
  clipped_rows_avx2(k);
}
SV_ISA_END

#else

void blit_glyph_avx2(const DrawCommand&) {}

#endif
