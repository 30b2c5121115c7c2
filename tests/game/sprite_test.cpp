/*
 * Tests one sprite at a time: how its action frames step, how effects and motion change it, which
 * draw commands it queues, and what its save chunk holds. The usual pattern is to create a sprite
 * through the fixture, set its fields directly, run Update or Draw, and read back the fields or
 * the queue. Where an update may remove the sprite, the test runs the whole list and looks the
 * sprite up by handle, because the pointer may be dead by then. Draw commands pile up in a shared
 * display list, so draw tests reset it between cases.
 */
#include "game/sprite.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/objdef/objdef.h"
#include "engine/sound/sound_list.h"
#include "tests/game/sprite_fixture.h"

namespace {

using SpriteTest = SpriteFixture;

// The text for a null frame lets a string comparison fail with a readable message instead of
// crashing the test.
const char* FrameName(const CSprite* s) { return s->m_frame ? s->m_frame->shape->name : "(none)"; }

// Each "Wait" frame lasts 3 updates. Two updates bring the timer from 3 to 1, the third moves on
// to Run01, and three more close the ring. Had the repeated SetAction restarted the action, Run01
// would come two updates late.
TEST_F(SpriteTest, ActionsStepTheirFramesAndTheSameNameDoesNotRestart) {
  CSprite* s = Make(1);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->m_action, "Wait");
  EXPECT_STREQ(FrameName(s), "SHAPE\\HERO\\RUN00.SHP");
  EXPECT_EQ(s->m_frameTime, 3);
  s->Update(nullptr);
  s->Update(nullptr);
  s->SetAction("Wait");  // already playing: the timer runs on
  EXPECT_EQ(s->m_frameTime, 1);
  s->Update(nullptr);
  EXPECT_STREQ(FrameName(s), "SHAPE\\HERO\\RUN01.SHP");
  s->Update(nullptr);
  s->Update(nullptr);
  s->Update(nullptr);
  EXPECT_STREQ(FrameName(s), "SHAPE\\HERO\\RUN00.SHP");  // the ring closes

  s->SetAction("Nope");  // unknown: the frame stays
  EXPECT_STREQ(FrameName(s), "SHAPE\\HERO\\RUN00.SHP");
  EXPECT_STREQ(s->m_lastAction, "Nope");
}

// SetAction replaces m_action, while PlayOnce leaves it alone and keeps its own name in m_oneShot.
// When a chain ends, that difference decides what follows: a finished one-shot gives way to
// m_action, and any other finished action gives way to "Wait".
TEST_F(SpriteTest, EndedActionsFallBackToWaitOrTheLoopingAction) {
  CSprite* s = Make(1);
  s->SetAction("Once");
  EXPECT_STREQ(FrameName(s), "SHAPE\\HERO\\RUN02.SHP");
  s->Update(nullptr);
  EXPECT_STREQ(FrameName(s), "SHAPE\\HERO\\RUN03.SHP");
  s->Update(nullptr);  // the chain ends: no one-shot, so "Wait"
  EXPECT_STREQ(s->m_action, "Wait");
  EXPECT_STREQ(FrameName(s), "SHAPE\\HERO\\RUN00.SHP");

  s->PlayOnce("Jump");
  EXPECT_STREQ(s->m_action, "Wait");
  EXPECT_STREQ(FrameName(s), "SHAPE\\HERO\\RUN04.SHP");
  s->Update(nullptr);
  s->Update(nullptr);  // the one-shot ended: the looping action restarts
  EXPECT_STREQ(FrameName(s), "SHAPE\\HERO\\RUN00.SHP");
  EXPECT_STREQ(s->m_oneShot, "");
  // A full timer of 3 shows that "Wait" was entered afresh.
  EXPECT_EQ(s->m_frameTime, 3);

  // A "Wait" that ends holds its last frame.
  CSprite* w = Make(2);
  // Definition 2 plays Run05 for one update and then Run06, its last frame. The five updates below
  // run past the end of the chain, where falling back to "Wait" would show Run05 again.
  w->Update(nullptr);
  EXPECT_STREQ(FrameName(w), "SHAPE\\HERO\\RUN06.SHP");
  for (int i = 0; i < 5; ++i) w->Update(nullptr);
  EXPECT_STREQ(FrameName(w), "SHAPE\\HERO\\RUN06.SHP");
}

