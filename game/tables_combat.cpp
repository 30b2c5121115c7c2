/*
 * Turns the monster, weapon, thing and magic sections of a setting file into records and answers
 * questions about them by Sequence. Each Load hands load_keyed a source and a reader; the reader
 * gets a zeroed record, so a missing key leaves 0 or an empty text. The lookups go through Find
 * and answer null, false or 0 for an unknown Sequence. Names and notes point into the stored
 * records, so they must not be kept across another Load.
 */
#include "game/tables_combat.h"

#include <bit>
#include <cstdio>

using tables::read_int;
using tables::read_int_at;
using tables::read_text;

namespace {
// The one source here that keeps a Sequence of 0; the other three tables skip such a section.
const tables::TableSource kMonsters{"MONSTER", 48, 64, "Svdata", true};
const tables::TableSource kWeapons{"WEAPON", 273, 289, "Svdata", false};
const tables::TableSource kThings{"THING", 487, 503, "Svdata", false};
const tables::TableSource kMagic{"MAGIC", 1846, 1862, "Svdata", false};

// Keys formed from a name and the numbers 1 to count ("ATT01" ... "ATT12"),
// made once: the loaders ask for them for every record of a reload.
struct CountedKeys {
  // Room for twelve keys of 15 characters; the longest made here, "DropItem3", has nine.
  char names[12][16];
  CountedKeys(const char* pattern, int32_t count) {
    for (int32_t i = 0; i < count && i < 12; ++i) snprintf(names[i], sizeof names[i], pattern, i + 1);
  }
};
const CountedKeys kDropItem("DropItem%d", 3);
const CountedKeys kDropRate("DropRate%d", 3);
const CountedKeys kAtt("ATT%02d", 12);
const CountedKeys kStatus("Status%02d", 10);

// count must not exceed the count the keys were built with, since the names after that are never
// filled in.
void read_counted(int32_t h, const CountedKeys& keys, int32_t* fields, int32_t count) {
  for (int32_t i = 0; i < count; ++i) read_int(h, keys.names[i], &fields[i]);
}

void read_monster(int32_t h, MonsterRecord& r) {
  read_text(h, "Name", r.Name);
  read_text(h, "Model", r.Model);
  read_text(h, "ReadModel", r.ReadModel);
  read_int(h, "Level", &r.Level);
  read_int(h, "HP", &r.HP);
  read_int(h, "MP", &r.MP);
  // The maximums have no key of their own and copy the values just read, so these lines must
  // follow the HP and MP reads; placed earlier they would store 0.
  r.MaxHP = r.HP;
  r.MaxMP = r.MP;
  read_int(h, "ATT", &r.ATT);
  read_int(h, "DEF", &r.DEF);
  read_int(h, "MagicSprite", &r.MagicSprite);
  read_int(h, "MagicDefense", &r.MagicDefense);
  read_int(h, "React", &r.React);
  read_int(h, "Exp", &r.Exp);
  read_int(h, "MagicExp", &r.MagicExp);
  read_int(h, "Money", &r.Money);
  read_counted(h, kDropItem, r.DropItem, 3);
  read_counted(h, kDropRate, r.DropRate, 3);
  read_counted(h, kAtt, r.Attack, 12);
  read_counted(h, kStatus, r.Status, 10);
  read_int(h, "Steal", &r.Steal);
  read_int(h, "Size", &r.Size);
  // The flags are single bytes while read_int writes 32 bits, so they pass through v. Only 1 sets
  // a flag; a 2 in the file gives 0.
  int32_t v = 0;
  read_int(h, "Boss", &v);
  r.Boss = v == 1 ? 1 : 0;
  // Without this reset a monster lacking the "Fly" key would take over its "Boss" value.
  v = 0;
  read_int(h, "Fly", &v);
  r.Fly = v == 1 ? 1 : 0;
  read_int(h, "Move", &r.Move);
  read_int(h, "ScriptIndex", &r.ScriptIndex);
}

void read_weapon(int32_t h, WeaponRecord& r) {
  read_text(h, "Name", r.Name);
  read_text(h, "Note", r.Note);
  read_text(h, "Model", r.Model);
  read_int(h, "Buy", &r.Buy);
  read_int(h, "Sell", &r.Sell);
  read_int(h, "Level", &r.Level);
  read_int(h, "Job", &r.Job);
  read_int(h, "Attrib", &r.Attrib);
  read_int(h, "Icon", &r.Icon);
  read_int(h, "Attack", &r.Attack);
  read_int(h, "Defense", &r.Defense);
  read_int(h, "MagicAttack", &r.MagicAttack);
  read_int(h, "MagicDefense", &r.MagicDefense);
  read_int(h, "React", &r.React);
  read_int(h, "Status", &r.Status);
  read_int(h, "Special", &r.Special);
  read_int(h, "Type", &r.Type);
  read_int(h, "Mode", &r.Mode);
  read_int(h, "Distance", &r.Distance);
  read_int(h, "Range", &r.Range);
}

void read_thing(int32_t h, ThingRecord& r) {
  read_text(h, "Name", r.Name);
  read_text(h, "Note", r.Note);
  read_text(h, "Model1", r.Model1);
  read_text(h, "Model2", r.Model2);
  read_int(h, "Buy", &r.Buy);
  read_int(h, "Sell", &r.Sell);
  read_int(h, "Level", &r.Level);
  read_int(h, "Job", &r.Job);
  read_int(h, "Attrib", &r.Attrib);
  read_int(h, "Icon", &r.Icon);
  read_int(h, "Pos", &r.Pos);
  read_int(h, "Attack", &r.Attack);
  read_int(h, "Defense", &r.Defense);
  read_int(h, "MagicAttack", &r.MagicAttack);
  read_int(h, "MagicDefense", &r.MagicDefense);
  read_int(h, "React", &r.React);
  read_int(h, "HP", &r.HP);
  read_int(h, "MP", &r.MP);
  read_int(h, "HPPercent", &r.HPPercent);
  read_int(h, "MPPercent", &r.MPPercent);
  read_int(h, "Key", &r.Key);
  // Shares its key names with the monsters' Attack fields, so a change to kAtt affects both
  // tables.
  read_counted(h, kAtt, r.Att, 12);
  read_counted(h, kStatus, r.Status, 10);  // keys match in any case
}

void read_magic(int32_t h, MagicRecord& r) {
  read_text(h, "Name", r.Name);
  read_text(h, "Note", r.Note);
  read_int(h, "Level", &r.Level);
  read_int(h, "Exp", &r.Exp);
  read_int(h, "Script", &r.Script);
  read_int(h, "Attrib", &r.Attrib);
  read_int(h, "TotalMixed", &r.TotalMixed);
  read_int(h, "MP", &r.MP);
  // TotalMixed + 1 occurrences, but never more than the slots: a larger
  // count would write past them, and readers of the record loop over
  // TotalMixed + 1 slots too.
  if (r.TotalMixed > kMixedSlots - 1) r.TotalMixed = kMixedSlots - 1;
  // "Mixed" is one key repeated, with occurrences counted from 1 and slots from 0. TotalMixed 2
  // reads occurrences 1 to 3 into slots 0 to 2; a missing TotalMixed still reads one, and a
  // negative one reads none.
  for (int32_t i = 0; i <= r.TotalMixed; ++i) read_int_at(h, "Mixed", i + 1, &r.Mixed[i]);
  read_int(h, "Summon", &r.Summon);
  read_int(h, "Mode", &r.Mode);
  read_int(h, "Distance", &r.Distance);
  read_int(h, "Range", &r.Range);
  read_int(h, "Target", &r.Target);
  read_int(h, "Power", &r.Power);
}

// Counts only the twelve element bits and ignores the higher ones: 0x1003 gives 2.
int element_count(int32_t attrib) { return std::popcount(static_cast<uint32_t>(attrib) & 0xFFFu); }
}  // namespace

