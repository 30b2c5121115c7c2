/*
 * Keeps a character's fighting values in step with equipment and level. Item bonuses and level
 * gains are added straight into the stored values, not worked out on demand, so worn items must
 * change through Equip and Unequip, which put bonuses on and take them off through ApplyBonuses.
 * The book and the balls are owned here and pass in and out as raw pointers; CanCast weighs the
 * balls against the magic table. One Serialize serves saving and loading, and since the saved
 * values already contain the bonuses, loading applies none again.
 */
#include "game/character.h"

#include <cstring>

#include "engine/timing/frame.h"
#include "game/accessors.h"
#include "game/items.h"
#include "game/magic.h"
#include "game/save_file.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"

namespace {
// Values from the setting files may be anything: sums wrap as 32-bit words.
void add(int32_t& field, int32_t value, int32_t sign) {
  // Unsigned arithmetic is used because signed overflow is undefined. It also makes a bonus put on
  // and later taken off cancel exactly, even when the sum wrapped in between.
  const uint32_t v = static_cast<uint32_t>(value);
  field = static_cast<int32_t>(sign > 0 ? static_cast<uint32_t>(field) + v : static_cast<uint32_t>(field) - v);
}

// Mixed magics name other magics; a cycle in the tables must not recurse
// for ever. No real mixture is nested anywhere near this deep.
constexpr int32_t kMixedDepthLimit = 16;
}  // namespace

CCharacter::CCharacter()
    : m_exp(0),
      m_level(1),
      m_maxHP(0),
      m_hp(0),
      m_maxMP(0),
      m_mp(0),
      m_attack(0),
      m_defense(0),
      m_magicAttack(0),
      m_magicDefense(0),
      m_react(0),
      m_class(0),
      m_status(0),
      m_joinedBefore(0),
      m_ballSlots(kDefaultMagicBallSlots) {
  // The arrays are not in the initialiser list and would otherwise hold indeterminate values; the
  // equipment gets its zeros from its own member defaults.
  std::memset(m_name, 0, sizeof m_name);
  std::memset(m_attributeResist, 0, sizeof m_attributeResist);
  std::memset(m_statusResist, 0, sizeof m_statusResist);
}

// Defined here and not in the header, which only forward-declares the book and ball classes:
// deleting through unique_ptr needs the complete types.
CCharacter::~CCharacter() {}

// The worn items are copied together with values that already include their bonuses, so nothing is
// applied again. The book and balls are moved: the other character keeps its numbers but ends up
// without them.
void CCharacter::TakeStateOf(CCharacter& o) {
  m_exp = o.m_exp;
  m_level = o.m_level;
  m_maxHP = o.m_maxHP;
  m_hp = o.m_hp;
  m_maxMP = o.m_maxMP;
  m_mp = o.m_mp;
  m_attack = o.m_attack;
  m_defense = o.m_defense;
  m_magicAttack = o.m_magicAttack;
  m_magicDefense = o.m_magicDefense;
  m_react = o.m_react;
  std::memcpy(m_attributeResist, o.m_attributeResist, sizeof m_attributeResist);
  std::memcpy(m_statusResist, o.m_statusResist, sizeof m_statusResist);
  m_class = o.m_class;
  m_status = o.m_status;
  m_joinedBefore = o.m_joinedBefore;
  m_equip = o.m_equip;
  m_ballSlots = o.m_ballSlots;
  m_book = std::move(o.m_book);
  for (int32_t i = 0; i < kMaxMagicBalls; ++i) m_balls[i] = std::move(o.m_balls[i]);
}

// ---- equipment

int32_t* CCharacter::SlotItem(int32_t slot) {
  // Matched by name because the slot numbers and the order of Equipment differ: slot 1 is the
  // armor, while the second member is the weapon.
  switch (slot) {
    case EQUIP_HELMET: return &m_equip.helmet;
    case EQUIP_ARMOR: return &m_equip.armor;
    case EQUIP_WEAPON: return &m_equip.weapon;
    case EQUIP_SHIELD: return &m_equip.shield;
    case EQUIP_BOOT: return &m_equip.boot;
    case EQUIP_ITEM1: return &m_equip.item1;
    case EQUIP_ITEM2: return &m_equip.item2;
    default: return nullptr;
  }
}

