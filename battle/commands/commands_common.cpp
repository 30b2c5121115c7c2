/*
 * Turns the 32-bit references held by scripts into pointers to battle things, and such pointers
 * back into references. A resolver first asks for a running battle, then asks the handle table for
 * a pointer of the expected kind; units build on objects and meshes on nodes. Cameras, lights and
 * overlays must also be found in the battle's present state before they count. The camera commands
 * share one list of known cameras, which has to be emptied for each new battle object. The colour
 * conversions for lights are here too.
 */
#include "battle/commands/commands_common.h"

#include <algorithm>
#include <vector>

#include "battle/core/battle.h"
#include "battle/core/battle_handles.h"
#include "battle/hud/fight_text.h"
#include "battle/units/party_unit.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"

namespace bsc {
namespace {

// The battle object deletes its camera without telling the handle table,
// and a new battle object (after a display switch) starts with new ones; so
// a camera reference is honoured only for the current camera and for those
// the scripts of this battle object made or were handed back.
std::vector<CBattleCamera*>& known() {
  // One list for the whole run of the program: it outlives the battle object, which is why
  // forget_cameras exists.
  static std::vector<CBattleCamera*> cameras;
  return cameras;
}

}  // namespace

CBattle* battle() { return g_currentBattle; }

CPlayerData* party() {
  CBattle* b = battle();
  return b && b->m_setup ? b->m_setup->party : nullptr;
}

CBattleObject* object(Ref r) {
  if (!battle()) return nullptr;
  return battle_handles().Get<CBattleObject>(r, BattleRefKind::Object);
}

// dynamic_cast passes a null through and gives null for an object that is no unit, so one test by
// the caller covers both cases.
CBattleUnit* unit(Ref r) { return dynamic_cast<CBattleUnit*>(object(r)); }

CPartyUnit* party_unit(Ref r) { return dynamic_cast<CPartyUnit*>(object(r)); }

CBattleCamera* camera(Ref r) {
  CBattle* b = battle();
  if (!b) return nullptr;
  auto* c = battle_handles().Get<CBattleCamera>(r, BattleRefKind::Camera);
  if (!c) return nullptr;
  if (c == b->m_camera) return c;
  const auto& list = known();
  // Only addresses are compared; the camera itself is not read to decide whether it counts.
  return std::find(list.begin(), list.end(), c) != list.end() ? c : nullptr;
}

CLight* light(Ref r) {
  CBattle* b = battle();
  if (!b || !b->m_scene) return nullptr;
  auto* l = battle_handles().Get<CLight>(r, BattleRefKind::Light);
  if (!l) return nullptr;
  for (int i = 0; i < kLightSlots; ++i)
    if (b->m_scene->Light(i) == l) return l;
  return nullptr;
}

CSceneNode* node(Ref r) {
  if (!battle()) return nullptr;
  return battle_handles().Get<CSceneNode>(r, BattleRefKind::Node);
}

CMeshNode* mesh(Ref r) {
  CSceneNode* n = node(r);
  // static_cast checks nothing itself, so the node's kind has to be tested first.
  return n && n->Kind() == NODE_MESH ? static_cast<CMeshNode*>(n) : nullptr;
}

ParticleSlot* particle(Ref r) {
  if (!battle()) return nullptr;
  return battle_handles().Get<ParticleSlot>(r, BattleRefKind::Particle);
}

CAction* action(Ref r) {
  if (!battle()) return nullptr;
  return battle_handles().Get<CAction>(r, BattleRefKind::Action);
}

CFightText* overlay(Ref r) {
  CBattle* b = battle();
  if (!b) return nullptr;
  auto* t = battle_handles().Get<CFightText>(r, BattleRefKind::Overlay);
  if (!t) return nullptr;
  for (CFightText* held : b->m_overlays)
    if (held == t) return t;
  return nullptr;
}

Ref ref_of(CBattleObject* o) { return o ? o->Ref() : 0; }
Ref ref_of(CBattleCamera* c) { return battle_handles().Ref(BattleRefKind::Camera, c); }
Ref ref_of(CLight* l) { return battle_handles().Ref(BattleRefKind::Light, l); }
Ref ref_of(CFightText* t) { return battle_handles().Ref(BattleRefKind::Overlay, t); }

Ref ref_node(CSceneNode* n, Ref owner) {
  return battle_handles().Ref(BattleRefKind::Node, n, owner);
}
Ref ref_particle(ParticleSlot* p, Ref owner) {
  return battle_handles().Ref(BattleRefKind::Particle, p, owner);
}
Ref ref_action(CAction* a, Ref owner) {
  return battle_handles().Ref(BattleRefKind::Action, a, owner);
}

void know_camera(CBattleCamera* c) {
  auto& list = known();
  if (c && std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
}

void forget_camera(CBattleCamera* c) {
  auto& list = known();
  // A camera that is not in the list leaves it unchanged.
  list.erase(std::remove(list.begin(), list.end(), c), list.end());
  battle_handles().Forget(c);
}

// Empties the list only; it deletes no camera and leaves the handle table alone.
void forget_cameras() { known().clear(); }

uint8_t channel(float f) {
  const float v = f * 255.0f;
  // Written as a negated test so that NaN, which fails every comparison, ends here too; converting
  // it to an integer would be undefined. 0.5 gives 127.5 and so 127, and 2.0 gives 255.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

uint32_t light_colour(uint8_t r, uint8_t g, uint8_t b) {
  // Each channel is widened before the shift, since a blue of 128 or more shifted by 24 would not
  // fit a signed int. (255, 128, 0) gives 0x0080FF00.
  return static_cast<uint32_t>(r) << 8 | static_cast<uint32_t>(g) << 16 |
         static_cast<uint32_t>(b) << 24;
}

}  // namespace bsc
