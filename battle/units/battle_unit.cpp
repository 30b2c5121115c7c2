/*
 * Builds a fighter from a monster record and carries it through the fight. Updates fill its action
 * points while no unit is acting; at the maximum it joins the battle's turn queue. StartTurn marks
 * it as acting, BeginTurn starts its script thread, and the update that finds that thread gone
 * ends the turn and empties the points. A walk runs inside a turn: MoveTo asks the field for a
 * path, UpdateUnit counts down each step, and FinishWalk takes the cells again. The unit holds its
 * cells while standing and gives them up while walking, so marking and freeing must stay paired.
 */
#include "battle/units/battle_unit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "battle/core/battle.h"
#include "battle/core/battle_handles.h"
#include "battle/core/battle_random.h"
#include "battle/core/battlefield.h"
#include "battle/units/party_unit.h"
#include "engine/script/script_sched.h"
#include "game/tables_combat.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"

// The index is the action number, so the order matters. Numbers 2 and 3 both play Attack1, and
// SetAction shows the weapon and shield just for 0 to 8, Stand to Defence.
const char* const kUnitActionNames[22] = {
    "Stand", "Walk",   "Attack1", "Attack1", "Attack2", "Attack3", "Attack4", "Attack5",
    "Defence", "Evade", "Hurt",   "Use",     "Throw",   "Use1",    "Die",     "Awake",
    "Sleep", "Dying",  "Recover", "Read",    "Attack6", "Attack7"};

// Casts the mesh onto the plane through the origin that faces straight up. The result is null when
// the battle, its scene or the mesh is absent, so callers must be ready for a unit without a
// shadow.
CShadowNode* AddGroundShadow(CBattle* battle, CMeshNode* mesh) {
  static const float kGroundPoint[3] = {0, 0, 0};
  static const float kGroundNormal[3] = {0, 1, 0};
  if (!battle || !battle->m_scene || !mesh) return nullptr;
  CShadowNode* s = battle->m_scene->AddShadow(mesh, kGroundPoint, kGroundNormal);
  if (!s) return nullptr;
  s->SetLight(battle->m_pointLight);
  s->m_hidden = battle->m_shadows != 1;
  return s;
}

// Stored beside a thread id when the thread starts, so that battle_thread_is can later tell that
// thread from another one using the same id.
const ScriptFunction* battle_thread_function(int32_t id) {
  const CScriptThread* t = scr_get_thread(id);
  return t ? t->function : nullptr;
}

// An id alone proves little once its thread has ended, because it may be given out again. The
// function must match too, and so must the first argument, which for unit scripts is the unit's
// reference; a function without arguments is matched by itself.
bool battle_thread_is(int32_t id, const ScriptFunction* function, uint32_t firstArg) {
  const CScriptThread* t = scr_get_thread(id);
  if (!t || t->killed || !function || t->function != function) return false;
  if (function->argCount < 1) return true;
  return t->count > 0 && t->stack && t->stack[0].value == firstArg;
}

