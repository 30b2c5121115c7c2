#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/font/font.h"
#include "tests/engine/shape/shape_fixture.h"
#include "tools/fontmake/fontmake.h"

namespace {

std::string g_fatal;
void capture_fatal(const char* m) { g_fatal += m; }

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kShade = 0x0841;

struct Queued {
  int32_t x, y;
  int glyph;
  bool wide;  // from the double-byte glyph set
  uint16_t colour;
  bool operator==(const Queued&) const = default;
};

// Slot 1: a 16 x 16 double-byte font (glyphs 0..9, A440 -> 3, A4A1 -> 7,
// F9FE -> 9) and an 8 x 16 bitmap single-byte font whose glyph c shows c.
// Every glyph is an id pattern, so a drawn one can be read back.
class Fonts : public ShapeFixture {
 protected:
  void SetUp() override {
    ShapeFixture::SetUp();
    g_fatal.clear();
    set_fatal_hook(capture_fatal);
    start();
    font_reset();
  }
  void TearDown() override {
    font_reset();
    ShapeFixture::TearDown();
  }

  void write_font(const std::string& glyphs, int width, int height, int bpl, int count,
                  const std::string& index = "", std::vector<fontmake::IndexEntry> map = {},
                  int entries = fontmake::kBig5Entries) {
    fontmake::Font f;
    f.width = width;
    f.height = height;
    f.bytes_per_line = bpl;
    for (int i = 0; i < count; ++i) f.glyphs.push_back(fontmake::id_glyph(i, width, height));
    std::string bytes, error;
    ASSERT_TRUE(fontmake::build_glyphs(f, &bytes, &error)) << error;
    dir_.write(glyphs, bytes);
    if (index.empty()) return;
    fontmake::Index x;
    x.entries = entries;
    x.map = std::move(map);
    ASSERT_TRUE(fontmake::build_index(x, &bytes, &error)) << error;
    dir_.write(index, bytes);
  }

  void standard_files() {
    write_font("font/Wide.16", 16, 16, 2, 10, "font/Wide.idx", {{0xA440, 3}, {0xA4A1, 7}, {0xF9FE, 9}});
    write_font("font/Narrow.16", 8, 16, 1, 128);
  }
  void configure_slot1() {
    font_set_file(1, FONT_WIDE, "font\\Wide.16");
    font_set_index_file(1, FONT_WIDE, "font\\Wide.idx");
    font_set_metrics(1, FONT_WIDE, 16, 16, 32, 2);
    font_set_file(1, FONT_NARROW, "font\\Narrow.16");
    font_set_type(1, FONT_NARROW, FONT_TYPE_BITMAP);
    font_set_metrics(1, FONT_NARROW, 8, 16, 16, 1);
  }
  void load_standard() {
    standard_files();
    configure_slot1();
    font_load_all();
  }

  std::vector<Queued> queued_glyphs(int layer = 0) const {
    std::vector<Queued> out;
    const FontSlot* s = font_slot(font_current());
    for (const LayerNode* n = dlist_layer_first(layer); n; n = n->next) {
      const DrawCommand* c = n->command;
      if (c->kind != DK_GLYPH) continue;
      out.push_back({c->x, c->y, c->glyphIndex, s && c->image == &s->wide.glyphs, static_cast<uint16_t>(c->param)});
    }
    return out;
  }

