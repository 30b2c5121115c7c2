/*
 * Builds a party member's fighter on top of the plain battle unit and ties it to the party
 * character. Most numbers and the status are read from and written to the character directly, so
 * what the fight does to them stays with it; without a character the unit falls back on its own
 * fields. The constructor loads weapon, shield and portrait, applies statuses from equipment and
 * joins the battle's input chain, which must be left again before the unit is deleted. StartTurn
 * opens the player's turn and decides which commands are enabled. The weapon classes at the end
 * load models, and the weapon also runs a script thread.
 */
#include "battle/units/party_unit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "battle/core/battle.h"
#include "battle/core/battle_handles.h"
#include "battle/core/battlefield.h"
#include "battle/hud/fight_menu.h"
#include "engine/script/script_sched.h"
#include "game/character.h"
#include "game/items.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"

// Indexed by character number, so the caller must have checked the range; number 3 gives the
// portrait "Fight\Ilse.shp".
const char* const kPartyFileNames[6] = {"Corin", "Maren", "Tobin", "Ilse", "Kai", "Wren"};

namespace {
// Each character's special command, the fifth of its six.
constexpr int32_t kSpecials[6] = {COMMAND_RETREAT, COMMAND_HOLY_LIGHT, COMMAND_ABSORB,
                                  COMMAND_STEAL,   COMMAND_CHARGE,     COMMAND_SUMMON};

// Equipment whose built-in effect the fight applies, by item Sequence.
enum : int32_t {
  kBerserkerHelmet = 38,
  kPoisonArmor = 70,
  kSilenceBoot = 105,
  kBerserkerItem = 201,
  kSlot7Item = 216,
};

bool valid_character(int32_t c) { return c >= 0 && c < 6; }

// Called before the base class is built, so it has to give a usable number even without a battle
// or setup: 0 then, and also for a character outside 0 to 5.
int32_t weapon_type(CBattle* battle, int32_t c) {
  BattleSetup* setup = battle ? battle->Setup() : nullptr;
  return setup && valid_character(c) ? setup->weaponTypes[c] : 0;
}

// The model of a weapon or shield under the owner's node: "Model\Weapon\"
// and the name, shown, with its ground shadow.
CMeshNode* load_weapon_model(CBattleUnit* owner, const char* name, size_t size, CShadowNode** shadow) {
  CBattle* b = owner ? owner->m_battle : nullptr;
  // The name comes from a fixed-size record field, so the length is bounded by the field in case
  // no terminator fits in it.
  const size_t length = strnlen(name, size);
  if (!b || !b->m_scene || !owner->m_node || length == 0) return nullptr;
  const std::string path = "Model\\Weapon\\" + std::string(name, length);
  CMeshNode* mesh = b->LoadModel(path.c_str(), b->m_scene, owner->m_node);
  if (!mesh) return nullptr;
  mesh->m_hidden = false;
  *shadow = AddGroundShadow(b, mesh);
  return mesh;
}

// Option values other than 0 and 1 leave the shadow as it is.
void follow_shadow_option(const CBattleUnit* owner, CShadowNode* shadow) {
  if (!shadow || !owner || !owner->m_battle) return;
  if (owner->m_battle->m_shadows == 1) shadow->m_hidden = false;
  else if (owner->m_battle->m_shadows == 0) shadow->m_hidden = true;
}
}  // namespace

// ---------------------------------------------------------------- making

