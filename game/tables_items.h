// The item tables: consumables and key items, magic balls, magic books,
// treasure boxes and shop stock. Elsewhere these are named by item ids
// (kind << 16 | Sequence).
#pragma once
#include <cstdint>

#include "game/table_common.h"

struct ItemRecord {
  int32_t Sequence;
  char Name[16];
  char Note[64];
  int32_t Buy;
  int32_t Sell;
  int32_t Icon;
  int32_t HP;
  int32_t MP;
  int32_t HPPercent;
  int32_t MPPercent;
  int32_t Attrib;
  int32_t Cure;
  int32_t Make;
  int32_t Time;
  int32_t Mode;
  int32_t Distance;
  int32_t Range;
  int32_t Target;
  int32_t Sort;
};

struct MagicBallRecord {
  int32_t Sequence;
  char Name[16];
  char Note[64];
  int32_t Buy;
  int32_t Sell;
  int32_t Icon;
  int32_t Level;
  int32_t Attrib;
  int32_t LevelStep[4];  // Level1 to Level4: the ball's level thresholds
};

struct MagicBookRecord {
  int32_t Sequence;
  char Name[16];
  char Note[64];
  int32_t Buy;
  int32_t Sell;
  int32_t Icon;
  int32_t Write;  // the magic slots the book gives
};

struct TreasureRecord {
  int32_t Sequence;
  int32_t Item;  // -1: an ambush instead of an item
  int32_t Number1;
  int32_t Number2;
  int32_t Level;
};

constexpr int32_t kStoreGoods = 32;

struct StoreRecord {
  int32_t Sequence;
  int32_t Boss;
  int32_t Type;
  int32_t TOTALITEM;  // at most 32
  int32_t goods[kStoreGoods];  // item ids, 0 for an empty slot
};

class CItemTable : public CKeyedTable<ItemRecord> {
 public:
  bool Load(const char* path);
  const char* GetName(int32_t sequence) const;
  const char* GetNote(int32_t sequence) const;
};

class CMagicBallTable : public CKeyedTable<MagicBallRecord> {
 public:
  bool Load(const char* path);
  const char* GetName(int32_t sequence) const;
  const char* GetNote(int32_t sequence) const;
};

class CMagicBookTable : public CKeyedTable<MagicBookRecord> {
 public:
  bool Load(const char* path);
  const char* GetName(int32_t sequence) const;
  const char* GetNote(int32_t sequence) const;
};

class CTreasureTable : public CKeyedTable<TreasureRecord> {
 public:
  bool Load(const char* path);
  int32_t GetItem(int32_t sequence) const;
  int32_t GetLevel(int32_t sequence) const;
  // 1 with both numbers; 0 with both set to 0 when missing.
  int32_t GetNumbers(int32_t sequence, int32_t* number1, int32_t* number2) const;
};

class CStoreTable : public CKeyedTable<StoreRecord> {
 public:
  bool Load(const char* path);
};
