// The battle's input dispatch and its object factory.
#include "battle/core/battle_input.h"

#include "battle/battle.h"
#include "battle/core/battle.h"
#include "battle/core/battle_handles.h"
#include "battle/core/handover.h"
#include "battle/units/battle_object.h"
#include "battle/units/battle_unit.h"

namespace {
constexpr int32_t kScreenshotKey = 55;  // numpad *
constexpr int32_t kButtonPress[3] = {BATTLE_LEFT_PRESS, BATTLE_RIGHT_PRESS, BATTLE_THIRD_PRESS};
constexpr int32_t kButtonRelease[3] = {BATTLE_LEFT_RELEASE, BATTLE_RIGHT_RELEASE,
                                       BATTLE_THIRD_RELEASE};
}  // namespace

bool CInputListener::OnInput(int32_t, int32_t) { return false; }

void CBattle::OfferInput(int32_t event, int32_t key) {
  for (CInputListener* l = m_listeners; l;) {
    // Read before the call: a listener may leave the chain while it handles
    // the event.
    CInputListener* next = l->m_next;
    if (l->OnInput(event, key)) return;
    l = next;
  }
}

bool CBattle::DispatchInput() {
  if (!PumpBattleFrame()) return false;
  m_pointerX = g_battleMouse.x;
  m_pointerY = g_battleMouse.y;
  for (int32_t k = 0; k < 256; ++k) {
    const uint8_t now = m_keys[k] ? 1 : 0;
    if (now != m_prevKeys[k]) {
      OfferInput(now ? BATTLE_KEY_PRESS : BATTLE_KEY_RELEASE, k);
      // Also when a listener took the press.
      if (now && k == kScreenshotKey) {
        TakeScreenshot();
        if (m_onScreenshot) m_onScreenshot();
      }
    }
    m_prevKeys[k] = now;
  }
  for (int32_t b = 0; b < 3; ++b) {
    const uint8_t now = m_mouseButtons[b] ? 1 : 0;
    if (now != m_prevMouse[b]) OfferInput(now ? kButtonPress[b] : kButtonRelease[b], 0);
    m_prevMouse[b] = now;
  }
  return true;
}

void CBattle::SetInputListener(CInputListener* listener) {
  if (listener) listener->m_next = nullptr;
  m_listeners = listener;
}

void CBattle::AddInputListener(CInputListener* listener) {
  if (!listener) return;
  // Twice in the chain would close it into a ring the dispatch never leaves.
  for (CInputListener* l = m_listeners; l; l = l->m_next)
    if (l == listener) return;
  listener->m_next = m_listeners;
  m_listeners = listener;
}

void CBattle::RemoveInputListener(CInputListener* listener) {
  for (CInputListener** p = &m_listeners; *p; p = &(*p)->m_next) {
    if (*p == listener) {
      *p = listener->m_next;
      listener->m_next = nullptr;
      return;
    }
  }
}

CBattleObject* CBattle::CreateObject(float x, float y, float z) {
  for (CBattleObject*& slot : m_objects) {
    if (slot) continue;
    slot = new CBattleObject(this);
    slot->SetPosition(x, y, z);
    return slot;
  }
  return nullptr;
}

CBattleObject* CBattle::CreateChildObject(CBattleObject* parent) {
  if (!parent) return nullptr;
  for (CBattleObject*& slot : m_objects) {
    if (slot) continue;
    slot = new CBattleObject(this, parent);
    return slot;
  }
  return nullptr;
}

// Only an object the battle knows is deleted: one in the object table, a
// party unit that left the field, or one the handle table holds as live. A
// pointer to anything else (gone already, or never the battle's) is left
// alone, so a stale reference can never free memory twice.
void CBattle::DeleteObject(CBattleObject* object) {
  if (!object) return;
  bool known = battle_handles().Find(object) != 0;
  for (CBattleObject*& slot : m_objects) {
    if (slot != object) continue;
    slot = nullptr;
    known = true;
  }
  for (CBattleUnit*& departed : m_departed)
    if (departed && static_cast<CBattleObject*>(departed) == object) known = true;
  if (!known) return;
  ForgetObject(object);
  delete object;
}

void CBattle::ForgetObject(CBattleObject* object) {
  for (CBattleUnit*& departed : m_departed)
    if (departed && static_cast<CBattleObject*>(departed) == object) departed = nullptr;
  auto* unit = dynamic_cast<CBattleUnit*>(object);
  if (!unit) return;
  // A unit deleted by a script leaves no turn, slot or listener behind.
  for (CBattleUnit*& entry : m_turnRing)
    if (entry == unit) entry = nullptr;
  if (m_activeUnit == unit) m_activeUnit = nullptr;
  for (int32_t& slot : m_unitSlots)
    if (slot >= 0 && slot < kBattleObjects && !m_objects[slot]) slot = -1;
  if (auto* listener = dynamic_cast<CInputListener*>(object)) RemoveInputListener(listener);
}