TEST_F(SpriteTest, ZeroDurationFramesArePassedOverAndNeverHang) {
  CSprite* s = Make(1);
  s->SetAction("Skip");
  // Entered by SetAction with duration 0: it counts below zero and holds.
  s->Update(nullptr);
  // The timer goes 0, -1, -2. The frame changes only when the count lands on exactly 0, so a timer
  // that starts there has already missed it.
  s->Update(nullptr);
  EXPECT_STREQ(FrameName(s), "SHAPE\\HERO\\RUN00.SHP");
  EXPECT_EQ(s->m_frameTime, -2);
  // One update left makes the next one land on 0 and step the frame.
  s->m_frameTime = 1;
  s->Update(nullptr);  // Run00 -> Run01 (2 updates)
  EXPECT_STREQ(FrameName(s), "SHAPE\\HERO\\RUN01.SHP");
  // Run01 and Run02 take two updates each. The fourth update here leaves Run02, enters Run00 with
  // duration 0 and goes straight on to Run01 within the same call.
  s->Update(nullptr);
  s->Update(nullptr);
  s->Update(nullptr);
  s->Update(nullptr);  // Run02 ends; Run00 lasts 0 and is passed over
  EXPECT_STREQ(FrameName(s), "SHAPE\\HERO\\RUN01.SHP");

  // A ring of frames that all last 0, reached with one update left (as a
  // loaded sprite may be), ends the update instead of spinning.
  s->SetAction("Zero");
  s->m_frameTime = 1;
  EXPECT_EQ(s->AdvanceFrame(), 1);
}

TEST_F(SpriteTest, FramesQueueTheirSound) {
  CSprite* s = Make(1);
  int before = snd_queue_count();
  // Entering the first frame through SetAction queues its sound at once, without waiting for an
  // update.
  s->SetAction("Sound");
  EXPECT_EQ(snd_queue_count(), before + 1);
  s->Update(nullptr);  // Run01 has no sound
  EXPECT_EQ(snd_queue_count(), before + 1);
}

// Definition 3 has six frames with ordinals 0 to 5, so a start that stepped too far could reach 5.
// The start is random, hence twenty sprites rather than one.
TEST_F(SpriteTest, RandomStartFrameStepsUpToFourFramesSilently) {
  for (int i = 0; i < 20; ++i) {
    CSprite* s = Make(3);
    ASSERT_NE(s, nullptr);
    EXPECT_LE(s->m_frame->ordinal, 4);
    map_.Remove(s->m_handle);
  }
}

// A full turn is 0x1000000, and the index is the nearest of the block's directions. With 8
// directions a step is 0x200000 and its border lies half a step in: 0x0F0000 gives 0 and 0x100000
// gives 1. Near the end of the turn 0xF00000 wraps to 0, and negative facings wrap the same way,
// so -0x110000 gives 7.
TEST(SpriteDirectionTest, FacingPicksTheBlockShape) {
  struct Case {
    uint8_t block;
    int32_t facing;
    int32_t index;
  } cases[] = {
      {OBJ_BLOCK_1, 0x400000, 0},   {OBJ_BLOCK_8, 0x0F0000, 0},  {OBJ_BLOCK_8, 0x100000, 1},
      {OBJ_BLOCK_8, 0x400000, 2},   {OBJ_BLOCK_8, 0xEF0000, 7},  {OBJ_BLOCK_8, 0xF00000, 0},
      {OBJ_BLOCK_16, 0x080000, 1},  {OBJ_BLOCK_16, 0x070000, 0}, {OBJ_BLOCK_32, 0x040000, 1},
      {OBJ_BLOCK_32, 0xFB0000, 31}, {OBJ_BLOCK_8, -0x110000, 7}, {OBJ_BLOCK_8, -0x100000, 0},
  };
  for (const Case& c : cases) {
    ObjFrame f{};
    f.blockCode = c.block;
    // This sprite belongs to no list and has no definition; the direction needs only the frame's
    // block code and the facing.
    CSprite s;
    s.m_frame = &f;
    s.m_facing = c.facing;
    EXPECT_EQ(s.GetDirectionIndex(), c.index) << int(c.block) << " " << std::hex << c.facing;
  }
}

