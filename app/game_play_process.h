// The map game: the play clock, input, the debug keys, the menus over the
// map, the dialogue and the shop visit, map clicks for the party leader, the
// map's sprites and scripts, stage changes and the hand-over into battles.
//
// Sources by concern: game_play_update.cpp (Enter, Leave, the update order,
// stage changes, screen effects, the menus), game_play_fight.cpp (the battle
// hand-over and Draw), game_play_services.cpp (what scripts and map objects
// ask of it) and game_play_pending.cpp (the actions deferred to the update's
// safe point).
#pragma once
#include <cstdint>
#include <functional>

#include "game/process.h"
#include "ui/dialogue_window.h"
#include "ui/main_menu.h"

class CShopVisit;
struct ShapeRecord;
struct InputRecord;

// Stage-change states (bits of one word).
enum : int32_t {
  STAGE_CHANGE_NONE = 0,
  STAGE_CHANGE_DUE = 2,
  STAGE_CHANGE_ARRIVAL = 4,
  STAGE_CHANGE_FADING = 0x40000000,
  STAGE_CHANGE_SCENE = static_cast<int32_t>(0x80000001u),
  STAGE_CHANGE_SCENE_END = static_cast<int32_t>(0x80000004u),
  STAGE_CHANGE_WALKER_FADE = 9,
};

// Screen effects.
enum : int32_t {
  EFFECT_NONE = 0,
  EFFECT_OUT_THEN_IN = 1,
  EFFECT_IN = 2,
  EFFECT_OUT_STAY = 3,
  EFFECT_IN_ARRIVAL = 4,
};

class CGamePlayProcess : public CProcess, public CMainMenuOwner {
 public:
  CGamePlayProcess();
  ~CGamePlayProcess() override;
  CGamePlayProcess(const CGamePlayProcess&) = delete;
  CGamePlayProcess& operator=(const CGamePlayProcess&) = delete;

  bool Release() override;
  bool Enter() override;
  bool Leave() override;
  bool Update() override;
  bool Draw() override;

  // ---- battles (game_play_fight.cpp)
  void EnterFight(int32_t area, int32_t group, int32_t flags, const char* music);
  bool IsFightPending() const { return m_fightPending == 1; }
  int32_t GetFightScene() const { return m_fightArea; }
  int32_t GetFightGroup() const { return m_fightGroup; }
  int32_t GetFightResult() const { return m_fightResult; }
  void SetFightFlags(int32_t flags) { m_fightFlags = flags; }
  int32_t GetFightFlags() const { return m_fightFlags; }
  int32_t GetFightTimer() const { return m_fightTimer; }
  int32_t GetFightStyle() const { return m_fightStyle; }

  // ---- stage changes and screen effects (game_play_update.cpp)
  void RequestStageChange(int32_t stage, int32_t arrivalKey);
  void UseGateway(int32_t n);
  void UseGatewayDelayed(int32_t n, int32_t extraUpdates);
  bool IsChangingStage() const { return m_stageChange != 0; }
  int32_t GetStageChange() const { return m_stageChange; }
  // Scene changes of scripts and of the party walker set the word directly.
  void SetStageChange(int32_t state, int32_t updates) {
    m_stageChange = state;
    m_stageChangeTimer = updates;
  }
  int32_t GetStageChangeTimer() const { return m_stageChangeTimer; }
  int32_t GetNextStage() const { return m_nextStage; }
  int32_t GetNextGateway() const { return m_nextGateway; }
  void StartScreenEffect(int32_t kind, int32_t level, int32_t ticksPerStep);
  int32_t GetEffectKind() const { return m_effectKind; }
  int32_t GetEffectLevel() const { return m_effectLevel; }

  // ---- the menus
  void ToggleMainMenu();
  void ResetMainMenu() override;
  void CloseMainMenu();
  CMainMenu* GetMainMenu() const { return m_mainMenu; }
  void SetMainMenuFlag(int32_t v) { m_mainMenuFlag = v; }
  int32_t GetMainMenuFlag() const { return m_mainMenuFlag; }

