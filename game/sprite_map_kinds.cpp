// The map sprite list's classes for the map-object types. Until the kinds of
// their own land (the party's walker, the characters, the vehicles, the
// chest and the flat kinds), the types built on the map object get a plain
// map object, which stands, walks and saves as they do; the two flat sprite
// types (16, 18) have no class yet, so their creation fails as it would for
// a missing class.
#include "game/map_object.h"
#include "game/sprite_list.h"

CSprite* NewMapObjectKind(int32_t type) {
  switch (type) {
    case 2: case 5: case 9: case 13: case 14: case 19:
      return new CMapObject;
    default:
      return nullptr;
  }
}

const CRoute* MapObjectRoute(const CSprite* sprite) {
  if (!sprite || (sprite->m_type != 2 && sprite->m_type != 19)) return nullptr;
  const CMapObject* o = AsMapObject(sprite);
  return o ? o->GetRoute() : nullptr;
}
