// The player's control of the acting party unit: walking by clicks and
// choosing targets.
#include <cmath>

#include "battle/core/battle.h"
#include "battle/core/battlefield.h"
#include "battle/units/party_unit.h"
#include "game/character.h"
#include "game/magic.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_node.h"

namespace {
// Updates from a click to the first re-aim of a held button, and between
// re-aims after that.
constexpr int32_t kFirstReaim = 15;
constexpr int32_t kReaimEvery = 6;
constexpr int32_t kMagicCommand = 2;

// Target mode 0 shows a cell, modes 1 and 2 a disc, mode 3 a line and mode 4 the whole field.
enum : int32_t {
  RING_CELL = 0,
  RING_LINE = 1,
  RING_DISC = 2,
  RING_FIELD = 3,
};

float ground_distance(float x0, float z0, float x1, float z1) {
  const float dx = x1 - x0, dz = z1 - z0;
  return std::sqrt(dx * dx + dz * dz);
}
}  // namespace

// Bit 0 of m_sideMask admits enemies and bit 1 the party's side, so a mask of 3 admits both. Under
// action code 0 the unit can't pick itself, whatever the mask says.
bool CPartyUnit::Qualifies(const CBattleUnit* unit) const {
  if (!unit) return false;
  const bool side = unit->IsEnemy() ? (m_sideMask & 1u) != 0 : (m_sideMask & 2u) != 0;
  return side && !(m_actionCode == 0 && unit == this);
}

// The caller must set m_targetCount to 0 first, since at -1 nothing is added. Null units and those
// past the sixteenth are dropped silently.
void CPartyUnit::AppendTarget(CBattleUnit* unit) {
  if (!Qualifies(unit) || m_targetCount < 0 || m_targetCount >= kUnitTargets) return;
  SetTarget(m_targetCount++, unit);
}

bool CPartyUnit::CellUnderPointer(int32_t* cx, int32_t* cy, float* centre) const {
  CBattleField* field = m_battle ? m_battle->m_field : nullptr;
  return field && field->ScreenToCell(m_battle->m_pointerX, m_battle->m_pointerY, cx, cy) &&
         CellCenter(*cx, *cy, centre);
}

// The spell is the one named by m_choiceId. With Attrib bits 0 and 2 in both spell and ball and an
// MP cost of 10, that ball gets AddExp(10) twice, 20 in all.
void CPartyUnit::GainMagicBallExp() {
  BattleSetup* setup = m_battle ? m_battle->Setup() : nullptr;
  const MagicRecord* magic = setup && setup->magic ? setup->magic->Find(m_choiceId) : nullptr;
  if (!magic || !m_character) return;
  for (int32_t k = 0; k < m_character->GetMagicBallSlots(); ++k) {
    CMagicBall* ball = m_character->GetMagicBall(k);
    const MagicBallRecord* record = ball ? ball->GetRecord() : nullptr;
    if (!record) continue;
    // Once for every element the two share.
    for (int32_t i = 0; i < 12; ++i)
      if (((magic->Attrib & record->Attrib) >> i) & 1) ball->AddExp(magic->MP);
  }
}

