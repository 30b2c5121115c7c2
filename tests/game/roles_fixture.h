// Roles of a "setting\roles.ini" written at test time (1 Elder and 2 Guard
// with face pictures, 3 Ghost whose face is missing, 4 Plain without one),
// loaded into a table of the test's own over a shape table.
#pragma once
#include <string>
#include <vector>

#include "engine/memory/memory.h"
#include "engine/shape/shape.h"
#include "game/roles.h"
#include "game/save_file.h"
#include "tests/game/table_fixture.h"
#include "tools/shpmake/shpmake.h"

// Gives role tests a loaded table whose four roles differ in which face pictures exist. SetUp
// builds files, memory pools and shape table before loading roles_, and TearDown releases them in
// reverse; save() and load() pass the table's state through in-memory save files.
class RolesFixture : public TableFixture {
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
    // ELDERA is Elder's alternate face, the name plus "A". Guard gets no such file, so its altFace
    // stays null.
    dir_.write("SHAPE/FACE/ELDER.SHP", bytes);
    dir_.write("SHAPE/FACE/ELDERA.SHP", bytes);
    dir_.write("SHAPE/FACE/GUARD.SHP", bytes);
    mem_pools_init(1 << 20, 1 << 16);
    shape_init("SHAPE\\", 64);
    shape_add_directory("SHAPE\\");
    shape_sort_table();
    // Loading comes last because the face names are resolved against the shape table, which must
    // be filled and sorted by then.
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
    // The result is taken before Finish, which also reports failure once a read has failed.
    const bool ok = roles_.LoadState(f);
    f.Finish();
    return ok;
  }
  // Appends v low byte first, as the save format stores it: 100 becomes 64 00 00 00 in hex.
  static void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  CRoleTable roles_;
};