int32_t CCharacter::GetEquip(int32_t slot) const {
  // The cast only lets the const getter share SlotItem; the item is read, not changed. An unknown
  // slot reads as 0, the same as an empty one.
  int32_t* item = const_cast<CCharacter*>(this)->SlotItem(slot);
  return item ? *item : 0;
}

bool CCharacter::JobAllows(int32_t item) const {
  // Shifting a 32-bit mask by 32 or more, or by a negative count, is undefined, so such a class is
  // refused first. A mask of 5 allows classes 0 and 2.
  if (m_class < 0 || m_class >= 32) return false;
  return (static_cast<uint32_t>(GetItemJobMask(item)) >> m_class) & 1u;
}

bool CCharacter::CanEquip(int32_t item) const {
  // A shield is refused while a two-handed weapon is worn, whatever the class.
  if (GetItemSlotMask(item) & SLOT_SHIELD) {
    const CWeaponTable* weapons = GetWeaponTable();
    if (weapons && m_equip.weapon != 0 && weapons->IsTwoHanded(ItemSequence(m_equip.weapon))) return false;
  }
  return JobAllows(item);
}

void CCharacter::ApplyBonuses(int32_t slot, int32_t item, int32_t sign) {
  // Item 0 means an empty slot. An item without a record changes nothing, and returns before the
  // limits at the end.
  if (item == 0) return;
  if (slot == EQUIP_WEAPON) {
    const CWeaponTable* weapons = GetWeaponTable();
    const WeaponRecord* w = weapons ? weapons->Find(ItemSequence(item)) : nullptr;
    if (!w) return;
    add(m_attack, w->Attack, sign);
    add(m_defense, w->Defense, sign);
    add(m_magicAttack, w->MagicAttack, sign);
    add(m_magicDefense, w->MagicDefense, sign);
    add(m_react, w->React, sign);
  } else {
    const CThingTable* things = GetThingTable();
    const ThingRecord* t = things ? things->Find(ItemSequence(item)) : nullptr;
    if (!t) return;
    add(m_maxHP, t->HP, sign);
    // Current points move together with the maximum: 30 of 50 with a bonus of 20 becomes 50 of 70.
    add(m_hp, t->HP, sign);
    add(m_maxMP, t->MP, sign);
    add(m_mp, t->MP, sign);
    add(m_attack, t->Attack, sign);
    add(m_defense, t->Defense, sign);
    add(m_magicAttack, t->MagicAttack, sign);
    add(m_magicDefense, t->MagicDefense, sign);
    add(m_react, t->React, sign);
    for (int32_t i = 0; i < kAttributeResists; ++i) add(m_attributeResist[i], t->Att[i], sign);
    for (int32_t i = 0; i < kStatusResists; ++i) add(m_statusResist[i], t->Status[i], sign);
  }
  // Runs after the subtraction: 5 hit points less a bonus of 20 give -15, which is raised to 1.
  if (sign < 0) {
    // Taking something off never knocks a character out; magic may run dry.
    if (m_hp < 1) m_hp = 1;
    if (m_mp < 1) m_mp = 0;
  }
}

int32_t CCharacter::Equip(int32_t slot, int32_t item) {
  int32_t* place = SlotItem(slot);
  // Checked before anything comes off, so a refused item leaves the old one worn and its bonuses
  // in place.
  if (!place || !CanEquip(item)) return 0;
  // What the slot held comes off first, so that two pieces' bonuses never
  // add up in one slot; callers that keep the old piece take it off before.
  Unequip(slot);
  *place = item;
  ApplyBonuses(slot, item, +1);
  return 1;
}

int32_t CCharacter::Unequip(int32_t slot) {
  int32_t* place = SlotItem(slot);
  if (!place || *place == 0) return 0;
  const int32_t item = *place;
  // Must run before the slot is cleared only in the sense that the item number is needed; it is
  // kept in a local for the return value as well.
  ApplyBonuses(slot, item, -1);
  *place = 0;
  return item;
}

