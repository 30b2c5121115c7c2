// The eight-at-a-time paths against their one-pixel definitions: the shade
// applied by arithmetic inside a span against the shade tables for every
// pixel value and level, and glyph rows drawn by lanes against their bits
// under random clips, and the plain copy's block moves at every width the CPU
// has against pixel-by-pixel copying (the scaled one's against the gathers).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/draw/dlist_internal.h"
#include "engine/draw/glyph_set.h"
#include "engine/draw/shade.h"
#include "tests/engine/draw/draw_fixture.h"

namespace {
using namespace drawtest;

// All 65536 pixel values as 256 rows of 256, shaded (grey: made grey) at
// every level; the key value sits in a second one-pixel shape with another
// key.
void check_every_shaded_pixel(int format, int levels, bool grey = false) {
  Target t;
  fresh_list(format, t);
  if (levels != 32) {
    ASSERT_EQ(dlist_alloc_shades(levels), 1);
  }
  std::vector<uint16_t> px(65536);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint16_t>(i);
  const PreparedShape all = shp_build_prepared(px.data(), 256, 256, 256, 0xF81F, 0, 0);
  const uint16_t keyPx = 0xF81F;
  const PreparedShape key = shp_build_prepared(&keyPx, 1, 1, 1, 0x0001, 0, 0);
  for (int L = 0; L < levels; ++L) {
    dlist_set_shade_level(L);
    for (const PreparedShape* s : {&all, &key}) {
      const int32_t x = s == &all ? 0 : 300;
      if (grey) dlist_shape_grey(x, 0, s->image(), 0);
      else dlist_shape(x, 0, s->image(), 0);
    }
    dlist_render();
    dlist_reset();
    for (uint32_t p = 0; p < 65536; ++p) {
      const uint16_t got = p == keyPx ? t.at(300, 0) : t.at(static_cast<int>(p % 256), static_cast<int>(p / 256));
      const uint16_t want =
          grey ? grey_px(grey_table(L), static_cast<uint16_t>(p)) : shade_px(shade_table(L), static_cast<uint16_t>(p));
      if (got != want) {
        FAIL() << "format " << format << " levels " << levels << " level " << L << " grey " << grey << " pixel 0x"
               << std::hex << p << " got 0x" << got << " want 0x" << want;
      }
    }
  }
  dlist_shutdown();
}

TEST(Lanes, ShadedSpansMatchTheShadeTablesForEveryPixelAndLevel) {
  for (int lanes : {8, 16, 32}) {
    if (blit_set_lane_width(lanes) != lanes) continue;  // the CPU has no such lanes
    for (int format : {DL_FORMAT_565, DL_FORMAT_555})
      for (int levels : {32, 20}) check_every_shaded_pixel(format, levels);
  }
  blit_set_lane_width(0);
}

TEST(Lanes, GreySpansMatchTheGreyTablesForEveryPixelAndLevel) {
  for (int lanes : {8, 16, 32}) {
    if (blit_set_lane_width(lanes) != lanes) continue;  // the CPU has no such lanes
    for (int format : {DL_FORMAT_565, DL_FORMAT_555})
      for (int levels : {32, 20}) check_every_shaded_pixel(format, levels, true);
  }
  blit_set_lane_width(0);
}

// The rectangles at every lane width: windows of every width from 1 to 40
// columns and some wider, cut by clips on each side and by the screen's
// edges, filled and half-blended, with and without the depth test (modes 1
// and 2), in both formats, over a random target: each pixel inside takes its
// rule and none outside changes.
TEST(Lanes, RectanglesOfEveryWidthUnderClipsMatchTheirPixelRule) {
  std::mt19937 rng(99);
  DepthMap z;
  for (uint16_t& v : z.values) v = static_cast<uint16_t>(rng() % 12);
  for (int lanes : {8, 16, 32}) {
    if (blit_set_lane_width(lanes) != lanes) continue;  // the CPU has no such lanes
    for (int format : {DL_FORMAT_565, DL_FORMAT_555}) {
      Target t;
      fresh_list(format, t);
      for (int py = 0; py < DL_SCREEN_H; ++py)
        for (int px = 0; px < DL_SCREEN_W; ++px) t.at(px, py) = static_cast<uint16_t>(rng());
      dlist_set_depth_rows(z.table());
      const uint16_t M = format == DL_FORMAT_565 ? 0xF7DE : 0x7BDE;
      std::vector<uint16_t> expected = t.block;
      for (int w = 1; w <= 48; ++w)
        for (int i = 0; i < 6; ++i) {
          const int width = w <= 40 ? w : 40 + (w - 40) * 37;  // up to 336
          const bool half = i % 2 == 0;
          const int mode = i % 3;  // 0: no depth test
          const int place = (w + i) % 4;
          const int32_t x = place == 1 ? -static_cast<int32_t>(rng() % 20)
                            : place == 2 ? DL_SCREEN_W - static_cast<int32_t>(rng() % 30)
                                         : static_cast<int32_t>(rng() % 500);
          const int32_t y = static_cast<int32_t>(rng() % 470), h = 1 + static_cast<int32_t>(rng() % 12);
          int32_t cl = 0, ct = 0, cr = DL_SCREEN_W, cb = DL_SCREEN_H;
          if (place == 3) {  // the clip cuts the left or right columns, and the top and bottom rows
            cl = x + static_cast<int32_t>(rng() % (width + 1)) / 2;
            cr = cl + 1 + static_cast<int32_t>(rng() % (width + 1));
            ct = y + 1;
            cb = y + h - 1;
            dlist_set_clip(1, cl, ct, cr, cb);
          }
          const uint16_t colour = static_cast<uint16_t>(rng()), depth = static_cast<uint16_t>(rng() % 12);
          if (mode == 0) {
            if (half) dlist_blend_rect(x, y, width, h, 0, colour);
            else dlist_fill_rect(x, y, width, h, 0, colour);
          } else if (half) {
            dlist_blend_rect_depth(x, y, width, h, 0, colour, mode, depth);
          } else {
            dlist_fill_rect_depth(x, y, width, h, 0, colour, mode, depth);
          }
          const uint16_t c = static_cast<uint16_t>(dlist_layer_first(0)->command->param);
          dlist_render();
          dlist_reset();
          dlist_set_clip(0, 0, 0, 0, 0);
          for (int32_t Y = std::max({y, ct, 0}); Y < std::min({y + h, cb, DL_SCREEN_H}); ++Y)
            for (int32_t X = std::max({x, cl, 0}); X < std::min({x + width, cr, DL_SCREEN_W}); ++X) {
              if (mode != 0 && depth >= z.values[static_cast<size_t>(Y) * DL_SCREEN_W + X] &&
                  (mode != 1 || ((X + Y) & 1) != 0))
                continue;
              uint16_t& d = expected[static_cast<size_t>(Y + kGuard) * kPitchPx + X + kGuard];
              d = half ? static_cast<uint16_t>((uint32_t(d & M) + (c & M)) >> 1) : c;
            }
          // The rows around the rectangle now, the whole block at the end.
          const size_t from = static_cast<size_t>(std::max(y - 1, 0) + kGuard) * kPitchPx;
          const size_t to = static_cast<size_t>(std::min(y + h + 1, DL_SCREEN_H) + kGuard) * kPitchPx;
          ASSERT_TRUE(std::equal(t.block.begin() + from, t.block.begin() + to, expected.begin() + from))
              << "lanes " << lanes << " format " << format << " width " << width << " at " << x << "," << y
              << " height " << h << " half " << half << " mode " << mode << " clip " << cl << "," << ct << "-" << cr
              << "," << cb;
        }
      ASSERT_EQ(t.block, expected) << "lanes " << lanes << " format " << format;
      dlist_set_depth_rows(nullptr);
      dlist_shutdown();
    }
  }
  blit_set_lane_width(0);
}

TEST(Lanes, GlyphRowsMatchTheirBitsUnderRandomClips) {
  std::mt19937 rng(77);
  for (int lanes : {8, 16, 32}) {
    if (blit_set_lane_width(lanes) != lanes) continue;  // the CPU has no such lanes
    for (int format : {DL_FORMAT_565, DL_FORMAT_555}) {
      Target t;
      fresh_list(format, t);
      for (uint16_t& v : t.block) v = static_cast<uint16_t>(rng());
      for (int y = 0; y < DL_SCREEN_H; ++y)
        for (int x = 0; x < DL_SCREEN_W; ++x) t.at(x, y) = static_cast<uint16_t>(rng());
      std::vector<uint16_t> expected = t.block;
      auto at = [&expected](int x, int y) -> uint16_t& {
        return expected[static_cast<size_t>(y + kGuard) * kPitchPx + x + kGuard];
      };
      for (int i = 0; i < 1000; ++i) {
        // Mostly one to five bytes a row, some rows far wider than the 32
        // columns read; half the glyphs as wide as their bytes (every column
        // of every byte read), some taller than one load of their bits.
        const int bpr = rng() % 8 == 0 ? 60 + static_cast<int>(rng() % 12) : 1 + static_cast<int>(rng() % 5);
        const int h = 1 + static_cast<int>(rng() % 4 == 0 ? rng() % 70 : rng() % 20);
        const int w = rng() % 2 ? 8 * std::min(bpr, 4) : 1 + static_cast<int>(rng() % 40), count = 3;
        std::vector<uint8_t> bits(static_cast<size_t>(bpr) * h * count);
        for (auto& b : bits) b = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng());
        for (size_t r = 0; r < bits.size(); r += static_cast<size_t>(bpr))  // rows of no bits
          if (rng() % 5 == 0) std::fill_n(bits.begin() + static_cast<std::ptrdiff_t>(r), bpr, uint8_t{0});
        GlyphSet g;
        g.count = count;
        g.bytesPerRow = bpr;
        g.width = w;
        g.height = h;
        g.bits = bits.data();
        const int32_t x = static_cast<int32_t>(rng() % 700) - 40, y = static_cast<int32_t>(rng() % 540) - 30;
        int32_t cl = 0, ct = 0, cr = DL_SCREEN_W, cb = DL_SCREEN_H;
        if (rng() % 2) {
          cl = x + static_cast<int32_t>(rng() % 40) - 8;
          ct = y + static_cast<int32_t>(rng() % 20) - 4;
          cr = cl + static_cast<int32_t>(rng() % 40);
          cb = ct + static_cast<int32_t>(rng() % 24);
          dlist_set_clip(1, cl, ct, cr, cb);
          cl = std::max(cl, 0);
          ct = std::max(ct, 0);
          cr = std::min(cr, DL_SCREEN_W);
          cb = std::min(cb, DL_SCREEN_H);
        }
        const int level = rng() % 4 == 0 ? static_cast<int>(rng() % 32) : -1;
        dlist_set_shade_level(level);
        const uint16_t index = static_cast<uint16_t>(rng() % count), colour = static_cast<uint16_t>(rng());
        dlist_glyph(x, y, &g, 0, index, colour);
        const uint16_t queued = static_cast<uint16_t>(dlist_layer_first(0)->command->param);
        dlist_render();
        dlist_reset();
        dlist_set_shade_level(-1);
        dlist_set_clip(0, 0, 0, 0, 0);
        const int cols = std::min({w, 32, 8 * bpr});
        for (int r = 0; r < h; ++r)
          for (int col = 0; col < cols; ++col) {
            const int X = x + col, Y = y + r;
            if (X < cl || X >= cr || Y < ct || Y >= cb) continue;
            const uint8_t byte = bits[(static_cast<size_t>(index) * h + r) * bpr + col / 8];
            if (!(byte & (0x80 >> (col % 8)))) continue;
            uint16_t& d = at(X, Y);
            d = level >= 0 ? static_cast<uint16_t>(scale_px(alpha_table(32 - level), d) + queued) : queued;
          }
        ASSERT_EQ(t.block, expected) << "lanes " << lanes << " format " << format << " case " << i << " at " << x
                                     << "," << y << " glyph " << w << "x" << h << " bytes " << bpr << " level "
                                     << level;
      }
      dlist_shutdown();
    }
  }
  blit_set_lane_width(0);
}

