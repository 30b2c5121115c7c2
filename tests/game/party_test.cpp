// The party: inventory, sorting, slots and joining, magic, treasure, the
// player settings file and the party block of a save.
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/error.h"
#include "engine/timing/random.h"
#include "game/character.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "game/save_file.h"
#include "tests/game/party_fixture.h"
#include "tests/game/status_capture.h"

namespace {

class Party : public PartyFixture {
 protected:
  // A party of a new game, without a settings file.
  std::unique_ptr<CPlayerData> NewParty() {
    // The file does not exist, so the constructor records an open error. It is wiped on the next
    // line, so that a test checking the error state sees only its own errors.
    auto p = std::make_unique<CPlayerData>("missing.ini");
    g_engineError = EngineError{};
    return p;
  }
  // EXPECT is used because an ASSERT cannot return from a function that has a result. Finish comes
  // before the bytes are handed back, and a failure in either step fails the test.
  static std::vector<uint8_t> SaveOf(CPlayerData& p) {
    std::vector<uint8_t> out;
    CSaveFile f;
    f.CreateInMemory(&out);
    EXPECT_TRUE(p.Save(f));
    EXPECT_TRUE(f.Finish());
    return out;
  }
  // False if the block is refused or if Finish fails after it; Finish is not reached once Load has
  // failed. The bytes must stay alive during the call.
  static bool LoadFrom(CPlayerData& p, const std::vector<uint8_t>& bytes) {
    CSaveFile f;
    f.OpenInMemory(bytes.data(), bytes.size());
    return p.Load(f) && f.Finish();
  }
  // Lists the kinds in inventory order without their counts. Books and balls never show up here,
  // since they are kept in lists of their own.
  static std::vector<int32_t> Ids(const CPlayerData& p) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < p.GetItemCount(); ++i) ids.push_back(p.GetItemIdAt(i));
    return ids;
  }
  const char* StatusText() const { return status_.Last(); }

  StatusCapture status_;
};

TEST_F(Party, ANewGameHasCharacterZeroAloneAndNothingElse) {
  auto p = NewParty();
  EXPECT_EQ(p->GetPartyMember(0), 0);
  // -1 marks an empty slot, because 0 is a real character.
  for (int s = 1; s < kPartySlots; ++s) EXPECT_EQ(p->GetPartyMember(s), -1);
  EXPECT_EQ(p->GetLeader(), 0);
  EXPECT_EQ(p->GetPartySize(), 1);
  EXPECT_EQ(p->GetItemCount(), 0);
  EXPECT_EQ(p->GetGold(), 0);
  for (int n = 0; n < kBattleFlagBits; ++n) EXPECT_FALSE(p->TestFlagBit(n));
  for (int m = 0; m < kMagicCount; ++m) EXPECT_EQ(p->IsMagicLearned(m), 0);
  // Characters are numbered 0 to 5; an index on either side gives null.
  EXPECT_EQ(p->GetCharacter(6), nullptr);
  EXPECT_EQ(p->GetCharacter(-1), nullptr);
  // Characters outside the party exist from the start, at level 1.
  EXPECT_EQ(p->GetCharacter(5)->m_level, 1);
}

TEST_F(Party, InventoryStacksRemovesInOrderAndFills) {
  auto p = NewParty();
  // One entry takes all the units, and adds beyond the stack limit are lost without opening a
  // second entry.
  for (int i = 0; i < 100; ++i) p->AddItem(kHerb);
  EXPECT_EQ(p->GetItemCount(), 1);
  EXPECT_EQ(p->CountItem(kHerb), kItemStackMax);

  auto q = NewParty();
  const int32_t five[] = {kHerb, kTonic, kElixir, kSword, kMail};
  for (int32_t id : five) q->AddItem(id);
  q->AddItem(kTonic);
  // The entry vanishes with its last unit and the later ones move up, keeping their order.
  q->RemoveItem(kElixir);  // the last unit of the third of five
  EXPECT_EQ(Ids(*q), (std::vector<int32_t>{kHerb, kTonic, kSword, kMail}));
  // Two were carried, so one remains and the entry stays in place.
  q->RemoveItem(kTonic);
  EXPECT_EQ(q->CountItem(kTonic), 1);
  // From here on nothing changes the list: id 0, an item not carried and an id without a record
  // are all ignored.
  q->RemoveItem(0);
  q->RemoveItem(kElixir);  // not carried
  q->AddItem(0);
  q->AddItem(MakeItemId(ITEM_KIND_ITEM, 77));  // no record
  EXPECT_EQ(q->GetItemCount(), 4);
  // Four entries use indices 0 to 3. Outside them the id and the count read as 0 and the name as
  // null.
  EXPECT_EQ(q->GetItemIdAt(4), 0);
  EXPECT_EQ(q->GetItemCountAt(-1), 0);
  EXPECT_STREQ(q->GetItemNameAt(0), "Herb");
  EXPECT_EQ(q->GetItemNameAt(9), nullptr);
}

