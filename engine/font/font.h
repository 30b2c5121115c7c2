// Fonts and Big5 text. Up to 32 fonts are configured in slots, loaded once,
// and one of them is current. Each slot has a double-byte half (1-bit glyphs
// addressed through a Big5 index table) and a single-byte half (a 1-bit
// bitmap font, or one shape per character). Text is queued glyph by glyph as
// display-list glyph commands, each optionally with a shadow one pixel down
// and right, drawn before the glyph.
//
// Glyph file: no header; each glyph is height rows of bytes-per-line bytes,
// pixels left to right, most significant bit of the first byte first, 1 bits
// drawn. Big5 index file: u16 little-endian glyph numbers, one per Big5
// character index (font_big5_index), 19000 in a complete file.
#pragma once
#include <cstdint>

#include "engine/draw/glyph_set.h"

struct ShapeRecord;

constexpr int32_t kFontSlots = 32;
constexpr int32_t kFontNameSize = 32;  // a name field, its terminator included
constexpr int32_t kFontShapeChars = 255;
constexpr int32_t kBig5IndexEntries = 19000;
constexpr int32_t kFontStackDepth = 16;
constexpr int32_t kFontPrintfBuffer = 1024;

// Half selectors.
enum : int32_t { FONT_WIDE = 0x10000, FONT_NARROW = 0x20000 };
// Single-byte font types.
enum : int32_t { FONT_TYPE_SHAPES = 1, FONT_TYPE_BITMAP = 2 };

struct FontHalf {
  int32_t type = 0;
  char file[kFontNameSize] = {};       // glyph file, or the shape-name prefix
  char indexFile[kFontNameSize] = {};  // double-byte half only
  int32_t width = 0, height = 0, bytesPerGlyph = 0, glyphCount = 0, bytesPerLine = 0;
  uint16_t* index = nullptr;  // double-byte half only
  int32_t indexEntries = 0;   // entries the index file really holds
  uint8_t* data = nullptr;
  GlyphSet glyphs;
  ShapeRecord* shapes[kFontShapeChars] = {};  // single-byte shape font only
};

struct FontSlot {
  FontHalf wide;
  FontHalf narrow;
};

// Configuration; a slot outside 0..31 or another half selector does nothing.
// Names longer than a name field are dropped (the half then has none).
void font_set_file(int32_t slot, int32_t half, const char* name);
void font_set_index_file(int32_t slot, int32_t half, const char* name);
void font_set_type(int32_t slot, int32_t half, int32_t type);
void font_set_metrics(int32_t slot, int32_t half, int32_t width, int32_t height, int32_t bytesPerGlyph,
                      int32_t bytesPerLine);
void font_load_all();

void font_select(int32_t n);
int32_t font_current();
int32_t font_push();
int32_t font_pop();
int32_t font_wide_width();
int32_t font_wide_height();
int32_t font_narrow_width();
int32_t font_narrow_height();
uint8_t* font_glyph_data(int32_t slot, int32_t half);
void font_free_wide();
void font_free_narrow();

void font_draw_text(const char* text, int32_t x, int32_t y, int32_t layer, uint16_t colour, uint16_t shadow);
// code = lead byte | trail byte << 8
void font_draw_wide_char(uint32_t code, int32_t x, int32_t y, int32_t layer, uint16_t colour, uint16_t shadow);
void font_draw_narrow_char(uint8_t c, int32_t x, int32_t y, int32_t layer, uint16_t colour, uint16_t shadow);
// Never pass data or script text as the format: use "%s".
void font_printf(int32_t x, int32_t y, int32_t layer, uint16_t colour, uint16_t shadow, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

// The index of a Big5 character, lead | trail << 8; negative or 19000 and
// above for codes outside the table.
int32_t font_big5_index(uint32_t code);

// For tests and the game window: a slot (null outside 0..31).
const FontSlot* font_slot(int32_t n);
// Frees every slot's glyph data and index table and clears the slots, the
// drawing state and the stack.
void font_reset();
