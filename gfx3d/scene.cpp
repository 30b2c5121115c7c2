/*
 * Owns a world's nodes, lights, pool memory and per-frame work arrays, and runs the frame. Adding
 * geometry raises the sizes the work arrays must have, so that a later Render finds room for it.
 * Render empties the buckets, lets the node tree fill vertices, faces and draw records, lights the
 * vertices and then draws the buckets. RenderImmediate skips the buckets and has the nodes draw
 * themselves during the tree walk.
 */
#include "gfx3d/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx3d/renderer.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"

namespace {
constexpr size_t kFirstBlock = 20971520;  // 20 MB
constexpr size_t kLaterBlock = 10485760;  // 10 MB
constexpr int32_t kWorkStart = 16384;
constexpr int32_t kRecordGrowth = 4096;

// The bytes are left uninitialised, so users of the pool must fill what they get.
ScenePoolBlock* new_block(size_t bytes) {
  return new ScenePoolBlock{nullptr, new uint8_t[bytes], bytes, 0};
}
}  // namespace

CScene::CScene(CSceneManager* manager) : m_manager(manager) {
  m_renderer = manager ? manager->Renderer() : nullptr;
  m_display = m_renderer ? m_renderer->Display() : nullptr;
  m_firstBlock = m_block = new_block(kFirstBlock);
  m_root = new CSceneNode(this);
  m_root->m_enable = 32;
  // Work arrays start zeroed: shadow and sprite vertices leave their normals
  // and colours as they were, and lighting reads them.
  m_vertices = new SceneVertex[kWorkStart]();
  m_faces = new SceneFace[kWorkStart]();
  m_vertexCapacity = m_faceCapacity = kWorkStart;
  m_opaque = new int32_t[kDepthBuckets];
  m_transparent = new int32_t[kDepthBuckets];
  // -1 marks an empty bucket and also ends a chain, which is where the walk in DrawBuckets stops.
  std::fill(m_opaque, m_opaque + kDepthBuckets, -1);
  std::fill(m_transparent, m_transparent + kDepthBuckets, -1);
  m_records = new DrawRecord[kWorkStart];
  m_recordCapacity = kWorkStart;
  const CDisplayDevice* dev = nullptr;
  if (m_display && m_display->IsOk()) dev = m_display->Device();
  // A renderer may have been built over a given library without a usable display, so the library's
  // device is the second choice. With neither, the default edges 639 and 479 stay.
  if (!dev && m_renderer && m_renderer->Library()) dev = m_renderer->Library()->Device();
  if (dev) {
    // The edges are inclusive: a width of 800 gives a right edge of 799, and Project adds the 1
    // back.
    m_right = dev->Width() - 1;
    m_bottom = dev->Height() - 1;
  }
}

CScene::~CScene() {
  delete[] m_records;
  delete[] m_transparent;
  delete[] m_opaque;
  delete[] m_faces;
  delete[] m_vertices;
  m_records = nullptr;
  m_vertices = nullptr;
  m_faces = nullptr;
  // The tree goes before the pool blocks, because node data lives in the pool and a node may still
  // reach it while being destroyed.
  delete m_root;
  for (CLight*& l : m_lights) {
    delete l;
    l = nullptr;
  }
  while (m_firstBlock) {
    ScenePoolBlock* next = m_firstBlock->next;
    delete[] m_firstBlock->data;
    delete m_firstBlock;
    m_firstBlock = next;
  }
}

// Bump allocation: a piece is cut from the current block and is given back only by ResetPool or
// the destructor. A request of 20 bytes takes 32.
void* CScene::PoolAlloc(size_t n) {
  if (!m_ok) return nullptr;
  // Keep every piece 16-byte aligned.
  n = (n + 15) & ~(size_t)15;
  ScenePoolBlock* b = m_block;
  if (b->capacity - b->used < n) {
    ScenePoolBlock* prev = b;
    // Blocks after the current one have been unused since the last reset, so comparing capacity is
    // enough. Space left in a block that is passed over stays idle until ResetPool.
    for (b = b->next; b && b->capacity < n; b = b->next) prev = b;
    if (!b) {
      while (prev->next) prev = prev->next;
      // An oversized request gets a block of its own size: 12 MB makes a 12 MB block, 1 MB a 10 MB
      // one.
      b = new_block(std::max(kLaterBlock, n));
      prev->next = b;
    }
    m_block = b;
  }
  void* p = b->data + b->used;
  b->used += n;
  return p;
}

// Keeps the blocks for reuse but makes earlier pieces available again, so no pointer from
// PoolAlloc may be used after this. No destructors run.
void CScene::ResetPool() {
  if (!m_ok) return;
  for (ScenePoolBlock* b = m_firstBlock; b; b = b->next) b->used = 0;
  m_block = m_firstBlock;
}

// Growing discards the old contents, so this must not run between the prepare pass and the drawing
// that reads the arrays. With 16000 vertices needed, adding 500 exceeds 16384 and reallocates to
// exactly 16500. Negative counts lower the need but never the capacity.
void CScene::GrowWork(int32_t vertices, int32_t faces) {
  m_vertexNeeded += vertices;
  m_faceNeeded += faces;
  if (m_vertexNeeded > m_vertexCapacity) {
    delete[] m_vertices;
    m_vertices = new SceneVertex[m_vertexNeeded]();
    m_vertexCapacity = m_vertexNeeded;
  }
  if (m_faceNeeded > m_faceCapacity) {
    delete[] m_faces;
    m_faces = new SceneFace[m_faceNeeded]();
    m_faceCapacity = m_faceNeeded;
  }
}

