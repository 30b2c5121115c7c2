/*
 * Recolours 16-bit pixels by reducing three per-channel curves to one table lookup. Set places the
 * curves in their block and calls SetPercentages, which fills them through the virtual BuildCurve
 * and runs ApplyCurves over an identity table, so that lookup_ ends up holding the result for
 * every possible pixel value. The remapping methods then need only lookup_. The derived class
 * swaps the power curve for a linear one and walks the runs of shape pictures. The display format
 * is read while the table is built, so a change of format needs another Set.
 */
#include "engine/shape/color_curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/draw/dlist.h"

CColorLookupTable g_brightnessTable;

CColorCurveTable::CColorCurveTable() {
  lookup_ = new uint16_t[65536];
  curveBlock_ = new uint8_t[768];
  // A table read before it is set maps every pixel to itself rather than to
  // whatever the fresh block held.
  for (uint32_t v = 0; v < 65536; ++v) lookup_[v] = static_cast<uint16_t>(v);
  std::memset(curveBlock_, 0, 768);
}

CColorCurveTable::~CColorCurveTable() {
  delete[] lookup_;
  delete[] curveBlock_;
}

void CColorCurveTable::RemapBuffer(const uint16_t* source, uint16_t* destination, int32_t width, int32_t height) {
  if (!source || !destination || width <= 0 || height <= 0) return;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < n; ++i) destination[i] = lookup_[source[i]];
}

void CColorCurveTable::ApplyCurves(const uint16_t* source, uint16_t* destination, int32_t width, int32_t height) {
  if (!source || !destination || width <= 0 || height <= 0) return;
  // The curve pointers are null until Set has run; until then the destination is left as it was.
  if (!redCurve_ || !greenCurve_ || !blueCurve_) return;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  const uint8_t* cr = redCurve_;
  const uint8_t* cg = greenCurve_;
  const uint8_t* cb = blueCurve_;
  if (dlist_pixel_format() == DL_FORMAT_555) {
    for (size_t i = 0; i < n; ++i) {
      const uint32_t p = source[i];
      // Five channel bits are moved to the top of an 8-bit curve index, so 0x7FFF reads entry 248
      // for red. The result is cut back to its top five bits before it returns to its place.
      const uint32_t r = cr[(p >> 7) & 0xF8] & 0xF8u;
      const uint32_t g = cg[(p >> 2) & 0xF8] & 0xF8u;
      const uint32_t b = cb[(p & 0x1F) << 3] >> 3;
      destination[i] = static_cast<uint16_t>((r << 7) | (g << 2) | b);
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      const uint32_t p = source[i];
      const uint32_t r = cr[(p >> 8) & 0xF8] & 0xF8u;
      // Green has six bits in this format, hence the wider mask: its highest index is 252, while
      // red and blue stop at 248.
      const uint32_t g = cg[(p >> 3) & 0xFC] & 0xFCu;
      const uint32_t b = cb[(p & 0x1F) << 3] >> 3;
      destination[i] = static_cast<uint16_t>((r << 8) | (g << 3) | b);
    }
  }
}

void CColorCurveTable::BuildCurve(int32_t percentage, uint8_t* curve) {
  if (!curve) return;
  // Zero would divide by zero below; 1 gives exponent 100, which is almost black everywhere but at
  // the top entry.
  if (percentage == 0) percentage = 1;
  const double exponent = 100.0 / static_cast<double>(percentage);
  for (int i = 0; i < 256; ++i) {
    // At 50 per cent the exponent is 2, so entry 128 becomes 255 * (128/255)^2 = 64.25, stored as
    // 64.
    const double v = 255.0 * std::pow(static_cast<double>(i) / 255.0, exponent);
    // Compared before the conversion: pow(0, negative) is infinite.
    curve[i] = v >= 255.0 ? 255 : (v > 0.0 ? static_cast<uint8_t>(v) : 0);
  }
}

void CColorCurveTable::SetPercentages(int32_t red, int32_t green, int32_t blue) {
  redPercent_ = red;
  greenPercent_ = green;
  bluePercent_ = blue;
  constexpr double kToCurve = 0.5555555555555556;  // 180 per cent is the identity
  // The caller's scale is converted before the curve is built: 180 becomes 100 and 90 becomes 50.
  // The cast drops any fraction.
  BuildCurve(static_cast<int32_t>(red * kToCurve), redCurve_);
  BuildCurve(static_cast<int32_t>(green * kToCurve), greenCurve_);
  BuildCurve(static_cast<int32_t>(blue * kToCurve), blueCurve_);
  // The table must start from the identity again, or a second call would apply its curves on top
  // of the previous ones. Working in place is fine because each entry depends only on itself, and
  // 256 x 256 covers all 65536 values.
  for (uint32_t v = 0; v < 65536; ++v) lookup_[v] = static_cast<uint16_t>(v);
  ApplyCurves(lookup_, lookup_, 256, 256);
}

