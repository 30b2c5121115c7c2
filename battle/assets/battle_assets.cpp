#include "battle/assets/battle_assets.h"

CBattleAssets::CBattleAssets() {}
CBattleAssets::~CBattleAssets() {}
int32_t CBattleAssets::LoadTexture(const char*, uint32_t) { return -1; }
int32_t CBattleAssets::LoadTextureWithAlpha(const char*, const char*, uint32_t) { return -1; }
void CBattleAssets::LoadMaterialTexture(const char*, uint32_t, int32_t) {}
void CBattleAssets::LoadMaterialTextureWithAlpha(const char*, const char*, uint32_t, int32_t) {}
int32_t CBattleAssets::LoadBmpTexture(const char*, uint32_t) { return -1; }
int32_t CBattleAssets::LoadTgaTexture(const char*, uint32_t) { return -1; }
int32_t CBattleAssets::LoadBmpTextureWithAlpha(const char*, const char*, uint32_t) { return -1; }
int32_t CBattleAssets::LoadTgaTextureWithAlpha(const char*, const char*, uint32_t) { return -1; }
bool CBattleAssets::LoadMask(const char*, uint8_t*, int32_t, int32_t) { return false; }
CSurfaceRef* CBattleAssets::LoadPicture(const char*, int32_t) { return nullptr; }
CSurfaceRef* CBattleAssets::LoadPictureKeyed(const char*, uint8_t, uint8_t, uint8_t) { return nullptr; }
CSurfaceRef* CBattleAssets::LoadPictureWithAlpha(const char*, const char*) { return nullptr; }
CMeshNode* CBattleAssets::LoadModel(const char*, CScene*, CSceneNode*) { return nullptr; }
CMeshNode* CBattleAssets::LoadModelWithSecondTexture(const char*, CScene*, CSceneNode*, int32_t) {
  return nullptr;
}
CMeshNode* CBattleAssets::LoadModelWithSecondTextureOn(const char*, CScene*, CSceneNode*, int32_t,
                                                       int32_t) {
  return nullptr;
}
CMeshNode* CBattleAssets::LoadModelSphereMapped(const char*, CScene*, CSceneNode*, int32_t) {
  return nullptr;
}
CMeshNode* CBattleAssets::LoadModelColoured(const char*, CScene*, CSceneNode*, uint32_t, uint32_t,
                                            uint32_t) {
  return nullptr;
}
bool CBattleAssets::LoadModelAnimation(const char*, CMeshNode*) { return false; }
