// A monster's choice of what to do in its turn: one of the weighted entries
// its turn script wrote, carried out on the nearest fitting target or on
// itself, or else a walk toward the nearest opponent.
#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/core/battle.h"
#include "battle/core/battle_random.h"
#include "battle/core/battlefield.h"
#include "battle/units/battle_unit.h"

namespace {
constexpr float kFar = 10000.0f;
constexpr int32_t kFallbackCode = 1000;

// Distance between the centres of two cells.
float cell_distance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const float dx = static_cast<float>(x1 - x0) * 100.0f, dy = static_cast<float>(y1 - y0) * 100.0f;
  return std::sqrt(dx * dx + dy * dy);
}
}  // namespace

void CBattleUnit::SetBehaviourCount(int32_t n) { m_behaviourCount = std::clamp(n, 0, kBehaviourEntries); }

void CBattleUnit::SetBehaviour(int32_t i, int32_t actionCode, int32_t kind, int32_t weight, float range,
                               int32_t extra) {
  if (i < 0 || i >= kBehaviourEntries) return;
  m_behaviour[i] = {actionCode, kind, weight, range, extra};
}

void CBattleUnit::ChooseAction() {
  const int32_t count = std::clamp(m_behaviourCount, 0, kBehaviourEntries);
  CBattleField* field = m_battle ? m_battle->m_field : nullptr;
  const uint32_t status = GetStatus();
  const bool enamored = status & STATUS_ENAMOR, confused = status & STATUS_CONFUSION;
  auto opponent = [&](const CBattleUnit* u) { return confused || u->IsEnemy() != IsEnemy(); };
  auto complete = [&](const BehaviourEntry& e) {
    m_actionCode = e.actionCode;
    m_turnState = 1;
  };

  for (int32_t attempt = 0; attempt < count; ++attempt) {
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i)
      if (m_behaviour[i].actionCode != -1) total += m_behaviour[i].weight;
    if (total <= 0) break;
    const int64_t r = battle_rand() % total;
    int32_t chosen = -1;
    int64_t running = 0;
    for (int32_t i = 0; i < count && chosen < 0; ++i) {
      if (m_behaviour[i].actionCode == -1) continue;
      running += m_behaviour[i].weight;
      if (running > r) chosen = i;
    }
    // Negative weights can leave no entry above the draw.
    if (chosen < 0) break;
    BehaviourEntry& e = m_behaviour[chosen];
    m_targetCount = 0;

    if (e.kind == 5) {
      m_targetCellX = m_cellX;
      m_targetCellY = m_cellY;
      SetTarget(0, this);
      m_targetCount = 1;
      complete(e);
      return;
    }
    if (e.kind == 0 && field) {
      const float reach = (static_cast<float>(m_move) + e.range) * 100.0f;
      CBattleUnit* target = nullptr;
      float best = kFar;
      for (CBattleUnit* u = field->FindUnitsInReach(this, reach); u; u = field->NextFoundUnit()) {
        if (u == this || (u->GetStatus() & STATUS_DEATH)) continue;
        // Enamor wins over Confusion: an enamored unit acts for the other side.
        const bool fits = enamored ? u->IsEnemy() == IsEnemy() : opponent(u);
        const float d = GroundDistance(u);
        if (fits && d < best) {
          best = d;
          target = u;
        }
      }
      if (target) {
        SetTarget(0, target);
        m_targetCellX = target->m_cellX;
        m_targetCellY = target->m_cellY;
        m_targetCount = 1;
        const float moveRadius = static_cast<float>(m_move) * 100.0f;
        int32_t x = 0, y = 0;
        for (bool more = field->FindCellsInRing(target, e.range * 100.0f, &x, &y); more;
             more = field->NextCell(&x, &y)) {
          // Left of or above the target, the unit's whole area ends beside it.
          if (x < target->m_cellX) x += 1 - m_width;
          if (y < target->m_cellY) y += 1 - m_height;
          if (cell_distance(x, y, m_cellX, m_cellY) <= moveRadius &&
              ((x == m_cellX && y == m_cellY) || MoveTo(x, y))) {
            complete(e);
            return;
          }
        }
        // No cell to walk to: perhaps the target is in reach from here.
        const float d = GroundDistance(target) - static_cast<float>(m_width) * 50.0f;
        if (e.range * 100.0f - 100.0f < d && d < (e.range + 1.0f) * 100.0f) {
          complete(e);
          return;
        }
      }
    }
    // Not to be carried out: switched off until the script writes it again.
    e.actionCode = -1;
  }

  // The fallback: toward the nearest opponent (Enamor does not count here,
  // nor does death).
  const CBattleUnit* nearest = nullptr;
  float best = kFar;
  if (m_battle)
    for (int32_t slot = 0; slot < kBattleUnitSlots; ++slot) {
      const CBattleUnit* u = m_battle->GetUnit(slot);
      if (!u || u == this || !opponent(u)) continue;
      const float d = GroundDistance(u);
      if (d < best) {
        best = d;
        nearest = u;
      }
    }
  if (nearest) {
    const float moveRadius = static_cast<float>(m_move) * 100.0f;
    const int32_t ox = nearest->m_cellX, oy = nearest->m_cellY;
    float bestCell = std::numeric_limits<float>::max();
    // Each successful MoveTo replaces the walk before it, so the last one is
    // the walk to the reachable cell nearest the opponent.
    for (int32_t x = 0; x < kFieldCells; ++x)
      for (int32_t y = 0; y < kFieldCells; ++y) {
        if (cell_distance(x, y, m_cellX, m_cellY) > moveRadius) continue;
        const float d = cell_distance(x, y, ox, oy);
        if (d < bestCell && MoveTo(x, y)) bestCell = d;
      }
  }
  m_actionCode = kFallbackCode;
  m_turnState = 1;
}
