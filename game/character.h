// A playable character: level and experience, hit and magic points, the five
// fighting values, resistances, seven equipment slots whose items add their
// bonuses, status bits, one magic book and up to six magic balls. Growth per
// level comes from the LEVEL table, item bonuses from the WEAPON and THING
// tables.
#pragma once
#include <cstdint>
#include <memory>

class CSaveFile;
class SaveSerializer;
class CMagicBook;
class CMagicBall;

// Equipment slot numbers, the bit numbers of an item's slot mask. The
// character keeps its items in another order (see CCharacter::Equipment):
// the two are matched by name, never by position.
enum EquipSlot : int32_t {
  EQUIP_HELMET = 0,
  EQUIP_ARMOR = 1,
  EQUIP_WEAPON = 2,
  EQUIP_SHIELD = 3,
  EQUIP_BOOT = 4,
  EQUIP_ITEM1 = 5,
  EQUIP_ITEM2 = 6,
};
constexpr int32_t kEquipSlots = 7;
constexpr int32_t kMaxMagicBalls = 6;
constexpr int32_t kDefaultMagicBallSlots = 4;
constexpr int32_t kCharacterNameSize = 24;
constexpr int32_t kAttributeResists = 12;
constexpr int32_t kStatusResists = 10;
constexpr int32_t kMaxLevel = 99;
constexpr int32_t kCharacterClasses = 6;

// The regeneration items a character heals by while the party walks.
constexpr int32_t kItemSlowRegeneration = 0x200B6;  // 1 HP every 32 updates
constexpr int32_t kItemFastRegeneration = 0x200C6;  // 1 HP every 16 updates

class CCharacter {
 public:
  // The items worn, in the order the character keeps (and saves) them.
  struct Equipment {
    int32_t helmet = 0;
    int32_t weapon = 0;
    int32_t shield = 0;
    int32_t armor = 0;
    int32_t boot = 0;
    int32_t item1 = 0;
    int32_t item2 = 0;
  };

  CCharacter();
  virtual ~CCharacter();
  CCharacter(const CCharacter&) = delete;
  CCharacter& operator=(const CCharacter&) = delete;
  // Takes everything of other but its name.
  void TakeStateOf(CCharacter& other);

  // Equipment by slot number (EquipSlot).
  bool CanEquip(int32_t item) const;
  bool JobAllows(int32_t item) const;
  // 1 when the slot takes the item and its bonuses. The item the slot held
  // comes off with its bonuses and is not handed back: callers that keep it
  // unequip first.
  int32_t Equip(int32_t slot, int32_t item);
  // The item that was in the slot, 0 when none; its bonuses go.
  int32_t Unequip(int32_t slot);
  int32_t UnequipShield() { return Unequip(EQUIP_SHIELD); }
  // Takes the item off whichever slot holds it; 0 when it is not worn.
  int32_t UnequipItem(int32_t item);
  int32_t GetEquip(int32_t slot) const;
  bool HasEquipped(int32_t item) const;
  const Equipment& GetEquipment() const { return m_equip; }

  // Magic balls in places 0 to slots - 1.
  int32_t GetMagicBallSlots() const { return m_ballSlots; }
  void SetMagicBallSlots(int32_t n);
  int32_t GetUsedMagicBallSlots() const;
  CMagicBall* GetMagicBall(int32_t i) const;
  // Takes the ball into the first empty place below the slot count: the
  // place, -1 when full (the caller keeps the ball then).
  int32_t AddMagicBall(CMagicBall* ball);
  // The ball of place i, which becomes empty; null when none.
  CMagicBall* TakeMagicBall(int32_t i);
  CMagicBook* GetMagicBook() const { return m_book.get(); }
  // The character owns the book from here on (the old one is deleted).
  void SetMagicBook(CMagicBook* book);
  CMagicBook* TakeMagicBook() { return m_book.release(); }

  bool CanCastMagic(int32_t m) const;

  int32_t GetNextLevelExp() const;
  bool CanLevelUp() const;
  void ApplyLevelUps();

  // Once per update for every party member on the map: the regeneration
  // items heal.
  void MapStep();

  bool Save(CSaveFile& file);
  bool Load(CSaveFile& file);
  // Both directions. Loading, the book and the balls are replaced by those
  // read; a level, class or slot count out of bounds fails.
  void Serialize(SaveSerializer& s);

  char m_name[kCharacterNameSize];
  int32_t m_exp;
  int32_t m_level;
  int32_t m_maxHP, m_hp, m_maxMP, m_mp;
  int32_t m_attack, m_defense, m_magicAttack, m_magicDefense, m_react;
  int32_t m_attributeResist[kAttributeResists];
  int32_t m_statusResist[kStatusResists];
  int32_t m_class;
  uint32_t m_status;
  uint8_t m_joinedBefore;

 private:
  int32_t* SlotItem(int32_t slot);
  // sign +1 puts the item's bonuses on, -1 takes them off.
  void ApplyBonuses(int32_t slot, int32_t item, int32_t sign);
  bool CanCast(int32_t m, int32_t depth) const;

  Equipment m_equip;
  int32_t m_ballSlots;
  std::unique_ptr<CMagicBook> m_book;
  std::unique_ptr<CMagicBall> m_balls[kMaxMagicBalls];
};
