// Placeholder until the map objects and their kinds land: no class is there
// for types 2, 5, 9, 13, 14, 16, 18 and 19, so their creation fails as it
// would for a missing class, and no sprite carries a route.
#include "game/sprite_list.h"

CSprite* NewMapObjectKind(int32_t) { return nullptr; }
const CRoute* MapObjectRoute(const CSprite*) { return nullptr; }