TEST_F(Party, AFullInventoryTakesNoNewKindButStillStacks) {
  // 512 kinds need that many records: a table of its own.
  std::vector<std::string> lines;
  // One record more than there are entries, so the last add is refused for lack of room and not
  // for lack of a record.
  for (int s = 1; s <= kInventorySize + 1; ++s)
    lines.insert(lines.end(), {"[ITEM]", "Sequence = " + std::to_string(s), "Name = I"});
  write("many.ini", lines);
  CItemTable many;
  ASSERT_TRUE(many.Load("many.ini"));
  g_itemTable = &many;
  auto p = NewParty();
  for (int s = 1; s <= kInventorySize + 1; ++s) p->AddItem(MakeItemId(ITEM_KIND_ITEM, s));
  EXPECT_EQ(p->GetItemCount(), kInventorySize);
  EXPECT_EQ(p->CountItem(MakeItemId(ITEM_KIND_ITEM, kInventorySize + 1)), 0);
  // Kind 7 already has an entry, so a full list does not stop it from growing to 2.
  p->AddItem(MakeItemId(ITEM_KIND_ITEM, 7));
  EXPECT_EQ(p->CountItem(MakeItemId(ITEM_KIND_ITEM, 7)), 2);
  // The table is a local, so the global must not point to it once the test ends.
  g_itemTable = &items_;
}

TEST_F(Party, BooksAndBallsAreObjectsOfTheirOwn) {
  auto p = NewParty();
  p->AddItem(kTome);
  p->AddItem(kTome);
  p->AddItem(kFireBall);
  p->AddItem(MakeItemId(ITEM_KIND_MAGIC_BALL, 9));  // no record
  // Books and balls take no inventory entry, yet CountItem finds them by id in their own lists.
  EXPECT_EQ(p->GetItemCount(), 0);
  EXPECT_EQ(p->CountItem(kTome), 2);
  EXPECT_EQ(p->CountItem(kFireBall), 1);
  ASSERT_EQ(p->GetMagicBookCount(), 2);
  // Serials come from a running counter, so two books of the same kind can still be told apart.
  EXPECT_EQ(p->GetMagicBook(0)->GetSerial(), 1);
  EXPECT_EQ(p->GetMagicBook(1)->GetSerial(), 2);
  EXPECT_EQ(p->GetMagicBook(0)->GetSlotCount(), 3);
  // A new ball teaches the plain magics of its element and level.
  EXPECT_EQ(p->IsMagicLearned(1), 1);
  EXPECT_EQ(p->IsMagicLearned(2), 0);  // level 3
  EXPECT_EQ(p->IsMagicLearned(3), 0);  // another element
  EXPECT_EQ(p->IsMagicLearned(4), 0);  // mixed magics are not taught
  p->RemoveAllOfItem(kTome);
  EXPECT_EQ(p->CountItem(kTome), 2);  // RemoveItem takes only inventory entries
  CMagicBook* book = p->GetMagicBook(1);
  // Removing only unlinks the book: ownership passes to the caller, who deletes it below. The
  // second call finds no such pointer and answers false.
  EXPECT_TRUE(p->RemoveMagicBook(book));
  EXPECT_FALSE(p->RemoveMagicBook(book));
  delete book;
  // One ball is held, so index 1 is already past the end.
  EXPECT_FALSE(p->RemoveMagicBallAt(1));
  // Appended balls and books belong to the party from here on. The order is now Fire, Water, Fire,
  // which the sort has to bring together.
  p->AppendMagicBall(new CMagicBall(kWaterBall));
  p->AppendMagicBall(new CMagicBall(kFireBall));
  p->SortMagicBalls(2);
  EXPECT_EQ(p->GetMagicBall(0)->GetId(), kFireBall);
  EXPECT_EQ(p->GetMagicBall(1)->GetId(), kFireBall);
  EXPECT_EQ(p->GetMagicBall(2)->GetId(), kWaterBall);
  p->AppendMagicBook(new CMagicBook(9, kTome, 1));
  p->AppendMagicBook(new CMagicBook(5, kTome, 2));
  // The books are serial 1 with 3 slots, 9 with 1 and 5 with 2. The fewest slots come first, so 9
  // leads.
  p->SortMagicBooks(0);  // by slot count
  EXPECT_EQ(p->GetMagicBook(0)->GetSerial(), 9);
  p->SortMagicBooks(1);  // by serial
  EXPECT_EQ(p->GetMagicBook(0)->GetSerial(), 1);
  EXPECT_EQ(p->GetMagicBook(1)->GetSerial(), 5);
  EXPECT_EQ(p->GetMagicBook(2)->GetSerial(), 9);
}

