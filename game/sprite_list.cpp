/*
 * Keeps sprites in a fixed table and gives each a handle by which the rest of the game finds it
 * again. Create looks up the definition, has MakeObject build the class for its type, enters the
 * sprite in the table and only then runs its Init. Remove, Clear and Load free entries through
 * TakeOut, which leaves m_nextFree to its callers. That field is a hint for the next creation,
 * with 0 for a full table, and need not be the lowest free slot. Init has to make the table before
 * Create can work; Load does so itself when needed.
 */
#include "game/sprite_list.h"

#include <cstring>

#include "engine/core/mem_exception.h"
#include "engine/objdef/objdef.h"
#include "engine/timing/random.h"
#include "game/route.h"
#include "game/sprite.h"
#include "game/stage.h"

namespace {

const char kModule[] = "Sprite.cpp";
CSpriteList* g_mapList = nullptr;
CSpriteList* g_screenList = nullptr;

}  // namespace

CSpriteList* GetSpriteList() { return g_mapList; }
CSpriteList* GetUISpriteList() { return g_screenList; }
// The pointers are only stored; a list that is replaced here is not deleted.
void SetSpriteLists(CSpriteList* map, CSpriteList* screen) {
  g_mapList = map;
  g_screenList = screen;
}

// Types not named here, negative ones included, give the plain class. Load compares classes
// through this function, so a type moved to another class also changes which saves are accepted.
SpriteClass SpriteClassOf(int32_t type) {
  switch (type) {
    case 1: return SPRITE_CLASS_SCREEN;
    case 4: return SPRITE_CLASS_CLIPPED_SCREEN;
    case 7: return SPRITE_CLASS_GROUND;
    case 8: return SPRITE_CLASS_UNDERLAY;
    case 11: return SPRITE_CLASS_SCALED_GROUND;
    case 17: return SPRITE_CLASS_SCREEN_FIXED;
    case 2: case 5: case 9: case 13: case 14: case 16: case 18: case 19:
      return SPRITE_CLASS_MAP_OBJECT;
    default: return SPRITE_CLASS_PLAIN;
  }
}

CSprite* NewSpriteOfType(int32_t type) {
  switch (SpriteClassOf(type)) {
    case SPRITE_CLASS_SCREEN: return new CScreenSprite;
    case SPRITE_CLASS_CLIPPED_SCREEN: return new CClippedScreenSprite;
    case SPRITE_CLASS_GROUND: return new CGroundSprite;
    case SPRITE_CLASS_UNDERLAY: return new CUnderlaySprite;
    case SPRITE_CLASS_SCALED_GROUND: return new CScaledGroundSprite;
    case SPRITE_CLASS_SCREEN_FIXED: return new CScreenFixedSprite;
    // This is the one case that can give null, for a type the map-object module does not know;
    // Create and Load both test for it.
    case SPRITE_CLASS_MAP_OBJECT: return NewMapObjectKind(type);
    case SPRITE_CLASS_PLAIN: break;
  }
  return new CSprite;
}

CSprite* CSpriteList::MakeObject(int32_t type) { return NewSpriteOfType(type); }

CSpriteList::CSpriteList() : m_serial(1), m_table(nullptr), m_nextFree(1), m_highlighted(0) {}

CSpriteList::~CSpriteList() {
  Clear();
  delete[] m_table;
}

bool CSpriteList::Init() {
  // A table made just now holds indeterminate pointers, so Clear may run only on one that existed
  // before. The loop below then sets the new entries to null.
  const bool had = m_table != nullptr;
  try {
    if (!m_table) m_table = new CSprite*[kSpriteListSlots + 1];
  } catch (CMemException*) {
    err_set_file(1, ERR_OUT_OF_MEMORY, 1709, kModule);
    return false;
  }
  // Whatever the table held is the list's own: it goes with the entries.
  if (had) Clear();
  for (uint32_t i = 0; i <= kSpriteListSlots; ++i) m_table[i] = nullptr;
  m_nextFree = 1;
  return true;
}

