/*
 * Reads the world tables from ini data and answers lookups on them. Groups and areas go through
 * the shared keyed loader, with one reader function per record type; the level, message and string
 * tables walk their sections themselves and pass a second callback that empties them again. The
 * encounter draw links several tables: PickGroup weighs each slot of an area through
 * EncounterWeight, which takes rate and levels from the group table, which in turn looks its
 * monsters up in the monster table. Lookups of unknown numbers give 0 or null.
 */
#include "game/tables_world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/timing/random.h"
#include "game/accessors.h"
#include "game/roles.h"
#include "game/tables_combat.h"

using tables::read_int;
using tables::read_text;

namespace {
const tables::TableSource kGroups{"GROUP", 982, 998, "Svdata", false};
const tables::TableSource kAreas{"AREA", 1536, 1552, "Svdata", false};
const tables::TableSource kLevels{"LEVEL", 2174, 2190, "Svdata", false};
const tables::TableSource kFixes{"FIXMESSAGE", 2388, 2404, "Svdata", false};
const tables::TableSource kStrings{"MISC", 384, 384, "GameData", false};

void read_group(int32_t h, GroupRecord& r) {
  read_int(h, "Rate", &r.Rate);
  read_int(h, "Mob1", &r.Mob[0]);
  read_int(h, "Mob2", &r.Mob[1]);
  read_int(h, "Mob3", &r.Mob[2]);
  char key[8];
  for (int32_t i = 0; i < 3; ++i) {
    // Keys count from 1 and rows from 0, so Pos1 fills Pos[0].
    snprintf(key, sizeof key, "Pos%d", i + 1);
    tables::parse_number_list(ini_get_value(h, key, 1), r.Pos[i], 5, 0);
  }
}

void read_area(int32_t h, AreaRecord& r) {
  read_int(h, "Rate", &r.Rate);
  read_text(h, "Scene1", r.Scene1);
  read_text(h, "Scene2", r.Scene2);
  read_text(h, "Scene3", r.Scene3);
  for (int32_t i = 0; i < kAreaGroups; ++i) {
    // Starts at 0 for each slot, so an entry the file lacks cannot repeat the group of the slot
    // before it.
    int32_t v = 0;
    tables::read_int_at(h, "Group", i + 1, &v);
    // Slots hold 16 bits, so a group Sequence has to stay within 0 to 65535 to survive the cast.
    r.groups[i] = static_cast<uint16_t>(v);
  }
  read_text(h, "Music", r.Music);
}

// weight * percent / 100, truncating, without overflow.
int32_t scale(int32_t weight, int32_t percent) {
  // A small weight can vanish here: 3 at 30 percent is 90 / 100 = 0, which takes the group out of
  // the first draw in PickGroup.
  return static_cast<int32_t>(static_cast<int64_t>(weight) * percent / 100);
}
}  // namespace

// ---- groups

bool CGroupTable::Load(const char* path) { return tables::load_keyed(m_records, path, kGroups, read_group); }

int32_t CGroupTable::GetRate(int32_t s) const {
  const GroupRecord* r = Find(s);
  return r ? r->Rate : 0;
}

namespace {
// The levels of the group's monsters that exist and how many there are.
int32_t group_levels(const GroupRecord* g, int32_t* count) {
  *count = 0;
  int64_t sum = 0;
  CMonsterTable* monsters = GetMonsterTable();
  if (!g || !monsters) return 0;
  for (int32_t mob : g->Mob) {
    // A monster that Find does not know adds to neither the sum nor the count, while one listed
    // twice counts twice.
    if (const MonsterRecord* m = monsters->Find(mob)) {
      sum += m->Level;
      ++*count;
    }
  }
  return static_cast<int32_t>(static_cast<uint32_t>(sum));
}
}  // namespace

int32_t CGroupTable::SumLevels(int32_t s) const {
  int32_t count;
  return group_levels(Find(s), &count);
}

// Divides by the monsters found, not by the three places. Levels 10 and 13 with the third place
// empty give 23 / 2 = 11. A group with no known monster gives 0 instead of dividing by zero.
int32_t CGroupTable::AverageLevel(int32_t s) const {
  int32_t count;
  const int64_t sum = group_levels(Find(s), &count);
  return count ? static_cast<int32_t>(sum / count) : 0;
}

// ---- areas