namespace {
// World units covered in one update, as the velocity is added once per update.
constexpr float kWalkSpeed = 9.0f;

// Monsters drawn with the reflection map as their second texture.
bool is_reflective(int32_t type) {
  switch (type) {
    case 60: case 61: case 76: case 78: case 90: case 91: case 92: case 308: case 325: return true;
    default: return false;
  }
}

// Monsters drawn at half alpha.
bool is_translucent(int32_t type) {
  switch (type) {
    case 10: case 20: case 23: case 34: case 59: case 61: case 303: return true;
    default: return false;
  }
}

// Holds a result at the nearest int32_t limit instead of letting it wrap to the other sign.
int32_t narrow(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

bool on_field(int32_t x, int32_t y) { return x >= 0 && x < kFieldCells && y >= 0 && y < kFieldCells; }

// Equal items share one entry and raise its count; a new item takes the first entry after the used
// ones.
void add_loot(CBattle& battle, int32_t item) {
  const int32_t used = std::clamp(battle.m_lootCount, 0, kLootEntries);
  for (int32_t i = 0; i < used; ++i)
    if (battle.m_loot[i].item == item) {
      if (battle.m_loot[i].count < std::numeric_limits<int32_t>::max()) ++battle.m_loot[i].count;
      return;
    }
  // A full table loses the drop.
  if (used >= kLootEntries) return;
  battle.m_loot[used] = {item, 1};
  battle.m_lootCount = used + 1;
}
}  // namespace

// ---------------------------------------------------------------- making

CBattleUnit::CBattleUnit(CBattle* battle, int32_t type, int32_t unitNumber)
    : CBattleObject(battle), m_unitNumber(unitNumber), m_type(type) {
  // Hidden until the battle fades it in.
  if (m_node) m_node->m_hidden = true;
  // A texture of -1 means no reflection to the model loading below, which then takes the plain
  // path.
  if (battle && is_reflective(type)) m_reflectTexture = battle->LoadTexture("Texture\\Reflect.tga", 17);
  BattleSetup* setup = battle ? battle->Setup() : nullptr;
  m_record = setup && setup->monsters ? setup->monsters->Find(type) : nullptr;

  if (const MonsterRecord* r = m_record) {
    // The name may fill its array with no terminating zero, so its length is bounded by the array
    // size.
    const size_t modelLength = strnlen(r->Model, sizeof r->Model);
    if (modelLength > 0) {
      // A comma-separated list: the first name that loads is the mesh, the
      // others add their key frames and actions to it.
      const std::string list(r->Model, modelLength);
      // For "a, b" the first pass takes "a" and leaves p on the blank, which the next pass skips.
      // Blanks after a name stay part of it.
      size_t p = 0;
      while (p < list.size()) {
        while (p < list.size() && (list[p] == ' ' || list[p] == '\t')) ++p;
        size_t end = list.find(',', p);
        if (end == std::string::npos) end = list.size();
        const std::string path = "Model\\" + list.substr(p, end - p);
        if (!m_mesh) {
          if (m_reflectTexture != -1)
            LoadModelWithSecondTexture(path.c_str(), m_reflectTexture);
          else
            LoadModel(path.c_str());
          if (m_mesh) {
            m_mesh->m_hidden = false;
            m_shadow = AddGroundShadow(battle, m_mesh);
          }
        } else {
          battle->LoadModelAnimation(path.c_str(), m_mesh);
        }
        p = end + 1;
      }
      // The blob shadow: a textured square on the ground under the unit.
      if (battle->m_scene && m_node) {
        const int32_t material =
            battle->m_sceneManager
                ? battle->m_sceneManager->AddMaterial(0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0.3f, 1.0f)
                : -1;
        battle->LoadMaterialTextureWithAlpha("Texture\\Shadow.bmp", "Texture\\ShadowAlpha.bmp", 5,
                                             material);
        // The blob hangs under the unit's own node, so it moves and is freed with it.
        if (CMeshNode* blob = battle->m_scene->AddMesh(m_node, 4, 2)) {
          blob->AddKeyFrame();
          // Half the side of the square: a size of 2 gives 90 each way, 180 across. The corners
          // lie at height 2 to keep the quad out of the plane of the ground at 0.
          const float h = static_cast<float>(r->Size) * 45.0f;
          blob->SetVertex(0, -h, 2, -h, 0, 0);
          blob->SetVertex(1, -h, 2, h, 0, 1);
          blob->SetVertex(2, h, 2, h, 1, 1);
          blob->SetVertex(3, h, 2, -h, 1, 0);
          for (int32_t i = 0; i < 4; ++i) blob->SetNormal(i, 0, 1, 0);
          blob->SetFace(0, 0, 1, 2, material);
          blob->SetFace(1, 0, 2, 3, material);
          // The reverse of the projected shadow's test, so that one of the two shows at a time.
          blob->m_hidden = battle->m_shadows == 1;
          m_blobShadow = blob;
        }
      }
    }
    const size_t readLength = strnlen(r->ReadModel, sizeof r->ReadModel);
    if (readLength > 0 && battle->m_scene && m_node) {
      const std::string path = "Model\\" + std::string(r->ReadModel, readLength);
      // Loaded through the battle and not through the object's own LoadModel, which would replace
      // m_mesh. It stays hidden until SetAction is given the read action.
      m_readModel = m_reflectTexture != -1
                        ? battle->LoadModelWithSecondTexture(path.c_str(), battle->m_scene, m_node,
                                                             m_reflectTexture)
                        : battle->LoadModel(path.c_str(), battle->m_scene, m_node);
      if (m_readModel) {
        m_readModel->m_hidden = true;
        m_readShadow = AddGroundShadow(battle, m_readModel);
      }
    }
    SetAction(UNIT_ACTION_STAND);
    if (m_mesh) {
      m_mesh->GetBounds(m_boundsMin, m_boundsMax);
    } else {
      const float lo[3] = {-150, 25, -150}, hi[3] = {150, 275, 150};
      std::copy(lo, lo + 3, m_boundsMin);
      std::copy(hi, hi + 3, m_boundsMax);
    }
    m_scriptIndex = r->ScriptIndex;
    m_hp = m_maxHp = r->HP;
    m_mp = m_maxMp = r->MP;
    m_attack = r->ATT;
    m_defense = r->DEF;
    m_magicAttack = r->MagicSprite;
    m_magicDefense = r->MagicDefense;
    m_react = r->React;
    m_move = r->Move;
    // A random start below the maximum keeps equally fast units from all becoming ready on the
    // same update.
    m_actionPoints = battle_rand() % kActionPointMax;
    // Status01-Status09 and ATT01-ATT11; the last entry of each stays 0.
    for (int32_t i = 0; i < 9; ++i) m_resistances[i] = r->Status[i];
    m_resistances[9] = 0;
    for (int32_t i = 0; i < 11; ++i) m_attributes[i] = r->Attack[i];
    m_attributes[11] = 0;
    m_steal = r->Steal;
    m_flags = 0;
    m_status = 0;
    if (r->Fly == 1) m_flags |= UNIT_FLYING;
    if (r->Boss == 1) m_flags |= UNIT_BOSS;
    m_width = m_height = r->Size;
  }
  if (is_translucent(type)) {
    // Fades run to and from m_fullAlpha, so a FadeIn over 10 updates rises by 0.05 each time and
    // stops at half alpha.
    m_fullAlpha = 0.5f;
    if (m_node) m_node->SetAlpha(0.5f);
  }

  char name[32];
  // The type is padded to three digits: type 60 runs "Unit060", type 308 "Unit308". The call comes
  // last, when the unit's numbers are already set.
  snprintf(name, sizeof name, "Unit%03d", type);
  const int32_t id = scr_call_by_name(kBattleScriptOwner, name, {static_cast<int32_t>(Ref())});
  m_unitThread = id != 0 ? id : -1;
  m_unitFunction = battle_thread_function(id);
}

// The reference is looked up here because the base destructor, which runs afterwards, drops it
// from the handle table. Each thread is checked against it first, since a stored id could by now
// belong to another thread.
CBattleUnit::~CBattleUnit() {
  FreeCells();
  const uint32_t ref = battle_handles().Find(this);
  if (m_actionThread != -1 && battle_thread_is(m_actionThread, m_actionFunction, ref))
    scr_kill_thread(m_actionThread);
  if (m_unitThread != -1 && battle_thread_is(m_unitThread, m_unitFunction, ref))
    scr_kill_thread(m_unitThread);
  ForgetInBattle();
}

void CBattleUnit::ForgetInBattle() {
  CBattle* b = m_battle;
  if (!b) return;
  if (b->m_activeUnit == this) b->m_activeUnit = nullptr;
  for (CBattleUnit*& entry : b->m_turnRing)
    if (entry == this) entry = nullptr;
  // A slot is recognised by the object it points to, so this loop must run before the next one
  // clears m_objects.
  for (int32_t& slot : b->m_unitSlots)
    if (slot >= 0 && slot < kBattleObjects && b->m_objects[slot] == this) slot = -1;
  for (CBattleObject*& object : b->m_objects)
    if (object == this) object = nullptr;
  for (CBattleUnit*& unit : b->m_departed)
    if (unit == this) unit = nullptr;
}

// ---------------------------------------------------------------- the turn

void CBattleUnit::Update() { UpdateUnit(); }

// Returns false when the unit has deleted itself; the caller must not touch it after that.
bool CBattleUnit::UpdateUnit() {
  // A defeated monster whose fade has ended leaves the fight.
  if (IsEnemy() && (GetStatus() & STATUS_DEATH) && (!m_node || m_node->m_hidden)) {
    // The turn is ended first so that m_activeUnit no longer names this unit; while it is set, no
    // unit gains action points.
    EndTurn();
    if (m_battle) {
      m_battle->RemoveFromTurnQueue(this);
      if (m_unitNumber >= 0 && m_unitNumber < kBattleUnitSlots) {
        const int32_t slot = m_battle->m_unitSlots[m_unitNumber];
        // The slot is emptied only if it still holds this unit, as the number may lead to another
        // object by now.
        if (m_battle->GetObject(slot) == this) {
          m_battle->m_objects[slot] = nullptr;
          m_battle->m_unitSlots[m_unitNumber] = -1;
        }
      }
    }
    delete this;
    return false;
  }
  if (GetStatus() & STATUS_LOSES_TURN) m_turnFlag = 0;
  // The move comes before the walk countdown further down, so a step of n updates gets exactly n
  // moves.
  CBattleObject::Update();
  if (m_readShadow && m_battle) {
    if (m_battle->m_shadows == 1) m_readShadow->m_hidden = false;
    else if (m_battle->m_shadows == 0) m_readShadow->m_hidden = true;
  }
  // The unit script runs once; its id is let go when it ends, before it can
  // be given to another thread and killed with this unit.
  if (m_unitThread != -1 && !scr_thread_exists(m_unitThread)) m_unitThread = -1;
  // The end of the script thread is what ends a turn. The id is cleared at once so that the turn
  // is not ended again on the next update.
  if (m_actionThread != -1 && !scr_thread_exists(m_actionThread)) {
    m_actionThread = -1;
    EndTurn();
  }

  // Points stand still while a unit is active, while the battle freezes them and while this unit
  // waits in the queue; the last test also prevents a second entry.
  if (m_battle && !m_battle->m_activeUnit && !m_battle->m_apFrozen && !IsQueued()) {
    const uint32_t status = GetStatus();
    if (m_actionPoints < m_actionPointMax && !(status & STATUS_LOSES_TURN)) {
      // A react of 75 gives (75 + 125) * 20 = 4000 points an update, or 1000 under paralysis. The
      // floor of 1 lets even a strongly negative react reach a turn in the end.
      int64_t gain = (static_cast<int64_t>(GetReact()) + 125) * 20;
      if (status & STATUS_PARALYSIS) gain /= 4;
      if (gain < 1) gain = 1;
      m_actionPoints = narrow(static_cast<int64_t>(m_actionPoints) + gain);
    }
    if (m_actionPoints >= m_actionPointMax) {
      m_actionPoints = m_actionPointMax;
      // Reached once per filling, since IsQueued and then EndTurn's reset keep the unit out of
      // here. Only timers above 0 count down; EffectiveValue applies any nonzero timer, so a
      // negative one does not run out here.
      m_battle->QueueTurn(this);
      // The timers count the unit's own turns.
      for (int32_t slot : {5, 6, 0, 1, 2, 3, 4})
        if (m_effects[slot].timer > 0) --m_effects[slot].timer;
    }
  }

  if (m_acting) {
    if (GetStatus() & STATUS_LOSES_TURN) EndTurn();
    // m_acting is tested again because the EndTurn just above may have cleared it and already
    // finished the walk.
    if (m_acting && m_turnState == 1 && m_walkUpdates > 0 && --m_walkUpdates == 0) {
      int32_t x = 0, y = 0;
      CBattleField* field = m_battle ? m_battle->m_field : nullptr;
      // At the end of a step the field supplies the next cell of the path; when there is none, or
      // it lies off the field, the walk ends at the cell just reached.
      if (field && field->NextStep(&x, &y) && on_field(x, y))
        AimAtStep(x, y);
      else
        FinishWalk();
    }
  }

  // Counts the ten status bits. The count drives the scrolling icon strip in Draw, and setting it
  // back to 0 makes the strip start from its beginning next time.
  if (std::popcount(GetStatus() & 0x3FFu) > 3)
    ++m_crowdedUpdates;
  else
    m_crowdedUpdates = 0;
  ++m_frameCounter;
  return true;
}

void CBattleUnit::StartTurn() {
  m_acting = 1;
  m_turnFlag = 0;
}

void CBattleUnit::BeginTurn() {
  // Without an "Action" function the id is 0, which no thread has: the turn
  // ends at the next update.
  const uint32_t ref = Ref();
  m_actionThread = scr_call_by_name(kBattleScriptOwner, "Action", {static_cast<int32_t>(ref)});
  // Kept so that the destructor can recognise this thread before killing it.
  m_actionFunction = battle_thread_function(m_actionThread);
}

// Safe to repeat: the points are simply zeroed again, and the walk is finished only if one is
// under way.
void CBattleUnit::EndTurn() {
  m_acting = 0;
  m_actionPoints = 0;
  if (m_battle && m_battle->m_activeUnit == this) m_battle->m_activeUnit = nullptr;
  // The walk advances only while the unit acts: a turn that ends before its
  // walk would leave the unit sliding on with its cells free.
  if (m_walking) FinishWalk();
}

void CBattleUnit::Defeat() {
  EndTurn();
  AddStatus(STATUS_DEATH);
  // The base update passes this step to the node's animation, so 0 holds the pose during the fade.
  m_actionStep = 0;
  if (m_battle) {
    CBattle& b = *m_battle;
    b.m_escaped = 0;
    // The totals are added in 64 bits and held at the limit, so a large reward cannot turn them
    // negative.
    b.m_expTotal = narrow(static_cast<int64_t>(b.m_expTotal) + GetExp());
    b.m_goldTotal = narrow(static_cast<int64_t>(b.m_goldTotal) + GetMoney());
    for (int32_t k = 0; k < 3; ++k) {
      // Each of the three drops has its own draw: a rate of 30 passes draws 0 to 29. The draw is
      // made even without a record, so the random sequence advances equally.
      const int32_t draw = battle_rand() % 100;
      if (m_record && draw < m_record->DropRate[k]) add_loot(b, m_record->DropItem[k]);
    }
  }
  // The thirtieth fade update hides the node, and the UpdateUnit after it sees a dead enemy with a
  // hidden node and removes it.
  FadeOut(30);
  // Drawn additively while it fades.
  if (m_node) m_node->SetEnableStates(0x40);
}

void CBattleUnit::Leave() {}

// ---------------------------------------------------------------- numbers

const char* CBattleUnit::GetName() { return m_record ? m_record->Name : ""; }
int32_t CBattleUnit::GetLevel() { return m_record ? m_record->Level : 0; }
int32_t CBattleUnit::GetExp() { return m_record ? m_record->Exp : 0; }
int32_t CBattleUnit::GetMoney() { return m_record ? m_record->Money : 0; }
int32_t CBattleUnit::GetHP() { return m_hp; }
int32_t CBattleUnit::GetMaxHP() { return m_maxHp; }
int32_t CBattleUnit::GetMP() { return m_mp; }
int32_t CBattleUnit::GetMaxMP() { return m_maxMp; }
// The second argument picks the effect slot and its status rules. The 50 matters to slot 1 alone,
// where a berserker keeps half the defence.
int32_t CBattleUnit::GetAttack() { return EffectiveValue(m_attack, 0, 50); }
int32_t CBattleUnit::GetDefense() { return EffectiveValue(m_defense, 1, 50); }
int32_t CBattleUnit::GetMagicAttack() { return EffectiveValue(m_magicAttack, 2, 50); }
int32_t CBattleUnit::GetMagicDefense() { return EffectiveValue(m_magicDefense, 3, 50); }
int32_t CBattleUnit::GetReact() { return EffectiveValue(m_react, 4, 50); }
void CBattleUnit::SetHP(int32_t v) { m_hp = v; }
void CBattleUnit::SetMaxHP(int32_t v) { m_maxHp = v; }
void CBattleUnit::SetMP(int32_t v) { m_mp = v; }
void CBattleUnit::SetMaxMP(int32_t v) { m_maxMp = v; }
// Sets the base number, while GetAttack returns it with effects applied. Writing a getter's result
// back would build temporary effects into the base; the same holds for the setters down to
// SetReact.
void CBattleUnit::SetAttack(int32_t v) { m_attack = v; }
void CBattleUnit::SetDefense(int32_t v) { m_defense = v; }
void CBattleUnit::SetMagicAttack(int32_t v) { m_magicAttack = v; }
void CBattleUnit::SetMagicDefense(int32_t v) { m_magicDefense = v; }
void CBattleUnit::SetReact(int32_t v) { m_react = v; }
uint32_t CBattleUnit::GetStatus() { return m_status; }
void CBattleUnit::AddStatus(uint32_t bits) { m_status |= bits; }
void CBattleUnit::RemoveStatus(uint32_t bits) { m_status &= ~bits; }

// The effect amount is added before the percentages, and each division drops its fraction, so the
// order changes results. Attack 100 with an effect of 20 becomes 120, 156 as a berserker, and 93
// when aging too.
int32_t CBattleUnit::EffectiveValue(int32_t base, int32_t slot, int32_t berserkerDefensePercent) {
  // 64-bit arithmetic, narrowed at the end: numbers from scripts and data may
  // be large enough for the products to leave 32 bits.
  int64_t x = base;
  if (slot >= 0 && slot < 5 && m_effects[slot].timer != 0) x += m_effects[slot].amount;
  const uint32_t status = GetStatus();
  const bool berserker = status & STATUS_BERSERKER, aging = status & STATUS_AGING;
  switch (slot) {
    case 0:
      if (berserker) x += x * 30 / 100;
      if (aging) x = x * 60 / 100;
      break;
    // With a percent of 50, a defence of 100 goes to 50 for a berserker, 75 if also stone, and 45
    // if also aging.
    case 1:
      if (berserker) x = x * berserkerDefensePercent / 100;
      if (status & STATUS_STONE) x += x / 2;
      if (aging) x = x * 60 / 100;
      break;
    case 2:
    case 3:
      if (aging) x = x * 60 / 100;
      break;
    case 4:
      if (berserker) x += x * 20 / 100;
      if (status & STATUS_CONFUSION) x = x * 80 / 100;
      if (aging) x = x * 60 / 100;
      if (status & STATUS_BLINDNESS) x = x * 50 / 100;
      break;
    default: break;
  }
  return narrow(x);
}

// Expects exactly one bit; 0 or a combination matches no entry and gives 0.
int32_t CBattleUnit::GetStatusResistance(uint32_t bit) const {
  for (int32_t i = 0; i < 10; ++i)
    if (bit == 1u << i) return m_resistances[i];
  return 0;
}

// The shifted value equals 1 only at the highest set bit, so a combination uses that one: 6
// (binary 110) gives entry 2. No bits, or a highest bit above 11, gives 0.
int32_t CBattleUnit::GetAttribute(uint32_t bits) const {
  for (int32_t i = 0; i < 12; ++i)
    if ((bits >> i) == 1) return m_attributes[i];
  return 0;
}

float CBattleUnit::GroundDistance(const CBattleObject* other) const {
  // A missing object counts as farthest away, so it loses any search for the nearest.
  if (!other) return std::numeric_limits<float>::max();
  const float dx = other->m_x - m_x, dz = other->m_z - m_z;
  return std::sqrt(dx * dx + dz * dz);
}

// ---------------------------------------------------------------- the grid

bool CBattleUnit::IsQueued() const {
  if (!m_battle) return false;
  // Waiting entries run from the read index up to, but not including, the write index, wrapping at
  // kTurnRing. Equal indices mean an empty queue.
  const uint32_t end = m_battle->m_ringWrite % kTurnRing;
  for (uint32_t i = m_battle->m_ringRead % kTurnRing; i != end; i = (i + 1) % kTurnRing)
    if (m_battle->m_turnRing[i] == this) return true;
  return false;
}

void CBattleUnit::MarkCells(uint16_t value) {
  if (m_battle && m_battle->m_field)
    m_battle->m_field->FillArea(m_cellX, m_cellY, m_width, m_height, value);
}

// Frees just those cells of the unit's rectangle that still carry its number, so marks of other
// units or obstacles survive. The rectangle is clipped to the field in 64 bits, as cell plus size
// could overflow.
void CBattleUnit::FreeCells() {
  CBattleField* field = m_battle ? m_battle->m_field : nullptr;
  if (!field) return;
  const int64_t x0 = std::max<int64_t>(m_cellX, 0), y0 = std::max<int64_t>(m_cellY, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(m_cellX) + m_width, kFieldCells);
  const int64_t y1 = std::min<int64_t>(int64_t(m_cellY) + m_height, kFieldCells);
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x)
      if (field->GetCell(int32_t(x), int32_t(y)) == static_cast<uint16_t>(m_unitNumber))
        field->FillArea(int32_t(x), int32_t(y), 1, 1, kFreeCell);
}

