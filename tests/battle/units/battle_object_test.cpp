/*
 * Runs battle objects through their updates and checks what reaches the scene: node matrices,
 * alpha and hidden flags, particle slots, face materials and shadows. A test puts an object in the
 * battle's table, gives it orders such as SetPosition, FadeOut or EmitParticles, and calls Update,
 * which carries them out step by step, so many expected numbers depend on the exact count of
 * updates. References from battle_handles() show what a deletion or replacement made stale.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gfx3d/scene.h"
#include "gfx3d/scene_node.h"
#include "tests/battle/units/units_fixture.h"

namespace {
using unittest::UnitFixture;

class ObjectTest : public UnitFixture {
 protected:
  // Uses slot 10 each time, so a test that makes several objects has to empty the slot in between.
  CBattleObject* Make() { return g_battle->m_objects[10] = new CBattleObject(g_battle); }
  static void Updates(CBattleObject* o, int n) {
    for (int i = 0; i < n; ++i) o->Update();
  }
  // A mesh of three vertices and the given face materials under the object.
  CMeshNode* Mesh(CBattleObject* o, std::initializer_list<int32_t> materials) {
    CMeshNode* m = g_battle->m_scene->AddMesh(o->m_node, 3, static_cast<int32_t>(materials.size()));
    m->AddKeyFrame();
    int32_t i = 0;
    for (int32_t mat : materials) m->SetFace(i++, 0, 1, 2, mat);
    return m;
  }
  // A slot is in use while its callback is set.
  static int32_t Live(CParticleNode* p) {
    int32_t n = 0;
    for (int32_t i = 0; i < p->SlotCount(); ++i) n += p->GetParticle(i)->callback != nullptr;
    return n;
  }
};

TEST_F(ObjectTest, TheNodeHoldsRotationsZYXThenThePositionAfterEveryChange) {
  CBattleObject* o = Make();
  o->SetPosition(30, 5, -20);
  o->SetRotation(0.1f, 0.25f, 0.5f);
  o->Update();
  // A new rotation about the same position: the old one is undone first.
  o->SetRotation(0.2f, -0.3f, 0.05f);
  o->Update();
  o->Rotate(0, 0.1f, 0);
  o->SetVelocity(1, 0, 2);
  o->Update();
  EXPECT_FLOAT_EQ(o->m_x, 31);
  EXPECT_FLOAT_EQ(o->m_z, -18);
  CMatrix fresh;
  // The rotation set last was (0.2, -0.3, 0.05), and Rotate added 0.1 about y, hence -0.2. This
  // matrix is built in one go while the object's came about by undoing and redoing turns, so the
  // comparison allows a small error.
  fresh.Rotate(0, 0, 1, 0.05f);
  fresh.Rotate(0, 1, 0, -0.2f);
  fresh.Rotate(1, 0, 0, 0.2f);
  fresh.Translate(31, 5, -18);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(o->m_node->m_local.m[i], fresh.m[i], 1e-4f) << i;
}

TEST_F(ObjectTest, ObjectsUnderAParentAreShownAndGoWithItsNode) {
  CBattleObject* parent = Make();
  // Hidden on purpose, to show that a new child does not take over its parent's flag.
  parent->m_node->m_hidden = true;
  auto* child = new CBattleObject(g_battle, parent);
  g_battle->m_objects[11] = child;
  EXPECT_EQ(parent->m_node->Parent(), g_battle->m_scene->Root());
  EXPECT_EQ(child->m_node->Parent(), parent->m_node);
  EXPECT_FALSE(child->m_node->m_hidden);

  // Both references have to be taken before the deletion, as the node and object can no longer be
  // asked for them afterwards.
  const uint32_t ref = parent->Ref();
  const uint32_t nodeRef = battle_handles().Ref(BattleRefKind::Node, parent->m_node, ref);
  delete parent;
  EXPECT_EQ(g_battle->m_objects[10], nullptr);
  // The child's node went with the parent's subtree; the child lives on
  // without one, and the parent's references are stale.
  EXPECT_EQ(child->m_node, nullptr);
  child->Update();
  child->FadeIn(5);
  child->EmitParticles(3, 1, 1, 1, 0, 0, 5, 0, 0);
  EXPECT_EQ(battle_handles().Resolve(ref, BattleRefKind::Object), nullptr);
  EXPECT_EQ(battle_handles().Resolve(nodeRef, BattleRefKind::Node), nullptr);
}

TEST_F(ObjectTest, FadesEndOnTheirLastUpdate) {
  CBattleObject* o = Make();
  o->FadeOut(30);
  Updates(o, 29);
  EXPECT_FALSE(o->m_node->m_hidden);
  // 29 of 30 steps leave 1/30 of the alpha; hiding waits for the 30th.
  EXPECT_NEAR(o->m_node->m_alpha, 1.0f / 30, 1e-5f);
  o->Update();
  EXPECT_TRUE(o->m_node->m_hidden);
  EXPECT_EQ(o->m_fadeActive, 0);

  // The node is shown at the call itself and the alpha climbs after that: 59 of 60 steps give
  // about 0.983.
  o->FadeIn(60);
  EXPECT_FALSE(o->m_node->m_hidden);
  Updates(o, 59);
  EXPECT_LT(o->m_node->m_alpha, 0.99f);
  o->Update();
  EXPECT_NEAR(o->m_node->m_alpha, 1.0f, 1e-5f);

  // A fade-in ends at m_fullAlpha rather than at 1, and the ten updates past its end leave the
  // alpha there.
  o->m_fullAlpha = 0.5f;
  o->FadeIn(60);
  Updates(o, 70);
  EXPECT_NEAR(o->m_node->m_alpha, 0.5f, 1e-5f);

  // A fade of no length changes nothing visible.
  o->m_node->SetAlpha(0.7f);
  o->FadeOut(0);
  Updates(o, 5);
  EXPECT_FALSE(o->m_node->m_hidden);
  EXPECT_FLOAT_EQ(o->m_node->m_alpha, 0.7f);
  o->m_node->m_hidden = true;
  // A length below zero still shows the node at once, but leaves its alpha alone.
  o->FadeIn(-4);
  Updates(o, 5);
  EXPECT_FALSE(o->m_node->m_hidden);
  EXPECT_FLOAT_EQ(o->m_node->m_alpha, 0.7f);
}

TEST_F(ObjectTest, FacingAnglesAreHalfTurnsNegativeTowardPlusX) {
  CBattleObject* o = Make();
  o->SetPosition(100, 0, 100);
  const struct {
    float x, z, angle;
  } cases[] = {{100, 400, 0}, {100, -300, 1.0f}, {700, 100, -0.5f}, {-50, 100, 0.5f}};
  for (const auto& c : cases) {
    // Seen from (100, 100), +z is 0, -x is 0.5, and -z comes out as 1 rather than -1. The target's
    // height of 50 plays no part.
    const float p[3] = {c.x, 50, c.z};
    float a = 99;
    o->GetFacingAngle(&a, p);
    EXPECT_NEAR(a, c.angle, 1e-5f) << c.x << "," << c.z;
  }
}

TEST_F(ObjectTest, AParticleFadesFromItsFadeStartAndIsFreedAfterItsLife) {
  CBattleObject* o = Make();
  o->EmitParticles(1, 4, 24, 0, 0, 10, 20, 3, PARTICLE_DRIFT);
  ASSERT_NE(o->m_particles, nullptr);
  ParticleSlot* s = o->m_particles->GetParticle(0);
  EXPECT_EQ(s->material, 3);
  EXPECT_FLOAT_EQ(s->size, 4);
  for (int age = 1; age <= 20; ++age) {
    o->Update();
    ASSERT_NE(s->callback, nullptr) << age;
    if (age <= 10) {
      EXPECT_FLOAT_EQ(s->alpha, 1.0f) << age;
    }
    // The alpha falls evenly from the fade start to the end of life: (20 - 15) / (20 - 10) = 0.5.
    if (age == 15) {
      EXPECT_FLOAT_EQ(s->alpha, 0.5f);
    }
  }
  EXPECT_FLOAT_EQ(s->alpha, 0.0f);
  EXPECT_FLOAT_EQ(s->size, 24);
  // At age 20 the particle still holds its slot, with no alpha and its full end size; the update
  // after that frees it.
  o->Update();
  EXPECT_EQ(s->callback, nullptr);
}

TEST_F(ObjectTest, EachMotionKindMovesItsOwnWay) {
  const struct {
    int32_t kind;
    float speed, acceleration;
    float distance1, distance2;  // from the emitter after one and two updates
  } cases[] = {
      {PARTICLE_DRIFT, 3, 0, 3, 6},
      // The speed before an update's increase moves the particle.
      {PARTICLE_ACCELERATE, 2, 1, 2, 5},
      {PARTICLE_FALL, 0, -1, 1, 3},
  };
  // Drift covers 3 + 3 = 6 and accelerating 2 + 3 = 5. A fall raises its speed first and moves
  // afterwards, so from rest it covers 1 and then 2, straight down.
  for (const auto& c : cases) {
    CBattleObject* o = Make();
    o->EmitParticles(1, 1, 1, c.speed, c.acceleration, 50, 50, 0, c.kind);
    ParticleSlot* s = o->m_particles->GetParticle(0);
    auto distance = [s] { return std::sqrt(s->x * s->x + s->y * s->y + s->z * s->z); };
    o->Update();
    EXPECT_NEAR(distance(), c.distance1, 1e-4f) << c.kind;
    o->Update();
    EXPECT_NEAR(distance(), c.distance2, 1e-4f) << c.kind;
    if (c.kind == PARTICLE_FALL) {
      EXPECT_FLOAT_EQ(s->y, -3);
    }
    g_battle->m_objects[10] = nullptr;
    delete o;
  }
}

TEST_F(ObjectTest, AParticleWithoutADirectionStaysWhereItIs) {
  CBattleObject* o = Make();
  o->EmitParticles(1, 1, 1, 2, 1, 50, 50, 0, PARTICLE_ACCELERATE);
  ParticleSlot* s = o->m_particles->GetParticle(0);
  // A zero direction has no length to scale by. Comparing with 0 also catches a NaN, which equals
  // nothing.
  s->vx = s->vy = s->vz = 0;
  Updates(o, 3);
  EXPECT_EQ(s->x, 0);
  EXPECT_EQ(s->y, 0);
  EXPECT_EQ(s->z, 0);
  EXPECT_NE(s->callback, nullptr);
}

TEST_F(ObjectTest, ReservesKeepGrowOrRefuse) {
  CBattleObject* o = Make();
  EXPECT_EQ(o->ReserveParticles(0), nullptr);
  EXPECT_EQ(o->ReserveParticles(-5), nullptr);
  EXPECT_EQ(o->m_particles, nullptr);

  CParticleNode* p = o->ReserveParticles(4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->SlotCount(), 4);
  // With a node in place, a count of zero, below zero or below its size gives that node back
  // instead of null.
  EXPECT_EQ(o->ReserveParticles(0), p);
  EXPECT_EQ(o->ReserveParticles(-1), p);
  EXPECT_EQ(o->ReserveParticles(3), p);

  // More particles than free slots: only the free slots are used.
  o->EmitParticles(3, 1, 1, 1, 0, 5, 5, 0, PARTICLE_DRIFT);
  EXPECT_EQ(Live(p), 3);
  // Three of the four slots are taken, so just one of these particles finds room; emitting does
  // not enlarge the node.
  o->EmitParticles(3, 1, 1, 1, 0, 5, 5, 0, PARTICLE_DRIFT);
  EXPECT_EQ(o->m_particles, p);
  EXPECT_EQ(Live(p), 4);

  // A larger reserve replaces the node; its old reference goes stale.
  const uint32_t ref = battle_handles().Ref(BattleRefKind::Particle, p, o->Ref());
  CParticleNode* bigger = o->ReserveParticles(8);
  ASSERT_NE(bigger, nullptr);
  EXPECT_EQ(bigger->SlotCount(), 8);
  // Particles in flight are not carried over to the larger node.
  EXPECT_EQ(Live(bigger), 0);
  EXPECT_EQ(battle_handles().Resolve(ref, BattleRefKind::Particle), nullptr);

  // A script's count beyond any use is held to the limit.
  EXPECT_EQ(o->ReserveParticles(INT32_MAX)->SlotCount(), CBattleObject::kMaxParticles);
}

TEST_F(ObjectTest, ALifeOfZeroOrAnUnknownKindNeverDividesOrEmits) {
  CBattleObject* o = Make();
  // With a life of 0 the size stays at its start of 1, and the first update frees both particles.
  o->EmitParticles(2, 1, 9, 1, 0, 0, 0, 0, PARTICLE_DRIFT);
  CParticleNode* p = o->m_particles;
  EXPECT_EQ(Live(p), 2);
  EXPECT_FLOAT_EQ(p->GetParticle(0)->size, 1);
  o->Update();
  EXPECT_EQ(Live(p), 0);
  // The slots are free again by now, so a count of 0 means that kind 7 emitted nothing.
  o->EmitParticles(2, 1, 9, 1, 0, 0, 10, 0, 7);
  EXPECT_EQ(Live(p), 0);
}

TEST_F(ObjectTest, FaceMaterialsComeBackAsTheyWereSaved) {
  CBattleObject* o = Make();
  o->RestoreFaceMaterials();  // nothing saved, no mesh
  o->m_mesh = Mesh(o, {4, 5});
  o->SaveFaceMaterials();
  o->m_mesh->SetFace(0, 0, 1, 2, 9);
  // New corners as well as a new material: restoring must bring back material 5 but leave corner a
  // at 2.
  o->m_mesh->SetFace(1, 2, 1, 0, 9);
  o->RestoreFaceMaterials();
  EXPECT_EQ(o->m_mesh->Faces()[0].material, 4);
  EXPECT_EQ(o->m_mesh->Faces()[1].material, 5);
  EXPECT_EQ(o->m_mesh->Faces()[1].a, 2);

  // A model with more faces than were saved gets only the saved ones back,
  // and a new save covers all of its faces.
  o->m_mesh = Mesh(o, {7, 7, 7});
  o->RestoreFaceMaterials();
  EXPECT_EQ(o->m_mesh->Faces()[2].material, 7);
  o->SaveFaceMaterials();
  EXPECT_EQ(o->m_savedCount, 3);
}

TEST_F(ObjectTest, TheShadowsOptionPicksTheShadowKind) {
  CBattleObject* o = Make();
  o->m_mesh = Mesh(o, {0});
  const float point[3] = {0, 0, 0}, normal[3] = {0, 1, 0};
  o->m_shadow = g_battle->m_scene->AddShadow(o->m_mesh, point, normal);
  o->m_blobShadow = Mesh(o, {0});
  g_battle->m_shadows = 0;
  // Update reads the option and sets both hidden flags, so a change takes effect at the next
  // update.
  o->Update();
  EXPECT_TRUE(o->m_shadow->m_hidden);
  EXPECT_FALSE(o->m_blobShadow->m_hidden);
  g_battle->m_shadows = 1;
  o->Update();
  EXPECT_FALSE(o->m_shadow->m_hidden);
  EXPECT_TRUE(o->m_blobShadow->m_hidden);
}

}  // namespace