bool CAreaTable::Load(const char* path) { return tables::load_keyed(m_records, path, kAreas, read_area); }

// The getters return a pointer into the record itself, so text obtained from GetMusic changes when
// SetMusic is called for the same area.
#define SV_AREA_TEXT(Getter, Field)               \
  const char* CAreaTable::Getter(int32_t s) const { \
    const AreaRecord* r = Find(s);                 \
    return r ? r->Field : nullptr;                 \
  }
SV_AREA_TEXT(GetScene1, Scene1)
SV_AREA_TEXT(GetScene2, Scene2)
SV_AREA_TEXT(GetScene3, Scene3)
SV_AREA_TEXT(GetMusic, Music)
#undef SV_AREA_TEXT

int32_t CAreaTable::GetRate(int32_t s) const {
  const AreaRecord* r = Find(s);
  return r ? r->Rate : 0;
}

void CAreaTable::SetMusic(int32_t s, const char* text) {
  AreaRecord* r = Find(s);
  if (!r) return;
  // Null text leaves an empty name. The text must not point into this same Music buffer, because
  // snprintf does not allow its source and target to overlap.
  snprintf(r->Music, sizeof r->Music, "%s", text ? text : "");
}

// The level test and the strength test each cut the weight, one after the other. Take Rate 100,
// two monsters of level 25 and a single party member of level 20: the average is 5 above, giving
// 70, and the sum 50 exceeds 2 * 20, giving 35.
int32_t CAreaTable::EncounterWeight(int32_t g, int32_t partySum, int32_t partyAverage) {
  const CGroupTable* groups = GetGroupTable();
  if (!groups) return 0;
  int32_t w = groups->GetRate(g);
  // A sum of 0 asks for the plain rate. Without this exit nearly every group would exceed three
  // times 0 and be cut to 30 percent.
  if (partySum == 0) return w;
  const int64_t d = static_cast<int64_t>(groups->AverageLevel(g)) - partyAverage;
  if (d >= 8)
    w = scale(w, 30);
  else if (d >= 6)
    w = scale(w, 50);
  else if (d >= 4)
    w = scale(w, 70);
  // The strength test in whole numbers: t > 1.5p is 2t > 3p.
  const int64_t t = groups->SumLevels(g);
  // Held in 64 bits so that 3 * p cannot overflow.
  const int64_t p = partySum;
  if (t > 3 * p)
    w = scale(w, 30);
  else if (t > 2 * p)
    w = scale(w, 50);
  else if (2 * t > 3 * p)
    w = scale(w, 70);
  return w;
}

int32_t CAreaTable::PickGroup(int32_t area, int32_t partySum, int32_t partyAverage) const {
  const AreaRecord* a = Find(area);
  if (!a) return 0;
  int32_t weights[kAreaGroups];
  // An empty slot gets weight 0 without a group lookup. A group entered in two slots is weighed
  // twice and so comes up more often.
  for (int32_t i = 0; i < kAreaGroups; ++i)
    weights[i] = a->groups[i] == 0 ? 0 : EncounterWeight(a->groups[i], partySum, partyAverage);
  int32_t slot = rand_weighted(weights, kAreaGroups);
  if (slot < 0) {
    // Nothing had weight (all reduced to 0, or rates of 0 or less): every
    // group of the area is as likely as the others.
    for (int32_t i = 0; i < kAreaGroups; ++i) weights[i] = a->groups[i] != 0 ? 1 : 0;
    slot = rand_weighted(weights, kAreaGroups);
  }
  return slot < 0 ? 0 : a->groups[slot];
}

// ---- levels

CLevelTable::CLevelTable() { memset(m_rows, 0, sizeof m_rows); }

bool CLevelTable::Load(const char* path) {
  // Cleared up front, so players and levels the file leaves out read as 0.
  memset(m_rows, 0, sizeof m_rows);
  return tables::read_open_file(
      path, kLevels,
      [&] {
        for (int32_t h = ini_find_section(kLevels.section); h != -1; h = ini_next_section(kLevels.section, h)) {
          int32_t player = -1;
          // A section without a Player from 0 to 5 is passed over; the check also keeps the index
          // inside m_rows.
          if (ini_get_int(h, "Player", 1, &player) != 1 || player < 0 || player >= kLevelPlayers) continue;
          char key[16];
          for (int32_t level = 0; level < kLevelCount; ++level) {
            snprintf(key, sizeof key, "Level%02d", level);
            int32_t* row = m_rows[player][level];
            // The row is emptied before parsing so that a second section for the same player
            // replaces the earlier numbers, even where its list is shorter or absent.
            memset(row, 0, 8 * sizeof *row);
            tables::parse_number_list(ini_get_value(h, key, 1), row, 8, 10);
          }
        }
      },
      [&] { memset(m_rows, 0, sizeof m_rows); });
}