// Angles run 256 to the turn, in the upper 16 bits, starting at +x and turning towards +y. (10,
// -1) lies about 4 units below the axis, which gives 256 - 4 = 252. Two equal points have no
// direction and give 0.
TEST(SpriteDirectionTest, FacingAngles) {
  struct Case {
    int32_t x1, y1, angle;
  } cases[] = {{10, 0, 0}, {0, 10, 64}, {-10, 0, 128}, {0, -10, 192}, {10, 10, 32}, {10, -1, 252}, {0, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(GetFacingAngle(0, 0, c.x1, c.y1), c.angle << 16) << c.x1 << "," << c.y1;
}

TEST_F(SpriteTest, DrawnShapeFollowsTheFacingWithinItsBlock) {
  CSprite* s = Make(1);
  s->SetAction("Dir");
  // 0x400000 is a quarter turn, index 2 of 8, so the block starting at Run00 shows Run02. A fixed
  // shape then takes precedence over the action's frame.
  s->m_facing = 0x400000;
  EXPECT_EQ(s->CurrentShape(), Shape("SHAPE\\HERO\\RUN02.SHP"));
  s->SetFixedShape("Fx\\Glow");
  EXPECT_EQ(s->CurrentShape(), Shape("SHAPE\\FX\\GLOW.SHP"));
}

// Alpha is the level times the updates left over the length: after the first update 20 * 9 / 10 =
// 18, after the ninth 2.
TEST_F(SpriteTest, FadeOutRemovesTheSpriteInItsLastUpdate) {
  CSprite* s = Make(1);
  uint32_t h = s->m_handle;
  s->m_effectKind = SPR_EFFECT_FADE_OUT;
  s->m_effectCount = 10;
  s->m_fadeLength = 10;
  s->m_fadeLevel = 20;
  std::vector<int32_t> alphas;
  for (int i = 0; i < 9; ++i) {
    map_.UpdateAll(nullptr);
    // The handle is checked before s is read again, because a removed sprite leaves s dangling.
    ASSERT_EQ(map_.Find(h), s);
    alphas.push_back(s->m_alpha);
  }
  EXPECT_EQ(alphas, (std::vector<int32_t>{18, 16, 14, 12, 10, 8, 6, 4, 2}));
  map_.UpdateAll(nullptr);  // the tenth update removes it (and touches it no more)
  EXPECT_EQ(map_.Find(h), nullptr);
}

TEST_F(SpriteTest, FadeInEndsUnshadedAndLoadedFadesNeverDivideByZero) {
  CSprite* s = Make(1);
  s->m_flags |= SPR_SHADED;
  s->m_effectKind = SPR_EFFECT_FADE_IN;
  s->m_effectCount = 4;
  s->m_fadeLength = 4;
  s->m_fadeLevel = 32;
  // One of four updates done gives 32 * 1 / 4 = 8. At the full 32 the effect ends and also clears
  // SPR_SHADED, so the sprite goes back to plain drawing.
  s->Update(nullptr);
  EXPECT_EQ(s->m_alpha, 8);
  for (int i = 0; i < 3; ++i) s->Update(nullptr);
  EXPECT_EQ(s->m_alpha, 32);
  EXPECT_EQ(s->m_effectKind, 0);
  EXPECT_EQ(s->m_flags & SPR_SHADED, 0u);

  // The chunk keeps kind and count but not length and level.
  s->m_effectKind = SPR_EFFECT_FADE_IN;
  s->m_effectCount = 3;
  // With a length of 0 there is no fraction to compute, so the fade goes straight to full alpha
  // 32, even though the level is 0 too.
  s->m_fadeLength = 0;
  s->m_fadeLevel = 0;
  s->Update(nullptr);
  EXPECT_EQ(s->m_alpha, 32);
  s->m_effectKind = SPR_EFFECT_FADE_OUT;
  s->m_effectCount = 0;  // already spent: it ends at once
  // The handle is taken before the update, since s is gone after it.
  uint32_t h = s->m_handle;
  map_.UpdateAll(nullptr);
  EXPECT_EQ(map_.Find(h), nullptr);
}

// Each value is from + (to - from) * done / length. After one of four updates x is 40 / 4 = 10, y
// is 100 - 80 / 4 = 80 and the scale is 0x10000 + 0x20000 / 4 = 0x18000.
TEST_F(SpriteTest, ScreenMovesAndScalesAreLinear) {
  CSprite* s = MakeScreen(11, 0, 0);
  ASSERT_NE(s, nullptr);
  // The kinds are bits and may run together. Both share m_effectCount, but each has a length of
  // its own.
  s->m_effectKind = SPR_EFFECT_MOVE | SPR_EFFECT_SCALE;
  s->m_effectCount = 4;
  s->m_moveLength = 4;
  s->m_moveFromX = 0;
  s->m_moveToX = 40 << 16;
  s->m_moveFromY = 100 << 16;
  s->m_moveToY = 20 << 16;
  s->m_scaleLength = 4;
  s->m_scaleFromX = s->m_scaleFromY = 0x10000;
  s->m_scaleToX = s->m_scaleToY = 0x30000;
  std::vector<int32_t> xs, ys, scales;
  for (int i = 0; i < 4; ++i) {
    s->Update(nullptr);
    xs.push_back(s->m_x >> 16);
    ys.push_back(s->m_y >> 16);
    scales.push_back(s->m_scaleX);
  }
  EXPECT_EQ(xs, (std::vector<int32_t>{10, 20, 30, 40}));
  EXPECT_EQ(ys, (std::vector<int32_t>{80, 60, 40, 20}));
  EXPECT_EQ(scales, (std::vector<int32_t>{0x18000, 0x20000, 0x28000, 0x30000}));
  EXPECT_EQ(s->m_effectKind, 0);

  // A length of 0 lands on the end at once.
  s->m_effectKind = SPR_EFFECT_MOVE;
  s->m_effectCount = 2;
  s->m_moveLength = 0;
  s->m_moveToX = 7 << 16;
  s->Update(nullptr);
  EXPECT_EQ(s->m_x, 7 << 16);
}

TEST_F(SpriteTest, ScreenSpritesCarryTheirChildren) {
  CSprite* parent = MakeScreen(11, 10, 10);
  CSprite* child = ui_.Create(nullptr, parent->m_handle, 15 << 16, 12 << 16, 0, 11);
  ASSERT_EQ(parent->m_children, std::vector<uint32_t>{child->m_handle});
  // Children move by the parent's change, not to its position: the parent goes from x 10 to 20, so
  // the child goes from 15 to 25. Movement by velocity carries them too, which takes the child's y
  // from 12 to 13 below.
  parent->SetPosition(20 << 16, 10 << 16);
  EXPECT_EQ(child->m_x, 25 << 16);
  parent->m_velY = 1 << 16;
  parent->Update(nullptr);
  EXPECT_EQ(child->m_y, 13 << 16);
  parent->SetVisibleTree(false);
  EXPECT_TRUE(child->m_flags & SPR_HIDDEN);
  parent->SetVisibleTree(true);
  EXPECT_FALSE(child->m_flags & SPR_HIDDEN);
  // Removing a child also takes its handle out of the parent's list.
  ui_.Remove(child->m_handle);
  EXPECT_TRUE(parent->m_children.empty());
}

// The height moves by the velocity first. At 0 or below, both become 0; otherwise gravity takes
// 0x8000 off the velocity afterwards. In the last case 0x50000 + 0x10000 gives 0x60000, and the
// velocity drops from 0x10000 to 0x8000.
TEST_F(SpriteTest, AirborneSpritesLandAtZeroInTheSameUpdate) {
  struct Case {
    int32_t z, vz, wantZ, wantVz;
  } cases[] = {
      {0x10000, -0x10000, 0, 0},       // reaches 0: on the ground
      {0x10000, -0x20000, 0, 0},       // passes 0: on the ground
      {0, 1, 1, 1 - 0x8000},           // z = 1/65536 still falls
      {0x50000, 0x10000, 0x60000, 0x8000},
  };
  for (const Case& c : cases) {
    CSprite* s = Make(1);
    s->m_flags |= SPR_AIRBORNE;
    s->m_z = c.z;
    s->m_velZ = c.vz;
    s->Update(nullptr);
    EXPECT_EQ(s->m_z, c.wantZ) << c.z << " " << c.vz;
    EXPECT_EQ(s->m_velZ, c.wantVz) << c.z << " " << c.vz;
    map_.Remove(s->m_handle);
  }
}

TEST_F(SpriteTest, HitTestUsesTheGroundPositionAndBox) {
  // At map (300, 700): screen (200, 99); size 10, 20 below, 30 above.
  CSprite* s = Make(1, 300, 700, 40);
  s->m_hitTestable = 1;
  // The sprite's height of 40 does not shift the box. Left and top edges count as inside, right
  // and bottom ones do not: x runs from 190 to 209 and y from 99 - 20 = 79 to 99 + 30 - 1 = 128.
  struct Case {
    int32_t px, py;
    bool hit;
  } cases[] = {{200, 99, true},  {190, 99, true},  {189, 99, false}, {209, 99, true}, {210, 99, false},
               {200, 79, true},  {200, 78, false}, {200, 128, true}, {200, 129, false}};
  for (const Case& c : cases) EXPECT_EQ(s->HitTest(c.px, c.py), c.hit) << c.px << "," << c.py;
  // SPR_NO_HIT and m_hitTestable are separate switches, and either one alone is enough to prevent
  // a hit.
  s->m_flags |= SPR_NO_HIT;
  EXPECT_FALSE(s->HitTest(200, 99));
  s->m_flags &= ~SPR_NO_HIT;
  s->m_hitTestable = 0;
  EXPECT_FALSE(s->HitTest(200, 99));
}

// The layer is 2100 minus the whole y divided by 8: 700 / 8 is 87 with the rest dropped. y 20000
// would give -400 and is held at 0, and -20000 would give 4600 and is held at 4095.
TEST(SpriteLayerTest, LayerIsClampedToTheDisplayList) {
  EXPECT_EQ(SpriteLayerForY(700 << 16), 2100 - 87);
  EXPECT_EQ(SpriteLayerForY(0), 2100);
  EXPECT_EQ(SpriteLayerForY(20000 << 16), 0);
  EXPECT_EQ(SpriteLayerForY(-20000 << 16), 4095);
}

// One row of the map sprite's draw table. The "not checked" mark for shade is -2 because -1 is a
// real value there, meaning that no shade level is set.
struct DrawWant {
  uint32_t flags;
  int32_t kind;
  int layer;
  int32_t depthMode;   // -1: not checked
  int32_t scale;       // 0: not checked
  int32_t shade;       // -2: not checked
  int commands = 1;
};

// Map sprite at map (300, 700, 5): screen (200, 94), layer 2013, depth 700.
TEST_F(SpriteTest, MapSpriteDrawRules) {
  stage_.m_topScale = 0x8000;
  stage_.m_bottomScale = 0x18000;
  // The scale runs from 1.5 at map y 0 to 0.5 at the map height of 1000. At 700 it is 98304 -
  // 45875 = 52429, about 0.8.
  const int32_t scaleAt700 = 0x18000 - 0x10000 * 700 / 1000;
  // Rows with several flags fix which one wins: the alpha map over the highlight, the highlight
  // over shading, shading over displacement and displacement over tint. Only the row without flags
  // expects the perspective scale.
  const DrawWant cases[] = {
      {0, DK_COPY_DEPTH_SCALED, 2013, 1, scaleAt700, -1},
      {SPR_ADDITIVE, DK_ADD_DEPTH, 2013, 1, 0, -1},
      {SPR_ADDITIVE | SPR_SHADED, DK_ADD_DEPTH, 2013, 1, 0, 16},
      {SPR_SUBTRACTIVE | SPR_SHADED | SPR_HIGHLIGHTED, DK_SUB_DEPTH, 2013, 1, 0, 16},
      {SPR_ALPHA_MAP | SPR_HIGHLIGHTED, DK_ALPHA_MAP, 2013, -1, 0, -1},
      {SPR_HIGHLIGHTED | SPR_SHADED, DK_COPY_DEPTH, 2013, 1, 0, -1, 2},
      {SPR_SHADED | SPR_DISPLACED, DK_ALPHA_DEPTH, 2013, 1, 0, -1},
      {SPR_DISPLACED | SPR_TINTED, DK_DISPLACE_SHIFTED, 2013, -1, 0, -1},
      {SPR_HIDDEN | SPR_ADDITIVE, -1, 0, -1, 0, -1, 0},
  };
  for (const DrawWant& w : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << w.flags);
    CSprite* s = Make(1, 300, 700, 5);
    s->m_flags = w.flags;
    s->Draw();
    auto all = AllQueued();
    ASSERT_EQ(static_cast<int>(all.size()), w.commands);
    // The hidden row queues nothing, so element 0 must not be read for it.
    if (w.commands) {
      const DrawCommand& c = all[0].second;
      EXPECT_EQ(all[0].first, w.layer);
      EXPECT_EQ(c.kind, w.kind);
      EXPECT_EQ(c.x, 200);
      EXPECT_EQ(c.y, 94);
      if (w.depthMode >= 0) {
        EXPECT_EQ(c.depthMode, w.depthMode);
        // Depth is the map y alone. The height of 5 moves the picture up to 94 but leaves the
        // depth at 700.
        EXPECT_EQ(c.depthValue, 700);
      }
      if (w.scale) {
        EXPECT_EQ(c.scaleX, w.scale);
      }
      if (w.shade != -2) {
        EXPECT_EQ(c.shadeLevel, w.shade);
      }
    }
    if (w.commands == 2) {  // the outline at the highlight strength
      EXPECT_EQ(all[1].second.kind, DK_OUTLINE);
      // Level 32 exists only if the display list has more than 32 levels; otherwise the command
      // carries -1.
      EXPECT_EQ(all[1].second.shadeLevel, 32 > dlist_level_count() - 1 ? -1 : 32);
      EXPECT_EQ(all[1].second.param, 0xF800u);
    }
    // The shade level is shared display-list state, so a Draw that left it set would shade the
    // sprites drawn after it.
    EXPECT_EQ(dlist_shade_level(), -1);  // reset after
    dlist_reset();
    map_.Remove(s->m_handle);
  }
}

TEST_F(SpriteTest, MapSpriteDepthModeFallsBackToTheMaskSetting) {
  // The command takes its depth mode from the stage, here 2 instead of the fixture's 1.
  stage_.m_depthMode = 2;
  CSprite* s = Make(1, 300, 700);
  s->m_flags = SPR_SHADED;
  s->Draw();
  auto all = AllQueued();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].second.depthMode, 2);
}