void CBattleUnit::PlaceAt(int32_t x, int32_t y) {
  float c[3];
  if (!CellCenter(x, y, c)) return;
  // The width moves the point on both axes.
  const float offset = static_cast<float>(m_width - 1) * 50.0f;
  SetPosition(c[0] + offset, c[1], c[2] + offset);
  // The old cells must be freed before m_cellX and m_cellY change, because FreeCells and MarkCells
  // both work from them.
  FreeCells();
  m_cellX = x;
  m_cellY = y;
  MarkCells(static_cast<uint16_t>(m_unitNumber));
}

void CBattleUnit::AimAtStep(int32_t x, int32_t y) {
  float c[3];
  if (!CellCenter(x, y, c)) return;
  // Remembered before arrival: FinishWalk places the unit here even when the turn ends in the
  // middle of the step.
  m_walkCellX = x;
  m_walkCellY = y;
  const float offset = static_cast<float>(m_width - 1) * 50.0f;
  const float target[3] = {c[0] + offset, c[1], c[2] + offset};
  float angle = 0;
  GetFacingAngle(&angle, target);
  // Angles are in half turns. A target straight along +z gives 0 and a rotation of 1; one along +x
  // gives -0.5 and a rotation of 1.5.
  m_rotY = 1.0f - angle;
  float d[3] = {target[0] - m_x, target[1] - m_y, target[2] - m_z};
  // A distance of 100 gives 11.1, cut to 11 updates or 99 units. The remainder does not add up,
  // since the next step is aimed from the true position and PlaceAt sets the final one exactly.
  const float steps = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / kWalkSpeed;
  // At least one update a step: a step nearer than one update's walk (a
  // re-aim close to a cell centre) would otherwise never be left.
  m_walkUpdates = steps >= 1.0f ? static_cast<int32_t>(std::min(steps, 1.0e6f)) : 1;
  vec3_normalize(d);
  SetVelocity(d[0] * kWalkSpeed, d[1] * kWalkSpeed, d[2] * kWalkSpeed);
}