// Only player and level are checked. The column must be 0 to 7, which the getters in the class
// guarantee by passing constants.
int32_t CLevelTable::Get(int32_t player, int32_t level, int32_t column) const {
  if (player < 0 || player >= kLevelPlayers || level < 0 || level >= kLevelCount) return 0;
  return m_rows[player][level][column];
}

int32_t CLevelTable::GetNextLevelExp(int32_t player, int32_t level) const {
  // The last row is level 99, so there is no next one; testing before the addition also keeps
  // level + 1 from overflowing.
  if (level >= kLevelCount - 1) return 0;
  return GetExp(player, level + 1);
}

// ---- fix messages

bool CFixMessageTable::Load(const char* path) {
  m_entries.clear();
  return tables::read_open_file(
      path, kFixes,
      [&] {
        for (int32_t h = ini_find_section(kFixes.section); h != -1; h = ini_next_section(kFixes.section, h)) {
          FixMessageEntry e{0, 0, 0};
          // An entry needs an Event to be kept, while Role and Message fall back to 0.
          if (ini_get_int(h, "Event", 1, &e.Event) != 1) continue;
          read_int(h, "Role", &e.Role);
          read_int(h, "Message", &e.Message);
          m_entries.push_back(e);
        }
      },
      [&] { m_entries.clear(); });
}

void CFixMessageTable::Apply(int32_t event) const {
  CRoleTable* roles = GetRoleTable();
  if (!roles) return;
  for (const FixMessageEntry& e : m_entries)
    if (e.Event == event) roles->SetMessage(e.Role, e.Message);
}

// ---- strings

CStringTable::~CStringTable() { Clear(); }

void CStringTable::Clear() {
  // The table owns its texts, each made with new[] in Load. Slots never filled are null, which
  // delete[] accepts.
  for (char* t : m_texts) delete[] t;
  m_texts.clear();
}

bool CStringTable::Load(const char* path, const char* section) {
  Clear();
  return tables::read_open_file(
      path, kStrings,
      [&] {
        const int32_t h = ini_find_section(section ? section : kStrings.section);
        int32_t max = 0;
        if (h != -1 && ini_get_int(h, "Max", 1, &max) == 1 && max > 0) {
          if (max > kStringTableMax) max = kStringTableMax;
          m_texts.assign(static_cast<size_t>(max), nullptr);
          // String entries are read from number 1 up to the first missing one. A malformed entry
          // is skipped and the loop goes on with the next.
          for (int32_t n = 1;; ++n) {
            const char* value = ini_get_value(h, "String", n);
            if (!value) break;
            // "index text": the text runs to the next blank, comma or TAB, and
            // byte 30 stands for a blank inside it.
            const char* p = value;
            while (*p == ' ' || *p == ',' || *p == '\t') ++p;
            if (*p < '0' || *p > '9') continue;
            int32_t index = -1;
            // Indexes start at 0 and must be below the capped Max, so a Max of 10 accepts 0 to 9.
            if (!tables::next_number(&p, 10, &index) || index < 0 || index >= max) continue;
            while (*p == ' ' || *p == ',' || *p == '\t') ++p;
            size_t len = 0;
            while (p[len] && p[len] != ' ' && p[len] != ',' && p[len] != '\t') ++len;
            if (len == 0) continue;
            char* text = new char[len + 1];
            for (size_t i = 0; i < len; ++i) text[i] = p[i] == 30 ? ' ' : p[i];
            text[len] = 0;
            // When two entries name the same index the later one wins, so the earlier text is
            // freed first.
            delete[] m_texts[static_cast<size_t>(index)];
            m_texts[static_cast<size_t>(index)] = text;
          }
        }
      },
      [&] { Clear(); });
}

// The pointer stays the table's property and is good only until the next Load or the table's
// destruction.
const char* CStringTable::Get(int32_t n) const {
  if (n < 0 || n >= Count()) return nullptr;
  return m_texts[static_cast<size_t>(n)];
}