CPartyUnit::CPartyUnit(CBattle* battle, int32_t character, int32_t unitNumber)
    // The unit's model, size, Move, start gauge and unit script are those of
    // the MONSTER record named by the character's weapon type.
    : CBattleUnit(battle, weapon_type(battle, character), unitNumber), m_characterNumber(character) {
  BattleSetup* setup = battle ? battle->Setup() : nullptr;
  m_character = setup && setup->party && valid_character(character)
                    ? setup->party->GetCharacter(character)
                    : nullptr;
  if (character == 3) m_scriptCount = 2;

  if (CCharacter* ch = m_character) {
    // Resistances are copied once, here; a later change to the character's does not reach the
    // unit, unlike HP or Attack.
    std::copy(ch->m_statusResist, ch->m_statusResist + 10, m_resistances);
    std::copy(ch->m_attributeResist, ch->m_attributeResist + 12, m_attributes);
    m_weapon = new CWeaponCtrl(this, ch->GetEquip(EQUIP_WEAPON));
    m_shield = new CWeaponModel(this, ch->GetEquip(EQUIP_SHIELD));
    char portrait[64];
    snprintf(portrait, sizeof portrait, "Fight\\%s.shp", kPartyFileNames[character]);
    m_portrait = shape_load(portrait);
    if (m_node) m_node->SetActionByName(kUnitActionNames[UNIT_ACTION_STAND]);
    // These bits are already in the character's status, so they go only to the base class. Those
    // from equipment, below, pass through this class's AddStatus, which writes both places.
    CBattleUnit::AddStatus(ch->m_status);
    if (ch->m_status & STATUS_STONE) ApplyStoneLook();

    auto sequence = [ch](int32_t slot) { return ItemSequence(ch->GetEquip(slot)); };
    uint32_t added = 0;
    if (sequence(EQUIP_HELMET) == kBerserkerHelmet) added |= STATUS_BERSERKER;
    if (sequence(EQUIP_ARMOR) == kPoisonArmor) added |= STATUS_POISON;
    if (sequence(EQUIP_BOOT) == kSilenceBoot) added |= STATUS_SILENCE;
    for (int32_t slot : {EQUIP_ITEM1, EQUIP_ITEM2}) {
      if (sequence(slot) == kBerserkerItem) added |= STATUS_BERSERKER;
      // The value is set, not added, so wearing the item in both slots still gives 6.
      if (sequence(slot) == kSlot7Item) m_effects[7].timer = 6;
    }
    // These stay with the character too.
    if (added) AddStatus(added);
  }

  // Slots 0 to 3 hold their own numbers, slot 4 the special and slot 5 Escape; character 1 gets 0,
  // 1, 2, 3, Holy Light, Escape. StartTurn disables commands by these positions, so the order must
  // be kept in step with it.
  for (int32_t i = 0; i < 6; ++i) {
    m_commands[i] = i < 4 ? i : (i == 4 ? (valid_character(character) ? kSpecials[character] : 0)
                                        : COMMAND_ESCAPE);
    m_commandEnabled[i] = 1;
  }
  m_commandCount = 6;
  m_currentAction = nullptr;
  m_turnState = 0;
  m_drag = 0;
  if (battle) battle->AddInputListener(this);
}

CPartyUnit::~CPartyUnit() {
  delete m_shield;
  m_shield = nullptr;
  delete m_weapon;
  m_weapon = nullptr;
  // Otherwise the battle's listener list would still point at the deleted unit. After Leave this
  // finds nothing and does no harm.
  LeaveInputChain();
}

void CPartyUnit::LeaveInputChain() {
  if (!m_battle) return;
  CInputListener* self = this;
  // Walks the links rather than the listeners, so removing the first one changes m_listeners
  // itself and needs no special case.
  for (CInputListener** link = &m_battle->m_listeners; *link; link = &(*link)->m_next)
    if (*link == self) {
      *link = self->m_next;
      self->m_next = nullptr;
      return;
    }
}

void CPartyUnit::ApplyStoneLook() {
  if (!m_mesh || !m_battle) return;
  // Must come before the loop below, which replaces the material of every face.
  SaveFaceMaterials();
  m_actionStep = 0;
  const int32_t material =
      m_battle->m_sceneManager
          ? m_battle->m_sceneManager->AddMaterial(0, 0x3F3F3F3F, 0xFFFFFFFF, 0xFFFFFFFF, 0.3f, 1.0f)
          : -1;
  m_battle->LoadMaterialTexture("Texture\\rock.tga", 0x80000001, material);
  const SceneFace* faces = m_mesh->Faces();
  for (int32_t i = 0; i < m_mesh->FaceCount(); ++i) {
    const SceneFace f = faces[i];
    m_mesh->SetFace(i, f.a, f.b, f.c, material);
  }
}

