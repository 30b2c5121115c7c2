// The nodes of a scene: the plain node (transform, colour factors, alpha,
// render-state bits, hidden byte, named actions), meshes animated by whole
// key frames, planar shadows of a mesh, and particle nodes of point sprites.
#pragma once

#include <cstdint>

#include "gfx3d/gfx_base.h"
#include "gfx3d/matrix.h"
#include "gfx3d/scene.h"

enum : uint32_t { NODE_PLAIN = 0, NODE_MESH = 1, NODE_SHADOW = 2, NODE_PARTICLES = 3 };
// Node flag: the wave texture animation of meshes.
constexpr uint32_t NODE_FLAG_WAVE = 0x40000000u;
constexpr int kActionNameMax = 255;

// A run of key frames with times.
class CAction {
 public:
  CAction(const char* name, int32_t keys, bool loop);
  ~CAction();
  CAction(const CAction&) = delete;
  CAction& operator=(const CAction&) = delete;

  void Restart(int32_t t);
  void Advance(int32_t step);
  bool IsFinished() const;

  struct Key {
    int32_t frame;
    int32_t time;
  };
  char* m_name = nullptr;  // upper case
  Key* m_keys = nullptr;
  int32_t m_keyCount = 0;
  int32_t m_time = 0;
  bool m_loop = false;
};

// The actions a node and its shared copies play from.
struct ActionList {
  CAction** items = nullptr;
  int32_t count = 0;
};

class CSceneNode : public CStatusBase {
 public:
  CSceneNode(CScene* scene, uint32_t kind = NODE_PLAIN);
  virtual void Prepare(CMatrix& world);
  virtual void DrawImmediate(CMatrix& world);
  virtual ~CSceneNode();
  CSceneNode(const CSceneNode&) = delete;
  CSceneNode& operator=(const CSceneNode&) = delete;

  static void Release(CSceneNode* node);
  void AddChild(CSceneNode* node);

  void SetEnableStates(uint32_t bits);
  void SetDisableStates(uint32_t bits);
  void SetAlpha(float a);
  void ScaleAlpha(float f);
  void SetAllFactors(float v);
  void SetFactors(float r, float g, float b);
  void ScaleAllFactors(float f);
  void ScaleFactors(float r, float g, float b);
  void SetFlags(uint32_t bits);
  void ClearFlags(uint32_t bits);
  void SetActionIndex(int32_t n);
  void SetActionByName(const char* name);
  void RestartAction(int32_t t);
  void UpdateAction(int32_t step);

  CAction* AddAction(const char* name, int32_t keys, bool loop);
  CAction* FindAction(const char* name);
  CAction* CurrentAction() const;
  int32_t ActionCount() const { return m_actions ? m_actions->count : 0; }
  CAction* ActionAt(int32_t i) const;

  void ResetTransform() { m_local.SetIdentity(); }
  void Translate(float x, float y, float z) { m_local.Translate(x, y, z); }
  void Rotate(float ax, float ay, float az, float angle) { m_local.Rotate(ax, ay, az, angle); }
  void RotateEuler(float rx, float ry, float rz) { m_local.RotateEuler(rx, ry, rz); }
  void Scale(float x, float y, float z) { m_local.Scale(x, y, z); }

  CSceneNode* Parent() const { return m_parent; }
  CSceneNode* FirstChild() const { return m_firstChild; }
  CSceneNode* NextSibling() const { return m_nextSibling; }
  int32_t ChildCount() const { return m_childCount; }
  uint32_t Kind() const { return m_kind; }
  CSceneNode* Source() const { return m_source; }

  CScene* m_scene = nullptr;
  float m_alpha = 1;
  float m_red = 1, m_green = 1, m_blue = 1;
  CMatrix m_local;
  uint32_t m_enable = 0, m_disable = 0;
  uint32_t m_flags = 0;
  bool m_hidden = false;
  int32_t m_currentAction = -1;

 protected:
  void PrepareChildren(CMatrix& world);
  void DrawChildrenImmediate(CMatrix& world);
  // Called by the destructor of a node that leaves no copy behind: frees the
  // actions only it held.
  void FreeOwned();

