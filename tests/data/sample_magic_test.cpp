// The sample party as a new game makes it: the leader carries a book and a
// ball, and the party keeps spare balls and a spare book, so the magic screen
// has something to show and to move.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/error.h"
#include "engine/files/pak.h"
#include "engine/ini/ini.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "tests/data/sample_data.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(SampleMagic, TheNewPartyCarriesABookBallsAndSpares) {
  if (!sample_data::built()) FAIL() << "the sample game folder is not built (SV_TOOLS_DIR/../game)";
  ScopedChdir cd(sample_data::game_dir());
  pak_init();
  ASSERT_TRUE(sample_data::mount());
  ini_close();
  g_engineError = EngineError{};
  CMagicTable magics;
  CMagicBallTable balls;
  CMagicBookTable books;
  ASSERT_TRUE(magics.Load("setting\\magic.ini"));
  ASSERT_TRUE(balls.Load("setting\\magicball.ini"));
  ASSERT_TRUE(books.Load("setting\\magicbook.ini"));
  g_magicTable = &magics;
  g_magicBallTable = &balls;
  g_magicBookTable = &books;
  {
    CPlayerData party("setting\\player.ini");
    CCharacter* leader = party.GetCharacter(0);
    ASSERT_NE(leader, nullptr);
    ASSERT_NE(leader->GetMagicBook(), nullptr);
    EXPECT_EQ(leader->GetMagicBook()->GetSlot(0), 1);
    EXPECT_EQ(leader->GetUsedMagicBallSlots(), 1);
    EXPECT_TRUE(leader->CanCastMagic(1));
    EXPECT_EQ(party.GetMagicBallCount(), 2);
    EXPECT_EQ(party.GetMagicBookCount(), 1);
    // Plain and mixed magic of the sample: the spare balls taught the plain.
    EXPECT_TRUE(party.IsMagicLearned(1));
    EXPECT_TRUE(party.IsMagicLearned(3));
    EXPECT_TRUE(magics.IsMixed(4));
  }
  g_magicTable = nullptr;
  g_magicBallTable = nullptr;
  g_magicBookTable = nullptr;
  ini_close();
  pak_unmount_all();
}

}  // namespace