// ---------------------------------------------------------------- the turn

void CPartyUnit::StartTurn() {
  CBattleUnit::StartTurn();
  // A confused member is driven by its turn script like a monster.
  if (GetStatus() & STATUS_CONFUSION) return;
  // Both -1 values mean that nothing is chosen; OnInput accepts a target click only while
  // m_targetCount is -1.
  m_actionCode = -1;
  m_targetCount = -1;
  m_turnStartX = m_cellX;
  m_turnStartY = m_cellY;
  m_turnState = 1;
  m_currentAction = nullptr;
  if (!m_battle) return;
  if (m_battle->m_menu) m_battle->m_menu->SetActive(true);
  if (CAreaRing* ring = m_battle->m_field ? m_battle->m_field->m_moveRing : nullptr) {
    if (m_canMove) {
      ring->SetCentre(m_x, m_y, m_z);
      // Cells are 100 units wide, and the extra 50 is half a cell. A Move of 3 gives 350, which
      // takes in a cell three straight steps away (300) but not one three across and two down
      // (about 361).
      ring->m_radius = static_cast<float>(m_move) * 100.0f + 50.0f;
      ring->m_active = 1;
    } else {
      ring->m_active = 0;
    }
  }

  const int32_t count = std::clamp(m_commandCount, 0, 6);
  // Everything is enabled anew each turn, so a command comes back once the reason for disabling it
  // has gone.
  std::fill(m_commandEnabled, m_commandEnabled + 6, 1);
  auto disable = [&](int32_t i) {
    // Indexes such as count - 2 can be negative when there are few commands; they are ignored.
    if (i >= 0 && i < count) m_commandEnabled[i] = 0;
  };
  // Escape, and for the first character its Retreat as well.
  auto noEscape = [&] {
    disable(count - 1);
    if (m_characterNumber == 0) disable(count - 2);
  };
  const uint32_t status = GetStatus();
  if (m_specialDisabled) disable(count - 2);
  // Uses the command's number as its position, which works because the first four slots hold their
  // own numbers.
  if (status & STATUS_SILENCE) disable(COMMAND_MAGIC);
  if (m_battle->Setup() && m_battle->Setup()->fightOptions != 0) noEscape();
  for (int32_t slot = 0; slot < kBattleUnitSlots; ++slot) {
    const CBattleUnit* u = m_battle->GetUnit(slot);
    if (u && (u->m_flags & UNIT_BOSS)) {
      noEscape();
      break;
    }
  }
  // Only positions 0 and 1 stay enabled; with six commands, 2 to 5 go.
  if (status & STATUS_BERSERKER)
    for (int32_t i = 2; i < count; ++i) disable(i);
}

void CPartyUnit::Defeat() {
  CBattleUnit::EndTurn();
  // Clears every bit but death, in the character too, so no other status outlasts the defeat.
  RemoveStatus(~STATUS_DEATH);
  AddStatus(STATUS_DEATH);
  SetAction(UNIT_ACTION_DIE);
}

void CPartyUnit::Leave() {
  // A second run would enter the unit in another m_departed slot.
  if (m_left) return;
  CBattleUnit::EndTurn();
  FreeCells();
  if (m_battle) {
    // Off the field and out of every table and the input chain; the battle
    // still deletes it when the fight ends.
    ForgetInBattle();
    LeaveInputChain();
    m_battle->m_escaped = 1;
    for (CBattleUnit*& departed : m_battle->m_departed)
      if (!departed) {
        departed = this;
        break;
      }
  }
  m_left = 1;
}

// ---------------------------------------------------------------- numbers

