// Units (688-767, 832 and 833).
#include "battle/commands/commands_common.h"
#include "battle/core/battle.h"
#include "battle/core/battlefield.h"
#include "battle/units/battle_unit.h"
#include "battle/units/party_unit.h"
#include "game/character.h"
#include "game/tables_combat.h"
#include "gfx3d/scene_node.h"

namespace {
using bsc::battle;
using bsc::Ref;
using bsc::unit;

// Valid actions run from 0 to 21; bsc_unit_set_action drops the rest.
constexpr int32_t kUnitActions = 22;

// Field getters and setters: a missing unit reads as 0 and takes nothing.
template <class T>
int32_t get(Ref r, T CBattleUnit::*field) {
  // The field's own type is deduced, so one template serves flags, counters and unsigned words.
  // The result is always a 32-bit script number, and 0 may mean a missing unit as well as a field
  // that holds 0.
  CBattleUnit* u = unit(r);
  return u ? static_cast<int32_t>(u->*field) : 0;
}
// The value is cast to the field's type and stored without a range check. A command whose field
// has limits must test them before it calls this, as bsc_unit_set_target_count does.
template <class T>
void set(Ref r, T CBattleUnit::*field, int32_t value) {
  if (CBattleUnit* u = unit(r)) u->*field = static_cast<T>(value);
}
// The same for the unit's virtual operations.
int32_t call(Ref r, int32_t (CBattleUnit::*op)()) {
  // A call through a pointer to a virtual member still picks the override of the unit's real
  // class, so party units and monsters can each answer in their own way.
  CBattleUnit* u = unit(r);
  return u ? (u->*op)() : 0;
}
void call(Ref r, void (CBattleUnit::*op)()) {
  if (CBattleUnit* u = unit(r)) (u->*op)();
}
// The three overloads are told apart by the type of the member pointer: GetLevel returns a number,
// StartTurn takes nothing, SetHP takes a value. An operation with another signature needs an
// overload of its own.
void call(Ref r, void (CBattleUnit::*op)(int32_t), int32_t value) {
  if (CBattleUnit* u = unit(r)) (u->*op)(value);
}

void bsc_unit_start_turn(Ref r) { call(r, &CBattleUnit::StartTurn); }
int32_t bsc_unit_type(Ref r) { return get(r, &CBattleUnit::m_type); }
void bsc_unit_set_action_code(Ref r, int32_t code) { set(r, &CBattleUnit::m_actionCode, code); }
int32_t bsc_unit_action_code(Ref r) { return get(r, &CBattleUnit::m_actionCode); }
int32_t bsc_unit_choice_id(Ref r) { return get(r, &CBattleUnit::m_choiceId); }
int32_t bsc_unit_script_count(Ref r) { return get(r, &CBattleUnit::m_scriptCount); }

// A count is read later as the number of targets held: one outside -1 (none
// chosen) to 16 is refused.
void bsc_unit_set_target_count(Ref r, int32_t count) {
  // The limits are inclusive because this is a count and not an index: 16 means every entry is in
  // use. For 17 or -2 the old count stays.
  if (count >= -1 && count <= kUnitTargets) set(r, &CBattleUnit::m_targetCount, count);
}

// Target 0 clears the entry; a target that is no longer there is refused.
void bsc_unit_set_target(Ref r, int32_t k, Ref target) {
  CBattleUnit* u = unit(r);
  CBattleUnit* t = unit(target);
  // Both a 0 and a stale reference make t null, so the raw reference is tested as well. A 0 passes
  // on and clears the entry, while a stale one leaves the entry as it was.
  if (u && (t || target == 0)) u->SetTarget(k, t);
}

int32_t bsc_unit_target_count(Ref r) { return get(r, &CBattleUnit::m_targetCount); }

Ref bsc_unit_target(Ref r, int32_t k) {
  CBattleUnit* u = unit(r);
  return u ? bsc::ref_of(u->GetTarget(k)) : 0;
}

int32_t bsc_unit_target_x(Ref r) { return get(r, &CBattleUnit::m_targetCellX); }
int32_t bsc_unit_target_y(Ref r) { return get(r, &CBattleUnit::m_targetCellY); }
void bsc_unit_set_turn_state(Ref r, int32_t state) { set(r, &CBattleUnit::m_turnState, state); }
int32_t bsc_unit_turn_state(Ref r) { return get(r, &CBattleUnit::m_turnState); }
// The comparison turns any nonzero number into 1 before the cast to the field's type, so a value
// such as 256 can't be cut down to 0 by a narrow field.
void bsc_unit_set_turn_flag(Ref r, int32_t on) { set(r, &CBattleUnit::m_turnFlag, on != 0); }
void bsc_unit_defeat(Ref r) { call(r, &CBattleUnit::Defeat); }

void bsc_unit_place(Ref r, int32_t cx, int32_t cy) {
  if (CBattleUnit* u = unit(r)) u->PlaceAt(cx, cy);
}

int32_t bsc_unit_cell_x(Ref r) { return get(r, &CBattleUnit::m_cellX); }
int32_t bsc_unit_cell_y(Ref r) { return get(r, &CBattleUnit::m_cellY); }
int32_t bsc_unit_width(Ref r) { return get(r, &CBattleUnit::m_width); }
int32_t bsc_unit_height(Ref r) { return get(r, &CBattleUnit::m_height); }

int32_t bsc_unit_move_to(Ref r, int32_t cx, int32_t cy) {
  CBattleUnit* u = unit(r);
  // A result of 0 means either that the unit is gone or that MoveTo refused the cell; a script
  // can't tell the two apart.
  return u && u->MoveTo(cx, cy) ? 1 : 0;
}

void bsc_unit_face_object(Ref r, Ref target) {
  CBattleUnit* u = unit(r);
  // The target is looked up as an object and not as a unit, so a unit can also turn towards a
  // plain battle object.
  CBattleObject* t = bsc::object(target);
  if (u && t) u->FaceObject(t);
}

void bsc_unit_face_cell(Ref r, int32_t cx, int32_t cy) {
  if (CBattleUnit* u = unit(r)) u->FaceCell(cx, cy);
}

void bsc_unit_set_can_move(Ref r, int32_t on) { set(r, &CBattleUnit::m_canMove, on != 0); }
int32_t bsc_unit_flags(Ref r) { return get(r, &CBattleUnit::m_flags); }

void bsc_unit_set_flags(Ref r, int32_t bits) {
  // The bits are added to those already there: 0x5 on top of 0x2 leaves 0x7. To replace the whole
  // word a script has to clear the unwanted bits as well.
  if (CBattleUnit* u = unit(r)) u->m_flags |= static_cast<uint32_t>(bits);
}

void bsc_unit_clear_flags(Ref r, int32_t bits) {
  // Only the bits named are removed: clearing 0x5 from 0x7 leaves 0x2.
  if (CBattleUnit* u = unit(r)) u->m_flags &= ~static_cast<uint32_t>(bits);
}

int32_t bsc_unit_status(Ref r) {
  CBattleUnit* u = unit(r);
  return u ? static_cast<int32_t>(u->GetStatus()) : 0;
}

// Unlike the flags above, the status is changed through the unit's own methods, so whatever
// AddStatus and RemoveStatus do besides setting bits also happens for scripts. Writing a field
// here would bypass that.
void bsc_unit_add_status(Ref r, int32_t bits) {
  if (CBattleUnit* u = unit(r)) u->AddStatus(static_cast<uint32_t>(bits));
}

void bsc_unit_remove_status(Ref r, int32_t bits) {
  if (CBattleUnit* u = unit(r)) u->RemoveStatus(static_cast<uint32_t>(bits));
}

int32_t bsc_unit_level(Ref r) { return call(r, &CBattleUnit::GetLevel); }

// Only the 22 unit actions have names.
void bsc_unit_set_action(Ref r, int32_t action) {
  CBattleUnit* u = unit(r);
  if (u && action >= 0 && action < kUnitActions) u->SetAction(action);
}

Ref bsc_unit_current_action(Ref r) {
  CBattleUnit* u = unit(r);
  // The action's reference is made together with the unit's own, since the action belongs to that
  // unit.
  return u ? bsc::ref_action(u->m_currentAction, r) : 0;
}

void bsc_unit_show_shadow(Ref r, int32_t on) {
  CBattleUnit* u = unit(r);
  // This hides the shadow's node alone; the unit itself stays as visible as it was. A unit without
  // a shadow is left untouched.
  if (u && u->m_shadow) u->m_shadow->m_hidden = on == 0;
}

int32_t bsc_unit_acting(Ref r) { return get(r, &CBattleUnit::m_acting); }

int32_t bsc_unit_walking(Ref r) {
  CBattleUnit* u = unit(r);
  // Walking is not a flag of its own but follows from the counter of walk updates: above 0 the
  // unit is still on its way.
  return u && u->m_walkUpdates > 0 ? 1 : 0;
}

int32_t bsc_unit_turn_flag(Ref r) { return get(r, &CBattleUnit::m_turnFlag); }

// Copies the mesh's bounds into the unit. The six bounds getters below read that copy and not the
// mesh, so a script calls this first when it needs current numbers. Without a mesh the earlier
// bounds remain.
void bsc_unit_update_bounds(Ref r) {
  CBattleUnit* u = unit(r);
  if (u && u->m_mesh) u->m_mesh->GetBounds(u->m_boundsMin, u->m_boundsMax);
}

// The box is chosen by a pointer to a member array, and the axis picks X, Y or Z as 0, 1 or 2. The
// axis isn't checked, so callers must pass one of these three, as the getters below do with
// constants.
float bound(Ref r, float (CBattleUnit::*box)[3], int axis) {
  CBattleUnit* u = unit(r);
  return u ? (u->*box)[axis] : 0.0f;
}

float bsc_unit_bounds_max_x(Ref r) { return bound(r, &CBattleUnit::m_boundsMax, 0); }
float bsc_unit_bounds_max_y(Ref r) { return bound(r, &CBattleUnit::m_boundsMax, 1); }
float bsc_unit_bounds_max_z(Ref r) { return bound(r, &CBattleUnit::m_boundsMax, 2); }
float bsc_unit_bounds_min_x(Ref r) { return bound(r, &CBattleUnit::m_boundsMin, 0); }
float bsc_unit_bounds_min_y(Ref r) { return bound(r, &CBattleUnit::m_boundsMin, 1); }
float bsc_unit_bounds_min_z(Ref r) { return bound(r, &CBattleUnit::m_boundsMin, 2); }

void bsc_unit_leave(Ref r) { call(r, &CBattleUnit::Leave); }
// This works one way: the command stores 1, and none of the unit commands here sets the field back
// to 0.
void bsc_unit_disable_special(Ref r) { set(r, &CBattleUnit::m_specialDisabled, 1); }
int32_t bsc_unit_special_disabled(Ref r) { return get(r, &CBattleUnit::m_specialDisabled); }
// HP and MP go through virtual operations, so the unit's class decides how a value is stored. The
// action points below are a plain field and take the script's number as it is.
void bsc_unit_set_hp(Ref r, int32_t hp) { call(r, &CBattleUnit::SetHP, hp); }
void bsc_unit_set_mp(Ref r, int32_t mp) { call(r, &CBattleUnit::SetMP, mp); }
void bsc_unit_set_ap(Ref r, int32_t points) { set(r, &CBattleUnit::m_actionPoints, points); }
int32_t bsc_unit_hp(Ref r) { return call(r, &CBattleUnit::GetHP); }
int32_t bsc_unit_max_hp(Ref r) { return call(r, &CBattleUnit::GetMaxHP); }
int32_t bsc_unit_mp(Ref r) { return call(r, &CBattleUnit::GetMP); }
int32_t bsc_unit_max_mp(Ref r) { return call(r, &CBattleUnit::GetMaxMP); }
int32_t bsc_unit_ap(Ref r) { return get(r, &CBattleUnit::m_actionPoints); }
int32_t bsc_unit_attack(Ref r) { return call(r, &CBattleUnit::GetAttack); }
int32_t bsc_unit_defense(Ref r) { return call(r, &CBattleUnit::GetDefense); }
int32_t bsc_unit_magic_attack(Ref r) { return call(r, &CBattleUnit::GetMagicAttack); }
int32_t bsc_unit_magic_defense(Ref r) { return call(r, &CBattleUnit::GetMagicDefense); }
int32_t bsc_unit_react(Ref r) { return call(r, &CBattleUnit::GetReact); }
void bsc_unit_set_choice_id(Ref r, int32_t id) { set(r, &CBattleUnit::m_choiceId, id); }

Ref bsc_find_units_near(Ref r, float radius) {
  CBattleUnit* u = unit(r);
  CBattle* b = battle();
  if (!u || !b->m_field) return 0;
  // The search is centred on the unit's cell and hands back one unit; bsc_next_unit_near gives the
  // others one by one. The field keeps the search between the calls, so a script should finish one
  // walk before it starts another.
  return bsc::ref_of(b->m_field->FindUnitsInRadius(u->m_cellX, u->m_cellY, radius));
}

Ref bsc_next_unit_near() {
  CBattle* b = battle();
  // No unit or radius is passed, because this continues the search that bsc_find_units_near began
  // in the field.
  return b && b->m_field ? bsc::ref_of(b->m_field->NextFoundUnit()) : 0;
}

int32_t bsc_unit_steal(Ref r) { return get(r, &CBattleUnit::m_steal); }

// Slots 0-4 are bonuses with a timer and an amount, 5 and 6 plain timers,
// 7 a plain value.
void bsc_unit_set_effect(Ref r, int32_t slot, int32_t a, int32_t b) {
  CBattleUnit* u = unit(r);
  // The slot indexes an array inside the unit, so one out of range must be dropped here before it
  // is used.
  if (!u || slot < 0 || slot >= kEffectSlots) return;
  u->m_effects[slot].timer = a;
  // Slot 2 with 3 and 10 gets timer 3 and amount 10. Slot 6 with the same numbers gets timer 3,
  // and its amount stays as it was because b is ignored from slot 5 on.
  if (slot <= 4) u->m_effects[slot].amount = b;
}

int32_t bsc_unit_effect(Ref r, int32_t slot) {
  CBattleUnit* u = unit(r);
  if (!u || slot < 0 || slot >= kEffectSlots) return 0;
  // For slots 0 to 4 this is the timer and not the amount. Slot 7 has its plain value in the same
  // member, so it is read here too.
  return u->m_effects[slot].timer;
}

// Both coordinates are stored together and as given, without a check against the field. The unit
// isn't moved or turned; the cell is just remembered for bsc_unit_target_x and bsc_unit_target_y.
void bsc_unit_set_target_cell(Ref r, int32_t cx, int32_t cy) {
  if (CBattleUnit* u = unit(r)) {
    u->m_targetCellX = cx;
    u->m_targetCellY = cy;
  }
}

Ref bsc_unit_node(Ref r) {
  CBattleUnit* u = unit(r);
  return u ? bsc::ref_node(u->m_node, r) : 0;
}

int32_t bsc_unit_status_resistance(Ref r, int32_t bit) {
  CBattleUnit* u = unit(r);
  return u ? u->GetStatusResistance(static_cast<uint32_t>(bit)) : 0;
}

void bsc_unit_set_steal(Ref r, int32_t value) { set(r, &CBattleUnit::m_steal, value); }
int32_t bsc_unit_move(Ref r) { return get(r, &CBattleUnit::m_move); }
int32_t bsc_unit_number(Ref r) { return get(r, &CBattleUnit::m_unitNumber); }
int32_t bsc_unit_script_index(Ref r) { return get(r, &CBattleUnit::m_scriptIndex); }

int32_t bsc_unit_weapon_id(Ref r) {
  CBattleUnit* u = unit(r);
  // 0 stands for a missing unit as well as for a bare hand.
  return u && u->m_weapon ? u->m_weapon->m_itemId : 0;
}

void bsc_unit_set_behaviour_count(Ref r, int32_t n) {
  CBattleUnit* u = unit(r);
  // n is a count, so kBehaviourEntries itself is allowed. The entry number k in the next command
  // is an index and must stay below that limit.
  if (u && n >= 0 && n <= kBehaviourEntries) u->SetBehaviourCount(n);
}

void bsc_unit_set_behaviour(Ref r, int32_t k, int32_t code, int32_t kind, int32_t weight,
                            float range, int32_t value) {
  CBattleUnit* u = unit(r);
  // Only the entry number is tested here; code, kind, weight, range and value go to the unit
  // unchecked. An entry out of range is dropped and the others keep their contents.
  if (u && k >= 0 && k < kBehaviourEntries) u->SetBehaviour(k, code, kind, weight, range, value);
}

void bsc_unit_choose_action(Ref r) {
  if (CBattleUnit* u = unit(r)) u->ChooseAction();
}

Ref bsc_add_monster(int32_t type) {
  CBattle* b = battle();
  return b ? bsc::ref_of(b->AddMonster(type)) : 0;
}

int32_t bsc_unit_attribute(Ref r, int32_t mask) {
  CBattleUnit* u = unit(r);
  return u ? u->GetAttribute(static_cast<uint32_t>(mask)) : 0;
}

// A bare hand, and a weapon the WEAPON table does not know, reach 1 cell.
int32_t bsc_unit_weapon_distance(Ref r) {
  CBattleUnit* u = unit(r);
  if (!u) return 0;
  // A missing unit has already given 0, so a script can tell it from a bare hand, which gives 1.
  if (!u->m_weapon) return 1;
  const WeaponRecord* w = u->m_weapon->m_record;
  const BattleSetup* setup = battle()->m_setup;
  // The record the weapon carries is preferred, and the table is searched only when there is none.
  // The key is the low 16 bits of the item id: 0x00030012 is looked up as 0x12, or 18. The setup
  // and its table may both be missing, in which case w stays null and the reach is 1.
  if (!w && setup && setup->weapons) w = setup->weapons->Find(u->m_weapon->m_itemId & 0xFFFF);
  return w ? w->Distance : 1;
}

// Items are matched by their Sequence; an empty slot holds nothing.
int32_t bsc_unit_has_equipped(Ref r, int32_t item) {
  CPartyUnit* u = bsc::party_unit(r);
  // Equipment is read from the character behind a party unit. Any other unit, or one without a
  // character, reads as 0.
  if (!u || !u->m_character) return 0;
  for (int32_t slot = 0; slot < kEquipSlots; ++slot) {
    const int32_t worn = u->m_character->GetEquip(slot);
    // The whole value is tested for an empty slot before it is masked, so asking for item 0
    // doesn't match a slot that holds nothing. The comparison uses the low 16 bits on both sides:
    // 0x00020015 and 0x15 count as the same item.
    if (worn != 0 && (worn & 0xFFFF) == (item & 0xFFFF)) return 1;
  }
  return 0;
}

}  // namespace

