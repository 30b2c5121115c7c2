// The sprite block of the map's script commands: queries and settings as
// round trips through the script's floats, missing objects, the timed
// effects with their frame counts, creation, removal at the update's safe
// point, and the action text and wait through a script run by the machine.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "app/game_play_process.h"
#include "engine/script/script_module.h"
#include "engine/script/script_sched.h"
#include "game/sprite.h"
#include "game/sprite_list.h"
#include "tests/app/script_commands_fixture.h"
#include "tests/game/stage_fixture.h"

namespace {

// Commands are called directly on sprites of the fixture's two lists, map_ and ui_. Timed effects
// advance only when a test calls UpdateAll on the right list, and queued removals only take place
// in game_apply_pending.
class SpriteCommandsTest : public StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    RegisterObjectCommands();
    RegisterWaitHooks();
    ResetMapCommandState();
    game_clear_pending();
  }
  void TearDown() override {
    game_clear_pending();
    // The natives and wait hooks are registered globally and would outlive the fixture, so they
    // are taken out again before the stage goes.
    for (int32_t id : MapCommandIds()) scr_register_native(id, nullptr);
    scr_set_wait_hook(2, nullptr);
    scr_set_wait_hook(3, nullptr);
    StageFixture::TearDown();
  }
  int32_t Handle(const CSprite* s) { return static_cast<int32_t>(s->m_handle); }
};

TEST_F(SpriteCommandsTest, EveryIdOfTheBlocksIsRegisteredAndNoOther) {
  // An id nobody registered runs the empty native.
  const ScriptNative empty = scr_get_native(419);
  for (int32_t id : MapCommandIds()) EXPECT_NE(scr_get_native(id), empty) << id;
  // These are the holes between the registered ranges and the ids at their edges, where a wrong
  // loop bound would show first.
  for (int32_t id : {274, 275, 276, 277, 296, 325, 383, 408, 409}) EXPECT_EQ(scr_get_native(id), empty) << id;
}

TEST_F(SpriteCommandsTest, SettingsReachTheSpriteAsSixteenSixteenAndReadBack) {
  CSprite* s = Make(1);
  const int32_t h = Handle(s);
  struct Case {
    int32_t set, get;
    float value;
    int32_t CSprite::* field;
    int32_t stored;
    float read;
  };
  // The stored value is the float times 65536: 12.5 gives 0xC8000. A full turn is 256 units, so
  // -64 is kept as 192, and 300.5 as 300.5 - 256 = 44.5, or 0x2C8000. INT_MAX reads back as 32768
  // because a float cannot hold 32767.99998.
  const Case cases[] = {
      {261, 257, 12.5f, &CSprite::m_x, 0xC8000, 12.5f},
      {262, 258, -3.25f, &CSprite::m_y, -0x34000, -3.25f},
      {263, 259, 7.0f, &CSprite::m_z, 7 << 16, 7.0f},
      {264, 260, -64.0f, &CSprite::m_facing, 0xC00000, 192.0f},  // masked to one turn
      {264, 260, 300.5f, &CSprite::m_facing, 0x2C8000, 44.5f},
      {319, 290, 1.5f, &CSprite::m_velX, 0x18000, 1.5f},
      {320, 291, -2.0f, &CSprite::m_velY, -0x20000, -2.0f},
      // Far beyond the 32-bit range: held at its end, never undefined.
      {261, 257, 1e20f, &CSprite::m_x, INT_MAX, 32768.0f},
  };
  for (const Case& c : cases) {
    CallCommand(c.set, {h, c.value});
    EXPECT_EQ(s->*c.field, c.stored) << c.set << " " << c.value;
    EXPECT_FLOAT_EQ(CallFloat(c.get, {h}), c.read) << c.get;
  }
  CallCommand(279, {h, 2.0f, 0.5f});
  EXPECT_EQ(s->m_scaleX, 2 << 16);
  EXPECT_FLOAT_EQ(CallFloat(293, {h}), 0.5f);
  CallCommand(272, {h, 1.0f, 2.0f, 3.0f});
  EXPECT_EQ(s->m_velZ, 3 << 16);
  CallCommand(321, {h, -1.0f});
  EXPECT_EQ(s->m_velZ, -(1 << 16));
  CallCommand(273, {h, 4.0f, 5.0f});
  EXPECT_EQ(s->m_velX, 4 << 16);
  // Command 273 sets only the x and y speeds; the z speed is still the -1 given by 321.
  EXPECT_EQ(s->m_velZ, -(1 << 16));
  CallCommand(295, {h, 1.0f, 1.0f, 1.0f});
  // Command 295 adds to the position: the table above left z at 7, and 7 + 1 = 8.
  EXPECT_EQ(s->m_z, 8 << 16);
  CallCommand(265, {h, 1234});
  EXPECT_EQ(s->m_gravity, 1234);
  EXPECT_EQ(CallInt(322, {h}), 1);
}

