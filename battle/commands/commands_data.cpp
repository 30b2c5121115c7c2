// Magic (784-789), items (800-811) and the field (816-817).
#include "battle/commands/commands_common.h"
#include "battle/core/battle.h"
#include "battle/core/battlefield.h"
#include "battle/units/party_unit.h"
#include "game/character.h"
#include "game/items.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"

namespace {
using bsc::battle;
using bsc::party;
using bsc::Ref;

// The magic book of a party unit's character; null for a monster or a
// character without one.
CMagicBook* book_of(Ref r) {
  CPartyUnit* u = bsc::party_unit(r);
  return u && u->m_character ? u->m_character->GetMagicBook() : nullptr;
}

// Gives 0 alike for a stale reference, a monster and a character without a book, so a script's
// loop over the slots simply does not run.
int32_t bsc_book_slot_count(Ref r) {
  CMagicBook* book = book_of(r);
  return book ? book->GetSlotCount() : 0;
}

int32_t bsc_book_slot(Ref r, int32_t k) {
  // Separates two cases that book_of merges: a reference that names no unit gives 0, while a unit
  // without a book gives -1.
  if (!bsc::unit(r)) return 0;
  CMagicBook* book = book_of(r);
  return book ? book->GetSlot(k) : -1;
}

const MagicRecord* magic_record(int32_t magic) {
  CBattle* b = battle();
  // The magic table is reached through the set-up, and each link on the way may be null; the
  // commands below turn the null result into 0.
  if (!b || !b->m_setup || !b->m_setup->magic) return nullptr;
  return b->m_setup->magic->Find(magic);
}

// A result of 0 can mean a record whose MP is 0 as well as a number without a record.
int32_t bsc_magic_mp(int32_t magic) {
  const MagicRecord* m = magic_record(magic);
  return m ? m->MP : 0;
}

int32_t bsc_magic_power(int32_t magic) {
  const MagicRecord* m = magic_record(magic);
  return m ? m->Power : 0;
}

int32_t bsc_magic_attrib(int32_t magic) {
  const MagicRecord* m = magic_record(magic);
  return m ? m->Attrib : 0;
}

void bsc_set_party_flag(int32_t bit) {
  if (CPlayerData* p = party()) p->SetFlagBit(bit);
}

int32_t bsc_item_count() {
  CPlayerData* p = party();
  return p ? p->GetItemCount() : 0;
}

int32_t bsc_item_at(int32_t k) {
  CPlayerData* p = party();
  return p ? p->GetItemIdAt(k) : 0;
}

// The ITEM record of an item id (its Sequence in the low 16 bits).
int32_t item_value(int32_t item, int32_t ItemRecord::*field) {
  CBattle* b = battle();
  if (!b || !b->m_setup || !b->m_setup->items) return 0;
  // Only the low 16 bits choose the record: item 0x20005 reads record 5.
  const ItemRecord* r = b->m_setup->items->Find(item & 0xFFFF);
  return r ? r->*field : 0;
}

// The six value commands differ only in the field they name; the pointer to member lets item_value
// do the lookup and the null checks for all of them.
int32_t bsc_item_hp(int32_t item) { return item_value(item, &ItemRecord::HP); }
int32_t bsc_item_mp(int32_t item) { return item_value(item, &ItemRecord::MP); }
int32_t bsc_item_hp_percent(int32_t item) { return item_value(item, &ItemRecord::HPPercent); }
int32_t bsc_item_mp_percent(int32_t item) { return item_value(item, &ItemRecord::MPPercent); }
int32_t bsc_item_cure(int32_t item) { return item_value(item, &ItemRecord::Cure); }
int32_t bsc_item_make(int32_t item) { return item_value(item, &ItemRecord::Make); }

// The whole id is passed on here, not just the low 16 bits that item_value looks up.
void bsc_remove_item(int32_t item) {
  if (CPlayerData* p = party()) p->RemoveItem(item);
}

const char* bsc_item_name(int32_t item) {
  if (!battle()) return "";
  const char* name = GetItemName(item);
  // A missing name becomes an empty string, so the script gets a string in every case.
  return name ? name : "";
}

void bsc_add_item(int32_t item) {
  if (CPlayerData* p = party()) p->AddItem(item);
}

int32_t bsc_item_time(int32_t item) { return battle() ? GetItemTime(item) : 0; }

// Both coordinates run from 0 to kFieldCells - 1. The cell commands test this before they call
// GetCell.
bool on_field(int32_t x, int32_t y) { return x >= 0 && x < kFieldCells && y >= 0 && y < kFieldCells; }

int32_t bsc_cell_occupant(int32_t cx, int32_t cy) {
  CBattle* b = battle();
  if (!b) return 0;
  // A cell off the field reads as free, so this answer alone does not show that a unit may go
  // there; bsc_can_stand refuses such cells.
  if (!b->m_field || !on_field(cx, cy)) return kFreeCell;
  return b->m_field->GetCell(cx, cy);
}

// Tests the rectangle of w by h cells whose lowest corner is (x, y). It only answers the question
// and marks no cell.
int32_t bsc_can_stand(Ref r, int32_t x, int32_t y, int32_t w, int32_t h) {
  CBattleUnit* u = bsc::unit(r);
  // A unit is found only while a battle runs, so battle() needs no null test of its own after !u.
  if (!u || !battle()->m_field || !on_field(x, y) || w < 0 || h < 0) return 0;
  // Added in 64 bits because w and h come from the script and may be as large as 2147483647, which
  // would overflow 32 bits. Past this test the sums in the loops are in range.
  if (int64_t{x} + w > kFieldCells || int64_t{y} + h > kFieldCells) return 0;
  const CBattleField* field = battle()->m_field;
  for (int32_t j = y; j < y + h; ++j)
    for (int32_t i = x; i < x + w; ++i) {
      const uint16_t held = field->GetCell(i, j);
      // The unit's own cells do not block it, so it can shift by less than its size. If unit 7
      // holds columns 3 and 4 and asks for 4 and 5, column 4 passes because it holds 7, and column
      // 5 must be free.
      if (held != kFreeCell && held != u->m_unitNumber) return 0;
    }
  // Also reached when w or h is 0, as no cell is then tested.
  return 1;
}

}  // namespace

