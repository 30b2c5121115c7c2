// The battle's input dispatch and its object factory.
#include "battle/core/battle_input.h"

#include "battle/core/battle.h"
#include "battle/units/battle_object.h"

bool CInputListener::OnInput(int32_t, int32_t) { return false; }

bool CBattle::DispatchInput() { return false; }
void CBattle::SetInputListener(CInputListener* listener) {
  if (listener) listener->m_next = nullptr;
  m_listeners = listener;
}
void CBattle::AddInputListener(CInputListener* listener) {
  if (!listener) return;
  listener->m_next = m_listeners;
  m_listeners = listener;
}
CBattleObject* CBattle::CreateObject(float, float, float) { return nullptr; }
CBattleObject* CBattle::CreateChildObject(CBattleObject*) { return nullptr; }
void CBattle::DeleteObject(CBattleObject*) {}
