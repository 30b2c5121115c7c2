#include "game/roles.h"

#include <cstdio>

#include "engine/shape/shape.h"

namespace {
const tables::TableSource kRoles{"ROLE", 40, 56, "Roles", true};

// The shape of "face\<name><suffix>", null when the table has none (or the
// name cannot be a shape name).
ShapeRecord* face_shape(const char* name, const char* suffix) {
  char full[kShapePathMax];
  const int n = snprintf(full, sizeof full, "face\\%s%s", name, suffix);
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
