// Roles: face pictures from the shape table, current messages, and the
// roles block of a save.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/memory/memory.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "app/game_window.h"
#include "game/roles.h"
#include "game/save_file.h"
#include "tests/game/table_fixture.h"
#include "tools/shpmake/shpmake.h"

namespace {

class Roles : public TableFixture {
 protected:
  void SetUp() override {
    TableFixture::SetUp();
    write("setting/roles.ini", {"[ROLE]", "Sequence = 1", "Name = Elder", "Face = Elder", "Message = 100", "[ROLE]",
                                "Sequence = 2", "Name = Guard", "Face = Guard", "Message = 200", "[ROLE]",
                                "Sequence = 3", "Name = Ghost", "Face = Nobody", "Message = 300", "[ROLE]",
                                "Sequence = 4", "Name = Plain", "Message = 400"});
    shpmake::Picture p;
    p.width = 2;
    p.height = 1;
    p.pixels = {0x1234, 0x4321};
    const std::vector<uint8_t> shp = shpmake::write_shp(p, 0xF81F, 0, 0);
    const std::string bytes(shp.begin(), shp.end());
    dir_.write("SHAPE/FACE/ELDER.SHP", bytes);
    dir_.write("SHAPE/FACE/ELDERA.SHP", bytes);
    dir_.write("SHAPE/FACE/GUARD.SHP", bytes);
    mem_pools_init(1 << 20, 1 << 16);
    shape_init("SHAPE\\", 64);
    shape_add_directory("SHAPE\\");
    shape_sort_table();
    ASSERT_TRUE(roles_.Load("setting\\roles.ini"));
  }
  void TearDown() override {
    shape_shutdown();
    mem_pools_free();
    TableFixture::TearDown();
  }
  std::vector<uint8_t> save() {
    std::vector<uint8_t> bytes;
    CSaveFile f;
    f.CreateInMemory(&bytes);
    EXPECT_TRUE(roles_.Save(f));
    EXPECT_TRUE(f.Finish());
    return bytes;
  }
  bool load(const std::vector<uint8_t>& bytes) {
    CSaveFile f;
    f.OpenInMemory(bytes.data(), bytes.size());
    const bool ok = roles_.LoadState(f);
    f.Finish();
    return ok;
  }
  static void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  CRoleTable roles_;
};

TEST_F(Roles, FacesComeFromTheShapeTable) {
  const RoleRecord* elder = roles_.Find(1);
  ASSERT_NE(elder, nullptr);
  ASSERT_NE(elder->face, nullptr);
  ASSERT_NE(elder->altFace, nullptr);
  EXPECT_NE(elder->face, elder->altFace);
  const RoleRecord* guard = roles_.Find(2);
  EXPECT_NE(guard->face, nullptr);
  EXPECT_EQ(guard->altFace, nullptr);  // no "GUARDA"
  EXPECT_EQ(roles_.Find(3)->face, nullptr);
  EXPECT_EQ(roles_.Find(4)->face, nullptr);
  EXPECT_EQ(roles_.Find(4)->altFace, nullptr);
}

TEST_F(Roles, SaveBlockBytesAndRoundTrip) {
  std::vector<uint8_t> expected(16, 0);
  put32(expected, 4);
  for (uint32_t seq : {1u, 2u, 3u, 4u}) {
    put32(expected, seq);
    put32(expected, seq * 100);
  }
  EXPECT_EQ(save(), expected);

  roles_.SetMessage(2, 201);
  roles_.SetMessage(9, 999);  // no such role: nothing
  EXPECT_EQ(roles_.Find(9), nullptr);
  const std::vector<uint8_t> changed = save();
  roles_.SetMessage(2, 5);
  roles_.SetMessage(4, 6);
  ASSERT_TRUE(load(changed));
  EXPECT_EQ(roles_.Find(2)->Message, 201);
  EXPECT_EQ(roles_.Find(4)->Message, 400);
  EXPECT_EQ(save(), changed);  // save, load, save: the same bytes
}

TEST_F(Roles, LoadPassesOverUnknownRolesAndRefusesDamagedBlocks) {
  std::vector<uint8_t> block(16, 0);
  put32(block, 2);
  put32(block, 77);  // a role the file no longer has
  put32(block, 7);
  put32(block, 3);
  put32(block, 333);
  ASSERT_TRUE(load(block));
  EXPECT_EQ(roles_.Find(3)->Message, 333);
  EXPECT_EQ(roles_.Find(1)->Message, 100);  // missing from the block: kept
  EXPECT_EQ(roles_.Find(77), nullptr);

  // Cut short, or a count the bytes cannot hold: refused, nothing changes.
  std::vector<uint8_t> good(16, 0);
  put32(good, 1);
  put32(good, 1);
  put32(good, 111);
  for (size_t cut = 0; cut < good.size(); ++cut) {
    const std::vector<uint8_t> shorter(good.begin(), good.begin() + static_cast<long>(cut));
    EXPECT_FALSE(load(shorter)) << cut;
    EXPECT_EQ(roles_.Find(1)->Message, 100) << cut;
  }
  std::vector<uint8_t> huge(16, 0);
  put32(huge, 0x10000000u);
  put32(huge, 1);
  put32(huge, 111);
  EXPECT_FALSE(load(huge));
  EXPECT_EQ(roles_.Find(1)->Message, 100);
}

TEST_F(Roles, NewGameReadsTheFileAgain) {
  g_roleTable = &roles_;
  roles_.SetMessage(1, 101);
  roles_.SetMessage(3, 301);
  setenv("SV_REGISTRY", dir_.file("Selvaris.reg").c_str(), 1);
  {
    CGameWnd wnd;
    wnd.ResetForNewGame();
  }
  unsetenv("SV_REGISTRY");
  EXPECT_EQ(roles_.Find(3)->Message, 300);
  // Whatever kept a role across the reset looks it up again by Sequence.
  ASSERT_NE(FindRole(1), nullptr);
  EXPECT_EQ(FindRole(1)->Message, 100);
  g_roleTable = nullptr;
}

}  // namespace
