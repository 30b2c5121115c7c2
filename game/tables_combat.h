// The combat tables: monsters, weapons, armour and accessories ("things"),
// and magic. The battle reads monsters and magic; the party, the shops and
// the menus reach weapons and things through the item functions.
#pragma once
#include <cstdint>

#include "game/table_common.h"

struct MonsterRecord {
  int32_t Sequence;
  char Name[24];
  char Model[160];
  char ReadModel[16];
  int32_t Level;
  int32_t MaxHP;
  int32_t MaxMP;
  int32_t HP;
  int32_t MP;
  int32_t ATT;
  int32_t DEF;
  int32_t MagicSprite;
  int32_t MagicDefense;
  int32_t React;
  int32_t Exp;
  int32_t MagicExp;
  int32_t Money;
  int32_t DropItem[3];
  int32_t DropRate[3];
  int32_t Attack[12];  // ATT01 to ATT12
  int32_t Status[10];  // Status01 to Status10
  int32_t Steal;
  int32_t Size;
  uint8_t Boss;
  uint8_t Fly;
  int32_t Move;
  int32_t ScriptIndex;
};

struct WeaponRecord {
  int32_t Sequence;
  char Name[16];
  char Note[64];
  char Model[32];
  int32_t Buy;
  int32_t Sell;
  int32_t Level;
  int32_t Job;  // the character classes that may equip it
  int32_t Attrib;
  int32_t Icon;
  int32_t Attack;
  int32_t Defense;
  int32_t MagicAttack;
  int32_t MagicDefense;
  int32_t React;
  int32_t Status;
  int32_t Special;  // bit 0: takes both hands
  int32_t Type;
  int32_t Mode;
  int32_t Distance;
  int32_t Range;
};

struct ThingRecord {
  int32_t Sequence;
  char Name[16];
  char Note[64];
  char Model1[32];
  char Model2[32];
  int32_t Buy;
  int32_t Sell;
  int32_t Level;
  int32_t Job;
  int32_t Attrib;
  int32_t Icon;
  int32_t Pos;  // the equipment-slot mask
  int32_t Attack;
  int32_t Defense;
  int32_t MagicAttack;
  int32_t MagicDefense;
  int32_t React;
  int32_t HP;
  int32_t MP;
  int32_t HPPercent;
  int32_t MPPercent;
  int32_t Key;
  int32_t Att[12];     // ATT01 to ATT12
  int32_t Status[10];  // STATUS01 to STATUS10
};

constexpr int32_t kMixedSlots = 12;

struct MagicRecord {
  int32_t Sequence;
  char Name[20];
  char Note[64];
  int32_t Level;
  int32_t Exp;
  int32_t Script;
  int32_t Attrib;  // bits 0 to 11: the twelve elements
  int32_t TotalMixed;  // at most 11: the Mixed slots hold TotalMixed + 1
  int32_t MP;
  int32_t Mixed[kMixedSlots];
  int32_t Summon;  // 1: a summoning
  int32_t Mode;
  int32_t Distance;
  int32_t Range;
  int32_t Target;
  int32_t Power;
};

class CMonsterTable : public CKeyedTable<MonsterRecord> {
 public:
  bool Load(const char* path);
};

class CWeaponTable : public CKeyedTable<WeaponRecord> {
 public:
  bool Load(const char* path);
  const char* GetName(int32_t sequence) const;
  const char* GetNote(int32_t sequence) const;
  // A two-handed weapon keeps the shield slot closed.
  bool IsTwoHanded(int32_t sequence) const;
};

class CThingTable : public CKeyedTable<ThingRecord> {
 public:
  bool Load(const char* path);
  const char* GetName(int32_t sequence) const;
  const char* GetNote(int32_t sequence) const;
  int32_t GetSlotMask(int32_t sequence) const;
};

class CMagicTable : public CKeyedTable<MagicRecord> {
 public:
  bool Load(const char* path);
  const char* GetName(int32_t sequence) const;
  const char* GetNote(int32_t sequence) const;
  bool IsSummon(int32_t sequence) const;
  // Two or more of the twelve element bits.
  bool IsMixed(int32_t sequence) const;
  // Neither a summoning nor mixed: what a magic ball can teach.
  bool IsPlain(int32_t sequence) const;
};