int32_t CCharacter::UnequipItem(int32_t item) {
  // Empty slots hold 0, so without this test a search for 0 would match one of them.
  if (item == 0) return 0;
  // Tried in the order the character keeps its items.
  const int32_t order[kEquipSlots] = {EQUIP_HELMET, EQUIP_WEAPON, EQUIP_SHIELD, EQUIP_ARMOR,
                                      EQUIP_BOOT,   EQUIP_ITEM1,  EQUIP_ITEM2};
  // Only the first match comes off: with the same item in both item slots, item1 is emptied and
  // item2 stays.
  for (int32_t slot : order)
    if (*SlotItem(slot) == item) return Unequip(slot);
  return 0;
}

bool CCharacter::HasEquipped(int32_t item) const {
  if (item == 0) return false;
  for (int32_t slot = 0; slot < kEquipSlots; ++slot)
    if (GetEquip(slot) == item) return true;
  return false;
}

// ---- magic balls and the book

void CCharacter::SetMagicBallSlots(int32_t n) { m_ballSlots = n < 0 ? 0 : n > kMaxMagicBalls ? kMaxMagicBalls : n; }

int32_t CCharacter::GetUsedMagicBallSlots() const {
  int32_t n = 0;
  for (int32_t i = 0; i < m_ballSlots; ++i)
    if (m_balls[i]) ++n;
  return n;
}

CMagicBall* CCharacter::GetMagicBall(int32_t i) const {
  return i >= 0 && i < m_ballSlots ? m_balls[i].get() : nullptr;
}

int32_t CCharacter::AddMagicBall(CMagicBall* ball) {
  if (!ball) return -1;
  // Ownership passes only when a place is found; on -1 the caller still has to delete the ball.
  for (int32_t i = 0; i < m_ballSlots; ++i) {
    if (!m_balls[i]) {
      m_balls[i].reset(ball);
      return i;
    }
  }
  return -1;
}

CMagicBall* CCharacter::TakeMagicBall(int32_t i) {
  // The limit is the full array, not the slot count, so a ball left in a place above a lowered
  // count can still be taken out, though GetMagicBall no longer shows it.
  if (i < 0 || i >= kMaxMagicBalls) return nullptr;
  return m_balls[i].release();
}

void CCharacter::SetMagicBook(CMagicBook* book) { m_book.reset(book); }

bool CCharacter::CanCastMagic(int32_t m) const { return CanCast(m, 0); }

bool CCharacter::CanCast(int32_t m, int32_t depth) const {
  const CMagicTable* magics = GetMagicTable();
  const MagicRecord* r = magics ? magics->Find(m) : nullptr;
  // The first call has depth 0, so 16 nested levels are still followed and the seventeenth answers
  // false, which ends a cycle.
  if (!r || depth > kMixedDepthLimit) return false;
  if (magics->IsSummon(m)) return true;
  if (!magics->IsMixed(m)) {
    for (int32_t i = 0; i < m_ballSlots; ++i) {
      const CMagicBall* ball = m_balls[i].get();
      const MagicBallRecord* b = ball ? ball->GetRecord() : nullptr;
      // One single ball must both share an attribute bit with the magic and have the level; two
      // balls that each meet one condition do not add up.
      if (b && (b->Attrib & r->Attrib) && ball->GetLevel() >= r->Level) return true;
    }
    return false;
  }
  if (r->TotalMixed < 1) return true;
  // Every member the table read (TotalMixed + 1 occurrences) counts, the
  // last one too; a slot whose occurrence was not there holds no magic.
  const int32_t parts = r->TotalMixed < kMixedSlots - 1 ? r->TotalMixed + 1 : kMixedSlots;
  for (int32_t i = 0; i < parts; ++i)
    if (r->Mixed[i] != 0 && !CanCast(r->Mixed[i], depth + 1)) return false;
  return true;
}

// ---- levels

int32_t CCharacter::GetNextLevelExp() const {
  // Without a table this gives 0, which zero experience already reaches, so CanLevelUp tests for
  // the table itself.
  const CLevelTable* levels = GetLevelTable();
  return levels ? levels->GetNextLevelExp(m_class, m_level) : 0;
}

bool CCharacter::CanLevelUp() const {
  // Without a level table there is nothing to grow by.
  return GetLevelTable() && m_level < kMaxLevel && m_exp >= GetNextLevelExp();
}

