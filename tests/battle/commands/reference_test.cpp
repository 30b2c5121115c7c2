#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "battle/hud/fight_text.h"
#include "engine/script/script_module.h"
#include "engine/script/script_sched.h"
#include "gfx3d/scene_node.h"
#include "tests/battle/commands/commands_fixture.h"
#include "tools/soasm/soasm.h"

namespace {
using commandstest::Call;
using commandstest::CallF;
using commandstest::CallI;
using commandstest::CallRef;
using commandstest::CommandsFixture;

using References = CommandsFixture;

TEST_F(References, ForgettingCascadesThroughWhatIsOwned) {
  int object, node, particle, action, other;
  CBattleHandles& h = battle_handles();
  const uint32_t o = h.Ref(BattleRefKind::Object, &object);
  const uint32_t n = h.Ref(BattleRefKind::Node, &node, o);
  const uint32_t p = h.Ref(BattleRefKind::Particle, &particle, n);
  const uint32_t a = h.Ref(BattleRefKind::Action, &action, n);
  const uint32_t x = h.Ref(BattleRefKind::Object, &other);
  h.Forget(&node);
  EXPECT_EQ(h.Resolve(o, BattleRefKind::Object), &object);
  EXPECT_EQ(h.Resolve(p, BattleRefKind::Particle), nullptr);
  EXPECT_EQ(h.Resolve(a, BattleRefKind::Action), nullptr);
  const uint32_t n2 = h.Ref(BattleRefKind::Node, &node, o);
  const uint32_t p2 = h.Ref(BattleRefKind::Particle, &particle, n2);
  EXPECT_NE(n2, n);
  h.Forget(&object);
  EXPECT_EQ(h.Resolve(n2, BattleRefKind::Node), nullptr);
  EXPECT_EQ(h.Resolve(p2, BattleRefKind::Particle), nullptr);
  EXPECT_EQ(h.Resolve(x, BattleRefKind::Object), &other);
  EXPECT_EQ(h.LiveCount(), 1);
}

// Commands that take an object or a unit first, each called with a
// reference that names none: every one does nothing and gives 0.
const int32_t kObjectCommands[] = {
    554, 608, 609, 619, 640, 641, 642, 643, 644, 645, 646, 647, 648, 649, 650, 651, 652,
    653, 654, 655, 656, 657, 658, 659, 660, 661, 662, 663, 664, 665, 666, 667, 668, 669,
    670, 671, 672, 673, 674, 675, 676, 677, 678, 679, 680, 681, 688, 689, 690, 691, 692,
    693, 694, 695, 696, 697, 698, 699, 700, 701, 702, 703, 704, 705, 706, 707, 708, 709,
    710, 711, 712, 713, 714, 715, 716, 717, 718, 719, 720, 721, 722, 723, 724, 725, 726,
    727, 728, 729, 730, 731, 732, 733, 734, 735, 736, 737, 738, 739, 740, 741, 742, 743,
    744, 745, 746, 747, 748, 749, 750, 752, 753, 754, 755, 756, 757, 758, 759, 760, 761,
    762, 763, 764, 765, 767, 784, 785, 817, 832, 833};

TEST_F(References, ReferencesThatNameNoObjectGiveNothing) {
  CBattleObject* gone = AddObject(3);
  CBattleUnit* live = AddMonster(4, 0);
  live->m_hp = 77;
  const uint32_t stale = CallRef(517, {3});
  const uint32_t liveRef = CallRef(517, {4});
  const uint32_t node = CallRef(756, {liveRef});
  g_battle->m_objects[3] = nullptr;
  delete gone;
  auto* text = new CFightText(g_battle, "x", 255, 255, 255);
  g_battle->m_overlays[0] = text;
  const uint32_t overlay = battle_handles().Ref(BattleRefKind::Overlay, text);
  const uint32_t camera = CallRef(559);
  for (uint32_t bad : {stale, overlay, camera, node, 0x7FFF1234u, 0u}) {
    for (int32_t n : kObjectCommands) {
      const ScriptResult r = Call(n, {bad, liveRef, 1, 1, 1, 1, 1, 1, 1, 1});
      EXPECT_EQ(r.word, 0u) << "command " << n << " with " << std::hex << bad;
    }
  }
  EXPECT_EQ(CallI(739, {liveRef}), 77);
  EXPECT_EQ(g_battle->m_objects[4], live);
  g_battle->m_overlays[0] = nullptr;
  delete text;
}

TEST_F(References, ThingsOfADeletedObjectGoStaleWithIt) {
  CBattleObject* o = AddObject(5);
  const uint32_t obj = CallRef(517, {5});
  const uint32_t mesh = CallRef(643, {obj, 3, 1});
  ASSERT_NE(mesh, 0u);
  const uint32_t action = CallRef(593, {mesh, "Spin", 2, 0});
  ASSERT_NE(action, 0u);
  EXPECT_EQ(CallI(580, {mesh}), 3);
  g_battle->m_objects[5] = nullptr;
  delete o;
  EXPECT_EQ(CallI(580, {mesh}), 0);
  EXPECT_EQ(CallI(624, {action}), 0);
  CallI(627, {action, 0, 1, 9});
}

// What script command 900 of the scripts below noted, in order.
std::vector<uint32_t>& notes() {
  static std::vector<uint32_t> n;
  return n;
}
ScriptResult note(CScriptThread*, const ScriptArg* args, int32_t count) {
  notes().push_back(count > 0 ? args[0].word : 0);
  return ScriptResult::None();
}

// A script takes object A from slot 3, makes objects under it `depth` deep
// and, under the deepest, a mesh, a particle node, a particle and an action;
// then it deletes A. It notes A, the deepest object, the four references,
// and the mesh's vertex count (580) before and after the delete.
std::string ChildObjectsScript(int depth) {
  std::string s = ".func Orphans" + std::to_string(depth) + " 0\n reserve 3\n push 3\n native 517, 1, int\n stl 1\n"
                  " ldl 1\n native 900, 1, none\n ldl 1\n";
  for (int i = 0; i < depth; ++i) s += " native 641, 1, int\n";
  s += " stl 2\n ldl 2\n native 900, 1, none\n"
       " ldl 2\n push 3\n push 1\n native 643, 3, int\n stl 3\n ldl 3\n native 900, 1, none\n"
       " ldl 2\n push 4\n native 608, 2, int\n native 900, 1, none\n"
       " ldl 2\n push 0\n native 609, 2, int\n native 900, 1, none\n"
       " ldl 3\n pushs \"Spin\"\n push 2\n push 1\n native 593, 4, int\n native 900, 1, none\n"
       " ldl 3\n native 580, 1, int\n native 900, 1, none\n"
       " ldl 1\n native 642, 1, none\n"
       " ldl 3\n native 580, 1, int\n native 900, 1, none\n"
       " ret 0\n";
  return s;
}

class ScriptedReferences : public CommandsFixture {
 protected:
  // Loads a module and runs one of its functions to its end; what it noted.
  std::vector<uint32_t> Run(const std::string& source, const std::string& function) {
    notes().clear();
    scr_register_native(900, note);
    const soasm::AsmResult module = soasm::assemble(source);
    EXPECT_TRUE(module.ok) << module.error;
    const std::string file = function + ".so";
    dir_.write(file, std::string(module.image.begin(), module.image.end()));
    EXPECT_GE(scr_load_module(file.c_str()), 0);
    EXPECT_GT(scr_call_by_name(kBattleScriptOwner, function.c_str()), 0);
    scr_tick();
    scr_register_native(900, nullptr);
    return notes();
  }
};

// A deleted object takes the node tree of the objects made under it (at any
// depth): their meshes, particle nodes, particles and actions are gone, and
// so are the references scripts kept of them. The objects themselves stay
// in the table, empty, and still answer.
TEST_F(ScriptedReferences, ObjectsMadeUnderADeletedOneLoseWhatTheirReferencesNamed) {
  for (int depth : {1, 2}) {
    SCOPED_TRACE(depth == 1 ? "a child" : "a grandchild");
    AddObject(3);
    const std::vector<uint32_t> n =
        Run(ChildObjectsScript(depth), "Orphans" + std::to_string(depth));
    ASSERT_EQ(n.size(), 8u);
    const uint32_t parent = n[0], child = n[1];
    const uint32_t refs[] = {n[2], n[3], n[4], n[5]};  // mesh, particle node, particle, action
    for (uint32_t r : refs) EXPECT_NE(r, 0u);
    EXPECT_EQ(n[6], 3u);  // the mesh's vertices while its tree stood
    EXPECT_EQ(n[7], 0u);  // and none once it went
    EXPECT_EQ(g_battle->m_objects[3], nullptr);
    EXPECT_EQ(battle_handles().Resolve(parent, BattleRefKind::Object), nullptr);
    EXPECT_EQ(battle_handles().Resolve(refs[0], BattleRefKind::Node), nullptr);
    EXPECT_EQ(battle_handles().Resolve(refs[1], BattleRefKind::Node), nullptr);
    EXPECT_EQ(battle_handles().Resolve(refs[2], BattleRefKind::Particle), nullptr);
    EXPECT_EQ(battle_handles().Resolve(refs[3], BattleRefKind::Action), nullptr);
    // Every command handed them does nothing.
    EXPECT_EQ(CallI(580, {refs[0]}), 0);
    EXPECT_EQ(CallI(581, {refs[0]}), 0);
    EXPECT_EQ(CallI(593, {refs[0], "Again", 1, 0}), 0);
    EXPECT_EQ(CallI(625, {refs[3]}), 0);
    CallI(612, {refs[2], 9.0f});
    CallI(627, {refs[3], 0, 1, 9});
    // The child lives on without a node and takes a new mesh like any object.
    CBattleObject* o = battle_handles().Get<CBattleObject>(child, BattleRefKind::Object);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_node, nullptr);
    EXPECT_EQ(o->m_particles, nullptr);
    EXPECT_EQ(CallRef(608, {child, 2}), 0u);
    const uint32_t mesh = CallRef(643, {child, 5, 2});
    ASSERT_NE(mesh, 0u);
    EXPECT_EQ(CallI(580, {mesh}), 5);
    for (CBattleObject*& slot : g_battle->m_objects) {
      delete slot;
      slot = nullptr;
    }
  }
}

