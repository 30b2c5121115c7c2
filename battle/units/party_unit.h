// A party member in a fight: a battle unit whose numbers live in the party
// character, so what the fight changes stays with the character; also an
// input listener through which the player walks it and picks its targets.
// It carries its weapon (with a controller script) and its shield.
#pragma once
#include <cstdint>

#include "battle/core/battle_input.h"
#include "battle/units/battle_unit.h"
#include "engine/shape/shape.h"

class CCharacter;
struct WeaponRecord;
struct ThingRecord;

// Command ids of the command menu.
enum : int32_t {
  COMMAND_ATTACK = 0,
  COMMAND_DEFEND = 1,
  COMMAND_MAGIC = 2,
  COMMAND_ITEM = 3,
  COMMAND_ESCAPE = 4,
  COMMAND_HOLY_LIGHT = 5,
  COMMAND_STEAL = 6,
  COMMAND_ABSORB = 7,
  COMMAND_SUMMON = 8,
  COMMAND_CHARGE = 9,
  COMMAND_RETREAT = 10,
};

// Party character names as they appear in file names, by character number.
extern const char* const kPartyFileNames[6];

class CPartyUnit : public CBattleUnit, public CInputListener {
 public:
  CPartyUnit(CBattle* battle, int32_t character, int32_t unitNumber);
  ~CPartyUnit() override;

  void Update() override;  // units/party_control.cpp
  void StartTurn() override;
  void Defeat() override;
  void Leave() override;
  const char* GetName() override;
  int32_t GetLevel() override;
  int32_t GetExp() override;
  int32_t GetHP() override;
  int32_t GetMaxHP() override;
  int32_t GetMP() override;
  int32_t GetMaxMP() override;
  int32_t GetAttack() override;
  int32_t GetDefense() override;
  int32_t GetMagicAttack() override;
  int32_t GetMagicDefense() override;
  int32_t GetReact() override;
  void SetHP(int32_t v) override;
  void SetMaxHP(int32_t v) override;
  void SetMP(int32_t v) override;
  void SetMaxMP(int32_t v) override;
  void SetAttack(int32_t v) override;
  void SetDefense(int32_t v) override;
  void SetMagicAttack(int32_t v) override;
  void SetMagicDefense(int32_t v) override;
  void SetReact(int32_t v) override;
  uint32_t GetStatus() override;
  void AddStatus(uint32_t bits) override;
  void RemoveStatus(uint32_t bits) override;
  virtual void SetExp(int32_t v);

  bool OnInput(int32_t event, int32_t key) override;  // units/party_control.cpp

  // The stone look: the faces' materials saved, then all of them the rock
  // texture, and the animation frozen. Nothing without a mesh.
  void ApplyStoneLook();
  // A confirmed Magic target choice: every magic ball of the character that
  // shares element bits with the chosen magic gains the magic's MP once for
  // each shared bit (units/party_control.cpp).
  void GainMagicBallExp();
  // A unit the chosen command may target: its side is in the side mask, and
  // an Attack never targets the acting unit itself.
  bool Qualifies(const CBattleUnit* unit) const;

  CCharacter* m_character = nullptr;
  ShapeRecord* m_portrait = nullptr;
  int32_t m_turnStartX = 0, m_turnStartY = 0;
  int32_t m_reaimCountdown = 0;
  uint8_t m_drag = 0;
  int32_t m_characterNumber = 0;
  // Set once Leave has taken the unit off the field: it is no longer in the
  // battle's tables, and the battle deletes it at the fight's end.
  uint8_t m_left = 0;

 private:
  void LeaveInputChain();
  // Appends a qualifying unit to the targets (at most 16).
  void AppendTarget(CBattleUnit* unit);
  // The cell under the pointer and its centre; false when there is none.
  bool CellUnderPointer(int32_t* cx, int32_t* cy, float* centre) const;
  void UpdateTurn();
};

// The weapon: its model under the owner's node, a shadow, and the
// controller script "WeaponCtrl%04d".
class CWeaponCtrl {
 public:
  CWeaponCtrl(CBattleUnit* owner, int32_t itemId);
  virtual ~CWeaponCtrl();
  CWeaponCtrl(const CWeaponCtrl&) = delete;
  CWeaponCtrl& operator=(const CWeaponCtrl&) = delete;
  virtual void Update();

  CBattleUnit* m_owner = nullptr;
  CMeshNode* m_mesh = nullptr;
  CShadowNode* m_shadow = nullptr;
  const WeaponRecord* m_record = nullptr;
  int32_t m_itemId = 0;
  int32_t m_thread = -1;

 private:
  const ScriptFunction* m_function = nullptr;
  uint32_t m_ref = 0;
};

// The shield: a model and a shadow, no script.
class CWeaponModel {
 public:
  CWeaponModel(CBattleUnit* owner, int32_t itemId);
  virtual ~CWeaponModel();
  CWeaponModel(const CWeaponModel&) = delete;
  CWeaponModel& operator=(const CWeaponModel&) = delete;
  virtual void Update();

  CBattleUnit* m_owner = nullptr;
  CMeshNode* m_mesh = nullptr;
  CShadowNode* m_shadow = nullptr;
  const ThingRecord* m_record = nullptr;
  int32_t m_itemId = 0;
};