TEST_F(Party, SortModes) {
  // Inventory order: Mail, Herb(18), Sword, Elixir(20), Tonic(19), Buckler.
  const int32_t order[] = {kMail, kHerb, kSword, kElixir, kTonic, kBuckler};
  struct Case {
    int32_t mode;
    std::vector<int32_t> expect;
  };
  // Mode 0 orders everything by id. The other listed modes bring the matching entries to the front
  // and leave the rest in their previous order. In mode 9 the tonic (Sort 10) passes the herb
  // (Sort 30), while the elixir with Sort 20 is not among the chosen and stays with the rest. An
  // unknown mode changes nothing.
  const Case cases[] = {
      {0, {kSword, kMail, kBuckler, kHerb, kTonic, kElixir}},
      {4, {kSword, kMail, kHerb, kElixir, kTonic, kBuckler}},
      {6, {kMail, kHerb, kSword, kElixir, kTonic, kBuckler}},   // icon 14
      {7, {kBuckler, kMail, kHerb, kSword, kElixir, kTonic}},   // icon 13
      {9, {kTonic, kHerb, kMail, kSword, kElixir, kBuckler}},   // by Sort value
      {16, {kSword, kElixir, kMail, kHerb, kTonic, kBuckler}},  // icons 20 and 1
      {3, {kMail, kHerb, kSword, kElixir, kTonic, kBuckler}},   // no such mode
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    // Each mode starts from a new party, so no case sees the order left by the one before.
    auto p = NewParty();
    for (int32_t id : order) p->AddItem(id);
    p->SortItems(k.mode);
    EXPECT_EQ(Ids(*p), k.expect);
  }
  auto p = NewParty();
  for (int32_t id : order) p->AddItem(id);
  // Now three swords and two herbs are carried, and one of each other kind. The largest count goes
  // first.
  p->AddItem(kSword);
  p->AddItem(kSword);
  p->AddItem(kHerb);
  p->SortItems(1);  // by count, ties in their previous order
  EXPECT_EQ(Ids(*p), (std::vector<int32_t>{kSword, kHerb, kMail, kElixir, kTonic, kBuckler}));
}

TEST_F(Party, TheRestKeepsItsOrderInALargeSort) {
  // Enough entries that an unstable sort would shuffle the rest.
  std::vector<std::string> lines;
  // Every third item gets icon 17 and the others icon 2, so the chosen entries lie scattered
  // through the list.
  for (int s = 1; s <= 200; ++s)
    lines.insert(lines.end(), {"[ITEM]", "Sequence = " + std::to_string(s), "Icon = " + std::to_string(s % 3 ? 2 : 17)});
  write("many.ini", lines);
  CItemTable many;
  ASSERT_TRUE(many.Load("many.ini"));
  g_itemTable = &many;
  auto p = NewParty();
  // Added from 200 down to 1, so the chosen third must be turned round into rising ids while the
  // rest must stay falling. The expected list is 3, 6 up to 198, then 200, 199, 197 down to 1.
  for (int s = 200; s >= 1; --s) p->AddItem(MakeItemId(ITEM_KIND_ITEM, s));
  p->SortItems(18);  // icon 17 first, by id
  std::vector<int32_t> expect;
  for (int s = 1; s <= 200; ++s)
    if (s % 3 == 0) expect.push_back(MakeItemId(ITEM_KIND_ITEM, s));
  for (int s = 200; s >= 1; --s)
    if (s % 3) expect.push_back(MakeItemId(ITEM_KIND_ITEM, s));
  EXPECT_EQ(Ids(*p), expect);
  g_itemTable = &items_;
}

