/*
 * Holds a mesh as key frames of vertices plus one face list, and turns the current action's time
 * into a posed mesh for drawing. CurrentPose picks the key frames and the blend factor, and
 * PoseVertex evaluates one vertex from them. Prepare appends view-space vertices and faces to the
 * scene's work arrays with a draw record per face, whereas DrawImmediate poses into a temporary
 * array, lights it and draws at once. Copies share their source's geometry and cannot edit it.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/platform/clock.h"
#include "gfx3d/renderer.h"
#include "gfx3d/scene_node.h"

namespace {
// A float into a 16-bit normal component: truncated, kept to the int16
// range, and 0 for what is not a number.
inline int16_t to_normal(float v) {
  if (!(v == v)) return 0;
  if (v >= 32767.0f) return 32767;
  if (v <= -32767.0f) return -32767;
  return (int16_t)v;
}

// A unit vector x 16384, truncated; a zero or non-finite vector gives 0.
void store_normal(float x, float y, float z, int16_t* out) {
  float v[3] = {x, y, z};
  const float len = std::sqrt(x * x + y * y + z * z);
  // vec3_normalize would leave such a vector as it is, so it has to be caught here before scaling.
  if (!(len > 0.0f) || !std::isfinite(len)) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  vec3_normalize(v);
  for (int k = 0; k < 3; ++k) out[k] = to_normal(v[k] * 16384.0f);
}
}  // namespace

CMeshNode::CMeshNode(CScene* scene, int32_t vertices, int32_t faces)
    : CSceneNode(scene, NODE_MESH), m_mesh(new MeshData) {
  m_mesh->vertices = vertices;
  m_mesh->faceCount = faces;
  // Faces come from the scene's pool and are not freed by this node. Clearing them makes every
  // unset face refer to vertex 0 three times.
  m_mesh->faces = (SceneFace*)scene->PoolAlloc(sizeof(SceneFace) * (size_t)faces);
  if (m_mesh->faces) memset(m_mesh->faces, 0, sizeof(SceneFace) * (size_t)faces);
}

CMeshNode::CMeshNode(CScene* scene, CMeshNode* source) : CSceneNode(scene, NODE_MESH) {
  // A copy of a copy is attached to the original node, so m_source leads to the owner in one step
  // and all copies hang on one list.
  CMeshNode* root = source->m_source ? static_cast<CMeshNode*>(source->m_source) : source;
  m_source = root;
  m_mesh = root->m_mesh;
  m_actions = root->m_actions;
  m_currentAction = root->m_currentAction;
  // The current action and edit frame are taken over as they are now; later changes to these
  // fields in the source do not reach the copy.
  m_editFrame = root->m_editFrame;
  CSceneNode** link = &root->m_nextCopy;
  while (*link) link = &(*link)->m_nextCopy;
  *link = this;
}

CMeshNode::~CMeshNode() {
  // The last holder of the geometry gives its counts back; the key frames
  // and faces are pool memory.
  if (!m_source && !m_nextCopy) {
    if (m_scene) m_scene->GrowWork(-m_mesh->vertices, -m_mesh->faceCount);
    delete m_mesh;
  }
  m_mesh = nullptr;
}

void CMeshNode::ShareFrames() {
  // Copies read the one MeshData record their source holds, so they see
  // every key frame as it is added.
}

// Adds a zeroed frame, makes it the edit frame and returns its index, 0 for the first. A copy or a
// failed allocation gives -1 and leaves the mesh unchanged. The pointer array is allocated anew,
// one entry longer, on each call.
int32_t CMeshNode::AddKeyFrame() {
  if (m_source) return -1;
  MeshData& d = *m_mesh;
  auto* frame = (SceneVertex*)m_scene->PoolAlloc(sizeof(SceneVertex) * (size_t)d.vertices);
  auto** frames = (SceneVertex**)m_scene->PoolAlloc(sizeof(SceneVertex*) * ((size_t)d.frameCount + 1));
  if (!frame || !frames) return -1;
  memset(frame, 0, sizeof(SceneVertex) * (size_t)d.vertices);
  if (d.frameCount) memcpy(frames, d.frames, sizeof(SceneVertex*) * (size_t)d.frameCount);
  frames[d.frameCount] = frame;
  d.frames = frames;
  m_editFrame = d.frameCount++;
  ShareFrames();
  return m_editFrame;
}

void CMeshNode::SetEditFrame(int32_t n) {
  // The number is stored unchecked; SetVertex and SetNormal test it when they use it.
  if (!m_source) m_editFrame = n;
}

void CMeshNode::SetVertex(int32_t i, float x, float y, float z, float u, float v) {
  if (m_source || m_editFrame < 0 || m_editFrame >= m_mesh->frameCount || i < 0 ||
      i >= m_mesh->vertices)
    return;
  SceneVertex& s = m_mesh->frames[m_editFrame][i];
  s.x = x, s.y = y, s.z = z, s.u = u, s.v = v;
  int16_t n[3];
  // The position also serves as a default normal, pointing away from the origin: (3, 0, 4) stores
  // (9830, 0, 13107). SetNormal must therefore come after SetVertex, or its value is overwritten.
  store_normal(x, y, z, n);
  s.nx = n[0], s.ny = n[1], s.nz = n[2];
}

void CMeshNode::SetNormal(int32_t i, float nx, float ny, float nz) {
  if (m_source || m_editFrame < 0 || m_editFrame >= m_mesh->frameCount || i < 0 ||
      i >= m_mesh->vertices)
    return;
  SceneVertex& s = m_mesh->frames[m_editFrame][i];
  int16_t n[3];
  store_normal(nx, ny, nz, n);
  s.nx = n[0], s.ny = n[1], s.nz = n[2];
}

void CMeshNode::SetFace(int32_t i, int32_t a, int32_t b, int32_t c, int32_t material) {
  if (m_source || i < 0 || i >= m_mesh->faceCount) return;
  // Vertex indices are not checked here; Prepare and DrawImmediate keep faces with indices out of
  // range from being drawn.
  m_mesh->faces[i] = {a, b, c, material};
}

int32_t CMeshNode::GetFrameCount() const { return m_mesh->frameCount; }

CMeshNode::Pose CMeshNode::CurrentPose() const {
  Pose p;
  const MeshData& d = *m_mesh;
  if (d.frameCount < 1) return p;
  // A key naming a frame that does not exist falls back to frame 0.
  auto frame = [&](int32_t k) { return d.frames[k >= 0 && k < d.frameCount ? k : 0]; };
  p.a = p.b = frame(0);
  const CAction* act = CurrentAction();
  if (!act || act->m_keyCount < 1) return p;
  const int32_t t = act->m_time;
  const CAction::Key* keys = act->m_keys;
  int before = 0, after = -1;
  // Finds the last key before t and the first at or after it, which requires keys in ascending
  // time. With keys at 0, 100 and 200, t = 150 lies between the second and third with a factor of
  // 0.5, and t = 100 uses the second alone.
  for (int k = 0; k < act->m_keyCount; ++k) {
    if (keys[k].time < t) {
      before = k;
    } else {
      after = k;
      break;
    }
  }
  // Past the last key, its pose is held.
  if (after < 0) before = after = act->m_keyCount - 1;
  if (keys[before].time == t)
    after = before;
  else if (keys[after].time == t)
    before = after;
  p.a = frame(keys[before].frame);
  p.b = frame(keys[after].frame);
  // Two different keys here always lie strictly on either side of t, so the divisor below is
  // positive.
  if (before != after) {
    // Key times from a file may lie further apart than an int holds.
    p.s = (float)((int64_t)t - keys[before].time) / (float)((int64_t)keys[after].time - keys[before].time);
    p.blend = true;
  } else {
    p.b = p.a;
  }
  return p;
}

// Blends position and normal only; the texture coordinates stay those of the first pose frame, and
// Prepare interpolates them itself. The blended normal is brought back to unit length, and two
// opposite normals that cancel out give 0.
void CMeshNode::PoseVertex(const Pose& pose, int32_t i, SceneVertex* out) {
  const SceneVertex& A = pose.a[i];
  *out = A;
  if (!pose.blend) return;
  const SceneVertex& B = pose.b[i];
  const float s = pose.s;
  out->x = A.x + (B.x - A.x) * s;
  out->y = A.y + (B.y - A.y) * s;
  out->z = A.z + (B.z - A.z) * s;
  int16_t n[3];
  store_normal(A.nx + (B.nx - A.nx) * s, A.ny + (B.ny - A.ny) * s, A.nz + (B.nz - A.nz) * s, n);
  out->nx = n[0], out->ny = n[1], out->nz = n[2];
}

// Measures the current pose in the mesh's own space, without m_local or any parent transform. A
// mesh without frames or vertices gives a box of zeros.
void CMeshNode::GetBounds(float* min, float* max) const {
  const Pose pose = CurrentPose();
  if (!pose.a || m_mesh->vertices < 1) {
    for (int k = 0; k < 3; ++k) min[k] = max[k] = 0;
    return;
  }
  for (int32_t i = 0; i < m_mesh->vertices; ++i) {
    SceneVertex v;
    PoseVertex(pose, i, &v);
    const float p[3] = {v.x, v.y, v.z};
    for (int k = 0; k < 3; ++k) {
      if (i == 0 || p[k] < min[k]) min[k] = p[k];
      if (i == 0 || p[k] > max[k]) max[k] = p[k];
    }
  }
}

void CMeshNode::GetPoseVertex(int32_t i, SceneVertex* out) const {
  const Pose pose = CurrentPose();
  if (!pose.a || i < 0 || i >= m_mesh->vertices) {
    *out = SceneVertex{};
    return;
  }
  PoseVertex(pose, i, out);
}

void CMeshNode::Prepare(CMatrix& world) {
  // Returning before PrepareChildren hides the whole subtree as well.
  if (m_hidden) return;
  world.Push();
  world.Multiply(m_local);
  CScene& sc = *m_scene;
  const MeshData& d = *m_mesh;
  const Pose pose = CurrentPose();
  // Geometry that would not fit the work arrays (only from a node the scene
  // did not count) is left out rather than written past them.
  if (pose.a && sc.m_vertexUsed + d.vertices <= sc.m_vertexCapacity &&
      sc.m_faceUsed + d.faceCount <= sc.m_faceCapacity) {
    // The scene's view is temporarily combined with the world matrix so that one transform takes
    // vertices straight to view space. It must be restored afterwards, or the children and later
    // nodes would start from this mesh's transform.
    const CMatrix savedView = sc.m_view;
    sc.m_view.Multiply(world);
    const float* m = sc.m_view.m;
    const bool wave = (m_flags & NODE_FLAG_WAVE) != 0;
    const double k = wave ? (double)os_tick_count() : 0.0;
    SceneVertex* out = sc.m_vertices + sc.m_vertexUsed;
    for (int32_t i = 0; i < d.vertices; ++i) {
      SceneVertex v;
      PoseVertex(pose, i, &v);
      const float p[3] = {v.x, v.y, v.z};
      SceneVertex& w = out[i];
      // Writes three floats starting at x, so x, y and z must stay adjacent in SceneVertex.
      sc.m_view.TransformPoint(p, &w.x);
      const float nx = v.nx, ny = v.ny, nz = v.nz;
      // Normals take only the linear part, without the translation, and are not normalized again,
      // so a scaled matrix changes their length.
      w.nx = to_normal(m[0] * nx + m[1] * ny + m[2] * nz);
      w.ny = to_normal(m[4] * nx + m[5] * ny + m[6] * nz);
      w.nz = to_normal(m[8] * nx + m[9] * ny + m[10] * nz);
      if (wave) {
        // The offset swings by up to 0.1 and repeats each time the tick count plus the view-space
        // coordinate grows by about 3600, so the ripple runs across the mesh. It starts from the
        // first pose frame's coordinates without blending.
        w.u = (float)(pose.a[i].u + 0.1 * std::sin((k + w.x) * 0.0017453277777777778));
        w.v = (float)(pose.a[i].v + 0.1 * std::cos((k + w.z) * 0.0017453277777777778));
      } else if (pose.blend) {
        w.u = pose.a[i].u + (pose.b[i].u - pose.a[i].u) * pose.s;
        w.v = pose.a[i].v + (pose.b[i].v - pose.a[i].v) * pose.s;
      } else {
        w.u = v.u, w.v = v.v;
      }
      w.alpha = 255;
      w.red = w.green = w.blue = 0;
    }
    // Mesh indices become work-array indices by adding the vertices already stored: after 100
    // vertices, face (0, 1, 2) becomes (100, 101, 102).
    const int32_t base = sc.m_vertexUsed;
    for (int32_t f = 0; f < d.faceCount; ++f) {
      const SceneFace& src = d.faces[f];
      const int32_t index = sc.m_faceUsed + f;
      SceneFace& face = sc.m_faces[index];
      face = {src.a + base, src.b + base, src.c + base, src.material};
      float depth = 0;
      if (src.a >= 0 && src.b >= 0 && src.c >= 0 && src.a < d.vertices && src.b < d.vertices &&
          src.c < d.vertices)
        depth = std::max({out[src.a].z, out[src.b].z, out[src.c].z});
      else
        face.a = face.b = face.c = sc.m_vertexCapacity;  // out of range: the draw skips it
      sc.AddDrawRecord(index, depth, m_red, m_green, m_blue, m_alpha, m_enable, m_disable);
    }
    // The counters move only now, because out, base and index were all derived from their old
    // values.
    sc.m_vertexUsed += d.vertices;
    sc.m_faceUsed += d.faceCount;
    sc.m_view = savedView;
  }
  PrepareChildren(world);
  world.Pop();
}

void CMeshNode::DrawImmediate(CMatrix& world) {
  if (m_hidden) return;
  CScene& sc = *m_scene;
  if (CRenderer* r = sc.Renderer()) {
    r->Enable(m_enable);
    r->Disable(m_disable);
  }
  world.Push();
  world.Multiply(m_local);
  const Pose pose = CurrentPose();
  const MeshData& d = *m_mesh;
  if (pose.a && d.vertices > 0) {
    // Vertices are posed once and then shared by the faces. The array is freed before the children
    // are drawn, so nested meshes do not hold theirs at the same time.
    auto* posed = new SceneVertex[(size_t)d.vertices];
    const float* m = world.m;
    for (int32_t i = 0; i < d.vertices; ++i) {
      SceneVertex v;
      PoseVertex(pose, i, &v);
      const float p[3] = {v.x, v.y, v.z};
      SceneVertex& w = posed[i];
      w = v;
      world.TransformPoint(p, &w.x);
      const float nx = v.nx, ny = v.ny, nz = v.nz;
      w.nx = to_normal(m[0] * nx + m[1] * ny + m[2] * nz);
      w.ny = to_normal(m[4] * nx + m[5] * ny + m[6] * nz);
      w.nz = to_normal(m[8] * nx + m[9] * ny + m[10] * nz);
      w.alpha = 255;
      w.red = w.green = w.blue = 0;
    }
    // Lighting needs the world-space positions and normals, and runs before the triangles because
    // the colours above are only black placeholders.
    sc.LightImmediate(posed, d.vertices, sc.m_view);
    for (int32_t f = 0; f < d.faceCount; ++f) {
      const SceneFace& face = d.faces[f];
      if (face.a < 0 || face.b < 0 || face.c < 0 || face.a >= d.vertices ||
          face.b >= d.vertices || face.c >= d.vertices)
        continue;
      sc.DrawTriangle(posed[face.a], posed[face.b], posed[face.c], face.material, m_red, m_green,
                      m_blue, m_alpha);
    }
    delete[] posed;
  }
  DrawChildrenImmediate(world);
  world.Pop();
}
