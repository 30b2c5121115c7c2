// The sample game's items against its own scripts: what the new party carries
// can be used from the item screen and does what its record says, and the
// weapon and armour it carries fit its leader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/script_system.h"
#include "engine/core/error.h"
#include "engine/files/pak.h"
#include "engine/ini/ini.h"
#include "engine/script/script_module.h"
#include "engine/script/script_native.h"
#include "engine/script/script_sched.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/items.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "tests/engine/script/script_test_util.h"
#include "tests/data/sample_data.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using sample_data::game_dir;

// Runs the sample game's item scripts and equipment rules against the data in its own folder. The
// fixture makes that folder current, mounts its archives, loads the three tables and publishes
// them through globals before it builds the party from player.ini. It then hands the compiled
// system script to the script engine through in-memory file hooks. One test calls the use script
// of each usable item and compares the leader and the item count with the item's record; the other
// checks that carried gear fits. Teardown clears the globals, since they point at members of the
// fixture.
class SampleItems : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sample_data::built()) FAIL() << "the sample game folder is not built (SV_TOOLS_DIR/../game)";
    cd_ = std::make_unique<ScopedChdir>(game_dir());
    pak_init();
    ASSERT_TRUE(sample_data::mount());
    ini_close();
    g_engineError = EngineError{};
    ASSERT_TRUE(items_.Load("setting\\item.ini"));
    ASSERT_TRUE(weapons_.Load("setting\\weapon.ini"));
    ASSERT_TRUE(things_.Load("setting\\defense.ini"));
    g_itemTable = &items_;
    g_weaponTable = &weapons_;
    g_thingTable = &things_;
    party_ = std::make_unique<CPlayerData>("setting\\player.ini");
    g_playerData = party_.get();

    const std::string image = sample_data::read("Script\\system.so");
    ASSERT_FALSE(image.empty());
    script_test::files().clear();
    script_test::open_files().clear();
    // The module name is the key that scr_load_module below asks for; the hooks answer from this
    // map, so no script file is opened on disk.
    script_test::files()["system.so"] = std::vector<uint8_t>(image.begin(), image.end());
    scr_init();
    scr_set_open_hook(script_test::mem_open);
    scr_set_read_hook(script_test::mem_read);
    scr_set_seek_hook(script_test::mem_seek);
    scr_set_close_hook(script_test::mem_close);
    RegisterPartyCommands();
    ASSERT_GE(scr_load_module("system.so"), 0);
  }
  void TearDown() override {
    // SetUp fills cd_ only once the folder is known to be built, so null means no global state was
    // touched and there is nothing to undo.
    if (!cd_) return;
    scr_shutdown();
    scr_reset_file_hooks();
    g_playerData = nullptr;
    party_.reset();
    g_itemTable = nullptr;
    g_weaponTable = nullptr;
    g_thingTable = nullptr;
    ini_close();
    pak_unmount_all();
    cd_.reset();
  }

  std::unique_ptr<ScopedChdir> cd_;
  CItemTable items_;
  CWeaponTable weapons_;
  CThingTable things_;
  std::unique_ptr<CPlayerData> party_;
};

TEST_F(SampleItems, EveryUsableItemDoesWhatItsRecordSays) {
  CCharacter* leader = party_->GetCharacter(party_->GetLeader());
  ASSERT_NE(leader, nullptr);
  int32_t checked = 0;
  for (int32_t sequence = 1; sequence < 100; ++sequence) {
    const ItemRecord* r = items_.Find(sequence);
    // Sequence numbers may have gaps, and only records with bit 0 of Time set are tried here.
    if (!r || !(r->Time & 1)) continue;
    SCOPED_TRACE(r->Sequence);
    const int32_t id = MakeItemId(ITEM_KIND_ITEM, sequence);
    if (party_->CountItem(id) == 0) party_->AddItem(id);
    const int32_t held = party_->CountItem(id);
    // With 1 HP left the healing shows: a record with HP 50 must leave 51, or m_maxHP if that is
    // lower.
    leader->m_hp = 1;
    // Sets the ten low status bits, so a Cure bit among them reads zero afterwards only if the
    // script cleared it.
    leader->m_status = 0x3FF;
    char name[32];
    // Zero-padded to three digits: sequence 7 calls UseThing007.
    std::snprintf(name, sizeof name, "UseThing%03d", sequence);
    const int32_t thread = scr_call_by_name(0, name, {party_->GetLeader(), id});
    ASSERT_NE(thread, 0) << name;
    scr_run_thread(thread);
    EXPECT_EQ(leader->m_hp, std::min(1 + r->HP, leader->m_maxHP));
    EXPECT_EQ(leader->m_status & static_cast<uint32_t>(r->Cure), 0u);
    EXPECT_EQ(party_->CountItem(id), held - 1);
    ++checked;
  }
  // Without this, a table with no usable item would pass by skipping the whole loop.
  EXPECT_GE(checked, 1);
  // The new party starts with herbs to use.
  EXPECT_GT(party_->CountItem(MakeItemId(ITEM_KIND_ITEM, 1)), 0);
}

TEST_F(SampleItems, TheCarriedWeaponAndArmourFitTheLeader) {
  CCharacter* leader = party_->GetCharacter(party_->GetLeader());
  ASSERT_NE(leader, nullptr);
  int32_t weapons = 0, armour = 0;
  for (int32_t i = 0; i < party_->GetItemCount(); ++i) {
    const int32_t id = party_->GetItemIdAt(i);
    if (ItemKind(id) != ITEM_KIND_WEAPON && ItemKind(id) != ITEM_KIND_THING) continue;
    EXPECT_TRUE(leader->CanEquip(id)) << id;
    EXPECT_NE(GetItemSlotMask(id) & 0x3F, 0) << id;  // a slot the item screen can fill
    // The conditional yields the counter itself, not a copy, so the increment lands in weapons or
    // armour.
    ++(ItemKind(id) == ITEM_KIND_WEAPON ? weapons : armour);
  }
  EXPECT_GE(weapons, 1);
  EXPECT_GE(armour, 1);
}

}  // namespace
