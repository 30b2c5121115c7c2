// The battle's one table of references. Scripts keep 32-bit values for the
// objects, units, cameras, lights, scene nodes, particle nodes, actions and
// overlays that commands give them, and pass them back; on a 64-bit machine
// those values cannot be pointers. A reference is a slot and a generation in
// 32 bits (0 = none): a freed slot is reused with a new generation, so a
// reference to something that has gone, or of another kind, resolves to null.
//
// The one rule for every command: a null, stale or foreign reference makes
// the command do nothing; a command with a result then gives 0 (0.0 for a
// float, the empty text for a text).
//
// Units are objects: a unit's reference is its object's reference, and a
// command that needs a unit checks that the object is one. Units hold their
// targets as references too, so a unit that deletes itself leaves nothing
// dangling.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

enum class BattleRefKind : uint8_t {
  None = 0,
  Object,    // CBattleObject and its units
  Camera,    // CBattleCamera
  Light,     // CLight
  Node,      // CSceneNode (meshes among them)
  Particle,  // ParticleSlot: one particle of a particle node
  Action,    // CAction
  Overlay,   // CFightText
  Weapon,    // CWeaponCtrl, the first argument of its controller script
};

class CBattleHandles {
 public:
  // The reference of p, made on first use (the same p gives the same
  // reference until it is forgotten). 0 for null. owner: the reference of
  // what holds p (an object for its nodes, a particle node for its
  // particles, a node for its actions), 0 when nothing owns it; forgetting
  // the owner forgets p and whatever p owns in turn.
  uint32_t Ref(BattleRefKind kind, void* p, uint32_t owner = 0);
  // The reference p already has, 0 when it has none (nothing is made).
  uint32_t Find(const void* p) const;
  // The pointer behind a reference of that kind; null for 0, a stale
  // reference or one of another kind.
  void* Resolve(uint32_t ref, BattleRefKind kind) const;
  template <class T>
  T* Get(uint32_t ref, BattleRefKind kind) const {
    return static_cast<T*>(Resolve(ref, kind));
  }
  // p is gone: its reference, and those it owns at any depth, go stale.
  void Forget(const void* p);
  // What p owns is gone, p itself stays: the references p owns, and those
  // they own in turn, go stale; p's own reference still resolves.
  void ForgetOwned(const void* p);
  // Everything goes stale (the end of a fight frees the scene's pool).
  void Clear();
  int32_t LiveCount() const { return static_cast<int32_t>(m_byPointer.size()); }

 private:
  struct Entry {
    void* pointer = nullptr;
    uint32_t owner = 0;
    uint16_t generation = 0;
    BattleRefKind kind = BattleRefKind::None;
  };
  void Release(uint32_t slot);
  // Releases every entry owned by one of the references, at any depth.
  void ReleaseOwned(std::vector<uint32_t> owners);

  std::vector<Entry> m_entries;
  std::vector<uint32_t> m_free;
  std::unordered_map<const void*, uint32_t> m_byPointer;
};

CBattleHandles& battle_handles();
