/*
 * Checks how a CFightText turns its constructor arguments into picture frames, a line of text or a
 * strip of digits, and what it then draws. The constructor fills m_frames, Update moves m_clock on
 * and picks m_current from it, and DrawAt sends the result to the display list or, for texture
 * frames, to the battle's renderer. The tests share g_battle and the display list, so the queue is
 * reset wherever earlier draws would be counted too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "battle/core/battle_handles.h"
#include "battle/hud/fight_text.h"
#include "tests/battle/hud/hud_fixture.h"
#include "tests/gfx3d/recorder.h"

namespace {
using hudtest::HudFixture;

using Overlays = HudFixture;

// One expected frame: kind and mode are the two masked parts of kindAndMode, and endTime is the
// last clock value before the next picture takes over.
struct Frame {
  uint32_t kind, mode;
  int32_t endTime;
  int32_t width, height;
};

TEST_F(Overlays, FrameScripts) {
  const std::string longName = std::string(300, 'x') + ".shp";
  const struct {
    std::string script;
    std::vector<Frame> want;
  } cases[] = {
      {"#10,one.shp,%F5,two.shp,three.shp",
       {{FRAME_SHAPE, 0, 10, 32, 32}, {FRAME_SHAPE, 0, 11, 32, 32}, {FRAME_SHAPE, 0, 16, 32, 32}}},
      {"%X64,%Y16,glow.tga", {{FRAME_TEXTURE, 0, 0, 64, 16}}},
      // The equals sign keeps item kind 2, and "glow.tga" is no number.
      {"%X64,=glow.tga", {}},
      {"#5,+two.shp", {}},
      {"one.shp,+two.shp", {{FRAME_SHAPE, 0, 0, 32, 32}, {FRAME_SHAPE, FRAME_ADDITIVE, 1, 32, 32}}},
      // Draw modes stay from item to item.
      {"&a.shp,b.shp,-c.shp", {{FRAME_SHAPE, FRAME_HIDDEN, 0, 32, 32},
                               {FRAME_SHAPE, FRAME_HIDDEN, 1, 32, 32},
                               {FRAME_SHAPE, FRAME_SUBTRACTIVE, 2, 32, 32}}},
      // An unknown letter after "%": only the "%" goes, the rest is a name.
      {"%Q7,a.shp", {{FRAME_TEXTURE, 0, 0, 32, 32}, {FRAME_SHAPE, 0, 1, 32, 32}}},
      {" %t4 , %f-2,a.SHP,b.Shp", {{FRAME_SHAPE, 0, 4, 32, 32}, {FRAME_SHAPE, 0, 2, 32, 32}}},
      {",,a.shp,", {{FRAME_SHAPE, 0, 0, 32, 32}}},
      // A name past 255 bytes loses its end, the extension with it.
      {longName, {{FRAME_TEXTURE, 0, 0, 32, 32}}},
  };
  for (const auto& c : cases) {
    CFightText overlay(g_battle, c.script.c_str());
    ASSERT_EQ(overlay.m_frames.size(), c.want.size()) << c.script;
    EXPECT_EQ(overlay.m_current, c.want.empty() ? -1 : 0) << c.script;
    for (size_t i = 0; i < c.want.size(); ++i) {
      const FightTextFrame& f = overlay.m_frames[i];
      EXPECT_EQ(f.kindAndMode & FRAME_KIND_MASK, c.want[i].kind) << c.script << " #" << i;
      EXPECT_EQ(f.kindAndMode & FRAME_MODE_MASK, c.want[i].mode) << c.script << " #" << i;
      EXPECT_EQ(f.endTime, c.want[i].endTime) << c.script << " #" << i;
      EXPECT_EQ(f.width, c.want[i].width) << c.script << " #" << i;
      EXPECT_EQ(f.height, c.want[i].height) << c.script << " #" << i;
    }
  }
}

TEST_F(Overlays, FramesStepOnTheClockWhileShown) {
  CFightText overlay(g_battle, "#3,a.shp,b.shp,c.shp");
  std::vector<int32_t> shown;
  for (int i = 0; i < 7; ++i) {
    // Taken before the Update, so entry i is the picture at clock i. The end times are 3, 4 and 5,
    // and the last picture stays past its end.
    shown.push_back(overlay.m_current);
    overlay.Update();
  }
  // The first picture for clock 0 to 3, the second at 4, the third from 5.
  EXPECT_EQ(shown, (std::vector<int32_t>{0, 0, 0, 0, 1, 2, 2}));
  overlay.SetVisible(false);
  for (int i = 0; i < 5; ++i) overlay.Update();
  EXPECT_EQ(overlay.m_clock, 7);

  // The colour arguments choose the text form, which has no frames: Update leaves its clock at 0,
  // yet it counts as shown.
  CFightText text(g_battle, "hello", uint8_t{1}, uint8_t{2}, uint8_t{3});
  text.Update();
  EXPECT_EQ(text.m_clock, 0);
  EXPECT_EQ(text.m_current, -1);
  EXPECT_EQ(text.m_shown, 1);

  // Values above 1 are cut to 1, but negative ones are stored as given; drawing limits them to 0.
  overlay.SetAlpha(1.5f);
  EXPECT_EQ(overlay.m_alpha, 1.0f);
  overlay.SetAlpha(-1.0f);
  EXPECT_EQ(overlay.m_alpha, -1.0f);
}

TEST_F(Overlays, NumberPopupsLineTheirDigitsUp) {
  CFightText popup(g_battle, 2, 205);
  EXPECT_EQ(popup.m_strip, 1);
  popup.DrawAt(100, 50);
  const std::vector<QueuedDraw> drawn = Layer(1);
  ASSERT_EQ(drawn.size(), 3u);
  // Each digit advances by its own width (10 + the digit here).
  const struct {
    const char* shape;
    int32_t x;
  } want[3] = {{"FightText\\g2.shp", 100}, {"FightText\\g0.shp", 112}, {"FightText\\g5.shp", 122}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(drawn[i].kind, DK_COPY);
    EXPECT_EQ(drawn[i].image, Image(want[i].shape)) << i;
    EXPECT_EQ(drawn[i].x, want[i].x) << i;
    EXPECT_EQ(drawn[i].y, 50);
  }

  // A minus sign names picture -3; styles other than 0 to 2 make nothing.
  CFightText negative(g_battle, 0, -7);
  // The sign takes a frame of its own ahead of the digit. In ASCII '-' is 45 and '0' is 48, hence
  // the -3.
  ASSERT_EQ(negative.m_frames.size(), 2u);
  EXPECT_EQ(negative.m_frames[1].shape, Shape("FightText\\w7.shp"));
  EXPECT_NE(negative.m_frames[0].shape, Shape("FightText\\w7.shp"));
  CFightText none(g_battle, 3, 12);
  EXPECT_TRUE(none.m_frames.empty());
}

TEST_F(Overlays, ShapeFramesDrawByTheirModeAndTextsCentreThemselves) {
  const struct {
    const char* script;
    int32_t kind;  // -1: nothing drawn
  } cases[] = {{"Fight\\UpButton.shp", DK_COPY},
               {"+Fight\\UpButton.shp", DK_ADD},
               {"-Fight\\UpButton.shp", DK_SUB},
               {"&Fight\\UpButton.shp", -1}};
  for (const auto& c : cases) {
    CFightText overlay(g_battle, c.script);
    // The cases share one display list, so the previous command has to go before this one is
    // counted.
    dlist_reset();
    overlay.DrawAt(40, 60);
    const std::vector<QueuedDraw> drawn = Layer(1);
    if (c.kind < 0) {
      EXPECT_TRUE(drawn.empty()) << c.script;
      continue;
    }
    ASSERT_EQ(drawn.size(), 1u) << c.script;
    EXPECT_EQ(drawn[0].kind, c.kind) << c.script;
    EXPECT_EQ(drawn[0].x, 40);
  }

  dlist_reset();
  CFightText text(g_battle, "abc", uint8_t{255}, uint8_t{0}, uint8_t{0});
  text.DrawAt(200, 100);
  // Full red in 565 is 31 << 11, which is 0xF800.
  const std::vector<QueuedDraw> glyphs = queued_glyphs(2, 0xF800);
  ASSERT_EQ(glyphs.size(), 3u);
  // Three bytes move the start 12 pixels left, 200 - 12 = 188; y is taken as given.
  EXPECT_EQ(glyphs[0].x, 188);  // four pixels left per byte
  EXPECT_EQ(glyphs[0].y, 100);
  text.SetVisible(false);
  dlist_reset();
  text.DrawAt(200, 100);
  EXPECT_TRUE(queued_draws().empty());
}

TEST_F(Overlays, TextureFramesAreTurnedQuads) {
  auto* recorder = new scenetest::Recorder(g_battleDisplay->Device());
  CRenderer renderer(g_battleDisplay, recorder);
  CRenderer* saved = g_battle->m_renderer;
  // This renderer lives on the stack, so the old pointer has to be back before the test returns.
  g_battle->m_renderer = &renderer;
  {
    // After %X64 the item +64 is read as a width again, and its sign turns on the additive mode
    // that glow.tga keeps. The inner scope makes the overlay's destructor run while the recording
    // renderer is still in place.
    CFightText overlay(g_battle, "%X64,+64,%Y16,glow.tga");
    ASSERT_EQ(overlay.m_frames.size(), 1u);
    overlay.m_frames[0].texture = 7;
    overlay.SetAngle(0.5f);  // a quarter turn
    overlay.SetAlpha(0.5f);
    overlay.DrawAt(300, 200);
    ASSERT_EQ(recorder->prims.size(), 1u);
    const scenetest::RecPrimitive& quad = recorder->prims[0];
    EXPECT_EQ(quad.type, PRIM_QUADS);
    EXPECT_EQ(quad.state & STATE_ADDITIVE, STATE_ADDITIVE);
    ASSERT_EQ(quad.vertices.size(), 4u);
    // Corner (-32, -8) turned a quarter: (+8, -32).
    const float want[4][4] = {{308, 168, 0, 0}, {292, 168, 0, 1}, {292, 232, 1, 1}, {308, 232, 1, 0}};
    for (int i = 0; i < 4; ++i) {
      const scenetest::RecVertex& v = quad.vertices[i];
      EXPECT_NEAR(v.x, want[i][0], 1e-3) << i;
      EXPECT_NEAR(v.y, want[i][1], 1e-3) << i;
      EXPECT_EQ(v.u, want[i][2]);
      EXPECT_EQ(v.v, want[i][3]);
      EXPECT_EQ(v.z, 1.0f);
      // 0.5 * 255 is 127.5, cut to 127.
      EXPECT_EQ(v.a, 127);
      EXPECT_EQ(v.texture, 7);
    }
    // No alpha below zero: the quad is simply invisible.
    overlay.SetAlpha(-1.0f);
    overlay.DrawAt(300, 200);
    EXPECT_EQ(recorder->prims.back().vertices[0].a, 0);
  }
  // The overlay frees its textures when it goes.
  EXPECT_EQ(recorder->deleted, std::vector<int32_t>{7});
  g_battle->m_renderer = saved;
}

TEST_F(Overlays, TheTableHoldsEveryOverlayUntilItGoes) {
  std::vector<CFightText*> made;
  for (int i = 0; i < kBattleOverlays; ++i) made.push_back(new CFightText(g_battle, "a.shp"));
  for (int i = 0; i < kBattleOverlays; ++i) {
    EXPECT_TRUE(made[i]->IsRegistered());
    EXPECT_EQ(g_battle->m_overlays[i], made[i]);
  }
  // With every slot taken a new overlay finds none, and its maker lets it
  // go at once instead of keeping what nothing would ever delete.
  auto* extra = new CFightText(g_battle, "a.shp");
  EXPECT_FALSE(extra->IsRegistered());
  // The test neither uses nor deletes extra after this call, which gives null for an overlay
  // without a slot and hands back one that has a slot.
  EXPECT_EQ(CFightText::Registered(extra), nullptr);
  EXPECT_EQ(CFightText::Registered(made[3]), made[3]);

  // Taken while the overlay lives: deleting it must both clear the slot and make this reference
  // resolve to null.
  const uint32_t ref = battle_handles().Ref(BattleRefKind::Overlay, made[3]);
  delete made[3];
  EXPECT_EQ(g_battle->m_overlays[3], nullptr);
  EXPECT_EQ(battle_handles().Resolve(ref, BattleRefKind::Overlay), nullptr);
  auto* again = new CFightText(g_battle, "a.shp");
  EXPECT_EQ(g_battle->m_overlays[3], again);
  // Without this the loop below would delete the old pointer a second time and leave the new
  // overlay in its slot.
  made[3] = again;
  for (CFightText* o : made) delete o;
  for (CFightText* slot : g_battle->m_overlays) EXPECT_EQ(slot, nullptr);
}

}  // namespace
