/*
 * Loads the role table and carries the roles' current messages through save games. Load hands
 * read_role to the keyed loader; Save and LoadState both run Serialize, and the serializer's mode
 * decides the direction. Only sequence and message travel, so names and faces come from the table
 * file.
 */
#include "game/roles.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "engine/shape/shape.h"
#include "game/save_file.h"

namespace {
const tables::TableSource kRoles{"ROLE", 40, 56, "Roles", true};

// The shape of "face\<name><suffix>", null when the table has none (or the
// name cannot be a shape name).
ShapeRecord* face_shape(const char* name, const char* suffix) {
  char full[kShapePathMax];
  const int n = snprintf(full, sizeof full, "face\\%s%s", name, suffix);
  // snprintf returns the length the whole text needs, so a name that would be cut is refused
  // instead of finding another shape.
  if (n < 0 || static_cast<size_t>(n) >= sizeof full) return nullptr;
  return shape_exists(full);
}

void read_role(int32_t h, RoleRecord& r) {
  tables::read_text(h, "Name", r.Name);
  if (const char* face = ini_get_value(h, "Face", 1)) {
    r.face = face_shape(face, "");
    r.altFace = face_shape(face, "a");
  }
  tables::read_int(h, "Message", &r.Message);
}
}  // namespace

bool CRoleTable::Load(const char* path) { return tables::load_keyed(m_records, path, kRoles, read_role); }

void CRoleTable::SetMessage(int32_t sequence, int32_t message) {
  if (RoleRecord* r = Find(sequence)) r->Message = message;
}

bool CRoleTable::Save(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kSaving);
  return Serialize(s);
}

bool CRoleTable::LoadState(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kLoading);
  return Serialize(s);
}

bool CRoleTable::Serialize(SaveSerializer& s) {
  // A pair is two 32-bit words; the count is bounded by the bytes left.
  constexpr size_t kPairBytes = 8;
  constexpr uint32_t kMaxRoles = 1u << 24;
  s.Zeros(16);
  uint32_t count = s.saving() ? static_cast<uint32_t>(m_records.size()) : 0;
  // The bound comes before the reserve below: with 24 bytes left, a count of 4 is refused because
  // only 3 pairs fit.
  s.Count(count, kMaxRoles, kPairBytes);
  if (s.saving()) {
    for (auto& [sequence, record] : m_records) {
      int32_t seq = sequence;
      s.Field(seq);
      s.Field(record.Message);
    }
    return s.ok();
  }
  std::vector<std::pair<int32_t, int32_t>> pairs;
  pairs.reserve(count);
  for (uint32_t i = 0; i < count && s.ok(); ++i) {
    int32_t seq = 0, message = 0;
    s.Field(seq);
    s.Field(message);
    pairs.emplace_back(seq, message);
  }
  // A failed read can leave a pair of zeros in the list; returning here keeps the whole list from
  // the table.
  if (!s.ok()) return false;
  for (const auto& [seq, message] : pairs) SetMessage(seq, message);
  return true;
}