const char* CPartyUnit::GetName() { return m_character ? m_character->m_name : CBattleUnit::GetName(); }
int32_t CPartyUnit::GetLevel() { return m_character ? m_character->m_level : CBattleUnit::GetLevel(); }
int32_t CPartyUnit::GetExp() { return m_character ? m_character->m_exp : CBattleUnit::GetExp(); }
int32_t CPartyUnit::GetHP() { return m_character ? m_character->m_hp : CBattleUnit::GetHP(); }
int32_t CPartyUnit::GetMaxHP() { return m_character ? m_character->m_maxHP : CBattleUnit::GetMaxHP(); }
int32_t CPartyUnit::GetMP() { return m_character ? m_character->m_mp : CBattleUnit::GetMP(); }
int32_t CPartyUnit::GetMaxMP() { return m_character ? m_character->m_maxMP : CBattleUnit::GetMaxMP(); }

// The second argument is the bonus slot: 0 Attack, 1 Defense, 2 Magic Attack, 3 Magic Defense, 4
// React.
int32_t CPartyUnit::GetAttack() {
  return m_character ? EffectiveValue(m_character->m_attack, 0, 50) : CBattleUnit::GetAttack();
}
// Unlike its neighbours it does not fall back on the base getter, so the 80 also holds for a unit
// without a character.
int32_t CPartyUnit::GetDefense() {
  // A berserk party member keeps more of its Defense than a monster does.
  return m_character ? EffectiveValue(m_character->m_defense, 1, 80) : EffectiveValue(m_defense, 1, 80);
}
int32_t CPartyUnit::GetMagicAttack() {
  return m_character ? EffectiveValue(m_character->m_magicAttack, 2, 50) : CBattleUnit::GetMagicAttack();
}
int32_t CPartyUnit::GetMagicDefense() {
  return m_character ? EffectiveValue(m_character->m_magicDefense, 3, 50)
                     : CBattleUnit::GetMagicDefense();
}
int32_t CPartyUnit::GetReact() {
  return m_character ? EffectiveValue(m_character->m_react, 4, 50) : CBattleUnit::GetReact();
}

// Keeps HP between 0 and the maximum: with a maximum of 120, 150 becomes 120 and -5 becomes 0.
void CPartyUnit::SetHP(int32_t v) {
  if (!m_character) return CBattleUnit::SetHP(v);
  v = std::min(v, m_character->m_maxHP);
  m_character->m_hp = v < 1 ? 0 : v;
}
// Current HP is not touched; a caller that lowers the maximum below it must call SetHP to bring it
// down.
void CPartyUnit::SetMaxHP(int32_t v) {
  if (!m_character) return CBattleUnit::SetMaxHP(v);
  m_character->m_maxHP = std::clamp(v, 0, 9999);
}
void CPartyUnit::SetMP(int32_t v) {
  if (!m_character) return CBattleUnit::SetMP(v);
  v = std::min(v, m_character->m_maxMP);
  m_character->m_mp = v < 1 ? 0 : v;
}
void CPartyUnit::SetMaxMP(int32_t v) {
  if (!m_character) return CBattleUnit::SetMaxMP(v);
  m_character->m_maxMP = std::clamp(v, 0, 999);
}
// Writes the base number, while GetAttack returns the effective one. Writing back a value just
// read would make a passing bonus or penalty permanent; the same goes for the four setters below.
void CPartyUnit::SetAttack(int32_t v) {
  if (m_character) m_character->m_attack = v; else CBattleUnit::SetAttack(v);
}
void CPartyUnit::SetDefense(int32_t v) {
  if (m_character) m_character->m_defense = v; else CBattleUnit::SetDefense(v);
}
void CPartyUnit::SetMagicAttack(int32_t v) {
  if (m_character) m_character->m_magicAttack = v; else CBattleUnit::SetMagicAttack(v);
}
void CPartyUnit::SetMagicDefense(int32_t v) {
  if (m_character) m_character->m_magicDefense = v; else CBattleUnit::SetMagicDefense(v);
}
void CPartyUnit::SetReact(int32_t v) {
  if (m_character) m_character->m_react = v; else CBattleUnit::SetReact(v);
}
// With a character only its status word counts; m_status is kept alongside by the two methods
// below.
uint32_t CPartyUnit::GetStatus() { return m_character ? m_character->m_status : m_status; }
void CPartyUnit::AddStatus(uint32_t bits) {
  m_status |= bits;
  if (m_character) m_character->m_status |= bits;
}
void CPartyUnit::RemoveStatus(uint32_t bits) {
  m_status &= ~bits;
  if (m_character) m_character->m_status &= ~bits;
}
void CPartyUnit::SetExp(int32_t v) {
  if (m_character) m_character->m_exp = v;
}

