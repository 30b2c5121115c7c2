/*
 * Builds a movement route from an object-data record and carries it through save games. The
 * constructor zeroes everything, the Create functions fill in what the record gives, and Save and
 * Load run the one Serialize, so both keep the same field order. The caller owns a created route.
 */
#include "game/route.h"

#include <cstring>

#include "game/save_file.h"

CRoute::CRoute()
    : m_playerRoute(0), m_id(0), m_class(0), m_name{}, m_attrib(0), m_mode(0), m_count(0), m_first{},
      m_second{}, m_third{}, m_current(0), m_state(0) {}

CRoute* CRoute::CreateFromObjData(int32_t sequence) {
  const ObjDataRecord* r = FindObjData(sequence);
  return r ? CreateFromRecord(sequence, *r) : nullptr;
}

CRoute* CRoute::CreateFromRecord(int32_t sequence, const ObjDataRecord& r) {
  CRoute* route = new CRoute;
  route->m_id = sequence;
  route->m_class = r.classId;
  std::memcpy(route->m_name, r.name, sizeof route->m_name);
  route->m_name[sizeof route->m_name - 1] = 0;
  route->m_attrib = r.attrib;
  if (r.classId == kRouteClassWithPoints) {
    route->m_mode = r.paseoMode;
    // Clamped to the arrays: -2 gives 0, and anything above kObjDataPoints gives kObjDataPoints.
    // Slots past the count stay zero.
    int32_t count = r.pointCount < 0 ? 0 : r.pointCount > kObjDataPoints ? kObjDataPoints : r.pointCount;
    route->m_count = count;
    for (int32_t i = 0; i < count; ++i) {
      route->m_first[i] = r.first[i];
      route->m_second[i] = r.second[i];
      route->m_third[i] = r.third[i];
    }
    route->m_current = 0;
  }
  return route;
}

bool CRoute::IsSame(const CRoute& other) const {
  return m_id == other.m_id && m_class == other.m_class &&
         std::strncmp(m_name, other.m_name, sizeof m_name) == 0;
}

void CRoute::Serialize(SaveSerializer& s) {
  s.Zeros(16);
  s.Field(m_id);
  s.Field(m_class);
  s.Text(m_name, sizeof m_name);
  s.Field(m_attrib);
  s.Field(m_mode);
  // The point count indexes the points the movement logic follows.
  s.Bounded(m_count, 0, kObjDataPoints);
  // All slots are written, used or not, so the block has the same size whatever the count.
  for (int32_t i = 0; i < kObjDataPoints; ++i) {
    s.Field(m_first[i]);
    s.Field(m_second[i]);
    s.Field(m_third[i]);
  }
  // The point being followed is at most one past the last point.
  s.Bounded(m_current, 0, kObjDataPoints);
  s.Field(m_state);
}

bool CRoute::Save(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kSaving);
  Serialize(s);
  return s.ok();
}

bool CRoute::Load(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kLoading);
  // Fields load straight into the route: after a failure those read earlier keep their new values
  // and the later ones are zero.
  Serialize(s);
  return s.ok();
}
