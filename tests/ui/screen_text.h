// What the in-game screen tests read back from a frame: the texts queued in
// one colour, rebuilt from their glyphs, and font 4 set up as a copy of the
// harness's font 0 so that screens drawing in font 4 draw glyphs.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "engine/font/font.h"
#include "tests/support/ui_harness.h"
#include "ui/window.h"

// The one-byte text drawn in colour on the window layer along row y, from
// screen x from to x to (spaces where no glyph stands; 8 pixels a column).
inline std::string text_at(int32_t y, uint16_t colour, int32_t from = 0, int32_t to = 640) {
  std::vector<QueuedDraw> row;
  for (const QueuedDraw& g : queued_glyphs(kWindowLayer, colour))
    if (g.y == y && g.x >= from && g.x < to) row.push_back(g);
  std::sort(row.begin(), row.end(), [](const QueuedDraw& a, const QueuedDraw& b) { return a.x < b.x; });
  std::string text;
  for (const QueuedDraw& g : row) {
    while (from + 8 * static_cast<int32_t>(text.size()) < g.x) text += ' ';
    text += static_cast<char>(g.glyph);
  }
  return text;
}

inline void copy_font_zero_to_slot_four() {
  font_set_file(4, FONT_WIDE, "font\\Wide.16");
  font_set_index_file(4, FONT_WIDE, "font\\Wide.idx");
  font_set_metrics(4, FONT_WIDE, 16, 16, 32, 2);
  font_set_file(4, FONT_NARROW, "font\\Narrow.16");
  font_set_type(4, FONT_NARROW, FONT_TYPE_BITMAP);
  font_set_metrics(4, FONT_NARROW, 8, 16, 16, 1);
  font_load_all();
  font_select(0);
}
