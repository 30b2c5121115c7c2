/*
 * Answers questions about an item id by splitting it into kind and sequence and looking up the
 * record in that kind's table. The facts function copies the fields of five record types into one
 * struct, from which the getters pick; job mask, use time and slot mask also have fixed answers
 * for some kinds. Nothing is cached here, so a getter that needs the record looks it up on every
 * call.
 */
#include "game/items.h"

#include "game/accessors.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"

namespace {
// The fields every kind's record has.
struct ItemFacts {
  // Tells a record whose fields are all 0 from a missing one.
  bool found;
  // The two texts are pointers, not copies, so they last only as long as the table's text.
  const char* name;
  const char* note;
  int32_t icon;
  int32_t buy;
  int32_t sell;
  int32_t level;  // weapons, things and balls
  int32_t job;    // weapons and things
  int32_t time;   // items
  int32_t sort;   // items
  int32_t pos;    // things
};

template <class Table>
auto find_in(Table* table, int32_t sequence) -> decltype(table->Find(sequence)) {
  // Null means either no table or no such record, and callers need not tell them apart.
  return table ? table->Find(sequence) : nullptr;
}

ItemFacts facts(int32_t id) {
  ItemFacts f{};
  // Id 131077 is 2 << 16 | 5, so it is sequence 5 of kind 2.
  const int32_t s = ItemSequence(id);
  switch (ItemKind(id)) {
    case ITEM_KIND_WEAPON:
      // The braces fill ItemFacts by position, so a field added to the struct needs its value at
      // the same place in all five lists.
      if (const WeaponRecord* r = find_in(GetWeaponTable(), s))
        f = {true, r->Name, r->Note, r->Icon, r->Buy, r->Sell, r->Level, r->Job, 0, 0, 0};
      break;
    case ITEM_KIND_THING:
      if (const ThingRecord* r = find_in(GetThingTable(), s))
        f = {true, r->Name, r->Note, r->Icon, r->Buy, r->Sell, r->Level, r->Job, 0, 0, r->Pos};
      break;
    case ITEM_KIND_ITEM:
      if (const ItemRecord* r = find_in(GetItemTable(), s))
        f = {true, r->Name, r->Note, r->Icon, r->Buy, r->Sell, 0, 0, r->Time, r->Sort, 0};
      break;
    case ITEM_KIND_MAGIC_BALL:
      if (const MagicBallRecord* r = find_in(GetMagicBallTable(), s))
        f = {true, r->Name, r->Note, r->Icon, r->Buy, r->Sell, r->Level, 0, 0, 0, 0};
      break;
    case ITEM_KIND_MAGIC_BOOK:
      if (const MagicBookRecord* r = find_in(GetMagicBookTable(), s))
        f = {true, r->Name, r->Note, r->Icon, r->Buy, r->Sell, 0, 0, 0, 0, 0};
      break;
    default: break;
  }
  return f;
}

// The kinds run from 1 to 5 without a gap, so a range test is enough.
bool known_kind(int32_t id) { return ItemKind(id) >= ITEM_KIND_WEAPON && ItemKind(id) <= ITEM_KIND_MAGIC_BOOK; }
}  // namespace

const char* GetItemName(int32_t id) { return facts(id).name; }
const char* GetItemNote(int32_t id) { return facts(id).note; }
int32_t GetItemIcon(int32_t id) { return facts(id).icon; }
int32_t GetItemBuyPrice(int32_t id) { return facts(id).buy; }
int32_t GetItemSellPrice(int32_t id) { return facts(id).sell; }
int32_t GetItemLevel(int32_t id) { return facts(id).level; }

int32_t GetItemJobMask(int32_t id) {
  switch (ItemKind(id)) {
    case ITEM_KIND_WEAPON:
    case ITEM_KIND_THING: return facts(id).job;
    // 65535 sets the 16 low bits, so a test of any one of them succeeds.
    case ITEM_KIND_ITEM:
    case ITEM_KIND_MAGIC_BALL:
    case ITEM_KIND_MAGIC_BOOK: return 65535;
    default: return 0;
  }
}

int32_t GetItemTime(int32_t id) {
  if (ItemKind(id) == ITEM_KIND_ITEM) return facts(id).time;
  return known_kind(id) ? 1 : 0;
}

int32_t GetItemSort(int32_t id) { return ItemKind(id) == ITEM_KIND_ITEM ? facts(id).sort : 0; }

int32_t GetItemSlotMask(int32_t id) {
  switch (ItemKind(id)) {
    case ITEM_KIND_WEAPON: return SLOT_WEAPON;
    case ITEM_KIND_THING: return facts(id).pos;
    default: return 0;
  }
}

int32_t GetItemSlot(int32_t id) {
  const int32_t mask = GetItemSlotMask(id);
  // Tries the lowest bit first: a mask of 96 has bits 5 and 6 and gives slot 5. Bits above 6 are
  // not looked at.
  for (int32_t slot = 0; slot < 7; ++slot)
    if (mask & (1 << slot)) return slot;
  return 0;
}

bool ItemExists(int32_t id) { return facts(id).found; }
// A price of 0 doubles as the mark for not sellable, which also covers ids without a record.
bool IsItemSellable(int32_t id) { return GetItemSellPrice(id) != 0; }
