#include "engine/movie/movie_player.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/movie/movie_frame.h"
#include "engine/platform/fs.h"
#include "engine/platform/movie.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

DisplayRect movie_fit_rect(const DisplayRect& rect, uint32_t flags, int32_t vw, int32_t vh,
                           const DisplayRect& current) {
  const int64_t rw = static_cast<int64_t>(rect.right) - rect.left;
  const int64_t rh = static_cast<int64_t>(rect.bottom) - rect.top;
  DisplayRect d = current;
  switch (flags & 0xFFFF0000u) {
    case MOVIE_FIT_NATURAL: {
      int32_t left = static_cast<int32_t>(rect.left + (rw - vw) / 2);
      int32_t top = static_cast<int32_t>(rect.top + (rh - vh) / 2);
      d = {left, top, left + vw, top + vh};
      break;
    }
    case MOVIE_FIT_STRETCH:
    case MOVIE_FIT_STRETCH2:
      d = rect;
      break;
    case MOVIE_FIT_ASPECT: {
      if (vw <= 0 || vh <= 0) break;
      // The aspect ratios compared by cross-multiplying.
      if (rw * vh < static_cast<int64_t>(vw) * rh) {
        int32_t h = static_cast<int32_t>(rw * vh / vw);
        int32_t top = static_cast<int32_t>(rect.top + (rh - h) / 2);
        d = {rect.left, top, rect.right, top + h};
      } else {
        int32_t w = static_cast<int32_t>(rh * vw / vh);
        int32_t left = static_cast<int32_t>(rect.left + (rw - w) / 2);
        d = {left, rect.top, left + w, rect.bottom};
      }
      break;
    }
    default:
      break;
  }
  return d;
}

namespace {

constexpr int32_t kTableMax = 1024;

// Target columns i0 .. i1-1 of a row (rect-relative) from a source row by the
// column table; the common scales without the table: the same width is a
// copy, twice the width doubles every pixel eight at a time.
typedef uint16_t MovieLanes __attribute__((vector_size(16)));
#if defined(__x86_64__) && defined(__GNUC__)
// Doubling 32 columns a step with AVX2: the quarters reordered so that each
// half's unpack with itself doubles sixteen pixels in order. Returns the
// columns done, an even count of at most n.
__attribute__((target("avx2"))) int64_t double_avx2(const uint16_t* src, uint16_t* dst, int64_t n) {
  int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i / 2)), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_unpacklo_epi16(v, v));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 16), _mm256_unpackhi_epi16(v, v));
  }
  return i;
}
bool g_doubleAvx2 = __builtin_cpu_supports("avx2");
#endif
void draw_row(const uint16_t* src, uint16_t* row, int64_t left, const int32_t* col, int64_t i0, int64_t i1,
              int kind) {
  uint16_t* dst = row + (left + i0);  // dst[k] is rect column i0 + k
  if (kind == 1) {
    std::memcpy(dst, src + i0, static_cast<size_t>(i1 - i0) * 2);
    return;
  }
  int64_t i = i0;
  if (kind == 2) {
    if (i & 1) {
      dst[i - i0] = src[i >> 1];
      ++i;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    if (g_doubleAvx2) i += double_avx2(src + (i >> 1), dst + (i - i0), i1 - i);
#endif
    for (; i + 16 <= i1; i += 16) {
      MovieLanes v;
      std::memcpy(&v, src + (i >> 1), sizeof v);
#if defined(__clang__)
      const MovieLanes lo = __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3);
      const MovieLanes hi = __builtin_shufflevector(v, v, 4, 4, 5, 5, 6, 6, 7, 7);
#else
      const MovieLanes lo = __builtin_shuffle(v, MovieLanes{0, 0, 1, 1, 2, 2, 3, 3});
      const MovieLanes hi = __builtin_shuffle(v, MovieLanes{4, 4, 5, 5, 6, 6, 7, 7});
#endif
      std::memcpy(dst + (i - i0), &lo, sizeof lo);
      std::memcpy(dst + (i - i0) + 8, &hi, sizeof hi);
    }
    for (; i < i1; ++i) dst[i - i0] = src[i >> 1];
    return;
  }
  for (; i < i1; ++i) dst[i - i0] = src[col[i]];
}

