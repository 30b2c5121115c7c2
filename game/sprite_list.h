// A sprite list: up to 2048 sprites, each named by a handle serial << 16 |
// slot. The game has two, the map's (saved with the world) and the screen's
// (the animated pictures of menus, never saved). Others keep handles and
// resolve them with Find each time; a stale handle gives null.
#pragma once
#include <cstdint>

#include "engine/core/error.h"
#include "game/save_file.h"

class CSprite;
class CStage;
class CRoute;
struct InputRecord;

constexpr uint32_t kSpriteListSlots = 2048;
constexpr uint8_t kSpriteSlotEmpty = 0xFF;

class CSpriteList : public CEngineObject, public CSaveable {
 public:
  CSpriteList();
  ~CSpriteList() override;

  // Makes the table when there is none and empties it; false (error -1) when
  // memory runs out.
  bool Init();
  // Builds a sprite of the definition's class in the next free slot; null
  // when the table is full, the definition is missing, its class is not
  // there, Init refuses or memory runs out.
  CSprite* Create(CStage* stage, uint32_t parent, int32_t x, int32_t y, int32_t z, int32_t defId);
  // OnRemove, then deletion; a handle that names no sprite does nothing.
  void Remove(uint32_t handle);
  // Deletes every sprite (no OnRemove); the serial keeps counting.
  void Clear();
  CSprite* Find(uint32_t handle) const;
  bool IsValid(uint32_t handle) const { return Find(handle) != nullptr; }
  CSprite* FindByObjectId(int32_t defId) const;
  CSprite* FindByRoute(const CRoute* route) const;
  // Slots 1 to 2048 in order: a sprite removed during the pass is not
  // visited afterwards, one made in a higher slot is updated in this pass.
  void UpdateAll(const InputRecord* input);
  void DrawAll();
  // The lowest-slot sprite under the screen pixel, which gets the highlight
  // (the one before loses it); its handle, or 0.
  uint32_t HitTest(int32_t px, int32_t py);
  void ReloadAllShapes();
  void PlaceAll();

  // The list block: 16 zero bytes, serial, next free, one type byte per slot
  // (0xFF empty), then each sprite's chunk in slot order. Load expects a
  // cleared list; a damaged block clears the list and gives false.
  bool Save(CSaveFile& file) override;
  bool Load(CSaveFile& file) override;

  uint16_t GetSerial() const { return m_serial; }
  uint16_t GetNextFree() const { return m_nextFree; }
  // Empty slots of 1 to 2048 (all of them before the table is made).
  int32_t FreeSlotCount() const;
  uint32_t GetHighlighted() const { return m_highlighted; }
  CSprite* SlotSprite(uint32_t slot) const {
    return m_table && slot >= 1 && slot <= kSpriteListSlots ? m_table[slot] : nullptr;
  }
  // Tests: the serial of the next handle.
  void SetSerial(uint16_t serial) { m_serial = serial ? serial : 1; }

 protected:
  // A new, empty object for a definition's type: NewSpriteOfType. Tests put
  // sprites of their own in through it.
  virtual CSprite* MakeObject(int32_t type);

 private:
  uint16_t FindFreeSlot() const;
  void TakeOut(uint32_t slot);

  uint16_t m_serial;
  CSprite** m_table;  // kSpriteListSlots + 1 entries; slot 0 is never used
  uint16_t m_nextFree;
  uint32_t m_highlighted;
};

// The class a definition's type value builds.
enum SpriteClass : int32_t {
  SPRITE_CLASS_PLAIN,
  SPRITE_CLASS_SCREEN,
  SPRITE_CLASS_CLIPPED_SCREEN,
  SPRITE_CLASS_GROUND,
  SPRITE_CLASS_UNDERLAY,
  SPRITE_CLASS_SCALED_GROUND,
  SPRITE_CLASS_SCREEN_FIXED,
  SPRITE_CLASS_MAP_OBJECT,  // the map-object kinds: 2, 5, 9, 13, 14, 16, 18, 19
};
SpriteClass SpriteClassOf(int32_t type);
// A new, empty object of the type's class, or null when that class is not
// there.
CSprite* NewSpriteOfType(int32_t type);

// The map-object kinds, built by their own module: null while it is not
// there.
CSprite* NewMapObjectKind(int32_t type);
// The route of a map object of type 2 or 19, or null.
const CRoute* MapObjectRoute(const CSprite* sprite);

// The game's two lists (null before the start-up made them).
CSpriteList* GetSpriteList();
CSpriteList* GetUISpriteList();
void SetSpriteLists(CSpriteList* map, CSpriteList* screen);