TEST_F(SpriteTest, GroundAndUnderlayDrawRules) {
  // Definitions 17, 18 and 21 are of types 7, 8 and 11. The rows fix the order of the flags and
  // also the layer: an alpha map drops to layer 0, and a displaced type 8 sprite rises from layer
  // 1 to 2.
  struct Case {
    int32_t def;
    uint32_t flags;
    int32_t kind;
    int layer;
  } cases[] = {
      {17, 0, DK_COPY_DEPTH, 2},
      {17, SPR_ADDITIVE | SPR_SHADED, DK_ADD_DEPTH, 2},
      {17, SPR_SUBTRACTIVE, DK_SUB_DEPTH, 2},
      {17, SPR_SHADED | SPR_TINTED, DK_ALPHA_DEPTH, 2},
      {17, SPR_TINTED | SPR_ALPHA_MAP, DK_TINT_DEPTH, 2},
      {17, SPR_ALPHA_MAP | SPR_HIGHLIGHTED, DK_ALPHA_MAP, 0},
      {17, SPR_HIGHLIGHTED, DK_COPY_DEPTH, 2},
      {17, SPR_DISPLACED, DK_DISPLACE_SHIFTED_DEPTH, 2},
      {18, 0, DK_COPY, 1},
      {18, SPR_ADDITIVE, DK_ADD, 1},
      {18, SPR_SUBTRACTIVE, DK_SUB, 1},
      {18, SPR_SHADED, DK_ALPHA, 1},
      {18, SPR_TINTED, DK_TINT, 1},
      {18, SPR_ALPHA_MAP, DK_ALPHA_MAP, 0},
      {18, SPR_HIGHLIGHTED, DK_COPY, 1},
      {18, SPR_DISPLACED, DK_DISPLACE_SHIFTED, 2},
      {21, 0, DK_COPY_DEPTH_SCALED, 1},
      {21, SPR_SHADED, DK_ALPHA_DEPTH_SCALED, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.def << " " << std::hex << c.flags);
    CSprite* s = Make(c.def, 300, 700);
    ASSERT_NE(s, nullptr);
    s->m_flags = c.flags;
    // The scale is set for all three types, but the kinds expected for 17 and 18 are unscaled
    // ones, so only 21 may use it.
    s->m_scaleX = 0x20000;
    s->Draw();
    auto all = AllQueued();
    ASSERT_GE(all.size(), 1u);
    EXPECT_EQ(all[0].first, c.layer);
    EXPECT_EQ(all[0].second.kind, c.kind);
    EXPECT_EQ(all[0].second.x, 200);
    EXPECT_EQ(all[0].second.y, 99);
    // Rows are picked by the order of the kind values, so moving a kind across DK_COPY_DEPTH
    // changes which rows are checked. Type 7 expects mode 2 although the stage says 1; type 11
    // follows the stage.
    if (c.def == 17 && c.kind >= DK_COPY_DEPTH) {
      EXPECT_EQ(all[0].second.depthMode, 2);
    }
    if (c.def == 21) {
      EXPECT_EQ(all[0].second.scaleX, 0x20000);
      EXPECT_EQ(all[0].second.depthMode, 1);
    }
    if (c.flags == SPR_HIGHLIGHTED) {
      ASSERT_EQ(all.size(), 2u);
      EXPECT_EQ(all[1].second.kind, DK_OUTLINE);
    }
    dlist_reset();
    map_.Remove(s->m_handle);
  }
}