TEST_F(SpriteCommandsTest, FlagsColoursAndWordsTakeTheirPackings) {
  CSprite* s = Make(1);
  const int32_t h = Handle(s);
  s->m_flags = 0;
  // Any nonzero argument sets the mark, and only that bit; 0 clears it.
  CallCommand(284, {h, 5});
  EXPECT_EQ(CallInt(318, {h}), static_cast<int32_t>(SPR_SCRIPT_MARK));
  CallCommand(284, {h, 0});
  EXPECT_EQ(s->m_flags, 0u);
  // The first word's bits are set and the second's cleared, with clearing winning where they
  // overlap: 0x30 without 0x10 leaves 0x20.
  CallCommand(285, {h, 0x30, 0x10});
  EXPECT_EQ(s->m_flags, 0x20u);
  CallCommand(286, {h, 17});
  // Giving the value 17 also raises flag 0x08, beside the 0x20 left from the call before.
  EXPECT_EQ(s->m_flags, 0x28u);
  EXPECT_EQ(CallInt(312, {h}), 17);
  struct Colour {
    int32_t r, g, b, pixel;
  };
  // Colours are packed as 5-6-5 bits by dropping the low bits. 8, 4, 8 become 1, 1, 1, which is
  // 0x0800 + 0x0020 + 0x0001 = 0x0821, while 7, 3, 7 fall below the smallest step and give 0.
  for (const Colour& c : {Colour{255, 255, 255, 0xFFFF}, Colour{8, 4, 8, 0x0821}, Colour{7, 3, 7, 0}}) {
    CallCommand(297, {h, c.r, c.g, c.b});
    EXPECT_EQ(s->m_tintColour, c.pixel);
    CallCommand(309, {h, c.r, c.g, c.b});
    EXPECT_EQ(s->m_highlightColour, c.pixel);
  }
  CallCommand(311, {h, 3, 5});
  // The first number goes in the low half and the second in the high half: 5 << 16 | 3.
  EXPECT_EQ(s->m_displacement, 0x50003u);
  CallCommand(316, {h, 2});
  EXPECT_EQ(s->m_hitTestable, 0);
  CallCommand(316, {h, 1});
  EXPECT_EQ(s->m_hitTestable, 1);
}

TEST_F(SpriteCommandsTest, ScriptVariablesOutsideTheThreeAreNotThere) {
  CSprite* s = Make(1);
  const int32_t h = Handle(s);
  for (int32_t i = 0; i < 3; ++i) CallCommand(270, {h, i, 10 + i});
  // The indexes just past both ends and the extremes of the type must be ignored when writing and
  // read as 0; the slots beside the ends are checked afterwards for stray writes.
  for (int32_t i : {-1, 3, INT_MAX, INT_MIN}) {
    CallCommand(270, {h, i, 99});
    EXPECT_EQ(CallInt(271, {h, i}), 0) << i;
  }
  EXPECT_EQ(s->m_vars[0], 10);
  EXPECT_EQ(s->m_vars[2], 12);
  EXPECT_EQ(CallInt(271, {h, 1}), 11);
}

TEST_F(SpriteCommandsTest, MissingObjectsChangeNothingAndGiveTheirRowsValues) {
  const int32_t stale = 0x7FFF0005;
  for (int32_t id : MapCommandIds()) {
    if (id == 387 || id == 390) continue;  // need no object: their own test
    // Six arguments are passed whatever the command, so that one reading several finds words
    // there; the second is stale too, for commands that take two objects.
    ScriptResult r = CallCommand(id, {stale, stale, 1.0f, 1.0f, 1.0f, 1.0f});
    (void)r;
  }
  // A removal or other deferred action must not be queued for an object that is not there.
  EXPECT_EQ(game_pending_count(), 0);
  EXPECT_FLOAT_EQ(CallFloat(292, {stale}), 1.0f);
  EXPECT_FLOAT_EQ(CallFloat(293, {stale}), 1.0f);
  EXPECT_FLOAT_EQ(CallFloat(323, {stale}), 1.0f);
  EXPECT_EQ(CallInt(299, {stale}), 1);
  EXPECT_FLOAT_EQ(CallFloat(257, {stale}), 0.0f);
  EXPECT_EQ(CallInt(268, {stale}), 0);
  EXPECT_EQ(CallInt(269, {stale}), 0);
  EXPECT_STREQ(CallCommand(282, {stale}).text, "");
  EXPECT_EQ(CallInt(266, {1, stale, 0.0f, 0.0f}), 0);
}

