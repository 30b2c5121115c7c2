// The object data of "setting\objects.ini": for every kind of map character
// or object its class, name, flags, speed, attributes and movement pattern
// ("Paseo"), one OBJDATA section each, held under its Sequence.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>

constexpr int32_t kObjDataNameSize = 24;
constexpr int32_t kObjDataPoints = 8;

struct ObjDataRecord {
  int32_t classId;
  char name[kObjDataNameSize];
  int32_t flag;
  int32_t speed;
  int32_t attrib;
  int32_t paseoMode;
  int32_t pointCount;
  int32_t first[kObjDataPoints];
  int32_t second[kObjDataPoints];
  int32_t third[kObjDataPoints];
};

class CObjDataTable {
 public:
  CObjDataTable() {}
  virtual ~CObjDataTable() {}

  // Empties the table and reads every OBJDATA section of the file. False,
  // with the error record set, when the file does not open or memory runs
  // out.
  bool Load(const char* path);
  const ObjDataRecord* Find(int32_t sequence) const;
  size_t Count() const { return m_records.size(); }

 private:
  std::map<int32_t, ObjDataRecord> m_records;
};

// "Flag" and "Attrib": the OR of every number of the value (blanks, commas or
// TABs between them, each a number or a definition).
int32_t ParseObjDataBits(const char* value);
// "Paseo": the mode, then up to 8 point groups (three numbers for mode 0, two
// for modes 1 and 2, none for any other mode) into the record.
void ParseObjDataPaseo(const char* value, ObjDataRecord* record);

// The game's table (null before the start-up made it).
CObjDataTable* GetObjDataTable();
void SetObjDataTable(CObjDataTable* table);
const ObjDataRecord* FindObjData(int32_t sequence);