// load_keyed empties the table before it opens the file, so after a failed Load the old records
// are gone, here and in the three tables below.
bool CMonsterTable::Load(const char* path) { return tables::load_keyed(m_records, path, kMonsters, read_monster); }
bool CWeaponTable::Load(const char* path) { return tables::load_keyed(m_records, path, kWeapons, read_weapon); }
bool CThingTable::Load(const char* path) { return tables::load_keyed(m_records, path, kThings, read_thing); }
bool CMagicTable::Load(const char* path) { return tables::load_keyed(m_records, path, kMagic, read_magic); }

const char* CWeaponTable::GetName(int32_t s) const {
  const WeaponRecord* r = Find(s);
  return r ? r->Name : nullptr;
}
const char* CWeaponTable::GetNote(int32_t s) const {
  const WeaponRecord* r = Find(s);
  return r ? r->Note : nullptr;
}
bool CWeaponTable::IsTwoHanded(int32_t s) const {
  const WeaponRecord* r = Find(s);
  // Tests bit 0 alone, whatever else Special holds: 5 is two-handed, 4 is not.
  return r && (r->Special & 1);
}

const char* CThingTable::GetName(int32_t s) const {
  const ThingRecord* r = Find(s);
  return r ? r->Name : nullptr;
}
const char* CThingTable::GetNote(int32_t s) const {
  const ThingRecord* r = Find(s);
  return r ? r->Note : nullptr;
}
int32_t CThingTable::GetSlotMask(int32_t s) const {
  const ThingRecord* r = Find(s);
  // An unknown Sequence and a thing whose Pos is 0 give the same answer; use Find to tell them
  // apart.
  return r ? r->Pos : 0;
}

const char* CMagicTable::GetName(int32_t s) const {
  const MagicRecord* r = Find(s);
  return r ? r->Name : nullptr;
}
const char* CMagicTable::GetNote(int32_t s) const {
  const MagicRecord* r = Find(s);
  return r ? r->Note : nullptr;
}
bool CMagicTable::IsSummon(int32_t s) const {
  const MagicRecord* r = Find(s);
  return r && r->Summon == 1;
}
bool CMagicTable::IsMixed(int32_t s) const {
  const MagicRecord* r = Find(s);
  // Does not look at Summon, so a summoning with two elements is mixed as well.
  return r && element_count(r->Attrib) >= 2;
}
bool CMagicTable::IsPlain(int32_t s) const {
  const MagicRecord* r = Find(s);
  // Not the opposite of IsMixed: an unknown Sequence fails both, and so does a summoning with a
  // single element. Magic without any element bit counts as plain.
  return r && r->Summon != 1 && element_count(r->Attrib) < 2;
}