// ---------------------------------------------------------------- weapons

CWeaponCtrl::CWeaponCtrl(CBattleUnit* owner, int32_t itemId) : m_owner(owner), m_itemId(itemId) {
  // No weapon (-1) and an empty slot (0) name no record.
  if (itemId == -1 || itemId == 0 || !owner || !owner->m_battle) return;
  BattleSetup* setup = owner->m_battle->Setup();
  m_record = setup && setup->weapons ? setup->weapons->Find(ItemSequence(itemId)) : nullptr;
  if (!m_record) return;
  m_mesh = load_weapon_model(owner, m_record->Model, sizeof m_record->Model, &m_shadow);
  if (!m_mesh) return;
  char name[32];
  // Each weapon has its own script, named by item Sequence: 7 gives "WeaponCtrl0007".
  snprintf(name, sizeof name, "WeaponCtrl%04d", ItemSequence(itemId));
  // The script gets the controller and its mesh, both owned by the unit's
  // reference so they go stale with it.
  const uint32_t ownerRef = owner->Ref();
  m_ref = battle_handles().Ref(BattleRefKind::Weapon, this, ownerRef);
  const uint32_t meshRef = battle_handles().Ref(BattleRefKind::Node, m_mesh, ownerRef);
  const int32_t id = scr_call_by_name(kBattleScriptOwner, name,
                                      {static_cast<int32_t>(m_ref), static_cast<int32_t>(meshRef)});
  // A result of 0 becomes -1, the value that Update and the destructor test for no thread.
  m_thread = id != 0 ? id : -1;
  m_function = battle_thread_function(id);
}

CWeaponCtrl::~CWeaponCtrl() {
  // The id may since have passed to another thread. Checking m_ref as first argument also spares
  // the same script running for another weapon.
  if (m_thread != -1 && battle_thread_is(m_thread, m_function, m_ref)) scr_kill_thread(m_thread);
  battle_handles().Forget(this);
}

void CWeaponCtrl::Update() {
  // Dropping the id as soon as the thread ends keeps it from naming a later one.
  if (m_thread != -1 && !scr_thread_exists(m_thread)) m_thread = -1;
  follow_shadow_option(m_owner, m_shadow);
}

CWeaponModel::CWeaponModel(CBattleUnit* owner, int32_t itemId) : m_owner(owner), m_itemId(itemId) {
  if (itemId == -1 || itemId == 0 || !owner || !owner->m_battle) return;
  BattleSetup* setup = owner->m_battle->Setup();
  m_record = setup && setup->things ? setup->things->Find(ItemSequence(itemId)) : nullptr;
  if (!m_record) return;
  // The first character carries the shield's first model, the others its second.
  const auto* member = dynamic_cast<const CPartyUnit*>(owner);
  // The cast works although the unit is still being built: the shield is made in the body of
  // CPartyUnit's constructor, when the object already counts as a CPartyUnit and m_characterNumber
  // is set. An owner that is no party unit gets the first model.
  const bool first = !member || member->m_characterNumber == 0;
  m_mesh = first ? load_weapon_model(owner, m_record->Model1, sizeof m_record->Model1, &m_shadow)
                 : load_weapon_model(owner, m_record->Model2, sizeof m_record->Model2, &m_shadow);
}

CWeaponModel::~CWeaponModel() {}

void CWeaponModel::Update() { follow_shadow_option(m_owner, m_shadow); }