TEST_F(SpriteTest, ScreenKindsDrawInScreenPixels) {
  // Scroll plays no part for type 17: x stays 50. Its y counts up from the bottom of the view and
  // the height is added to it, so the picture lands at 480 - 10 - 30 = 440.
  CSprite* fixed = Make(27, 50, 30, 10);  // type 17
  ASSERT_NE(fixed, nullptr);
  fixed->m_scaleX = 0x8000;
  fixed->m_flags = SPR_SUBTRACTIVE;
  fixed->Draw();
  auto a = Queued(2100);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].kind, DK_SUB_SCALED);
  EXPECT_EQ(a[0].x, 50);
  EXPECT_EQ(a[0].y, 480 - 10 - 30);
  EXPECT_EQ(a[0].scaleX, 0x8000);
  dlist_reset();

  // The cast holds only while the factory builds a CScreenSprite for type 1; the one further down
  // depends on type 4 in the same way.
  auto* screen = static_cast<CScreenSprite*>(MakeScreen(11, 12, 34));
  screen->m_layer = 3000;
  for (uint32_t f : {0u, uint32_t(SPR_ADDITIVE), uint32_t(SPR_SUBTRACTIVE), uint32_t(SPR_SHADED)}) {
    screen->m_flags = f;
    screen->Draw();
  }
  // The four draws share one layer with no reset between them, so the queue keeps the order of the
  // flags above.
  auto b = Queued(3000);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].kind, DK_COPY_SCALED);
  EXPECT_EQ(b[1].kind, DK_ADD_SCALED);
  EXPECT_EQ(b[2].kind, DK_SUB_SCALED);
  EXPECT_EQ(b[3].kind, DK_ALPHA_SCALED);
  EXPECT_EQ(b[0].x, 12);
  EXPECT_EQ(b[0].y, 34);
  dlist_reset();

  auto* clipped = static_cast<CClippedScreenSprite*>(MakeScreen(14, 12, 34));
  ASSERT_NE(clipped, nullptr);
  clipped->Draw();  // width 0: nothing
  EXPECT_TRUE(AllQueued().empty());
  clipped->SetClipRect(10, 20, 30, 0);
  clipped->Draw();
  EXPECT_TRUE(AllQueued().empty());
  // The arguments are left, top, width and height, while the command stores edges: 10 + 30 = 40
  // and 20 + 40 = 60. Above, a zero width or height was enough to draw nothing.
  clipped->SetClipRect(10, 20, 30, 40);
  clipped->Draw();
  auto c = Queued(0);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].clipLeft, 10);
  EXPECT_EQ(c[0].clipTop, 20);
  EXPECT_EQ(c[0].clipRight, 40);
  EXPECT_EQ(c[0].clipBottom, 60);
  int32_t l, t, r, bo;
  dlist_get_clip(&l, &t, &r, &bo);
  EXPECT_NE(r, 40);  // popped again
}