// Acts only for the unit whose turn it is: in turn state 1 a left press walks, in state 3 it picks
// targets and a right press cancels. True means that the press had an effect.
bool CPartyUnit::OnInput(int32_t event, int32_t) {
  if (!m_acting || !m_battle) return false;
  CBattleField* field = m_battle->m_field;

  if (event == BATTLE_LEFT_RELEASE) {
    m_drag = 0;
    return false;
  }

  if (event == BATTLE_RIGHT_PRESS) {
    if (m_turnState != 3) return false;
    // Back to the command menu; the unit stays where its walk took it.
    const int32_t px = m_cellX, py = m_cellY;
    // StartTurn records the current cell as the start of the turn and centres the move ring on the
    // unit. It therefore has to run with the unit back on its first cell, or each cancel would
    // give it a fresh Move from wherever it had walked.
    PlaceAt(m_turnStartX, m_turnStartY);
    m_walkCellX = m_turnStartX;
    m_walkCellY = m_turnStartY;
    StartTurn();
    PlaceAt(px, py);
    if (field) {
      if (field->m_areaRing) field->m_areaRing->m_active = 0;
      if (field->m_targetRing) field->m_targetRing->m_active = 0;
    }
    if (m_battle->m_scene && m_battle->m_scene->Root()) m_battle->m_scene->Root()->SetAllFactors(1.0f);
    return true;
  }

  if (event != BATTLE_LEFT_PRESS || !field) return false;
  int32_t cx = 0, cy = 0;
  float centre[3];

  if (m_turnState == 1) {
    // A new click is refused during a walk; only the held button, through UpdateTurn, can change
    // the goal then.
    if (m_walking || !m_canMove) return false;
    if (!field->ScreenToCell(m_battle->m_pointerX, m_battle->m_pointerY, &cx, &cy)) return false;
    if (field->GetCell(cx, cy) != kFreeCell || !CellCenter(cx, cy, centre)) return false;
    if (!field->m_moveRing || !field->m_moveRing->Contains(centre[0], centre[1], centre[2])) return false;
    if (!MoveTo(cx, cy)) return false;
    m_drag = 1;
    m_reaimCountdown = kFirstReaim;
    return true;
  }

  // A count of -1 means that no targets are chosen yet. Once a click succeeds, later clicks are
  // ignored until StartTurn sets -1 again.
  if (m_turnState != 3 || m_targetCount != -1) return false;
  if (!field->ScreenToCell(m_battle->m_pointerX, m_battle->m_pointerY, &cx, &cy)) return false;
  switch (m_targetMode) {
    case 0: {
      // The unit turns even if the click then selects nothing. Its own cell is left out because it
      // gives no direction.
      if (cx != m_cellX || cy != m_cellY) FaceCell(cx, cy);
      m_targetCellX = cx;
      m_targetCellY = cy;
      const uint16_t occupant = field->GetCell(cx, cy);
      CBattleUnit* unit = occupant != kFreeCell ? m_battle->GetUnit(occupant) : nullptr;
      // Range is measured to the centre of the clicked cell, not to the occupant's own position,
      // which matters for a unit covering several cells.
      if (unit && CellCenter(cx, cy, centre) &&
          ground_distance(m_x, m_z, centre[0], centre[2]) <= m_range && Qualifies(unit)) {
        SetTarget(0, unit);
        m_targetCount = 1;
      }
      break;
    }
    case 1:
      if (CBattleUnit* unit = field->FindUnitsInRadius(m_cellX, m_cellY, m_range)) {
        m_targetCellX = m_cellX;
        m_targetCellY = m_cellY;
        m_targetCount = 0;
        // The field itself holds the state of the search that NextFoundUnit continues, so no other
        // search may start inside this loop.
        for (; unit; unit = field->NextFoundUnit()) AppendTarget(unit);
      }
      break;
    case 2: {
      // Range is tested at the exact ground point under the pointer, while the targets are
      // gathered around the cell that holds it.
      float ground[3];
      if (!field->ScreenToGround(m_battle->m_pointerX, m_battle->m_pointerY, ground) ||
          ground_distance(m_x, m_z, ground[0], ground[2]) > m_range)
        break;
      m_targetCellX = cx;
      m_targetCellY = cy;
      if (CBattleUnit* unit = field->FindUnitsInRadius(cx, cy, m_areaRadius)) {
        m_targetCount = 0;
        for (; unit; unit = field->NextFoundUnit()) AppendTarget(unit);
      }
      break;
    }
    case 3:
      if (CBattleUnit* unit = field->FindUnitsOnLine(m_cellX, m_cellY, cx, cy)) {
        m_targetCellX = cx;
        m_targetCellY = cy;
        m_targetCount = 0;
        for (; unit; unit = field->NextFoundUnit()) AppendTarget(unit);
      }
      break;
    case 4:
      m_targetCellX = m_cellX;
      m_targetCellY = m_cellY;
      m_targetCount = 0;
      // Empty slots come back as null and are dropped by AppendTarget.
      for (int32_t slot = 0; slot < kBattleUnitSlots; ++slot) AppendTarget(m_battle->GetUnit(slot));
      break;
    default: break;
  }
  // A search may find units of which none qualifies; the count is then 0 and the click is treated
  // as a miss. Experience is given here, once per choice, because the count is no longer -1 for
  // the next click.
  if (m_targetCount > 0) {
    if (field->m_areaRing) field->m_areaRing->m_active = 0;
    if (field->m_targetRing) field->m_targetRing->m_active = 0;
    if (m_actionCode == kMagicCommand) GainMagicBallExp();
    return true;
  }
  // Nothing chosen: the player clicks again.
  m_targetCount = -1;
  return false;
}

