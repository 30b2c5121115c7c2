// The battle itself: one object, made by CreateBattleSystem and reused for
// every fight. It owns the object and overlay tables, the battlefield, the
// camera, the fight's scene, the HUD pieces and the turn ring; Run plays a
// whole fight in its own loop on the main thread.
#pragma once
#include <cstdint>
#include <functional>

#include "battle/assets/battle_assets.h"
#include "battle/core/battle_setup.h"

class CDisplayRef;
class CRenderer;
class CSceneManager;
class CScene;
class CLight;
class CMeshNode;
class CSceneNode;
class CSurfaceRef;
class CCursor;
class CBattleCamera;
class CBattleField;
class CBattleObject;
class CBattleUnit;
class CFightText;
class CFightMenu;
class CShpPicture;
class CBattleMessageBox;
class CStatusPanel;
class CInputListener;

// The fixed layout of a fight.
constexpr int kBattleObjects = 256;
constexpr int kBattleOverlays = 256;
constexpr int kBattleUnitSlots = 16;
constexpr int kTurnRing = 16;
constexpr int kStatusPanels = 3;
constexpr int kLootEntries = 32;
constexpr int kStatusKinds = 11;
constexpr int kStatusTexturesPerKind = 10;

// Status bits of units and party characters alike.
enum : uint32_t {
  STATUS_DEATH = 1u << 0,
  STATUS_SILENCE = 1u << 1,
  STATUS_PARALYSIS = 1u << 2,
  STATUS_BERSERKER = 1u << 3,
  STATUS_CONFUSION = 1u << 4,
  STATUS_STONE = 1u << 5,
  STATUS_POISON = 1u << 6,
  STATUS_SLEEPING = 1u << 7,
  STATUS_AGING = 1u << 8,
  STATUS_BLINDNESS = 1u << 9,
  STATUS_ENAMOR = 1u << 10,
  // Death, stone or sleeping: the unit loses its turn.
  STATUS_LOSES_TURN = 0xA1,
  // Cleared from every party character when a fight ends.
  STATUS_CLEARED_AFTER_FIGHT = 0x28F,
};

// The owner id of every script thread the battle starts; no map sprite has
// it (sprite handles keep their slot, below 2048, in the low 16 bits).
constexpr int32_t kBattleScriptOwner = 0x42415454;

struct LootEntry {
  int32_t item = -1;
  int32_t count = 0;
};

struct GroupRecord;

// Where the fighters of a fight start. A party member stands on row 15 by
// its party slot (0-2). Monster k (0-2) of a group takes one of the group's
// positions whose value is k + 1, drawn with the battle's generator (rows
// Pos1 to Pos3, five columns each; cell (3c + 3, 2 (5 - r))), and (9, 8)
// when the group gives it none. False for a slot or monster out of range.
bool BattlePartyCell(int32_t slot, int32_t* x, int32_t* y);
bool BattleMonsterCell(const GroupRecord& group, int32_t k, int32_t* x, int32_t* y);

// How a fight stands after a pass of its loop.
enum class FightOutcome {
  Going,
  Won,       // no enemy is left, or the boss of a boss fight is gone
  Escaped,   // no party member can fight, but one left the field
  Defeated,  // no party member can fight
};

class CBattle {
 public:
  CBattle();
  ~CBattle();
  CBattle(const CBattle&) = delete;
  CBattle& operator=(const CBattle&) = delete;

  // The loop (battle.cpp).
  bool Run(BattleSetup* setup);
  bool Load(BattleSetup* setup);
  void End();
  void Update();
  void Render();
  void QueueTurn(CBattleUnit* unit);
  void RemoveFromTurnQueue(CBattleUnit* unit);
  CBattleUnit* AddMonster(int32_t type);
  // Counts the fighters in the unit slots (Run's test after every pass).
  FightOutcome Judge();

