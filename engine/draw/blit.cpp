// Span blitters: every shape kind is a walker (unscaled or scaled) feeding a
// span routine made of one pixel operation, a source accessor and a depth
// policy, instantiated per pixel format. Rectangles, raw images, picture
// blocks and glyphs have their own loops over the same operations.
#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "engine/core/error.h"
#include "engine/draw/blit_walk.h"
#include "engine/draw/dlist_internal.h"

uint16_t g_blitColumnMap[DL_SCREEN_W];
int64_t g_blitColumnStep = 0;

namespace {

struct F565 {
  static constexpr uint16_t M = 0xF7DE;
  static constexpr bool k565 = true;
};
struct F555 {
  static constexpr uint16_t M = 0x7BDE;
  static constexpr bool k565 = false;
};

// Eight pixels at a time through the compiler's vector extensions: plain C++
// that becomes SSE2 on x86-64 and NEON on ARM, and scalar code elsewhere.
// Loads and stores go through memcpy, so nothing needs alignment.
typedef uint16_t V8 __attribute__((vector_size(16)));
typedef int16_t V8s __attribute__((vector_size(16)));
constexpr int kLanes = 8;
inline V8 ld8(const uint16_t* p) {
  V8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void st8(uint16_t* p, V8 v) { std::memcpy(p, &v, sizeof v); }
inline V8 splat(uint16_t v) { return V8{} + v; }
inline V8 sel(V8 m, V8 a, V8 b) { return (a & m) | (b & ~m); }  // m lanes all ones: a, else b

// Tables and values a span reads, chosen once per command.
struct Ctx {
  const ShadeTable* shade = nullptr;
  const GreyTable* grey = nullptr;
  const AlphaTable* alphaS = nullptr;
  const AlphaTable* alphaD = nullptr;
  const ShadeTable* shadeS = nullptr;
  const ShadeTable* shadeD = nullptr;
  const AlphaMapEntry* amap = nullptr;
  uint16_t param = 0;
  uint16_t shadeF = 0;  // the shade level as the factor its table was built from
  uint16_t levelS = 0;  // the alpha levels, for OpAlpha32
  uint16_t levelD = 0;
};

// ---- pixel operations: d' = px(s, d)
// An operation with kVec also has pxv, the same over eight lanes. kSrcOnly:
// the result does not depend on d, so a span may redo pixels it has drawn.
// kNoSrc: s is not read.
struct OpBase {
  static constexpr bool kCopy = false;
  static constexpr bool kFill = false;
  static constexpr bool kVec = false;
  static constexpr bool kSrcOnly = false;
  static constexpr bool kNoSrc = false;
};
struct OpCopy : OpBase {
  static constexpr bool kCopy = true;
  static constexpr bool kVec = true;
  static constexpr bool kSrcOnly = true;
  static uint16_t px(uint16_t s, uint16_t, const Ctx&) { return s; }
  static V8 pxv(V8 s, V8, const Ctx&) { return s; }
};
struct OpFill : OpBase {
  static constexpr bool kFill = true;
  static constexpr bool kVec = true;
  static constexpr bool kSrcOnly = true;
  static constexpr bool kNoSrc = true;
  static uint16_t px(uint16_t, uint16_t, const Ctx& k) { return k.param; }
  static V8 pxv(V8, V8, const Ctx& k) { return splat(k.param); }
};
// The saturation masks are computed from the carry and borrow bits instead of
// read from their tables (the same values, see dlist_build_blend_masks), so
// that the plain loops vectorise.
// All in 16 bits: a carry out of bit 15 shows as the sum wrapping below d.
inline uint16_t bit_mask(uint32_t x, int bit, uint16_t m) {
  return static_cast<uint16_t>(static_cast<uint16_t>(0 - ((x >> bit) & 1)) & m);
}
inline V8 bit_mask(V8 x, int bit, uint16_t m) { return (V8{} - ((x >> bit) & 1)) & m; }
template <class F>
struct OpAdd : OpBase {
  static uint16_t px(uint16_t s, uint16_t d, const Ctx&) {
    const uint16_t sum = static_cast<uint16_t>(d + s);
    const uint16_t x = static_cast<uint16_t>(s ^ d ^ sum);  // carry into each bit
    uint16_t mask;
    if constexpr (F::k565) {
      const uint16_t top = static_cast<uint16_t>(sum < d ? 0xF800 : 0);
      mask = static_cast<uint16_t>(top | bit_mask(x, 11, 0x07E0) | bit_mask(x, 5, 0x001F));
    } else {
      mask = static_cast<uint16_t>(bit_mask(x, 15, 0x7C00) | bit_mask(x, 10, 0x03E0) | bit_mask(x, 5, 0x001F));
    }
    return static_cast<uint16_t>(sum | mask);
  }
  static constexpr bool kVec = true;
  static V8 pxv(V8 s, V8 d, const Ctx&) {
    const V8 sum = d + s;
    const V8 x = s ^ d ^ sum;
    if constexpr (F::k565) {
      const V8 top = reinterpret_cast<V8>(sum < d) & 0xF800;
      return sum | top | bit_mask(x, 11, 0x07E0) | bit_mask(x, 5, 0x001F);
    } else {
      return sum | bit_mask(x, 15, 0x7C00) | bit_mask(x, 10, 0x03E0) | bit_mask(x, 5, 0x001F);
    }
  }
};
template <class F>
struct OpSub : OpBase {
  static uint16_t px(uint16_t s, uint16_t d, const Ctx&) {
    uint16_t r = static_cast<uint16_t>(d - s);
    uint16_t clear;
    if constexpr (F::k565) {
      r = static_cast<uint16_t>(r + (d < s ? 1 : 0));
      const uint16_t x = static_cast<uint16_t>(d ^ s ^ r);
      clear = static_cast<uint16_t>(bit_mask(x, 0, 0xF800) | bit_mask(x, 11, 0x07E0) | bit_mask(x, 5, 0x001F));
    } else {
      const uint16_t x = static_cast<uint16_t>(d ^ s ^ r);
      clear = static_cast<uint16_t>(bit_mask(x, 15, 0xFC00) | bit_mask(x, 10, 0x83E0) | bit_mask(x, 5, 0x801F));
    }
    return static_cast<uint16_t>(r & ~clear);
  }
  static constexpr bool kVec = true;
  static V8 pxv(V8 s, V8 d, const Ctx&) {
    V8 r = d - s;
    V8 clear;
    if constexpr (F::k565) {
      r -= reinterpret_cast<V8>(d < s);  // the mask is -1 where d < s
      const V8 x = d ^ s ^ r;
      clear = bit_mask(x, 0, 0xF800) | bit_mask(x, 11, 0x07E0) | bit_mask(x, 5, 0x001F);
    } else {
      const V8 x = d ^ s ^ r;
      clear = bit_mask(x, 15, 0xFC00) | bit_mask(x, 10, 0x83E0) | bit_mask(x, 5, 0x801F);
    }
    return r & ~clear;
  }
};
// scale(L, p) of the alpha tables when there are 32 levels, as arithmetic:
// 5:6:5 takes floor(channel x L / 32) of every channel; 5:5:5 rounds to
// nearest with an exact half rounding down, and drops bit 15.
template <class F>
inline uint16_t scale32(uint16_t p, uint16_t L) {
  // Every product fits 16 bits (63 x 32 at most), which lets the loops
  // vectorise on 16-bit lanes.
  if constexpr (F::k565) {
    const uint16_t r = static_cast<uint16_t>(static_cast<uint16_t>((p >> 11) * L) >> 5);
    const uint16_t g = static_cast<uint16_t>(static_cast<uint16_t>(((p >> 5) & 63) * L) >> 5);
    const uint16_t b = static_cast<uint16_t>(static_cast<uint16_t>((p & 31) * L) >> 5);
    return static_cast<uint16_t>(r << 11 | g << 5 | b);
  } else {
    auto ch = [L](uint16_t c) {
      const uint16_t v = static_cast<uint16_t>(c * L);
      return static_cast<uint16_t>((v >> 5) + ((v & 31) > 16 ? 1 : 0));
    };
    return static_cast<uint16_t>(ch((p >> 10) & 31) << 10 | ch((p >> 5) & 31) << 5 | ch(p & 31));
  }
}
template <class F>
inline V8 scale32(V8 p, uint16_t L) {
  if constexpr (F::k565) {
    return (((p >> 11) * L) >> 5) << 11 | ((((p >> 5) & 63) * L) >> 5) << 5 | (((p & 31) * L) >> 5);
  } else {
    // Rounding to nearest with an exact half down: a remainder of 17 or more
    // carries, which adding 15 does.
    auto ch = [L](V8 c) { return (c * L + 15) >> 5; };
    return ch((p >> 10) & 31) << 10 | ch((p >> 5) & 31) << 5 | ch(p & 31);
  }
}

// shade(L, p) without its table, over eight lanes: each channel (green in
// the two parts the table halves hold) times f = 255 L / n, over 255. Every
// product fits 16 bits and x / 255 = (x + 1 + x / 256) / 256 below 65026.
inline V8 div255(V8 x) { return (x + 1 + (x >> 8)) >> 8; }
template <class F>
inline V8 shade_vec(V8 p, uint16_t f) {
  auto mul = [f](V8 c) { return div255(c * f); };
  const V8 b = mul((p & 31) << 3) >> 3;
  if constexpr (F::k565) {
    const V8 gLo = (mul(((p >> 5) & 7) << 2) >> 2) << 5;
    const V8 gHi = (mul(((p >> 8) & 7) << 5) >> 2) << 5;
    const V8 r = (mul((p >> 8) & 0xF8) >> 3) << 11;
    return b + gLo + gHi + r;
  } else {
    const V8 gLo = (mul(((p >> 5) & 7) << 3) >> 3) << 5;
    const V8 gHi = (mul(((p >> 8) & 3) << 6) >> 3) << 5;
    const V8 r = (mul(((p >> 10) & 31) << 3) >> 3) << 10;
    return b + gLo + gHi + r;
  }
}
template <class F>
struct OpAlpha32 : OpBase {
  static uint16_t px(uint16_t s, uint16_t d, const Ctx& k) {
    return static_cast<uint16_t>(scale32<F>(s, k.levelS) + scale32<F>(d, k.levelD));
  }
  static constexpr bool kVec = true;
  static V8 pxv(V8 s, V8 d, const Ctx& k) { return scale32<F>(s, k.levelS) + scale32<F>(d, k.levelD); }
};
struct OpAlpha : OpBase {
  static uint16_t px(uint16_t s, uint16_t d, const Ctx& k) {
    return static_cast<uint16_t>(scale_px(k.alphaS, s) + scale_px(k.alphaD, d));
  }
};
struct OpAlphaShade : OpBase {
  static uint16_t px(uint16_t s, uint16_t d, const Ctx& k) {
    return static_cast<uint16_t>(shade_px(k.shadeS, s) + shade_px(k.shadeD, d));
  }
};
template <class F>
struct OpWash : OpBase {
  static uint16_t px(uint16_t, uint16_t d, const Ctx& k) {
    return static_cast<uint16_t>((uint32_t{static_cast<uint16_t>(d & F::M)} + (k.param & F::M)) >> 1);
  }
  // Both halves are even, so halving each first loses nothing and keeps the
  // sum inside 16 bits.
  static constexpr bool kVec = true;
  static constexpr bool kNoSrc = true;
  static V8 pxv(V8, V8 d, const Ctx& k) { return ((d & F::M) >> 1) + splat(static_cast<uint16_t>((k.param & F::M) >> 1)); }
};
template <class F>
struct OpTint : OpBase {
  static uint16_t px(uint16_t s, uint16_t, const Ctx& k) {
    return static_cast<uint16_t>((uint32_t{static_cast<uint16_t>(s & F::M)} + (k.param & F::M)) >> 1);
  }
  static constexpr bool kVec = true;
  static constexpr bool kSrcOnly = true;
  static V8 pxv(V8 s, V8, const Ctx& k) { return ((s & F::M) >> 1) + splat(static_cast<uint16_t>((k.param & F::M) >> 1)); }
};
struct OpGrey : OpBase {
  static constexpr bool kSrcOnly = true;
  static uint16_t px(uint16_t s, uint16_t, const Ctx& k) { return grey_px(k.grey, s); }
};
template <bool Shaded>
struct OpAlphaMap : OpBase {
  static uint16_t px(uint16_t s, uint16_t d, const Ctx& k) {
    uint32_t i = s & 0xFF;
    if constexpr (Shaded) i = k.shade->lo[i] & 0xFF;
    const AlphaMapEntry& e = k.amap[i];
    return static_cast<uint16_t>(e.colour + shade_px(e.inverse, d));
  }
};
// The source shaded by the command's level first.
template <class F, class Op>
struct Shaded : OpBase {
  static constexpr bool kVec = Op::kVec;
  static constexpr bool kSrcOnly = Op::kSrcOnly;
  static uint16_t px(uint16_t s, uint16_t d, const Ctx& k) { return Op::px(shade_px(k.shade, s), d, k); }
  static V8 pxv(V8 s, V8 d, const Ctx& k) { return Op::pxv(shade_vec<F>(s, k.shadeF), d, k); }
};

// ---- depth policies
struct NoDepth {
  static constexpr bool kTest = false;
};
template <bool Mode1>
struct DepthTest {
  static constexpr bool kTest = true;
  const uint16_t* const* rows;
  int16_t value;
  int parity;  // X + Y parity of the hidden pixels mode 1 draws
  bool pass(uint16_t map, int32_t X, int32_t Y) const {
    if (value < static_cast<int16_t>(map)) return true;
    if constexpr (Mode1) return ((X + Y) & 1) == parity;
    return false;
  }
  // Lanes X .. X+7 of row Y.
  V8 passv(V8 map, int32_t X, int32_t Y) const {
    V8 m = reinterpret_cast<V8>(V8s{} + value < reinterpret_cast<V8s>(map));
    if constexpr (Mode1) {
      constexpr V8 kEven = {0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0};
      m |= ((X + Y - parity) & 1) ? ~kEven : kEven;
    }
    return m;
  }
};

// ---- sources
struct LinSrc {
  const uint16_t* p;
  int32_t X0;
  uint16_t at(int32_t X) const { return p[X - X0]; }
};
struct MapSrc {
  const uint16_t* px;
  int32_t start;
  int32_t count;  // pixels of the run
  uint16_t at(int32_t X) const { return px[static_cast<int16_t>(g_blitColumnMap[X]) - start]; }
};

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

__attribute__((target("ssse3"))) int32_t gather_ssse3(uint16_t* out, const MapSrc& src, int32_t X0, int32_t X1) {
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
const bool g_gatherBytes = __builtin_cpu_supports("ssse3");
#endif

// Whole ratios need no map: at half the size a span takes every other source
// pixel, at the same size a copy, at twice the size every pixel twice. The
// map's step is exact at these scales (2^32 / scale x has no remainder).
// Each gives the columns it did; loads stay inside the run.
int32_t gather_half(uint16_t* out, const uint16_t* s, int32_t n, int32_t avail) {
  int32_t k = 0;
  for (; k + kLanes <= n && 2 * k + 2 * kLanes <= avail; k += kLanes) {
    const V8 a = ld8(s + 2 * k), b = ld8(s + 2 * k + kLanes);
    st8(out + k, __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14));
  }
  return k;
}
int32_t gather_double(uint16_t* out, const uint16_t* s, int32_t n, int32_t avail, bool odd) {
  int32_t k = 0;
  if (odd && n > 0) {  // the span starts on the second column of a pair
    out[0] = s[0];
    ++s;
    --avail;
    k = 1;
  }
  for (int32_t j = 0; k + 2 * kLanes <= n && j + kLanes <= avail; k += 2 * kLanes, j += kLanes) {
    const V8 v = ld8(s + j);
    st8(out + k, __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3));
    st8(out + k + kLanes, __builtin_shufflevector(v, v, 4, 4, 5, 5, 6, 6, 7, 7));
  }
  return k;
}

// out[0 .. X1-X0-1] = the scaled span's source pixels.
inline void gather(uint16_t* out, const MapSrc& src, int32_t X0, int32_t X1) {
  int32_t X = X0;
  const int32_t n = X1 - X0;
  const int32_t first = static_cast<int16_t>(g_blitColumnMap[X0]) - src.start;
  const int64_t step = g_blitColumnStep;
  if (step == 0x10000) {
    std::memcpy(out, src.px + first, 2 * static_cast<size_t>(n));
    return;
  }
  if (step == 0x20000) {
    X += gather_half(out, src.px + first, n, src.count - first);
  } else if (step == 0x8000) {
    const bool odd = n > 1 && g_blitColumnMap[X0 + 1] != g_blitColumnMap[X0];
    X += gather_double(out, src.px + first, n, src.count - first, odd);
  }
#if defined(__x86_64__) && defined(__GNUC__)
  else if (g_gatherBytes && n >= 8) {
    X += gather_ssse3(out, src, X0, X1);
  }
#endif
  for (; X < X1; ++X) out[X - X0] = src.at(X);
}

// Target columns X0..X1-1 of row Y from src[0 .. X1-X0-1] (unread when the
// operation takes no source): eight at a time where the operation has a
// vector form, the rest one by one.
template <class Op, class D>
inline void span_lin(uint16_t* row, int32_t Y, int32_t X0, int32_t X1, const uint16_t* src, const Ctx& kIn,
                     const D& dpIn) {
  // Local copies: the target's u16 stores could otherwise alias the u16 and
  // i16 values in them, forcing a reload per pixel.
  const Ctx k = kIn;
  const D dp = dpIn;
  const int32_t n = X1 - X0;
  uint16_t* out = row + X0;
  const uint16_t* drow = nullptr;
  if constexpr (D::kTest) drow = dp.rows[Y] + X0;
  int32_t i = 0;
  if constexpr (Op::kVec) {
    if (n >= kLanes) {
      auto lanes = [&](int32_t at) {
        const V8 sv = Op::kNoSrc ? V8{} : ld8(src + at);
        if constexpr (!D::kTest && Op::kSrcOnly) {
          return Op::pxv(sv, V8{}, k);
        } else {
          const V8 d = ld8(out + at);
          const V8 r = Op::pxv(sv, d, k);
          if constexpr (D::kTest) return sel(dp.passv(ld8(drow + at), X0 + at, Y), r, d);
          else return r;
        }
      };
      // The last pixels as one more group ending at the span's end, over
      // some drawn by the loop: only where drawing a pixel twice changes
      // nothing. It is made before the loop stores, from the same old
      // pixels, so its loads never wait on those stores.
      V8 last{};
      const bool overlap = Op::kSrcOnly && n % kLanes != 0;
      if (overlap) last = lanes(n - kLanes);
      for (; i + kLanes <= n; i += kLanes) st8(out + i, lanes(i));
      if (overlap) {
        st8(out + n - kLanes, last);
        i = n;
      }
    }
  }
  for (; i < n; ++i) {
    // Every pixel stored, hidden ones with their old value.
    const uint16_t d = out[i];
    const uint16_t r = Op::px(Op::kNoSrc ? 0 : src[i], d, k);
    if constexpr (D::kTest) out[i] = dp.pass(drow[i], X0 + i, Y) ? r : d;
    else out[i] = r;
  }
}

template <class Op, class D, class S>
inline void span(uint16_t* row, int32_t Y, int32_t X0, int32_t X1, const S& src, const Ctx& k, const D& dp) {
  if constexpr (std::is_same_v<S, LinSrc>) {
    span_lin<Op, D>(row, Y, X0, X1, src.p, k, dp);
  } else if constexpr (!Op::kNoSrc && !(Op::kCopy && !D::kTest)) {
    // Gather the scaled span's source pixels first, so that the operation
    // itself runs over contiguous pixels like an unscaled span.
    uint16_t gathered[DL_SCREEN_W];
    gather(gathered, src, X0, X1);
    span_lin<Op, D>(row, Y, X0, X1, gathered, k, dp);
  } else if constexpr (Op::kNoSrc) {
    span_lin<Op, D>(row, Y, X0, X1, nullptr, k, dp);
  } else {
    gather(row + X0, src, X0, X1);
  }
}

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
// is inlined so that its runs are copied without a call, and it is built once
// more for each wider move the CPU may have (32 and 64 bytes).
template <size_t kBlock>
__attribute__((flatten)) void copy_walk_by(const DrawCommand& c) {
  blit_walk(c, [](uint16_t* row, int32_t, int32_t X0, int32_t X1, const uint16_t* src) {
    copy_run<kBlock>(row + X0, src, X1 - X0);
  });
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"), flatten)) void copy_walk_avx2(const DrawCommand& c) { copy_walk_by<32>(c); }
__attribute__((target("avx512f"), flatten)) void copy_walk_avx512(const DrawCommand& c) { copy_walk_by<64>(c); }
#endif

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
  if (g_copyWidth == 64) return copy_walk_avx512(c);
  if (g_copyWidth == 32) return copy_walk_avx2(c);
#endif
  copy_walk_by<16>(c);
}

template <class Op, bool Scaled, class D>
void walk(const DrawCommand& c, const Ctx& k, const D& dp) {
  if constexpr (std::is_same_v<Op, OpCopy> && !Scaled && !D::kTest) {
    copy_walk(c);
  } else if constexpr (!Scaled) {
    blit_walk(c, [&](uint16_t* row, int32_t Y, int32_t X0, int32_t X1, const uint16_t* src) {
      span<Op, D>(row, Y, X0, X1, LinSrc{src, X0}, k, dp);
    });
  } else {
    blit_walk_scaled<Op::kSrcOnly && !D::kTest>(
        c, [&](uint16_t* row, int32_t Y, int32_t X0, int32_t X1, const uint16_t* px, int32_t start, int32_t count) {
          span<Op, D>(row, Y, X0, X1, MapSrc{px, start, count}, k, dp);
        });
  }
}

int clamp_level(uint32_t v) { return static_cast<int>(std::min<uint32_t>(v, static_cast<uint32_t>(g_dl.levels))); }

// One shape kind B (0..13, 24..27) on one walker with one depth policy. Kind
// is the command's own kind (kind 9 alone blends through the shade tables).
template <class F, int B, bool Scaled, class D>
void shape_kind(const DrawCommand& c, const D& dp) {
  Ctx k;
  k.param = static_cast<uint16_t>(c.param);
  const int L = dl_level(c);
  if (L >= 0) {
    k.shade = &g_dl.shades[L];
    k.shadeF = static_cast<uint16_t>(255u * static_cast<uint32_t>(L) / static_cast<uint32_t>(g_dl.levels));
  }
  if constexpr (B == DK_COPY || B == DK_COPY_SCALED) {
    if (L >= 0) walk<Shaded<F, OpCopy>, Scaled>(c, k, dp);
    else walk<OpCopy, Scaled>(c, k, dp);
  } else if constexpr (B == DK_FILL || B == DK_FILL_SCALED) {
    walk<OpFill, Scaled>(c, k, dp);
  } else if constexpr (B == DK_ADD || B == DK_ADD_SCALED) {
    if (L >= 0) walk<Shaded<F, OpAdd<F>>, Scaled>(c, k, dp);
    else walk<OpAdd<F>, Scaled>(c, k, dp);
  } else if constexpr (B == DK_SUB || B == DK_SUB_SCALED) {
    if (L >= 0) walk<Shaded<F, OpSub<F>>, Scaled>(c, k, dp);
    else walk<OpSub<F>, Scaled>(c, k, dp);
  } else if constexpr (B == DK_ALPHA || B == DK_ALPHA_SCALED) {
    const int a = clamp_level(c.param & 0xFFFF), b = clamp_level(c.param >> 16);
    if (c.kind == DK_ALPHA_SCALED) {
      k.shadeS = &g_dl.shades[a];
      k.shadeD = &g_dl.shades[b];
      walk<OpAlphaShade, Scaled>(c, k, dp);
    } else if (g_dl.levels == 32) {
      k.levelS = static_cast<uint16_t>(a);
      k.levelD = static_cast<uint16_t>(b);
      walk<OpAlpha32<F>, Scaled>(c, k, dp);
    } else {
      k.alphaS = &g_dl.alphas[a];
      k.alphaD = &g_dl.alphas[b];
      walk<OpAlpha, Scaled>(c, k, dp);
    }
  } else if constexpr (B == DK_WASH || B == DK_WASH_SCALED) {
    walk<OpWash<F>, Scaled>(c, k, dp);
  } else if constexpr (B == DK_TINT || B == DK_TINT_SCALED) {
    walk<OpTint<F>, Scaled>(c, k, dp);
  } else if constexpr (B == DK_GREY || B == DK_GREY_SCALED) {
    k.grey = &g_dl.greys[L >= 0 ? L : g_dl.levels];
    walk<OpGrey, Scaled>(c, k, dp);
  } else if constexpr (B == DK_ALPHA_MAP || B == DK_ALPHA_MAP_SCALED) {
    alpha_map_build(static_cast<uint16_t>(c.param));
    k.amap = g_dl.alphaMap;
    if (L >= 0) walk<OpAlphaMap<true>, Scaled>(c, k, dp);
    else walk<OpAlphaMap<false>, Scaled>(c, k, dp);
  }
}

// The depth policy of a depth-tested command: mode 1 checkerboards hidden
// pixels, any other mode leaves them out; with no depth rows set yet every
// pixel is visible.
template <class Body>
void with_depth(const DrawCommand& c, int parity, Body&& body) {
  if (!g_dl.depthRows) {
    body(NoDepth{});
  } else if (c.depthMode == 1) {
    body(DepthTest<true>{g_dl.depthRows, static_cast<int16_t>(c.depthValue), parity});
  } else {
    body(DepthTest<false>{g_dl.depthRows, static_cast<int16_t>(c.depthValue), parity});
  }
}

template <class F, int B, bool Depth>
void shape_entry_f(const DrawCommand& c) {
  constexpr bool scaled = (B & 1) != 0;
  if constexpr (Depth) {
    with_depth(c, scaled ? 1 : 0, [&](const auto& dp) { shape_kind<F, B, scaled>(c, dp); });
  } else {
    shape_kind<F, B, scaled>(c, NoDepth{});
  }
}

template <int Kind>
void blit_shape_entry(const DrawCommand& c) {
  constexpr int B = Kind >= DK_COPY_DEPTH ? Kind - 30 : Kind;
  if (!c.image || !g_dl.shades) return;
  if (g_dl.format == DL_FORMAT_565) shape_entry_f<F565, B, (Kind >= DK_COPY_DEPTH)>(c);
  else shape_entry_f<F555, B, (Kind >= DK_COPY_DEPTH)>(c);
}

// ---- rectangles, raw images, picture blocks

template <class D>
bool pass_at(const D& dp, const uint16_t* drow, int32_t X, int32_t Y) {
  if constexpr (D::kTest) return dp.pass(drow[X], X, Y);
  else return true;
}

template <class Op, class D>
void window_rows(const Ctx& k, const D& dp) {
  const BlitWindow& w = g_dl.win;
  for (int32_t Y = w.top; Y < w.bottom; ++Y) {
    uint16_t* row = dl_row(Y);
    if constexpr (!D::kTest && Op::kFill) std::fill(row + w.left, row + w.right, k.param);
    else span_lin<Op, D>(row, Y, w.left, w.right, nullptr, k, dp);
  }
}

template <class F, bool Half, bool Depth>
void rect_f(const DrawCommand& c) {
  Ctx k;
  k.param = static_cast<uint16_t>(c.param);
  using Op = std::conditional_t<Half, OpWash<F>, OpFill>;
  if constexpr (Depth) with_depth(c, 0, [&](const auto& dp) { window_rows<Op>(k, dp); });
  else window_rows<Op>(k, NoDepth{});
}

template <bool Half, bool Depth>
void blit_rect_entry(const DrawCommand& c) {
  if (g_dl.format == DL_FORMAT_565) rect_f<F565, Half, Depth>(c);
  else rect_f<F555, Half, Depth>(c);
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
void blit_glyph_entry(const DrawCommand& c) {
  const auto* g = static_cast<const GlyphSet*>(c.image);
  if (!g || !g->bits || c.glyphIndex >= g->count || g->bytesPerRow <= 0 || g->width <= 0 || g->height <= 0) return;
  const int64_t x1 = int64_t{c.x} + g->width, y1 = int64_t{c.y} + g->height;
  if (!blitwalk::near(c.x) || !blitwalk::near(c.y) || !blitwalk::near(x1) || !blitwalk::near(y1)) return;
  if (!blit_clip_box(c.x, c.y, static_cast<int32_t>(x1), static_cast<int32_t>(y1))) return;
  const BlitWindow& w = g_dl.win;
  const int L = dl_level(c);
  const AlphaTable* under = (L >= 0 && g_dl.alphas) ? &g_dl.alphas[g_dl.levels - L] : nullptr;
  const uint16_t colour = static_cast<uint16_t>(c.param);
  const size_t bpr = static_cast<size_t>(g->bytesPerRow);
  const uint8_t* glyph = g->bits + static_cast<size_t>(c.glyphIndex) * bpr * static_cast<size_t>(g->height);
  const int32_t lastCol = std::min(w.rightLocal, 32);
  const size_t take = std::min<size_t>(bpr, 4);
  if (w.skipLeft >= lastCol) return;
  constexpr V8 kBit = {0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1};
  const V8 colourV = splat(colour);
  for (int32_t r = w.topLocal; r < w.bottomLocal; ++r) {
    const uint8_t* rb = glyph + static_cast<size_t>(r) * bpr;
    uint32_t word = 0;
    for (size_t i = 0; i < take; ++i) word |= uint32_t{rb[i]} << (24 - 8 * i);
    if (word == 0) continue;
    // Only the visible columns' bits, then one step per set bit.
    if (w.skipLeft > 0) word &= 0xFFFFFFFFu >> w.skipLeft;
    if (lastCol < 32) word &= ~(0xFFFFFFFFu >> lastCol);
    uint16_t* row = dl_row(c.y + r) + w.left;
    if (!under) {
      // Eight columns at a time from the first visible one, each lane taking
      // the colour where its bit is set; the columns left over bit by bit.
      word <<= w.skipLeft;
      const int32_t n = lastCol - w.skipLeft;
      int32_t i = 0;
      for (; i + kLanes <= n; i += kLanes, word <<= kLanes) {
        const V8 bits = splat(static_cast<uint16_t>(word >> 24)) & kBit;
        const V8 d = ld8(row + i);
        st8(row + i, sel(reinterpret_cast<V8>(bits != 0), colourV, d));
      }
      for (; word != 0; ++i, word <<= 1)
        if (word & 0x80000000u) row[i] = colour;
      continue;
    }
    while (word != 0) {
      const int col = __builtin_clz(word);
      word &= ~(0x80000000u >> col);
      uint16_t& d = row[col - w.skipLeft];
      d = static_cast<uint16_t>(scale_px(under, d) + colour);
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

constexpr BlitFn kBuiltIn[DL_KINDS] = {
    blit_shape_entry<0>,  blit_shape_entry<1>,  blit_shape_entry<2>,  blit_shape_entry<3>,
    blit_shape_entry<4>,  blit_shape_entry<5>,  blit_shape_entry<6>,  blit_shape_entry<7>,
    blit_shape_entry<8>,  blit_shape_entry<9>,  blit_shape_entry<10>, blit_shape_entry<11>,
    blit_shape_entry<12>, blit_shape_entry<13>,
    blit_glyph_entry,                  // 14
    blit_rect_entry<false, false>,     // 15
    blit_rect_entry<true, false>,      // 16
    blit_block_entry<false>,           // 17
    blit_not_built,                    // 18 plane
    blit_image_entry<false>,           // 19
    blit_not_built, blit_not_built,    // 20, 21 displacement
    blit_not_built,                    // 22 outline
    blit_nothing,                      // 23 scaled outline draws nothing
    blit_shape_entry<24>, blit_shape_entry<25>, blit_shape_entry<26>, blit_shape_entry<27>,
    blit_not_built, blit_not_built,    // 28, 29 shifted displacement
    blit_shape_entry<30>, blit_shape_entry<31>, blit_shape_entry<32>, blit_shape_entry<33>,
    blit_shape_entry<34>, blit_shape_entry<35>, blit_shape_entry<36>, blit_shape_entry<37>,
    blit_shape_entry<38>, blit_shape_entry<39>, blit_shape_entry<40>, blit_shape_entry<41>,
    blit_shape_entry<42>, blit_shape_entry<43>,
    blit_glyph_entry,                  // 44 = 14
    blit_rect_entry<false, true>,      // 45
    blit_rect_entry<true, true>,       // 46
    blit_block_entry<true>,            // 47
    blit_not_built,                    // 48 = 18
    blit_image_entry<true>,            // 49
    blit_not_built, blit_not_built,    // 50, 51
    blit_not_built,                    // 52 = 22
    blit_nothing,                      // 53 = 23
    blit_shape_entry<54>, blit_shape_entry<55>,
    blit_shape_entry<26>, blit_shape_entry<27>,  // 56, 57: no depth test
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
    if (depth) shape_entry_f<F565, DK_FILL_SCALED, true>(f);
    else shape_entry_f<F565, DK_FILL_SCALED, false>(f);
  } else {
    if (depth) shape_entry_f<F565, DK_FILL, true>(f);
    else shape_entry_f<F565, DK_FILL, false>(f);
  }
}
