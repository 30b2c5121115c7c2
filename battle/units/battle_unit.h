// A fighter on the battlefield: a battle object with a model, shadows,
// numbers from a MONSTER record, status bits, an action-point gauge and a
// place on the 20 x 20 grid. Monsters are plain CBattleUnits; party members
// are CPartyUnits, which take their numbers from the party character. The
// virtual operations are the one interface through which the battle, the
// commands, the command menu and the HUD read and change a fighter.
#pragma once
#include <cstdint>

#include "battle/units/battle_object.h"

struct MonsterRecord;
struct ScriptFunction;
class CShadowNode;
class CAction;
class CWeaponCtrl;
class CWeaponModel;

// Unit flags.
enum : uint32_t {
  UNIT_BOSS = 1u << 28,
  UNIT_FLYING = 1u << 29,
  UNIT_ENEMY = 1u << 30,
};

// The animations SetAction selects by number (2 and 3 name the same one).
enum : int32_t {
  UNIT_ACTION_STAND = 0,
  UNIT_ACTION_WALK = 1,
  UNIT_ACTION_DIE = 14,
  UNIT_ACTION_READ = 19,
};
extern const char* const kUnitActionNames[22];

struct BehaviourEntry {
  int32_t actionCode = 0;  // -1: switched off
  int32_t kind = 0;        // 0 the nearest reachable opponent, 5 itself
  int32_t weight = 0;
  float range = 0;         // cells
  int32_t extra = 0;
};

// Slots 0-4 are timed bonuses (a timer and an amount); slots 5 and 6 are
// plain timers and slot 7 a plain value, each kept in timer.
struct EffectSlot {
  int32_t timer = 0;
  int32_t amount = 0;
};

// Thread ids are reused once a thread ends, so an id kept from a start may
// name a thread started since. A thread counts as the one started only while
// it runs the same function (with the same first argument when it has one).
const ScriptFunction* battle_thread_function(int32_t id);
bool battle_thread_is(int32_t id, const ScriptFunction* function, uint32_t firstArg);

// A projected shadow of the mesh on the ground plane, lit by the battle's
// point light, hidden unless the shadows option is 1; null without a mesh.
CShadowNode* AddGroundShadow(CBattle* battle, CMeshNode* mesh);

constexpr int32_t kActionPointMax = 50000;
constexpr int32_t kUnitTargets = 16;
constexpr int32_t kBehaviourEntries = 10;
constexpr int32_t kEffectSlots = 8;

class CBattleUnit : public CBattleObject {
 public:
  CBattleUnit(CBattle* battle, int32_t type, int32_t unitNumber);
  ~CBattleUnit() override;

  void Update() override;
  void Draw() override;  // the status icons (hud/status_icons.cpp)
  virtual void StartTurn();
  virtual void BeginTurn();
  virtual void EndTurn();
  virtual void Defeat();
  virtual void Leave();
  virtual const char* GetName();
  virtual int32_t GetLevel();
  virtual int32_t GetExp();
  virtual int32_t GetMoney();
  virtual int32_t GetHP();
  virtual int32_t GetMaxHP();
  virtual int32_t GetMP();
  virtual int32_t GetMaxMP();
  virtual int32_t GetAttack();
  virtual int32_t GetDefense();
  virtual int32_t GetMagicAttack();
  virtual int32_t GetMagicDefense();
  virtual int32_t GetReact();
  virtual void SetHP(int32_t v);
  virtual void SetMaxHP(int32_t v);
  virtual void SetMP(int32_t v);
  virtual void SetMaxMP(int32_t v);
  virtual void SetAttack(int32_t v);
  virtual void SetDefense(int32_t v);
  virtual void SetMagicAttack(int32_t v);
  virtual void SetMagicDefense(int32_t v);
  virtual void SetReact(int32_t v);
  virtual uint32_t GetStatus();
  virtual void AddStatus(uint32_t bits);
  virtual void RemoveStatus(uint32_t bits);

