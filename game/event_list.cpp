/*
 * Parses a stage's event block into lists keyed by id and walks the records of a list by kind.
 * Deserialize takes each list from GetList, sets its type and fills it through Add; afterwards
 * Find gives the list and FindFirst and FindNext step through it. The place of a walk is kept in
 * the list itself, so two walks of the same kind over one list disturb each other.
 */
#include "game/event_list.h"

namespace {

// Puts the lowest byte first and reads byte by byte, so p needs no alignment.
int32_t ReadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

const EventRecord* CEventList::FindFirst(int32_t kind) {
  if (kind < 0 || kind >= kEventKinds) return nullptr;
  m_cursors[kind] = 0;
  return FindNext(kind);
}

const EventRecord* CEventList::FindNext(int32_t kind) {
  if (kind < 0 || kind >= kEventKinds) return nullptr;
  // The cursor is the index of the next record to test. With kinds 3, 1, 3 a walk of kind 3
  // returns records 0 and 2, leaving the cursor at 1 and then 3.
  for (size_t i = m_cursors[kind]; i < m_records.size(); ++i) {
    if (m_records[i].kind == kind) {
      m_cursors[kind] = static_cast<uint32_t>(i + 1);
      return &m_records[i];
    }
  }
  return nullptr;
}

CEventList* CEventTable::Find(int32_t id) {
  auto it = m_lists.find(static_cast<uint32_t>(id));
  return it == m_lists.end() ? nullptr : it->second.get();
}

CEventList* CEventTable::GetList(int32_t id) {
  // Indexing the map adds a null slot for a new id, which the else branch fills. A known id keeps
  // its object, so pointers to that list stay valid.
  std::unique_ptr<CEventList>& slot = m_lists[static_cast<uint32_t>(id)];
  if (slot) {
    slot->ClearRecords();
  } else {
    slot = std::make_unique<CEventList>();
    slot->SetId(id);
  }
  return slot.get();
}

bool CEventTable::Deserialize(const uint8_t* block, size_t size) {
  Clear();
  if (!block && size) return false;
  size_t at = 0;
  // Each step of at is checked against the bytes left beforehand, so this subtraction cannot wrap.
  auto left = [&] { return size - at; };
  if (left() < 4) return false;
  int32_t lists = ReadI32(block);
  at = 4;
  // Each list takes at least its 12-byte head.
  if (lists < 0 || static_cast<size_t>(lists) > left() / 12) return false;
  for (int32_t l = 0; l < lists; ++l) {
    if (left() < 12) {
      Clear();
      return false;
    }
    int32_t id = ReadI32(block + at), type = ReadI32(block + at + 4), count = ReadI32(block + at + 8);
    at += 12;
    // Dividing the bytes left avoids a product that could overflow: 60 bytes left allow at most 2
    // records.
    if (count < 0 || static_cast<size_t>(count) > left() / kEventRecordSize) {
      Clear();
      return false;
    }
    CEventList* list = GetList(id);
    list->SetType(type);
    for (int32_t r = 0; r < count; ++r, at += kEventRecordSize) {
      EventRecord e;
      e.kind = ReadI32(block + at);
      e.number = ReadI32(block + at + 4);
      for (int i = 0; i < 5; ++i) e.args[i] = ReadI32(block + at + 8 + 4 * i);
      list->Add(e);
    }
  }
  // Bytes after the last list are ignored.
  return true;
}