// --- the save chunk ---

TEST_F(SpriteTest, ChunkLayoutWithoutFixedShapeOrChildren) {
  CSprite* s = Make(1, 300, 700, 5);
  s->m_vars[2] = 77;
  s->Update(nullptr);
  std::vector<uint8_t> bytes = SaveSprite(*s);
  // 214 bytes is the smallest chunk. A fixed-shape name and child handles are inserted at 190 and
  // later, and push what follows them back.
  ASSERT_EQ(bytes.size(), 214u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0);
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), "NSPR");
  EXPECT_EQ(bytes[20], 1);                    // definition id
  EXPECT_EQ(bytes[24], 3);                    // type
  // Only the low byte of each half is read, which is enough for slot 1 and serial 1.
  EXPECT_EQ(bytes[28] | bytes[30] << 16, 0x10001);  // handle
  EXPECT_EQ(bytes[76], 0);                    // hit-testable
  EXPECT_EQ(std::string(bytes.begin() + 142, bytes.begin() + 147), std::string("Wait\0", 5));
  EXPECT_EQ(bytes[178], 2);                   // frame time
  EXPECT_EQ(bytes[186] | bytes[187] | bytes[188] | bytes[189], 0);  // no fixed shape: a u32 0, no name
  EXPECT_EQ(bytes[190], 0);                   // no children
  // The variables follow the four-byte child count at 190, so the third is at 194 + 2 * 4 = 202.
  EXPECT_EQ(bytes[202], 77);                  // third script variable
  EXPECT_EQ(bytes[206], 0);                   // frame ordinal
  EXPECT_EQ(bytes[210], 1);                   // direction step
}