int32_t CSpriteList::FreeSlotCount() const {
  if (!m_table) return static_cast<int32_t>(kSpriteListSlots);
  int32_t n = 0;
  for (uint32_t slot = 1; slot <= kSpriteListSlots; ++slot)
    if (!m_table[slot]) ++n;
  return n;
}

uint16_t CSpriteList::FindFreeSlot() const {
  for (uint32_t i = 1; i <= kSpriteListSlots; ++i)
    if (!m_table[i]) return static_cast<uint16_t>(i);
  // 0 can stand for "full" because slot 0 is never used.
  return 0;
}

CSprite* CSpriteList::Create(CStage* stage, uint32_t parent, int32_t x, int32_t y, int32_t z, int32_t defId) {
  if (!m_table || m_nextFree == 0) return nullptr;
  // A next free slot read from a save may name one in use.
  if (m_table[m_nextFree]) {
    m_nextFree = FindFreeSlot();
    if (m_nextFree == 0) return nullptr;
  }
  ObjectDef* def = objdef_find(defId);
  if (!def) return nullptr;
  CSprite* s = nullptr;
  try {
    s = MakeObject(def->process);
    if (!s) return nullptr;
    const uint32_t slot = m_nextFree;
    s->m_stage = stage;
    // Serial 3 in slot 5 gives 0x00030005. When the slot is used again the serial differs, so old
    // handles stop matching.
    s->m_handle = static_cast<uint32_t>(m_serial) << 16 | slot;
    m_serial = static_cast<uint16_t>(m_serial + 1);
    // After 65535 the 16-bit serial wraps to 0 and is put to 1, since serial 0 is kept for the
    // screen sprites Load builds.
    if (m_serial <= 1) m_serial = 1;
    // The sprite is in the table before Init runs, so its handle already resolves there.
    m_table[slot] = s;
    s->m_defId = defId;
    s->m_parent = parent;
    s->m_x = x;
    s->m_y = y;
    s->m_z = z;
    s->m_sizeX = def->spaceX;
    s->m_sizeY = def->spaceY;
    s->m_sizeZ = def->spaceZ;
    s->m_type = def->process;
    s->m_flags = def->flags;
    s->m_def = def;
    s->SetAction("Wait");
    if ((s->m_flags & SPR_RANDOM_START) && s->m_frame) {
      // Moves 0 to 4 frames ahead, stopping early at a frame with no successor, so sprites of one
      // definition can start at different frames.
      uint32_t n = rand_next() % 5;
      for (uint32_t i = 0; i < n && s->m_frame->next; ++i) s->EnterFrame(s->m_frame->next, false);
    }
    s->m_directionStep = s->m_frame && s->m_frame->blockCode == OBJ_BLOCK_8 ? 32 : 1;
    // Searched before Init so that a sprite created from within Init starts from a slot that is
    // free.
    m_nextFree = FindFreeSlot();
    // A refused sprite is taken out and deleted without OnRemove, and the search is repeated
    // because its slot is free again.
    if (!s->Init()) {
      if (m_table[slot] == s) m_table[slot] = nullptr;
      m_nextFree = FindFreeSlot();
      delete s;
      return nullptr;
    }
    // The parent learns of the child only after Init has accepted it, so a refusal leaves no dead
    // handle with the parent.
    if (parent)
      if (CSprite* p = Find(parent)) p->AddChild(s->m_handle);
    return s;
  } catch (CMemException*) {
    err_set_file(1, ERR_OUT_OF_MEMORY, 1798, kModule);
    // Memory can run out before or after the sprite entered the table, so it is looked for by
    // pointer. If MakeObject itself threw, s is still null and there is nothing to undo.
    if (s) {
      for (uint32_t i = 1; i <= kSpriteListSlots; ++i)
        if (m_table[i] == s) m_table[i] = nullptr;
      m_nextFree = FindFreeSlot();
      delete s;
    }
    return nullptr;
  }
}

void CSpriteList::TakeOut(uint32_t slot) {
  CSprite* s = m_table[slot];
  // The slot is emptied before the deletion, so a lookup made from the destructor no longer finds
  // the dying sprite.
  m_table[slot] = nullptr;
  delete s;
}

