/*
 * Checks the commands for formatted text, lights, materials, the clear colour, cameras and the
 * scene's models. The tests set a value through one command and read it back through another or
 * from the scene, renderer or battle objects themselves. Much of the checking is at the edges:
 * colours outside 0 to 1, slots and axes out of range, a full light table, and references to
 * things already deleted. Two tests also change the battle's option fields directly, because the
 * same command acts differently under each setting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "battle/core/battle_camera.h"
#include "gfx3d/renderer.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/software_library.h"
#include "tests/battle/commands/commands_fixture.h"

namespace {
using commandstest::CallF;
using commandstest::CallI;
using commandstest::CallRef;
using commandstest::CallS;
using commandstest::CommandsFixture;

using SceneCommands = CommandsFixture;

TEST_F(SceneCommands, FormatTakesAtMostOneIntegerConversion) {
  struct Case {
    const char* format;
    int32_t value;
    const char* shown;
  };
  // A format is used when it has at most one plain integer conversion; otherwise the text comes
  // back unchanged. "%s%n" would treat the number as a pointer, and "%d%d" would read a second
  // value that was not passed. Length letters, a star width and a width of 300 are refused as
  // well. In "%5.2d" the precision makes 7 into "07" and the width puts three spaces before it.
  const Case cases[] = {
      {"%s%n", 5, "%s%n"},       {"%5.2d", 7, "   07"},   {"%d%d", 1, "%d%d"},
      {"100%%", 9, "100%"},      {"plain text", 3, "plain text"},
      {"HP %+d!", 5, "HP +5!"},  {"%-4x|", 255, "ff  |"}, {"%ld", 1, "%ld"},
      {"%*d", 1, "%*d"},         {"%c", 65, "%c"},        {"50%", 1, "50%"},
      {"%300d", 1, "%300d"},     {"%.3u", 4, "004"},      {"", 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CallS(512, {c.format, c.value}), c.shown) << c.format;
}

// Float colours: each channel x 255, truncated; out of 0-1 it stays in 0-255.
TEST_F(SceneCommands, LightColoursConvertAndRoundTrip) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float r, g, b;
    int32_t rgb;
  };
  // 0.5 x 255 = 127.5 gives 0x7F, 0.25 gives 63 (0x3F) and 0.999 gives 254 (0xFE). 2.0 is held at
  // 0xFF, -1 and NaN give 0, and 0.0039 x 255 is just under 1, so it gives 0 too.
  const Case floats[] = {{0.5f, 1.0f, 0.0f, 0x7FFF00}, {0.999f, 0.25f, 2.0f, 0xFE3FFF},
                         {-1.0f, nan, 0.0039f, 0x000000}};
  for (const Case& c : floats) {
    const uint32_t light = CallRef(562, {int32_t{LIGHT_POINT}, 300, c.r, c.g, c.b});
    ASSERT_NE(light, 0u);
    EXPECT_EQ(CallI(567, {light}), c.rgb);
    CallI(566, {light, c.b, c.g, c.r});
    // The channels were passed in reverse, so red and blue change places: 0x7FFF00 becomes
    // 0x00FF7F.
    EXPECT_EQ(CallI(567, {light}), (c.rgb & 0xFF) << 16 | (c.rgb & 0xFF00) | c.rgb >> 16);
  }
  const uint32_t light = CallRef(561, {0});
  for (int32_t rgb : {0x123456, 0x00FF00, 0xFFFFFF, 0}) {
    CallI(565, {light, rgb});
    EXPECT_EQ(CallI(567, {light}), rgb);
  }
  // The top byte is not part of the colour and is dropped on reading back.
  CallI(565, {light, int32_t(0xAB010203)});
  EXPECT_EQ(CallI(567, {light}), 0x010203);
}

TEST_F(SceneCommands, MaterialColoursHaveTheirBytesReversed) {
  for (uint32_t argb : {0xFF102030u, 0x00FF0080u, 0x12345678u}) {
    // The three colour arguments are the same, so both ends of each channel table must hold the
    // same value: 0xFF102030 gives red 0x10, green 0x20, blue 0x30. The opacity comes from the
    // fifth argument, not from the top byte.
    const int32_t n = CallI(528, {argb, argb, argb, 0.0f, 0.5f});
    const CMaterial* m = g_battle->m_sceneManager->GetMaterial(n);
    ASSERT_NE(m, nullptr);
    for (int i : {0, 255}) {
      EXPECT_EQ(m->m_red[i], (argb >> 16) & 0xFF) << std::hex << argb;
      EXPECT_EQ(m->m_green[i], (argb >> 8) & 0xFF);
      EXPECT_EQ(m->m_blue[i], argb & 0xFF);
    }
    EXPECT_FLOAT_EQ(m->m_opacity, 0.5f);
    CallI(529, {n});
    EXPECT_EQ(g_battle->m_sceneManager->GetMaterial(n), nullptr);
  }
}

TEST_F(SceneCommands, ClearColourChannelsAreTruncated) {
  auto* library = static_cast<CSoftwareLibrary*>(g_battle->m_renderer->Library());
  // Gives a colour in the library's own packed form by setting it and reading it back, so the test
  // need not know the pixel format.
  auto packed = [&](uint8_t r, uint8_t g, uint8_t b) {
    library->SetClearColor(r, g, b);
    return library->ClearColor();
  };
  // 0.5 x 255 is 127.5: truncated to 127, which packs apart from 128.
  ASSERT_NE(packed(127, 63, 0), packed(128, 64, 0));
  CallI(526, {0.5f, 0.25f, -3.0f});
  EXPECT_EQ(library->ClearColor(), packed(127, 63, 0));
  CallI(526, {1.0f, 7.0f, 0.999f});
  EXPECT_EQ(library->ClearColor(), packed(255, 255, 254));
}

TEST_F(SceneCommands, MagicEffectFollowsTheOptionAndThePartyFlag) {
  struct Case {
    int32_t option;
    bool flagSet;
    int32_t shown;
  };
  // Option 0 never shows the effect and 1 always does; 2 shows it until the party's flag for that
  // magic is set.
  const Case cases[] = {{0, false, 0}, {0, true, 0}, {1, false, 1},
                        {1, true, 1},  {2, false, 1}, {2, true, 0}};
  for (const Case& c : cases) {
    // Each case starts with a new party, since a flag set by 789 would carry over into the next
    // one.
    party_ = std::make_unique<CPlayerData>("missing.ini");
    // The assignment above freed the old party, so both pointers to it must be renewed before any
    // command runs.
    setup_.party = g_playerData = party_.get();
    if (c.flagSet) CallI(789, {7});
    g_battle->m_magicEffect = c.option;
    EXPECT_EQ(CallI(527, {7}), c.shown) << c.option << " " << c.flagSet;
    // The flag was set for magic 7 only, so magic 8 is still shown under option 2.
    EXPECT_EQ(CallI(527, {8}), c.option == 0 ? 0 : 1);
  }
}

TEST_F(SceneCommands, LightsKeepToTheScenesSlots) {
  EXPECT_EQ(CallI(560), 32);
  EXPECT_NE(CallRef(561, {0}), 0u);
  // -1 and 32 lie outside the table; 31 is inside it but still empty.
  for (int32_t slot : {-1, 32, 31}) EXPECT_EQ(CallRef(561, {slot}), 0u);
  std::vector<uint32_t> added;
  // Adds lights until the command gives 0 for a full table: 32 slots less the 2 in use leaves 30.
  for (uint32_t l; (l = CallRef(562, {int32_t{LIGHT_AMBIENT}, 0, 0.1f, 0.1f, 0.1f})) != 0;)
    added.push_back(l);
  EXPECT_EQ(added.size(), 30u);  // the battle's own two hold the first slots
  // The point light lights every shadow: it stays.
  const uint32_t point = CallRef(561, {1});
  CallI(563, {point});
  EXPECT_NE(g_battle->m_scene->Light(1), nullptr);
  CallI(563, {added[0]});
  EXPECT_EQ(CallI(567, {added[0]}), 0);
  // The deleted light's slot is free again, so one more light fits.
  EXPECT_NE(CallRef(562, {int32_t{LIGHT_AMBIENT}, 0, 1.0f, 0.0f, 0.0f}), 0u);
}

TEST_F(SceneCommands, ScriptCamerasComeAndGoButTheShownOneStays) {
  const uint32_t own = CallRef(559);
  ASSERT_NE(own, 0u);
  const uint32_t made = CallRef(544);
  ASSERT_NE(made, 0u);
  // Making a camera does not show it. 546 does, and gives back the camera shown before, which a
  // script needs to restore it.
  EXPECT_EQ(CallRef(546, {made}), own);
  EXPECT_EQ(CallRef(559), made);
  CallI(545, {made});  // shown: not deleted
  EXPECT_EQ(CallRef(559), made);
  g_battle->m_camera->m_x = 12.5f;
  EXPECT_EQ(CallF(556, {0}), 12.5f);
  EXPECT_EQ(CallF(556, {3}), 0.0f);
  EXPECT_EQ(CallF(558, {-1}), 0.0f);
  // The battle's own camera is shown again, which allows the made one to be deleted next.
  EXPECT_EQ(CallRef(546, {own}), made);
  CallI(545, {made});
  // A stale camera reference gives 0 and leaves the shown camera as it is.
  EXPECT_EQ(CallRef(546, {made}), 0u);
  EXPECT_EQ(CallRef(559), own);
  CallI(548, {1.0f, 2.0f, 3.0f});
  EXPECT_EQ(CallF(557, {2}), 3.0f);
  EXPECT_EQ(CallF(557, {3}), 0.0f);
}

TEST_F(SceneCommands, SceneModelsFollowTheOption) {
  for (int i = 0; i < 3; ++i) AddObject(i);
  auto hidden = [](int i) { return g_battle->m_objects[i]->m_node->m_hidden; };
  g_battle->m_sceneModels = 0;
  CallI(520, {0});
  // With the option off, 520 hides the object in slot 0 but leaves slots 1 and 2 alone.
  EXPECT_TRUE(hidden(0));
  EXPECT_FALSE(hidden(1));
  EXPECT_FALSE(hidden(2));
  // The backdrops stay as they were for the object commands too.
  CallI(661, {CallRef(517, {1})});
  // Slot 0 is not held back by the option, so it can be shown again.
  CallI(661, {CallRef(517, {0}), 1});
  EXPECT_FALSE(hidden(1));
  EXPECT_FALSE(hidden(0));
  g_battle->m_sceneModels = 1;
  CallI(520, {0});
  // With the option on, the same command reaches slots 1 and 2 too.
  EXPECT_TRUE(hidden(1) && hidden(2));
  CallI(521, {0.25f});
  EXPECT_FLOAT_EQ(g_battle->m_objects[2]->m_node->m_alpha, 0.25f);
}

}  // namespace
