// The party's inventory, slots, magic, gold and treasure.
#include "game/player_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/timing/random.h"
#include "game/accessors.h"
#include "game/game_services.h"
#include "game/items.h"
#include "game/magic.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/world.h"

namespace {
// OpenTreasure passes these three with both its messages, locked and found, so the two look alike.
constexpr int32_t kStatusUpdates = 120;
constexpr uint16_t kStatusColour = 0xFFFF;
constexpr uint16_t kStatusShadow = 0x2104;
// Game texts of the treasure messages.
constexpr int32_t kTextFound = 83;
constexpr int32_t kTextGoldUnit = 84;
constexpr int32_t kTextLocked = 115;
// Level 1 shows text 152 and level 4 shows text 155; every other lock level falls back to
// kTextLocked.
constexpr int32_t kTextLockedLevel = 151;  // + the lock's level, 1 to 4

int32_t random_between(int32_t a, int32_t b) {
  // The ends may come in either order and both count: 20 and 10 give lo 10 and a span of 11. The
  // arithmetic is unsigned because hi - lo can exceed INT32_MAX, which would overflow as int32_t.
  const int32_t lo = std::min(a, b), hi = std::max(a, b);
  const uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
  return static_cast<int32_t>(static_cast<uint32_t>(lo) + rand_range(span));
}
}  // namespace

// Every other constructor starts here, and the save loader builds its temporary party this way, so
// no member is read before Reset has set it.
CPlayerData::CPlayerData(NoFile) { Reset(); }

// When the file does not open, the party stays as Reset left it and the failure is found in the
// engine's error record.
CPlayerData::CPlayerData() : CPlayerData(NoFile{}) { Load("setting\\player.ini"); }

CPlayerData::CPlayerData(const char* path) : CPlayerData(NoFile{}) { Load(path); }

// Defined here and not in the header, because destroying the unique_ptr lists needs the full
// CMagicBook and CMagicBall types, which the header only declares.
CPlayerData::~CPlayerData() {}

void CPlayerData::Reset() {
  std::memset(m_battleFlags, 0, sizeof m_battleFlags);
  std::memset(m_learned, 0, sizeof m_learned);
  m_itemCount = 0;
  // Serialize writes all kInventorySize entries, not just the used ones, so entries past
  // m_itemCount are kept cleared.
  for (InventoryEntry& e : m_inventory) e = InventoryEntry{};
  m_books.clear();
  m_balls.clear();
  m_nextBookSerial = 1;
  m_gold = 0;
  for (int32_t& s : m_slots) s = -1;
  // Character 0 is in the party from the start; a Join(0) after this returns false.
  m_slots[0] = 0;
}

// ---- inventory

void CPlayerData::AddItem(int32_t id) {
  if (id == 0 || !ItemExists(id)) return;
  // Books and balls are objects with a state of their own, so they go to m_books and m_balls and
  // take no inventory entry.
  switch (ItemKind(id)) {
    case ITEM_KIND_MAGIC_BOOK: NewMagicBook(id); return;
    case ITEM_KIND_MAGIC_BALL: NewMagicBall(id); return;
    default: break;
  }
  for (int32_t i = 0; i < m_itemCount; ++i) {
    if (m_inventory[i].id == id) {
      // An id has one entry at most, so a full stack of 99 does not spill into a second one; the
      // extra item is dropped.
      if (m_inventory[i].count < kItemStackMax) ++m_inventory[i].count;
      return;
    }
  }
  // With all 512 entries taken, an item of a new id is dropped without a report.
  if (m_itemCount >= kInventorySize) return;
  m_inventory[m_itemCount] = InventoryEntry{id, 1, 0, 0};
  ++m_itemCount;
}

void CPlayerData::RemoveItem(int32_t id) {
  if (id == 0) return;
  for (int32_t i = 0; i < m_itemCount; ++i) {
    if (m_inventory[i].id != id) continue;
    if (m_inventory[i].count > 1) {
      --m_inventory[i].count;
      return;
    }
    // Closes the gap and keeps the order. With five entries and i = 1, entries 2 to 4 move to 1 to
    // 3, and the old entry 4 is cleared.
    std::copy(m_inventory + i + 1, m_inventory + m_itemCount, m_inventory + i);
    --m_itemCount;
    m_inventory[m_itemCount] = InventoryEntry{};
    return;
  }
}