CSceneNode* CScene::CreateNode(CSceneNode* parent) {
  if (!m_ok) return nullptr;
  auto* n = new CSceneNode(this);
  (parent ? parent : m_root)->AddChild(n);
  return n;
}

CMeshNode* CScene::AddMesh(CSceneNode* parent, int32_t vertices, int32_t faces) {
  // Negative counts are refused because GrowWork would take them as a reduction.
  if (!m_ok || vertices < 0 || faces < 0) return nullptr;
  auto* m = new CMeshNode(this, vertices, faces);
  (parent ? parent : m_root)->AddChild(m);
  GrowWork(vertices, faces);
  return m;
}

CShadowNode* CScene::AddShadow(CMeshNode* mesh, const float* point, const float* normal) {
  if (!m_ok || !mesh) return nullptr;
  auto* s = new CShadowNode(this, mesh, point, normal);
  mesh->AddChild(s);
  // The shadow needs room for its own vertices and faces besides those of the mesh, so the mesh's
  // counts are added a second time.
  GrowWork(mesh->VertexCount(), mesh->FaceCount());
  return s;
}

CParticleNode* CScene::AddParticleNode(CSceneNode* parent, int32_t n) {
  if (!m_ok || n < 0) return nullptr;
  auto* p = new CParticleNode(this, n);
  (parent ? parent : m_root)->AddChild(p);
  // A point sprite takes one vertex and one face, so 100 particles reserve 100 of each.
  GrowWork(n, n);
  return p;
}

CMeshNode* CScene::AddMeshInstance(CSceneNode* parent, CMeshNode* mesh) {
  if (!m_ok || !mesh) return nullptr;
  auto* copy = new CMeshNode(this, mesh);
  (parent ? parent : m_root)->AddChild(copy);
  // An instance is counted in full, since it is transformed separately from the mesh it shares.
  GrowWork(mesh->VertexCount(), mesh->FaceCount());
  return copy;
}

// Takes the first free slot, or returns null when all are taken. The slot matters: LightVertices
// goes through them in order, and a facing light overwrites what earlier slots added.
CLight* CScene::AddLight(uint32_t type, uint32_t color, float range) {
  if (!m_ok) return nullptr;
  for (CLight*& slot : m_lights)
    if (!slot) return slot = new CLight(type, color, range);
  return nullptr;
}

// A pointer found in no slot is ignored; a match is deleted, so the caller's pointer is dead
// afterwards.
void CScene::RemoveLight(CLight* light) {
  if (!m_ok || !light) return;
  for (CLight*& slot : m_lights)
    if (slot == light) {
      delete slot;
      slot = nullptr;
      return;
    }
}

// Maps depth 0 to m_far evenly onto the buckets: with m_far 10000, depth 2500 gives 1024. The
// limits are tested before the cast, because converting a float outside the int range is
// undefined.
int32_t CScene::Bucket(float depth) const {
  const float b = depth * 4096.0f / m_far;
  if (!(b >= 0.0f)) return 0;  // negative, or not a number
  if (b >= 4096.0f) return kDepthBuckets - 1;
  return (int32_t)b;
}

// The face must already be stored in m_faces, since its material helps to choose the list.
void CScene::AddDrawRecord(int32_t face, float depth, float red, float green, float blue,
                           float alpha, uint32_t enable, uint32_t disable) {
  if (m_recordCount == m_recordCapacity) {
    auto* grown = new DrawRecord[m_recordCapacity + kRecordGrowth];
    // Records link by index, not by pointer, so the chains survive the move to a larger array.
    std::copy(m_records, m_records + m_recordCount, grown);
    delete[] m_records;
    m_records = grown;
    m_recordCapacity += kRecordGrowth;
  }
  const int32_t bucket = Bucket(depth);
  const int32_t index = m_recordCount++;
  DrawRecord& r = m_records[index];
  r = {-1, face, red, green, blue, alpha, enable, disable};
  const CMaterial* mat = m_manager ? m_manager->GetMaterial(m_faces[face].material) : nullptr;
  // An alpha of 0.5 or of 2.0 both go to the transparent list; a missing material does not by
  // itself.
  const bool opaque = (!mat || !(mat->m_flags & (MATERIAL_BLENDED | MATERIAL_ADDITIVE))) &&
                      alpha >= 1.0f && alpha < 2.0f && !(enable & 64);
  int32_t* heads = opaque ? m_opaque : m_transparent;
  // Pushing at the head means that within one bucket the record filed last is drawn first.
  r.next = heads[bucket];
  heads[bucket] = index;
}

// Does not call BeginScene or EndScene, unlike RenderImmediate.
void CScene::Render(const CProjection* projection) {
  if (!m_ok || !projection) return;
  m_recordCount = 0;
  std::fill(m_opaque, m_opaque + kDepthBuckets, -1);
  std::fill(m_transparent, m_transparent + kDepthBuckets, -1);
  m_vertexUsed = m_faceUsed = 0;
  m_view = projection->m_view;
  m_horizontal = projection->m_horizontal;
  m_vertical = projection->m_vertical;
  // Must be set before Prepare, because Bucket divides by it while records are filed.
  m_far = projection->m_far;
  CMatrix world;
  m_root->Prepare(world);
  LightVertices(m_view);
  DrawBuckets();
}

void CScene::RenderImmediate(const CProjection* projection) {
  if (!m_ok || !projection || !m_renderer) return;
  m_renderer->BeginScene();
  m_view = projection->m_view;
  m_horizontal = projection->m_horizontal;
  m_vertical = projection->m_vertical;
  m_far = projection->m_far;
  // The walk starts from the view matrix here, whereas Render starts from a default matrix and
  // keeps the view in m_view.
  CMatrix world = m_view;
  m_root->DrawImmediate(world);
  m_renderer->EndScene();
}