// Numbers 790-799 and 812-815 are not filled here. A new command needs its line in this list,
// since the functions above are local to this file and scripts reach them only through the table.
void bsc::register_data_commands() {
  scr_register_native(784, scr_native<&bsc_book_slot_count>);
  scr_register_native(785, scr_native<&bsc_book_slot>);
  scr_register_native(786, scr_native<&bsc_magic_mp>);
  scr_register_native(787, scr_native<&bsc_magic_power>);
  scr_register_native(788, scr_native<&bsc_magic_attrib>);
  scr_register_native(789, scr_native<&bsc_set_party_flag>);
  scr_register_native(800, scr_native<&bsc_item_count>);
  scr_register_native(801, scr_native<&bsc_item_at>);
  scr_register_native(802, scr_native<&bsc_item_hp>);
  scr_register_native(803, scr_native<&bsc_item_mp>);
  scr_register_native(804, scr_native<&bsc_item_hp_percent>);
  scr_register_native(805, scr_native<&bsc_item_mp_percent>);
  scr_register_native(806, scr_native<&bsc_item_cure>);
  scr_register_native(807, scr_native<&bsc_item_make>);
  scr_register_native(808, scr_native<&bsc_remove_item>);
  scr_register_native(809, scr_native<&bsc_item_name>);
  scr_register_native(810, scr_native<&bsc_add_item>);
  scr_register_native(811, scr_native<&bsc_item_time>);
  scr_register_native(816, scr_native<&bsc_cell_occupant>);
  scr_register_native(817, scr_native<&bsc_can_stand>);
}
