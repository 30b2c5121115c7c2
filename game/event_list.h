// The events of a stage: lists of records tying a map region (list 0: the
// stage as a whole) to script functions "DefaultEvent%03d", read from the
// event block of the stage's .MAP file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Kinds: 1 a follower enters the region, 2 the pointer rests over it, 3 a
// click on it, 4 an object arrives where it was sent, 5 the stage loaded.
constexpr int32_t kEventKinds = 16;
constexpr size_t kEventRecordSize = 28;

struct EventRecord {
  int32_t kind;
  int32_t number;  // n of "DefaultEvent%03d"
  int32_t args[5];
};

class CEventList {
 public:
  CEventList() : m_cursors{}, m_id(0), m_type(0) {}

  void Add(const EventRecord& record) { m_records.push_back(record); }
  // The search cursors stay where they are.
  void ClearRecords() { m_records.clear(); }
  // Walks of one kind: FindFirst, then FindNext until null. Each kind has its
  // own cursor, so walks of different kinds may interleave.
  const EventRecord* FindFirst(int32_t kind);
  const EventRecord* FindNext(int32_t kind);

  int32_t GetType() const { return m_type; }
  void SetType(int32_t type) { m_type = type; }
  int32_t GetId() const { return m_id; }
  void SetId(int32_t id) { m_id = id; }
  size_t Count() const { return m_records.size(); }
  const EventRecord& Record(size_t i) const { return m_records[i]; }

 private:
  uint32_t m_cursors[kEventKinds];
  int32_t m_id;
  int32_t m_type;
  std::vector<EventRecord> m_records;
};

class CEventTable {
 public:
  // Empties the table and reads an event block: a list count, then per list
  // its id, type, record count and 28-byte records. A block whose counts do
  // not fit its bytes is refused whole: false, the table empty. A repeated id
  // keeps only the last list.
  bool Deserialize(const uint8_t* block, size_t size);
  CEventList* Find(int32_t id);
  // The list of that id emptied of its records, or a new empty one.
  CEventList* GetList(int32_t id);
  void Clear() { m_lists.clear(); }
  size_t Count() const { return m_lists.size(); }

 private:
  std::map<uint32_t, std::unique_ptr<CEventList>> m_lists;
};
