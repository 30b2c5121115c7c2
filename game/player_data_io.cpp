// The party from the player settings file, and the party block of a save.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/error.h"
#include "engine/core/mem_exception.h"
#include "engine/ini/ini.h"
#include "game/accessors.h"
#include "game/items.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "game/save_file.h"
#include "game/table_common.h"
#include "game/tables_items.h"

namespace {
constexpr const char* kModule = "PlayerData";
constexpr int32_t kOpenLine = 58;
constexpr int32_t kMemoryLine = 237;

struct EquipKey {
  const char* key;
  int32_t slot;
};
// The keys name the slots; the slot numbers are those of the item masks.
constexpr EquipKey kEquipKeys[] = {
    {"Helmet", EQUIP_HELMET}, {"Weapon", EQUIP_WEAPON}, {"Shield", EQUIP_SHIELD}, {"Armor", EQUIP_ARMOR},
    {"Boot", EQUIP_BOOT},     {"Item1", EQUIP_ITEM1},   {"Item2", EQUIP_ITEM2},
};

// Sanity bounds of a party block beyond what its fields say.
constexpr uint32_t kMaxSavedBooks = 4096;
constexpr uint32_t kMaxSavedBalls = 4096;
}  // namespace

// ---- setting\player.ini

bool CPlayerData::Load(const char* path) {
  bool ok = true;
  // Opened inside the handler: memory may run out in the open as in the read.
  try {
    if (ini_open(path) != 1) {
      err_set_file(1, ERR_FILE_OPEN, kOpenLine, kModule);
      g_engineError.module = ERR_MODULE_GAME;
      return false;
    }
    int32_t v = 0;
    if (ini_get_int_path(0, "PLAYERDATA\\Gold", 1, &v) == 1) m_gold = v;
    for (int32_t n = 1; ini_get_int_path(0, "PLAYERDATA\\PLAYER", n, &v) == 1; ++n) Join(v);
    for (int32_t n = 1; ini_get_int_path(0, "PLAYERDATA\\ITEM", n, &v) == 1; ++n) AddItem(v);
    for (int32_t h = ini_find_section("PLAYER"); h != -1; h = ini_next_section("PLAYER", h)) ReadPlayerSection(h);
  } catch (CMemException*) {
    ok = false;
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  ini_close();
  if (!ok) {
    err_set_file(1, ERR_OUT_OF_MEMORY, kMemoryLine, kModule);
    g_engineError.module = ERR_MODULE_GAME;
  }
  return ok;
}

void CPlayerData::ReadPlayerSection(int32_t h) {
  int32_t sequence = -1;
  if (ini_get_int(h, "Sequence", 1, &sequence) != 1 || sequence < 0 || sequence >= kPartyCharacters) return;
  CCharacter& ch = m_characters[sequence];
  ch.m_class = sequence;
  // A name too long for its field is dropped whole, as the tables drop theirs.
  tables::read_text(h, "Name", ch.m_name);
  int32_t v = 0;
  if (ini_get_int(h, "HP", 1, &v) == 1) ch.m_maxHP = ch.m_hp = v;
  if (ini_get_int(h, "MP", 1, &v) == 1) ch.m_maxMP = ch.m_mp = v;
  tables::read_int(h, "Exp", &ch.m_exp);
  tables::read_int(h, "Attack", &ch.m_attack);
  tables::read_int(h, "Defense", &ch.m_defense);
  tables::read_int(h, "MagicAttack", &ch.m_magicAttack);
  tables::read_int(h, "MagicDefense", &ch.m_magicDefense);
  tables::read_int(h, "React", &ch.m_react);
  for (const EquipKey& k : kEquipKeys) {
    int32_t item = 0;
    if (ini_get_int(h, k.key, 1, &item) == 1 && item != 0 && ch.CanEquip(item)) ch.Equip(k.slot, item);
  }
  // More ball places than a character has are cut to six.
  if (ini_get_int(h, "MaxMagicBall", 1, &v) == 1) ch.SetMagicBallSlots(v);
  for (int32_t n = 1;; ++n) {
    const char* value = ini_get_value(h, "MagicBall", n);
    if (!value) break;
    int32_t numbers[2] = {0, 0};
    if (tables::parse_number_list(value, numbers, 2, 0) < 1) continue;
    CMagicBallTable* balls = GetMagicBallTable();
    if (!balls || !balls->Find(ItemSequence(numbers[0]))) continue;
    auto ball = std::make_unique<CMagicBall>(numbers[0]);
    ball->GainExp(numbers[1]);
    // A ball beyond the character's places stays with the party.
    if (ch.AddMagicBall(ball.get()) != -1)
      (void)ball.release();
    else
      m_balls.push_back(std::move(ball));
  }
  if (ini_get_int(h, "MagicBook", 1, &v) == 1) {
    if (CMagicBook* book = NewMagicBook(v)) {
      // The book leaves the party's shelf for the character.
      (void)m_books.back().release();
      m_books.pop_back();
      for (int32_t n = 1; ini_get_int(h, "WriteMagic", n, &v) == 1; ++n) book->WriteMagic(v);
      ch.SetMagicBook(book);
    }
  }
  ch.ApplyLevelUps();
}

// ---- the party block

bool CPlayerData::Save(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kSaving);
  Serialize(s);
  return s.ok();
}

