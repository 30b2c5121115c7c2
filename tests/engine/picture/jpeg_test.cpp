/*
 * JPEGs made in memory by jpgmake go through jpg_open_picture and jpg_decode_picture, and the
 * 16-bit pixels are compared with libjpeg's own RGB output packed by a simple formula here. The
 * functions take no handle: one picture is open at a time, and an open must come before each
 * decode, which ends the picture whether it succeeds or refuses. The decode helper runs both steps
 * and serves the good pictures as well as the cut and damaged ones. After several of the failures
 * a good picture is decoded, to show that no broken state is left behind.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "engine/picture/jpeg.h"
#include "tools/jpgmake/jpgmake.h"

namespace {

std::vector<uint8_t> make_jpeg(const JpgMakeOptions& o) {
  std::vector<uint8_t> out;
  std::string err;
  EXPECT_TRUE(jpgmake_encode(o, out, &err)) << err;
  return out;
}

// Options not set here keep jpgmake's defaults; gray and progressive below change a copy of the
// result, so the helpers can be nested.
JpgMakeOptions pattern(int w, int h, JpgPattern p = JpgPattern::Gradient) {
  JpgMakeOptions o;
  o.width = w;
  o.height = h;
  o.pattern = p;
  return o;
}

// libjpeg's own RGB output of a picture, the yardstick of the conversion.
struct RefError {
  // Must stay the first member: libjpeg keeps a pointer to it in c->err, and ref_exit casts that
  // pointer back to the whole RefError.
  jpeg_error_mgr pub;
  jmp_buf jump;
};
// libjpeg does not expect error_exit to return, and its default handler ends the process; the jump
// hands control back to reference_rgb instead.
void ref_exit(j_common_ptr c) { longjmp(reinterpret_cast<RefError*>(c->err)->jump, 1); }

bool reference_rgb(const std::vector<uint8_t>& j, std::vector<uint8_t>& rgb, int& w, int& h) {
  jpeg_decompress_struct c;
  RefError e;
  c.err = jpeg_std_error(&e.pub);
  e.pub.error_exit = ref_exit;
  // Set before the first call that can raise an error, since the handler jumps here. The second
  // return, with value 1, frees the decompressor and reports failure.
  if (setjmp(e.jump)) {
    jpeg_destroy_decompress(&c);
    return false;
  }
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, j.data(), static_cast<unsigned long>(j.size()));
  jpeg_read_header(&c, TRUE);
  // Has to stand between the two calls: reading the header sets a default colour space, and
  // starting the decompressor fixes the choice. Grayscale pictures thus also give three bytes per
  // pixel.
  c.out_color_space = JCS_RGB;
  jpeg_start_decompress(&c);
  w = static_cast<int>(c.output_width);
  h = static_cast<int>(c.output_height);
  rgb.assign(static_cast<size_t>(w) * h * 3, 0);
  while (c.output_scanline < c.output_height) {
    // The library advances output_scanline with each row it reads, so the row pointer is worked
    // out anew on every pass.
    JSAMPROW row = rgb.data() + static_cast<size_t>(c.output_scanline) * w * 3;
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return true;
}

// Low bits are cut off, not rounded. RGB (255, 128, 8) gives 0xF800 | 0x0400 | 1 = 0xFC01 in 565
// and 0x7C00 | 0x0200 | 1 = 0x7E01 in 555, where the top bit stays 0. A format other than 565 is
// taken as 555.
uint16_t pack(const uint8_t* p, int32_t format) {
  if (format == JPG_FORMAT_565) return static_cast<uint16_t>(((p[0] & 0xF8) << 8) | ((p[1] & 0xFC) << 3) | (p[2] >> 3));
  return static_cast<uint16_t>(((p[0] & 0xF8) << 7) | ((p[1] & 0xF8) << 2) | (p[2] >> 3));
}

// The whole buffer starts as the fill value and just the picture's width is overwritten in each
// row, so a decoder that writes into the padding makes the comparison fail.
std::vector<uint16_t> expected_pixels(const std::vector<uint8_t>& j, int32_t format, int rowLength,
                                      uint16_t fill) {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  EXPECT_TRUE(reference_rgb(j, rgb, w, h));
  std::vector<uint16_t> px(static_cast<size_t>(rowLength) * h, fill);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * rowLength + x] = pack(&rgb[(static_cast<size_t>(y) * w + x) * 3], format);
  return px;
}

// Opens and decodes; 1 only when both steps succeed.
int32_t decode(const std::vector<uint8_t>& j, std::vector<uint16_t>& px, int rowLength, int32_t format,
               uint16_t fill = 0xBEEF) {
  // Starting at -1 lets the size check below catch an open that reports success without setting
  // the size. On either early return px keeps its earlier contents.
  int32_t w = -1, h = -1;
  if (!jpg_open_picture(j.data(), static_cast<int32_t>(j.size()), &w, &h)) return 0;
  if (w <= 0 || h <= 0) return 0;
  px.assign(static_cast<size_t>(rowLength) * h, fill);
  return jpg_decode_picture(px.data(), rowLength, format);
}

struct DecodeCase {
  const char* name;
  JpgMakeOptions options;
  int32_t format;
  int extraRow;  // destination row length beyond the picture width
};
// Failure messages name the case instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class JpegDecode : public ::testing::TestWithParam<DecodeCase> {};

// The comparison is exact, pixel for pixel, so the conversion under test must truncate in the same
// way as pack.
TEST_P(JpegDecode, MatchesLibraryRgbThroughTheFormula) {
  const DecodeCase& c = GetParam();
  std::vector<uint8_t> j = make_jpeg(c.options);
  const int rowLength = c.options.width + c.extraRow;
  std::vector<uint16_t> px;
  ASSERT_EQ(decode(j, px, rowLength, c.format), 1);
  // The padding beyond each row's picture width keeps the fill value.
  EXPECT_EQ(px, expected_pixels(j, c.format, rowLength, 0xBEEF));
}

JpgMakeOptions gray(JpgMakeOptions o) {
  o.grayscale = true;
  return o;
}
JpgMakeOptions progressive(JpgMakeOptions o) {
  o.progressive = true;
  return o;
}

// Widths that are no multiple of 16 reach the ends of rows: 61 pixels are three steps of 16, one
// of 8 and five single ones, and with 5 extra the rows lie 66 pixels apart.
INSTANTIATE_TEST_SUITE_P(
    Patterns, JpegDecode,
    ::testing::Values(DecodeCase{"Gradient565", pattern(64, 48), JPG_FORMAT_565, 0},
                      DecodeCase{"Gradient555", pattern(64, 48), JPG_FORMAT_555, 0},
                      DecodeCase{"NoiseOddSize565", pattern(37, 19, JpgPattern::Noise), JPG_FORMAT_565, 0},
                      // Rows of 16-, 8- and single-pixel steps of the conversion.
                      DecodeCase{"NoiseEveryStep555", pattern(61, 9, JpgPattern::Noise), JPG_FORMAT_555, 5},
                      DecodeCase{"Bars555Padded", pattern(80, 16, JpgPattern::Bars), JPG_FORMAT_555, 13},
                      DecodeCase{"Checker565Padded", pattern(40, 40, JpgPattern::Checker), JPG_FORMAT_565, 24},
                      // One component: widened to RGB by the library, never over-read.
                      DecodeCase{"Grayscale565", gray(pattern(45, 30)), JPG_FORMAT_565, 3},
                      DecodeCase{"Grayscale555", gray(pattern(45, 30, JpgPattern::Noise)), JPG_FORMAT_555, 0},
                      DecodeCase{"Progressive565", progressive(pattern(50, 34, JpgPattern::Noise)), JPG_FORMAT_565, 0}),
    [](const ::testing::TestParamInfo<DecodeCase>& i) { return std::string(i.param.name); });

// Uses 555 because all three fields have five bits there and can be compared directly; the six-bit
// green of 565 could not.
TEST(JpegPicture, GrayscaleGivesEqualChannels) {
  JpgMakeOptions o = gray(pattern(16, 8));
  std::vector<uint8_t> j = make_jpeg(o);
  std::vector<uint16_t> px;
  ASSERT_EQ(decode(j, px, 16, JPG_FORMAT_555), 1);
  for (uint16_t p : px) {
    EXPECT_EQ((p >> 10) & 31, p & 31);
    EXPECT_EQ((p >> 5) & 31, p & 31);
  }
}

TEST(JpegPicture, OpenGivesTheSizeAndAcceptsNullOutputs) {
  std::vector<uint8_t> j = make_jpeg(pattern(123, 45));
  int32_t w = 0, h = 0;
  ASSERT_EQ(jpg_open_picture(j.data(), static_cast<int32_t>(j.size()), &w, &h), 1);
  EXPECT_EQ(w, 123);
  EXPECT_EQ(h, 45);
  ASSERT_EQ(jpg_open_picture(j.data(), static_cast<int32_t>(j.size()), nullptr, nullptr), 1);
  jpg_close_picture();
}

// 0xFE marks a comment segment and 0xEC an APP12 segment. Finding both first makes sure the second
// file really carries them, as equal pixels would otherwise prove nothing.
TEST(JpegPicture, CommentAndApp12SegmentsChangeNothing) {
  JpgMakeOptions plain = pattern(48, 32, JpgPattern::Noise);
  JpgMakeOptions marked = plain;
  marked.comments = {"made by the tests", std::string(3000, 'c')};
  marked.app12 = {"Ducky\x01\x02", std::string(1, '\0')};
  std::vector<uint8_t> a = make_jpeg(plain), b = make_jpeg(marked);
  ASSERT_GE(jpgmake_find_marker(b, 0xFE), 0);
  ASSERT_GE(jpgmake_find_marker(b, 0xEC), 0);
  ASSERT_GT(b.size(), a.size());
  std::vector<uint16_t> pa, pb;
  ASSERT_EQ(decode(a, pa, 48, JPG_FORMAT_565), 1);
  ASSERT_EQ(decode(b, pb, 48, JPG_FORMAT_565), 1);
  EXPECT_EQ(pa, pb);
}

TEST(JpegPicture, ASegmentWhoseLengthRunsPastTheEndFails) {
  JpgMakeOptions o = pattern(16, 16);
  o.comments = {"xxxx"};
  std::vector<uint8_t> j = make_jpeg(o);
  int64_t com = jpgmake_find_marker(j, 0xFE);
  ASSERT_GE(com, 0);
  // The two length bytes follow the marker, high byte first, and count themselves: four characters
  // give 0x0006, so changing the high byte makes 0xFF06.
  j[static_cast<size_t>(com) + 2] = 0xFF;  // length 0xFF06: far beyond the file
  std::vector<uint16_t> px;
  EXPECT_EQ(decode(j, px, 16, JPG_FORMAT_565), 0);
}

TEST(JpegPicture, ADestinationNarrowerThanThePictureIsRefused) {
  std::vector<uint8_t> j = make_jpeg(pattern(64, 8));
  ASSERT_EQ(jpg_open_picture(j.data(), static_cast<int32_t>(j.size()), nullptr, nullptr), 1);
  // The buffer holds 63 * 8 + 64 = 568 pixels, more than the 64 * 8 = 512 of the full picture, so
  // even a decoder that ignored the row length would stay inside it and show up as changed values.
  std::vector<uint16_t> px(63 * 8 + 64, 0x1234);
  EXPECT_EQ(jpg_decode_picture(px.data(), 63, JPG_FORMAT_565), 0);
  for (uint16_t p : px) ASSERT_EQ(p, 0x1234);
  // The refusal ended the picture.
  EXPECT_EQ(jpg_decode_picture(px.data(), 64, JPG_FORMAT_565), 0);
}

TEST(JpegPicture, DecodeNeedsAnOpenPicture) {
  std::vector<uint8_t> j = make_jpeg(pattern(8, 8));
  std::vector<uint16_t> px(64, 0);
  // Puts the module in a known state, because an earlier test in the same process may have left a
  // picture open.
  jpg_close_picture();
  EXPECT_EQ(jpg_decode_picture(px.data(), 8, JPG_FORMAT_565), 0);
  ASSERT_EQ(jpg_open_picture(j.data(), static_cast<int32_t>(j.size()), nullptr, nullptr), 1);
  ASSERT_EQ(jpg_decode_picture(px.data(), 8, JPG_FORMAT_565), 1);
  EXPECT_EQ(jpg_decode_picture(px.data(), 8, JPG_FORMAT_565), 0);  // destroyed after decoding
  ASSERT_EQ(jpg_open_picture(j.data(), static_cast<int32_t>(j.size()), nullptr, nullptr), 1);
  jpg_close_picture();
  EXPECT_EQ(jpg_decode_picture(px.data(), 8, JPG_FORMAT_565), 0);
  jpg_close_picture();  // closing twice is harmless
}

// The first picture is never closed or decoded; the size and pixels after the second open must all
// belong to the second.
TEST(JpegPicture, OpeningAnotherPictureReplacesTheFirst) {
  std::vector<uint8_t> a = make_jpeg(pattern(32, 16, JpgPattern::Bars));
  std::vector<uint8_t> b = make_jpeg(pattern(24, 8, JpgPattern::Checker));
  int32_t w = 0, h = 0;
  ASSERT_EQ(jpg_open_picture(a.data(), static_cast<int32_t>(a.size()), &w, &h), 1);
  ASSERT_EQ(jpg_open_picture(b.data(), static_cast<int32_t>(b.size()), &w, &h), 1);
  EXPECT_EQ(w, 24);
  std::vector<uint16_t> px(24 * 8, 0);
  ASSERT_EQ(jpg_decode_picture(px.data(), 24, JPG_FORMAT_565), 1);
  EXPECT_EQ(px, expected_pixels(b, JPG_FORMAT_565, 24, 0));
}

// Every cut, from an empty file to one byte short, fails (inside the
// quantisation tables the decoder once looped for ever), and the next good
// picture decodes.
TEST(JpegPicture, EveryCutShortCopyFailsAndTheNextPictureDecodes) {
  JpgMakeOptions o = pattern(32, 24, JpgPattern::Noise);
  o.comments = {"cut"};
  std::vector<uint8_t> full = make_jpeg(o);
  std::vector<uint8_t> good = make_jpeg(pattern(16, 16));
  // The row length equals the picture width of 16, so there is no padding and the fill value 0
  // cannot appear in the comparison.
  const std::vector<uint16_t> goodPixels = expected_pixels(good, JPG_FORMAT_565, 16, 0);
  std::vector<uint16_t> px;
  for (size_t cut = 0; cut < full.size(); ++cut) {
    std::vector<uint8_t> j(full.begin(), full.begin() + static_cast<ptrdiff_t>(cut));
    ASSERT_EQ(decode(j, px, 32, JPG_FORMAT_565), 0) << "cut at " << cut << " of " << full.size();
    // The good picture is tried after cuts 0, 97, 194 and so on, not after each one.
    if (cut % 97 == 0) {
      ASSERT_EQ(decode(good, px, 16, JPG_FORMAT_565), 1) << "after the cut at " << cut;
      ASSERT_EQ(px, goodPixels);
    }
  }
  // The uncut file decodes, so the failures above come from the cutting and not from the picture
  // itself.
  ASSERT_EQ(decode(full, px, 32, JPG_FORMAT_565), 1);
}

// libjpeg by default merely warns when data ends early and fills in the rest, so these cuts check
// that such a picture is still refused. The last two sizes fall around the two-byte end marker:
// one byte short splits it, three bytes short also loses a byte before it.
TEST(JpegPicture, CutsOfAProgressivePictureFail) {
  std::vector<uint8_t> full = make_jpeg(progressive(pattern(40, 32, JpgPattern::Noise)));
  std::vector<uint16_t> px;
  for (size_t cut : {size_t{150}, full.size() / 2, full.size() - 3, full.size() - 1}) {
    std::vector<uint8_t> j(full.begin(), full.begin() + static_cast<ptrdiff_t>(cut));
    EXPECT_EQ(decode(j, px, 40, JPG_FORMAT_565), 0) << "cut at " << cut;
  }
}

// Offset 0 is the 0xFF, 1 the marker code, 2 and 3 the segment length, and 4 the first byte of the
// contents.
struct Damage {
  const char* name;
  uint8_t marker;  // segment the damaged byte lies in
  int offset;      // from the marker's 0xFF
  uint8_t value;
};
// Failure messages name the case instead of dumping its bytes.
void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

class JpegDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(JpegDamage, ADamagedHeaderFails) {
  const Damage& d = GetParam();
  std::vector<uint8_t> j = make_jpeg(pattern(32, 16));
  int64_t at = jpgmake_find_marker(j, d.marker);
  ASSERT_GE(at, 0);
  j[static_cast<size_t>(at + d.offset)] = d.value;
  std::vector<uint16_t> px;
  EXPECT_EQ(decode(j, px, 32, JPG_FORMAT_565), 0);
  // A good picture must decode straight after the damaged one, without a call to jpg_close_picture
  // in between.
  std::vector<uint8_t> good = make_jpeg(pattern(8, 8));
  EXPECT_EQ(decode(good, px, 8, JPG_FORMAT_565), 1);
}

// In the 0xC0 frame header byte 4 is the precision, 5 and 6 the height, 7 and 8 the width, and 9
// the component count. Clearing the low byte is enough for a zero size, since 32 and 16 leave the
// high byte at 0. Larger test pictures, from 256 up, would need both bytes cleared.
INSTANTIATE_TEST_SUITE_P(
    Headers, JpegDamage,
    ::testing::Values(Damage{"NoStartOfImage", 0xD8, 1, 0x00},
                      Damage{"EightBitPrecisionOnly", 0xC0, 4, 12},
                      Damage{"ZeroHeight", 0xC0, 6, 0}, Damage{"ZeroWidth", 0xC0, 8, 0},
                      Damage{"NoComponents", 0xC0, 9, 0},
                      Damage{"BadQuantTableId", 0xDB, 4, 0x07},
                      Damage{"BadHuffmanClass", 0xC4, 4, 0x37},
                      Damage{"ScanNamesNoComponent", 0xDA, 5, 9}),
    [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

// Besides plain text, a valid pointer with size 0 and a null pointer with a nonzero size must both
// be refused.
TEST(JpegPicture, NotAJpegFails) {
  const std::string text = "this is not a picture at all";
  EXPECT_EQ(jpg_open_picture(text.data(), static_cast<int32_t>(text.size()), nullptr, nullptr), 0);
  EXPECT_EQ(jpg_open_picture(text.data(), 0, nullptr, nullptr), 0);
  EXPECT_EQ(jpg_open_picture(nullptr, 10, nullptr, nullptr), 0);
}

}  // namespace