// For balls and books this counts the objects in the party's own lists; those handed to a
// character have left the lists and are not counted.
int32_t CPlayerData::CountItem(int32_t id) const {
  switch (ItemKind(id)) {
    case ITEM_KIND_MAGIC_BALL:
      return static_cast<int32_t>(
          std::count_if(m_balls.begin(), m_balls.end(), [id](const auto& b) { return b->GetId() == id; }));
    case ITEM_KIND_MAGIC_BOOK:
      return static_cast<int32_t>(
          std::count_if(m_books.begin(), m_books.end(), [id](const auto& b) { return b->GetId() == id; }));
    default: break;
  }
  for (int32_t i = 0; i < m_itemCount; ++i)
    if (m_inventory[i].id == id) return m_inventory[i].count;
  return 0;
}

int32_t CPlayerData::GetItemIdAt(int32_t i) const { return i >= 0 && i < m_itemCount ? m_inventory[i].id : 0; }
int32_t CPlayerData::GetItemCountAt(int32_t i) const {
  return i >= 0 && i < m_itemCount ? m_inventory[i].count : 0;
}
const char* CPlayerData::GetItemNameAt(int32_t i) const {
  return i >= 0 && i < m_itemCount ? GetItemName(m_inventory[i].id) : nullptr;
}
const char* CPlayerData::GetItemNoteAt(int32_t i) const {
  return i >= 0 && i < m_itemCount ? GetItemNote(m_inventory[i].id) : nullptr;
}

bool CPlayerData::HasItemOrEquipped(int32_t id) const { return CountItem(id) != 0 || PartyHasEquipped(id); }

bool CPlayerData::PartyHasEquipped(int32_t id) const {
  // Travelling and reserve members are both asked; a character without a slot is not.
  for (int32_t c : m_slots)
    if (c >= 0 && c < kPartyCharacters && m_characters[c].HasEquipped(id)) return true;
  return false;
}

void CPlayerData::UnequipFromParty(int32_t id) {
  for (int32_t c : m_slots)
    if (c >= 0 && c < kPartyCharacters) m_characters[c].UnequipItem(id);
}

void CPlayerData::RemoveAllOfItem(int32_t id) {
  // The count is taken once, before the first removal changes it.
  for (int32_t n = CountItem(id); n > 0; --n) RemoveItem(id);
  UnequipFromParty(id);
}

// Modes 0 and 1 order the whole inventory, by rising id or falling count. The other known modes
// move one group to the front, ordered within itself, and leave the rest as it was. An unknown
// mode changes nothing.
void CPlayerData::SortItems(int32_t mode) {
  // Which entries come first for a mode; the rest keep their previous order.
  const auto first = [mode](const InventoryEntry& e) -> bool {
    switch (mode) {
      case 4: return ItemKind(e.id) == ITEM_KIND_WEAPON;
      case 5: return e.icon == 11 || e.icon == 12;
      case 6: return e.icon == 14;
      case 7: return e.icon == 13;
      case 8: return e.icon == 15;
      case 9: return e.icon == 18 || e.icon == 19;
      case 16: return e.icon == 20 || e.icon == 1;
      case 17: return e.icon == 16;
      case 18: return e.icon == 17;
      default: return false;
    }
  };
  InventoryEntry* begin = m_inventory;
  InventoryEntry* end = m_inventory + m_itemCount;
  switch (mode) {
    case 0:
      std::stable_sort(begin, end, [](const InventoryEntry& a, const InventoryEntry& b) { return a.id < b.id; });
      return;
    case 1:
      std::stable_sort(begin, end,
                       [](const InventoryEntry& a, const InventoryEntry& b) { return a.count > b.count; });
      return;
    case 4: case 5: case 6: case 7: case 8: case 9: case 16: case 17: case 18: break;
    default: return;
  }
  // The predicate reads the icon from the entry, so it must be filled before the sort. The old
  // index is stored because std::sort does not keep equal entries in order; as the last key it
  // makes every comparison decisive.
  for (int32_t i = 0; i < m_itemCount; ++i) {
    m_inventory[i].icon = static_cast<uint8_t>(GetItemIcon(m_inventory[i].id));
    m_inventory[i].previous = static_cast<uint16_t>(i);
  }
  const bool bySortValue = mode == 9;
  std::sort(begin, end, [&](const InventoryEntry& a, const InventoryEntry& b) {
    const bool fa = first(a), fb = first(b);
    if (fa != fb) return fa;
    if (fa) {
      // Mode 9 orders its group by the table's sort value, the others by id; equal values fall
      // through to the old index.
      const int32_t ka = bySortValue ? GetItemSort(a.id) : a.id;
      const int32_t kb = bySortValue ? GetItemSort(b.id) : b.id;
      if (ka != kb) return ka < kb;
    }
    return a.previous < b.previous;
  });
}

