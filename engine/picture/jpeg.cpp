#include "engine/picture/jpeg.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <jerror.h>
#include <jpeglib.h>

// libjpeg reports errors by calling the error exit, which jumps back to the
// function that was running. Nothing between a setjmp below and the library
// calls it guards may own a destructor.
namespace {

struct JumpError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

struct MemorySource {
  jpeg_source_mgr pub;
  const JOCTET* data;
  size_t size;
  bool startOfFile;
};

jpeg_decompress_struct g_cinfo;
JumpError g_error;
MemorySource g_source;
bool g_open = false;

void jump_error_exit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JumpError*>(cinfo->err)->jump, 1);
}

// Warnings (a damaged scan, say) are not shown to anyone.
void silent_output_message(j_common_ptr) {}

void source_init(j_decompress_ptr) { g_source.startOfFile = true; }

// The whole picture is handed over at the first request. A second request
// means the data ended early: re-feeding the same bytes would let the decoder
// loop for ever on a picture cut inside its header, and inserting a fake end
// marker would pass a damaged picture as good, so it is an error.
boolean source_fill(j_decompress_ptr cinfo) {
  MemorySource* src = reinterpret_cast<MemorySource*>(cinfo->src);
  if (!src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EOF);
  if (src->size == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  src->pub.next_input_byte = src->data;
  src->pub.bytes_in_buffer = src->size;
  src->startOfFile = false;
  return TRUE;
}

void source_skip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  size_t n = static_cast<size_t>(count);
  while (n > src->bytes_in_buffer) {
    n -= src->bytes_in_buffer;
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
    (*src->fill_input_buffer)(cinfo);
  }
  src->next_input_byte += n;
  src->bytes_in_buffer -= n;
}

void source_term(j_decompress_ptr) {}

unsigned source_byte(j_decompress_ptr cinfo) {
  jpeg_source_mgr* src = cinfo->src;
  if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(cinfo);
  src->bytes_in_buffer--;
  return *src->next_input_byte++;
}

// Comment and APP12 segments carry nothing the game uses.
boolean skip_segment(j_decompress_ptr cinfo) {
  unsigned high = source_byte(cinfo);
  unsigned low = source_byte(cinfo);
  long length = static_cast<long>((high << 8) | low);
  source_skip(cinfo, length - 2);
  return TRUE;
}

void destroy() {
  jpeg_destroy_decompress(&g_cinfo);
  g_open = false;
}

// libjpeg-turbo can hand out four bytes a pixel (R, G, B, pad) at the cost
// of three, and whole words convert several pixels at a time; plain IJG
// libraries give three.
#ifdef JCS_EXTENSIONS
constexpr J_COLOR_SPACE kOutSpace = JCS_EXT_RGBX;
constexpr int kOutBytes = 4;
#else
constexpr J_COLOR_SPACE kOutSpace = JCS_RGB;
constexpr int kOutBytes = 3;
#endif

// Pixel i of a decoded row as R | G << 8 | B << 16.
inline uint32_t rgb_word(const JSAMPLE* row, uint32_t i) {
  const JSAMPLE* p = row + static_cast<size_t>(i) * kOutBytes;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}

// The format table on words: 5:6:5 ((R & 0xF8) << 8) | ((G & 0xFC) << 3) | (B >> 3),
// 5:5:5 ((R & 0xF8) << 7) | ((G & 0xF8) << 2) | (B >> 3).
inline uint16_t word_565(uint32_t w) {
  return static_cast<uint16_t>(((w & 0xF8) << 8) | ((w >> 5) & 0x7E0) | ((w >> 19) & 0x1F));
}
inline uint16_t word_555(uint32_t w) {
  return static_cast<uint16_t>(((w & 0xF8) << 7) | ((w >> 6) & 0x3E0) | ((w >> 19) & 0x1F));
}