// Ends a walk by snapping to the aimed cell and marking it. The velocity must be cleared, or the
// base update would keep moving the unit.
void CBattleUnit::FinishWalk() {
  m_walkUpdates = 0;
  m_walking = 0;
  PlaceAt(m_walkCellX, m_walkCellY);
  SetVelocity(0, 0, 0);
  SetAction(UNIT_ACTION_STAND);
}

bool CBattleUnit::MoveTo(int32_t x, int32_t y) {
  // Refuses to move outside a turn, or to the cell last aimed at.
  if (!m_acting || (x == m_walkCellX && y == m_walkCellY)) return false;
  CBattleField* field = m_battle ? m_battle->m_field : nullptr;
  if (!field) return false;
  int32_t sx = 0, sy = 0;
  const bool wasWalking = m_walking != 0;
  if (!wasWalking) {
    // The unit's own cells must be free for the search.
    FreeCells();
    if (!field->FindPath(m_cellX, m_cellY, m_width, m_height, x, y, &sx, &sy)) {
      MarkCells(static_cast<uint16_t>(m_unitNumber));
      return false;
    }
  } else {
    // A walking unit has already freed its cells and m_cellX still names the start, so the search
    // begins at the cell under its present position. For the same reason a failure here restores
    // no marks.
    const float p[3] = {m_x, m_y, m_z};
    int32_t cx = 0, cy = 0;
    if (!PointToCell(p, &cx, &cy)) return false;
    if (!field->FindPath(cx, cy, m_width, m_height, x, y, &sx, &sy)) return false;
  }
  if (!on_field(sx, sy)) {
    if (!wasWalking) MarkCells(static_cast<uint16_t>(m_unitNumber));
    return false;
  }
  AimAtStep(sx, sy);
  // Set on the node directly, so m_currentAction and the visibility of weapon and shield stay as
  // they were.
  if (m_node) m_node->SetActionByName(kUnitActionNames[UNIT_ACTION_WALK]);
  m_walking = 1;
  return true;
}

