// The shop screen, the quantity chooser and the magic shop over the party's
// own data tables.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "game/character.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "game/font_manager.h"
#include "tests/game/party_fixture.h"
#include "tests/ui/menu_test_util.h"
#include "tests/ui/screen_text.h"
#include "ui/magic_shop_screen.h"
#include "ui/quantity_chooser.h"
#include "ui/shop_screen.h"

namespace {
// The item kind sits above the low 16 bits of an id, which is how the sell list test reads it
// back.
constexpr int32_t kPotion = MakeItemId(ITEM_KIND_ITEM, 4);
constexpr int32_t kCheapest = MakeItemId(ITEM_KIND_THING, 213);
constexpr int32_t kCheap = MakeItemId(ITEM_KIND_THING, 194);
constexpr int32_t kClub = MakeItemId(ITEM_KIND_WEAPON, 3);
constexpr int32_t kFiller = 100;  // items 100 on, to fill the inventory

// Adds shop goods to the party tables and puts a fresh CPlayerData behind g_playerData, from which
// the screens take gold, items and members.
class Shop : public PartyFixture {
 protected:
  void SetUp() override {
    PartyFixture::SetUp();
    std::vector<std::string> lines = TableLines();
    for (const char* l : {"[ITEM]", "Sequence = 4", "Name = Potion", "Buy = 155", "Sell = 40", "[THING]",
                          "Sequence = 213", "Name = Seal", "Pos = 0x20", "[THING]", "Sequence = 194", "Name = Ring",
                          "Pos = 0x20", "[WEAPON]", "Sequence = 3", "Name = Club", "Job = 0x3F", "Buy = 20",
                          "Sell = 7", "Attack = 3"})
      lines.push_back(l);
    // Fillers numbered 100 to 611, so that a test can go on adding a different item until the
    // inventory is full.
    for (int32_t i = 0; i < 512; ++i) {
      lines.push_back("[ITEM]");
      lines.push_back("Sequence = " + std::to_string(kFiller + i));
      lines.push_back("Name = F");
      lines.push_back("Sell = 1");
    }
    // One file serves all three tables; each takes the sections of its own kind.
    write("t.ini", lines);
    ASSERT_TRUE(items_.Load("t.ini"));
    ASSERT_TRUE(things_.Load("t.ini"));
    ASSERT_TRUE(weapons_.Load("t.ini"));
    party_ = std::make_unique<CPlayerData>("missing.ini");
    // Cleared once the player data exists, so no error recorded while making it carries into a
    // test.
    g_engineError = EngineError{};
    g_playerData = party_.get();
    // The 3 is the number of goods that follow. Their order is the order of the buy list, so row 0
    // is the potion and row 1 the sword.
    store_ = StoreRecord{1, 0, 1, 3, {kPotion, kSword, kHerb}};
  }
  void TearDown() override {
    // The windows go while the party still exists. The global pointer is cleared before party_ is
    // freed, so that it never points at freed data.
    CloseAllWindows();
    UpdateAllWindows();
    g_playerData = nullptr;
    party_.reset();
    PartyFixture::TearDown();
  }
  CShopScreen* OpenShop() {
    auto* shop = new CShopScreen;
    // The store is handed over before Open, so the goods are known when the screen opens.
    shop->SetStore(&store_);
    shop->Open(nullptr, 11, 1);
    return shop;
  }
  // The chooser the list opens for its selected row, set to quantity q.
  CQuantityDialog* Choose(CShopScreen* shop, int32_t row, int32_t q) {
    shop->GetList()->SetSelection(row);
    shop->GetList()->Fire(0);
    auto* dialog = new CQuantityDialog;
    dialog->CreateFromTemplate(shop, 17);
    const int32_t item = static_cast<int32_t>(shop->GetList()->GetItem(row));
    const int32_t value = static_cast<int32_t>(shop->GetList()->GetValue(row));
    // When buying, the limit is the room left below 99 of one item; when selling, it is the number
    // held.
    const int32_t held = shop->GetMode() == SHOP_BUY ? 99 - party_->CountItem(item) : party_->CountItem(item);
    dialog->Setup(shop->GetMode(), item, value, held);
    // The chooser starts at 1 and command 1701 adds one, so q - 1 presses are sent. The result can
    // be lower than q when the maximum stops it.
    for (int32_t i = 1; i < q; ++i) dialog->OnCommand(1701);
    return dialog;
  }
  std::unique_ptr<CPlayerData> party_;
  StoreRecord store_{};
};

TEST_F(Shop, PricePercentFollowsTheCarriedCharms) {
  // The potion costs 155. With kCheap the price is 80 percent, 155 * 80 / 100 = 124, and with
  // kCheapest it is 102, which fits 66 percent (102.3) in whole gold.
  struct Case {
    int32_t carried;
    int32_t price;
  } cases[] = {{0, 155}, {kCheap, 124}, {kCheapest, 102}};
  for (const Case& c : cases) {
    // Both charms are taken out before each case, so the price depends on that case's charm alone.
    party_->RemoveAllOfItem(kCheap);
    party_->RemoveAllOfItem(kCheapest);
    if (c.carried) party_->AddItem(c.carried);
    CShopScreen shop;
    EXPECT_EQ(shop.GetPrice(kPotion, SHOP_BUY), c.price) << c.carried;
    // The charms act on buying only; the sell price stays at 40 in each case.
    EXPECT_EQ(shop.GetPrice(kPotion, SHOP_SELL), 40);
  }
  // The percent is fixed once the screen is made.
  CShopScreen shop;
  party_->AddItem(kCheap);
  // The loop's last case left kCheapest in the inventory, so this screen was made with the 102
  // price.
  EXPECT_EQ(shop.GetPrice(kPotion, SHOP_BUY), 102);
}

TEST_F(Shop, BuyingThreeKeepsGoldAndInventoryInStep) {
  CShopScreen* shop = OpenShop();
  ASSERT_EQ(shop->GetList()->GetCount(), 3);

  party_->SetGold(1000);
  CQuantityDialog* d = Choose(shop, 0, 3);
  EXPECT_EQ(d->GetQuantity(), 3);
  d->OnCommand(1704);
  EXPECT_EQ(party_->CountItem(kPotion), 3);
  EXPECT_EQ(party_->GetGold(), 1000 - 3 * 155);
  // Lets the closed chooser go before the next one is made.
  UpdateAllWindows();

  // Too little gold: the chooser stays and nothing changes.
  party_->SetGold(300);
  // 300 gold would pay for one potion but not for three (465). The order is refused whole, not cut
  // down to what the gold allows.
  d = Choose(shop, 0, 3);
  d->OnCommand(1704);
  EXPECT_FALSE(d->IsClosed());
  EXPECT_EQ(party_->CountItem(kPotion), 3);
  EXPECT_EQ(party_->GetGold(), 300);
  d->OnCommand(1705);
  UpdateAllWindows();

  // A full inventory takes nothing, and nothing is paid.
  for (int32_t i = 0; party_->GetItemCount() < kInventorySize; ++i) party_->AddItem(MakeItemId(ITEM_KIND_ITEM, kFiller + i));
  party_->SetGold(1000);
  // Buy is called directly, without a chooser, so this shows that the screen itself refuses the
  // sale and leaves the gold alone.
  shop->Buy(kHerb, 3);
  EXPECT_EQ(party_->CountItem(kHerb), 0);
  EXPECT_EQ(party_->GetGold(), 1000);
}

// The console can reload the store table under an open shop: the screen's
// goods must not follow the old record's memory.
TEST_F(Shop, GoodsOutliveTheStoreRecord) {
  // A heap copy, so that the reset below really frees the memory SetStore was given.
  auto record = std::make_unique<StoreRecord>(store_);
  auto* shop = new CShopScreen;
  shop->SetStore(record.get());
  shop->Open(nullptr, 11, 1);
  record.reset();
  // Going to selling and back makes the screen list its goods again after the record is gone,
  // which works only from data it kept itself.
  shop->SetMode(SHOP_SELL);
  shop->SetMode(SHOP_BUY);
  ASSERT_EQ(shop->GetList()->GetCount(), 3);
  EXPECT_EQ(static_cast<int32_t>(shop->GetList()->GetItem(1)), kSword);
  EXPECT_EQ(shop->GetStoreType(), 1);
}

TEST_F(Shop, ChooserBoundsAndBar) {
  CShopScreen* shop = OpenShop();
  for (int32_t i = 0; i < 97; ++i) party_->AddItem(kPotion);
  party_->SetGold(100000);
  CQuantityDialog* d = Choose(shop, 0, 3);
  // With 97 potions held there is room for 99 - 97 = 2, so the request for 3 stops at 2 and one
  // more press changes nothing.
  EXPECT_EQ(d->GetMaximum(), 2);
  EXPECT_EQ(d->GetQuantity(), 2);
  d->OnCommand(1701);
  EXPECT_EQ(d->GetQuantity(), 2);
  d->OnCommand(1702);
  // The first press goes from 2 to 1; the second must not go below 1.
  d->OnCommand(1702);
  EXPECT_EQ(d->GetQuantity(), 1);
  d->Setup(SHOP_BUY, kPotion, 0, 40);
  if (CScrollBarWidget* bar = d->GetScrollBar()) {
    // With a maximum of 40 the total is 40 + 25 - 1 = 64. The last position is then 64 - 25 = 39,
    // giving 40 positions from 0, one for each quantity.
    EXPECT_EQ(bar->GetTotal(), 64);
    EXPECT_EQ(bar->GetPage(), 25);
  }
  // A price of 0 cannot be bought.
  d->Setup(SHOP_BUY, kMail, 0, 5);
  d->OnCommand(1704);
  EXPECT_FALSE(d->IsClosed());
  EXPECT_EQ(party_->CountItem(kMail), 0);
}

TEST_F(Shop, SellListOrderAndSellingTheLastRow) {
  party_->AddItem(kPotion);
  party_->AddItem(kMail);  // sell price 0: not listed
  party_->AddItem(kFireBall);
  party_->AddItem(kTome);
  party_->AddItem(MakeItemId(ITEM_KIND_WEAPON, 3));
  CShopScreen* shop = OpenShop();
  shop->OnCommand(1111);
  CShopList* list = shop->GetList();
  ASSERT_EQ(list->GetCount(), 4);
  // The two ordinary goods may come in either order, so only their kind is checked. The book and
  // then the ball must follow them.
  for (int32_t i = 0; i < 2; ++i) EXPECT_LT(static_cast<int32_t>(list->GetItem(i)) >> 16, ITEM_KIND_MAGIC_BALL);
  EXPECT_EQ(static_cast<int32_t>(list->GetItem(2)), kTome);
  EXPECT_EQ(static_cast<int32_t>(list->GetItem(3)), kFireBall);

  // Starting from 0, the gold is exactly what the sales below bring in.
  party_->SetGold(0);
  // The potion is in one of the first two rows; this finds which.
  const int32_t row = static_cast<int32_t>(list->GetItem(0)) == kPotion ? 0 : 1;
  CQuantityDialog* d = Choose(shop, row, 1);
  d->OnCommand(1704);
  UpdateAllWindows();
  EXPECT_EQ(party_->CountItem(kPotion), 0);
  EXPECT_EQ(party_->GetGold(), 40);
  ASSERT_EQ(list->GetCount(), 3);
  // The next sale acts on the row now under the selection.
  const int32_t next = static_cast<int32_t>(list->GetItem(row));
  d = Choose(shop, row, 1);
  d->OnCommand(1704);
  UpdateAllWindows();
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(party_->GetGold(), 40 + GetItemSellPrice(next));

  // Selling what is no longer held pays nothing.
  shop->Sell(kPotion, 0, 2);
  EXPECT_EQ(party_->GetGold(), 40 + GetItemSellPrice(next));
}

TEST_F(Shop, ClosingEitherShopTellsWhoWaitsForIt) {
  int32_t closed = 0;
  auto* shop = new CShopScreen;
  // The callback runs from the destructor, even for a screen that was never opened. It holds
  // closed by reference, so the counter must outlive the screen.
  shop->SetOnClosed([&closed] { ++closed; });
  delete shop;
  EXPECT_EQ(closed, 1);
  auto* magic = new CMagicShopScreen;
  magic->SetOnClosed([&closed] { ++closed; });
  delete magic;
  EXPECT_EQ(closed, 2);
  // Nobody waiting: nobody to tell.
  delete new CShopScreen;
  delete new CMagicShopScreen;
  EXPECT_EQ(closed, 2);
}

TEST_F(Shop, KeeperTextKeepsOnlyWhatFits) {
  CShopScreen shop;
  const std::string forty(40, 'a');
  shop.SetKeeperText(forty.c_str());
  EXPECT_EQ(std::string(shop.GetKeeperText()), forty);
  // Text that is too long is refused whole, not cut: the earlier forty characters stay. A null
  // pointer, by contrast, empties the text.
  shop.SetKeeperText(std::string(128, 'b').c_str());
  EXPECT_EQ(std::string(shop.GetKeeperText()), forty);
  shop.SetKeeperText(nullptr);
  EXPECT_STREQ(shop.GetKeeperText(), "");
}

TEST_F(Shop, EquippingATwoHandedWeaponReturnsTheShieldAndSellsTheOldWeapon) {
  CShopScreen* shop = OpenShop();
  CCharacter* member = party_->GetCharacter(shop->GetCurrentMember());
  ASSERT_NE(member, nullptr);
  // The club and the buckler go straight onto the member without being added to the inventory, so
  // the counts of 1 checked below are the pieces that equipping gave back.
  ASSERT_TRUE(member->Equip(EQUIP_WEAPON, kClub));
  ASSERT_TRUE(member->Equip(EQUIP_SHIELD, kBuckler));
  party_->SetGold(0);
  ASSERT_EQ(GetItemSellPrice(kClub), 7);
  party_->AddItem(kGreatsword);
  shop->SelectItem(kGreatsword);
  shop->EquipSelected();
  EXPECT_EQ(member->GetEquip(EQUIP_WEAPON), kGreatsword);
  EXPECT_EQ(member->GetEquip(EQUIP_SHIELD), 0);
  EXPECT_EQ(party_->CountItem(kBuckler), 1);
  EXPECT_EQ(party_->CountItem(kGreatsword), 0);
  EXPECT_EQ(party_->CountItem(kClub), 1);
  // Equipping only moves the old club to the inventory; selling it is a separate step that removes
  // it and pays its 7 gold.
  shop->SellOld(kClub);
  EXPECT_EQ(party_->CountItem(kClub), 0);
  EXPECT_EQ(party_->GetGold(), GetItemSellPrice(kClub));
  // Yes a second time pays nothing: the piece is gone.
  shop->SellOld(kClub);
  EXPECT_EQ(party_->GetGold(), GetItemSellPrice(kClub));
}

TEST_F(Shop, PagingNeedsASecondMember) {
  CShopScreen* shop = OpenShop();
  const int32_t first = shop->GetCurrentMember();
  // Command 1133 asks for the next member. With one member in the party there is nobody to turn
  // to, so the page stays.
  shop->OnCommand(1133);
  shop->Update();
  EXPECT_EQ(shop->GetCurrentMember(), first);
  // Joins whichever of members 0 and 1 is not already shown.
  ASSERT_TRUE(party_->Join(first == 0 ? 1 : 0));
  shop->OnCommand(1133);
  // The turn begins when the page is next drawn.
  for (int32_t i = 0; i < 60; ++i) {
    shop->Draw();
    shop->Update();
  }
  EXPECT_NE(shop->GetCurrentMember(), first);
}

// The party panel's held count, drawn on layout 11 as the player sees it.
class ShopPanel : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    MakeShapes({{"dot", 1, 1}});
    copy_font_zero_to_slot_four();
    g_fontManager = &fonts_;
    g_screenWidth = 640;
    g_screenHeight = 480;
    // Builds a control whose flag makes the form skip it, leaving the screen to draw it.
    auto own = [](int id, int x1, int y1, int x2, int y2) {
      settingmake::Control c = item_control(id, x1, y1, x2, y2);
      c.flags = "0x80000000";
      return c;
    };
    settingmake::ControlIni ini;
    ini.menus.push_back(menu_template(11, {0, 0, 640, 480}, "",
                                      {own(1109, kHeldX, kHeldY, 620, 470), own(1130, 604, 120, 616, 302),
                                       own(1131, 20, 120, 600, 302)}));
    LoadControls(ini);
    // One file again feeds four tables. String 220 is the unit shown after the count, so a count
    // of 3 ends in "3pcs".
    dir_.write("t.ini", crlf({"[MAGICBALL]", "Sequence = 1", "Name = Fire", "Sell = 10", "[MAGICBALL]",
                              "Sequence = 2", "Name = Water", "Sell = 10", "[MAGICBOOK]", "Sequence = 1",
                              "Name = Tome", "Sell = 10", "Write = 3", "[ITEM]", "Sequence = 1", "Name = Herb",
                              "Sell = 5", "[MISC]", "Max = 256", "String = 220 pcs"}));
    ASSERT_TRUE(balls_.Load("t.ini"));
    ASSERT_TRUE(books_.Load("t.ini"));
    ASSERT_TRUE(items_.Load("t.ini"));
    ASSERT_TRUE(strings_.Load("t.ini", nullptr));
    g_magicBallTable = &balls_;
    g_magicBookTable = &books_;
    g_itemTable = &items_;
    g_stringTable = &strings_;
    party_ = std::make_unique<CPlayerData>("missing.ini");
    g_playerData = party_.get();
  }
  void TearDown() override {
    CloseAllWindows();
    UpdateAllWindows();
    g_playerData = nullptr;
    party_.reset();
    g_magicBallTable = nullptr;
    g_magicBookTable = nullptr;
    g_itemTable = nullptr;
    g_stringTable = nullptr;
    g_fontManager = nullptr;
    g_screenWidth = g_screenHeight = 0;
    UiFixture::TearDown();
  }
  // The count the panel shows with the sell list's row selected.
  std::string HeldWith(CShopScreen* shop, int32_t row) {
    shop->GetList()->SetSelection(row);
    ui_step(ui_input::At(0, 0));
    ui_draw();
    // Reading starts at x = 400 + 142 = 542 and text_at turns each empty 8-pixel column into a
    // space. The five leading spaces the test expects therefore put the digit at 542 + 5 * 8 =
    // 582.
    return text_at(kHeldY + 20, 0xFFFF, kHeldX + 142);
  }
  // The corner of control 1109 in the layout above. The text is read relative to it, so the two
  // move together.
  static constexpr int32_t kHeldX = 400, kHeldY = 410;
  CFontManager fonts_;
  CMagicBallTable balls_;
  CMagicBookTable books_;
  CItemTable items_;
  CStringTable strings_;
  std::unique_ptr<CPlayerData> party_;
};

