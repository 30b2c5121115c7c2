// One 3D world and its rendering: a tree of nodes under a root, 32 light
// slots, a bump pool for node data and the per-frame work arrays. The nodes'
// prepare pass files every face into 4096 depth buckets; the scene lights the
// transformed vertices, then draws the opaque buckets near to far and the
// transparent ones far to near through the renderer, clipping each face at a
// near and a far plane.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "gfx3d/gfx_base.h"
#include "gfx3d/matrix.h"

class CSceneManager;
class CRenderer;
class CDisplayRef;
class CLight;
class CMaterial;
class CSceneNode;
class CMeshNode;
class CShadowNode;
class CParticleNode;

// A vertex in view space (work array) or model space (key frame).
struct SceneVertex {
  float x, y, z;
  float u, v;
  int16_t nx, ny, nz;  // unit normal x 16384
  uint8_t alpha;
  uint8_t red, green, blue;  // light accumulated this frame
};
static_assert(sizeof(SceneVertex) == 32);

// A triangle (a, b, c, material) or a point sprite (-1, vertex, size as the
// bits of a float, material).
struct SceneFace {
  int32_t a, b, c;
  int32_t material;
  bool IsSprite() const { return a == -1; }
  float SpriteSize() const { return std::bit_cast<float>(c); }
  static SceneFace Sprite(int32_t vertex, float size, int32_t material) {
    return {-1, vertex, std::bit_cast<int32_t>(size), material};
  }
};

struct DrawRecord {
  int32_t next;
  int32_t face;
  float red, green, blue;
  float alpha;
  uint32_t enable, disable;
};

struct ScenePoolBlock {
  ScenePoolBlock* next;
  uint8_t* data;
  size_t capacity;
  size_t used;
};

constexpr int kDepthBuckets = 4096;
constexpr int kLightSlots = 32;
constexpr float kNearPlane = 50.0f;

class CScene : public CStatusBase {
 public:
  explicit CScene(CSceneManager* manager);
  ~CScene();
  CScene(const CScene&) = delete;
  CScene& operator=(const CScene&) = delete;

  void* PoolAlloc(size_t bytes);
  void PoolFree(void*) {}
  void ResetPool();

  CSceneNode* CreateNode(CSceneNode* parent);
  CMeshNode* AddMesh(CSceneNode* parent, int32_t vertices, int32_t faces);
  CShadowNode* AddShadow(CMeshNode* mesh, const float* planePoint, const float* planeNormal);
  CParticleNode* AddParticleNode(CSceneNode* parent, int32_t n);
  CMeshNode* AddMeshInstance(CSceneNode* parent, CMeshNode* mesh);
  CLight* AddLight(uint32_t type, uint32_t color, float range);
  void RemoveLight(CLight* light);

  void Render(const CProjection* projection);
  void RenderImmediate(const CProjection* projection);

  // Used by the nodes while they prepare.
  void AddDrawRecord(int32_t face, float depth, float red, float green, float blue, float alpha,
                     uint32_t enable, uint32_t disable);
  void LightVertices(const CMatrix& view);
  void DrawBuckets();
  // Grows the needed work counts by new geometry (negative counts shrink them).
  void GrowWork(int32_t vertices, int32_t faces);
  // Lights posed vertices with the ambient and point lights only (the
  // immediate path).
  void LightImmediate(SceneVertex* vertices, int32_t n, const CMatrix& view) const;
  // Face drawing steps over three vertices given directly.
  void DrawTriangle(const SceneVertex& a, const SceneVertex& b, const SceneVertex& c,
                    int32_t material, float red, float green, float blue, float alpha);

  CSceneManager* Manager() const { return m_manager; }
  CRenderer* Renderer() const { return m_renderer; }
  CSceneNode* Root() const { return m_root; }
  CLight* Light(int i) const { return m_lights[i]; }
  int32_t Bucket(float depth) const;

  CScene* m_next = nullptr;

  SceneVertex* m_vertices = nullptr;
  SceneFace* m_faces = nullptr;
  int32_t m_vertexUsed = 0, m_vertexNeeded = 0, m_vertexCapacity = 0;
  int32_t m_faceUsed = 0, m_faceNeeded = 0, m_faceCapacity = 0;
  CMatrix m_view;
  int32_t m_left = 0, m_top = 0, m_right = 639, m_bottom = 479;
  float m_horizontal = 1, m_vertical = 1, m_far = 10000;
  int32_t* m_opaque = nullptr;
  int32_t* m_transparent = nullptr;
  DrawRecord* m_records = nullptr;
  int32_t m_recordCount = 0, m_recordCapacity = 0;

 private:
  void DrawFace(const SceneFace& face, const DrawRecord& r);
  void DrawSprite(const SceneFace& face, const DrawRecord& r);
  void Project(float x, float y, float z, float* sx, float* sy) const;

  CSceneManager* m_manager = nullptr;
  CRenderer* m_renderer = nullptr;
  CDisplayRef* m_display = nullptr;
  ScenePoolBlock* m_firstBlock = nullptr;
  ScenePoolBlock* m_block = nullptr;
  CSceneNode* m_root = nullptr;
  CLight* m_lights[kLightSlots] = {};
};