constexpr uint16_t kKey = 0xF81F;
constexpr int kStairW = 160, kStairH = 150;

// Row r: a run of r + 1 pixels starting at column r % 7, the rest key.
std::vector<uint16_t> staircase_pixels() {
  std::vector<uint16_t> px(kStairW * kStairH, kKey);
  for (int r = 0; r < kStairH; ++r)
    for (int c = r % 7; c <= r % 7 + r; ++c) px[r * kStairW + c] = static_cast<uint16_t>((r * 977 + c * 31) | 1);
  return px;
}
PreparedShape staircase_shape(const std::vector<uint16_t>& px) {
  return shp_build_prepared(px.data(), kStairW, kStairH, kStairW, kKey, 0, 0);
}

// The copy block widths this CPU has, of 16, 32 and 64 bytes.
std::vector<int> copy_widths() {
  std::vector<int> widths;
  for (int want : {16, 32, 64}) {
    const int got = blit_set_copy_width(want);
    if (std::find(widths.begin(), widths.end(), got) == widths.end()) widths.push_back(got);
  }
  return widths;
}

// Runs of every length from 1 to 150 pixels, cut by random clips, copied by
// blocks of 16, 32 and 64 bytes (each only where the CPU has it).
TEST(CopyBlocks, EveryRunLengthAndClipCopiesExactlyItsPixels) {
  constexpr int kW = kStairW, kH = kStairH;
  std::mt19937 rng(11);
  const std::vector<uint16_t> px = staircase_pixels();
  const PreparedShape shape = staircase_shape(px);
  const std::vector<int> widths = copy_widths();
  for (int width : widths) {
    ASSERT_EQ(blit_set_copy_width(width), width);
    Target t;
    fresh_list(DL_FORMAT_565, t);
    for (int i = 0; i < 60; ++i) {
      const int x = static_cast<int>(rng() % 560) - 40, y = static_cast<int>(rng() % 400) - 40;
      int cl = 0, ct = 0, cr = DL_SCREEN_W, cb = DL_SCREEN_H;
      if (i % 2) {
        cl = x + static_cast<int>(rng() % 80);
        cr = cl + 1 + static_cast<int>(rng() % 120);
        ct = std::max(0, y);
        cb = ct + 200;
        dlist_set_clip(1, cl, ct, cr, cb);
        cl = std::max(cl, 0);
        cr = std::min(cr, DL_SCREEN_W);
        cb = std::min(cb, DL_SCREEN_H);
      }
      t.clear(0);
      std::vector<uint16_t> expected = t.block;
      dlist_shape(x, y, shape.image(), 0);
      dlist_render();
      dlist_reset();
      dlist_set_clip(0, 0, 0, 0, 0);
      for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) {
          const int X = x + c, Y = y + r;
          if (px[r * kW + c] == kKey || X < cl || X >= cr || Y < ct || Y >= cb) continue;
          expected[static_cast<size_t>(Y + kGuard) * kPitchPx + X + kGuard] = px[r * kW + c];
        }
      ASSERT_EQ(t.block, expected) << "width " << width << " case " << i << " at " << x << "," << y << " clip "
                                   << cl << "," << ct << "-" << cr << "," << cb;
    }
    dlist_shutdown();
  }
  blit_set_copy_width(0);
}