TEST_F(SpriteTest, ChunkReadsBackToTheSameBytes) {
  CSprite* s = Make(1, 300, 700, 5);
  s->SetAction("Once");
  s->Update(nullptr);  // second frame of the action
  s->SetFixedShape("Fx\\Glow");
  // Neither handle names a living sprite. The chunk keeps the numbers as they are, and the load
  // must not drop them.
  s->AddChild(0x00050007);
  s->AddChild(0x00060008);
  s->m_flags |= SPR_SHADED | SPR_SCRIPT_MARK;
  s->m_effectKind = SPR_EFFECT_FADE_OUT;
  s->m_effectCount = 5;
  s->m_facing = 0x400000;
  std::vector<uint8_t> bytes = SaveSprite(*s);
  // The name adds 18 bytes, the 17 characters of SHAPE\FX\GLOW.SHP and a final zero, and the two
  // children add 4 bytes each.
  ASSERT_EQ(bytes.size(), 214u + 18 + 8);

  CSprite back;
  CSaveFile f;
  f.OpenInMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(back.Load(f));
  EXPECT_EQ(f.Remaining(), 0u);
  EXPECT_EQ(back.m_def, s->m_def);
  // Pointers are not stored. The load has to find the same frame again from the action name and
  // the frame ordinal.
  EXPECT_EQ(back.m_frame, s->m_frame);
  EXPECT_EQ(back.m_fixedShape, Shape("SHAPE\\FX\\GLOW.SHP"));
  EXPECT_EQ(back.m_children, s->m_children);
  // Comparing the second save with the first also covers saved fields that have no check of their
  // own.
  EXPECT_EQ(SaveSprite(back), bytes);
}

