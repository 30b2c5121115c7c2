// Model files: one mesh with its materials (naming texture files), its
// triangles, whole-mesh key frames and named actions over those frames.
//
// Layout (little-endian, no gaps): 2 bytes the reader passes over; the
// material, vertex, face, key-frame and action counts (32-bit each); the
// material records (9 colour bytes, the double-sided byte, then the texture
// and transparency names, each a length byte and that many bytes); 16-byte
// faces (a, b, c, material number); per key frame, 36-byte vertices (x, y,
// z, u, v, a float nobody reads, nx, ny, nz); the actions (a 16-bit name
// length and the name, the loop byte, a 32-bit key count and 8-byte keys:
// frame index, time).
//
// The file is checked whole before anything is made, so a bad file leaves
// neither a half-built mesh nor stray materials behind.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "battle/assets/asset_files.h"
#include "battle/assets/battle_assets.h"
#include "engine/files/pak.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"

using namespace battle_assets;

namespace {
constexpr int32_t kHeaderSize = 22;
constexpr int32_t kFaceSize = 16;
constexpr int32_t kVertexSize = 36;
constexpr int32_t kKeySize = 8;
constexpr int32_t kPathSize = 128;
// Modes the materials' textures are loaded with.
constexpr uint32_t kPlainMode = 1, kAlphaMode = 5, kSphereMode = 3;
// The colours of every material unless the caller gives its own.
constexpr uint32_t kDark = 0x3F3F3F3F, kLight = 0xFFFFFFFF, kHighlight = 0xFFFFFFFF;
constexpr float kFraction = 0.3f, kOpacity = 1.0f;

uint32_t u32_at(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
float f32_at(const uint8_t* p) {
  float v;
  memcpy(&v, p, 4);
  return v;
}

// Steps through the file's bytes; every take is checked against the end.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : m_p(data), m_left(size) {}
  const uint8_t* Take(uint64_t n) {
    if (n > m_left) return nullptr;
    const uint8_t* p = m_p;
    m_p += n;
    m_left -= (size_t)n;
    return p;
  }
  bool U8(uint8_t* v) {
    const uint8_t* p = Take(1);
    return p && (*v = *p, true);
  }
  bool U16(uint16_t* v) {
    const uint8_t* p = Take(2);
    return p && (*v = (uint16_t)(p[0] | p[1] << 8), true);
  }
  bool U32(uint32_t* v) {
    const uint8_t* p = Take(4);
    return p && (*v = u32_at(p), true);
  }

 private:
  const uint8_t* m_p;
  size_t m_left;
};

// A length-prefixed name made into "Texture\<name>"; false when it would
// not fit the path.
bool take_path(Cursor& c, bool* present, char* path) {
  uint8_t length = 0;
  const uint8_t* name = nullptr;
  if (!c.U8(&length) || !(name = c.Take(length))) return false;
  if (length > CBattleAssets::kModelMaxNameLength) return false;
  *present = length > 0;
  char text[CBattleAssets::kModelMaxNameLength + 1];
  memcpy(text, name, length);
  text[length] = 0;
  snprintf(path, kPathSize, "Texture\\%s", text);
  return true;
}
}  // namespace

struct CBattleAssets::ModelFile {
  int32_t materials = 0, vertices = 0, faces = 0, frames = 0, actions = 0;
  struct Material {
    bool doubleSided = false;
    bool hasTexture = false, hasAlpha = false;
    char texture[kPathSize] = {}, alpha[kPathSize] = {};
  };
  Material material[kModelMaxMaterials];
  const uint8_t* faceData = nullptr;
  const uint8_t* frameData = nullptr;
  struct Action {
    char name[kModelMaxActionName + 1] = {};
    bool loop = false;
    int32_t keys = 0;
    const uint8_t* keyData = nullptr;
  };
  std::vector<Action> action;

  bool Parse(const uint8_t* data, int32_t size);
};

// How the materials of one reader are made.
struct CBattleAssets::MaterialPlan {
  uint32_t dark = kDark, light = kLight, highlight = kHighlight;
  // One material, textured and sphere-mapped, for every face.
  bool sphere = false;
  // Materials that get the second texture: all (-2), one, or none (-1).
  int32_t secondOn = -1;
  int32_t texture = -1;
};