  // Input and the object factory (battle_input.cpp).
  bool DispatchInput();
  void SetInputListener(CInputListener* listener);
  void AddInputListener(CInputListener* listener);
  CBattleObject* CreateObject(float x, float y, float z);
  CBattleObject* CreateChildObject(CBattleObject* parent);
  void DeleteObject(CBattleObject* object);
  // Takes a listener out of the chain (a party unit deleted mid-fight).
  void RemoveInputListener(CInputListener* listener);

  // Text and the screenshot (hud/battle_hud.cpp).
  void SetTextColor(int32_t r, int32_t g, int32_t b);
  void DrawText(int32_t x, int32_t y, int32_t shadow, const char* text);
  // Formats through the one shared buffer; callers pass only formats of
  // their own (never data), so the conversions match the arguments.
  void DrawTextF(int32_t x, int32_t y, int32_t shadow, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  void TakeScreenshot();

  // Textures, masks, pictures and models (forwarded to m_assets).
  int32_t LoadTexture(const char* file, uint32_t flags) { return m_assets.LoadTexture(file, flags); }
  int32_t LoadTextureWithAlpha(const char* file, const char* alphaFile, uint32_t flags) {
    return m_assets.LoadTextureWithAlpha(file, alphaFile, flags);
  }
  void LoadMaterialTexture(const char* file, uint32_t flags, int32_t material) {
    m_assets.LoadMaterialTexture(file, flags, material);
  }
  void LoadMaterialTextureWithAlpha(const char* file, const char* alphaFile, uint32_t flags,
                                    int32_t material) {
    m_assets.LoadMaterialTextureWithAlpha(file, alphaFile, flags, material);
  }
  bool LoadMask(const char* file, uint8_t* plane, int32_t width, int32_t height) {
    return m_assets.LoadMask(file, plane, width, height);
  }
  CSurfaceRef* LoadPicture(const char* file, int32_t keyFlag) {
    return m_assets.LoadPicture(file, keyFlag);
  }
  CSurfaceRef* LoadPictureKeyed(const char* file, uint8_t r, uint8_t g, uint8_t b) {
    return m_assets.LoadPictureKeyed(file, r, g, b);
  }
  CSurfaceRef* LoadPictureWithAlpha(const char* file, const char* alphaFile) {
    return m_assets.LoadPictureWithAlpha(file, alphaFile);
  }
  CMeshNode* LoadModel(const char* path, CScene* scene, CSceneNode* parent) {
    return m_assets.LoadModel(path, scene, parent);
  }
  CMeshNode* LoadModelWithSecondTexture(const char* path, CScene* scene, CSceneNode* parent,
                                        int32_t texture) {
    return m_assets.LoadModelWithSecondTexture(path, scene, parent, texture);
  }
  CMeshNode* LoadModelWithSecondTextureOn(const char* path, CScene* scene, CSceneNode* parent,
                                          int32_t material, int32_t texture) {
    return m_assets.LoadModelWithSecondTextureOn(path, scene, parent, material, texture);
  }
  CMeshNode* LoadModelSphereMapped(const char* path, CScene* scene, CSceneNode* parent,
                                   int32_t texture) {
    return m_assets.LoadModelSphereMapped(path, scene, parent, texture);
  }
  CMeshNode* LoadModelColoured(const char* path, CScene* scene, CSceneNode* parent, uint32_t dark,
                               uint32_t light, uint32_t highlight) {
    return m_assets.LoadModelColoured(path, scene, parent, dark, light, highlight);
  }
  bool LoadModelAnimation(const char* path, CMeshNode* mesh) {
    return m_assets.LoadModelAnimation(path, mesh);
  }

  // Lookups the classes and commands share.
  CBattleObject* GetObject(int32_t slot) const {
    return slot >= 0 && slot < kBattleObjects ? m_objects[slot] : nullptr;
  }
  // The unit in a unit slot, null for an empty or out-of-range slot.
  CBattleUnit* GetUnit(int32_t unitSlot) const;
  BattleSetup* Setup() const { return m_setup; }
  CBattleHost* Host() const;

  // Borrowed facades.
  CDisplayRef* m_display = nullptr;
  CRenderer* m_renderer = nullptr;
  CSceneManager* m_sceneManager = nullptr;
  // The pointer as of the last dispatch; the battle's mouse buttons and keys
  // (the hand-over's records).
  int32_t m_pointerX = 0, m_pointerY = 0;
  uint8_t* m_mouseButtons = nullptr;
  uint8_t* m_keys = nullptr;
  // The texture, picture and model readers with their work buffers.
  CBattleAssets m_assets;
  BattleSetup* m_setup = nullptr;
  CBattleCamera* m_camera = nullptr;
  CScene* m_scene = nullptr;
  CLight* m_pointLight = nullptr;
  CBattleObject* m_objects[kBattleObjects] = {};
  CFightText* m_overlays[kBattleOverlays] = {};
  CBattleField* m_field = nullptr;
  CBattleUnit* m_activeUnit = nullptr;
  // The ring is empty when the indexes are equal and holds at most 15.
  CBattleUnit* m_turnRing[kTurnRing] = {};
  uint32_t m_ringRead = 0, m_ringWrite = 0;
  CFightMenu* m_menu = nullptr;
  CShpPicture* m_apBar = nullptr;
  CShpPicture* m_apBorder = nullptr;
  CBattleMessageBox* m_messageBox = nullptr;
  CStatusPanel* m_panels[kStatusPanels] = {};
  int32_t* m_statusTextures[kStatusKinds] = {};
  int32_t m_statusTextureCounts[kStatusKinds] = {};
  // Object-table index of each unit slot, -1 empty; the slot is the unit's
  // number on the battlefield.
  int32_t m_unitSlots[kBattleUnitSlots] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                           -1, -1, -1, -1, -1, -1, -1, -1};
  LootEntry m_loot[kLootEntries];
  int32_t m_lootCount = 0;
  int32_t m_expTotal = 0;
  int32_t m_goldTotal = 0;
  float m_lookAt[3] = {0, 100, 0};
  CInputListener* m_listeners = nullptr;
  // Party units that left the field (CPartyUnit::Leave): no longer in the
  // tables, updated or drawn, but still the battle's to delete at End.
  CBattleUnit* m_departed[kBattleUnitSlots] = {};
  uint8_t m_prevKeys[256] = {};
  uint8_t m_prevMouse[3] = {};
  CCursor* m_cursor = nullptr;
  uint8_t m_intro = 0;
  uint8_t m_ending = 0;
  uint8_t m_result = 1;
  uint8_t m_escaped = 0;
  uint8_t m_bossFight = 0;
  uint8_t m_quitRequest = 0;
  uint8_t m_apFrozen = 0;
  uint8_t m_fullClear = 0;
  uint8_t m_allMagic = 0;
  int32_t m_magicEffect = 1;
  int32_t m_shadows = 1;
  uint8_t m_sceneModels = 1;
  uint8_t m_interlace = 0;
  int32_t m_dotMaterials[5] = {};
  uint16_t m_textColor = 0xFFFF;
  char m_textBuffer[1024] = {};
  // Tests: told after each screenshot the dispatch takes.
  std::function<void()> m_onScreenshot;

 private:
  void OfferInput(int32_t event, int32_t key);
  // What the battle still holds of an object about to be deleted: its turn,
  // unit slot, listener and departed entry.
  void ForgetObject(CBattleObject* object);
  // One pass of a loop that only updates and draws (the curtain, the
  // preview and the fade-out): true when an update ran.
  bool StepFrame();
  void DeleteFightObjects();

 public:
  // Waits for the next due update when nothing was due (the results
  // screen's loops wait the same way).
  void Idle();
};

extern CBattle* g_currentBattle;