// ---- characters and party slots

CCharacter* CPlayerData::GetCharacter(int32_t c) {
  return c >= 0 && c < kPartyCharacters ? &m_characters[c] : nullptr;
}

int32_t CPlayerData::GetPartyMember(int32_t slot) const {
  return slot >= 0 && slot < kPartySlots ? m_slots[slot] : -1;
}

bool CPlayerData::IsInParty(int32_t c) const {
  // The test for c >= 0 matters: -1 marks an empty slot, and the search would find it.
  return c >= 0 && std::find(m_slots, m_slots + kPartySlots, c) != m_slots + kPartySlots;
}

int32_t CPlayerData::GetPartySize() const {
  return static_cast<int32_t>(std::count_if(m_slots, m_slots + kPartySlots, [](int32_t c) { return c != -1; }));
}

int32_t CPlayerData::GetLeader() const {
  // The first occupied travelling slot leads; reserve members are not considered, so -1 means
  // nobody travels.
  for (int32_t s = 0; s < kTravellingSlots; ++s)
    if (m_slots[s] != -1) return m_slots[s];
  return -1;
}

bool CPlayerData::SwapPartySlots(int32_t a, int32_t b) {
  if (a < 0 || a >= kPartySlots || b < 0 || b >= kPartySlots) return false;
  std::swap(m_slots[a], m_slots[b]);
  return true;
}

// Steps through character numbers, not slots, and wraps round. The second modulo repairs C++'s
// negative remainder: c = 0, step 1 gives -1, then 5. A member alone in the party gets itself
// back.
int32_t CPlayerData::PrevMember(int32_t c) const {
  for (int32_t step = 1; step < kPartyCharacters; ++step) {
    const int32_t n = ((c - step) % kPartyCharacters + kPartyCharacters) % kPartyCharacters;
    if (IsInParty(n)) return n;
  }
  return c;
}

int32_t CPlayerData::NextMember(int32_t c) const {
  for (int32_t step = 1; step < kPartyCharacters; ++step) {
    const int32_t n = ((c + step) % kPartyCharacters + kPartyCharacters) % kPartyCharacters;
    if (IsInParty(n)) return n;
  }
  return c;
}

bool CPlayerData::Join(int32_t c) {
  if (c < 0 || c >= kPartyCharacters || IsInParty(c)) return false;
  CCharacter& ch = m_characters[c];
  // The party learns the magics of the balls and the book the newcomer already carries. This
  // happens on every join, not just the first.
  for (int32_t i = 0; i < kMaxMagicBalls; ++i)
    if (CMagicBall* ball = ch.GetMagicBall(i)) LearnMagicFromBall(ball);
  if (const CMagicBook* book = ch.GetMagicBook())
    for (int32_t i = 0; i < book->GetSlotCount(); ++i)
      if (book->GetSlot(i) != 0) SetMagicLearned(book->GetSlot(i));
  if (ch.m_joinedBefore == 0) {
    ch.m_joinedBefore = 1;
    // On the first join the newcomer's experience is replaced by the members' average, rounded
    // down: 100, 200 and 301 give 200. The newcomer has no slot yet and so does not count. The sum
    // is 64-bit because six int32_t values can exceed 32 bits.
    int64_t sum = 0;
    int32_t members = 0;
    for (int32_t m : m_slots) {
      if (m < 0 || m >= kPartyCharacters) continue;
      sum += m_characters[m].m_exp;
      ++members;
    }
    if (members > 0) ch.m_exp = static_cast<int32_t>(sum / members);
    ch.ApplyLevelUps();
  }
  // The lowest free slot is taken, so travelling slots fill before the reserve.
  for (int32_t& s : m_slots) {
    if (s == -1) {
      s = c;
      return true;
    }
  }
  return false;
}