// Each book or ball is counted by its own id, as the list rows count it, not
// with every other spare one.
TEST_F(ShopPanel, HeldCountIsTheChosenItemsOwn) {
  // Two fire balls and one water ball, so a count taken over all balls would show 3 where 2 or 1
  // is right.
  for (int32_t id : {kFireBall, kFireBall, kWaterBall, kTome, kHerb, kHerb, kHerb}) party_->AddItem(id);
  auto* shop = new CShopScreen;
  StoreRecord store{1, 0, 1, 0, {}};
  shop->SetStore(&store);
  shop->Open(nullptr, 11, 1);
  shop->OnCommand(1111);
  // The screen slides open, and the panel is read only after that; the limit of 100 stops the wait
  // if it never opens.
  for (int i = 0; i < 100 && shop->GetState() != SLIDE_OPEN; ++i) ui_step(ui_input::At(0, 0));
  ASSERT_EQ(shop->GetState(), SLIDE_OPEN);
  CShopList* list = shop->GetList();
  // Three herbs share one row, but each ball has its own, so the two fire balls give two rows and
  // both must show 2.
  ASSERT_EQ(list->GetCount(), 5);  // the herb, the book, then the balls
  const std::map<int32_t, std::string> shown{
      {kHerb, "     3pcs"}, {kTome, "     1pcs"}, {kFireBall, "     2pcs"}, {kWaterBall, "     1pcs"}};
  for (int32_t row = 0; row < list->GetCount(); ++row) {
    const int32_t item = static_cast<int32_t>(list->GetItem(row));
    EXPECT_EQ(HeldWith(shop, row), shown.at(item)) << "row " << row << " item " << std::hex << item;
  }
}

