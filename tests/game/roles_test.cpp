// Roles: face pictures from the shape table, current messages, and the
// roles block of a save.
#include <vector>

#include "game/accessors.h"
#include "game/roles.h"
#include "game/save_file.h"
#include "tests/game/roles_fixture.h"

namespace {

class Roles : public RolesFixture {};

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

}  // namespace