bool CPlayerData::Leave(int32_t c) {
  if (c < 0 || c >= kPartyCharacters) return false;
  int32_t* slot = std::find(m_slots, m_slots + kPartySlots, c);
  if (slot == m_slots + kPartySlots) return false;
  *slot = -1;
  // If the last traveller left, the first reserve member moves up to slot 0, which is surely empty
  // here. Slots {2, -1, -1, 4, -1, -1} become {4, -1, -1, -1, -1, -1} after Leave(2). Otherwise
  // the hole stays where it is.
  if (GetLeader() == -1) {
    for (int32_t s = kTravellingSlots; s < kPartySlots; ++s) {
      if (m_slots[s] != -1) {
        std::swap(m_slots[0], m_slots[s]);
        break;
      }
    }
  }
  return true;
}

void CPlayerData::HealParty() {
  for (int32_t c : m_slots) {
    if (c < 0 || c >= kPartyCharacters) continue;
    CCharacter& ch = m_characters[c];
    ch.m_hp = ch.m_maxHP;
    ch.m_mp = ch.m_maxMP;
    // Only the low 16 status bits are cleared: 0x30005 becomes 0x30000. The reserve is healed too.
    ch.m_status &= ~0xFFFFu;
  }
}

int32_t CPlayerData::GetActiveLevelSum() const {
  int32_t sum = 0;
  for (int32_t s = 0; s < kTravellingSlots; ++s)
    if (m_slots[s] >= 0 && m_slots[s] < kPartyCharacters) sum += m_characters[m_slots[s]].m_level;
  return sum;
}

int32_t CPlayerData::GetActiveLevelAverage() const {
  int32_t n = 0;
  for (int32_t s = 0; s < kTravellingSlots; ++s)
    if (m_slots[s] >= 0 && m_slots[s] < kPartyCharacters) ++n;
  // Rounds down: levels 10, 11 and 13 give 11. Nobody travelling gives 0 instead of a division by
  // zero.
  return n ? GetActiveLevelSum() / n : 0;
}

// ---- magic

void CPlayerData::SetMagicLearned(int32_t m) {
  if (m >= 0 && m < kMagicCount) m_learned[m] = 1;
}

int32_t CPlayerData::IsMagicLearned(int32_t m) const { return m >= 0 && m < kMagicCount ? m_learned[m] : 0; }

void CPlayerData::LearnMagicFromBall(const CMagicBall* ball) {
  const CMagicTable* magics = GetMagicTable();
  const MagicBallRecord* b = ball ? ball->GetRecord() : nullptr;
  if (!magics || !b) return;
  for (int32_t m = 0; m < kMagicCount; ++m) {
    if (!magics->IsPlain(m)) continue;
    const MagicRecord* r = magics->Find(m);
    // One shared attribute bit is enough, and the ball's level must reach the magic's. Marks are
    // only ever added, so losing a ball unlearns nothing.
    if ((r->Attrib & b->Attrib) && ball->GetLevel() >= r->Level) m_learned[m] = 1;
  }
}

CMagicBall* CPlayerData::NewMagicBall(int32_t id) {
  CMagicBallTable* table = GetMagicBallTable();
  if (!table || !table->Find(ItemSequence(id))) return nullptr;
  m_balls.push_back(std::make_unique<CMagicBall>(id));
  CMagicBall* ball = m_balls.back().get();
  // Must come before the learning step, which reads the ball's level.
  ball->GainExp(0);
  LearnMagicFromBall(ball);
  // The party keeps ownership. The pointer survives growth of the list, since the list holds
  // pointers and not the balls themselves.
  return ball;
}

CMagicBook* CPlayerData::NewMagicBook(int32_t id) {
  CMagicBookTable* table = GetMagicBookTable();
  const MagicBookRecord* r = table ? table->Find(ItemSequence(id)) : nullptr;
  if (!r) return nullptr;
  const int32_t slots = std::min(std::max(r->Write, 0), kMaxBookSlots);
  // The serial is used up only when a book is really made. The new book must go last:
  // ReadPlayerSection takes it back off the end of m_books.
  m_books.push_back(std::make_unique<CMagicBook>(m_nextBookSerial++, id, slots));
  return m_books.back().get();
}

