// The shop visit as the map game drives it: a store opened by a script, the
// screen its type opens, the fee of a paid service and the end of the visit
// that lets the waiting script go on.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/shop_visit.h"
#include "engine/script/script_sched.h"
#include "game/items.h"
#include "game/player_data.h"
#include "game/process_manager.h"
#include "game/roles.h"
#include "game/stage.h"
#include "game/tables_items.h"
#include "tests/app/game_play_fixture.h"
#include "tests/app/sample_game_fixture.h"
#include "tests/app/script_commands_fixture.h"
#include "ui/magic_shop_screen.h"
#include "ui/message_table.h"
#include "ui/quantity_chooser.h"
#include "ui/shop_screen.h"

namespace {

// Stores 1-3 the three shops (1 with a keeper who greets, 2 with a keeper
// who has nothing to say, 3 with no keeper at all), 4 the magic shop, 5 an
// inn whose 17th goods entry holds its fee of 50, 6 a store of no known type.
const char* kTables =
    "[STORE]\r\nSequence = 1\r\nBoss = 7\r\nType = 1\r\nTOTALITEM = 2\r\nITEM = 3 1\r\nITEM = 3 2\r\n"
    "[STORE]\r\nSequence = 2\r\nBoss = 8\r\nType = 2\r\nTOTALITEM = 1\r\nITEM = 1 1\r\n"
    "[STORE]\r\nSequence = 3\r\nBoss = 99\r\nType = 3\r\nTOTALITEM = 1\r\nITEM = 2 1\r\n"
    "[STORE]\r\nSequence = 4\r\nBoss = 7\r\nType = 4\r\n"
    "[STORE]\r\nSequence = 6\r\nBoss = 7\r\nType = 9\r\n"
    "[ROLE]\r\nSequence = 7\r\nName = Keeper\r\nMessage = 500\r\n"
    "[ROLE]\r\nSequence = 8\r\nName = Mute\r\nMessage = 501\r\n"
    "[MSG]\r\nSequence = 500\r\nMsg = Welcome\r\n";

std::string Inn() {
  std::string s = "[STORE]\r\nSequence = 5\r\nBoss = 7\r\nType = 5\r\nTOTALITEM = 17\r\n";
  for (int i = 0; i < 16; ++i) s += "ITEM = 0 0\r\n";
  return s + "ITEM = 2 50\r\n";  // the kind is not part of the fee
}

class ShopVisit : public GamePlayFixture {
 protected:
  void SetUp() override {
    GamePlayFixture::SetUp();
    dir_.write("setting/shop.ini", std::string(kTables) + Inn());
    ASSERT_TRUE(stores_.Load("setting\\shop.ini"));
    ASSERT_TRUE(roles_.Load("setting\\shop.ini"));
    ASSERT_TRUE(messages_.Load("setting\\shop.ini"));
    g_storeTable = &stores_;
    g_roleTable = &roles_;
    g_messageTable = &messages_;
    party_ = std::make_unique<CPlayerData>("missing.ini");
    g_playerData = party_.get();
    g_engineError = EngineError{};
    WriteModule("shop.so",
                ".func Visit 1\n ldl -2\n native 28, 1, none\n push 9\n native 900, 1, none\n ret 1\n"
                ".func Leave 0\n native 29, 0, none\n ret 0\n");
    ASSERT_GE(scr_load_module("shop.so"), 0);
    EnterPlay();
  }
  void TearDown() override {
    CloseAllWindows();
    UpdateAllWindows();
    play_.reset();
    g_playerData = nullptr;
    party_.reset();
    g_storeTable = nullptr;
    g_roleTable = nullptr;
    g_messageTable = nullptr;
    GamePlayFixture::TearDown();
  }
  CShopVisit* Visit() { return play_->GetShopVisit(); }
  // A script opens the store and notes 9 once it goes on.
  void ScriptOpens(int32_t store) {
    const int32_t t = scr_call_by_name(0, "Visit", {store});
    ASSERT_GT(t, 0);
    scr_run_thread(t);
  }
  bool ScriptWentOn() const { return !StageNotes().empty() && StageNotes().back().value == 9; }