// Where the drawn rows come from: 16-bit rows in memory, or the frame a
// movie holds as it was decoded, each row converted on the way (into the
// target itself where the width is the frame's, else into a row of our own
// that the scaling reads).
struct RowSource {
  const uint8_t* frame = nullptr;
  int32_t pitch = 0;
  OsMovie* movie = nullptr;
  int pixelFormat = MOV_PIXEL_565;
};

constexpr int32_t kHeldRowMax = 8192;  // the widest frame the movie source opens

void draw_scaled(const RowSource& source, int32_t fw, int32_t fh, uint8_t* target, int32_t targetW,
                 int32_t targetH, int32_t targetPitch, const DisplayRect& rect, bool interlaced) {
  if ((!source.frame && !source.movie) || !target || fw <= 0 || fh <= 0) return;
  if (source.movie && fw > kHeldRowMax) return;
  const int64_t fullW = static_cast<int64_t>(rect.right) - rect.left;
  int64_t W = fullW;
  int64_t H = static_cast<int64_t>(rect.bottom) - rect.top;
  if (W <= 0 || H <= 0) return;
  W = std::min<int64_t>(W, kTableMax);
  const int64_t rows = interlaced ? std::min<int64_t>(H / 2, kTableMax) : std::min<int64_t>(H, 2 * kTableMax);
  // The columns inside the target, found once instead of tested per pixel.
  const int64_t i0 = std::max<int64_t>(0, -int64_t{rect.left});
  const int64_t i1 = std::min<int64_t>(W, int64_t{targetW} - rect.left);
  if (i1 <= i0) return;
  // i x fw / fullW is i at the same width and i / 2 at twice the width;
  // other widths read the table, stepped by quotient and remainder rather
  // than divided per column.
  const int kind = fullW == fw ? 1 : fullW == 2 * int64_t{fw} ? 2 : 0;
  int32_t col[kTableMax];
  if (kind == 0) {
    const int64_t q = fw / fullW, rem = fw % fullW;
    int64_t c = 0, r = 0;
    for (int64_t i = 0; i < W; ++i) {
      col[i] = static_cast<int32_t>(c);
      c += q;
      r += rem;
      if (r >= fullW) {
        r -= fullW;
        ++c;
      }
    }
  }
  // The source columns the table's columns read (it only grows).
  const int64_t c0 = kind == 0 ? col[i0] : 0;
  const int64_t c1 = kind == 0 ? col[i1 - 1] : 0;
  if (source.movie && kind != 0) {
    // The frame's own width and twice it: every drawn row in one call (the
    // single columns at either end of a doubled rect in two more), the held
    // frame's form found once rather than for each row.
    int32_t srcRows[2 * kTableMax];
    int32_t n = 0;
    uint16_t* first = nullptr;
    for (int64_t j = 0; j < rows; ++j) {
      const int64_t y = interlaced ? rect.top + 2 * j : rect.top + j;
      if (y < 0 || y >= targetH) continue;
      int64_t srcRow = interlaced ? j * 2 * fh / H : j * fh / H;
      if (srcRow >= fh) srcRow = fh - 1;
      if (!first) first = reinterpret_cast<uint16_t*>(target + y * targetPitch);
      srcRows[n++] = static_cast<int32_t>(srcRow);
    }
    const int64_t pitch = (interlaced ? 2 : 1) * int64_t{targetPitch};
    if (!first || pitch < INT32_MIN || pitch > INT32_MAX) return;
    const int32_t p = static_cast<int32_t>(pitch);
    auto span = [&](int64_t i, int64_t count, bool doubled) {
      os_movie_held_rows(source.movie, srcRows, n, static_cast<int32_t>(kind == 2 ? i / 2 : i),
                         static_cast<int32_t>(count), first + (rect.left + i), p, doubled, source.pixelFormat);
    };
    if (kind == 1) {
      span(i0, i1 - i0, false);
      return;
    }
    // Rect column i is source column i / 2: a column left alone at either
    // end, the pairs between converted and doubled together.
    int64_t i = i0;
    if (i & 1) span(i++, 1, false);
    const int64_t pairs = (i1 - i) / 2;
    if (pairs > 0) span(i, pairs, true);
    i += 2 * pairs;
    if (i < i1) span(i, 1, false);
    return;
  }
  alignas(64) uint16_t converted[kHeldRowMax];
  int64_t convertedRow = -1;
  for (int64_t j = 0; j < rows; ++j) {
    int64_t y = interlaced ? rect.top + 2 * j : rect.top + j;
    if (y < 0 || y >= targetH) continue;
    int64_t srcRow = interlaced ? j * 2 * fh / H : j * fh / H;
    if (srcRow >= fh) srcRow = fh - 1;
    uint16_t* row = reinterpret_cast<uint16_t*>(target + y * targetPitch);
    if (source.frame) {
      const uint16_t* src = reinterpret_cast<const uint16_t*>(source.frame + srcRow * source.pitch);
      draw_row(src, row, rect.left, col, i0, i1, kind);
      continue;
    }
    // Other widths: the row converted once into a row of our own, scaled
    // from there by the table.
    if (srcRow != convertedRow) {
      os_movie_held_row(source.movie, static_cast<int32_t>(srcRow), static_cast<int32_t>(c0),
                        static_cast<int32_t>(c1 - c0 + 1), converted + c0, source.pixelFormat);
      convertedRow = srcRow;
    }
    draw_row(converted, row, rect.left, col, i0, i1, kind);
  }
}

}  // namespace