CMagicBall* CPlayerData::GetMagicBall(int32_t i) const {
  return i >= 0 && i < GetMagicBallCount() ? m_balls[static_cast<size_t>(i)].get() : nullptr;
}

void CPlayerData::AppendMagicBall(CMagicBall* ball) {
  // The ball must come from new and must not be in a list already, or it would be deleted twice.
  if (ball) m_balls.emplace_back(ball);
}

bool CPlayerData::RemoveMagicBallAt(int32_t i) {
  // Ownership is released before the erase, which would otherwise delete the ball. Only a bool
  // comes back, so the caller must fetch the pointer with GetMagicBall first or it is lost.
  if (i < 0 || i >= GetMagicBallCount()) return false;
  (void)m_balls[static_cast<size_t>(i)].release();
  m_balls.erase(m_balls.begin() + i);
  return true;
}

bool CPlayerData::RemoveMagicBall(CMagicBall* ball) {
  for (size_t i = 0; i < m_balls.size(); ++i)
    if (m_balls[i].get() == ball) return RemoveMagicBallAt(static_cast<int32_t>(i));
  return false;
}

CMagicBook* CPlayerData::GetMagicBook(int32_t i) const {
  return i >= 0 && i < GetMagicBookCount() ? m_books[static_cast<size_t>(i)].get() : nullptr;
}

void CPlayerData::AppendMagicBook(CMagicBook* book) {
  if (book) m_books.emplace_back(book);
}

bool CPlayerData::RemoveMagicBookAt(int32_t i) {
  // Same handover as for balls: fetch the pointer first, then remove.
  if (i < 0 || i >= GetMagicBookCount()) return false;
  (void)m_books[static_cast<size_t>(i)].release();
  m_books.erase(m_books.begin() + i);
  return true;
}

bool CPlayerData::RemoveMagicBook(CMagicBook* book) {
  for (size_t i = 0; i < m_books.size(); ++i)
    if (m_books[i].get() == book) return RemoveMagicBookAt(static_cast<int32_t>(i));
  return false;
}

namespace {
// Each position in turn takes the first smallest of the rest.
template <class T, class Key>
void exchange_sort(std::vector<std::unique_ptr<T>>& v, Key key) {
  // Equal keys can change places, because a swap throws the displaced element far back: 2a, 2b, 1
  // becomes 1, 2b, 2a.
  for (size_t i = 0; i < v.size(); ++i) {
    size_t best = i;
    for (size_t j = i + 1; j < v.size(); ++j)
      if (key(*v[j]) < key(*v[best])) best = j;
    if (best != i) std::swap(v[i], v[best]);
  }
}
}  // namespace

void CPlayerData::SortMagicBooks(int32_t mode) {
  if (mode == 0) exchange_sort(m_books, [](const CMagicBook& b) { return b.GetSlotCount(); });
  // Serials are given out in rising order, so this mode restores the order in which the books were
  // made.
  if (mode == 1) exchange_sort(m_books, [](const CMagicBook& b) { return b.GetSerial(); });
}

void CPlayerData::SortMagicBalls(int32_t mode) {
  if (mode == 2) exchange_sort(m_balls, [](const CMagicBall& b) { return b.GetId(); });
}

// ---- gold and flags

int32_t CPlayerData::AddGold(int32_t n) {
  // Added in 64 bits, then held to 0 to INT32_MAX. A negative n spends, but 50 gold with n = -80
  // ends at 0, so a caller that sells something must check the balance first.
  const int64_t sum = static_cast<int64_t>(m_gold) + n;
  m_gold = sum < 0 ? 0 : sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
  return m_gold;
}