void CBattleUnit::FaceObject(CBattleObject* object) {
  if (!object) return;
  const float p[3] = {object->m_x, object->m_y, object->m_z};
  float angle = 0;
  GetFacingAngle(&angle, p);
  // Unlike AimAtStep, which changes m_rotY alone, this also resets any tilt about x and z.
  SetRotation(0, 1.0f - angle, 0);
}

void CBattleUnit::FaceCell(int32_t x, int32_t y) {
  float c[3];
  if (!CellCenter(x, y, c)) return;
  float angle = 0;
  GetFacingAngle(&angle, c);
  SetRotation(0, 1.0f - angle, 0);
}

CAction* CBattleUnit::SetAction(int32_t n) {
  CMeshNode* weapon = m_weapon ? m_weapon->m_mesh : nullptr;
  CMeshNode* shield = m_shield ? m_shield->m_mesh : nullptr;
  if (n != UNIT_ACTION_READ) {
    if (m_readModel) m_readModel->m_hidden = true;
    if (m_mesh) m_mesh->m_hidden = false;
    if (n >= 0 && n <= 8) {
      if (weapon) weapon->m_hidden = false;
      if (shield) shield->m_hidden = false;
    }
  } else {
    if (m_readModel) m_readModel->m_hidden = false;
    if (m_mesh) m_mesh->m_hidden = true;
  }
  // Numbers 9 to 21 and those out of range put the weapon and shield away, though the normal mesh
  // stays visible for all but the read action.
  if (n == UNIT_ACTION_READ || n < 0 || n > 8) {
    if (weapon) weapon->m_hidden = true;
    if (shield) shield->m_hidden = true;
  }
  // A number without an animation selects none.
  const char* name = n >= 0 && n < 22 ? kUnitActionNames[n] : "";
  // Stays null without a node, so callers must check the result.
  m_currentAction = nullptr;
  if (m_node) {
    m_node->SetActionByName(name);
    m_node->RestartAction(0);
    m_currentAction = m_node->FindAction(name);
  }
  return m_currentAction;
}

CBattleUnit* CBattleUnit::GetTarget(int32_t k) const {
  if (k < 0 || k >= kUnitTargets) return nullptr;
  // Targets are kept as references, not pointers, so one that has been destroyed resolves to null.
  // The cast also turns away objects that are not units.
  return dynamic_cast<CBattleUnit*>(
      battle_handles().Get<CBattleObject>(m_targets[k], BattleRefKind::Object));
}

void CBattleUnit::SetTarget(int32_t k, CBattleUnit* unit) {
  if (k < 0 || k >= kUnitTargets) return;
  m_targets[k] = unit ? unit->Ref() : 0;
}
