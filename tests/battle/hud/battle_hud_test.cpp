/*
 * Makes the battle draw and then reads back what came out. Pictures and text are taken from the
 * queued draws, pictures on layer 1 and glyphs on layer 2; status icons come from a recorder
 * behind the test's own renderer; a screenshot is read from its file. The fixtures hang their own
 * pictures, renderer and projection on the shared g_battle and take them off again before the base
 * teardown. The queue grows until dlist_reset, so tests that compare one draw with the next clear
 * it in between.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "battle/core/battle_camera.h"
#include "battle/hud/battle_hud.h"
#include "battle/units/battle_unit.h"
#include "engine/platform/display.h"
#include "gfx3d/matrix.h"
#include "gfx3d/scene_node.h"
#include "tests/battle/hud/hud_fixture.h"
#include "tests/gfx3d/recorder.h"

namespace {
using hudtest::HudFixture;

struct Landing {
  int32_t x, y;
  uint16_t colour;
  uint16_t glyph;
};

std::vector<Landing> Glyphs(int32_t layer) {
  std::vector<Landing> out;
  for (const QueuedDraw& d : queued_draws(layer, layer))
    if (d.kind == DK_GLYPH) out.push_back({d.x, d.y, static_cast<uint16_t>(d.param), d.glyph});
  return out;
}

// The colour of the glyph drawn exactly at (x, y): the text's own landing.
uint16_t ColourAt(int32_t x, int32_t y) {
  // The shadow landings lie one and two pixels down and right, so an exact match finds the text
  // itself. Of two draws at one point the earlier is returned, hence the dlist_reset between
  // cases.
  for (const Landing& l : Glyphs(2))
    if (l.x == x && l.y == y) return l.colour;
  ADD_FAILURE() << "no glyph at " << x << "," << y;
  return 0;
}

// Rebuilds a line from the glyphs at height y that stand a multiple of pitch from x. Colours 0 and
// 1 are the shadow's, so text drawn in either cannot be read here. Blanks are missing from the
// result.
std::string TextAt(int32_t x, int32_t y, int32_t pitch) {
  std::string out;
  for (const Landing& l : Glyphs(2))
    if (l.y == y && l.x >= x && (l.x - x) % pitch == 0 && l.colour != 0 && l.colour != 1) {
      // Only the text-coloured landing of each glyph sits on the grid.
      out.push_back(static_cast<char>(l.glyph));
    }
  return out;
}

using BattleText = HudFixture;

// Packing is 5-6-5 with the low bits dropped. For (75, 255, 255): 75 >> 3 is 9, 9 << 11 is 0x4800,
// and full green and blue add 0x07FF, which gives 0x4FFF.
TEST_F(BattleText, ColourPacking) {
  const struct {
    int r, g, b;
    uint16_t want;
  } cases[] = {{255, 255, 255, 0xFFFF}, {75, 255, 255, 0x4FFF}, {255, 0, 0, 0xF800}, {127, 127, 127, 0x7BEF}};
  for (const auto& c : cases) {
    g_battle->SetTextColor(c.r, c.g, c.b);
    EXPECT_EQ(g_battle->m_textColor, c.want) << c.r << "," << c.g << "," << c.b;
  }
}

TEST_F(BattleText, EachGlyphLandsFourTimesOnLayerTwo) {
  g_battle->SetTextColor(255, 255, 255);
  g_battle->DrawText(100, 50, 1, "A");
  const std::vector<Landing> got = Glyphs(2);
  ASSERT_EQ(got.size(), 4u);
  const Landing want[4] = {{102, 52, 1, 'A'}, {101, 51, 0, 'A'}, {101, 51, 1, 'A'}, {100, 50, 0xFFFF, 'A'}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << i;
    EXPECT_EQ(got[i].y, want[i].y) << i;
    EXPECT_EQ(got[i].colour, want[i].colour) << i;
  }
  EXPECT_TRUE(Layer(1).empty());

  // The formatted form draws its own result, nothing of the format.
  dlist_reset();
  g_battle->DrawTextF(10, 20, 1, "MP %d/%d", 7, 42);
  EXPECT_STREQ(g_battle->m_textBuffer, "MP 7/42");
  EXPECT_EQ(TextAt(10, 20, 8), "MP7/42");  // the blank draws no glyph
}

using HudElements = HudFixture;

TEST_F(HudElements, ElementsSpanTheirPictureAndDrawOnlyWhenShown) {
  // The far edges come from the picture's size: 20 by 20 gives 30 + 20 = 50 and 40 + 20 = 60. The
  // right edge is exclusive, so x 50 is already outside.
  CSpriteElement framed(g_battle, 30, 40, "Fight\\UpButton.shp");
  EXPECT_EQ(framed.m_right, 50);
  EXPECT_EQ(framed.m_bottom, 60);
  EXPECT_TRUE(framed.Contains(30, 40));
  EXPECT_FALSE(framed.Contains(50, 45));
  CSpriteElement bare(g_battle, 30, 40, nullptr);
  EXPECT_EQ(bare.m_right, 30);
  EXPECT_EQ(bare.m_bottom, 40);

  framed.Draw();
  bare.SetVisible(1);
  bare.Draw();
  EXPECT_TRUE(Layer(1).empty());
  framed.SetVisible(1);
  framed.Draw();
  const std::vector<QueuedDraw> drawn = Layer(1);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].x, 30);
  EXPECT_EQ(drawn[0].y, 40);
  EXPECT_EQ(drawn[0].image, Image("Fight\\UpButton.shp"));
}

TEST_F(HudElements, MessageBoxCountsDownAndShowsItsTextAsItStands) {
  CBattleMessageBox box(g_battle);
  EXPECT_EQ(box.m_visible, 0);
  box.Show("50% off %d %s", 60);
  // A count of 60 lasts exactly 60 updates: the box is still up after 59 and goes on the next. A
  // further update must not take the count below 0.
  for (int i = 0; i < 59; ++i) box.Update();
  EXPECT_EQ(box.m_visible, 1);
  box.Update();
  EXPECT_EQ(box.m_visible, 0);
  box.Update();
  EXPECT_EQ(box.m_countdown, 0);

  // A count of 0 shows the box until a later count runs out.
  box.Show("stay", 0);
  for (int i = 0; i < 500; ++i) box.Update();
  EXPECT_EQ(box.m_visible, 1);
  // A null text voids the whole call: the old text stays, and the 3 does not replace the count of
  // 0.
  box.Show(nullptr, 3);
  EXPECT_STREQ(box.m_text, "stay");
  EXPECT_EQ(box.m_countdown, 0);

  box.Show("50% off %d %s", 2);
  box.Draw();
  const std::vector<QueuedDraw> pictures = Layer(1);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].x, 136);
  EXPECT_EQ(pictures[0].y, 200);
  // Every character of the text lands as it stands, the percent signs too.
  EXPECT_EQ(TextAt(144, 206, 8), "50%off%d%s");
}

TEST_F(HudElements, MessageTextIsCutAt255BytesOnACharacterBoundary) {
  CBattleMessageBox box(g_battle);
  const std::string ascii(300, 'a');
  box.Show(ascii.c_str(), 5);
  EXPECT_EQ(std::strlen(box.m_text), 255u);
  // 254 bytes, then a two-byte character that would end past byte 255.
  const std::string big5 = std::string(254, 'b') + "\xA4\x40" + "c";
  // The lead byte 0xA4 is the 255th byte and its trail byte 0x40 the 256th. A plain cut at 255
  // would leave half a character, so the pair is dropped and 254 bytes remain.
  box.Show(big5.c_str(), 5);
  EXPECT_EQ(std::string(box.m_text), std::string(254, 'b'));
}

// A panel at (532, 352) bound to the unit in object slot 7. The panel draws its action-point
// pictures from g_battle, so they are made and hung there; TearDown deletes them and clears the
// pointers, which would otherwise dangle.
class StatusPanels : public HudFixture {
 protected:
  void SetUp() override {
    HudFixture::SetUp();
    if (HasFatalFailure()) return;
    g_battle->m_apBar = new CShpPicture(g_battle, "Fight\\APBar.shp");
    g_battle->m_apBorder = new CShpPicture(g_battle, "Fight\\APBorder.shp");
    unit_ = Place(new CBattleUnit(g_battle, 1, 0), 7, 0);
    panel_ = std::make_unique<CStatusPanel>(g_battle, 532, 352);
    panel_->m_shown = 1;
    panel_->SetUnit(7);
  }
  void TearDown() override {
    delete g_battle->m_apBar;
    delete g_battle->m_apBorder;
    g_battle->m_apBar = g_battle->m_apBorder = nullptr;
    panel_.reset();
    HudFixture::TearDown();
  }
  CBattleUnit* unit_ = nullptr;
  std::unique_ptr<CStatusPanel> panel_;
};

// The limit is the maximum divided by five in whole numbers, and red needs fewer points than that.
// For 99 it is 19, so 18 is red and 19 is not; for 4 it is 0, so even 0 points stay white. Red
// wins over the active unit's colour.
TEST_F(StatusPanels, HitPointsTurnRedBelowAFifthOfTheMaximum) {
  const struct {
    int32_t maxHp, hp;
    bool active;
    uint16_t want;
  } cases[] = {
      {99, 18, false, 0xF800}, {99, 19, false, 0xFFFF}, {99, 19, true, 0x4FFF},
      {99, 0, true, 0xF800},   {4, 0, false, 0xFFFF},   {0, 0, false, 0xFFFF},
  };
  for (const auto& c : cases) {
    unit_->m_maxHp = c.maxHp;
    unit_->m_hp = c.hp;
    g_battle->m_activeUnit = c.active ? unit_ : nullptr;
    dlist_reset();
    panel_->Draw();
    EXPECT_EQ(ColourAt(532 + 28, 352 + 22), c.want) << c.hp << "/" << c.maxHp;
    // The labels keep the panel's colour.
    EXPECT_EQ(ColourAt(532 + 4, 352 + 22), c.active ? 0x4FFF : 0xFFFF);
  }
}

// The picture is moved, not stretched: it starts 94 pixels left of its full place and gains 94 *
// points / max. Half of 50000 gives 47, so x is 532 - 90 + 47 = 532 - 43. The clip hides what is
// still left of 536. A maximum of 0 counts as empty, so nothing is divided by it.
TEST_F(StatusPanels, TheActionPointBarSlidesInThroughItsClip) {
  const struct {
    int32_t points, max, wantX;
  } cases[] = {{0, 50000, 532 - 90}, {50000, 50000, 532 + 4}, {25000, 50000, 532 - 43}, {10, 0, 532 - 90}};
  for (const auto& c : cases) {
    unit_->m_actionPoints = c.points;
    unit_->m_actionPointMax = c.max;
    dlist_reset();
    panel_->Draw();
    const std::vector<QueuedDraw> pictures = Layer(1);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].image, Image("Fight\\APBorder.shp"));
    EXPECT_EQ(pictures[0].x, 536);
    EXPECT_EQ(pictures[0].y, 408);
    EXPECT_EQ(pictures[1].image, Image("Fight\\APBar.shp"));
    EXPECT_EQ(pictures[1].x, c.wantX) << c.points << "/" << c.max;
    EXPECT_EQ(pictures[1].y, 408);
    EXPECT_EQ(pictures[1].clipLeft, 536);
    EXPECT_EQ(pictures[1].clipTop, 408);
    EXPECT_EQ(pictures[1].clipRight, 631);
    EXPECT_EQ(pictures[1].clipBottom, 412);
    // The clip is put back for what follows.
    EXPECT_EQ(pictures[0].clipRight, 640);
  }
}

// The queue is not cleared between the three draws, so the single check at the end covers them
// all: no slot, an empty slot, and a panel that is not shown.
TEST_F(StatusPanels, NothingWithoutABoundUnit) {
  panel_->SetUnit(-1);
  panel_->Draw();
  panel_->SetUnit(8);  // an empty object slot
  panel_->Draw();
  panel_->SetUnit(7);
  panel_->m_shown = 0;
  panel_->Draw();
  EXPECT_TRUE(queued_draws().empty());
}

class StatusIcons : public HudFixture {
 protected:
  void SetUp() override {
    HudFixture::SetUp();
    if (HasFatalFailure()) return;
    recorder_ = new scenetest::Recorder(g_battleDisplay->Device());
    renderer_ = std::make_unique<CRenderer>(g_battleDisplay, recorder_);
    saved_ = g_battle->m_renderer;
    g_battle->m_renderer = renderer_.get();
    // The eye at the origin looking down +z: a point's view is the point.
    projection_ = std::make_unique<CProjection>(0.96f, 0.72f, 10000.0f);
    projection_->ResetView();
    savedProjection_ = g_battle->m_camera->m_projection;
    g_battle->m_camera->m_projection = projection_.get();
    for (int k = 0; k < kStatusKinds; ++k) {
      // The number tells kind and picture apart: 602 is picture 2 of kind 6.
      for (int i = 0; i < 3; ++i) textures_[k][i] = 100 * k + i;
      g_battle->m_statusTextures[k] = textures_[k];
      g_battle->m_statusTextureCounts[k] = 3;
    }
    // Anchor (0, 0, 500): sx 320, icons from y 228 to 252.
    unit_ = Place(new CBattleUnit(g_battle, 1, 0), 5, 0);
    unit_->m_z = 500;
    unit_->m_boundsMax[1] = -10;
    // A unit is made hidden until its fade-in; these icons are of a shown one.
    ASSERT_NE(unit_->m_node, nullptr);
    unit_->m_node->m_hidden = 0;
  }
  void TearDown() override {
    for (int k = 0; k < kStatusKinds; ++k) {
      g_battle->m_statusTextures[k] = nullptr;
      g_battle->m_statusTextureCounts[k] = 0;
    }
    g_battle->m_camera->m_projection = savedProjection_;
    g_battle->m_renderer = saved_;
    renderer_.reset();
    HudFixture::TearDown();
  }
  struct Icon {
    int32_t x;
    uint8_t alpha;
    int32_t texture;
  };
  // Turns the recorded primitives into icons and checks that they are 24-pixel quads at the
  // anchor's depth, without additive blending. The record is cleared at the end, so a call sees
  // only what was drawn since the last one.
  std::vector<Icon> Drawn() {
    std::vector<Icon> out;
    for (const scenetest::RecPrimitive& p : recorder_->prims) {
      EXPECT_EQ(p.type, PRIM_QUADS);
      EXPECT_EQ(p.state & STATE_ADDITIVE, 0u);
      EXPECT_EQ(p.vertices.size(), 4u);
      if (p.vertices.size() != 4) continue;
      const scenetest::RecVertex* v = p.vertices.data();
      EXPECT_EQ(v[0].y, 228);
      EXPECT_EQ(v[1].y, 252);
      EXPECT_EQ(v[2].x, v[0].x + 24);
      EXPECT_EQ(v[0].z, 500);
      EXPECT_EQ(v[2].u, 1);
      EXPECT_EQ(v[2].v, 1);
      EXPECT_EQ(v[3].v, 0);
      out.push_back({static_cast<int32_t>(v[0].x), v[0].a, v[0].texture});
    }
    recorder_->prims.clear();
    return out;
  }
  scenetest::Recorder* recorder_ = nullptr;
  std::unique_ptr<CRenderer> renderer_;
  CRenderer* saved_ = nullptr;
  std::unique_ptr<CProjection> projection_;
  CProjection* savedProjection_ = nullptr;
  int32_t textures_[kStatusKinds][3] = {};
  CBattleUnit* unit_ = nullptr;
};

TEST_F(StatusIcons, StillRowUpToThreeStrip) {
  // Silence, paralysis, poison: a still row from sx - 36; the frame counter
  // picks picture (17 / 8) mod 3 = 2 of each row.
  unit_->m_status = STATUS_SILENCE | STATUS_PARALYSIS | STATUS_POISON;
  unit_->m_frameCounter = 17;
  unit_->Draw();
  std::vector<Icon> icons = Drawn();
  ASSERT_EQ(icons.size(), 3u);
  const int32_t wantX[3] = {284, 308, 332}, wantTexture[3] = {102, 202, 602};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(icons[i].x, wantX[i]);
    EXPECT_EQ(icons[i].alpha, 255);
    EXPECT_EQ(icons[i].texture, wantTexture[i]);
  }

  // A fallen party member shows its death icon; a fallen enemy shows none.
  unit_->m_status = STATUS_DEATH;
  unit_->Draw();
  icons = Drawn();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].x, 308);
  unit_->m_flags |= UNIT_ENEMY;
  unit_->Draw();
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(StatusIcons, FourOrMoreScrollThroughAWindowThreeIconsWide) {
  unit_->m_status = STATUS_DEATH | STATUS_SILENCE | STATUS_PARALYSIS | STATUS_BERSERKER;
  unit_->m_crowdedUpdates = 0;
  unit_->Draw();
  std::vector<Icon> icons = Drawn();
  // An icon is solid while its left edge is between 296 and 320 and fades over the 24 pixels
  // beyond either end. Unscrolled, the third would stand at 344 with no alpha left, so only two
  // are drawn.
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0].x, 296);
  EXPECT_EQ(icons[0].alpha, 255);
  EXPECT_EQ(icons[1].x, 320);
  EXPECT_EQ(icons[1].alpha, 255);

  // Twenty updates crowded: the strip moved ten pixels left; the icon
  // leaving at the left and the one coming in at the right are faded.
  unit_->m_crowdedUpdates = 20;
  unit_->Draw();
  icons = Drawn();
  ASSERT_EQ(icons.size(), 3u);
  EXPECT_EQ(icons[0].x, 286);
  // At 286 it is 10 pixels past the solid range, so 14/24 of 255 remain, cut to 148. The icon at
  // 334 is 14 past the other end and keeps 106.
  EXPECT_EQ(icons[0].alpha, static_cast<uint8_t>((1 - 10.0f / 24) * 255));
  EXPECT_EQ(icons[1].x, 310);
  EXPECT_EQ(icons[1].alpha, 255);
  EXPECT_EQ(icons[2].x, 334);
  EXPECT_EQ(icons[2].alpha, static_cast<uint8_t>((1 - 14.0f / 24) * 255));

  // Far along, the second pass fills the window from the first kind again.
  unit_->m_crowdedUpdates = 2 * 96 - 2;  // offset 95
  // Four icons make a strip of 96 pixels. At offset 95 the fourth stands at 296 + 72 - 95 = 273,
  // and the second pass, 96 further on than the first, begins at 297.
  unit_->Draw();
  icons = Drawn();
  ASSERT_EQ(icons.size(), 3u);
  EXPECT_EQ(icons[0].texture, 300);  // berserker, the last of the first pass
  EXPECT_EQ(icons[1].texture, 0);    // death, the second pass's first
}

TEST_F(StatusIcons, NoneBehindTheCameraOrWhileHidden) {
  unit_->m_status = STATUS_POISON;
  // Depth 0 is included because a perspective division has no result there.
  for (float z : {-100.0f, -30.0f, 0.0f}) {
    unit_->m_z = z;
    unit_->Draw();
    EXPECT_TRUE(Drawn().empty()) << z;
  }
  unit_->m_z = 500;
  unit_->m_node->m_hidden = true;
  unit_->Draw();
  EXPECT_TRUE(Drawn().empty());
  unit_->m_node->m_hidden = false;
  unit_->Draw();
  EXPECT_EQ(Drawn().size(), 1u);
}

class Screenshots : public HudFixture {};

// Copying the surface as if its rows were 1280 bytes long would drift further with each row. The
// pattern mixes row and column, so such a shift shows in the sampled pixels.
TEST_F(Screenshots, RowsAreCopiedWhateverThePitch) {
  void* pixels = nullptr;
  int32_t pitch = 0;
  ASSERT_TRUE(g_battleDisplay->LockBackBuffer(&pixels, &pitch));
  ASSERT_GT(pitch, 1280);  // the surfaces pad their rows
  for (int y = 0; y < 480; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
    for (int x = 0; x < 640; ++x) row[x] = static_cast<uint16_t>((y << 6) ^ x);
  }
  g_battleDisplay->UnlockBackBuffer();

  g_battle->TakeScreenshot();
  const std::string file = dir_.read("SCREEN/SCREEN0000.TGA");
  ASSERT_EQ(file.size(), 18u + 640 * 480 * 2);
  // The pixels follow an 18-byte header, two bytes each with the low byte first. Row 479 comes
  // right after the header.
  auto at = [&](int x, int y) {
    const size_t o = 18 + (static_cast<size_t>(479 - y) * 640 + x) * 2;  // bottom row first
    return static_cast<uint16_t>(static_cast<uint8_t>(file[o]) | static_cast<uint8_t>(file[o + 1]) << 8);
  };
  // From 5-6-5 to 5-5-5: red and green move down a bit, green loses its lowest, blue stays. 0xFFFF
  // becomes 0x7FFF.
  auto as555 = [](uint16_t p) { return static_cast<uint16_t>(((p >> 1) & 0x7FE0) | (p & 0x1F)); };
  for (int y : {0, 1, 240, 479})
    for (int x : {0, 1, 639}) EXPECT_EQ(at(x, y), as555(static_cast<uint16_t>((y << 6) ^ x))) << x << "," << y;

  // A lock that fails writes nothing.
  os_surface_fail_locks(display_.m_back, DDERR_GENERIC);
  g_battle->TakeScreenshot();
  os_surface_fail_locks(display_.m_back, DD_OK);
  EXPECT_TRUE(dir_.read("SCREEN/SCREEN0001.TGA").empty());
}

}  // namespace