TEST_F(Party, JoinAndLeave) {
  auto p = NewParty();
  // Set directly, without going through a level-up: character 0 stays at level 1, which the level
  // sum below relies on.
  p->GetCharacter(0)->m_exp = 300;
  EXPECT_FALSE(p->Join(0));  // already in
  EXPECT_FALSE(p->Join(6));
  // A first join takes the party's average experience and its levels.
  ASSERT_TRUE(p->Join(1));
  CCharacter* c1 = p->GetCharacter(1);
  // Character 0 is the only member, so the average is 300. That reaches the 200 for level 3 but
  // not the 400 for level 4.
  EXPECT_EQ(c1->m_exp, 300);
  EXPECT_EQ(c1->m_level, 3);
  EXPECT_EQ(c1->m_joinedBefore, 1);
  EXPECT_EQ(p->GetPartyMember(1), 1);
  ASSERT_TRUE(p->Leave(1));
  // An odd value that no average would give, so an overwritten one would show.
  c1->m_exp = 5;
  ASSERT_TRUE(p->Join(1));  // not the first time: nothing is averaged
  EXPECT_EQ(c1->m_exp, 5);
  EXPECT_TRUE(p->Join(2));
  EXPECT_TRUE(p->Join(3));  // into the reserve
  EXPECT_EQ(p->GetPartyMember(3), 3);
  // Character 2 came in at the average of 300 and 5: level 2.
  EXPECT_EQ(p->GetCharacter(2)->m_exp, 152);
  // Only the first three slots count, so character 3 in the reserve adds nothing. Character 1
  // still has level 3, since lowering its experience by hand did not recompute it.
  EXPECT_EQ(p->GetActiveLevelSum(), 1 + 3 + 2);
  EXPECT_EQ(p->GetActiveLevelAverage(), 2);
  // The walk covers the reserve too and wraps round at both ends.
  EXPECT_EQ(p->NextMember(3), 0);
  EXPECT_EQ(p->PrevMember(0), 3);
  // Character 4 is not in the party, so the answer falls back to the first member.
  EXPECT_EQ(p->NextMember(4), 0);
  // The last traveller leaves: the first of the reserve leads.
  EXPECT_TRUE(p->Leave(0));
  EXPECT_TRUE(p->Leave(1));
  EXPECT_TRUE(p->Leave(2));
  EXPECT_EQ(p->GetPartyMember(0), 3);
  EXPECT_EQ(p->GetLeader(), 3);
  EXPECT_EQ(p->GetPartyMember(3), -1);
  EXPECT_FALSE(p->Leave(2));
  EXPECT_EQ(p->NextMember(3), 3);  // alone
  EXPECT_FALSE(p->SwapPartySlots(0, 6));
  // The only member moves to the last slot, which leaves the first three empty: there is no
  // leader, and the average is 0 instead of a division by zero.
  EXPECT_TRUE(p->SwapPartySlots(0, 5));
  EXPECT_EQ(p->GetLeader(), -1);
  EXPECT_EQ(p->GetActiveLevelAverage(), 0);
  // Joining teaches what the character's balls and book hold.
  CCharacter* c4 = p->GetCharacter(4);
  ASSERT_EQ(c4->AddMagicBall(new CMagicBall(kWaterBall)), 0);
  auto* book = new CMagicBook(1, kTome, 3);
  // Blaze is level 3 and not of the water ball's element, so it can only be learned through the
  // book.
  book->WriteMagic(2);
  // The character takes over the book, as it does the ball; neither is deleted here.
  c4->SetMagicBook(book);
  ASSERT_TRUE(p->Join(4));
  // The water ball teaches Drop, which shares its element and has level 1.
  EXPECT_EQ(p->IsMagicLearned(3), 1);
  EXPECT_EQ(p->IsMagicLearned(2), 1);
  EXPECT_EQ(p->IsMagicLearned(1), 0);
  // Six members: a seventh join teaches and answers false.
  for (int c = 0; c < 6; ++c) p->Join(c);
  EXPECT_EQ(p->GetPartySize(), 6);
}

