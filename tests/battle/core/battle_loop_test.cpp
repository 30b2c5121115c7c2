#include <gtest/gtest.h>

#include "battle/core/battle_camera.h"
#include "gfx3d/scene.h"
#include "tests/battle/battle_fixture.h"

namespace {
using battletest::BattleFixture;

TEST_F(BattleFixture, TheBattleIsMadeOverTheHandOversObjects) {
  ASSERT_NE(g_battle, nullptr);
  EXPECT_EQ(g_currentBattle, g_battle);
  EXPECT_EQ(g_battle->m_renderer, g_battleRenderer);
  EXPECT_EQ(g_battle->m_renderer->Type(), RENDERER_SOFTWARE);
  ASSERT_NE(g_battle->m_scene, nullptr);
  ASSERT_NE(g_battle->m_pointLight, nullptr);
  EXPECT_EQ(g_battle->m_pointLight->m_position[1], 2000.0f);
  ASSERT_NE(g_battle->m_camera, nullptr);
  EXPECT_EQ(g_battle->m_camera->m_locked, 1);
  EXPECT_EQ(g_battle->m_mouseButtons, g_battleMouse.buttons);
  for (int i = 0; i < kBattleUnitSlots; ++i) EXPECT_EQ(g_battle->m_unitSlots[i], -1);
}
}  // namespace
