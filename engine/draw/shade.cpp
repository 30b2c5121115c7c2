/*
 * Fills the tables in g_dl that turn colour scaling into table reads and one addition.
 * dlist_alloc_shades drops the old tables, then allocates and fills levels 0..n in g_dl.format, so
 * the format must be set before it runs. alpha_map_build derives its one-colour map from those
 * shade tables and has to follow it. The saturation masks depend only on the format passed to
 * dlist_build_blend_masks.
 */
#include "engine/draw/shade.h"

#include <new>

#include "engine/draw/dlist_internal.h"

namespace {

// Green straddles the two bytes, so its halves are scaled and cut down separately and added on
// lookup, which cannot carry into red. At level 1 of 2, f is 127 and a full 565 green gives 27 + 3
// = 30. At level n, f is 255 and the channels come back unchanged.
void build_shade(ShadeTable& t, int level, int n, bool f565) {
  const uint32_t f = 255u * static_cast<uint32_t>(level) / static_cast<uint32_t>(n);
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t lo, hi;
    if (f565) {
      uint32_t gv = ((b >> 5) & 7) << 2;
      uint32_t bv = (b & 31) << 3;
      lo = ((((gv * f / 255) & 0xFF) >> 2) << 5) | (((bv * f / 255) & 0xFF) >> 3);
      uint32_t gh = (b & 7) << 5;
      uint32_t rv = b & 0xF8;
      hi = ((((gh * f / 255) & 0xFF) >> 2) << 5) | ((((rv * f / 255) & 0xFF) >> 3) << 11);
    } else {
      uint32_t gv = ((b >> 5) & 7) << 3;
      uint32_t bv = (b & 31) << 3;
      lo = (((gv * f / 255) >> 3) << 5) | ((bv * f / 255) >> 3);
      uint32_t gh = (b & 3) << 6;
      uint32_t rv = ((b >> 2) & 31) << 3;
      hi = (((gh * f / 255) >> 3) << 5) | (((rv * f / 255) >> 3) << 10);
    }
    t.lo[b] = static_cast<uint16_t>(lo);
    t.hi[b] = static_cast<uint16_t>(hi);
  }
}

void build_grey(GreyTable& t, int level, int n, bool f565) {
  const uint32_t L = static_cast<uint32_t>(level), N = static_cast<uint32_t>(n);
  // The weights add up to 256 at level n and each product is cut down, so lo plus hi stays within
  // five bits: white gives 4 + 25 = 29.
  const uint32_t wR = 138 * L / N, wG = 90 * L / N, wB = 28 * L / N;
  auto rep = [f565](uint32_t g) {
    g &= 31;
    return static_cast<uint16_t>(f565 ? (g | g << 6 | g << 11) : (g | g << 5 | g << 10));
  };
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t glo, ghi;
    if (f565) {
      glo = (((b & 31) * wB) >> 8) + ((((b >> 6) & 3) * wG) >> 8);
      ghi = ((((b & 7) << 2) * wG) >> 8) + ((((b >> 3) & 31) * wR) >> 8);
    } else {
      glo = (((b & 31) * wB) >> 8) + ((((b >> 5) & 7) * wG) >> 8);
      ghi = ((((b & 3) << 3) * wG) >> 8) + ((((b >> 2) & 31) * wR) >> 8);
    }
    t.lo[b] = rep(glo);
    t.hi[b] = rep(ghi);
  }
}

void build_alpha(AlphaTable& t, int level, int n, bool f565) {
  const uint32_t L = static_cast<uint32_t>(level), N = static_cast<uint32_t>(n);
  for (uint32_t hb = 0; hb < 256; ++hb) {
    if (f565) {
      t.red[hb] = static_cast<uint16_t>((((hb & 0xF8) * L / N) & 0xF8) << 8);
    } else {
      uint32_t v = ((hb << 8) & 0x7C00) * L / N;
      // Rounds to nearest, but an exact half goes down: at level 1 of 2 a full red stays 15, so
      // source and target add up to 30. Rounding both up would give 32 and overflow the channel.
      if ((v & 0x3FF) > 0x200) v += 0x400;
      t.red[hb] = static_cast<uint16_t>(v & 0x7C00);
    }
  }
  for (uint32_t c = 0; c < 2048; ++c) {
    if (f565) {
      t.greenBlue[c] = static_cast<uint16_t>((((c & 0x1F) * L / N) & 0x1F) + (((c & 0x7E0) * L / N) & 0x7E0));
    } else {
      uint32_t vb = ((c << 8) & 0x1F00) * L / N;
      if ((vb & 0xFF) > 0x80) vb += 0x100;
      uint32_t blue = (vb & 0x1F00) >> 8;
      uint32_t vg = (c & 0x3E0) * L / N;
      if ((vg & 0x1F) > 0x10) vg += 0x20;
      uint32_t green = vg & 0x3E0;
      t.greenBlue[c] = static_cast<uint16_t>(green + blue);
    }
  }
}

}  // namespace

