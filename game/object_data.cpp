/*
 * Reads the object definitions into a table of records keyed by Sequence and looks them up. Load
 * walks the OBJDATA sections, splits list values into words and turns them into numbers, bit masks
 * or point groups. Lookups go through one global table pointer, which has to be set first, as
 * FindObjData returns null without it. The pointer is only stored here, so the table's lifetime is
 * its maker's concern.
 */
#include "game/object_data.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/mem_exception.h"
#include "engine/ini/ini.h"

namespace {

const char kModule[] = "GameData.cpp";
CObjDataTable* g_objDataTable = nullptr;

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t'; }

std::vector<std::string> Words(const char* value) {
  std::vector<std::string> words;
  const char* p = value ? value : "";
  while (*p) {
    while (*p && IsSeparator(*p)) ++p;
    const char* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    if (p > start) words.emplace_back(start, p);
  }
  return words;
}

// Reads the leading digits and clamps to 32 bits: "12abc" gives 12, and a word without a number
// gives 0.
int32_t Decimal(const std::string& word) {
  errno = 0;
  long long v = std::strtoll(word.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t ParseObjDataBits(const char* value) {
  uint32_t bits = 0;
  for (const std::string& w : Words(value)) {
    int32_t n = 0;
    ini_parse_number(w.c_str(), &n);
    bits |= static_cast<uint32_t>(n);
  }
  return static_cast<int32_t>(bits);
}

// "0 5 6 7 8" gives first[0] = 5, second[0] = 6, third[0] = 7, first[1] = 8 and two points. With
// groups of two the other number goes to third, and second stays 0.
void ParseObjDataPaseo(const char* value, ObjDataRecord* r) {
  std::vector<std::string> words = Words(value);
  r->paseoMode = 0;
  r->pointCount = 0;
  std::memset(r->first, 0, sizeof r->first);
  std::memset(r->second, 0, sizeof r->second);
  std::memset(r->third, 0, sizeof r->third);
  if (words.empty()) return;
  r->paseoMode = Decimal(words[0]);
  size_t group;
  if (r->paseoMode == 0)
    group = 3;
  else if (r->paseoMode == 1 || r->paseoMode == 2)
    group = 2;
  else
    return;
  for (size_t i = 1; i < words.size(); ++i) {
    size_t point = (i - 1) / group, at = (i - 1) % group;
    if (point >= static_cast<size_t>(kObjDataPoints)) break;
    int32_t v = Decimal(words[i]);
    if (at == 0) {
      r->first[point] = v;
      r->pointCount = static_cast<int32_t>(point) + 1;
    } else if (group == 3 && at == 1) {
      r->second[point] = v;
    } else {
      r->third[point] = v;
    }
  }
}

bool CObjDataTable::Load(const char* path) {
  m_records.clear();
  // Opened inside the handler: memory may run out in the open as in the read.
  try {
    if (ini_open(path) != 1) {
      err_set_file(1, ERR_FILE_OPEN, 168, kModule);
      return false;
    }
    for (int32_t s = ini_find_section("OBJDATA"); s > 0; s = ini_next_section("OBJDATA", s)) {
      int32_t sequence = 0;
      // Sections with no Sequence, or with 0, are skipped.
      if (ini_get_int(s, "Sequence", 1, &sequence) != 1 || sequence == 0) continue;
      ObjDataRecord r;
      std::memset(&r, 0, sizeof r);
      ini_get_int(s, "Class", 1, &r.classId);
      if (const char* name = ini_get_value(s, "Name", 1)) {
        // A name of 24 characters or more is left empty, not cut, since the terminator must fit
        // too.
        if (std::strlen(name) < sizeof r.name) std::strcpy(r.name, name);
      }
      r.flag = ParseObjDataBits(ini_get_value(s, "Flag", 1));
      ini_get_int(s, "Speed", 1, &r.speed);
      r.attrib = ParseObjDataBits(ini_get_value(s, "Attrib", 1));
      ParseObjDataPaseo(ini_get_value(s, "Paseo", 1), &r);
      // A later section with the same Sequence replaces the earlier one.
      m_records[sequence] = r;
    }
    ini_close();
    return true;
  } catch (CMemException*) {
  } catch (const std::bad_alloc&) {
  }
  // Both handlers fall through to here, so running out of memory leaves an empty table, not a
  // half-read one.
  m_records.clear();
  err_set_file(1, ERR_OUT_OF_MEMORY, 184, kModule);
  ini_close();
  return false;
}

// The pointer leads into the map, so it holds only until the next Load clears the records.
const ObjDataRecord* CObjDataTable::Find(int32_t sequence) const {
  auto it = m_records.find(sequence);
  return it == m_records.end() ? nullptr : &it->second;
}

CObjDataTable* GetObjDataTable() { return g_objDataTable; }
void SetObjDataTable(CObjDataTable* table) { g_objDataTable = table; }
const ObjDataRecord* FindObjData(int32_t sequence) {
  return g_objDataTable ? g_objDataTable->Find(sequence) : nullptr;
}