TEST_F(Party, HealingGoldFlagsAndEquipmentAcrossTheParty) {
  auto p = NewParty();
  CCharacter* c = p->GetCharacter(0);
  c->m_maxHP = 20;
  c->m_hp = 3;
  c->m_maxMP = 9;
  // Healing clears the three low bits set here and keeps the two high ones, so not every status
  // goes away.
  c->m_status = 0x30007;
  p->HealParty();
  EXPECT_EQ(c->m_hp, 20);
  EXPECT_EQ(c->m_mp, 9);
  EXPECT_EQ(c->m_status, 0x30000u);
  // AddGold answers the new total, not the amount added.
  EXPECT_EQ(p->AddGold(50), 50);
  // 50 - 80 would be -30; the total stops at 0.
  EXPECT_EQ(p->AddGold(-80), 0);
  p->SetGold(INT32_MAX - 1);
  // The sum would overflow 32 bits, so it has to be limited before it is stored.
  EXPECT_EQ(p->AddGold(10), INT32_MAX);
  p->SetFlagBit(79);
  // The flags end at bit 79, and a bit past the end is ignored when set and reads as false.
  p->SetFlagBit(80);
  EXPECT_TRUE(p->TestFlagBit(79));
  EXPECT_FALSE(p->TestFlagBit(80));
  ASSERT_EQ(c->Equip(EQUIP_ARMOR, kMail), 1);
  // The mail was never added to the inventory, so both answers come from what character 0 wears.
  EXPECT_TRUE(p->PartyHasEquipped(kMail));
  EXPECT_TRUE(p->HasItemOrEquipped(kMail));
  EXPECT_FALSE(p->HasItemOrEquipped(kBuckler));
  p->GetCharacter(2)->Equip(EQUIP_SHIELD, kBuckler);  // not in the party
  EXPECT_FALSE(p->PartyHasEquipped(kBuckler));
  // Now one mail is worn and another carried. RemoveAllOfItem takes both, unlike with books, which
  // it leaves alone.
  p->AddItem(kMail);
  p->RemoveAllOfItem(kMail);
  EXPECT_EQ(p->CountItem(kMail), 0);
  EXPECT_FALSE(p->PartyHasEquipped(kMail));
  int32_t d[7];
  // The differences are the second item minus the first: defence 7 - 4 = 3, react -1 - 0 = -1. The
  // buckler has no HP or MP, so the mail's 50 and 5 stand as they are.
  CPlayerData::CompareThings(kBuckler, kMail, d);
  EXPECT_EQ(d[1], 3);
  EXPECT_EQ(d[4], -1);
  EXPECT_EQ(d[5], 50);
  EXPECT_EQ(d[6], 5);
  // Id 0 stands for nothing equipped and counts as zeros, so the sword's own values come out. The
  // HP entry is written as 0 over the 50 from the call before.
  CPlayerData::CompareWeapons(0, kSword, d);
  EXPECT_EQ(d[0], 10);
  EXPECT_EQ(d[4], 4);
  EXPECT_EQ(d[5], 0);
}

TEST_F(Party, TreasureLocksGoldAndItems) {
  auto p = NewParty();
  // Locked at 2 without a key: the lock's message, nothing taken.
  EXPECT_FALSE(p->OpenTreasure(3));
  EXPECT_STREQ(StatusText(), "Rusted");
  status_.Clear();
  EXPECT_EQ(p->CountItem(kHerb), 0);
  p->AddItem(kSkeletonKey);  // icon 16, level 2
  EXPECT_TRUE(p->OpenTreasure(3));
  // The text from the table and the item's name are joined by a space.
  EXPECT_STREQ(StatusText(), "Found Herb");
  EXPECT_EQ(p->CountItem(kHerb), 1);
  status_.Clear();
  EXPECT_FALSE(p->OpenTreasure(4));  // level 7: no such key, and no text of its own
  EXPECT_STREQ(StatusText(), "Locked");
  status_.Clear();
  // Gold between the two numbers, in either order.
  for (int i = 0; i < 20; ++i) {
    const int32_t before = p->GetGold();
    EXPECT_TRUE(p->OpenTreasure(1));
    const int32_t got = p->GetGold() - before;
    EXPECT_GE(got, 10);
    EXPECT_LE(got, 50);
    EXPECT_EQ(std::string(StatusText()), "Found " + std::to_string(got) + " gold");
    status_.Clear();
  }
  // Missing texts print as empty strings.
  g_stringTable = nullptr;
  EXPECT_TRUE(p->OpenTreasure(2));
  // The leading space is the separator after the empty text.
  EXPECT_STREQ(StatusText(), " Sword");
  EXPECT_EQ(p->CountItem(kSword), 1);
}