#if defined(__SSE2__) && defined(JCS_EXTENSIONS)
// Eight pixels a step. The 32-bit results are sign-extended from their low
// half first, so that the signed pack keeps the low 16 bits of each exactly.
template <int RedShift, int GreenShift, uint32_t GreenMask>
inline __m128i pack_words(__m128i w) {
  const __m128i r = _mm_slli_epi32(_mm_and_si128(w, _mm_set1_epi32(0xF8)), RedShift);
  const __m128i g = _mm_and_si128(_mm_srli_epi32(w, GreenShift), _mm_set1_epi32(static_cast<int>(GreenMask)));
  const __m128i b = _mm_and_si128(_mm_srli_epi32(w, 19), _mm_set1_epi32(0x1F));
  const __m128i p = _mm_or_si128(_mm_or_si128(r, g), b);
  return _mm_srai_epi32(_mm_slli_epi32(p, 16), 16);
}

template <int RedShift, int GreenShift, uint32_t GreenMask, uint16_t (*Word)(uint32_t)>
void convert_row(const JSAMPLE* row, uint16_t* out, uint32_t width) {
  uint32_t i = 0;
  for (; i + 8 <= width; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + static_cast<size_t>(i) * 4));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + static_cast<size_t>(i) * 4 + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packs_epi32(pack_words<RedShift, GreenShift, GreenMask>(a),
                                     pack_words<RedShift, GreenShift, GreenMask>(b)));
  }
  for (; i < width; ++i) out[i] = Word(rgb_word(row, i));
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen pixels a step where the CPU has 256-bit integer lanes. The results
// fit 16 bits unsigned, so the unsigned pack keeps them as they are; it packs
// within each 128-bit half, which the final permute puts back in order.
template <int RedShift, int GreenShift, uint32_t GreenMask>
__attribute__((target("avx2"))) inline __m256i pack_words_avx2(__m256i w) {
  const __m256i r = _mm256_slli_epi32(_mm256_and_si256(w, _mm256_set1_epi32(0xF8)), RedShift);
  const __m256i g = _mm256_and_si256(_mm256_srli_epi32(w, GreenShift), _mm256_set1_epi32(static_cast<int>(GreenMask)));
  const __m256i b = _mm256_and_si256(_mm256_srli_epi32(w, 19), _mm256_set1_epi32(0x1F));
  return _mm256_or_si256(_mm256_or_si256(r, g), b);
}

template <int RedShift, int GreenShift, uint32_t GreenMask, uint16_t (*Word)(uint32_t)>
__attribute__((target("avx2"))) void convert_row_avx2(const JSAMPLE* row, uint16_t* out, uint32_t width) {
  uint32_t i = 0;
  for (; i + 16 <= width; i += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + static_cast<size_t>(i) * 4));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + static_cast<size_t>(i) * 4 + 32));
    const __m256i p = _mm256_packus_epi32(pack_words_avx2<RedShift, GreenShift, GreenMask>(a),
                                          pack_words_avx2<RedShift, GreenShift, GreenMask>(b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(p, 0xD8));
  }
  convert_row<RedShift, GreenShift, GreenMask, Word>(row + static_cast<size_t>(i) * 4, out + i, width - i);
}
const bool g_avx2 = __builtin_cpu_supports("avx2");
#else
constexpr bool g_avx2 = false;
template <int RedShift, int GreenShift, uint32_t GreenMask, uint16_t (*Word)(uint32_t)>
void convert_row_avx2(const JSAMPLE* row, uint16_t* out, uint32_t width) {
  convert_row<RedShift, GreenShift, GreenMask, Word>(row, out, width);
}
#endif