  CStoreTable stores_;
  CRoleTable roles_;
  CMessageTable messages_;
  std::unique_ptr<CPlayerData> party_;
};

TEST_F(ShopVisit, EachStoreTypeOpensItsScreen) {
  struct Case {
    int32_t store;
    bool shop, magicShop;
    const char* keeperText;
  } cases[] = {
      {1, true, false, "Welcome"}, {2, true, false, ""}, {3, true, false, ""},
      {4, false, true, nullptr},   {6, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    play_->OpenStore(c.store);
    EXPECT_TRUE(Visit()->IsActive());
    EXPECT_EQ(Visit()->GetType(), stores_.Find(c.store)->Type);
    EXPECT_EQ(Visit()->GetKeeper(), stores_.Find(c.store)->Boss);
    auto* shop = dynamic_cast<CShopScreen*>(GetFocusWindow());
    EXPECT_EQ(shop != nullptr, c.shop);
    EXPECT_EQ(dynamic_cast<CMagicShopScreen*>(GetFocusWindow()) != nullptr, c.magicShop);
    EXPECT_EQ(play_->IsShopOpen(), c.shop || c.magicShop);
    if (shop) {
      EXPECT_STREQ(shop->GetKeeperText(), c.keeperText);
      EXPECT_EQ(shop->GetStoreType(), c.store);
      EXPECT_EQ(shop->GetList()->GetCount(), stores_.Find(c.store)->TOTALITEM);
    }
    EXPECT_EQ(Visit()->GetFee(), 0);
    // The visit lasts while the screen does and ends with it.
    Updates(3);
    EXPECT_EQ(Visit()->IsActive(), c.shop || c.magicShop);
    CloseAllWindows();
    Updates(2);
    EXPECT_FALSE(play_->IsShopOpen());
    EXPECT_FALSE(Visit()->IsActive());
    EXPECT_EQ(Visit()->GetType(), 0);
  }
}

TEST_F(ShopVisit, TheOpeningScriptWaitsUntilTheScreenHasGone) {
  party_->SetGold(0);
  ScriptOpens(1);
  auto* shop = dynamic_cast<CShopScreen*>(GetFocusWindow());
  ASSERT_NE(shop, nullptr);
  Updates(30);
  EXPECT_FALSE(ScriptWentOn());
  // A shop's fee is 0: paying always succeeds and takes nothing.
  EXPECT_EQ(CallInt(42), 1);
  EXPECT_EQ(party_->GetGold(), 0);

  shop->Cancel();  // as the cancel key does: the screen slides shut
  for (int i = 0; i < 200 && !ScriptWentOn(); ++i) play_->Update();
  EXPECT_TRUE(ScriptWentOn());
  EXPECT_FALSE(play_->IsShopOpen());
  EXPECT_EQ(GetFocusWindow(), nullptr);
  EXPECT_FALSE(Visit()->IsActive());
}

TEST_F(ShopVisit, AnInnTalksTakesItsFeeAndLastsUntilEndStore) {
  ScriptOpens(5);
  EXPECT_EQ(dynamic_cast<CShopScreen*>(GetFocusWindow()), nullptr);
  EXPECT_FALSE(play_->IsShopOpen());
  EXPECT_EQ(GetGameDialogueRole(), 7);
  EXPECT_EQ(Visit()->GetFee(), 50);

  struct Pay {
    int32_t gold, paid, left;
  } pays[] = {{49, 0, 49}, {50, 1, 0}, {80, 1, 30}};
  for (const Pay& p : pays) {
    party_->SetGold(p.gold);
    EXPECT_EQ(CallInt(42), p.paid) << p.gold;
    EXPECT_EQ(party_->GetGold(), p.left) << p.gold;
  }

  // The dialogue closing does not end the visit: only EndStore does, here
  // from another script thread.
  play_->GetDialogueWindow()->Close();
  Updates(60);
  EXPECT_TRUE(Visit()->IsActive());
  EXPECT_FALSE(ScriptWentOn());
  const int32_t leave = scr_call_by_name(0, "Leave");
  ASSERT_GT(leave, 0);
  scr_run_thread(leave);
  EXPECT_FALSE(Visit()->IsActive());
  EXPECT_EQ(Visit()->GetFee(), 0);
  party_->SetGold(10);
  EXPECT_EQ(CallInt(42), 1);
  EXPECT_EQ(party_->GetGold(), 10);
  Updates(1);
  EXPECT_TRUE(ScriptWentOn());
}

TEST_F(ShopVisit, AMissingStoreOpensNothingAndTheScriptGoesOn) {
  ScriptOpens(77);
  EXPECT_FALSE(Visit()->IsActive());
  EXPECT_EQ(GetFocusWindow(), nullptr);
  EXPECT_FALSE(play_->IsShopOpen());
  Updates(1);
  EXPECT_TRUE(ScriptWentOn());
  Visit()->Start(nullptr);
  EXPECT_FALSE(Visit()->IsActive());
}

TEST_F(ShopVisit, ANewStoreReplacesTheVisitAndAReloadedTableIsLookedUpAgain) {
  play_->OpenStore(5);
  play_->OpenStore(4);  // the inn is replaced without being ended
  EXPECT_EQ(Visit()->GetStore(), 4);
  EXPECT_TRUE(play_->IsShopOpen());
  CloseAllWindows();
  Updates(2);
  EXPECT_FALSE(Visit()->IsActive());

  play_->OpenStore(5);
  dir_.write("setting/shop.ini", std::string(kTables));
  ASSERT_TRUE(stores_.Load("setting\\shop.ini"));  // the inn is gone
  EXPECT_TRUE(Visit()->IsActive());
  EXPECT_EQ(Visit()->GetFee(), 0);
}

// The sample village's shopkeeper: her line, then her shop, where the
// party buys two herbs and leaves.
using SampleShop = SampleGameFixture;

TEST_F(SampleShop, TheShopkeeperOpensHerShopAndThePartyBuys) {
  GetProcessManager()->Switch();
  ASSERT_NE(g_gamePlayProcess, nullptr);
  CPlayerData* party = GetParty();
  ASSERT_NE(party, nullptr);
  constexpr int32_t kHerb = 3 << 16 | 1;
  const int32_t gold = party->GetGold();
  const int32_t herbs = party->CountItem(kHerb);

  const int32_t t = scr_call_by_name(0, "object003Talk");
  ASSERT_GT(t, 0);
  scr_run_thread(t);
  ASSERT_NE(GetGameDialogue(), nullptr);
  EXPECT_TRUE(GetGameDialogue()->IsOpen());
  GetGameDialogue()->Close();
  CShopScreen* shop = nullptr;
  for (int i = 0; i < 300 && !shop; ++i) {
    g_gamePlayProcess->Update();
    shop = dynamic_cast<CShopScreen*>(GetFocusWindow());
  }
  ASSERT_NE(shop, nullptr);
  EXPECT_TRUE(g_gamePlayProcess->IsShopOpen());
  EXPECT_EQ(shop->GetStoreType(), 1);
  EXPECT_NE(FindRole(3)->face, nullptr);  // the keeper shows her face
  // The list's bar stands upright beside it.
  ASSERT_NE(shop->GetScrollBar(), nullptr);
  EXPECT_EQ(shop->GetScrollBar()->GetOrientation(), SB_VERTICAL);
  // The list starts on its first row, whose note has taken the keeper's
  // place by the time the screen has been updated once.
  ASSERT_EQ(shop->GetList()->GetCount(), 2);
  ASSERT_NE(GetItemNote(kHerb), nullptr);
  EXPECT_STREQ(shop->GetKeeperText(), GetItemNote(kHerb));

  shop->GetList()->SetSelection(0);
  shop->GetList()->Fire(0);
  auto* chooser = dynamic_cast<CQuantityDialog*>(GetFocusWindow());
  ASSERT_NE(chooser, nullptr);
  chooser->OnCommand(1701);
  EXPECT_EQ(chooser->GetQuantity(), 2);
  chooser->OnCommand(1704);
  EXPECT_EQ(party->CountItem(kHerb), herbs + 2);
  EXPECT_EQ(party->GetGold(), gold - 2 * GetItemBuyPrice(kHerb));
  EXPECT_GT(GetItemBuyPrice(kHerb), 0);

  // Fully open, the shop covers the map's background; shut, it gives it back.
  for (int i = 0; i < 60; ++i) g_gamePlayProcess->Update();
  EXPECT_EQ(GetFocusWindow(), shop);
  EXPECT_EQ(GetCurrentMap()->m_backgroundHidden, 1);
  shop->Cancel();
  for (int i = 0; i < 300 && g_gamePlayProcess->IsShopOpen(); ++i) g_gamePlayProcess->Update();
  EXPECT_FALSE(g_gamePlayProcess->IsShopOpen());
  EXPECT_EQ(GetCurrentMap()->m_backgroundHidden, 0);
  g_gamePlayProcess->Update();
  EXPECT_FALSE(g_gamePlayProcess->GetShopVisit()->IsActive());
  EXPECT_FALSE(scr_thread_exists(t));
}

}  // namespace