TEST_F(Party, PlayerSettingsFile) {
  write("setting/player.ini",
        {"[PLAYERDATA]", "Gold = 1234", "PLAYER = 0", "PLAYER = 2", "ITEM = 0x30001", "ITEM = 0x30001",
         "ITEM = 0x10001", "ITEM = 0x50001", "ITEM = 0x30063",
         "[PLAYER]", "Sequence = 0", "Name = Hero", "HP = 90", "MP = 12", "Exp = 250", "Attack = 5",
         "Defense = 6", "MagicAttack = 7", "MagicDefense = 8", "React = 9", "Weapon = 0x10001", "Armor = 0x20001",
         "Helmet = 0x20003", "MaxMagicBall = 9", "MagicBall = 0x40001, 350", "MagicBall = 0x40002\t10",
         "MagicBall = 0x40063 5", "MagicBook = 0x50001", "WriteMagic = 1", "WriteMagic = 3", "WriteMagic = 1",
         "[PLAYER]", "Sequence = 1", "Name = ThisNameIsFarTooLongToKeep", "HP = 40", "Helmet = 0x20003",
         "MaxMagicBall = 1", "MagicBall = 0x40001 0", "MagicBall = 0x40002 0",
         "[PLAYER]", "Sequence = 7", "Name = Nobody"});
  // Without a path the constructor reads setting/player.ini. Several ids in the file have no
  // record; they are dropped and do not count as errors.
  CPlayerData p;
  EXPECT_EQ(g_engineError.code, 0);
  EXPECT_EQ(p.GetGold(), 1234);
  EXPECT_EQ(p.GetPartyMember(0), 0);
  // PLAYER lines fill the slots in file order, so character 2 takes slot 1.
  EXPECT_EQ(p.GetPartyMember(1), 2);
  // The two herb lines stack, the tome goes to the shelf, and 0x30063, item 99, has no record.
  EXPECT_EQ(Ids(p), (std::vector<int32_t>{kHerb, kSword}));
  EXPECT_EQ(p.CountItem(kHerb), 2);
  EXPECT_EQ(p.GetMagicBookCount(), 1);  // the item; the character's book left the shelf

  const CCharacter* hero = p.GetCharacter(0);
  EXPECT_STREQ(hero->m_name, "Hero");
  EXPECT_EQ(hero->m_class, 0);
  // Level 3 from 250 experience: rows 2 and 3 on top of the file's values,
  // the sword's and the mail's bonuses; the hood is for class 1 only.
  EXPECT_EQ(hero->m_level, 3);
  EXPECT_EQ(hero->m_maxHP, 90 + 50 + 10 + 20);
  // HP starts at the final maximum, after equipment and levels have been added.
  EXPECT_EQ(hero->m_hp, hero->m_maxHP);
  EXPECT_EQ(hero->m_maxMP, 12 + 5 + 1 + 2);
  EXPECT_EQ(hero->m_attack, 5 + 10 + 1 + 2);
  EXPECT_EQ(hero->m_defense, 6 + 1 + 7 + 1 + 2);
  // The mail's React is -1, so equipment can lower a value: 9 + 4 - 1 + 1 + 2 = 15.
  EXPECT_EQ(hero->m_react, 9 + 4 - 1 + 1 + 2);
  EXPECT_EQ(hero->GetEquip(EQUIP_WEAPON), kSword);
  EXPECT_EQ(hero->GetEquip(EQUIP_ARMOR), kMail);
  EXPECT_EQ(hero->GetEquip(EQUIP_HELMET), 0);
  // The file asks for 9, which is cut to the limit.
  EXPECT_EQ(hero->GetMagicBallSlots(), kMaxMagicBalls);
  ASSERT_NE(hero->GetMagicBall(0), nullptr);
  // 350 experience lies between the thresholds 300 and 600.
  EXPECT_EQ(hero->GetMagicBall(0)->GetLevel(), 3);
  EXPECT_EQ(hero->GetMagicBall(1)->GetId(), kWaterBall);
  EXPECT_EQ(hero->GetMagicBall(2), nullptr);  // no such ball
  ASSERT_NE(hero->GetMagicBook(), nullptr);
  EXPECT_EQ(hero->GetMagicBook()->GetSlot(0), 1);
  EXPECT_EQ(hero->GetMagicBook()->GetSlot(1), 3);
  // The third WriteMagic repeats magic 1, and a magic already in the book takes no second slot.
  EXPECT_EQ(hero->GetMagicBook()->GetSlot(2), 0);
  // The tome in the item list was made first and took serial 1.
  EXPECT_EQ(hero->GetMagicBook()->GetSerial(), 2);

  const CCharacter* second = p.GetCharacter(1);
  EXPECT_STREQ(second->m_name, "");  // too long: dropped whole
  // The hood that the hero could not wear fits here, as this character is of class 1.
  EXPECT_EQ(second->GetEquip(EQUIP_HELMET), kHood);
  EXPECT_EQ(second->m_magicDefense, 2);
  EXPECT_EQ(second->GetUsedMagicBallSlots(), 1);
  EXPECT_EQ(p.GetMagicBallCount(), 1);  // the ball without a place stays with the party
  EXPECT_STREQ(p.GetCharacter(5)->m_name, "");
}