bool CBattleAssets::ModelFile::Parse(const uint8_t* data, int32_t size) {
  if (size < kHeaderSize) return false;
  materials = (int32_t)u32_at(data + 2);
  vertices = (int32_t)u32_at(data + 6);
  faces = (int32_t)u32_at(data + 10);
  frames = (int32_t)u32_at(data + 14);
  actions = (int32_t)u32_at(data + 18);
  // Counts that could not fit the largest file are refused at once; the
  // rest are bounded by the bytes each part takes.
  if (materials < 0 || materials > kModelMaxMaterials || vertices < 0 ||
      vertices > kModelBufferSize / kVertexSize || faces < 0 || frames < 0 ||
      frames > kModelMaxFrames || actions < 0 || actions > kModelMaxActions)
    return false;
  Cursor c(data + kHeaderSize, (size_t)size - kHeaderSize);
  for (int32_t i = 0; i < materials; ++i) {
    Material& m = material[i];
    uint8_t doubleSided = 0;
    if (!c.Take(9) || !c.U8(&doubleSided) || !take_path(c, &m.hasTexture, m.texture) ||
        !take_path(c, &m.hasAlpha, m.alpha))
      return false;
    m.doubleSided = doubleSided != 0;
  }
  if (!(faceData = c.Take((uint64_t)kFaceSize * (uint32_t)faces))) return false;
  for (int32_t f = 0; f < faces; ++f) {
    const uint8_t* p = faceData + (size_t)f * kFaceSize;
    for (int k = 0; k < 3; ++k)
      if (u32_at(p + 4 * k) >= (uint32_t)vertices) return false;
    // Without materials every face takes material 0, whatever it names.
    if (materials > 0 && u32_at(p + 12) >= (uint32_t)materials) return false;
  }
  if (!(frameData = c.Take((uint64_t)kVertexSize * (uint32_t)vertices * (uint32_t)frames))) return false;
  action.resize((size_t)actions);
  for (Action& a : action) {
    uint16_t length = 0;
    const uint8_t* name = nullptr;
    uint8_t loop = 0;
    uint32_t keys = 0;
    if (!c.U16(&length) || !(name = c.Take(length)) || length > kModelMaxActionName || !c.U8(&loop) ||
        !c.U32(&keys) || !(a.keyData = c.Take((uint64_t)kKeySize * keys)))
      return false;
    memcpy(a.name, name, length);
    a.name[length] = 0;
    a.loop = loop != 0;
    a.keys = (int32_t)keys;
    for (uint32_t k = 0; k < keys; ++k)
      if (u32_at(a.keyData + (size_t)k * kKeySize) >= (uint32_t)frames) return false;
  }
  return true;
}

bool CBattleAssets::ReadModel(const char* path, ModelFile* model, std::vector<uint8_t>* own) {
  OpenFile f(path);
  if (!f.ok()) return false;
  const int32_t size = file_size(f.handle);
  if (size < kHeaderSize || size > kModelBufferSize) return false;
  const bool nested = m_modelReads > 0;
  if (nested) own->resize((size_t)size);
  uint8_t* buffer = nested ? own->data() : m_modelBuffer.data();
  ++m_modelReads;
  bool ok = true;
  int32_t done = 0;
  // A large file is read in pieces with the battle's due update and frame
  // between them, so that the screen keeps moving.
  if (!nested && m_readPieceSize > 0) {
    while (ok && size - done >= m_readPieceSize) {
      ok = read_exact(f.handle, buffer + done, m_readPieceSize);
      done += m_readPieceSize;
      if (ok && m_pieceStep) m_pieceStep();
    }
  }
  if (ok) ok = read_exact(f.handle, buffer + done, size - done);
  --m_modelReads;
  return ok && model->Parse(buffer, size);
}

namespace {
void add_frames(CMeshNode* mesh, const uint8_t* data, int32_t frames, int32_t vertices) {
  const int32_t used = std::min(vertices, mesh->VertexCount());
  for (int32_t k = 0; k < frames; ++k) {
    const uint8_t* frame = data + (size_t)k * vertices * kVertexSize;
    if (mesh->AddKeyFrame() < 0) continue;
    for (int32_t i = 0; i < used; ++i) {
      const uint8_t* v = frame + (size_t)i * kVertexSize;
      // v runs the other way in the scene's textures.
      mesh->SetVertex(i, f32_at(v), f32_at(v + 4), f32_at(v + 8), f32_at(v + 12), -f32_at(v + 16));
      mesh->SetNormal(i, f32_at(v + 24), f32_at(v + 28), f32_at(v + 32));
    }
  }
}

template <class Actions>
void add_actions(CMeshNode* mesh, const Actions& actions, int32_t base) {
  for (const auto& a : actions) {
    CAction* action = mesh->AddAction(a.name, a.keys, a.loop);
    for (int32_t k = 0; k < a.keys && k < action->m_keyCount; ++k) {
      const uint8_t* key = a.keyData + (size_t)k * kKeySize;
      action->m_keys[k].frame = (int32_t)u32_at(key) + base;
      action->m_keys[k].time = (int32_t)u32_at(key + 4);
    }
  }
}
}  // namespace