void CCharacter::ApplyLevelUps() {
  const CLevelTable* levels = GetLevelTable();
  // Experience is compared, not spent, so one large award can raise several levels. CanLevelUp is
  // false without a table, which keeps the null pointer out of the loop body.
  while (m_level < kMaxLevel && CanLevelUp()) {
    ++m_level;
    // Taken after the increment: going from level 4 to 5 adds the gains listed for level 5.
    const int32_t c = m_class, l = m_level;
    add(m_maxHP, levels->GetHPGain(c, l), +1);
    add(m_hp, levels->GetHPGain(c, l), +1);
    add(m_maxMP, levels->GetMPGain(c, l), +1);
    add(m_mp, levels->GetMPGain(c, l), +1);
    add(m_attack, levels->GetAttackGain(c, l), +1);
    add(m_defense, levels->GetDefenseGain(c, l), +1);
    add(m_magicAttack, levels->GetMagicAttackGain(c, l), +1);
    add(m_magicDefense, levels->GetMagicDefenseGain(c, l), +1);
    add(m_react, levels->GetReactGain(c, l), +1);
  }
}

void CCharacter::MapStep() {
  const uint32_t tick = frame_tick_get();
  const auto heal = [this] {
    if (m_hp < m_maxHP) ++m_hp;
    if (m_hp > m_maxHP) m_hp = m_maxHP;
    if (m_hp < 0) m_hp = 0;
  };
  // The two items work independently: with both worn, tick 16 heals 1 point and tick 32 heals 2.
  if (HasEquipped(kItemSlowRegeneration) && tick % 32 == 0) heal();
  if (HasEquipped(kItemFastRegeneration) && tick % 16 == 0) heal();
}

// ---- save games

bool CCharacter::Save(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kSaving);
  Serialize(s);
  return s.ok();
}

bool CCharacter::Load(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kLoading);
  Serialize(s);
  return s.ok();
}

// The order of calls is the save format, so moving, adding or dropping one makes existing saves
// unreadable. The name is not part of it.
void CCharacter::Serialize(SaveSerializer& s) {
  s.Zeros(16);
  s.Field(m_exp);
  s.Bounded(m_level, 1, kMaxLevel);
  s.Field(m_maxHP);
  s.Field(m_hp);
  s.Field(m_maxMP);
  s.Field(m_mp);
  s.Field(m_attack);
  s.Field(m_defense);
  s.Field(m_magicAttack);
  s.Field(m_magicDefense);
  s.Field(m_react);
  s.Fields(m_attributeResist);
  s.Fields(m_statusResist);
  s.Field(m_equip.helmet);
  s.Field(m_equip.weapon);
  s.Field(m_equip.shield);
  s.Field(m_equip.armor);
  s.Field(m_equip.boot);
  s.Field(m_equip.item1);
  s.Field(m_equip.item2);
  s.Bounded(m_class, 0, kCharacterClasses - 1);
  s.Field(m_status);
  s.Field(m_joinedBefore);
  s.Bounded(m_ballSlots, 0, kMaxMagicBalls);
  s.Zeros(16);

  int32_t hasBook = m_book ? 1 : 0;
  s.Bounded(hasBook, 0, 1);
  // The old book and balls go even when an earlier field failed, so a failed load does not leave
  // the character as it was.
  if (s.loading()) {
    m_book.reset();
    for (auto& ball : m_balls) ball.reset();
  }
  if (hasBook && s.ok()) {
    if (s.loading()) m_book = std::make_unique<CMagicBook>();
    m_book->Serialize(s);
  }
  uint8_t held[kMaxMagicBalls];
  // All six places are recorded, including those above the slot count. Loading, the balls were
  // just reset, so these are zeros until Raw fills in the flags from the file.
  for (int32_t i = 0; i < kMaxMagicBalls; ++i) held[i] = m_balls[i] ? 1 : 0;
  s.Raw(held, sizeof held);
  for (int32_t i = 0; i < kMaxMagicBalls && s.ok(); ++i) {
    if (!held[i]) continue;
    if (s.loading()) m_balls[i] = std::make_unique<CMagicBall>();
    m_balls[i]->Serialize(s);
  }
}