bool CPlayerData::Load(CSaveFile& file) {
  // Read into a party of its own first: a damaged block changes nothing.
  CPlayerData loaded{NoFile{}};
  SaveSerializer s(file, SaveSerializer::kLoading);
  loaded.Serialize(s);
  if (!s.ok()) return false;
  TakeStateOf(loaded);
  DropMissingItems();
  return true;
}

void CPlayerData::Serialize(SaveSerializer& s) {
  s.Zeros(6);
  s.Raw(m_battleFlags, sizeof m_battleFlags);
  s.Raw(m_learned, sizeof m_learned);
  s.Bounded(m_itemCount, 0, kInventorySize);
  int32_t characters = kPartyCharacters;
  s.Bounded(characters, kPartyCharacters, kPartyCharacters);
  for (CCharacter& ch : m_characters) {
    if (!s.ok()) return;
    ch.Serialize(s);
  }
  for (InventoryEntry& e : m_inventory) {
    s.Field(e.id);
    s.Field(e.count);
    s.Field(e.icon);
    s.Field(e.previous);
  }
  uint32_t books = static_cast<uint32_t>(m_books.size());
  s.Count(books, kMaxSavedBooks, kMagicBookMinBytes);
  if (s.loading()) m_books.clear();
  for (uint32_t i = 0; i < books && s.ok(); ++i) {
    if (s.loading()) m_books.push_back(std::make_unique<CMagicBook>());
    m_books[i]->Serialize(s);
  }
  uint32_t balls = static_cast<uint32_t>(m_balls.size());
  s.Count(balls, kMaxSavedBalls, kMagicBallBytes);
  if (s.loading()) m_balls.clear();
  for (uint32_t i = 0; i < balls && s.ok(); ++i) {
    if (s.loading()) m_balls.push_back(std::make_unique<CMagicBall>());
    m_balls[i]->Serialize(s);
  }
  s.Field(m_nextBookSerial);
  s.Field(m_gold);
  for (int32_t& slot : m_slots) s.Bounded(slot, -1, kPartyCharacters - 1);
}

void CPlayerData::TakeStateOf(CPlayerData& o) {
  std::memcpy(m_battleFlags, o.m_battleFlags, sizeof m_battleFlags);
  std::memcpy(m_learned, o.m_learned, sizeof m_learned);
  m_itemCount = o.m_itemCount;
  for (int32_t c = 0; c < kPartyCharacters; ++c) m_characters[c].TakeStateOf(o.m_characters[c]);
  std::copy(o.m_inventory, o.m_inventory + kInventorySize, m_inventory);
  m_books = std::move(o.m_books);
  m_balls = std::move(o.m_balls);
  m_nextBookSerial = o.m_nextBookSerial;
  m_gold = o.m_gold;
  std::copy(o.m_slots, o.m_slots + kPartySlots, m_slots);
}

// Entries whose item the tables no longer have go whole, and nobody wears
// them. The scan stays on an index after removing its entry, and ends even
// on an entry of id 0, which RemoveItem would leave in place.
void CPlayerData::DropMissingItems() {
  int32_t i = 0;
  while (i < m_itemCount) {
    const int32_t id = m_inventory[i].id;
    if (ItemExists(id)) {
      ++i;
      continue;
    }
    std::copy(m_inventory + i + 1, m_inventory + m_itemCount, m_inventory + i);
    --m_itemCount;
    m_inventory[m_itemCount] = InventoryEntry{};
    if (id != 0) UnequipFromParty(id);
  }
}