void shade_free_tables() {
  delete[] g_dl.shades;
  delete[] g_dl.greys;
  delete[] g_dl.alphas;
  g_dl.shades = nullptr;
  g_dl.greys = nullptr;
  g_dl.alphas = nullptr;
  g_dl.alphaMapColour = -1;
  // Both arrays hold pointers into the tables just freed.
  for (auto& p : g_dl.alphaPairs) p = {};
  for (auto& e : g_dl.alphaMap) e = {};
}

int dlist_alloc_shades(int n) {
  shade_free_tables();
  g_dl.levels = 0;
  if (n <= 0 || n > 255) return 0;
  const size_t count = static_cast<size_t>(n) + 1;
  g_dl.shades = new (std::nothrow) ShadeTable[count];
  if (!g_dl.shades) return 0;
  g_dl.alphas = new (std::nothrow) AlphaTable[count];
  if (!g_dl.alphas) return 0;
  g_dl.greys = new (std::nothrow) GreyTable[count];
  if (!g_dl.greys) return 0;
  // Set only once all three arrays exist; after a failure it stays 0, which makes dl_level answer
  // -1.
  g_dl.levels = n;
  const bool f565 = g_dl.format == DL_FORMAT_565;
  for (int L = 0; L <= n; ++L) {
    build_shade(g_dl.shades[L], L, n, f565);
    build_grey(g_dl.greys[L], L, n, f565);
    build_alpha(g_dl.alphas[L], L, n, f565);
  }
  for (int c = 0; c < 256; ++c) {
    // With n = 16, c = 10 gives a = 5, paired with level 11; c = 31 reaches level n exactly.
    const int a = (c & 31) * n / 31;
    g_dl.alphaPairs[c] = {&g_dl.alphas[a], &g_dl.alphas[n - a]};
  }
  g_dl.alphaMapColour = -1;
  return 1;
}

void dlist_build_blend_masks(int format) {
  const bool f565 = format == DL_FORMAT_565;
  for (uint32_t k = 0; k < 4096; ++k) {
    uint32_t add = 0, sub = 0xFFFF;
    if (f565) {
      // In 565 the two tables read different index bits: bit 0 fills blue in add but clears red in
      // sub. Index 0x801 gives add 0xF81F and sub 0x001F.
      if (k & (1u << 11)) add |= 0xF800;
      if (k & (1u << 6)) add |= 0x07E0;
      if (k & 1u) add |= 0x001F;
      if (k & 1u) sub &= 0x07FF;
      if (k & (1u << 11)) sub &= 0xF81F;
      if (k & (1u << 5)) sub &= 0xFFE0;
    } else {
      if (k & (1u << 10)) add |= 0x7C00;
      if (k & (1u << 5)) add |= 0x03E0;
      if (k & 1u) add |= 0x001F;
      if (k & (1u << 10)) sub &= 0x03FF;
      if (k & (1u << 5)) sub &= 0x7C1F;
      if (k & 1u) sub &= 0x7FE0;
    }
    g_dl.addMask[k] = static_cast<uint16_t>(add);
    g_dl.subMask[k] = static_cast<uint16_t>(sub);
  }
}

uint16_t shade_colour(uint16_t colour, int level) {
  if (level < 0 || level >= g_dl.levels || !g_dl.shades) return colour;
  return shade_px(&g_dl.shades[level], colour);
}

void alpha_map_build(uint16_t colour) {
  // The reset value -1 equals no 16-bit colour, so the first call after a rebuild fills the map.
  if (g_dl.alphaMapColour == colour || !g_dl.shades) return;
  const uint32_t n = static_cast<uint32_t>(g_dl.levels);
  const bool f565 = g_dl.format == DL_FORMAT_565;
  const uint32_t mB = 0x1F, mG = f565 ? 0x7E0 : 0x3E0, mR = f565 ? 0xF800 : 0x7C00;
  const uint32_t K = colour;
  for (uint32_t c = 0; c < 256; ++c) {
    const uint32_t a = (c & 31) * n / 31;
    // Masking after the division drops the fraction a channel leaves in the one below: 565 white
    // with n = 16 and c = 16 has a = 8 and gives 0x7BEF.
    const uint32_t v = (((K & mB) * a / n) & mB) | (((K & mG) * a / n) & mG) | (((K & mR) * a / n) & mR);
    g_dl.alphaMap[c] = {static_cast<uint16_t>(v), &g_dl.shades[n - a]};
  }
  g_dl.alphaMapColour = colour;
}

// Level n has a table here, although shade_colour returns the colour itself for it.
const ShadeTable* shade_table(int level) {
  return (g_dl.shades && level >= 0 && level <= g_dl.levels) ? &g_dl.shades[level] : nullptr;
}
const GreyTable* grey_table(int level) {
  return (g_dl.greys && level >= 0 && level <= g_dl.levels) ? &g_dl.greys[level] : nullptr;
}
const AlphaTable* alpha_table(int level) {
  return (g_dl.alphas && level >= 0 && level <= g_dl.levels) ? &g_dl.alphas[level] : nullptr;
}
const AlphaPair* alpha_pairs() { return g_dl.alphaPairs; }
const AlphaMapEntry* alpha_map() { return g_dl.alphaMap; }
const uint16_t* add_mask_table() { return g_dl.addMask; }
const uint16_t* sub_mask_table() { return g_dl.subMask; }
