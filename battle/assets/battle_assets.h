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
  static constexpr int32_t kTexturePixels = kPixelBufferSize / 4;
  // Pictures have buffers of their own, made to the header's size: a
  // header of more pixels than the screen has is refused.
  static constexpr int32_t kPictureMaxPixels = 640 * 480;
  // The largest model file.
  static constexpr int32_t kModelBufferSize = 3022321;
  // What one model file may hold. A name goes into a 128-byte path after
  // "Texture\". The frame and action limits keep a file of empty frames or
  // empty actions from growing the mesh's tables (which grow one entry at a
  // time) without end; no real model comes near them.
  static constexpr int32_t kModelMaxMaterials = 32;
  static constexpr int32_t kModelMaxNameLength = 119;
  static constexpr int32_t kModelMaxActionName = 255;
  static constexpr int32_t kModelMaxFrames = 4096;
  static constexpr int32_t kModelMaxActions = 4096;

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
  struct ModelFile;
  struct MaterialPlan;
  // The records of width x height pixels in the pixel buffer become a new
  // texture; its handle, or -1 when none could be had.
  int32_t UploadTexture(int32_t width, int32_t height, uint32_t format);
  // A picture file converted into a memory surface (null when the file is
  // missing or refused, with the warning); its size and its first record
  // (the colour key of key flag 1) come back too.
  CSurfaceRef* ReadPicture(const char* file, int32_t* width, int32_t* height, uint32_t* first);
  // The whole model file read (in pieces when it is large) and checked; false
  // when it is missing or breaks the format's limits.
  bool ReadModel(const char* path, ModelFile* model, std::vector<uint8_t>* own);
  // The five building readers share this; null (with the warning) on a bad file.
  CMeshNode* BuildModel(const char* path, CScene* scene, CSceneNode* parent,
                        const MaterialPlan& plan);
  void TextureMaterial(const ModelFile& model, int32_t i, int32_t material, bool second,
                       int32_t texture);

  CRenderer* m_renderer = nullptr;
  CSceneManager* m_sceneManager = nullptr;
  std::vector<uint8_t> m_fileBuffer;
  std::vector<uint8_t> m_pixelBuffer;
  std::vector<uint8_t> m_modelBuffer;
  // Set while a model file is being read: a model loaded from inside the
  // piece step reads into a buffer of its own, whole.
  int32_t m_modelReads = 0;
};
