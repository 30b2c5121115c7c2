// The party: six playable characters, which of them travel together, the
// shared inventory, the magic books and balls the party owns, the gold, the
// magics it has learned and a few flags the battle keeps. One instance,
// made by the game window from "setting\player.ini" at start-up and for
// every new game, and reached through GetParty.
//
// Item ids are kind << 16 | Sequence (game/items.h).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/character.h"

class CSaveFile;
class SaveSerializer;
class CMagicBook;
class CMagicBall;

constexpr int32_t kPartyCharacters = 6;
constexpr int32_t kPartySlots = 6;
constexpr int32_t kTravellingSlots = 3;  // slots 0-2; 3-5 are the reserve
constexpr int32_t kInventorySize = 512;
constexpr int32_t kItemStackMax = 99;
constexpr int32_t kMagicCount = 128;
constexpr int32_t kBattleFlagBits = 80;
// A party member wearing this meets monsters twice as often.
constexpr int32_t kItemEncounterCharm = 0x200BF;
// Key items open locks: their icon.
constexpr int32_t kKeyIcon = 16;

struct InventoryEntry {
  int32_t id = 0;
  uint8_t count = 0;
  // Scratch fields of SortItems, kept in the save as they stand.
  uint8_t icon = 0;
  uint16_t previous = 0;
};

class CPlayerData {
 public:
  // The party of a new game, then "setting\player.ini" read into it.
  CPlayerData();
  // The party of a new game from another file (tests, tools).
  explicit CPlayerData(const char* path);
  virtual ~CPlayerData();
  CPlayerData(const CPlayerData&) = delete;
  CPlayerData& operator=(const CPlayerData&) = delete;

  // ---- inventory
  void AddItem(int32_t id);
  void RemoveItem(int32_t id);
  int32_t CountItem(int32_t id) const;
  int32_t GetItemCount() const { return m_itemCount; }
  int32_t GetItemIdAt(int32_t i) const;
  int32_t GetItemCountAt(int32_t i) const;
  const char* GetItemNameAt(int32_t i) const;
  const char* GetItemNoteAt(int32_t i) const;
  const InventoryEntry& GetEntry(int32_t i) const { return m_inventory[i]; }
  bool HasItemOrEquipped(int32_t id) const;
  bool PartyHasEquipped(int32_t id) const;
  void UnequipFromParty(int32_t id);
  void RemoveAllOfItem(int32_t id);
  void SortItems(int32_t mode);

  // ---- characters and party slots
  CCharacter* GetCharacter(int32_t c);
  int32_t GetPartyMember(int32_t slot) const;
  bool IsInParty(int32_t c) const;
  int32_t GetPartySize() const;
  int32_t GetLeader() const;
  bool SwapPartySlots(int32_t a, int32_t b);
  int32_t PrevMember(int32_t c) const;
  int32_t NextMember(int32_t c) const;
  bool Join(int32_t c);
  bool Leave(int32_t c);
  void HealParty();
  int32_t GetActiveLevelSum() const;
  int32_t GetActiveLevelAverage() const;

  // ---- magic
  void SetMagicLearned(int32_t m);
  int32_t IsMagicLearned(int32_t m) const;
  void LearnMagicFromBall(const CMagicBall* ball);
  CMagicBall* NewMagicBall(int32_t id);
  CMagicBook* NewMagicBook(int32_t id);
  int32_t GetMagicBallCount() const { return static_cast<int32_t>(m_balls.size()); }
  CMagicBall* GetMagicBall(int32_t i) const;
  // The party owns the ball (or book) from here on.
  void AppendMagicBall(CMagicBall* ball);
  // The removers hand the ball (or book) back to the caller, who owns it
  // then; false for a bad index or one the party does not hold.
  bool RemoveMagicBallAt(int32_t i);
  bool RemoveMagicBall(CMagicBall* ball);
  int32_t GetMagicBookCount() const { return static_cast<int32_t>(m_books.size()); }
  CMagicBook* GetMagicBook(int32_t i) const;
  void AppendMagicBook(CMagicBook* book);
  bool RemoveMagicBookAt(int32_t i);
  bool RemoveMagicBook(CMagicBook* book);
  void SortMagicBooks(int32_t mode);
  void SortMagicBalls(int32_t mode);

  // ---- gold and the battle's flags
  int32_t GetGold() const { return m_gold; }
  void SetGold(int32_t n) { m_gold = n; }
  int32_t AddGold(int32_t n);
  void SetFlagBit(int32_t n);
  bool TestFlagBit(int32_t n) const;

  bool OpenTreasure(int32_t treasure);

  // New - old of the two THING (or WEAPON) records' values, in the order
  // Attack, Defense, MagicAttack, MagicDefense, React, HP, MP.
  static void CompareThings(int32_t oldId, int32_t newId, int32_t out[7]);
  static void CompareWeapons(int32_t oldId, int32_t newId, int32_t out[7]);

  // ---- persistence
  // Reads a player settings file into the party; false when it does not
  // open (error code -3) or memory ran out (-1, with what was read kept).
  bool Load(const char* path);
  // The party block of a save game.
  bool Save(CSaveFile& file);
  // Reads a party block whole; only a sound block replaces the party (the
  // characters keep their names, which are not saved). Items the tables no
  // longer have disappear.
  bool Load(CSaveFile& file);

 private:
  struct NoFile {};
  explicit CPlayerData(NoFile);
  void Reset();
  void Serialize(SaveSerializer& s);
  void TakeStateOf(CPlayerData& other);
  void DropMissingItems();
  void ReadPlayerSection(int32_t section);

  uint8_t m_battleFlags[kBattleFlagBits / 8];
  uint8_t m_learned[kMagicCount];
  int32_t m_itemCount;
  CCharacter m_characters[kPartyCharacters];
  InventoryEntry m_inventory[kInventorySize];
  std::vector<std::unique_ptr<CMagicBook>> m_books;
  std::vector<std::unique_ptr<CMagicBall>> m_balls;
  int32_t m_nextBookSerial;
  int32_t m_gold;
  int32_t m_slots[kPartySlots];
};
