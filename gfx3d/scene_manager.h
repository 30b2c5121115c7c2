// The root of the scene layer: the scenes and one table of materials. A
// material turns lit vertex intensities into colours through three 256-entry
// ramps and carries its texture handles and drawing flags. A light is one
// light of a scene.
//
// Colour words: byte 0 unused, byte 1 red, byte 2 green, byte 3 blue (read
// as a little-endian word, 0xBBGGRRxx).
#pragma once

#include <cstdint>

#include "gfx3d/gfx_base.h"

class CRenderer;
class CScene;

// Material flags.
enum : uint32_t {
  MATERIAL_TEXTURED = 0x1,
  MATERIAL_SPHERE_MAP = 0x2,
  MATERIAL_BLENDED = 0x4,
  MATERIAL_ADDITIVE = 0x8,
  MATERIAL_OUTLINE = 0x40000000u,
  MATERIAL_DOUBLE_SIDED = 0x80000000u,
};

inline uint8_t color_red(uint32_t w) { return (uint8_t)(w >> 8); }
inline uint8_t color_green(uint32_t w) { return (uint8_t)(w >> 16); }
inline uint8_t color_blue(uint32_t w) { return (uint8_t)(w >> 24); }

class CMaterial {
 public:
  CMaterial(CRenderer* renderer, uint32_t flags, uint32_t dark, uint32_t light, uint32_t highlight,
            float fraction, float opacity);
  ~CMaterial();
  CMaterial(const CMaterial&) = delete;
  CMaterial& operator=(const CMaterial&) = delete;

  void SetTextures(uint32_t flags, int32_t texture, int32_t second);
  // The same, but the handles stay their supplier's.
  void SetSharedTextures(uint32_t flags, int32_t texture, int32_t second);
  void AddFlags(uint32_t bits) { m_flags |= bits; }

  uint8_t m_red[256], m_green[256], m_blue[256];
  float m_opacity = 1;
  uint32_t m_flags = 0;
  int32_t m_texture = -1;
  int32_t m_texture2 = -1;
  bool m_shared = false;

 private:
  void BuildRamps(uint32_t dark, uint32_t light, uint32_t highlight, float fraction);
  CRenderer* m_renderer = nullptr;
};

enum : uint32_t { LIGHT_AMBIENT = 0, LIGHT_POINT = 1, LIGHT_POINT_RANGE = 3, LIGHT_FACING = 5 };

class CLight : public CStatusBase {
 public:
  CLight(uint32_t type, uint32_t color, float range);
  virtual ~CLight();
  void Move(float dx, float dy, float dz);

  uint32_t m_type = 0;
  float m_position[3] = {0, 0, 0};
  float m_direction[3] = {0, 0, 1};
  uint32_t m_color = 0;
  float m_range = 0;
};

class CSceneManager : public CStatusBase {
 public:
  explicit CSceneManager(CRenderer* renderer);
  ~CSceneManager();
  CSceneManager(const CSceneManager&) = delete;
  CSceneManager& operator=(const CSceneManager&) = delete;

  CScene* CreateScene();
  void DestroyScene(CScene* scene);
  int32_t AddMaterial(uint32_t flags, uint32_t dark, uint32_t light, uint32_t highlight,
                      float fraction, float opacity);
  void FreeMaterial(int32_t n);
  void ClearMaterials();
  CMaterial* GetMaterial(int32_t n) const;

  CRenderer* Renderer() const { return m_renderer; }
  CScene* FirstScene() const { return m_scenes; }
  int32_t MaterialTableSize() const { return m_size; }

 private:
  void DeleteMaterials();

  CRenderer* m_renderer = nullptr;
  CScene* m_scenes = nullptr;
  CMaterial** m_materials = nullptr;
  int32_t m_size = 0;
};
