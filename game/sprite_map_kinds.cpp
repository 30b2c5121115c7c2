// The map sprite list's classes for the map-object types.
#include "game/map_object_kinds.h"
#include "game/route.h"
#include "game/sprite_list.h"
#include "game/treasure_box.h"

// KIND_FLAT_SORTED and KIND_FLAT share one class, so only the sprite's m_type tells them apart
// later. The new object does not have its type yet; Create or Load supplies it.
CSprite* NewMapObjectKind(int32_t type) {
  switch (type) {
    case KIND_PLAYER: return new CPlayerObject;
    case KIND_DEPTHLESS: return new CDepthlessMapObject;
    case KIND_TREASURE_BOX: return new CTreasureBox;
    case KIND_NPC: return new CNpcObject;
    case KIND_FLAT_OBJECT: return new CFlatMapObject;
    case KIND_FLAT_SORTED:
    case KIND_FLAT: return new CFlatSprite;
    case KIND_AIRCRAFT: return new CAircraftObject;
    default: return nullptr;
  }
}

const CRoute* MapObjectRoute(const CSprite* sprite) {
  // The type is checked before AsMapObject is asked, so other sprites give null.
  if (!sprite || (sprite->m_type != KIND_PLAYER && sprite->m_type != KIND_AIRCRAFT)) return nullptr;
  const CMapObject* o = AsMapObject(sprite);
  return o ? o->GetRoute() : nullptr;
}