void convert_565(const JSAMPLE* row, uint16_t* out, uint32_t width) {
  if (g_avx2) convert_row_avx2<8, 5, 0x7E0, word_565>(row, out, width);
  else convert_row<8, 5, 0x7E0, word_565>(row, out, width);
}
void convert_555(const JSAMPLE* row, uint16_t* out, uint32_t width) {
  if (g_avx2) convert_row_avx2<7, 6, 0x3E0, word_555>(row, out, width);
  else convert_row<7, 6, 0x3E0, word_555>(row, out, width);
}
#else
void convert_565(const JSAMPLE* row, uint16_t* out, uint32_t width) {
  for (uint32_t i = 0; i < width; ++i) out[i] = word_565(rgb_word(row, i));
}
void convert_555(const JSAMPLE* row, uint16_t* out, uint32_t width) {
  for (uint32_t i = 0; i < width; ++i) out[i] = word_555(rgb_word(row, i));
}
#endif

}  // namespace

int32_t jpg_open_picture(const void* data, int32_t size, int32_t* width, int32_t* height) {
  jpg_close_picture();
  if (!data || size < 0) return 0;

  g_cinfo.err = jpeg_std_error(&g_error.pub);
  g_error.pub.error_exit = jump_error_exit;
  g_error.pub.output_message = silent_output_message;
  if (setjmp(g_error.jump)) {
    destroy();
    return 0;
  }
  jpeg_CreateDecompress(&g_cinfo, JPEG_LIB_VERSION, sizeof g_cinfo);
  g_open = true;
  jpeg_set_marker_processor(&g_cinfo, JPEG_COM, skip_segment);
  jpeg_set_marker_processor(&g_cinfo, JPEG_APP0 + 12, skip_segment);

  g_source.pub.init_source = source_init;
  g_source.pub.fill_input_buffer = source_fill;
  g_source.pub.skip_input_data = source_skip;
  g_source.pub.resync_to_restart = jpeg_resync_to_restart;
  g_source.pub.term_source = source_term;
  g_source.pub.next_input_byte = nullptr;
  g_source.pub.bytes_in_buffer = 0;
  g_source.data = static_cast<const JOCTET*>(data);
  g_source.size = static_cast<size_t>(size);
  g_source.startOfFile = true;
  g_cinfo.src = &g_source.pub;

  jpeg_read_header(&g_cinfo, TRUE);
  if (width) *width = static_cast<int32_t>(g_cinfo.image_width);
  if (height) *height = static_cast<int32_t>(g_cinfo.image_height);
  return 1;
}

int32_t jpg_decode_picture(uint16_t* pixels, int32_t row_length, int32_t format) {
  if (!g_open) return 0;
  if (setjmp(g_error.jump)) {
    destroy();
    return 0;
  }
  // Always RGB, whatever the picture holds: a grayscale picture is widened
  // by the library rather than over-read here.
  g_cinfo.out_color_space = kOutSpace;
  jpeg_calc_output_dimensions(&g_cinfo);
  const uint32_t width = g_cinfo.output_width;
  if (!pixels || row_length <= 0 || width > static_cast<uint32_t>(row_length) ||
      g_cinfo.output_components != kOutBytes) {
    destroy();
    return 0;
  }
  JSAMPARRAY row = (*g_cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&g_cinfo), JPOOL_IMAGE,
                                                 width * kOutBytes, 1);
  jpeg_start_decompress(&g_cinfo);
  void (*convert)(const JSAMPLE*, uint16_t*, uint32_t) = format == JPG_FORMAT_565 ? convert_565 : convert_555;
  while (g_cinfo.output_scanline < g_cinfo.output_height) {
    const ptrdiff_t y = g_cinfo.output_scanline;
    // Without a suspending source a read gives one row or jumps; guard anyway
    // so that no path can spin.
    if (jpeg_read_scanlines(&g_cinfo, row, 1) != 1) {
      destroy();
      return 0;
    }
    convert(row[0], pixels + y * row_length, width);
  }
  destroy();
  return 1;
}

void jpg_close_picture() {
  if (!g_open) return;
  if (setjmp(g_error.jump)) {
    destroy();
    return;
  }
  jpeg_abort_decompress(&g_cinfo);
  destroy();
}