// Deleting the object in the middle takes its subtree only: the one above
// keeps its node and references, the one below loses its node.
TEST_F(References, DeletingTheMiddleObjectLeavesTheOneAboveWhole) {
  CBattleObject* top = AddObject(3);
  const uint32_t a = CallRef(517, {3});
  const uint32_t aMesh = CallRef(643, {a, 4, 1});
  const uint32_t b = CallRef(641, {a});
  const uint32_t c = CallRef(641, {b});
  const uint32_t cMesh = CallRef(643, {c, 3, 1});
  ASSERT_NE(cMesh, 0u);
  CBattleObject* below = battle_handles().Get<CBattleObject>(c, BattleRefKind::Object);
  ASSERT_NE(below, nullptr);
  CallI(642, {b});
  EXPECT_EQ(battle_handles().Resolve(b, BattleRefKind::Object), nullptr);
  EXPECT_EQ(CallI(580, {cMesh}), 0);
  EXPECT_EQ(below->m_node, nullptr);
  EXPECT_EQ(battle_handles().Get<CBattleObject>(c, BattleRefKind::Object), below);
  EXPECT_EQ(CallI(580, {aMesh}), 4);
  EXPECT_EQ(top->m_node->ChildCount(), 1);  // its mesh; the child's node is gone
}

