// Copies of the sample game folder with one file it cannot do without
// removed or cut short, started straight into the village: the game says
// what is wrong and ends, or plays on; it never crashes (the sanitizers
// would end the test program).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/files/pak.h"
#include "engine/input/keyseq.h"
#include "tests/app/game_fixture.h"
#include "tests/e2e/sample_game.h"

namespace fs = std::filesystem;

namespace {

enum class Damage { kRemoved, kTruncated };

struct Case {
  const char* file;
  Damage damage;
  // The game cannot go on: a message says so. Without the party's file the
  // party keeps its defaults, without a script module or a font the game
  // plays on without what they hold; those go on without a word.
  bool mustTell;
};

std::string case_name(const ::testing::TestParamInfo<Case>& i) {
  std::string n = std::string(i.param.damage == Damage::kRemoved ? "Removed_" : "Truncated_") + i.param.file;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

class DamagedFolder : public GameFixture, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    built_ = sample::built_folder();
    if (built_.empty() || !fs::exists(fs::path(built_) / "SV.PAK"))
      FAIL() << "the sample game folder is not built (SV_TOOLS_DIR/../game)";
    sample::copy_folder(built_, dir_.file("game"));
    ASSERT_TRUE(sample::seed_settings(store_));
    SeedDword("JumpProc", 1);
    SeedDword("JumpLocation", 990);
    SeedDword("JumpPos", 1);
  }
  void TearDown() override {
    keyseq_set_table(nullptr, 0);
    pak_unmount_all();
    GameFixture::TearDown();
  }
  std::string built_;
};

TEST_P(DamagedFolder, SaysWhatIsWrongOrPlaysOnAndNeverCrashes) {
  const Case& c = GetParam();
  const fs::path target = fs::path(dir_.file("game")) / c.file;
  // A member of the archive is damaged as a loose file of an unpacked copy.
  if (!fs::exists(target)) {
    ASSERT_TRUE(sample::unpack_archive(dir_.file("game")));
  }
  ASSERT_TRUE(fs::exists(target)) << c.file;
  if (c.damage == Damage::kRemoved)
    fs::remove(target);
  else
    fs::resize_file(target, fs::file_size(target) / 2);
  ScopedChdir in(dir_.file("game"));
  long updates = 0;
  const int rc = sample::run({"-window"}, [&](sample::ReplayWnd& w) {
    if (++updates >= 120) w.Quit();
  });
  EXPECT_EQ(rc, 0);
  if (c.mustTell) {
    ASSERT_FALSE(captured_boxes().empty()) << c.file << ": the game went on without a word";
    EXPECT_FALSE(captured_boxes()[0].text.empty());
  }
}

constexpr Damage kR = Damage::kRemoved, kT = Damage::kTruncated;
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFolder,
    ::testing::Values(Case{"setting/system.ini", kR, true}, Case{"setting/stage.ini", kR, true},
                      Case{"setting/objects.ini", kR, true}, Case{"setting/roles.ini", kR, true},
                      Case{"setting/message.ini", kR, true}, Case{"setting/control.ini", kR, true},
                      Case{"setting/strings.ini", kR, true}, Case{"setting/player.ini", kR, false},
                      Case{"setting/things.obd", kR, true}, Case{"setting/item.ini", kR, true},
                      Case{"setting/store.ini", kR, true}, Case{"setting/treasure.ini", kR, true},
                      Case{"setting/monster.ini", kR, true}, Case{"setting/weapon.ini", kR, true},
                      Case{"setting/defense.ini", kR, true}, Case{"setting/magic.ini", kR, true},
                      Case{"setting/magicball.ini", kR, true}, Case{"setting/magicbook.ini", kR, true},
                      Case{"setting/group.ini", kR, true}, Case{"setting/area.ini", kR, true},
                      Case{"setting/level.ini", kR, true}, Case{"setting/FixMessage.ini", kR, true},
                      Case{"shape.pak", kR, true}, Case{"SV.PAK", kR, true}, Case{"Script/system.so", kR, false},
                      Case{"Script/990.so", kR, false}, Case{"Map/990.map", kR, true},
                      Case{"Map/990.obs", kR, true}, Case{"Map/990.jpg", kR, true}, Case{"Map/990.z", kR, true},
                      Case{"font/CFont.20", kR, false}, Case{"font/CFont20.idx", kR, false},
                      Case{"setting/system.ini", kT, false}, Case{"setting/control.ini", kT, false},
                      Case{"setting/things.obd", kT, false}, Case{"setting/message.ini", kT, false},
                      Case{"shape.pak", kT, false}, Case{"SV.PAK", kT, false}, Case{"Script/system.so", kT, false},
                      Case{"Script/990.so", kT, false}, Case{"Map/990.map", kT, false},
                      Case{"Map/990.obs", kT, false}, Case{"Map/990.jpg", kT, false}, Case{"Map/990.z", kT, false},
                      Case{"font/CFont.20", kT, false}, Case{"font/CFont20.idx", kT, false}),
    case_name);

}  // namespace
