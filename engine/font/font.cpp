/*
 * Keeps a table of font slots and one drawing state that borrows from the selected slots. Files,
 * types and metrics are set first; font_load_all then fills the slots and selects slot 1. The
 * drawing calls look only at the state, so a slot's new metrics reach them only through a later
 * load and selection. Text goes from font_printf to font_draw_text, which splits it into one-byte
 * and two-byte characters and hands each to the call that queues its glyph or shape.
 */
#include "engine/font/font.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/draw/dlist.h"
#include "engine/draw_api/draw.h"
#include "engine/files/file_util.h"
#include "engine/files/pak.h"
#include "engine/memory/memory.h"
#include "engine/shape/shape.h"

namespace {

FontSlot g_slots[kFontSlots];

// Copied numbers and borrowed pointers; nothing here is owned. Whatever frees a slot's memory must
// also clear the matching pointers here, or the next draw would read freed memory. A current of -1
// means that no slot is selected.
struct DrawingState {
  int32_t current = -1;
  int32_t wideWidth = 0, wideHeight = 0, wideBytesPerGlyph = 0, wideCount = 0;
  const uint16_t* index = nullptr;
  int32_t indexEntries = 0;
  uint8_t* wideData = nullptr;
  const GlyphSet* wideGlyphs = nullptr;
  int32_t narrowType = 0;
  int32_t narrowWidth = 0, narrowHeight = 0, narrowBytesPerGlyph = 0;
  uint8_t* narrowData = nullptr;
  const GlyphSet* narrowGlyphs = nullptr;
  ShapeRecord* const* shapes = nullptr;
  int32_t x = 0, y = 0;
  uint16_t colour = 0, shadow = 0;
  int32_t stack[kFontStackDepth] = {};
  int32_t depth = 0;
};
DrawingState g_state;

FontHalf* half_of(int32_t slot, int32_t half) {
  if (slot < 0 || slot >= kFontSlots) return nullptr;
  if (half == FONT_WIDE) return &g_slots[slot].wide;
  if (half == FONT_NARROW) return &g_slots[slot].narrow;
  return nullptr;
}

void copy_name(char (&field)[kFontNameSize], const char* name) {
  field[0] = 0;
  if (!name) return;
  // strnlen stops at 32, so a result of 31 or less proves that a terminator was found, and n + 1
  // bytes copy it too.
  size_t n = strnlen(name, kFontNameSize);
  if (n >= static_cast<size_t>(kFontNameSize)) return;
  memcpy(field, name, n + 1);
}

// The hook may be unset or may return, so callers clean up and leave the half empty themselves.
void fatal(const char* message) {
  if (g_fatalHook) g_fatalHook(message);
}

// Names, type and metrics stay, so the half can be loaded again from the same configuration. Shape
// records are only forgotten here, not freed.
void free_half(FontHalf& h) {
  mem_free(h.data);
  mem_free(h.index);
  h.data = nullptr;
  h.index = nullptr;
  h.indexEntries = 0;
  h.glyphCount = 0;
  h.glyphs = GlyphSet{};
  for (ShapeRecord*& s : h.shapes) s = nullptr;
}

// Reads the whole glyphs of the file into fresh memory. Only whole glyphs
// are read, and the glyph set never names more glyphs than the rows its
// line size and height cover within them.
void load_glyphs(FontHalf& h) {
  char message[96];
  int32_t file = file_open(h.file, 0);
  if (file < 0) {
    snprintf(message, sizeof message, "Can't opne font file : %s", h.file);
    fatal(message);
    return;
  }
  int32_t size = file_size(file);
  if (h.bytesPerGlyph <= 0 || size <= 0) {
    file_close(file);
    return;
  }
  // A partial glyph at the end is left out: 1000 bytes at 30 per glyph give 33 glyphs, and 990
  // bytes are read.
  int32_t count = size / h.bytesPerGlyph;
  int64_t bytes = static_cast<int64_t>(count) * h.bytesPerGlyph;
  uint8_t* data = count > 0 ? static_cast<uint8_t*>(mem_alloc(static_cast<size_t>(bytes))) : nullptr;
  if (!data) {
    file_close(file);
    if (count > 0) fatal("Allocate font memory fail !!");
    return;
  }
  if (file_read(file, data, static_cast<int32_t>(bytes)) != bytes) {
    file_close(file);
    mem_free(data);
    snprintf(message, sizeof message, "Can't opne font file : %s", h.file);
    fatal(message);
    return;
  }
  file_close(file);
  h.data = data;
  h.glyphCount = count;
  int64_t rowsBytes = static_cast<int64_t>(h.bytesPerLine) * h.height;
  // bytesPerLine * height may differ from bytesPerGlyph, so the drawable count is worked out
  // separately. With 990 bytes and rows of 2 bytes by 16 lines, 990 / 32 gives 30, and the set
  // names 30 glyphs although 33 were loaded. The cap of 65536 is as far as a 16-bit glyph number
  // reaches.
  int64_t usable = rowsBytes > 0 ? bytes / rowsBytes : 0;
  if (usable > 0xFFFF + 1) usable = 0xFFFF + 1;
  h.glyphs = GlyphSet{};
  h.glyphs.one = 1;
  h.glyphs.zero = 0;
  h.glyphs.count = static_cast<int32_t>(usable < count ? usable : count);
  h.glyphs.bytesPerRow = h.bytesPerLine;
  h.glyphs.width = h.width;
  h.glyphs.height = h.height;
  h.glyphs.bits = data;
}

void load_index(FontHalf& h) {
  if (!h.indexFile[0]) return;
  void* block = nullptr;
  int32_t size = file_load(h.indexFile, &block);
  // Without a table the index stays null, and font_draw_wide_char then draws nothing even though
  // the glyphs are loaded.
  if (size <= 0 || !block) {
    mem_free(block);
    return;
  }
  h.index = static_cast<uint16_t*>(block);
  int32_t entries = size / 2;
  h.indexEntries = entries < kBig5IndexEntries ? entries : kBig5IndexEntries;
  // The file is little-endian; the table is read in place.
  auto* bytes = static_cast<uint8_t*>(block);
  // Both bytes of an entry are read before that entry is written, so the change in place is sound
  // on either byte order: 34 12 becomes 0x1234.
  for (int32_t i = 0; i < h.indexEntries; ++i)
    h.index[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

void load_shapes(FontHalf& h) {
  char name[kFontNameSize + 8];
  for (int32_t c = 0; c < kFontShapeChars; ++c) {
    // The name is the file prefix and a three-digit code: prefix "abc" and character 65 give
    // "abc065". A character without a shape gets null and is skipped when drawn.
    snprintf(name, sizeof name, "%s%s%03d", "", h.file, static_cast<int>(c));
    h.shapes[c] = shape_exists(name) ? shape_load_global(name) : nullptr;
  }
}

// Resets everything but the push stack and its depth, which are saved around the assignment.
void clear_drawing_state() {
  int32_t depth = g_state.depth;
  int32_t stack[kFontStackDepth];
  memcpy(stack, g_state.stack, sizeof stack);
  g_state = DrawingState{};
  g_state.depth = depth;
  memcpy(g_state.stack, stack, sizeof stack);
}

}  // namespace

void font_set_file(int32_t slot, int32_t half, const char* name) {
  if (FontHalf* h = half_of(slot, half)) copy_name(h->file, name);
}

void font_set_index_file(int32_t slot, int32_t half, const char* name) {
  if (half != FONT_WIDE || !name) return;
  if (FontHalf* h = half_of(slot, half)) copy_name(h->indexFile, name);
}

void font_set_type(int32_t slot, int32_t half, int32_t type) {
  if (FontHalf* h = half_of(slot, half)) h->type = type;
}

void font_set_metrics(int32_t slot, int32_t half, int32_t width, int32_t height, int32_t bytesPerGlyph,
                      int32_t bytesPerLine) {
  if (FontHalf* h = half_of(slot, half)) {
    h->width = width;
    h->height = height;
    h->bytesPerGlyph = bytesPerGlyph;
    h->bytesPerLine = bytesPerLine;
  }
}

void font_load_all() {
  // A second load starts over: the drawing state may name the old data.
  clear_drawing_state();
  for (FontSlot& s : g_slots) {
    free_half(s.wide);
    free_half(s.narrow);
    if (s.wide.file[0]) {
      load_glyphs(s.wide);
      // A font whose glyphs did not load stays empty.
      if (s.wide.data) load_index(s.wide);
    }
    if (s.narrow.file[0]) {
      // The type must be set before loading; a narrow half of any other type loads nothing, even
      // with a file name.
      if (s.narrow.type == FONT_TYPE_BITMAP)
        load_glyphs(s.narrow);
      else if (s.narrow.type == FONT_TYPE_SHAPES)
        load_shapes(s.narrow);
    }
  }
  // font_select returns at once for the slot that is already current, so -1 makes sure slot 1 is
  // really copied in.
  g_state.current = -1;
  font_select(1);
  g_state.depth = 0;
}

// Each half is replaced only if the new slot has one. Selecting a slot with just a narrow font
// therefore keeps the wide font of an earlier selection in use.
void font_select(int32_t n) {
  if (n < 0 || n >= kFontSlots || n == g_state.current) return;
  g_state.current = n;
  FontSlot& s = g_slots[n];
  if (s.wide.data) {
    g_state.wideWidth = s.wide.width;
    g_state.wideHeight = s.wide.height;
    g_state.wideBytesPerGlyph = s.wide.bytesPerGlyph;
    g_state.wideCount = s.wide.glyphCount;
    g_state.index = s.wide.index;
    g_state.indexEntries = s.wide.indexEntries;
    g_state.wideData = s.wide.data;
    g_state.wideGlyphs = &s.wide.glyphs;
  }
  if (s.narrow.data && s.narrow.type == FONT_TYPE_BITMAP) {
    g_state.narrowWidth = s.narrow.width;
    g_state.narrowHeight = s.narrow.height;
    g_state.narrowBytesPerGlyph = s.narrow.bytesPerGlyph;
    g_state.narrowData = s.narrow.data;
    g_state.narrowGlyphs = &s.narrow.glyphs;
    g_state.narrowType = FONT_TYPE_BITMAP;
  } else if (s.narrow.type == FONT_TYPE_SHAPES) {
    g_state.narrowWidth = s.narrow.width;
    g_state.narrowHeight = s.narrow.height;
    // narrowType decides what is drawn, because narrowData may still point to an earlier bitmap
    // font.
    g_state.narrowType = FONT_TYPE_SHAPES;
    g_state.shapes = s.narrow.shapes;
  }
}

int32_t font_current() { return g_state.current; }

int32_t font_push() {
  // A full stack stores nothing and returns 0; a caller that pops after that would take the entry
  // of an outer push.
  if (g_state.depth >= kFontStackDepth) return 0;
  g_state.stack[g_state.depth++] = g_state.current;
  return 1;
}

int32_t font_pop() {
  if (g_state.depth <= 0) return 0;
  // If no font was selected at the push, the stored -1 is ignored by font_select and the current
  // font stays.
  font_select(g_state.stack[--g_state.depth]);
  return 1;
}

int32_t font_wide_width() { return g_state.wideWidth; }
int32_t font_wide_height() { return g_state.wideHeight; }
int32_t font_narrow_width() { return g_state.narrowWidth; }
int32_t font_narrow_height() { return g_state.narrowHeight; }

uint8_t* font_glyph_data(int32_t slot, int32_t half) {
  FontHalf* h = half_of(slot, half);
  return h ? h->data : nullptr;
}

// The slot that owned the data forgets it too, so selecting it again cannot
// reach freed memory.
void font_free_wide() {
  if (!g_state.wideData) return;
  // The owner is found by its pointer, not by the current slot number, since the wide font in use
  // may come from a slot selected earlier.
  for (FontSlot& s : g_slots)
    if (s.wide.data == g_state.wideData) {
      s.wide.data = nullptr;
      s.wide.glyphs.bits = nullptr;
      s.wide.glyphs.count = 0;
    }
  mem_free(g_state.wideData);
  g_state.wideData = nullptr;
  g_state.wideGlyphs = nullptr;
}

// The widths stay in the state, so text still advances by them while the missing data keeps the
// glyphs from being drawn.
void font_free_narrow() {
  if (!g_state.narrowData) return;
  for (FontSlot& s : g_slots)
    if (s.narrow.data == g_state.narrowData) {
      s.narrow.data = nullptr;
      s.narrow.glyphs.bits = nullptr;
      s.narrow.glyphs.count = 0;
    }
  mem_free(g_state.narrowData);
  g_state.narrowData = nullptr;
  g_state.narrowGlyphs = nullptr;
}

// Each lead byte from 0x81 has 157 places: trails 0x40 to 0x7E take 0 to 62, and 0xA1 to 0xFE take
// 63 to 156. Lead 0xA4 with trail 0x40 gives 35 * 157 + 0 = 5495. Nothing is checked here, so a
// caller must test the range before using the result as an index.
int32_t font_big5_index(uint32_t code) {
  int32_t lead = static_cast<int32_t>(code & 0xFF);
  int32_t trail = static_cast<int32_t>((code >> 8) & 0xFF);
  int32_t base = (lead - 0x81) * 157;
  return trail < 0x7F ? base + (trail - 0x40) : base + (trail - 0x62);
}

void font_draw_wide_char(uint32_t code, int32_t x, int32_t y, int32_t layer, uint16_t colour, uint16_t shadow) {
  if (!g_state.wideData || !g_state.wideGlyphs || !g_state.index) return;
  int32_t i = font_big5_index(code);
  // Short index files are read only as far as they go.
  if (i < 0 || i >= kBig5IndexEntries || i >= g_state.indexEntries) return;
  uint16_t glyph = g_state.index[i];
  // A shadow of 0 means none, so that colour value cannot be used for one.
  if (shadow) dlist_glyph(x + 1, y + 1, g_state.wideGlyphs, layer, glyph, shadow);
  dlist_glyph(x, y, g_state.wideGlyphs, layer, glyph, colour);
}

void font_draw_narrow_char(uint8_t c, int32_t x, int32_t y, int32_t layer, uint16_t colour, uint16_t shadow) {
  if (c == ' ') return;
  if (g_state.narrowType == FONT_TYPE_BITMAP && g_state.narrowData && g_state.narrowGlyphs) {
    if (shadow) dlist_glyph(x + 1, y + 1, g_state.narrowGlyphs, layer, c, shadow);
    dlist_glyph(x, y, g_state.narrowGlyphs, layer, c, colour);
  } else if (g_state.narrowType == FONT_TYPE_SHAPES && g_state.shapes) {
    // Shapes are drawn as they are: colour and shadow have no effect on them.
    if (c < kFontShapeChars && g_state.shapes[c]) draw_shape(x, y, g_state.shapes[c], layer);
  }
}

// Advances by the font's width even when nothing is drawn for a character. With widths 16 and 8,
// "A", one Big5 character and "B" starting at x = 100 land at 100, 108 and 124. Line breaks get no
// special treatment; y is the same for the whole text.
void font_draw_text(const char* text, int32_t x, int32_t y, int32_t layer, uint16_t colour, uint16_t shadow) {
  g_state.x = x;
  g_state.y = y;
  g_state.colour = colour;
  g_state.shadow = shadow;
  if (!text) return;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  while (*p) {
    if (*p & 0x80) {
      if (!p[1]) break;  // a lead byte at the end ends the text
      font_draw_wide_char(static_cast<uint32_t>(p[0] | p[1] << 8), x, y, layer, colour, shadow);
      p += 2;
      // Added as unsigned because signed overflow is undefined; a very large x wraps instead.
      x = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(g_state.wideWidth));
    } else {
      font_draw_narrow_char(*p, x, y, layer, colour, shadow);
      ++p;
      x = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(g_state.narrowWidth));
    }
  }
}

void font_printf(int32_t x, int32_t y, int32_t layer, uint16_t colour, uint16_t shadow, const char* format, ...) {
  char buffer[kFontPrintfBuffer];
  buffer[0] = 0;
  if (format) {
    va_list ap;
    va_start(ap, format);
    // Longer output is cut to 1023 bytes. If the cut splits a Big5 character, font_draw_text stops
    // at the lone lead byte.
    vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
  }
  font_draw_text(buffer, x, y, layer, colour, shadow);
}

const FontSlot* font_slot(int32_t n) { return n >= 0 && n < kFontSlots ? &g_slots[n] : nullptr; }

void font_reset() {
  for (FontSlot& s : g_slots) {
    free_half(s.wide);
    free_half(s.narrow);
    // The memory must be freed first, as this assignment drops the pointers. It also clears names
    // and metrics, so the slots need configuring again before the next load.
    s = FontSlot{};
  }
  g_state = DrawingState{};
}