TEST_F(SpriteTest, ChunkWithABadTagOrAMissingDefinitionIsReadWhole) {
  CSprite* s = Make(1);
  std::vector<uint8_t> bytes = SaveSprite(*s);
  // With one byte left over, Remaining shows whether Load stopped exactly at the end of the chunk,
  // which a list needs to find the next one.
  bytes.push_back(0xAB);  // what follows the chunk
  auto bad = bytes;
  bad[16] = 'X';
  CSprite a;
  CSaveFile f;
  f.OpenInMemory(bad.data(), bad.size());
  EXPECT_TRUE(a.Load(f));  // the tag only logs
  EXPECT_EQ(f.Remaining(), 1u);

  auto gone = bytes;
  gone[20] = 99;  // no such definition
  CSprite b;
  CSaveFile g;
  g.OpenInMemory(gone.data(), gone.size());
  EXPECT_FALSE(b.Load(g));
  // False without a failed file means that this sprite is lost but the reading position is good,
  // so a caller can go on to the next chunk.
  EXPECT_FALSE(g.Failed());
  EXPECT_EQ(g.Remaining(), 1u);
}

TEST_F(SpriteTest, DamagedChunksFailCleanly) {
  CSprite* s = Make(1);
  s->SetFixedShape("Fx\\Glow");
  s->AddChild(0x00050007);
  std::vector<uint8_t> good = SaveSprite(*s);
  // Overwrites four bytes in little-endian order, the order in which the chunk stores its numbers.
  auto word = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::vector<std::vector<uint8_t>> damaged;
  // The cuts fall at different places: inside the leading 16 bytes, right after the tag, among the
  // fixed fields, right after the name length at 190, and one byte before the end.
  for (size_t cut : {size_t(3), size_t(20), size_t(100), size_t(180), size_t(190), good.size() - 1})
    damaged.emplace_back(good.begin(), good.begin() + cut);
  auto longName = good;
  // The chunk is 214 + 18 + 4 = 236 bytes long, so only 46 follow the length field and a name of
  // 65 cannot fit.
  word(longName, 186, 65);
  damaged.push_back(longName);
  auto hugeName = good;
  // Added to an offset in 32 bits this length wraps round, 190 + 0xFFFFFFF0 giving 174, so a check
  // on the sum would let it through.
  word(hugeName, 186, 0xFFFFFFF0u);
  damaged.push_back(hugeName);
  auto manyChildren = good;
  // The child count sits behind the name, at 208. This count times 4 bytes is 2^32, which is 0 in
  // 32 bits.
  word(manyChildren, 186 + 4 + 18, 0x40000000);
  damaged.push_back(manyChildren);
  auto moreChildren = good;
  // Five handles take 20 of the 24 bytes after the count, so they can be read, but the fields
  // behind them then run short.
  word(moreChildren, 186 + 4 + 18, 5);  // fits no more than the bytes left
  damaged.push_back(moreChildren);
  for (size_t i = 0; i < damaged.size(); ++i) {
    CSprite back;
    CSaveFile f;
    f.OpenInMemory(damaged[i].data(), damaged[i].size());
    EXPECT_FALSE(back.Load(f)) << i;
    EXPECT_TRUE(f.Failed()) << i;
    // Guards against a false count growing the child list before the failure is noticed.
    EXPECT_LE(back.m_children.size(), 8u) << i;
  }
}

}  // namespace

namespace {

// The strength starts above the upper turning point and falls by 1 a call: 29 first, 0 after
// thirty calls. The step turns to +1 there, so the next call gives 1. Set to 27 and rising, one
// call reaches 28 and turns the step back to -1.
TEST(SpriteOutlineTest, PulseTurnsAtTwentyEightAndZero) {
  CSprite s;
  s.m_highlightStrength = 30;
  std::vector<int32_t> seen;
  for (int i = 0; i < 32; ++i) {
    s.PulseOutline();
    seen.push_back(s.m_highlightStrength);
  }
  EXPECT_EQ(seen[0], 29);
  EXPECT_EQ(seen[28], 1);
  EXPECT_EQ(seen[29], 0);
  EXPECT_EQ(seen[30], 1);  // turned at 0
  EXPECT_EQ(s.m_highlightStep, 1);
  s.m_highlightStrength = 27;
  s.PulseOutline();
  EXPECT_EQ(s.m_highlightStep, -1);  // turned at 28
}

}  // namespace
