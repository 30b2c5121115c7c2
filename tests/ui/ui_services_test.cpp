// The interface's own services over the map: a dialogue closing turns back
// only the characters of its role.
#include "tests/game/kinds_fixture.h"
#include "ui/ui_services.h"

namespace {

class Kinds : public KindsFixture {};

TEST_F(Kinds, ADialogueClosingTurnsBackOnlyTheCharactersOfItsRole) {
  auto* elder = MakeKind<CNpcObject>(101);
  elder->m_facing = 0x400000;
  elder->SetRoute(0, false);
  elder->m_mapFlags |= MAP_TURN_BACK;
  elder->m_facing = 0;
  auto* other = MakeKind<CNpcObject>(101, 300, 300);
  other->m_facing = 0x200000;
  other->SetRoute(0, false);
  other->m_mapFlags |= MAP_TURN_BACK;
  other->m_facing = 0;
  other->m_role = 7;
  CUiServices services;
  services.RestoreTalkerFacing(101);
  EXPECT_EQ(elder->m_facing, 0x400000);
  EXPECT_EQ(other->m_facing, 0);
  services.RestoreTalkerFacing(0);  // no role: nothing to look for
  EXPECT_EQ(other->m_facing, 0);
}

}  // namespace