TEST_F(Party, AMissingSettingsFileIsReportedAndLeavesTheNewParty) {
  CPlayerData p;
  EXPECT_EQ(g_engineError.code, ERR_FILE_OPEN);
  EXPECT_EQ(g_engineError.flag, 1);
  // These values are fixed in the loader's report, so a change there has to be made here as well.
  EXPECT_EQ(g_engineError.line, 58);
  EXPECT_STREQ(g_engineError.file, "PlayerData");
  EXPECT_EQ(p.GetPartySize(), 1);
}

TEST_F(Party, BlockRoundTripAndLayout) {
  auto p = NewParty();
  p->Join(3);
  p->AddItem(kHerb);
  p->AddItem(kHerb);
  p->AddItem(kSword);
  p->AddItem(kTome);
  p->AddItem(kFireBall);
  p->SetFlagBit(9);
  p->AddGold(77);
  p->SortItems(4);  // scratch fields are saved as they stand
  ASSERT_EQ(p->GetCharacter(3)->Equip(EQUIP_ARMOR, kMail), 1);
  const std::vector<uint8_t> bytes = SaveOf(*p);
  // The block opens with 6 zero bytes, 10 bytes of flags and 128 bytes more, so the entry count
  // lies at 144 and the character count at 148.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bytes[i], 0) << i;
  // Flag 9 is bit 1 of the second flag byte.
  EXPECT_EQ(bytes[6 + 1], 0x02);  // flag 9
  int32_t v;
  std::memcpy(&v, bytes.data() + 6 + 10 + 128, 4);
  // Herb and sword: stacked units share an entry, and the tome and the ball are saved in lists of
  // their own.
  EXPECT_EQ(v, 2);  // entries
  std::memcpy(&v, bytes.data() + 6 + 10 + 128 + 4, 4);
  EXPECT_EQ(v, 6);  // characters
  // Read from the end, because the lists before it vary in length. The six slots take the last 24
  // bytes, with the gold just before them.
  std::memcpy(&v, bytes.data() + bytes.size() - 4 * 6 - 4, 4);
  EXPECT_EQ(v, 77);
  std::memcpy(&v, bytes.data() + bytes.size() - 4 * 5, 4);
  EXPECT_EQ(v, 3);  // slot 1

  auto q = NewParty();
  // The name is not part of the block, so the one set here must survive the load.
  std::strcpy(q->GetCharacter(3)->m_name, "Named");
  ASSERT_TRUE(LoadFrom(*q, bytes));
  // Saving again gives the same bytes, so nothing in the block is lost or altered by loading.
  EXPECT_EQ(SaveOf(*q), bytes);
  EXPECT_STREQ(q->GetCharacter(3)->m_name, "Named");
  EXPECT_EQ(q->CountItem(kHerb), 2);
  EXPECT_EQ(q->GetMagicBookCount(), 1);
  EXPECT_EQ(q->GetMagicBallCount(), 1);
  EXPECT_TRUE(q->PartyHasEquipped(kMail));
  EXPECT_EQ(q->GetGold(), 77);
}