void CBattleAssets::TextureMaterial(const ModelFile& model, int32_t i, int32_t material, bool second,
                                    int32_t texture) {
  const ModelFile::Material& m = model.material[i];
  if (!m.hasTexture && !m.hasAlpha) return;
  if (!second) {
    // A transparency image alone becomes a black texture whose opacity
    // follows its darkness.
    if (m.hasTexture && m.hasAlpha)
      LoadMaterialTextureWithAlpha(m.texture, m.alpha, kAlphaMode, material);
    else if (m.hasTexture)
      LoadMaterialTexture(m.texture, kPlainMode, material);
    else
      LoadMaterialTexture(m.alpha, kAlphaMode, material);
    return;
  }
  uint32_t mode;
  int32_t handle;
  if (m.hasTexture && m.hasAlpha) {
    mode = kAlphaMode;
    handle = LoadTextureWithAlpha(m.texture, m.alpha, mode);
  } else if (m.hasTexture) {
    mode = kPlainMode;
    handle = LoadTexture(m.texture, mode);
  } else {
    mode = kAlphaMode;
    handle = LoadTexture(m.alpha, mode);
  }
  if (CMaterial* target = m_sceneManager->GetMaterial(material)) target->SetTextures(mode, handle, texture);
}

CMeshNode* CBattleAssets::BuildModel(const char* path, CScene* scene, CSceneNode* parent,
                                     const MaterialPlan& plan) {
  ModelFile model;
  std::vector<uint8_t> own;
  if (!scene || !ReadModel(path, &model, &own)) {
    gfx_print_error(kNoModel, shown(path));
    return nullptr;
  }
  int32_t sceneMaterial[kModelMaxMaterials] = {};
  int32_t sphere = 0;
  if (m_sceneManager) {
    if (plan.sphere) {
      sphere = m_sceneManager->AddMaterial(0, plan.dark, plan.light, plan.highlight, kFraction, kOpacity);
      if (CMaterial* m = m_sceneManager->GetMaterial(sphere)) m->SetTextures(kSphereMode, plan.texture, -1);
    } else {
      for (int32_t i = 0; i < model.materials; ++i) {
        const uint32_t flags = model.material[i].doubleSided ? (uint32_t)MATERIAL_DOUBLE_SIDED : 0u;
        sceneMaterial[i] =
            m_sceneManager->AddMaterial(flags, plan.dark, plan.light, plan.highlight, kFraction, kOpacity);
        const bool second = plan.secondOn == -2 || plan.secondOn == i;
        TextureMaterial(model, i, sceneMaterial[i], second, plan.texture);
      }
    }
  }
  CMeshNode* mesh = scene->AddMesh(parent, model.vertices, model.faces);
  if (!mesh) return nullptr;
  for (int32_t f = 0; f < model.faces; ++f) {
    const uint8_t* p = model.faceData + (size_t)f * kFaceSize;
    const int32_t material =
        plan.sphere ? sphere : model.materials > 0 ? sceneMaterial[u32_at(p + 12)] : 0;
    // The file's triangles wind the other way round.
    mesh->SetFace(f, (int32_t)u32_at(p), (int32_t)u32_at(p + 8), (int32_t)u32_at(p + 4), material);
  }
  add_frames(mesh, model.frameData, model.frames, model.vertices);
  add_actions(mesh, model.action, 0);
  return mesh;
}

CMeshNode* CBattleAssets::LoadModel(const char* path, CScene* scene, CSceneNode* parent) {
  return BuildModel(path, scene, parent, MaterialPlan{});
}

CMeshNode* CBattleAssets::LoadModelWithSecondTexture(const char* path, CScene* scene,
                                                     CSceneNode* parent, int32_t texture) {
  MaterialPlan plan;
  plan.secondOn = -2;
  plan.texture = texture;
  return BuildModel(path, scene, parent, plan);
}

CMeshNode* CBattleAssets::LoadModelWithSecondTextureOn(const char* path, CScene* scene,
                                                       CSceneNode* parent, int32_t material,
                                                       int32_t texture) {
  MaterialPlan plan;
  plan.secondOn = material >= 0 ? material : -1;
  plan.texture = texture;
  return BuildModel(path, scene, parent, plan);
}

CMeshNode* CBattleAssets::LoadModelSphereMapped(const char* path, CScene* scene, CSceneNode* parent,
                                                int32_t texture) {
  MaterialPlan plan;
  plan.sphere = true;
  plan.texture = texture;
  return BuildModel(path, scene, parent, plan);
}

CMeshNode* CBattleAssets::LoadModelColoured(const char* path, CScene* scene, CSceneNode* parent,
                                            uint32_t dark, uint32_t light, uint32_t highlight) {
  MaterialPlan plan;
  plan.dark = dark, plan.light = light, plan.highlight = highlight;
  return BuildModel(path, scene, parent, plan);
}

bool CBattleAssets::LoadModelAnimation(const char* path, CMeshNode* mesh) {
  ModelFile model;
  std::vector<uint8_t> own;
  // The appended actions play the frames appended here.
  const int32_t base = mesh ? mesh->GetFrameCount() : 0;
  if (!mesh || !ReadModel(path, &model, &own) || base + model.frames > kModelMaxFrames) {
    gfx_print_error(kNoModel, shown(path));
    return false;
  }
  add_frames(mesh, model.frameData, model.frames, model.vertices);
  add_actions(mesh, model.action, base);
  return true;
}