  // ---- services (game_play_services.cpp)
  void FreezeMap();
  void UnfreezeMap();
  bool IsFrozen() const { return m_frozen != 0; }
  // Saves into slot 0 unless a shop screen is open, the map is frozen or the
  // stage is one of the two without saving; true when it wrote the slot.
  bool AutoSave();
  bool OpenMessage(int32_t message);
  bool OpenTalk(int32_t role);
  CDialogueWindow* GetDialogueWindow() const { return m_dialogue; }
  const DialogueLayout& GetDialogueLayout() const { return m_dialogueLayout; }
  void OpenStore(int32_t store);
  void RestParty();
  CShopVisit* GetShopVisit() const { return m_shopVisit; }
  void SetShopOpen(bool on) { m_shopOpen = on ? 1 : 0; }
  bool IsShopOpen() const { return m_shopOpen != 0; }
  int32_t GetShopFee() const;
  void EndShop();
  int32_t GetClickDelay() const { return m_clickDelay; }

 private:
  void StepEffect();
  void StepStageChange();
  void CarryOutStageChange();
  void StepFight();
  void DrawFight();
  bool CaptureFrame();
  void FreeEffect();
  void RunDebugKeys(const InputRecord& input, bool* endUpdate);
  // Keeps whether the left button, while it stays down, went down where the
  // map got it (toMap) or where something else took it.
  void NoteLeftPress(const InputRecord& input, bool toMap);
  void MapPointer(int32_t x, int32_t y, const InputRecord& input, uint32_t leader, int32_t* cursorKind);
  bool StartStageChange(int32_t stage, int32_t arrivalKey, int32_t extra);

  int32_t m_mainMenuFlag = 0;
  CDialogueWindow* m_dialogue = nullptr;
  CShopVisit* m_shopVisit = nullptr;
  DialogueLayout m_dialogueLayout{0, 114, 400, 575, 459, 0, 0, 3};
  CMainMenu* m_mainMenu = nullptr;
  int32_t m_stageChange = 0;
  int32_t m_nextStage = 0;
  int32_t m_nextGateway = 0;
  int32_t m_stageChangeTimer = 0;
  uint8_t m_frozen = 0;
  // Read by scripts before any battle ended: "not lost" until one did.
  int32_t m_fightResult = 1;
  int32_t m_fightFlags = 0;
  int32_t m_fightPending = 0;
  int32_t m_fightGroup = 0;
  int32_t m_fightArea = 0;
  char m_areaMusic[32] = {};
  uint16_t* m_effectPicture = nullptr;
  ShapeRecord* m_effectShape = nullptr;
  int32_t m_fightTimer = 0;
  int32_t m_fightStyle = 0;
  int32_t m_fightX = 0, m_fightY = 0;
  int32_t m_fightScaleX = 0x10000, m_fightScaleY = 0x10000;
  int32_t m_effectKind = 0;
  int32_t m_effectLevel = 0;
  int32_t m_effectTicks = 0;
  int32_t m_effectTicksPerStep = 0;
  uint8_t m_shopOpen = 0;
  int32_t m_clickDelay = 0;
  // The left button went down where the map did not get it (a window or a
  // menu took the press): until it is let go, holding it walks nobody.
  uint8_t m_pressOffMap = 0;
  int32_t m_cursorKind = 0;
  // Where queued sounds are heard from: the leader, as of its last map
  // pointer step.
  int32_t m_listener[3] = {0, 0, 0};
  // The fight picture is separate from the screen effect's, so that a
  // screen effect started during the hand-over does not free it.
  uint16_t* m_fightPicture = nullptr;
  ShapeRecord* m_fightShape = nullptr;
};

extern CGamePlayProcess* g_gamePlayProcess;

// The map's side of the game-play process: what map objects and the party's
// walker ask of it. The process hands both over when it is made and takes
// them back when the last one goes.
class CMapObjectHost;
class CEncounterHost;
CMapObjectHost* GamePlayMapObjectHost();
CEncounterHost* GamePlayEncounterHost();

bool OpenGameMessage(int32_t message);
bool OpenGameTalk(int32_t role);
CDialogueWindow* GetGameDialogue();
int32_t GetGameDialogueRole();
void OpenGameStore(int32_t store);

// ---- the update's safe point (game_play_pending.cpp)
// What a script command or an object method asks for that would delete
// what is running under it is queued here and done by
// game_apply_pending, after the script and the method have returned.
void game_defer(std::function<void()> action);
// Runs the queued actions in the order they were queued; an action queued
// while they run waits for the next call.
void game_apply_pending();
// Drops the queue without running it (shutdown, tests).
void game_clear_pending();
int32_t game_pending_count();
