// The kinds of map object the map sprite list makes by type, and the two
// flat sprite kinds:
//
//   type 2   CPlayerObject     the party's walker: random encounters, the run
//                               decision, the party's step on the map
//   type 5   CDepthlessMapObject  a map object drawn without depth test
//   type 13  CNpcObject        a character that can be talked to
//   type 14  CFlatMapObject    a map object drawn flat, in stencil mask 1
//   type 16  CFlatSprite       a flat sprite sorted by its row
//   type 18  CFlatSprite       a flat sprite on one layer
//   type 19  CAircraftObject   the party's aircraft
//
// Sources: map_object_kinds.cpp (the walker, the characters, the aircraft)
// and map_object_kinds_draw.cpp (how the kinds draw).
#pragma once
#include <cstdint>

#include "game/map_object.h"

struct InputRecord;

// What the party's walker and the characters ask of the game-play process,
// which sits above the model: it implements this and hands it over when it
// is made. Without it no battle may start, a fight is never entered and the
// map is never frozen. Tests install a double.
class CEncounterHost {
 public:
  virtual ~CEncounterHost() = default;
  // No main menu or question box, no stage change, no shop open and the
  // map not frozen by a script.
  virtual bool BattleAllowed();
  virtual void EnterFight(int32_t area, int32_t group);
  virtual bool MapFrozen();
};
CEncounterHost* encounter_host();
void encounter_set_host(CEncounterHost* host);  // null: none

// Map-object type numbers.
enum : int32_t {
  KIND_PLAYER = 2,
  KIND_DEPTHLESS = 5,
  KIND_TREASURE_BOX = 9,
  KIND_NPC = 13,
  KIND_FLAT_OBJECT = 14,
  KIND_FLAT_SORTED = 16,
  KIND_FLAT = 18,
  KIND_AIRCRAFT = 19,
};

constexpr int32_t kDefaultEncounterCountdown = 20;
constexpr int32_t kDefaultEncounterSteps = 360;
// A stage's encounter area that takes the area from the cells.
constexpr int32_t kAreaFromCells = 999;

class CPlayerObject : public CMapObject {
 public:
  bool Save(CSaveFile& file) override;
  bool Load(CSaveFile& file) override;
  int32_t Update(const InputRecord* input) override;
  bool Init() override;
  void WalkToAndTalk(uint32_t handle) override;
  void WalkToAndActivate(uint32_t handle) override;
  void WalkToRegion(int32_t region, int32_t x, int32_t y) override;
  void OnMapClick(int32_t x, int32_t y, uint32_t handle, const InputRecord* input) override;

  // Runs while left Shift is held; the "Walk" setting 1 turns that round.
  // The record given, or the last polled input without one.
  void RunDecision(const InputRecord* input = nullptr);
  void WalkRunning(int32_t x, int32_t y);
  void SetEncounterCountdown(int32_t n) { m_encounterCountdown = n; }
  bool CanEncounter() const;
  // One moving update's share of the random encounters.
  void EncounterStep();

  int32_t m_encounterCountdown = kDefaultEncounterCountdown;
  int32_t m_encounterSteps = kDefaultEncounterSteps;

 protected:
  // The map object's update without its patrol; the encounter and party
  // steps come before the colour pulse. 0 when the object is gone.
  int32_t UpdateAsWalker();
};

class CNpcObject : public CMapObject {
 public:
  bool Init() override;
  // The sequence given is not used: the object data is the definition's.
  CRoute* SetRoute(int32_t sequence, bool owns) override;
  // After a talk: with map flag bit 3 the character turns back.
  void RestoreFacing();

  // The role is held by its Sequence (the role table can be reloaded);
  // 0 when the character has none.
  int32_t m_role = 0;
  int32_t m_rememberedFacing = 0;
};

class CDepthlessMapObject : public CMapObject {
 public:
  bool Init() override;
  void Draw() override;
};

class CFlatMapObject : public CMapObject {
 public:
  void Draw() override;
};

class CFlatSprite : public CSprite {
 public:
  void Draw() override;
};

class CAircraftObject : public CPlayerObject {
 public:
  bool Init() override;
  int32_t Update(const InputRecord* input) override;
  void Activate(CSprite* activator) override;
  void Draw() override;
};

// The flat draw of types 14, 16 and 18 at (x, y) on layer.
void DrawFlat(CSprite& sprite, int32_t x, int32_t y, int32_t layer);