// Scripts call these by number, so each must keep its function. The main block ends at 767 because
// the overlay commands start at 768, which is why the last two commands are at 832 and 833.
void bsc::register_unit_commands() {
  scr_register_native(688, scr_native<&bsc_unit_start_turn>);
  scr_register_native(689, scr_native<&bsc_unit_type>);
  scr_register_native(690, scr_native<&bsc_unit_set_action_code>);
  scr_register_native(691, scr_native<&bsc_unit_action_code>);
  scr_register_native(692, scr_native<&bsc_unit_choice_id>);
  scr_register_native(693, scr_native<&bsc_unit_script_count>);
  scr_register_native(694, scr_native<&bsc_unit_set_target_count>);
  scr_register_native(695, scr_native<&bsc_unit_set_target>);
  scr_register_native(696, scr_native<&bsc_unit_target_count>);
  scr_register_native(697, scr_native<&bsc_unit_target>);
  scr_register_native(698, scr_native<&bsc_unit_target_x>);
  scr_register_native(699, scr_native<&bsc_unit_target_y>);
  scr_register_native(700, scr_native<&bsc_unit_set_turn_state>);
  scr_register_native(701, scr_native<&bsc_unit_turn_state>);
  scr_register_native(702, scr_native<&bsc_unit_set_turn_flag>);
  scr_register_native(703, scr_native<&bsc_unit_defeat>);
  scr_register_native(704, scr_native<&bsc_unit_place>);
  scr_register_native(705, scr_native<&bsc_unit_cell_x>);
  scr_register_native(706, scr_native<&bsc_unit_cell_y>);
  scr_register_native(707, scr_native<&bsc_unit_width>);
  scr_register_native(708, scr_native<&bsc_unit_height>);
  scr_register_native(709, scr_native<&bsc_unit_move_to>);
  scr_register_native(710, scr_native<&bsc_unit_face_object>);
  scr_register_native(711, scr_native<&bsc_unit_face_cell>);
  scr_register_native(712, scr_native<&bsc_unit_set_can_move>);
  scr_register_native(713, scr_native<&bsc_unit_flags>);
  scr_register_native(714, scr_native<&bsc_unit_set_flags>);
  scr_register_native(715, scr_native<&bsc_unit_clear_flags>);
  scr_register_native(716, scr_native<&bsc_unit_status>);
  scr_register_native(717, scr_native<&bsc_unit_add_status>);
  scr_register_native(718, scr_native<&bsc_unit_remove_status>);
  scr_register_native(719, scr_native<&bsc_unit_level>);
  scr_register_native(720, scr_native<&bsc_unit_set_action>);
  scr_register_native(721, scr_native<&bsc_unit_current_action>);
  scr_register_native(722, scr_native<&bsc_unit_show_shadow>);
  scr_register_native(723, scr_native<&bsc_unit_acting>);
  scr_register_native(724, scr_native<&bsc_unit_walking>);
  scr_register_native(725, scr_native<&bsc_unit_turn_flag>);
  scr_register_native(726, scr_native<&bsc_unit_update_bounds>);
  scr_register_native(727, scr_native<&bsc_unit_bounds_max_x>);
  scr_register_native(728, scr_native<&bsc_unit_bounds_max_y>);
  scr_register_native(729, scr_native<&bsc_unit_bounds_max_z>);
  scr_register_native(730, scr_native<&bsc_unit_bounds_min_x>);
  scr_register_native(731, scr_native<&bsc_unit_bounds_min_y>);
  scr_register_native(732, scr_native<&bsc_unit_bounds_min_z>);
  scr_register_native(733, scr_native<&bsc_unit_leave>);
  scr_register_native(734, scr_native<&bsc_unit_disable_special>);
  scr_register_native(735, scr_native<&bsc_unit_special_disabled>);
  scr_register_native(736, scr_native<&bsc_unit_set_hp>);
  scr_register_native(737, scr_native<&bsc_unit_set_mp>);
  scr_register_native(738, scr_native<&bsc_unit_set_ap>);
  scr_register_native(739, scr_native<&bsc_unit_hp>);
  scr_register_native(740, scr_native<&bsc_unit_max_hp>);
  scr_register_native(741, scr_native<&bsc_unit_mp>);
  scr_register_native(742, scr_native<&bsc_unit_max_mp>);
  scr_register_native(743, scr_native<&bsc_unit_ap>);
  scr_register_native(744, scr_native<&bsc_unit_attack>);
  scr_register_native(745, scr_native<&bsc_unit_defense>);
  scr_register_native(746, scr_native<&bsc_unit_magic_attack>);
  scr_register_native(747, scr_native<&bsc_unit_magic_defense>);
  scr_register_native(748, scr_native<&bsc_unit_react>);
  scr_register_native(749, scr_native<&bsc_unit_set_choice_id>);
  scr_register_native(750, scr_native<&bsc_find_units_near>);
  scr_register_native(751, scr_native<&bsc_next_unit_near>);
  scr_register_native(752, scr_native<&bsc_unit_steal>);
  scr_register_native(753, scr_native<&bsc_unit_set_effect>);
  scr_register_native(754, scr_native<&bsc_unit_effect>);
  scr_register_native(755, scr_native<&bsc_unit_set_target_cell>);
  scr_register_native(756, scr_native<&bsc_unit_node>);
  scr_register_native(757, scr_native<&bsc_unit_status_resistance>);
  scr_register_native(758, scr_native<&bsc_unit_set_steal>);
  scr_register_native(759, scr_native<&bsc_unit_move>);
  scr_register_native(760, scr_native<&bsc_unit_number>);
  scr_register_native(761, scr_native<&bsc_unit_script_index>);
  scr_register_native(762, scr_native<&bsc_unit_weapon_id>);
  scr_register_native(763, scr_native<&bsc_unit_set_behaviour_count>);
  scr_register_native(764, scr_native<&bsc_unit_set_behaviour>);
  scr_register_native(765, scr_native<&bsc_unit_choose_action>);
  scr_register_native(766, scr_native<&bsc_add_monster>);
  scr_register_native(767, scr_native<&bsc_unit_attribute>);
  scr_register_native(832, scr_native<&bsc_unit_weapon_distance>);
  scr_register_native(833, scr_native<&bsc_unit_has_equipped>);
}
