// What the data tables share: a keyed table holds its records by value under
// their "Sequence", filled from one setting file, one section per record.
// Record addresses stay valid until the table is emptied or loaded again;
// whatever must outlive a reload keeps the Sequence and looks it up again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>

#include "engine/core/error.h"
#include "engine/core/mem_exception.h"
#include "engine/ini/ini.h"

namespace tables {

// Where a table's file is and which lines its two errors carry.
struct TableSource {
  const char* section;
  int32_t openLine;    // the file cannot be opened: code -3
  int32_t memoryLine;  // memory ran out: code -1
  const char* module;  // the source name the error shows
  bool keepZero;       // a Sequence of 0 is stored like any other
};

// The first occurrence of a number key; the field keeps its value when the
// key is missing.
void read_int(int32_t section, const char* key, int32_t* field);
void read_int_at(int32_t section, const char* key, int32_t occurrence, int32_t* field);
// A text is kept only when it fits its field with its terminator; a longer
// one is dropped whole (the field stays as it was), never cut.
void read_text(int32_t section, const char* key, char* field, size_t size);
template <size_t N>
void read_text(int32_t section, const char* key, char (&field)[N]) {
  read_text(section, key, field, N);
}
// Copies text into a field only when it fits, as above; false otherwise.
bool put_text(char* field, size_t size, const char* text);
// Up to max numbers of a value separated by blanks, commas or TABs, each in
// the base its form gives (0x hexadecimal, a leading 0 octal, otherwise
// decimal) or, with base 10, always decimal. Returns how many were read.
int32_t parse_number_list(const char* value, int32_t* out, int32_t max, int base);
// One number of such a list; false at the end of the value. p moves past it.
bool next_number(const char** p, int base, int32_t* out);

void record_open_error(const TableSource& src);
void record_memory_error(const TableSource& src);

// Opens the table's file and runs read() while it is open. A file that does
// not open records code -3; memory running out in the open or in the read
// (either exception) runs undo, closes the file, records code -1 and gives
// false.
template <class Read, class Undo>
bool read_open_file(const char* path, const TableSource& src, Read read, Undo undo) {
  try {
    if (ini_open(path) != 1) {
      record_open_error(src);
      return false;
    }
    read();
    ini_close();
    return true;
  } catch (CMemException*) {
  } catch (const std::bad_alloc&) {
  }
  undo();
  ini_close();
  record_memory_error(src);
  return false;
}

// Reads every section of the table's name into map: read(section, record)
// fills a zeroed record whose Sequence is set. A section without a Sequence
// (or with 0, unless kept) is skipped; a later section with the same
// Sequence replaces the earlier record whole.
template <class Record, class Read>
bool load_keyed(std::map<int32_t, Record>& map, const char* path, const TableSource& src,
                Read read) {
  map.clear();
  return read_open_file(
      path, src,
      [&] {
        for (int32_t h = ini_find_section(src.section); h != -1; h = ini_next_section(src.section, h)) {
          int32_t sequence = 0;
          if (ini_get_int(h, "Sequence", 1, &sequence) != 1) continue;
          if (sequence == 0 && !src.keepZero) continue;
          Record r;
          std::memset(static_cast<void*>(&r), 0, sizeof r);
          r.Sequence = sequence;
          read(h, r);
          map[sequence] = r;
        }
      },
      [&] { map.clear(); });
}

}  // namespace tables

// The common face of the keyed tables.
template <class Record>
class CKeyedTable : public CEngineObject {
 public:
  ~CKeyedTable() override {}
  Record* Find(int32_t sequence) {
    auto it = m_records.find(sequence);
    return it == m_records.end() ? nullptr : &it->second;
  }
  const Record* Find(int32_t sequence) const {
    auto it = m_records.find(sequence);
    return it == m_records.end() ? nullptr : &it->second;
  }
  size_t Count() const { return m_records.size(); }
  // In ascending Sequence order.
  const std::map<int32_t, Record>& Records() const { return m_records; }

 protected:
  std::map<int32_t, Record> m_records;
};