// A battle object that goes (the hand-over makes a new one after a display
// switch) takes the fight's objects and its scene: no reference into them
// answers from the next one.
TEST_F(References, NothingOfADeletedBattleAnswersInTheNextOne) {
  bool gone = false;
  struct Probe : CBattleObject {
    Probe(CBattle* b, bool* g) : CBattleObject(b), gone(g) {}
    ~Probe() override { *gone = true; }
    bool* gone;
  };
  Place(new Probe(g_battle, &gone), 3);
  const uint32_t obj = CallRef(517, {3});
  const uint32_t mesh = CallRef(643, {obj, 3, 1});
  const uint32_t light = CallRef(561, {0});
  ASSERT_EQ(CallI(580, {mesh}), 3);
  g_battle->m_setup = nullptr;
  delete g_battle;
  EXPECT_TRUE(gone);
  g_battle = new CBattle();
  g_battle->m_setup = &setup_;
  EXPECT_EQ(CallI(580, {mesh}), 0);
  EXPECT_EQ(CallF(647, {obj}), 0.0f);
  CallI(565, {light, 0x123456});
  EXPECT_EQ(CallI(567, {light}), 0);
  EXPECT_NE(CallI(567, {CallRef(561, {0})}), 0x123456);
}

TEST_F(References, ParticlesBelongToTheirNode) {
  CBattleObject* o = AddObject(3);
  ASSERT_NE(o->ReserveParticles(2), nullptr);
  const uint32_t obj = CallRef(517, {3});
  const uint32_t first = CallRef(609, {obj, 0});
  const uint32_t second = CallRef(609, {obj, 2});
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, first);
  // A full node hands back its first particle, as it is.
  CallI(612, {first, 3.5f});
  EXPECT_EQ(CallRef(609, {obj, 1}), first);
  EXPECT_EQ(o->m_particles->GetParticle(0)->size, 3.5f);
  EXPECT_EQ(CallRef(609, {obj, 3}), 0u);  // no such motion kind
  CallI(608, {obj, 2});                   // big enough: kept
  CallI(612, {second, 1.5f});
  EXPECT_EQ(o->m_particles->GetParticle(1)->size, 1.5f);
  // Whoever replaces the node forgets it; its particles go with it.
  o->m_particles->GetParticle(1)->user[1] = 0;
  battle_handles().Forget(o->m_particles);
  CallI(612, {second, 9.0f});
  CallI(617, {second, 1, 20});
  EXPECT_EQ(o->m_particles->GetParticle(1)->size, 1.5f);
  EXPECT_EQ(o->m_particles->GetParticle(1)->user[1], 0u);
  EXPECT_NE(CallRef(517, {3}), 0u);
}

