// The glyph blitter: what a glyph command draws inside its window, and the
// form that draws it with the wide lanes (AVX2). Internal to engine/draw.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/draw/blit_walk.h"
#include "engine/draw/dlist_internal.h"
#include "engine/draw/glyph_set.h"

// The visible part of a glyph: `height` rows from `rows` on (bytesPerRow
// apart, `take` bytes of each read), columns skipLeft .. lastCol - 1 of each,
// row i going to the target at `out` + i x pitch, its column skipLeft first.
struct GlyphClip {
  const uint8_t* rows;
  size_t bytesPerRow;
  size_t take;
  int32_t height;
  int32_t skipLeft, lastCol;
  uint8_t* out;
  intptr_t pitch;
  uint16_t colour;
  const AlphaTable* under;  // the level's opacity table, or null: drawn as it is
};

// Clips glyph command c to the window blit_dispatch set; false when nothing
// is drawn. The window itself is left as it was: the rows need only the clip.
inline bool glyph_clip(const DrawCommand& c, GlyphClip* k) {
  const auto* g = static_cast<const GlyphSet*>(c.image);
  if (!g || !g->bits || c.glyphIndex >= g->count || g->bytesPerRow <= 0 || g->width <= 0 || g->height <= 0)
    return false;
  const int64_t x1 = int64_t{c.x} + g->width, y1 = int64_t{c.y} + g->height;
  if (!blitwalk::near(c.x) || !blitwalk::near(c.y) || !blitwalk::near(x1) || !blitwalk::near(y1)) return false;
  const BlitWindow& w = g_dl.win;
  const size_t bpr = static_cast<size_t>(g->bytesPerRow), take = std::min<size_t>(bpr, 4);
  // No column past the bits read has a bit set: the columns end there too.
  const int32_t cols = std::min<int32_t>(g->width, 8 * static_cast<int32_t>(take));
  const int32_t left = std::max(w.left, c.x), right = std::min(w.right, c.x + cols);
  const int32_t top = std::max(w.top, c.y), bottom = std::min(w.bottom, static_cast<int32_t>(y1));
  if (right <= left || bottom <= top) return false;
  const int L = dl_level(c);
  k->rows = g->bits + (static_cast<size_t>(c.glyphIndex) * static_cast<size_t>(g->height) +
                       static_cast<size_t>(top - c.y)) * bpr;
  k->bytesPerRow = bpr;
  k->take = take;
  k->height = bottom - top;
  k->skipLeft = left - c.x;
  k->lastCol = right - c.x;
  k->out = g_dl.target + g_dl.rowOffset[top] + 2 * static_cast<intptr_t>(left);
  k->pitch = g_dl.pitch;
  k->colour = static_cast<uint16_t>(c.param);
  k->under = (L >= 0 && g_dl.alphas) ? &g_dl.alphas[g_dl.levels - L] : nullptr;
  return true;
}

// A glyph command not under a level clipped and drawn with sixteen lanes
// (AVX2): the clip in line with the rows, whose own loops hold its values in
// registers. It runs where the lane width is 16 or 32 (blit_set_lane_width)
// and draws the pixels of the plain rows.
void blit_glyph_avx2(const DrawCommand& c);
