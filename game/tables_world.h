// The world tables: monster groups and encounter areas (with the encounter
// draw), the characters' growth per level, the message fixes of story events
// and the game's numbered interface texts.
#pragma once
#include <cstdint>
#include <vector>

#include "game/table_common.h"

struct GroupRecord {
  int32_t Sequence;
  int32_t Rate;  // the group's weight in an area's draw
  int32_t Mob[3];  // Mob1 to Mob3: monster Sequences, 0 for none
  int32_t Pos[3][5];  // Pos1 to Pos3
};

constexpr int32_t kAreaGroups = 30;

struct AreaRecord {
  int32_t Sequence;
  int32_t Rate;
  char Scene1[32];
  char Scene2[32];
  char Scene3[32];
  uint16_t groups[kAreaGroups];  // group Sequences, 0 for an empty slot
  char Music[16];
};

class CGroupTable : public CKeyedTable<GroupRecord> {
 public:
  bool Load(const char* path);
  int32_t GetRate(int32_t sequence) const;
  // Over the group's monsters that exist in the monster table.
  int32_t SumLevels(int32_t sequence) const;
  int32_t AverageLevel(int32_t sequence) const;
};

class CAreaTable : public CKeyedTable<AreaRecord> {
 public:
  bool Load(const char* path);
  const char* GetScene1(int32_t sequence) const;
  const char* GetScene2(int32_t sequence) const;
  const char* GetScene3(int32_t sequence) const;
  const char* GetMusic(int32_t sequence) const;
  int32_t GetRate(int32_t sequence) const;
  // At most 15 characters are kept.
  void SetMusic(int32_t sequence, const char* text);
  // The monster group of an encounter in the area for a party whose levels
  // sum to partySum with average partyAverage (0, 0: the plain rates); 0
  // when the area does not exist or has no groups.
  int32_t PickGroup(int32_t area, int32_t partySum, int32_t partyAverage) const;
  // A group's weight in that draw: its Rate, lowered for groups far above
  // the party in level and in summed strength.
  static int32_t EncounterWeight(int32_t group, int32_t partySum, int32_t partyAverage);
};

constexpr int32_t kLevelPlayers = 6;
constexpr int32_t kLevelCount = 100;

class CLevelTable : public CEngineObject {
 public:
  CLevelTable();
  bool Load(const char* path);
  int32_t GetExp(int32_t player, int32_t level) const { return Get(player, level, 0); }
  int32_t GetHPGain(int32_t player, int32_t level) const { return Get(player, level, 1); }
  int32_t GetMPGain(int32_t player, int32_t level) const { return Get(player, level, 2); }
  int32_t GetAttackGain(int32_t player, int32_t level) const { return Get(player, level, 3); }
  int32_t GetDefenseGain(int32_t player, int32_t level) const { return Get(player, level, 4); }
  int32_t GetMagicAttackGain(int32_t player, int32_t level) const { return Get(player, level, 5); }
  int32_t GetMagicDefenseGain(int32_t player, int32_t level) const { return Get(player, level, 6); }
  int32_t GetReactGain(int32_t player, int32_t level) const { return Get(player, level, 7); }
  // 0 at level 99.
  int32_t GetNextLevelExp(int32_t player, int32_t level) const;

 private:
  int32_t Get(int32_t player, int32_t level, int32_t column) const;
  int32_t m_rows[kLevelPlayers][kLevelCount][8];
};

struct FixMessageEntry {
  int32_t Event;
  int32_t Role;
  int32_t Message;
};

class CFixMessageTable : public CEngineObject {
 public:
  bool Load(const char* path);
  // Every entry of the event, in file order, moves its role on to its
  // message; entries whose role does not exist are passed over.
  void Apply(int32_t event) const;
  const std::vector<FixMessageEntry>& Entries() const { return m_entries; }

 private:
  std::vector<FixMessageEntry> m_entries;
};

// "Max" above this is taken as this: a count read from a file must not ask
// for gigabytes.
constexpr int32_t kStringTableMax = 65536;

class CStringTable : public CEngineObject {
 public:
  ~CStringTable() override;
  bool Load(const char* path, const char* section);
  // Text n (0 to count - 1), null when none was given.
  const char* Get(int32_t n) const;
  int32_t Count() const { return static_cast<int32_t>(m_texts.size()); }

 private:
  void Clear();
  std::vector<char*> m_texts;
};