TEST_F(Party, ItemsGoneFromTheTablesDisappearOnLoad) {
  auto p = NewParty();
  p->AddItem(kHerb);
  p->AddItem(kTonic);
  p->AddItem(kElixir);
  p->AddItem(kSword);
  ASSERT_EQ(p->GetCharacter(0)->Equip(EQUIP_WEAPON, kSword), 1);
  std::vector<uint8_t> bytes = SaveOf(*p);
  // An entry of id 0 among them: it goes too, and the scan ends. The
  // inventory is followed by two empty counts, the serial, gold and slots.
  const size_t inventory = bytes.size() - (4 + 4 + 4 + 4 + 24) - kInventorySize * 8;
  const int32_t zero = 0;
  std::memcpy(bytes.data() + inventory + 8, &zero, 4);  // entry 1 (the tonic) becomes id 0
  // The elixir and the sword leave the tables.
  write("t2.ini", {"[ITEM]", "Sequence = 1", "Name = Herb", "[ITEM]", "Sequence = 2", "Name = Tonic"});
  CItemTable fewer;
  CWeaponTable noWeapons;
  ASSERT_TRUE(fewer.Load("t2.ini"));
  // The file has no weapon section; the load still succeeds and gives an empty table.
  ASSERT_TRUE(noWeapons.Load("t2.ini"));
  g_itemTable = &fewer;
  g_weaponTable = &noWeapons;
  auto q = NewParty();
  ASSERT_TRUE(LoadFrom(*q, bytes));
  // The tonic still has a record here; it is gone because its id was zeroed.
  EXPECT_EQ(Ids(*q), (std::vector<int32_t>{kHerb}));
  EXPECT_EQ(q->GetCharacter(0)->GetEquip(EQUIP_WEAPON), 0);
  g_itemTable = &items_;
  g_weaponTable = &weapons_;
}

TEST_F(Party, DamagedBlocksLeaveThePartyAsItWas) {
  auto p = NewParty();
  p->AddItem(kHerb);
  p->AddItem(kTome);
  p->AddItem(kFireBall);
  const std::vector<uint8_t> good = SaveOf(*p);
  const size_t count = 6 + 10 + 128;
  // The last 32 bytes are the serial, the gold and the six slots, so slot 0 is at tail + 8 and
  // slot 1 at tail + 12.
  const size_t tail = good.size() - 4 * 8;
  struct Bad {
    const char* what;
    size_t at;
    int32_t value;
  };
  // Each case breaks one number just past its allowed range: entries may not exceed 512, there
  // must be exactly 6 characters, and a slot holds -1 or 0 to 5.
  const Bad bads[] = {
      {"513 entries", count, 513},
      {"-1 entries", count, -1},
      {"5 characters", count + 4, 5},
      {"7 characters", count + 4, 7},
      {"a slot naming character 6", tail + 8 + 4, 6},
      {"a slot of -2", tail + 8, -2},
  };
  auto q = NewParty();
  q->AddItem(kSword);
  const std::vector<uint8_t> before = SaveOf(*q);
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.what);
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + b.at, &b.value, 4);
    EXPECT_FALSE(LoadFrom(*q, bad));
    // The whole block is compared, so a load that fails halfway may not leave even one field
    // changed. Load has to check everything before it replaces the party.
    EXPECT_EQ(SaveOf(*q), before);
  }
  // The cuts fall inside the leading zeros, in the middle of the entry count, halfway through the
  // block and one byte before its end.
  for (size_t cut : {size_t{3}, count + 2, good.size() / 2, good.size() - 1}) {
    EXPECT_FALSE(LoadFrom(*q, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))));
    EXPECT_EQ(SaveOf(*q), before);
  }
  // A book or ball count no block of this size can hold.
  const size_t books = tail - (4 + 28) - (4 + 40);
  std::vector<uint8_t> bad = good;
  const int32_t many = 1000;
  std::memcpy(bad.data() + books, &many, 4);
  EXPECT_FALSE(LoadFrom(*q, bad));
  EXPECT_EQ(SaveOf(*q), before);
}

}  // namespace

namespace {

TEST_F(Party, TheSampleGamesPartyReads) {
  // The path is built from the source directory, so the test does not depend on where it is run.
  // Equipment and levels are still worked out with the fixture's tables, not the sample game's.
  CPlayerData p(SV_SOURCE_DIR "/tests/game/folder/setting/player.ini");
  EXPECT_EQ(g_engineError.code, 0);
  EXPECT_EQ(p.GetGold(), 100);
  EXPECT_STREQ(p.GetCharacter(0)->m_name, "Aren");
  EXPECT_EQ(p.GetCharacter(0)->m_maxHP, 120);
  EXPECT_EQ(p.GetLeader(), 0);
}

}  // namespace