void CColorCurveTable::Set(int32_t red, int32_t green, int32_t blue) {
  if (curveBlock_) {
    redCurve_ = curveBlock_;
    greenCurve_ = curveBlock_ + 256;
    blueCurve_ = curveBlock_ + 512;
    SetPercentages(red, green, blue);
  } else {
    redCurve_ = greenCurve_ = blueCurve_ = nullptr;
    redPercent_ = greenPercent_ = bluePercent_ = 0;
  }
}

void CColorLookupTable::BuildCurve(int32_t percentage, uint8_t* curve) {
  if (!curve) return;
  for (int i = 0; i < 256; ++i) {
    if (percentage == 100) {
      curve[i] = static_cast<uint8_t>(i);
      continue;
    }
    // The product is taken in 64 bits so that a large percentage cannot overflow. Entry 200 at 150
    // per cent gives 300 and is clamped to 255; a negative percentage gives 0.
    const int64_t v = int64_t{i} * percentage / 100;
    curve[i] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
  }
}

// Must count exactly what CopyRemap writes: four bytes of row offset per row, four bytes plus the
// pixels per run, and a two-byte zero ending each row. A row with one run of 3 pixels adds 4 + 4 +
// 6 + 2 = 16 bytes.
size_t CColorLookupTable::CopyRemapSize(const ShapeImage* source) {
  if (!source) return 0;
  const ShapeView v(source);
  size_t bytes = SHAPE_HEADER_BYTES + 4 * static_cast<size_t>(v.height);
  for (int32_t r = 0; r < v.height; ++r) {
    for (const uint8_t* p = v.row(r); ShapeView::count(p) != 0; p = v.next(p))
      bytes += 4 + 2 * static_cast<size_t>(ShapeView::count(p));
    bytes += 2;
  }
  return bytes;
}

size_t CColorLookupTable::CopyRemap(const ShapeImage* source, ShapeImage* destination) {
  if (!source || !destination) return 0;
  const ShapeView v(source);
  uint8_t* d = reinterpret_cast<uint8_t*>(destination);
  std::memcpy(d, v.base, SHAPE_HEADER_BYTES);
  // The copied header still describes the source's run form and outside pixels, while the copy
  // holds its own pixels, so both fields are rewritten.
  shape_st32(d + SHAPE_OFF_RUN_FORM, SHAPE_RUN_INLINE);
  std::memset(d + SHAPE_OFF_PIXEL_BASE, 0, 12);
  size_t at = SHAPE_HEADER_BYTES + 4 * static_cast<size_t>(v.height);
  for (int32_t r = 0; r < v.height; ++r) {
    // Every row gets a run list of its own, even where source rows share one, so the copy can be
    // larger than the source.
    shape_st32(d + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(r), static_cast<uint32_t>(at));
    for (const uint8_t* p = v.row(r); ShapeView::count(p) != 0; p = v.next(p)) {
      const uint16_t count = ShapeView::count(p);
      std::memcpy(d + at, p, 4);
      at += 4;
      const uint16_t* px = v.pixels(p);
      for (uint16_t i = 0; i < count; ++i, at += 2) shape_st16(d + at, lookup_[px[i]]);
    }
    shape_st16(d + at, 0);
    at += 2;
  }
  return at;
}

void CColorLookupTable::RemapInPlace(ShapeImage* picture) {
  if (!picture) return;
  const ShapeView v(picture);
  if (v.runForm == SHAPE_RUN_OFFSET) return;
  uint8_t* base = reinterpret_cast<uint8_t*>(picture);
  for (int32_t r = 0; r < v.height; ++r) {
    for (const uint8_t* p = v.row(r); ShapeView::count(p) != 0; p = v.next(p)) {
      // The view hands out const pointers, so the same offset is taken from the writable base; the
      // 4 skips the run's count and x.
      uint8_t* px = base + (p - v.base) + 4;
      const uint16_t count = ShapeView::count(p);
      for (uint16_t i = 0; i < count; ++i) shape_st16(px + 2 * i, lookup_[shape_ld16(px + 2 * i)]);
    }
  }
}