void movie_draw_interlaced(const uint8_t* frame, int32_t fw, int32_t fh, int32_t framePitch,
                           uint8_t* target, int32_t targetW, int32_t targetH,
                           int32_t targetPitch, const DisplayRect& rect) {
  draw_scaled(RowSource{frame, framePitch}, fw, fh, target, targetW, targetH, targetPitch, rect, true);
}

void movie_draw_stretched(const uint8_t* frame, int32_t fw, int32_t fh, int32_t framePitch,
                          uint8_t* target, int32_t targetW, int32_t targetH,
                          int32_t targetPitch, const DisplayRect& rect) {
  draw_scaled(RowSource{frame, framePitch}, fw, fh, target, targetW, targetH, targetPitch, rect, false);
}

void movie_draw_set_vector_width(int bits) {
#if defined(__x86_64__) && defined(__GNUC__)
  g_doubleAvx2 = bits >= 256 && __builtin_cpu_supports("avx2");
#else
  (void)bits;
#endif
}

bool movie_draw_held(OsMovie* movie, int pixelFormat, uint8_t* target, int32_t targetW, int32_t targetH,
                     int32_t targetPitch, const DisplayRect& rect, bool interlaced) {
  OsMovieVideoInfo info{};
  if (!os_movie_held_by_rows(movie) || os_movie_video_info(movie, &info) != MOV_OK ||
      info.width > kHeldRowMax)
    return false;
  RowSource source;
  source.movie = movie;
  source.pixelFormat = pixelFormat;
  draw_scaled(source, info.width, info.height, target, targetW, targetH, targetPitch, rect, interlaced);
  return true;
}

int32_t movie_lock_surface(OsSurface* surface, uint8_t** pixels, int32_t* pitch) {
  *pixels = nullptr;
  if (!surface) return DDERR_INVALIDOBJECT;
  for (int tries = 0;; ++tries) {
    void* p = nullptr;
    int32_t r = os_surface_lock(surface, &p, pitch);
    if (r == DD_OK) {
      *pixels = static_cast<uint8_t*>(p);
      return r;
    }
    // A surface that stays lost or busy must not hold the player forever.
    if (tries >= 1000) return r;
    if (r == DDERR_SURFACELOST) {
      if (os_surface_restore(surface) != DD_OK) return r;
    } else if (r != DDERR_WASSTILLDRAWING) {
      return r;
    }
  }
}

std::string movie_disk_path(const char* name) { return os_resolve_path(name ? name : ""); }

int32_t movie_draw_frame_to_surface(CMovieFrame& frame, OsSurface* surface, const DisplayRect& rect,
                                    bool* targetFailed) {
  uint8_t* dst = nullptr;
  int32_t dp = 0;
  int32_t r = movie_lock_surface(surface, &dst, &dp);
  if (r != DD_OK) {
    *targetFailed = true;
    return r;
  }
  r = frame.Draw(dst, os_surface_width(surface), os_surface_height(surface), dp, rect, true);
  os_surface_unlock(surface);
  *targetFailed = false;
  return r;
}

void movie_stretch_frame_to_surface(CMovieFrame& frame, OsSurface* target, const DisplayRect& rect) {
  uint8_t* dst = nullptr;
  int32_t dp = 0;
  if (movie_lock_surface(target, &dst, &dp) != DD_OK) return;
  frame.Draw(dst, os_surface_width(target), os_surface_height(target), dp, rect, false);
  os_surface_unlock(target);
}