  // The pixels of colour in the box, as rows of '#'.
  fontmake::Glyph pixels(int x, int y, int w, int h, uint16_t colour) const {
    fontmake::Glyph g;
    for (int r = 0; r < h; ++r) {
      std::string row;
      for (int c = 0; c < w; ++c) row += at(x + c, y + r) == colour ? '#' : '.';
      g.push_back(row);
    }
    return g;
  }
  int read_glyph(int x, int y, int w, uint16_t colour = kWhite) const {
    return fontmake::read_id_glyph(pixels(x, y, w, 16, colour), w);
  }
};

TEST_F(Fonts, Big5IndexOfLeadAndTrailBytes) {
  const struct {
    uint32_t code;
    int32_t index;
  } cases[] = {
      {0x40A4, 5495}, {0xA1A4, 5558}, {0x7EA4, 5557}, {0x4081, 0}, {0xFEF9, 18996}, {0x43FA, 19000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(font_big5_index(c.code), c.index) << std::hex << c.code;
    EXPECT_EQ(fontmake::big5_index(static_cast<uint8_t>(c.code & 0xFF), static_cast<uint8_t>(c.code >> 8)),
              c.index);
  }
  EXPECT_LT(font_big5_index(0x4080), 0);
}

TEST_F(Fonts, MixedTextDrawsItsGlyphsAtTheirAdvancesWithTheShadowFirst) {
  load_standard();
  ASSERT_TRUE(g_fatal.empty()) << g_fatal;
  EXPECT_EQ(font_current(), 1);
  EXPECT_EQ(font_wide_width(), 16);
  EXPECT_EQ(font_narrow_width(), 8);
  // "A䤀B丐 C": one-byte characters advance 8, Big5 characters 16.
  font_draw_text("A\xa4\x40" "B\xa4\xa1 C", 100, 50, 0, kWhite, kShade);
  std::vector<Queued> q = queued_glyphs();
  const struct {
    int x, glyph;
    bool wide;
  } expect[] = {{100, 'A', false}, {108, 3, true}, {124, 'B', false}, {132, 7, true}, {156, 'C', false}};
  ASSERT_EQ(q.size(), 2 * std::size(expect));
  for (size_t i = 0; i < std::size(expect); ++i) {
    EXPECT_EQ(q[2 * i], (Queued{expect[i].x + 1, 51, expect[i].glyph, expect[i].wide, kShade})) << i;
    EXPECT_EQ(q[2 * i + 1], (Queued{expect[i].x, 50, expect[i].glyph, expect[i].wide, kWhite})) << i;
  }

  render();
  for (const auto& e : expect) {
    int w = e.wide ? 16 : 8;
    // The glyph reads back whole: where its shadow falls under it, the
    // glyph, drawn later, covers it.
    EXPECT_EQ(read_glyph(e.x, 50, w), e.glyph) << e.x;
    EXPECT_EQ(at(e.x + 1, 66), kShade) << e.x;  // the shadow's left column ends a row lower
    EXPECT_EQ(at(e.x, 66), kBackground);
  }
  // The space drew nothing.
  EXPECT_EQ(pixels(148, 50, 8, 16, kWhite), pixels(148, 50, 8, 16, 0xABCD));
}

TEST_F(Fonts, AnyBytesDrawSafely) {
  load_standard();
  const struct {
    const char* text;
    std::vector<Queued> expect;
  } cases[] = {
      // A shadow colour of 0 draws none.
      {"Hi", {{0, 0, 'H', false, kWhite}, {8, 0, 'i', false, kWhite}}},
      // A lead byte below 0x81 has no index, but the pair still advances.
      {"\x80\x41Z", {{16, 0, 'Z', false, kWhite}}},
      // Past the end of the table.
      {"\xfa\x43Z\xfe\xfeZ", {{16, 0, 'Z', false, kWhite}, {40, 0, 'Z', false, kWhite}}},
      {"\xf9\xfe", {{0, 0, 9, true, kWhite}}},
      // A lead byte at the end ends the text.
      {"Q\xa4", {{0, 0, 'Q', false, kWhite}}},
      // No line breaks: a line feed is character 10.
      {"\nA", {{0, 0, 10, false, kWhite}, {8, 0, 'A', false, kWhite}}},
      // A trail byte that is a NUL-free ASCII byte is still taken as a trail.
      {"\xa4\x41" "B", {{0, 0, 0, true, kWhite}, {16, 0, 'B', false, kWhite}}},
  };
  for (const auto& c : cases) {
    dlist_reset();
    font_draw_text(c.text, 0, 0, 0, kWhite, 0);
    EXPECT_EQ(queued_glyphs(), c.expect) << c.text;
    render();  // glyph numbers beyond a set are skipped by the blitter
  }
  dlist_reset();
  font_draw_text(nullptr, 0, 0, 0, kWhite, 0);
  EXPECT_TRUE(queued_glyphs().empty());
}

TEST_F(Fonts, PrintfFormatsButDrawsDataTextAsItStands) {
  load_standard();
  font_printf(8, 8, 4093, kWhite, 0, "FPS=%d", 60);
  std::vector<Queued> q = queued_glyphs(4093);
  ASSERT_EQ(q.size(), 6u);
  EXPECT_EQ(q[4].glyph, '6');
  EXPECT_EQ(q[5].x, 8 + 5 * 8);
  dlist_reset();
  const char* data = "%s%n%d";
  font_printf(0, 0, 0, kWhite, 0, "%s", data);
  ASSERT_EQ(queued_glyphs().size(), 6u);
  EXPECT_EQ(queued_glyphs()[1].glyph, 's');
  dlist_reset();
  std::string longText(3000, 'x');
  font_printf(0, 0, 0, kWhite, 0, "%s", longText.c_str());
  EXPECT_EQ(queued_glyphs().size(), 1023u);
}

TEST_F(Fonts, SelectPushAndPopKeepWhatASlotLacks) {
  standard_files();
  configure_slot1();
  // Slot 2: only a bitmap single-byte font of its own width.
  write_font("font/Small.12", 6, 12, 1, 128);
  font_set_file(2, FONT_NARROW, "font\\Small.12");
  font_set_type(2, FONT_NARROW, FONT_TYPE_BITMAP);
  font_set_metrics(2, FONT_NARROW, 6, 12, 12, 1);
  font_load_all();
  ASSERT_EQ(font_current(), 1);

  EXPECT_EQ(font_pop(), 0);
  EXPECT_EQ(font_current(), 1);
  ASSERT_EQ(font_push(), 1);
  font_select(2);
  EXPECT_EQ(font_current(), 2);
  EXPECT_EQ(font_narrow_width(), 6);
  EXPECT_EQ(font_narrow_height(), 12);
  EXPECT_EQ(font_wide_width(), 16);  // slot 2 has no double-byte half
  font_draw_text("\xa4\x40" "A", 0, 0, 0, kWhite, 0);
  std::vector<Queued> q = queued_glyphs();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].glyph, 3);
  EXPECT_EQ(q[1].x, 16);
  EXPECT_EQ(dlist_layer_first(0)->next->command->image, &font_slot(2)->narrow.glyphs);