// The parameter area is five words; the callback pointer follows it.
TEST_F(References, ParticleParametersStayInsideTheirArea) {
  CBattleObject* o = AddObject(3);
  ASSERT_NE(o->ReserveParticles(1), nullptr);
  const uint32_t p = CallRef(609, {CallRef(517, {3}), 0});
  ParticleSlot* s = o->m_particles->GetParticle(0);
  std::memset(s->user, 0, sizeof s->user);
  const ParticleCallback callback = s->callback;
  struct Case {
    int32_t command, k;
    bool written;
  };
  const Case cases[] = {{615, 19, true}, {615, 20, false}, {615, -1, false}, {616, 9, true},
                        {616, 10, false}, {617, 4, true},  {617, 5, false},  {618, 4, true},
                        {618, 5, false},  {617, 0x40000000, false}};
  for (const Case& c : cases) {
    uint32_t was[5];
    std::memcpy(was, s->user, sizeof was);
    if (c.command == 618)
      CallI(c.command, {p, c.k, 2.5f});
    else
      CallI(c.command, {p, c.k, 0x7B});
    EXPECT_EQ(std::memcmp(was, s->user, sizeof was) != 0, c.written) << c.command << " " << c.k;
    EXPECT_EQ(s->callback, callback);
  }
  float f;
  std::memcpy(&f, &s->user[4], 4);
  EXPECT_EQ(f, 2.5f);
  CallI(617, {p, 1, 20});
  EXPECT_EQ(s->user[1], 20u);
}

}  // namespace