  bool IsEnemy() const { return (m_flags & UNIT_ENEMY) != 0; }
  bool IsQueued() const;
  void MarkCells(uint16_t value);
  void PlaceAt(int32_t x, int32_t y);
  bool MoveTo(int32_t x, int32_t y);
  void FaceObject(CBattleObject* object);
  void FaceCell(int32_t x, int32_t y);
  CAction* SetAction(int32_t n);
  int32_t GetStatusResistance(uint32_t bit) const;
  int32_t GetAttribute(uint32_t bits) const;
  // Monster behaviour (units/behaviour.cpp).
  void SetBehaviourCount(int32_t n);
  void SetBehaviour(int32_t i, int32_t actionCode, int32_t kind, int32_t weight, float range,
                    int32_t extra);
  void ChooseAction();

  // Targets as references (see battle_handles.h); null for a stale one.
  CBattleUnit* GetTarget(int32_t k) const;
  void SetTarget(int32_t k, CBattleUnit* unit);

  // Effective value of a base number under the bonus slot and the statuses;
  // party units pass their own Defense factor under Berserker.
  int32_t EffectiveValue(int32_t base, int32_t slot, int32_t berserkerDefensePercent);
  // Ground distance (x and z) to another object.
  float GroundDistance(const CBattleObject* other) const;

  int32_t m_unitNumber = 0;
  int32_t m_type = 0;
  int32_t m_scriptIndex = 0;
  CMeshNode* m_readModel = nullptr;
  CShadowNode* m_readShadow = nullptr;
  CWeaponCtrl* m_weapon = nullptr;
  CWeaponModel* m_shield = nullptr;
  float m_boundsMin[3] = {0, 0, 0};
  float m_boundsMax[3] = {0, 0, 0};
  const MonsterRecord* m_record = nullptr;
  int32_t m_hp = 0, m_maxHp = 0, m_mp = 0, m_maxMp = 0;
  int32_t m_attack = 0, m_defense = 0, m_magicAttack = 0, m_magicDefense = 0, m_react = 0;
  uint32_t m_flags = 0;
  uint32_t m_status = 0;
  int32_t m_actionPoints = 0;
  int32_t m_actionPointMax = kActionPointMax;
  int32_t m_move = 0;
  int32_t m_resistances[10] = {};
  int32_t m_attributes[12] = {};
  int32_t m_steal = 0;
  int32_t m_width = 0, m_height = 0;
  int32_t m_cellX = 0, m_cellY = 0;
  int32_t m_targetCellX = 0, m_targetCellY = 0;
  uint32_t m_targets[kUnitTargets] = {};  // references
  int32_t m_targetCount = -1;
  // Starts outside the field so that a first MoveTo(0, 0) is not taken for
  // the cell the unit is already walking to.
  int32_t m_walkCellX = -1, m_walkCellY = -1;
  int32_t m_walkUpdates = 0;
  int32_t m_commands[6] = {};
  uint8_t m_commandEnabled[6] = {};
  int32_t m_commandCount = 0;
  uint8_t m_specialDisabled = 0;
  int32_t m_crowdedUpdates = 0;
  int32_t m_frameCounter = 0;
  CAction* m_currentAction = nullptr;
  int32_t m_targetMode = 0;
  uint32_t m_sideMask = 0;
  float m_range = 0;
  float m_areaRadius = 0;
  int32_t m_actionCode = -1;
  int32_t m_choiceId = 0;
  int32_t m_turnState = 0;
  int32_t m_scriptCount = 1;
  uint8_t m_acting = 0;
  uint8_t m_walking = 0;
  uint8_t m_turnFlag = 0;
  uint8_t m_canMove = 1;
  int32_t m_actionThread = -1;
  int32_t m_unitThread = -1;
  EffectSlot m_effects[kEffectSlots];
  BehaviourEntry m_behaviour[kBehaviourEntries];
  int32_t m_behaviourCount = 0;
  int32_t m_reflectTexture = -1;

 protected:
  // One update of the unit; false when the unit removed and deleted itself
  // (a defeated monster whose fade has ended), after which nothing of it may
  // be touched.
  bool UpdateUnit();
  // Frees the cells of the unit's area that still hold its number: cells that
  // another unit has taken since are left to it.
  void FreeCells();
  // Takes the unit out of the battle's turn ring, its active unit and its
  // tables wherever they still name it.
  void ForgetInBattle();

 private:
  // Aims the walk at step cell (x, y): facing, updates left and velocity.
  void AimAtStep(int32_t x, int32_t y);
  // Ends the walk on the step cell it is heading for.
  void FinishWalk();

  const ScriptFunction* m_actionFunction = nullptr;
  const ScriptFunction* m_unitFunction = nullptr;
};
