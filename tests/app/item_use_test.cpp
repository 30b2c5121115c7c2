// The item screen's use of an item running the game's own party commands:
// the herb's script heals the member shown and uses the herb up.
#include <gtest/gtest.h>

#include "app/script_system.h"
#include "engine/script/script_module.h"
#include "engine/script/script_native.h"
#include "engine/script/script_sched.h"
#include "tests/engine/script/script_test_util.h"
#include "tests/ui/item_screen_fixture.h"

namespace {

using namespace ui_input;

class ItemScripts : public ItemScreenFixture {
 protected:
  void SetUp() override {
    ItemScreenFixture::SetUp();
    ui_set_services(nullptr);  // the game's own: the use script runs in the machine
    script_test::files().clear();
    script_test::open_files().clear();
    scr_init();
    scr_set_open_hook(script_test::mem_open);
    scr_set_read_hook(script_test::mem_read);
    scr_set_seek_hook(script_test::mem_seek);
    scr_set_close_hook(script_test::mem_close);
    RegisterPartyCommands();
    // The herb heals the member it is used on by its 50 HP and is used up.
    script_test::files()["use.so"] = script_test::assemble(
        ".func UseThing001 2\n ldl -3\n push 50\n native 45, 2, int\n pop\n ldl -2\n native 50, 1, none\n"
        " ret 2\n");
    ASSERT_GE(scr_load_module("use.so"), 0);
  }
  void TearDown() override {
    scr_shutdown();
    scr_reset_file_hooks();
    for (int32_t id : {32, 33, 38, 39, 44, 45, 46, 47, 48, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 69, 72, 73, 80, 81,
                       82, 87})
      scr_register_native(id, nullptr);
    ItemScreenFixture::TearDown();
  }
};

TEST_F(ItemScripts, AHealingItemHealsTheShownMemberByItsAmountAndIsUsedUp) {
  for (int i = 0; i < 3; ++i) party_->AddItem(kHerb);
  CItemScreen* screen = Open();
  ClickItem(screen, kItems, kHerb);
  EXPECT_EQ(leader_->m_hp, 80);
  EXPECT_EQ(party_->CountItem(kHerb), 2);
  // Dropped on the panel's use area it does the same.
  Drop(kHerb, kUseX, kUseY);
  EXPECT_EQ(leader_->m_hp, 100);
  EXPECT_EQ(party_->CountItem(kHerb), 1);
  EXPECT_EQ(Rows(screen), std::vector<int32_t>{kHerb});
}

}  // namespace