void CPlayerData::SetFlagBit(int32_t n) {
  // Eight flags to a byte, lowest bit first: flag 13 is bit 5 of byte 1. Numbers outside 0 to 79
  // are ignored here and read as false in TestFlagBit.
  if (n >= 0 && n < kBattleFlagBits) m_battleFlags[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
}

bool CPlayerData::TestFlagBit(int32_t n) const {
  return n >= 0 && n < kBattleFlagBits && (m_battleFlags[n / 8] >> (n % 8)) & 1u;
}

// ---- treasure

bool CPlayerData::OpenTreasure(int32_t treasure) {
  CTreasureTable* table = GetTreasureTable();
  const TreasureRecord* r = table ? table->Find(treasure) : nullptr;
  // A treasure without a record counts as unlocked and holds 0 gold.
  const int32_t lock = r ? r->Level : 0;
  if (lock != 0) {
    bool opens = false;
    // One key of at least the lock's level is enough, and it is not used up.
    for (int32_t i = 0; i < m_itemCount && !opens; ++i)
      opens = GetItemIcon(m_inventory[i].id) == kKeyIcon && GetItemLevel(m_inventory[i].id) >= lock;
    if (!opens) {
      const int32_t text = lock >= 1 && lock <= 4 ? kTextLockedLevel + lock : kTextLocked;
      game_services()->ShowStatusMessage(GetString(text), kStatusUpdates, kStatusColour, kStatusShadow);
      return false;
    }
  }
  // Set only once the lock has opened, so a locked treasure can be tried again later. The flag is
  // not read here; whether a treasure was opened before is for the caller to ask.
  if (CWorld* world = GetWorld()) world->SetFlag(treasure, true);
  const int32_t item = r ? r->Item : 0;
  char text[256];
  if (item == 0) {
    const int32_t gold = random_between(r ? r->Number1 : 0, r ? r->Number2 : 0);
    AddGold(gold);
    std::snprintf(text, sizeof text, "%s %d %s", GetString(kTextFound), gold, GetString(kTextGoldUnit));
  } else {
    AddItem(item);
    const char* name = GetItemName(item);
    // A null name must not reach %s, so it becomes an empty text.
    std::snprintf(text, sizeof text, "%s %s", GetString(kTextFound), name ? name : "");
  }
  game_services()->ShowStatusMessage(text, kStatusUpdates, kStatusColour, kStatusShadow);
  return true;
}

// ---- equipment comparison

void CPlayerData::CompareThings(int32_t oldId, int32_t newId, int32_t out[7]) {
  const CThingTable* things = GetThingTable();
  const ThingRecord zero{};
  const ThingRecord* a = things ? things->Find(ItemSequence(oldId)) : nullptr;
  const ThingRecord* b = things ? things->Find(ItemSequence(newId)) : nullptr;
  // An id without a record counts as all zeros, so comparing against one shows the other item's
  // full values, negated when the new one is missing. The subtraction is unsigned to wrap instead
  // of overflowing.
  if (!a) a = &zero;
  if (!b) b = &zero;
  const int32_t olds[7] = {a->Attack, a->Defense, a->MagicAttack, a->MagicDefense, a->React, a->HP, a->MP};
  const int32_t news[7] = {b->Attack, b->Defense, b->MagicAttack, b->MagicDefense, b->React, b->HP, b->MP};
  for (int i = 0; i < 7; ++i)
    out[i] = static_cast<int32_t>(static_cast<uint32_t>(news[i]) - static_cast<uint32_t>(olds[i]));
}

void CPlayerData::CompareWeapons(int32_t oldId, int32_t newId, int32_t out[7]) {
  const CWeaponTable* weapons = GetWeaponTable();
  const WeaponRecord zero{};
  const WeaponRecord* a = weapons ? weapons->Find(ItemSequence(oldId)) : nullptr;
  const WeaponRecord* b = weapons ? weapons->Find(ItemSequence(newId)) : nullptr;
  if (!a) a = &zero;
  if (!b) b = &zero;
  const int32_t olds[5] = {a->Attack, a->Defense, a->MagicAttack, a->MagicDefense, a->React};
  const int32_t news[5] = {b->Attack, b->Defense, b->MagicAttack, b->MagicDefense, b->React};
  for (int i = 0; i < 5; ++i)
    out[i] = static_cast<int32_t>(static_cast<uint32_t>(news[i]) - static_cast<uint32_t>(olds[i]));
  // Only five values are compared for weapons; HP and MP are set to 0 so callers can read all
  // seven as with CompareThings.
  out[5] = out[6] = 0;
}
