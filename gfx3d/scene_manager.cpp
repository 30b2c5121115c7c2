/*
 * Owns the scenes and the material table, and precomputes for each material the three ramps that
 * turn a 0..255 intensity into a colour channel. Callers know a material by its slot number, which
 * stays the same when the table grows and is handed out again once freed. Scenes hang on a singly
 * linked list, newest first. Creating, freeing and looking up entries does nothing while m_ok is
 * false, and the destructor frees the materials before the scenes.
 */
#include "gfx3d/scene_manager.h"

#include <algorithm>
#include <cmath>

#include "gfx3d/renderer.h"
#include "gfx3d/scene.h"

namespace {
constexpr int32_t kMaterialSlots = 256;
constexpr int32_t kMaterialGrowth = 32;
}  // namespace

CMaterial::CMaterial(CRenderer* renderer, uint32_t flags, uint32_t dark, uint32_t light,
                     uint32_t highlight, float fraction, float opacity)
    : m_flags(flags), m_renderer(renderer) {
  BuildRamps(dark, light, highlight, fraction);
  // The second test also fails for NaN, which therefore ends as 0 like a negative opacity.
  m_opacity = opacity > 1.0f ? 1.0f : (opacity >= 0.0f ? opacity : 0.0f);
}

CMaterial::~CMaterial() {
  if (!m_shared && m_texture != -1 && m_renderer) m_renderer->DeleteTextures(1, &m_texture);
}

void CMaterial::BuildRamps(uint32_t dark, uint32_t light, uint32_t highlight, float f) {
  uint8_t* ramps[3] = {m_red, m_green, m_blue};
  const uint8_t a[3] = {color_red(dark), color_green(dark), color_blue(dark)};
  const uint8_t b[3] = {color_red(light), color_green(light), color_blue(light)};
  const uint8_t c[3] = {color_red(highlight), color_green(highlight), color_blue(highlight)};
  for (int ch = 0; ch < 3; ++ch) {
    // Steps are 16.16 fixed point and truncate toward zero, so a rising ramp can end one short: 0
    // to 100 gives step 25700, and entry 255 is 25700 * 255 >> 16 = 99.
    const int32_t step = (((int32_t)b[ch] - (int32_t)a[ch]) * 65536) / 255;
    int32_t acc = (int32_t)a[ch] * 65536;
    for (int i = 0; i < 256; ++i) {
      ramps[ch][i] = (uint8_t)(acc >> 16);
      acc += step;
    }
  }
  if (f > 1.0f) f = 1.0f;
  if (!(f >= 0.0f)) return;  // below 0, or not a number: no highlight
  const int32_t n = (int32_t)(f * 255.0f);
  if (n == 0) return;
  for (int ch = 0; ch < 3; ++ch) {
    // A highlight darker than the light colour would add the low byte of a
    // negative step; that channel keeps its plain ramp.
    if (c[ch] < b[ch]) continue;
    // The top n + 1 entries gain a rising share of highlight minus light. With fraction 0.25, n is
    // 63 and the climb starts at entry 192.
    const int32_t stepC = (((int32_t)c[ch] - (int32_t)b[ch]) * 65536) / n;
    int32_t acc = 0;
    for (int i = 255 - n; i <= 255; ++i) {
      ramps[ch][i] = (uint8_t)std::min(255, ramps[ch][i] + ((acc >> 16) & 255));
      acc += stepC;
    }
  }
}

void CMaterial::SetTextures(uint32_t flags, int32_t texture, int32_t second) {
  m_flags |= flags;
  m_texture = texture;
  m_texture2 = second;
}

void CMaterial::SetSharedTextures(uint32_t flags, int32_t texture, int32_t second) {
  SetTextures(flags, texture, second);
  m_shared = true;
}

CLight::CLight(uint32_t type, uint32_t color, float range)
    : m_type(type), m_color(color), m_range(range) {}

CLight::~CLight() = default;

void CLight::Move(float dx, float dy, float dz) {
  if (!m_ok) return;
  m_position[0] += dx;
  m_position[1] += dy;
  m_position[2] += dz;
}

CSceneManager::CSceneManager(CRenderer* renderer)
    : m_renderer(renderer), m_materials(new CMaterial*[kMaterialSlots]()), m_size(kMaterialSlots) {}

// Leaves no table behind, so ClearMaterials has to allocate a new one; with m_size 0, GetMaterial
// returns null for any number.
void CSceneManager::DeleteMaterials() {
  for (int32_t i = m_size - 1; i >= 0; --i) delete m_materials[i];
  delete[] m_materials;
  m_materials = nullptr;
  m_size = 0;
}

CSceneManager::~CSceneManager() {
  DeleteMaterials();
  while (m_scenes) {
    CScene* next = m_scenes->m_next;
    delete m_scenes;
    m_scenes = next;
  }
}

CScene* CSceneManager::CreateScene() {
  if (!m_ok) return nullptr;
  auto* s = new CScene(this);
  s->m_next = m_scenes;
  m_scenes = s;
  return s;
}

void CSceneManager::DestroyScene(CScene* scene) {
  if (!m_ok || !scene) return;
  // Walking the links instead of the scenes lets the head be removed like any other entry. A scene
  // that is not on the list is not deleted.
  for (CScene** link = &m_scenes; *link; link = &(*link)->m_next)
    if (*link == scene) {
      *link = scene->m_next;
      delete scene;
      return;
    }
}

int32_t CSceneManager::AddMaterial(uint32_t flags, uint32_t dark, uint32_t light,
                                   uint32_t highlight, float fraction, float opacity) {
  if (!m_ok) return 0;
  int32_t slot = -1;
  for (int32_t i = 0; i < m_size && slot < 0; ++i)
    if (!m_materials[i]) slot = i;
  if (slot < 0) {
    // A full table of 256 grows to 288 and the new material takes slot 256. Only pointers are
    // copied, so CMaterial addresses held by callers stay valid.
    const int32_t grown = m_size + kMaterialGrowth;
    auto** table = new CMaterial*[grown]();
    std::copy(m_materials, m_materials + m_size, table);
    delete[] m_materials;
    m_materials = table;
    slot = m_size;
    m_size = grown;
  }
  m_materials[slot] = new CMaterial(m_renderer, flags, dark, light, highlight, fraction, opacity);
  return slot;
}

void CSceneManager::FreeMaterial(int32_t n) {
  if (!m_ok || n < 0 || n >= m_size) return;
  delete m_materials[n];
  m_materials[n] = nullptr;
}

void CSceneManager::ClearMaterials() {
  if (!m_ok) return;
  DeleteMaterials();
  m_materials = new CMaterial*[kMaterialSlots]();
  m_size = kMaterialSlots;
}

CMaterial* CSceneManager::GetMaterial(int32_t n) const {
  if (!m_ok || n < 0 || n >= m_size) return nullptr;
  return m_materials[n];
}
