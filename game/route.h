// The movement route a map object builds from its object data and keeps in
// save games.
#pragma once
#include <cstdint>

#include "game/object_data.h"

class CSaveFile;
class SaveSerializer;

// Bytes of a route's save block.
constexpr int32_t kRouteBlockSize = 164;
// The object-data class whose routes carry points.
constexpr int32_t kRouteClassWithPoints = 64;

class CRoute {
 public:
  CRoute();
  virtual bool Save(CSaveFile& file);
  virtual bool Load(CSaveFile& file);
  virtual ~CRoute() {}

  // A route for the object data of that Sequence, or null when there is
  // none. Only class 64 takes the movement points.
  static CRoute* CreateFromObjData(int32_t sequence);
  static CRoute* CreateFromRecord(int32_t sequence, const ObjDataRecord& record);
  // The same id, class and name.
  bool IsSame(const CRoute& other) const;

  void Serialize(SaveSerializer& s);

  int32_t m_playerRoute;  // 1 on the party's own routes; not saved
  int32_t m_id;
  int32_t m_class;
  char m_name[kObjDataNameSize];
  int32_t m_attrib;
  int32_t m_mode;
  int32_t m_count;
  int32_t m_first[kObjDataPoints];
  int32_t m_second[kObjDataPoints];
  int32_t m_third[kObjDataPoints];
  int32_t m_current;
  int32_t m_state;  // the map object's movement logic owns it
};
