// The sample game's three font styles as the player meets them: a choice on
// the system screen draws the screen's own texts in that style's glyphs at
// once, and a style the settings hold is what the game draws from the start.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/game_window.h"
#include "engine/draw/dlist.h"
#include "engine/draw/glyph_set.h"
#include "engine/files/pak.h"
#include "engine/font/font.h"
#include "engine/input/input.h"
#include "game/process_manager.h"
#include "tests/app/sample_game_fixture.h"
#include "tests/support/ui_harness.h"
#include "ui/main_menu.h"
#include "ui/system_screen.h"
#include "ui/window.h"

namespace {

constexpr uint32_t kEsc = INPUT_KEY_ESC | (INPUT_KEY_ESC << kInputEdgeShift);

// The glyph files of each style, in the order the slots' halves are listed:
// slot 0 double-byte and single-byte, then slot 4.
const char* const kStyleFiles[3][4] = {
    {"font\\NewMing.20", "font\\NewMingAsc.20", "font\\NewMing.16", "font\\NewMingASC.16"},
    {"font\\CFont.20", "font\\EFont.20", "font\\mbcht.16", "font\\mbeng.16"},
    {"font\\Font2Cht.20", "font\\Font2Eng.20", "font\\Font2Cht.16", "font\\Font2Eng.16"},
};
const std::pair<int32_t, int32_t> kHalves[4] = {{0, FONT_WIDE}, {0, FONT_NARROW}, {4, FONT_WIDE}, {4, FONT_NARROW}};

class SampleFontStyles : public SamplePlayFixture {
 protected:
  std::string File(const char* name) {
    const int32_t h = file_open(name, 0);
    if (h < 0) return {};
    std::string bytes(static_cast<size_t>(file_size(h)), '\0');
    file_read(h, bytes.data(), static_cast<int32_t>(bytes.size()));
    file_close(h);
    return bytes;
  }
  // What each of the four halves holds now, as long as its file.
  void ExpectStyleLoaded(int style) {
    for (int h = 0; h < 4; ++h) {
      const std::string file = File(kStyleFiles[style][h]);
      ASSERT_FALSE(file.empty()) << kStyleFiles[style][h];
      const FontHalf& half = kHalves[h].second == FONT_WIDE ? font_slot(kHalves[h].first)->wide
                                                             : font_slot(kHalves[h].first)->narrow;
      ASSERT_EQ(static_cast<size_t>(half.glyphCount) * half.bytesPerGlyph, file.size()) << kStyleFiles[style][h];
      const uint8_t* data = font_glyph_data(kHalves[h].first, kHalves[h].second);
      ASSERT_NE(data, nullptr);
      EXPECT_TRUE(std::string(reinterpret_cast<const char*>(data), file.size()) == file)
          << kStyleFiles[style][h] << " is not what the slot holds";
    }
  }
  // The bits of every double-byte glyph of the 16-pixel font this frame drew.
  std::vector<std::string> DrawnWide16() {
    const GlyphSet* set = &font_slot(4)->wide.glyphs;
    const size_t per = static_cast<size_t>(set->bytesPerRow) * set->height;
    std::vector<std::string> out;
    for (const QueuedDraw& d : queued_draws())
      if (d.kind == DK_GLYPH && d.image == set)
        out.emplace_back(reinterpret_cast<const char*>(set->bits) + d.glyph * per, per);
    return out;
  }
  // The glyphs of the style's 16-pixel file that the frame's glyph numbers name.
  std::vector<std::string> StyleWide16(int style) {
    const GlyphSet* set = &font_slot(4)->wide.glyphs;
    const size_t per = static_cast<size_t>(set->bytesPerRow) * set->height;
    const std::string file = File(kStyleFiles[style][2]);
    std::vector<std::string> out;
    for (const QueuedDraw& d : queued_draws())
      if (d.kind == DK_GLYPH && d.image == set) out.push_back(file.substr(d.glyph * per, per));
    return out;
  }
};

TEST_F(SampleFontStyles, EachChoiceOnTheSystemScreenDrawsItsStyleAtOnce) {
  EXPECT_EQ(wnd_->GetSettings().GetFont(), 1);
  ExpectStyleLoaded(1);
  Step(ui_input::Keys(kEsc));
  auto* menu = dynamic_cast<CMainMenu*>(GetFocusWindow());
  ASSERT_NE(menu, nullptr);
  menu->OnCommand(MAIN_MENU_SYSTEM);
  Step(ui_input::At(0, 0));
  auto* screen = dynamic_cast<CSystemScreen*>(GetFocusWindow());
  ASSERT_NE(screen, nullptr);
  for (int i = 0; i < 60 && screen->GetState() != SLIDE_OPEN; ++i) Step(ui_input::At(0, 0));
  ASSERT_EQ(screen->GetState(), SLIDE_OPEN);
  // The pointer over the font row, as it is for every choice below: the
  // help line under it stays the same.
  Step(ui_input::At(245, 274));
  std::vector<std::string> before = DrawnWide16();
  ASSERT_GT(before.size(), 40u) << "the screen's labels";
  EXPECT_EQ(before, StyleWide16(1));

  // 明體, 黑體, then 楷體 again: the options of the font row.
  const struct {
    int32_t x;
    int style;
  } choices[] = {{245, 0}, {445, 2}, {345, 1}};
  for (const auto& c : choices) {
    SCOPED_TRACE(c.style);
    Step(ui_input::LeftPress(c.x, 274));
    Step(ui_input::At(c.x, 274));
    EXPECT_EQ(wnd_->GetSettings().GetFont(), c.style);
    ExpectStyleLoaded(c.style);
    const std::vector<std::string> drawn = DrawnWide16();
    ASSERT_EQ(drawn.size(), before.size());
    EXPECT_EQ(drawn, StyleWide16(c.style));
    size_t changed = 0;
    for (size_t i = 0; i < drawn.size(); ++i) changed += drawn[i] != before[i];
    EXPECT_GT(changed, drawn.size() * 9 / 10);
    before = drawn;
  }
}

class SampleStoredFontStyle : public SampleFontStyles {
 protected:
  void SeedSettings() override { SeedDword("Font", 2); }
};

TEST_F(SampleStoredFontStyle, IsDrawnFromTheStart) {
  EXPECT_EQ(wnd_->GetSettings().GetFont(), 2);
  ExpectStyleLoaded(2);
}

}  // namespace