// The plain scaled copy writes its spans by loops of its own at the whole
// ratios (and moves repeated rows); the depth-tested copy over a map that
// hides nothing takes the general gather of the same spans. Runs of every
// length from 1 to 150 pixels under clips of every parity, at each block
// width the CPU has, must give the same pixels both ways.
TEST(CopyBlocks, PlainScaledCopyMatchesTheGatheredSpansAtEveryRatio) {
  std::mt19937 rng(23);
  const PreparedShape shape = staircase_shape(staircase_pixels());
  const DepthMap open(0x7FFF);
  const std::vector<int> widths = copy_widths();
  for (int width : widths) {
    ASSERT_EQ(blit_set_copy_width(width), width);
    Target plain, gathered;
    fresh_list(DL_FORMAT_565, plain);
    dlist_set_depth_rows(open.table());
    for (const int32_t sx : {0x8000, 0x20000, 0x10000, 0x18000, -0x8000}) {
      for (int i = 0; i < 60; ++i) {
        // Now and then ten times as tall: more repeated rows than the copy
        // stores from one register.
        const int32_t sy = i % 10 == 9 ? 0xA0000 : i % 3 == 0 ? 0x8000 : i % 3 == 1 ? 0x10000 : 0x20000;
        const int x = static_cast<int>(rng() % 400) + (sx < 0 ? 200 : -40), y = static_cast<int>(rng() % 300) - 40;
        const bool clipped = i % 2 != 0;
        const int cl = x + static_cast<int>(rng() % 120) - (sx < 0 ? 120 : 0);
        const int cr = cl + 1 + static_cast<int>(rng() % (i % 4 == 1 ? 6 : 200));  // some spans of a few columns
        for (Target* t : {&plain, &gathered}) {
          t->bind();
          if (clipped) dlist_set_clip(1, cl, 0, cr, DL_SCREEN_H);
          else dlist_set_clip(0, 0, 0, 0, 0);
          if (t == &plain) dlist_shape_scaled(x, y, shape.image(), 0, sx, sy);
          else dlist_shape_depth_scaled(x, y, shape.image(), 0, sx, sy, 2, 0);
          dlist_render();
          dlist_reset();
        }
        if (plain.block == gathered.block) continue;
        const auto diff = std::mismatch(plain.block.begin(), plain.block.end(), gathered.block.begin());
        FAIL() << "first difference at pixel " << (diff.first - plain.block.begin()) << " of the guarded block, width "
            << width << " scale 0x" << std::hex << sx << ",0x" << sy << std::dec << " at " << x << "," << y << " clip "
            << cl << "-" << cr;
      }
    }
    ASSERT_TRUE(plain.guards_intact()) << "width " << width;
    dlist_set_clip(0, 0, 0, 0, 0);
    dlist_set_depth_rows(nullptr);
    dlist_shutdown();
  }
  blit_set_copy_width(0);
}

}  // namespace
