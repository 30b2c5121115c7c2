// Shade, grey and alpha tables and the saturation masks: all colour
// arithmetic of the blitters is a few reads of these. Level L of n scales
// every channel by L / n; level n is "unchanged". The tables are built in the
// display list's pixel format.
#pragma once
#include <cstdint>

struct ShadeTable {  // shade(L, p) = lo[p & 0xFF] + hi[p >> 8]
  uint16_t lo[256];
  uint16_t hi[256];
};
struct GreyTable {  // grey(L, p) = lo[p & 0xFF] + hi[p >> 8]
  uint16_t lo[256];
  uint16_t hi[256];
};
struct AlphaTable {  // scale(L, p) = red[p >> 8] + greenBlue[p & 0x7FF]
  uint16_t red[256];
  uint16_t greenBlue[2048];
};
struct AlphaPair {
  const AlphaTable* source;  // level a = (c & 31) x n / 31
  const AlphaTable* target;  // level n - a
};
struct AlphaMapEntry {
  uint16_t colour;  // the colour scaled to level a
  const ShadeTable* inverse;  // level n - a
};

inline uint16_t shade_px(const ShadeTable* t, uint16_t p) {
  return static_cast<uint16_t>(t->lo[p & 0xFF] + t->hi[p >> 8]);
}
inline uint16_t grey_px(const GreyTable* t, uint16_t p) {
  return static_cast<uint16_t>(t->lo[p & 0xFF] + t->hi[p >> 8]);
}
inline uint16_t scale_px(const AlphaTable* t, uint16_t p) {
  return static_cast<uint16_t>(t->red[p >> 8] + t->greenBlue[p & 0x7FF]);
}

// Rebuilds the per-level tables for levels 0..n in the list's format; 0 when
// an allocation fails (or n is not positive).
int dlist_alloc_shades(int n);
void dlist_build_blend_masks(int format);
void shade_free_tables();
// shade(L, colour) when 0 <= L < n, else the colour unchanged.
uint16_t shade_colour(uint16_t colour, int level);
// Rebuilds the alpha-map table for a colour unless it was built for it last.
void alpha_map_build(uint16_t colour);

// Tables of levels 0..n (null before they are built or out of range).
const ShadeTable* shade_table(int level);
const GreyTable* grey_table(int level);
const AlphaTable* alpha_table(int level);
const AlphaPair* alpha_pairs();
const AlphaMapEntry* alpha_map();
const uint16_t* add_mask_table();
const uint16_t* sub_mask_table();
