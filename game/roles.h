// The roles: every character who can speak, with its name, face pictures and
// the message it says now. The one table that changes during play (story
// events move a role on to another message), so its messages are part of a
// save, and a new game reads the file again.
#pragma once
#include <cstdint>

#include "game/table_common.h"

struct ShapeRecord;
class CSaveFile;
class SaveSerializer;

struct RoleRecord {
  int32_t Sequence;
  char Name[24];
  ShapeRecord* face;     // "face\<Face>", null when there is no such shape
  ShapeRecord* altFace;  // "face\<Face>a"
  int32_t Message;       // the current message
};

class CRoleTable : public CKeyedTable<RoleRecord> {
 public:
  bool Load(const char* path);
  // Nothing happens for a role that does not exist.
  void SetMessage(int32_t sequence, int32_t message);

  // The roles block of a save: 16 zero bytes, the number of roles, then
  // each role's Sequence and current message in ascending Sequence order.
  bool Save(CSaveFile& file);
  // Reads such a block whole and only then hands each pair to SetMessage:
  // roles the file no longer has are passed over, roles the block lacks
  // keep their message, and a damaged block changes nothing.
  bool LoadState(CSaveFile& file);

 private:
  bool Serialize(SaveSerializer& s);
};
