#include "battle/core/battle_handles.h"

namespace {
// A reference is generation << 16 | (slot + 1): slot 0 never gives 0, and
// generations stay in 1-32767 so references are positive as scripts see them.
constexpr uint32_t kSlots = 0xFFFF;

uint32_t make_ref(uint32_t slot, uint16_t generation) {
  return (static_cast<uint32_t>(generation) << 16) | (slot + 1);
}
}  // namespace

CBattleHandles& battle_handles() {
  static CBattleHandles table;
  return table;
}

uint32_t CBattleHandles::Ref(BattleRefKind kind, void* p, uint32_t owner) {
  if (!p || kind == BattleRefKind::None) return 0;
  auto found = m_byPointer.find(p);
  if (found != m_byPointer.end()) {
    const Entry& e = m_entries[(found->second & 0xFFFF) - 1];
    if (e.kind == kind) return found->second;
    // The memory of a forgotten pointer now holds something else.
    Forget(p);
  }
  uint32_t slot;
  if (!m_free.empty()) {
    slot = m_free.back();
    m_free.pop_back();
  } else {
    if (m_entries.size() >= kSlots) return 0;
    slot = static_cast<uint32_t>(m_entries.size());
    m_entries.push_back({});
  }
  Entry& e = m_entries[slot];
  e.generation = static_cast<uint16_t>(e.generation % 0x7FFF + 1);
  e.pointer = p;
  e.owner = owner;
  e.kind = kind;
  const uint32_t ref = make_ref(slot, e.generation);
  m_byPointer[p] = ref;
  return ref;
}

uint32_t CBattleHandles::Find(const void* p) const {
  auto found = m_byPointer.find(p);
  return found == m_byPointer.end() ? 0 : found->second;
}

void* CBattleHandles::Resolve(uint32_t ref, BattleRefKind kind) const {
  const uint32_t slot = (ref & 0xFFFF);
  if (slot == 0 || slot > m_entries.size()) return nullptr;
  const Entry& e = m_entries[slot - 1];
  if (!e.pointer || e.kind != kind || e.generation != (ref >> 16)) return nullptr;
  return e.pointer;
}

void CBattleHandles::Release(uint32_t slot) {
  Entry& e = m_entries[slot];
  if (!e.pointer) return;
  m_byPointer.erase(e.pointer);
  e.pointer = nullptr;
  e.owner = 0;
  e.kind = BattleRefKind::None;
  m_free.push_back(slot);
}

void CBattleHandles::ReleaseOwned(std::vector<uint32_t> owners) {
  // An object owns its nodes, a particle node its particles, a node its
  // actions; what they own goes with them, and so on down.
  while (!owners.empty()) {
    const uint32_t owner = owners.back();
    owners.pop_back();
    for (uint32_t i = 0; i < m_entries.size(); ++i) {
      const Entry& e = m_entries[i];
      if (!e.pointer || e.owner != owner) continue;
      owners.push_back(make_ref(i, e.generation));
      Release(i);
    }
  }
}

void CBattleHandles::Forget(const void* p) {
  auto found = m_byPointer.find(p);
  if (found == m_byPointer.end()) return;
  const uint32_t ref = found->second;
  Release((ref & 0xFFFF) - 1);
  ReleaseOwned({ref});
}

void CBattleHandles::ForgetOwned(const void* p) {
  auto found = m_byPointer.find(p);
  if (found != m_byPointer.end()) ReleaseOwned({found->second});
}

void CBattleHandles::Clear() {
  for (uint32_t i = 0; i < m_entries.size(); ++i) Release(i);
}