// Adds nothing to Shop; it only groups the magic shop tests under their own name.
class MagicShop : public Shop {};

TEST_F(MagicShop, SlotsComposeALearnableMixedMagic) {
  for (int32_t m : {1, 2, 3, 4}) party_->SetMagicLearned(m);
  auto* screen = new CMagicShopScreen;
  screen->Open(nullptr, 12, 1);
  // Learned plain magics grouped by element: Fire header, Flame, Blaze, a
  // blank row, the Water header, Drop.
  CMagicShopList* list = screen->GetList();
  ASSERT_EQ(list->GetCount(), 6);
  // Header rows have value 0; on the other rows the value is the magic's number. Magic 4 is
  // learned too, but as a mixed magic it gets no row.
  EXPECT_EQ(list->GetValue(0), 0u);
  EXPECT_EQ(list->GetValue(1), 1u);
  EXPECT_EQ(list->GetValue(2), 2u);
  EXPECT_STREQ(list->GetString(3), "");
  EXPECT_EQ(list->GetValue(5), 3u);

  screen->ToggleMagic(1);
  EXPECT_EQ(screen->GetFlashSlot(), 0);
  EXPECT_EQ(screen->GetResult(), 0);
  screen->ToggleMagic(2);  // same element: replaces Flame in slot 0
  EXPECT_EQ(screen->GetSlot(0), 2);
  EXPECT_EQ(screen->CountSlots(), 1);
  // Puts magic 1 back in slot 0, since the mix needs 1 and 3 together: with both in the slots the
  // result is 4, with either missing it is 0.
  screen->ToggleMagic(1);
  screen->ToggleMagic(3);
  EXPECT_EQ(screen->GetSlot(1), 3);
  EXPECT_EQ(screen->GetResult(), 4);
  screen->ToggleMagic(3);  // taken out again
  EXPECT_EQ(screen->GetResult(), 0);
  screen->ToggleMagic(3);
  EXPECT_EQ(screen->GetResult(), 4);

  party_->SetGold(500);
  // Magic 4 was already learned at the start of the test, so this command takes no gold and leaves
  // both slots filled.
  screen->OnCommand(1217);
  EXPECT_TRUE(party_->IsMagicLearned(4) != 0);
  EXPECT_EQ(party_->GetGold(), 500);
  EXPECT_EQ(screen->CountSlots(), 2);
  // Learned, the mixed magic casts for a member whose balls hold its parts.
  CCharacter* member = party_->GetCharacter(party_->GetLeader());
  ASSERT_NE(member, nullptr);
  {
    for (int32_t id : {kFireBall, kWaterBall}) {
      auto* ball = new CMagicBall(id);
      ball->GainExp(0);
      member->AddMagicBall(ball);
    }
    EXPECT_TRUE(member->CanCastMagic(4));
  }
  // This command empties the slots, and with them the result.
  screen->OnCommand(1219);
  EXPECT_EQ(screen->CountSlots(), 0);
  EXPECT_EQ(screen->GetResult(), 0);
}

TEST_F(MagicShop, FlashRisesThenFades) {
  CMagicShopScreen screen;
  party_->SetMagicLearned(1);
  // Adding a magic starts the flash in state 1, rising; at its top it changes to state 2, fading.
  screen.AddMagic(1);
  int32_t updates = 0;
  while (screen.GetFlashState() == 1 && updates < 100) {
    screen.Update();
    ++updates;
  }
  EXPECT_EQ(updates, 8);
  EXPECT_EQ(screen.GetFlashLevel(), 64);
  // The count runs on from the first loop, so the total is 8 updates up and 32 down, a fade four
  // times as long as the rise. The limits only stop a flash that never ends.
  while (screen.GetFlashState() == 2 && updates < 200) {
    screen.Update();
    ++updates;
  }
  EXPECT_EQ(updates, 8 + 32);
}
}  // namespace