TEST_F(SpriteCommandsTest, CreationPlacesTheObjectAndGivesItsHandle) {
  CSprite* other = Make(1, 300, 700, 5);
  const int32_t h = CallInt(266, {2, Handle(other), 2.5f, -64.0f});
  CSprite* s = map_.Find(static_cast<uint32_t>(h));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_defId, 2);
  EXPECT_EQ(s->m_x, 300 << 16);
  // The z argument is an offset from the other object's: 5 + 2.5 = 7.5. That object only lends its
  // position and does not become the parent, unlike the handle given to 267 below.
  EXPECT_EQ(s->m_z, (5 << 16) + 0x28000);
  EXPECT_EQ(s->m_facing, 0xC00000);
  EXPECT_EQ(s->m_parent, 0u);
  const int32_t c = CallInt(267, {1, h, 10.0f, 20.0f, 0.0f, 32.0f});
  CSprite* child = map_.Find(static_cast<uint32_t>(c));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->m_parent, static_cast<uint32_t>(h));
  EXPECT_EQ(child->m_y, 20 << 16);
  EXPECT_EQ(child->m_facing, 32 << 16);
  EXPECT_EQ(CallInt(267, {999, 0, 0.0f, 0.0f, 0.0f, 0.0f}), 0);  // no such definition
  const int32_t ss = CallInt(411, {1, 12, 34});
  ASSERT_NE(ui_.Find(static_cast<uint32_t>(ss)), nullptr);
  EXPECT_EQ(ui_.Find(static_cast<uint32_t>(ss))->m_y, 34 << 16);
  // A screen sprite's handle must not lead to the same sprite through the map's list.
  EXPECT_EQ(map_.Find(static_cast<uint32_t>(ss)) == ui_.Find(static_cast<uint32_t>(ss)), false);
}

TEST_F(SpriteCommandsTest, RemoveWaitsForTheSafePoint) {
  CSprite* s = Make(1);
  const int32_t h = Handle(s);
  EXPECT_EQ(CallInt(268, {h}), 1);
  EXPECT_EQ(CallInt(269, {h}), 1);  // still there while the script runs
  EXPECT_EQ(CallInt(268, {h}), 1);  // twice queued: removed once
  game_apply_pending();
  EXPECT_EQ(CallInt(269, {h}), 0);
  EXPECT_EQ(map_.Find(static_cast<uint32_t>(h)), nullptr);
}

TEST_F(SpriteCommandsTest, TimedEffectsNeverDivideByZeroFrames) {
  // An out of 0 fades in to the full alpha of 32. Any other value here is the alpha a fade-out
  // starts from: 20 after 3 of 4 frames leaves 20 - 20 * 3 / 4 = 5. Zero and negative frame counts
  // finish in the first update.
  struct Case {
    int32_t out, frames, updates;
    bool kept;
    int32_t alpha;
  };
  const Case cases[] = {
      {0, 4, 4, true, 32},   // a fade-in keeps the object, at full alpha
      {0, 0, 1, true, 32},   // no frames: at its end in one update
      {20, 4, 3, true, 5},   // a fade-out on its way
      {20, 4, 4, false, 0},  // and at its end the object is gone
      {20, 0, 1, false, 0},
      {20, -7, 1, false, 0},
  };
  for (const Case& c : cases) {
    CSprite* s = Make(1);
    // The handle is copied because a finished fade-out removes the sprite, after which s must not
    // be read.
    const uint32_t h = s->m_handle;
    CallCommand(288, {static_cast<int32_t>(h), c.out, c.frames});
    EXPECT_TRUE(s->m_flags & SPR_SHADED);
    for (int i = 0; i < c.updates; ++i) map_.UpdateAll(nullptr);
    CSprite* now = map_.Find(h);
    EXPECT_EQ(now != nullptr, c.kept) << c.out << " " << c.frames;
    if (now) {
      EXPECT_EQ(now->m_alpha, c.alpha) << c.out << " " << c.frames;
      map_.Remove(h);
    }
  }
  CSprite* s = Make(1);
  CallCommand(287, {Handle(s), 2});
  map_.UpdateAll(nullptr);
  EXPECT_NE(map_.Find(s->m_handle), nullptr);
  // Read while the sprite is still there; the second update of its two removes it.
  const uint32_t h = s->m_handle;
  map_.UpdateAll(nullptr);
  EXPECT_EQ(map_.Find(h), nullptr);
}

