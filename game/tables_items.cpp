/*
 * Loads items, magic balls, magic books, treasures and stores from their setting files and answers
 * lookups by Sequence. The Load methods differ only in the source and the reader they give
 * load_keyed, and the readers overwrite just those fields of a zeroed record that the section
 * supplies. A store's goods are the exception to plain copying: two numbers are packed into each
 * slot.
 */
#include "game/tables_items.h"

using tables::read_int;
using tables::read_text;

namespace {
// All five sources skip a Sequence of 0, so 0 never finds a record in these tables.
const tables::TableSource kItems{"ITEM", 732, 748, "Svdata", false};
const tables::TableSource kBalls{"MAGICBALL", 1382, 1398, "Svdata", false};
const tables::TableSource kBooks{"MAGICBOOK", 2037, 2053, "Svdata", false};
const tables::TableSource kTreasure{"TREASURE", 1273, 1289, "Svdata", false};
const tables::TableSource kStores{"STORE", 1125, 1141, "Svdata", false};

void read_item(int32_t h, ItemRecord& r) {
  read_text(h, "Name", r.Name);
  read_text(h, "Note", r.Note);
  read_int(h, "Buy", &r.Buy);
  read_int(h, "Sell", &r.Sell);
  read_int(h, "Icon", &r.Icon);
  read_int(h, "HP", &r.HP);
  read_int(h, "MP", &r.MP);
  read_int(h, "HPPercent", &r.HPPercent);
  read_int(h, "MPPercent", &r.MPPercent);
  read_int(h, "Attrib", &r.Attrib);
  read_int(h, "Cure", &r.Cure);
  read_int(h, "Make", &r.Make);
  read_int(h, "Time", &r.Time);
  read_int(h, "Mode", &r.Mode);
  read_int(h, "Distance", &r.Distance);
  read_int(h, "Range", &r.Range);
  read_int(h, "Target", &r.Target);
  read_int(h, "Sort", &r.Sort);
}

void read_ball(int32_t h, MagicBallRecord& r) {
  read_text(h, "Name", r.Name);
  read_text(h, "Note", r.Note);
  read_int(h, "Buy", &r.Buy);
  read_int(h, "Sell", &r.Sell);
  read_int(h, "Icon", &r.Icon);
  read_int(h, "Level", &r.Level);
  read_int(h, "Attrib", &r.Attrib);
  // The keys count from 1 and the slots from 0. "Level" above is a separate key with its own
  // field.
  read_int(h, "Level1", &r.LevelStep[0]);
  read_int(h, "Level2", &r.LevelStep[1]);
  read_int(h, "Level3", &r.LevelStep[2]);
  read_int(h, "Level4", &r.LevelStep[3]);
}

void read_book(int32_t h, MagicBookRecord& r) {
  read_text(h, "Name", r.Name);
  read_text(h, "Note", r.Note);
  read_int(h, "Buy", &r.Buy);
  read_int(h, "Sell", &r.Sell);
  read_int(h, "Icon", &r.Icon);
  read_int(h, "Write", &r.Write);
}

void read_treasure(int32_t h, TreasureRecord& r) {
  read_int(h, "Item", &r.Item);
  read_int(h, "Number1", &r.Number1);
  read_int(h, "Number2", &r.Number2);
  read_int(h, "Level", &r.Level);
}

void read_store(int32_t h, StoreRecord& r) {
  read_int(h, "Boss", &r.Boss);
  read_int(h, "Type", &r.Type);
  read_int(h, "TOTALITEM", &r.TOTALITEM);
  // Keeps the loop within kStoreGoods slots and stores the reduced count, so readers of the record
  // see the same limit. A negative count stays as it is and reads no goods.
  if (r.TOTALITEM > kStoreGoods) r.TOTALITEM = kStoreGoods;
  for (int32_t i = 0; i < r.TOTALITEM; ++i) {
    // "kind sequence"; a value with one number names no item, and the slot
    // stays empty rather than take a kind it does not give.
    const char* p = ini_get_value(h, "ITEM", i + 1);
    int32_t kind = 0, sequence = 0;
    // The order matters: p is tested for null before use, and each next_number moves it on, so the
    // kind has to be read before the sequence. Base 0 also accepts 0x and octal forms.
    if (!p || !tables::next_number(&p, 0, &kind) || !tables::next_number(&p, 0, &sequence)) continue;
    // The kind takes the upper 16 bits and the sequence the lower: "2 5" gives 2 * 65536 + 5 =
    // 131077. The halves come apart again only while the sequence is within 0 to 65535. Unsigned
    // arithmetic makes a large kind wrap instead of overflowing.
    r.goods[i] = static_cast<int32_t>(static_cast<uint32_t>(kind) * 65536u + static_cast<uint32_t>(sequence));
  }
}
}  // namespace

bool CItemTable::Load(const char* path) { return tables::load_keyed(m_records, path, kItems, read_item); }
bool CMagicBallTable::Load(const char* path) { return tables::load_keyed(m_records, path, kBalls, read_ball); }
bool CMagicBookTable::Load(const char* path) { return tables::load_keyed(m_records, path, kBooks, read_book); }
bool CTreasureTable::Load(const char* path) {
  return tables::load_keyed(m_records, path, kTreasure, read_treasure);
}
bool CStoreTable::Load(const char* path) { return tables::load_keyed(m_records, path, kStores, read_store); }

// Writes both text lookups for a table whose class declares them and whose record has Name and
// Note. The texts belong to the record and go with it on the next Load.
#define SV_NAME_NOTE(Table)                           \
  const char* Table::GetName(int32_t s) const {       \
    const auto* r = Find(s);                          \
    return r ? r->Name : nullptr;                     \
  }                                                   \
  const char* Table::GetNote(int32_t s) const {       \
    const auto* r = Find(s);                          \
    return r ? r->Note : nullptr;                     \
  }
SV_NAME_NOTE(CItemTable)
SV_NAME_NOTE(CMagicBallTable)
SV_NAME_NOTE(CMagicBookTable)
#undef SV_NAME_NOTE

int32_t CTreasureTable::GetItem(int32_t s) const {
  const TreasureRecord* r = Find(s);
  // 0 stands both for an unknown treasure and for one that names no item.
  return r ? r->Item : 0;
}

int32_t CTreasureTable::GetLevel(int32_t s) const {
  const TreasureRecord* r = Find(s);
  return r ? r->Level : 0;
}

// Either pointer may be null when that number is not wanted. For an unknown Sequence the outputs
// are still set to 0, and only the result tells this from a treasure whose numbers are 0.
int32_t CTreasureTable::GetNumbers(int32_t s, int32_t* number1, int32_t* number2) const {
  const TreasureRecord* r = Find(s);
  if (number1) *number1 = r ? r->Number1 : 0;
  if (number2) *number2 = r ? r->Number2 : 0;
  return r ? 1 : 0;
}