  // Slots out of range and empty slots change nothing.
  font_select(32);
  font_select(-1);
  EXPECT_EQ(font_current(), 2);
  font_select(7);
  EXPECT_EQ(font_current(), 7);
  EXPECT_EQ(font_narrow_width(), 6);

  EXPECT_EQ(font_pop(), 1);
  EXPECT_EQ(font_current(), 1);
  EXPECT_EQ(font_narrow_width(), 8);
  for (int i = 0; i < kFontStackDepth; ++i) EXPECT_EQ(font_push(), 1);
  EXPECT_EQ(font_push(), 0);
  for (int i = 0; i < kFontStackDepth; ++i) EXPECT_EQ(font_pop(), 1);
  EXPECT_EQ(font_pop(), 0);
}

TEST_F(Fonts, ShapeFontsDrawOneShapePerCharacterWithoutColour) {
  shpmake::Picture p = sample_picture();
  write("SHAPE/Num/Ch065.SHP", shp(p));
  write("SHAPE/Num/Ch066.SHP", shp(p));
  write("SHAPE/Num/Ch254.SHP", shp(p));
  build_table();
  font_set_file(1, FONT_NARROW, "Num\\Ch");
  font_set_type(1, FONT_NARROW, FONT_TYPE_SHAPES);
  font_set_metrics(1, FONT_NARROW, 10, 12, 0, 0);
  font_load_all();
  const FontSlot* s = font_slot(1);
  int present = 0;
  for (ShapeRecord* r : s->narrow.shapes) present += r != nullptr;
  EXPECT_EQ(present, 3);
  EXPECT_EQ(s->narrow.shapes[65], shape_find("SHAPE\\NUM\\CH065.SHP"));
  EXPECT_EQ(s->narrow.shapes[65]->residency, SHAPE_GLOBAL);

  font_draw_text("ACB \xfe", 20, 30, 0, 0x1111, kShade);  // C has no shape; 0xFE ends the text
  std::vector<const DrawCommand*> cmds;
  for (const LayerNode* n = dlist_layer_first(0); n; n = n->next) cmds.push_back(n->command);
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0]->x, 20);
  EXPECT_EQ(cmds[1]->x, 40);
  EXPECT_NE(cmds[0]->kind, DK_GLYPH);
  render();
  EXPECT_EQ(at(21, 30), 0xFFFF);  // the shape's own pixels
  EXPECT_EQ(at(22, 30), 0xF800);
  EXPECT_EQ(at(41, 30), 0xFFFF);
  for (int y = 0; y < DL_SCREEN_H; ++y)
    for (int x = 0; x < DL_SCREEN_W; ++x) ASSERT_TRUE(at(x, y) != 0x1111 && at(x, y) != kShade);
}