TEST_F(SpriteCommandsTest, ScreenSpriteEffectsReachTheirEndsEvenWithNoFrames) {
  CSprite* s = MakeScreen(11, 0, 0);
  const int32_t h = Handle(s);
  // These arguments are already 16.16 ints, not floats: start x and y, end x and y, then frames.
  // The move and the scaling run together, so halfway x is 20 and the y scale, going from 1 to 5,
  // is 3.
  CallCommand(414, {h, 0, 0, 40 << 16, 80 << 16, 4});
  CallCommand(278, {h, 1 << 16, 1 << 16, 3 << 16, 5 << 16, 4});
  for (int i = 0; i < 2; ++i) ui_.UpdateAll(nullptr);
  EXPECT_EQ(s->m_x, 20 << 16);
  EXPECT_EQ(s->m_scaleY, 3 << 16);
  for (int i = 0; i < 2; ++i) ui_.UpdateAll(nullptr);
  EXPECT_EQ(s->m_y, 80 << 16);
  EXPECT_EQ(s->m_scaleX, 3 << 16);
  EXPECT_EQ(s->m_effectKind, 0);
  CallCommand(414, {h, 1 << 16, 2 << 16, 9 << 16, 9 << 16, 0});
  CallCommand(278, {h, 1 << 16, 1 << 16, 2 << 16, 2 << 16, 0});
  ui_.UpdateAll(nullptr);
  EXPECT_EQ(s->m_x, 9 << 16);
  EXPECT_EQ(s->m_scaleX, 2 << 16);
  CallCommand(412, {h, 16, 0});
  // A fade-out of no frames ends in this one update and takes the sprite with it.
  ui_.UpdateAll(nullptr);
  EXPECT_EQ(ui_.Find(static_cast<uint32_t>(h)), nullptr);
  // A map handle names no screen sprite.
  CSprite* m = Make(1);
  CallCommand(414, {Handle(m), 0, 0, 5, 5, 1});
  EXPECT_EQ(m->m_effectKind, 0);
}

TEST_F(SpriteCommandsTest, FacingAndPlacingAroundAnother) {
  CSprite* a = Make(1, 100, 100);
  CSprite* b = Make(1, 200, 100);
  CallCommand(289, {Handle(a), Handle(b)});
  // Facing 0 points along positive x, and a quarter turn, 64, along positive y.
  EXPECT_EQ(a->m_facing, 0);
  // The x of 100.9 counts as whole pixel 100, the sprite's own, so the point lies straight along
  // y.
  CallCommand(302, {Handle(a), 100.9f, 300.0f});
  EXPECT_EQ(a->m_facing, 64 << 16);
  CallCommand(294, {Handle(a), Handle(b), 64.0f, 10.0f, 3.0f});
  // At angle 64 and distance 10 the offset is all in y: x stays at 200 and y becomes 100 + 10. The
  // tolerance of 2 is in 1/65536 pixel, for rounding in the cosine.
  EXPECT_NEAR(a->m_x, 200 << 16, 2);
  EXPECT_EQ(a->m_y, 110 << 16);
  EXPECT_EQ(a->m_z, 3 << 16);
  CallCommand(298, {Handle(a), 5.5f, 6.0f});
  EXPECT_EQ(a->m_x, 0x58000);
}

// Through the machine: the action text is the script's own copy, and the
// wait on an action holds the thread only while the object plays it.
TEST_F(SpriteCommandsTest, ScriptReadsTheActionAndWaitsItOut) {
  CSprite* s = Make(1);
  const int32_t h = Handle(s);
  // Watch stores its object's action text in variable 0, waits on the action through 301, and sets
  // variable 1 only once the wait has let it go.
  WriteModule("act.so",
              ".vars 2\n"
              ".func Watch 1\n"
              " ldl -2\n native 282, 1, str\n stm 0\n"
              " ldl -2\n pushs \"wait\"\n native 301, 2, none\n"
              " push 1\n stm 1\n"
              " ret 1\n");
  const int32_t module = scr_load_module("act.so");
  ASSERT_GE(module, 0);
  const int32_t id = scr_call_by_name(0, "Watch", {h});
  ASSERT_NE(id, 0);
  scr_tick();
  CScriptModule* m = g_scriptModules[module];
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Vars()[1].value, 0u);  // waiting on "Wait", matched without case
  // The action changes before variable 0 is read, so a script value still pointing at the sprite's
  // own text would show here.
  s->SetAction("Once");
  EXPECT_EQ(scr_value_text(m->Vars()[0]), "Wait");
  scr_tick();
  scr_tick();
  EXPECT_EQ(m->Vars()[1].value, 1u);
}

}  // namespace