  CSceneNode* m_source = nullptr;    // the node this one is a shared copy of
  CSceneNode* m_nextCopy = nullptr;  // the source's chain of copies
  CSceneNode* m_parent = nullptr;
  CSceneNode* m_nextSibling = nullptr;
  CSceneNode* m_firstChild = nullptr;
  int32_t m_childCount = 0;
  uint32_t m_kind = NODE_PLAIN;
  ActionList* m_actions = nullptr;

  friend class CScene;
  friend class CMeshNode;
};

// Geometry a mesh and its shared copies draw from.
struct MeshData {
  SceneVertex** frames = nullptr;
  int32_t frameCount = 0;
  SceneFace* faces = nullptr;
  int32_t vertices = 0, faceCount = 0;
};

class CMeshNode : public CSceneNode {
 public:
  CMeshNode(CScene* scene, int32_t vertices, int32_t faces);
  // A shared copy of the source mesh.
  CMeshNode(CScene* scene, CMeshNode* source);
  ~CMeshNode() override;

  void Prepare(CMatrix& world) override;
  void DrawImmediate(CMatrix& world) override;
  virtual void ShareFrames();
  virtual int32_t AddKeyFrame();
  virtual void SetEditFrame(int32_t n);
  virtual void SetVertex(int32_t i, float x, float y, float z, float u, float v);
  virtual void SetNormal(int32_t i, float nx, float ny, float nz);
  virtual void SetFace(int32_t i, int32_t a, int32_t b, int32_t c, int32_t material);
  virtual int32_t GetFrameCount() const;
  virtual void GetBounds(float* min, float* max) const;
  void GetPoseVertex(int32_t i, SceneVertex* out) const;

  int32_t VertexCount() const { return m_mesh->vertices; }
  int32_t FaceCount() const { return m_mesh->faceCount; }
  const SceneFace* Faces() const { return m_mesh->faces; }
  int32_t EditFrame() const { return m_editFrame; }
  bool IsCopy() const { return m_source != nullptr; }

  // The current pose: the two key frames and the blend between them (the
  // same frame and 0 when not blending; null frames when there are none).
  struct Pose {
    const SceneVertex* a = nullptr;
    const SceneVertex* b = nullptr;
    float s = 0;
    bool blend = false;
  };
  Pose CurrentPose() const;
  // Vertex i of a pose: position (and normal, renormalised) blended, u and v
  // of the earlier key.
  static void PoseVertex(const Pose& pose, int32_t i, SceneVertex* out);

 private:
  MeshData* m_mesh = nullptr;
  int32_t m_editFrame = 0;
};

class CShadowNode : public CSceneNode {
 public:
  CShadowNode(CScene* scene, CMeshNode* mesh, const float* planePoint, const float* planeNormal);
  void Prepare(CMatrix& world) override;
  void DrawImmediate(CMatrix&) override {}
  void SetLight(CLight* light) { m_light = light; }

  CMeshNode* m_mesh = nullptr;
  CLight* m_light = nullptr;
  float m_point[3] = {0, 0, 0};
  float m_normal[3] = {0, 1, 0};
};

struct ParticleSlot;
// Events: 0 just created, 1 being freed, 2 once per update (false frees it).
using ParticleCallback = uint8_t (*)(ParticleSlot* slot, int32_t event);
enum : int32_t { PARTICLE_CREATED = 0, PARTICLE_FREED = 1, PARTICLE_UPDATE = 2 };

struct ParticleSlot {
  float x, y, z;
  float vx, vy, vz;
  float size;
  float alpha;
  int32_t material;
  int32_t frames;
  uint32_t user[5];
  ParticleCallback callback;
};

class CParticleNode : public CSceneNode {
 public:
  CParticleNode(CScene* scene, int32_t n);
  void Prepare(CMatrix& world) override;

  int32_t AddParticle(ParticleCallback callback);
  ParticleSlot* GetParticle(int32_t i);
  void FreeParticle(int32_t i);
  void UpdateParticles();
  int32_t SlotCount() const { return m_count; }

 private:
  ParticleSlot* m_slots = nullptr;
  int32_t m_count = 0;
};