// The parent lets go of the handle first, then OnRemove runs while the sprite can still be found.
// A freed slot does not become the next one at once: with m_nextFree at 6, removing slot 2 still
// sends the next sprite to 6, and the search after it gives 2.
void CSpriteList::Remove(uint32_t handle) {
  CSprite* s = Find(handle);
  if (!s) return;
  if (s->m_parent)
    if (CSprite* p = Find(s->m_parent)) p->RemoveChild(handle);
  s->OnRemove();
  // OnRemove may have removed it already (through another path).
  if (Find(handle) == s) TakeOut(handle & 0xFFFF);
  // A table that was full takes new sprites again once one has gone, instead
  // of refusing every creation until the stage changes.
  if (m_nextFree == 0) m_nextFree = FindFreeSlot();
}

void CSpriteList::Clear() {
  if (!m_table) return;
  for (uint32_t i = 1; i <= kSpriteListSlots; ++i)
    if (m_table[i]) TakeOut(i);
  m_nextFree = 1;
}

CSprite* CSpriteList::Find(uint32_t handle) const {
  uint32_t slot = handle & 0xFFFF;
  if (!m_table || handle == 0 || slot == 0 || slot > kSpriteListSlots) return nullptr;
  CSprite* s = m_table[slot];
  // The whole handle must match, not just the slot: 0x00030005 gives null once slot 5 holds
  // 0x00090005.
  return s && s->m_handle == handle ? s : nullptr;
}

// With several sprites of one definition the lowest slot wins.
CSprite* CSpriteList::FindByObjectId(int32_t defId) const {
  if (!m_table) return nullptr;
  for (uint32_t i = 1; i <= kSpriteListSlots; ++i)
    if (m_table[i] && m_table[i]->m_defId == defId) return m_table[i];
  return nullptr;
}

CSprite* CSpriteList::FindByRoute(const CRoute* route) const {
  if (!m_table || !route) return nullptr;
  for (uint32_t i = 1; i <= kSpriteListSlots; ++i) {
    CSprite* s = m_table[i];
    // Only types 2 and 19 have a route to compare, so the others are passed over.
    if (!s || (s->m_type != 2 && s->m_type != 19)) continue;
    const CRoute* own = MapObjectRoute(s);
    if (own && own->IsSame(*route)) return s;
  }
  return nullptr;
}

void CSpriteList::UpdateAll(const InputRecord* input) {
  if (!m_table) return;
  // The slot is read afresh each step, so removals and creations made by an
  // update are seen by the rest of the pass.
  for (uint32_t i = 1; i <= kSpriteListSlots; ++i)
    if (CSprite* s = m_table[i]) s->Update(input);
}

void CSpriteList::DrawAll() {
  if (!m_table) return;
  // Sprites queue themselves in slot order, not in order of age, since freed slots are used again.
  for (uint32_t i = 1; i <= kSpriteListSlots; ++i)
    if (CSprite* s = m_table[i]) s->Draw();
}

uint32_t CSpriteList::HitTest(int32_t px, int32_t py) {
  if (!m_table) return 0;
  CSprite* hit = nullptr;
  for (uint32_t i = 1; i <= kSpriteListSlots && !hit; ++i)
    if (m_table[i] && m_table[i]->HitTest(px, py)) hit = m_table[i];
  uint32_t handle = hit ? hit->m_handle : 0;
  if (handle != m_highlighted) {
    // The earlier sprite may be gone by now; Find then gives null and there is no flag to clear.
    if (CSprite* old = Find(m_highlighted)) old->m_flags &= ~SPR_HIGHLIGHTED;
    m_highlighted = handle;
  }
  // Set on every hit, even on the same sprite as before, so the flag comes back if something else
  // cleared it.
  if (hit) hit->m_flags |= SPR_HIGHLIGHTED;
  return handle;
}

void CSpriteList::ReloadAllShapes() {
  if (!m_table) return;
  for (uint32_t i = 1; i <= kSpriteListSlots; ++i)
    if (CSprite* s = m_table[i]) s->ReloadShape();
}

void CSpriteList::PlaceAll() {
  if (!m_table) return;
  for (uint32_t i = 1; i <= kSpriteListSlots; ++i)
    if (CSprite* s = m_table[i]) s->SetPosition(s->m_x, s->m_y);
}

