// Item ids: kind << 16 | Sequence, naming everything the party can own.
// These functions are the one place that knows which table each kind lives
// in; a missing record gives null or 0, except the constants that need no
// record (the job mask 65535, the use time 1, the weapon slot mask 4).
#pragma once
#include <cstdint>

enum : int32_t {
  ITEM_KIND_WEAPON = 1,
  ITEM_KIND_THING = 2,
  ITEM_KIND_ITEM = 3,
  ITEM_KIND_MAGIC_BALL = 4,
  ITEM_KIND_MAGIC_BOOK = 5,
};

// Equipment-slot mask bits, in the order of a character's slots.
enum : int32_t {
  SLOT_HELMET = 1 << 0,
  SLOT_ARMOUR = 1 << 1,
  SLOT_WEAPON = 1 << 2,
  SLOT_SHIELD = 1 << 3,
  SLOT_BOOTS = 1 << 4,
  SLOT_ACCESSORY1 = 1 << 5,
  SLOT_ACCESSORY2 = 1 << 6,
};

constexpr int32_t MakeItemId(int32_t kind, int32_t sequence) {
  return static_cast<int32_t>((static_cast<uint32_t>(kind) << 16) | (static_cast<uint32_t>(sequence) & 0xFFFFu));
}
constexpr int32_t ItemKind(int32_t id) { return id >> 16; }
constexpr int32_t ItemSequence(int32_t id) { return id & 0xFFFF; }

const char* GetItemName(int32_t id);
const char* GetItemNote(int32_t id);
int32_t GetItemIcon(int32_t id);
int32_t GetItemBuyPrice(int32_t id);
int32_t GetItemSellPrice(int32_t id);
int32_t GetItemLevel(int32_t id);
int32_t GetItemJobMask(int32_t id);
int32_t GetItemTime(int32_t id);
int32_t GetItemSort(int32_t id);
int32_t GetItemSlotMask(int32_t id);
// The lowest slot of the mask, 0 to 6; 0 also when the mask is empty, so
// callers test the mask first.
int32_t GetItemSlot(int32_t id);
bool ItemExists(int32_t id);
bool IsItemSellable(int32_t id);