void CPartyUnit::Update() {
  // After false the unit has deleted itself, so not even a member may be read.
  if (!UpdateUnit()) return;
  if (GetStatus() & STATUS_CONFUSION) return;
  if (m_weapon) m_weapon->Update();
  if (m_shield) m_shield->Update();
  if (m_acting) UpdateTurn();
}

// Runs on each update of the acting unit and only steers the walk or shows the rings; the targets
// themselves are chosen in OnInput.
void CPartyUnit::UpdateTurn() {
  CBattleField* field = m_battle ? m_battle->m_field : nullptr;
  if (!field) return;
  int32_t cx = 0, cy = 0;
  float centre[3];

  if (m_turnState == 1) {
    // Holding the button after a click re-aims the walk at the pointer.
    if (m_reaimCountdown > 0) --m_reaimCountdown;
    // A click sets the countdown to 15, so the first re-aim comes on the 15th update after it and
    // the next ones every 6th. The countdown restarts even when the pointer is outside the move
    // ring.
    if (m_drag && m_reaimCountdown <= 0 && m_canMove) {
      if (CellUnderPointer(&cx, &cy, centre) && field->m_moveRing &&
          field->m_moveRing->Contains(centre[0], centre[1], centre[2]))
        MoveTo(cx, cy);
      m_reaimCountdown = kReaimEvery;
    }
    return;
  }
  if (m_turnState != 3) return;

  CAreaRing* area = field->m_areaRing;
  CAreaRing* target = field->m_targetRing;
  if (!area || !target) return;
  area->m_kind = RING_DISC;
  area->SetCentre(m_x, m_y, m_z);
  area->m_radius = m_range;
  area->m_active = 1;
  // Hidden first, so that a mode which breaks off because the pointer is over no cell leaves no
  // old target ring on show.
  target->m_active = 0;
  if (field->m_moveRing) field->m_moveRing->m_active = 0;
  auto inRange = [&](const float* p) { return ground_distance(m_x, m_z, p[0], p[2]) <= m_range; };

  switch (m_targetMode) {
    case 0:
    case 2:
      if (!CellUnderPointer(&cx, &cy, centre)) break;
      target->m_kind = m_targetMode == 0 ? RING_CELL : RING_DISC;
      if (m_targetMode == 2) target->m_radius = m_areaRadius;
      target->SetCentre(centre[0], centre[1], centre[2]);
      target->m_active = inRange(centre) ? 1 : 0;
      break;
    case 1:
      target->m_kind = RING_DISC;
      target->SetCentre(m_x, m_y, m_z);
      target->m_radius = m_range;
      target->m_active = 1;
      break;
    case 3:
      if (!CellUnderPointer(&cx, &cy, centre)) break;
      target->m_kind = RING_LINE;
      target->SetCentre(m_x, m_y, m_z);
      target->SetLine(centre[0], centre[1], centre[2]);
      target->m_active = inRange(centre) ? 1 : 0;
      break;
    case 4:
      // Replaces the disc set above; the next update sets the disc again before it looks at the
      // mode.
      area->m_kind = RING_FIELD;
      target->m_kind = RING_FIELD;
      target->m_active = 1;
      break;
    default: break;
  }
}