bool CSpriteList::Save(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kSaving);
  s.Zeros(16);
  s.Field(m_serial);
  s.Field(m_nextFree);
  // The type bytes of all slots go out before the first chunk, because Load must know which class
  // to build before it can read a chunk. Without a table every slot is written as empty.
  uint8_t types[kSpriteListSlots];
  for (uint32_t i = 1; i <= kSpriteListSlots; ++i) {
    CSprite* sp = m_table ? m_table[i] : nullptr;
    types[i - 1] = sp ? static_cast<uint8_t>(sp->m_type) : kSpriteSlotEmpty;
  }
  s.Raw(types, sizeof types);
  bool ok = s.ok();
  // A sprite that fails to save only turns the result false; the later ones are still asked to
  // save.
  for (uint32_t i = 1; i <= kSpriteListSlots; ++i)
    if (m_table && m_table[i] && !m_table[i]->Save(file)) ok = false;
  return ok && s.ok();
}

bool CSpriteList::Load(CSaveFile& file) {
  if (!m_table && !Init()) return false;
  SaveSerializer s(file, SaveSerializer::kLoading);
  s.Zeros(16);
  uint16_t serial = 0, nextFree = 0;
  s.Field(serial);
  s.Field(nextFree);
  uint8_t types[kSpriteListSlots];
  s.Raw(types, sizeof types);
  // 0 is valid and means a full table; anything above 2048 would index past the table in Create.
  if (!s.ok() || nextFree > kSpriteListSlots) {
    s.Fail();
    return false;
  }
  m_serial = serial ? serial : 1;
  m_nextFree = nextFree;
  // Sprites take their stage from the current map, so it has to be set before the list is loaded.
  CStage* stage = GetCurrentMap();
  for (uint32_t i = 1; i <= kSpriteListSlots; ++i) {
    uint8_t byte = types[i - 1];
    if (byte == kSpriteSlotEmpty) continue;
    // The byte is read back as signed: 0xFE is type -2.
    int32_t type = static_cast<int8_t>(byte);
    CSprite* sp = nullptr;
    try {
      sp = MakeObject(type);
    } catch (CMemException*) {
      err_set_file(1, ERR_OUT_OF_MEMORY, 1983, kModule);
      sp = nullptr;
    }
    // Without its object the chunk's length is unknown: nothing after it
    // can be read.
    if (!sp) {
      s.Fail();
      break;
    }
    sp->m_stage = stage;
    // Two kinds of failure are told apart. A broken stream ends the whole load, while a false
    // result with the stream intact costs only this sprite, and reading goes on with the next
    // chunk.
    bool loaded = sp->Load(file);
    if (!s.ok()) {
      delete sp;
      break;
    }
    // A chunk must name its own slot and be of the class its slot byte
    // built, or the handles and kinds the game resolves would lie. Screen
    // sprites keep no chunk at all, so they have neither to check.
    SpriteClass cls = SpriteClassOf(type);
    bool chunkless = cls == SPRITE_CLASS_SCREEN || cls == SPRITE_CLASS_CLIPPED_SCREEN;
    // For example, a chunk in slot 5 whose handle is 0x00030006 is refused, as Find would look for
    // it in slot 6.
    if (!chunkless && ((sp->m_handle & 0xFFFF) != i || SpriteClassOf(sp->m_type) != cls)) {
      delete sp;
      s.Fail();
      break;
    }
    if (chunkless) {
      // Nothing of it was saved but its kind; a handle of serial 0, which no
      // creation makes, keeps it reachable without taking another's.
      sp->m_type = type;
      sp->m_handle = i;
    }
    if (!loaded) {  // its object definition no longer exists
      delete sp;
      continue;
    }
    // Only slots filled by the save are replaced. Sprites in its empty slots would stay, which is
    // why the list should be cleared beforehand.
    if (m_table[i]) TakeOut(i);
    m_table[i] = sp;
  }
  if (!s.ok()) {
    // Sprites loaded before the failure go too, so no half-read list is left.
    Clear();
    return false;
  }
  return true;
}
