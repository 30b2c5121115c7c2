/*
 * Prepares two kinds of node into the scene's shared vertex, face and draw-record storage: a mesh
 * flattened onto a plane along a light's direction, and point sprites driven by callbacks. Both
 * append at m_vertexUsed and m_faceUsed, raise those counts before preparing their children, and
 * restore the scene's view matrix after changing it. A particle slot is in use exactly while its
 * callback is set.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"

CShadowNode::CShadowNode(CScene* scene, CMeshNode* mesh, const float* point, const float* normal)
    : CSceneNode(scene, NODE_SHADOW), m_mesh(mesh) {
  if (point) std::copy(point, point + 3, m_point);
  if (normal) std::copy(normal, normal + 3, m_normal);
  vec3_normalize(m_normal);
}

void CShadowNode::Prepare(CMatrix& world) {
  if (m_hidden || !m_mesh || m_mesh->m_hidden || !m_light) return;
  CScene& sc = *m_scene;
  float L[3] = {m_light->m_position[0], m_light->m_position[1], m_light->m_position[2]};
  vec3_normalize(L);
  const float* N = m_normal;
  // The matrix takes p to e * p - L * (N . p + d) with w = e, which slides p along L onto the
  // plane. With N = (0, 1, 0), d = 0 and L = (0.6, 0.8, 0), e is 0.8 and (2, 4, 1) becomes (-0.8,
  // 0, 0.8) with w 0.8, that is (-1, 0, 1).
  const float d = -(N[0] * m_point[0] + N[1] * m_point[1] + N[2] * m_point[2]);
  const float e = L[0] * N[0] + L[1] * N[1] + L[2] * N[2];
  const float s[16] = {e - L[0] * N[0], -L[0] * N[1], -L[0] * N[2], -d * L[0],
                       -L[1] * N[0], e - L[1] * N[1], -L[1] * N[2], -d * L[1],
                       -L[2] * N[0], -L[2] * N[1], e - L[2] * N[2], -d * L[2],
                       0, 0, 0, e};
  // Overwrites m_local on each call, so transforms set on this node do not last. The mesh's own
  // m_local is not read here, so world must already carry its placement.
  m_local.Set(s);
  const int32_t V = m_mesh->VertexCount(), F = m_mesh->FaceCount();
  const CMeshNode::Pose pose = m_mesh->CurrentPose();
  // A shadow that does not fit whole is left out, never cut short.
  if (pose.a && sc.m_vertexUsed + V <= sc.m_vertexCapacity &&
      sc.m_faceUsed + F <= sc.m_faceCapacity) {
    const CMatrix savedView = sc.m_view;
    sc.m_view.Multiply(m_local);
    sc.m_view.Multiply(world);
    SceneVertex* out = sc.m_vertices + sc.m_vertexUsed;
    for (int32_t i = 0; i < V; ++i) {
      SceneVertex v;
      CMeshNode::PoseVertex(pose, i, &v);
      const float p[3] = {v.x, v.y, v.z};
      sc.m_view.TransformPoint(p, &out[i].x);
      out[i].alpha = 255;
    }
    const int32_t base = sc.m_vertexUsed;
    const SceneFace* faces = m_mesh->Faces();
    for (int32_t f = 0; f < F; ++f) {
      const SceneFace& src = faces[f];
      const int32_t index = sc.m_faceUsed + f;
      SceneFace& face = sc.m_faces[index];
      face = {src.a + base, src.b + base, src.c + base, -1};
      float depth = 0;
      if (src.a >= 0 && src.b >= 0 && src.c >= 0 && src.a < V && src.b < V && src.c < V)
        depth = std::max({out[src.a].z, out[src.b].z, out[src.c].z});
      else
        face.a = face.b = face.c = sc.m_vertexCapacity;
      // Alpha and state bits come from the mesh, so fading the mesh fades its shadow too; this
      // node's own values are not used.
      sc.AddDrawRecord(index, depth, 0, 0, 0, m_mesh->m_alpha * 0.3f, m_mesh->m_enable,
                       m_mesh->m_disable);
    }
    sc.m_vertexUsed += V;
    sc.m_faceUsed += F;
    sc.m_view = savedView;
  }
  PrepareChildren(world);
}

CParticleNode::CParticleNode(CScene* scene, int32_t n) : CSceneNode(scene, NODE_PARTICLES) {
  m_count = std::max(n, 0);
  m_slots = (ParticleSlot*)scene->PoolAlloc(sizeof(ParticleSlot) * (size_t)m_count);
  if (!m_slots) m_count = 0;
  if (m_count) memset(m_slots, 0, sizeof(ParticleSlot) * (size_t)m_count);
}

int32_t CParticleNode::AddParticle(ParticleCallback callback) {
  for (int32_t i = 0; i < m_count; ++i) {
    ParticleSlot& s = m_slots[i];
    if (s.callback) continue;
    // Defaults are set before the created event so that the callback can change them. The user
    // words keep what the slot's last particle left there.
    s.x = s.y = s.z = 0;
    s.vx = s.vy = s.vz = 0;
    s.size = 1.0f;
    s.alpha = 1.0f;
    s.material = 0;
    s.frames = 0;
    s.callback = callback;
    if (callback) callback(&s, PARTICLE_CREATED);
    return i;
  }
  return -1;
}

ParticleSlot* CParticleNode::GetParticle(int32_t i) {
  return i >= 0 && i < m_count ? &m_slots[i] : nullptr;
}

void CParticleNode::FreeParticle(int32_t i) {
  if (i < 0 || i >= m_count || !m_slots[i].callback) return;
  // The slot still counts as taken during the freed event, so a particle added from that callback
  // goes elsewhere.
  m_slots[i].callback(&m_slots[i], PARTICLE_FREED);
  m_slots[i].callback = nullptr;
}

void CParticleNode::UpdateParticles() {
  for (int32_t i = 0; i < m_count; ++i) {
    ParticleSlot& s = m_slots[i];
    // Velocity is not applied here; moving is left to the callback. A particle added by a callback
    // to a later slot gets its first update in this same pass.
    ++s.frames;
    if (s.callback && !s.callback(&s, PARTICLE_UPDATE)) FreeParticle(i);
  }
}

void CParticleNode::Prepare(CMatrix& world) {
  if (m_hidden) return;
  world.Push();
  world.Multiply(m_local);
  CScene& sc = *m_scene;
  const CMatrix savedView = sc.m_view;
  sc.m_view.Multiply(world);
  int32_t filed = 0;
  for (int32_t i = 0; i < m_count; ++i) {
    const ParticleSlot& s = m_slots[i];
    if (!s.callback) continue;
    if (sc.m_vertexUsed + filed >= sc.m_vertexCapacity || sc.m_faceUsed + filed >= sc.m_faceCapacity)
      break;
    const float p[3] = {s.x, s.y, s.z};
    float q[3];
    sc.m_view.TransformPoint(p, q);
    // Written as a negation so that a NaN depth is dropped too. Skipped particles take no place,
    // because the indices follow filed and not i.
    if (!(q[2] >= kNearPlane)) continue;
    const int32_t vi = sc.m_vertexUsed + filed, fi = sc.m_faceUsed + filed;
    SceneVertex& v = sc.m_vertices[vi];
    v.x = q[0], v.y = q[1], v.z = q[2];
    // Alpha beyond 0..1 (a callback's own value) is kept to the byte.
    const float a = s.alpha * 255.0f;
    v.alpha = !(a > 0.0f) ? 0 : (a >= 255.0f ? 255 : (uint8_t)a);
    sc.m_faces[fi] = SceneFace::Sprite(vi, s.size, s.material);
    sc.AddDrawRecord(fi, q[2], m_red, m_green, m_blue, m_alpha, m_enable, m_disable);
    ++filed;
  }
  sc.m_vertexUsed += filed;
  sc.m_faceUsed += filed;
  sc.m_view = savedView;
  PrepareChildren(world);
  world.Pop();
}
