// The battle's readers of texture, mask, picture and model files, with the
// work buffers they share. The battle object owns one and forwards its
// Load... operations here, so the readers can be used (and tested) over any
// renderer and scene manager.
//
// No header is trusted: every size, count and index is checked against the
// file's length and the buffers' limits before anything is allocated or
// copied, and a file that breaks them is refused with the missing-file
// warning.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

class CRenderer;
class CSceneManager;
class CScene;
class CSceneNode;
class CMeshNode;
class CSurfaceRef;

class CBattleAssets {
 public:
  // A texture's file data and its pixels (at most 65,536 pixels).
  static constexpr int32_t kFileBufferSize = 262188;
  static constexpr int32_t kPixelBufferSize = 262144;
  // The largest model file.
  static constexpr int32_t kModelBufferSize = 3022321;

  CBattleAssets();
  ~CBattleAssets();
  CBattleAssets(const CBattleAssets&) = delete;
  CBattleAssets& operator=(const CBattleAssets&) = delete;

  // The facades the readers create textures, surfaces and materials in.
  void Attach(CRenderer* renderer, CSceneManager* sceneManager) {
    m_renderer = renderer;
    m_sceneManager = sceneManager;
  }

  // Textures: a handle, or -1 (with the warning) when the file cannot be read.
  int32_t LoadTexture(const char* file, uint32_t flags);
  int32_t LoadTextureWithAlpha(const char* file, const char* alphaFile, uint32_t flags);
  void LoadMaterialTexture(const char* file, uint32_t flags, int32_t material);
  void LoadMaterialTextureWithAlpha(const char* file, const char* alphaFile, uint32_t flags,
                                    int32_t material);
  int32_t LoadBmpTexture(const char* file, uint32_t flags);
  int32_t LoadTgaTexture(const char* file, uint32_t flags);
  int32_t LoadBmpTextureWithAlpha(const char* file, const char* alphaFile, uint32_t flags);
  int32_t LoadTgaTextureWithAlpha(const char* file, const char* alphaFile, uint32_t flags);

  // Masks and pictures. LoadMask writes only within the caller's
  // width x height plane.
  bool LoadMask(const char* file, uint8_t* plane, int32_t width, int32_t height);
  CSurfaceRef* LoadPicture(const char* file, int32_t keyFlag);
  CSurfaceRef* LoadPictureKeyed(const char* file, uint8_t r, uint8_t g, uint8_t b);
  CSurfaceRef* LoadPictureWithAlpha(const char* file, const char* alphaFile);

  // Models: the new mesh under parent (the root when null), or null.
  CMeshNode* LoadModel(const char* path, CScene* scene, CSceneNode* parent);
  CMeshNode* LoadModelWithSecondTexture(const char* path, CScene* scene, CSceneNode* parent,
                                        int32_t texture);
  CMeshNode* LoadModelWithSecondTextureOn(const char* path, CScene* scene, CSceneNode* parent,
                                          int32_t material, int32_t texture);
  CMeshNode* LoadModelSphereMapped(const char* path, CScene* scene, CSceneNode* parent,
                                   int32_t texture);
  CMeshNode* LoadModelColoured(const char* path, CScene* scene, CSceneNode* parent, uint32_t dark,
                               uint32_t light, uint32_t highlight);
  bool LoadModelAnimation(const char* path, CMeshNode* mesh);

  // A model file at least this large is read in pieces of this size, with
  // m_pieceStep (the battle's due update and frame) run between them. The
  // battle sets it to 0x7FFFFFFF at every fight's start.
  int32_t m_readPieceSize = 0x7FFFFFFF;
  std::function<void()> m_pieceStep;

 private:
  CRenderer* m_renderer = nullptr;
  CSceneManager* m_sceneManager = nullptr;
  std::vector<uint8_t> m_fileBuffer;
  std::vector<uint8_t> m_pixelBuffer;
  std::vector<uint8_t> m_modelBuffer;
};