TEST_F(Fonts, DamagedAndMissingFilesStayWithinTheirBytes) {
  // Slot 1: a glyph file of one glyph and 7 stray bytes, an odd-sized index
  // file of 100 entries (A440 lies beyond it).
  write_font("font/Wide.16", 16, 16, 2, 1, "font/Short.idx", {{0x8140, 0}}, 100);
  dir_.write("font/Wide.16", dir_.read("font/Wide.16") + "1234567");
  dir_.write("font/Short.idx", dir_.read("font/Short.idx") + "z");
  configure_slot1();
  font_set_index_file(1, FONT_WIDE, "font\\Short.idx");
  font_set_file(1, FONT_NARROW, nullptr);
  // Slot 2: bytes per glyph of 0. Slot 3: bytes per glyph smaller than the
  // rows it names. Slot 4: no such glyph file. Slot 5: no index file.
  write_font("font/Narrow.16", 8, 16, 1, 128);
  font_set_file(2, FONT_NARROW, "font\\Narrow.16");
  font_set_type(2, FONT_NARROW, FONT_TYPE_BITMAP);
  font_set_metrics(2, FONT_NARROW, 8, 16, 0, 1);
  font_set_file(3, FONT_NARROW, "font\\Narrow.16");
  font_set_type(3, FONT_NARROW, FONT_TYPE_BITMAP);
  font_set_metrics(3, FONT_NARROW, 8, 16, 4, 1);
  font_set_file(4, FONT_WIDE, "font\\None.16");
  font_set_metrics(4, FONT_WIDE, 16, 16, 32, 2);
  font_set_file(5, FONT_WIDE, "font\\Wide.16");
  font_set_metrics(5, FONT_WIDE, 16, 16, 32, 2);
  font_set_file(6, FONT_WIDE, std::string(40, 'n').c_str());  // longer than a name field: none
  font_load_all();
  EXPECT_EQ(g_fatal, "Can't opne font file : font\\None.16");

  const FontSlot* s1 = font_slot(1);
  EXPECT_EQ(s1->wide.glyphCount, 1);
  EXPECT_EQ(s1->wide.glyphs.count, 1);
  EXPECT_EQ(s1->wide.indexEntries, 100);
  EXPECT_EQ(font_slot(2)->narrow.data, nullptr);
  EXPECT_EQ(font_slot(3)->narrow.glyphCount, 512);  // 2048 bytes of 4
  EXPECT_EQ(font_slot(3)->narrow.glyphs.count, 128);  // but only 128 glyphs of 16 rows
  EXPECT_EQ(font_slot(4)->wide.data, nullptr);
  EXPECT_EQ(font_slot(5)->wide.index, nullptr);
  EXPECT_EQ(font_slot(6)->wide.file[0], 0);

  font_draw_text("\x81\x40\xa4\x40", 0, 0, 0, kWhite, 0);
  std::vector<Queued> q = queued_glyphs();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].glyph, 0);
  font_select(3);
  font_draw_text("\x7f", 0, 20, 0, kWhite, kShade);  // glyph 127 of the bounded set
  font_select(5);
  font_draw_text("\xa1\x40", 0, 40, 0, kWhite, 0);  // no index: nothing
  render();
  EXPECT_EQ(read_glyph(0, 0, 16), 0);
  EXPECT_NE(changed(), 0);
}

TEST_F(Fonts, FreedGlyphDataIsForgottenBySlotAndDrawingState) {
  load_standard();
  ASSERT_NE(font_glyph_data(1, FONT_WIDE), nullptr);
  EXPECT_EQ(font_glyph_data(1, 0x30000), nullptr);
  EXPECT_EQ(font_glyph_data(40, FONT_WIDE), nullptr);
  font_free_wide();
  font_free_narrow();
  EXPECT_EQ(font_glyph_data(1, FONT_WIDE), nullptr);
  EXPECT_EQ(font_glyph_data(1, FONT_NARROW), nullptr);
  font_draw_text("A\xa4\x40", 0, 0, 0, kWhite, kShade);
  EXPECT_TRUE(queued_glyphs().empty());
  font_select(2);
  font_select(1);
  font_draw_text("A\xa4\x40", 0, 0, 0, kWhite, kShade);
  EXPECT_TRUE(queued_glyphs().empty());
}

}  // namespace
