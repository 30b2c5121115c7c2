#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/game_play_process.h"
#include "app/game_window.h"
#include "engine/display/display.h"
#include "engine/files/pak.h"
#include "engine/input/keyseq.h"
#include "engine/platform/display.h"
#include "engine/platform/fs.h"
#include "engine/screen/screen.h"
#include "engine/util/image_scale.h"
#include "game/accessors.h"
#include "game/player_data.h"
#include "game/process_manager.h"
#include "game/roles.h"
#include "game/save_file.h"
#include "game/save_game.h"
#include "game/stage.h"
#include "game/world.h"
#include "tests/app/sample_game_fixture.h"
#include "ui/window.h"

namespace {

namespace fs = std::filesystem;

TEST(SaveSlots, GapsInThePartyCloseForward) {
  struct Case {
    int32_t in[3], out[3];
  };
  const Case cases[] = {{{-1, 4, 2}, {4, 2, -1}}, {{-1, -1, 3}, {3, -1, -1}}, {{1, -1, 2}, {1, 2, -1}},
                        {{0, 1, 2}, {0, 1, 2}},   {{-1, -1, -1}, {-1, -1, -1}}};
  for (const Case& c : cases) {
    int32_t s[3] = {c.in[0], c.in[1], c.in[2]};
    CloseSaveSlotGaps(s);
    EXPECT_EQ(std::vector<int32_t>(s, s + 3), std::vector<int32_t>(c.out, c.out + 3));
  }
}

class SaveGames : public SampleGameFixture {
 protected:
  std::string Slot(int n) {
    char name[32];
    snprintf(name, sizeof name, "Saves\\SV%02d.SAV", n);
    std::ifstream in(os_resolve_path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(SaveGames, ASaveListsWithItsHeaderAndLoadingItGivesTheSameBytesAgain) {
  ASSERT_TRUE(SaveGame(7));
  const std::string first = Slot(7);
  ASSERT_GT(first.size(), static_cast<size_t>(kSaveHeaderSize + kSaveThumbBytes));
  EXPECT_EQ(first.substr(0, 6), "SVSAVE");
  SaveHeader h;
  ASSERT_TRUE(ReadSaveHeader(&h, 7));
  EXPECT_STREQ(h.stageName, "\xae\x78\xb0\x7c");  // the sample yard's name
  ASSERT_TRUE(LoadGame(7));
  ASSERT_TRUE(SaveGame(8));
  // The picture may differ; the game after it does not.
  const size_t blocks = kSaveHeaderSize + kSaveThumbBytes;
  EXPECT_EQ(Slot(8).substr(blocks), first.substr(blocks));
  EXPECT_EQ(Slot(8).substr(0, kSaveHeaderSize), first.substr(0, kSaveHeaderSize));
}

TEST_F(SaveGames, SlotsOutsideTheRangeAreRefused) {
  EXPECT_FALSE(SaveGame(100));
  EXPECT_FALSE(SaveGame(-1));
  EXPECT_FALSE(LoadGame(100));
  EXPECT_FALSE(LoadGame(3));  // no file
  EXPECT_FALSE(fs::exists(game_.file("Saves/SV100.SAV")));
}

TEST_F(SaveGames, ADamagedSaveIsRefusedAndTheGameGoesOnAsItWas) {
  ASSERT_TRUE(SaveGame(1));
  const std::string good = Slot(1);
  const size_t blocks = kSaveHeaderSize + kSaveThumbBytes;
  std::vector<std::string> damaged;
  for (size_t cut : {size_t{10}, blocks - 1, blocks + 3, blocks + (good.size() - blocks) / 3,
                     blocks + (good.size() - blocks) / 2, good.size() - 5, good.size() - 1})
    damaged.push_back(good.substr(0, cut));
  std::string badMagic = good;
  badMagic[0] = 'X';
  damaged.push_back(badMagic);
  damaged.push_back(good + "extra");
  // Cut files, a wrong magic and bytes left over are always refused; the
  // overwritten words may be values the blocks take.
  const size_t mustRefuse = damaged.size();
  for (size_t at = blocks; at < good.size(); at += (good.size() - blocks) / 9 + 1) {
    std::string huge = good;
    for (size_t k = 0; k < 4 && at + k < huge.size(); ++k) huge[at + k] = '\xff';
    damaged.push_back(huge);
  }
  size_t refused = 0;
  for (size_t i = 0; i < damaged.size(); ++i) {
    {
      std::ofstream out(os_resolve_path("Saves\\SV02.SAV"), std::ios::binary | std::ios::trunc);
      out << damaged[i];
    }
    if (LoadGame(2)) {
      EXPECT_GE(i, mustRefuse) << "case " << i;
      ASSERT_TRUE(LoadGame(1));  // back to the good game for the next case
      continue;
    }
    ++refused;
    ASSERT_TRUE(SaveGame(3)) << i;
    EXPECT_EQ(Slot(3).substr(blocks), good.substr(blocks)) << "case " << i;
  }
  EXPECT_GE(refused, mustRefuse);
}

// The script state comes last: a file cut inside it is refused only after
// the world, the party and the roles have been read from it.
TEST_F(SaveGames, ASaveRefusedAtItsLastBlockLeavesEveryBlockAsItWasFromTheTitleAsFromTheMap) {
  ASSERT_TRUE(SaveGame(1));
  const std::string good = Slot(1);
  {
    std::ofstream out(os_resolve_path("Saves\\SV02.SAV"), std::ios::binary | std::ios::trunc);
    out << good.substr(0, good.size() - 2);
  }
  for (const bool fromTitle : {false, true}) {
    SCOPED_TRACE(fromTitle ? "from the title" : "from the map");
    // The title: the world holds no stage and no sprites.
    if (fromTitle) GetWorld()->Clear();
    GetParty()->SetGold(GetParty()->GetGold() + 777);
    ASSERT_GT(GetRoleTable()->Count(), 0u);
    const int32_t role = GetRoleTable()->Records().begin()->first;
    GetRoleTable()->SetMessage(role, 4242);
    const CStage* stage = GetWorld()->GetStage();
    ASSERT_EQ(stage == nullptr, fromTitle);
    std::vector<uint16_t> noPicture(kSaveThumbWidth * kSaveThumbHeight, 0);
    std::vector<uint8_t> before, after;
    ASSERT_TRUE(BuildSaveBytes(&before, noPicture.data()));
    const int32_t gold = GetParty()->GetGold();

    EXPECT_FALSE(LoadGame(2));
    EXPECT_EQ(GetWorld()->GetStage() == nullptr, fromTitle);
    EXPECT_EQ(GetParty()->GetGold(), gold);
    EXPECT_EQ(GetRoleTable()->Find(role)->Message, 4242);
    ASSERT_TRUE(BuildSaveBytes(&after, noPicture.data()));
    EXPECT_TRUE(after == before);
  }
}

TEST_F(SaveGames, ASecondSaveReplacesTheSlotWhole) {
  game_.write("Saves/SV05.SAV", std::string(100000, 'o'));
  ASSERT_TRUE(SaveGame(5));
  const std::string now = Slot(5);
  EXPECT_EQ(now.substr(0, 6), "SVSAVE");
  EXPECT_LT(now.size(), 100000u);
  // Nothing of the temporary file stays beside it.
  for (const auto& e : fs::directory_iterator(os_resolve_path("Saves")))
    EXPECT_EQ(e.path().filename().string().rfind(".svtmp", 0), std::string::npos);
}

}  // namespace

namespace {

TEST_F(SaveGames, ASaveThatCannotReplaceTheSlotFailsAndLeavesWhatWasThere) {
  // A folder where the slot's file would go: the rename over it fails.
  game_.write("Saves/SV04.SAV/keep", "kept");
  EXPECT_FALSE(SaveGame(4));
  EXPECT_EQ(game_.read("Saves/SV04.SAV/keep"), "kept");
  for (const auto& e : fs::directory_iterator(os_resolve_path("Saves")))
    EXPECT_EQ(e.path().filename().string().rfind(".svtmp", 0), std::string::npos);
}

}  // namespace

namespace {

TEST_F(SaveGames, AScriptImageNamingAModuleTheGameDoesNotLoadIsRefused) {
  ASSERT_TRUE(SaveGame(1));
  const std::string good = Slot(1);
  const size_t blocks = kSaveHeaderSize + kSaveThumbBytes;
  // The script image is last in the file: its copy of the stage's module.
  for (const char* other : {"Script\\992.so", "..\\..\\x\\a.so"}) {
    std::string bad = good;
    const size_t at = bad.rfind("Script\\990.so");
    ASSERT_NE(at, std::string::npos);
    std::string name = other;
    name.resize(13, 'o');
    bad.replace(at, 13, name);
    {
      std::ofstream out(os_resolve_path("Saves\\SV06.SAV"), std::ios::binary | std::ios::trunc);
      out << bad;
    }
    EXPECT_FALSE(LoadGame(6)) << other;
    ASSERT_TRUE(SaveGame(3));
    EXPECT_EQ(Slot(3).substr(blocks), good.substr(blocks)) << other;
  }
}

}  // namespace

namespace {

class SaveGamesOnScreen : public SaveGames {
 protected:
  SaveGamesOnScreen() { withDisplay_ = true; }
};

// The thumbnail is drawn off screen from the same stage and sprites as the
// map on screen, so it is the presented frame made small.
TEST_F(SaveGamesOnScreen, TheThumbnailIsTheFrameOnScreenScaledDown) {
  GetProcessManager()->Switch();
  ASSERT_NE(g_gamePlayProcess, nullptr);
  // Past the arrival's fade and the stage name's box.
  for (int i = 0; i < 400 && (g_gamePlayProcess->GetEffectKind() != EFFECT_NONE || GetFocusWindow()); ++i)
    g_gamePlayProcess->Update();
  ASSERT_EQ(g_gamePlayProcess->GetEffectKind(), EFFECT_NONE);
  ASSERT_EQ(GetFocusWindow(), nullptr);
  g_gamePlayProcess->Draw();
  screen_present();
  std::vector<uint16_t> frame;
  int w = 0, h = 0;
  ASSERT_TRUE(os_display_last_frame(&frame, &w, &h));
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  if (display_pixel_format() == 2)
    for (uint16_t& p : frame) p = ThumbPixel555To565(p);
  std::vector<uint16_t> expected(kSaveThumbWidth * kSaveThumbHeight);
  image_scale16(frame.data(), 640, 480, expected.data(), kSaveThumbWidth, kSaveThumbHeight);

  // A menu over the map hides its background; the thumbnail still shows it.
  GetCurrentMap()->m_backgroundHidden = 1;
  ASSERT_TRUE(SaveGame(4));
  EXPECT_EQ(GetCurrentMap()->m_backgroundHidden, 1);
  const std::string save = Slot(4);
  ASSERT_GE(save.size(), static_cast<size_t>(kSaveHeaderSize + kSaveThumbBytes));
  std::vector<uint16_t> thumb(kSaveThumbWidth * kSaveThumbHeight);
  for (size_t i = 0; i < thumb.size(); ++i)
    thumb[i] = static_cast<uint8_t>(save[kSaveHeaderSize + 2 * i]) |
               static_cast<uint16_t>(static_cast<uint8_t>(save[kSaveHeaderSize + 2 * i + 1]) << 8);
  size_t differ = 0;
  for (size_t i = 0; i < thumb.size(); ++i) differ += thumb[i] != expected[i];
  EXPECT_EQ(differ, 0u) << "of " << thumb.size() << " pixels";
  // The picture shows the village: its sky-to-ground shading and figures.
  EXPECT_GT(std::set<uint16_t>(thumb.begin(), thumb.end()).size(), 20u);
}

}  // namespace
