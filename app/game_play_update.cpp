// The game-play process's life, its update order, stage changes, screen
// effects and the main menu.
#include <cstring>

#include "app/game_play_process.h"
#include "app/game_window.h"
#include "app/shop_visit.h"
#include "engine/draw_api/draw.h"
#include "engine/input/input.h"
#include "engine/input/keyseq.h"
#include "engine/script/script_sched.h"
#include "engine/shape/shape.h"
#include "engine/sound/sound_list.h"
#include "engine/timing/frame.h"
#include "game/accessors.h"
#include "game/cursor.h"
#include "game/input_record.h"
#include "game/map_object.h"
#include "game/map_object_kinds.h"
#include "game/player_data.h"
#include "game/sprite.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "game/tables_world.h"
#include "game/world.h"
#include "ui/main_menu.h"
#include "ui/menu_manager.h"
#include "ui/message_box.h"
#include "ui/window.h"

CGamePlayProcess* g_gamePlayProcess = nullptr;

namespace {
constexpr char kLoadingPicture[] = "menu\\loading";
constexpr int32_t kLoadingLayer = 4095;
constexpr int32_t kClickDelayAfterRegion = 20;
constexpr int32_t kKeyF8 = 66;  // set-1 scan codes
constexpr int32_t kKeyF9 = 67;
constexpr uint32_t kEscDown = INPUT_KEY_ESC << kInputEdgeShift;
constexpr uint32_t kF10Down = INPUT_KEY_F10 << kInputEdgeShift;
constexpr uint32_t kF11Down = INPUT_KEY_F11 << kInputEdgeShift;
constexpr uint32_t kF12Down = INPUT_KEY_F12 << kInputEdgeShift;

// The map sprite list's input is the whole recorded update; the polled
// state is its first part.
InputRecord RecordOf(const InputState& s) {
  InputRecord r;
  r.keyBits = s.keyBits;
  r.mouseBits = s.mouseBits;
  r.x = s.x;
  r.y = s.y;
  std::memcpy(r.keyHeld, g_keyHeld, sizeof(r.keyHeld));
  return r;
}

void ShowPointer(bool on) {
  if (CCursor* cursor = GetCursor()) cursor->SetVisible(on);
}
}  // namespace

CGamePlayProcess::CGamePlayProcess() {
  m_inputLock = 1;
  g_gamePlayProcess = this;
  map_object_set_host(GamePlayMapObjectHost());
  encounter_set_host(GamePlayEncounterHost());
}

CGamePlayProcess::~CGamePlayProcess() {
  // The menu tells its process when it goes: it must not outlive it.
  CloseMainMenu();
  Release();
  if (g_gamePlayProcess == this) {
    g_gamePlayProcess = nullptr;
    if (map_object_host() == GamePlayMapObjectHost()) map_object_set_host(nullptr);
    if (encounter_host() == GamePlayEncounterHost()) encounter_set_host(nullptr);
  }
}

bool CGamePlayProcess::Release() {
  delete m_dialogue;
  m_dialogue = nullptr;
  delete m_shopVisit;
  m_shopVisit = nullptr;
  FreeEffect();
  if (m_fightShape) shape_free_built(m_fightShape);
  m_fightShape = nullptr;
  delete[] m_fightPicture;
  m_fightPicture = nullptr;
  return true;
}

bool CGamePlayProcess::Enter() {
  ShowPointer(true);
  if (!m_dialogue) m_dialogue = new CDialogueWindow;
  if (!m_shopVisit) m_shopVisit = new CShopVisit;
  ClearInputLock();
  m_shopOpen = 0;
  m_frozen = 0;
  m_stageChange = 0;
  // A button already down was pressed on the screen before this one.
  m_pressOffMap = 1;
  return true;
}

bool CGamePlayProcess::Leave() {
  scr_kill_all_threads();
  ShowPointer(false);
  if (CWorld* world = GetWorld()) world->RemoveLeader();
  if (CSpriteList* list = GetSpriteList()) list->Clear();
  if (CWorld* world = GetWorld()) world->DeleteStage();
  CloseAllWindows();
  m_mainMenu = nullptr;
  game_clear_pending();
  return Release();
}

bool CGamePlayProcess::Update() {
  // What the last update's later steps queued (a stage's enter script, the
  // windows) is done before anything else runs.
  game_apply_pending();
  ClearPathSearchFlag();
  // The pointer's kind is this update's own: plain unless the map step
  // finds something under it.
  m_cursorKind = 0;
  if (m_fightPending == 1) {
    StepFight();
    return true;
  }
  if (m_effectKind != EFFECT_NONE) StepEffect();
  CWorld* world = GetWorld();
  if (world) world->TickClock();
  const uint32_t leader = world ? world->GetLeaderHandle() : 0;
  CStage* stage = world ? world->GetStage() : nullptr;
  (void)stage;

  input_poll();
  if (CGameWnd* wnd = GetGameWnd()) wnd->RecordOrPlayInput();
  keyseq_feed();
  InputState state = *input_state();
  const InputRecord input = RecordOf(state);

  bool endUpdate = false;
  RunDebugKeys(input, &endUpdate);
  if (endUpdate) return true;

  int32_t x = 0, y = 0;
  input_get_mouse_pos(&x, &y);
  CMenuManager* menus = GetMenuManager();
  const int32_t consumed = menus ? menus->DispatchInput(x, y, &state) : 0;

  if (IsInputLocked()) {
    NoteLeftPress(input, false);
  } else {
    // Over an open shop screen Esc and the right button are the screen's
    // own way out; opening the main menu on top would leave no way to it.
    if (consumed == 0 && !m_frozen && m_stageChange == 0 && !m_shopOpen &&
        ((state.keyBits & kEscDown) || (state.mouseBits & INPUT_MOUSE_RIGHT_DOWN))) {
      ToggleMainMenu();
      // The Esc press that opened the menu is used up: the windows see this
      // record next, and the menu would take it as its cancel key.
      if (m_mainMenu) state.keyBits &= ~kEscDown;
    }
    if (kbd_was_pressed(KEY_P) && kbd_is_held(KEY_LCTRL)) frame_set_rate(frame_get_rate() == 60 ? 10 : 60);
    if (m_dialogue) m_dialogue->OnInput(&state);
    if (m_shopVisit) m_shopVisit->Update(&state);
    // A shop screen takes every click it gets (the window passes come later
    // in the update): none may walk the leader or fire a region under it.
    const bool toMap =
        !m_frozen && !(m_stageChange & 1) && world && world->m_viewRect[2] > 0 && consumed == 0 && !m_shopOpen;
    NoteLeftPress(input, toMap);
    if (toMap) {
      InputRecord mapInput = input;
      if (m_pressOffMap) mapInput.mouseBits &= ~(INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_REPEAT);
      MapPointer(x, y, mapInput, leader, &m_cursorKind);
    }
    if (CSpriteList* list = GetSpriteList()) list->UpdateAll(&input);
    scr_tick();
    game_apply_pending();
    if (m_stageChange == STAGE_CHANGE_DUE) {
      CarryOutStageChange();
      return true;
    }
  }

  DispatchWindowInput(&state);
  UpdateAllWindows();
  if (CSpriteList* screen = GetUISpriteList()) screen->UpdateAll(&input);
  snd_flush_queue(m_listener[0], m_listener[1], m_listener[2]);
  StepStageChange();
  if (CCursor* cursor = GetCursor()) cursor->SetKind(m_cursorKind);
  return true;
}

void CGamePlayProcess::NoteLeftPress(const InputRecord& input, bool toMap) {
  if (!(input.mouseBits & INPUT_MOUSE_LEFT)) m_pressOffMap = 0;
  if (input.mouseBits & INPUT_MOUSE_LEFT_DOWN) m_pressOffMap = toMap ? 0 : 1;
}

void CGamePlayProcess::RunDebugKeys(const InputRecord& input, bool* endUpdate) {
  CGameWnd* wnd = GetGameWnd();
  if (!wnd || !(wnd->GetSettings().GetFlags() & GW_DEBUG)) return;
  CAreaTable* areas = GetAreaTable();
  if (kbd_was_pressed(kKeyF9)) {
    EnterFight(1, areas ? areas->PickGroup(1, 0, 0) : 0, 1, nullptr);
  } else if (kbd_was_pressed(kKeyF8)) {
    CWorld* world = GetWorld();
    CStage* stage = world ? world->GetStage() : nullptr;
    int32_t area = stage ? stage->m_type : 0;
    if (area == 999) {
      CMapObject* leader = world->GetLeader();
      area = leader ? stage->GetBattleAt(leader->CellX(), leader->CellY()) : 0;
    }
    if (area == 0) {
      *endUpdate = true;
      return;
    }
    CPlayerData* party = GetParty();
    EnterFight(area,
               areas ? areas->PickGroup(area, party ? party->GetActiveLevelSum() : 0,
                                        party ? party->GetActiveLevelAverage() : 0)
                     : 0,
               1, nullptr);
  } else if (input.keyBits & kF10Down) {
    scr_call_by_name(0, "TestStory");
  } else if (input.keyBits & kF11Down) {
    wnd->ReloadObjectData();
  } else if (input.keyBits & kF12Down) {
    wnd->ReloadScripts();
  }
}

void CGamePlayProcess::MapPointer(int32_t x, int32_t y, const InputRecord& input, uint32_t leaderHandle,
                                  int32_t* cursorKind) {
  CSpriteList* list = GetSpriteList();
  CWorld* world = GetWorld();
  const uint32_t hit = list ? list->HitTest(x, y) : 0;
  if (CSprite* s = list ? list->Find(hit) : nullptr) {
    // Only map objects carry map flags; other sprites can be hit too.
    if (SpriteClassOf(s->m_type) == SPRITE_CLASS_MAP_OBJECT) {
      const uint32_t f = static_cast<CMapObject*>(s)->m_mapFlags;
      if (s->m_type == 19 || (f & 2))
        *cursorKind = 1;
      else if (f & 4)
        *cursorKind = 2;
      else if (f & 1)
        *cursorKind = 3;
    }
  } else if (CStage* stage = world ? world->GetStage() : nullptr) {
    if (stage->IsLoaded()) {
      stage->m_regionClicked = 0;
      stage->PointerEvent(x, y, (input.mouseBits & INPUT_MOUSE_LEFT_DOWN) != 0);
      // The event may have asked for a stage change; the stage is still here
      // because such a change waits for the safe point.
      if (stage->m_regionClicked) m_clickDelay = kClickDelayAfterRegion;
      *cursorKind = stage->GetCursorKind();
    }
  }
  CSprite* ls = list ? list->Find(leaderHandle) : nullptr;
  if (ls && SpriteClassOf(ls->m_type) == SPRITE_CLASS_MAP_OBJECT && !(ls->m_flags & 0x80000000u)) {
    m_listener[0] = ls->m_x >> 16;
    m_listener[1] = ls->m_y >> 16;
    m_listener[2] = ls->m_z >> 16;
    --m_clickDelay;
    if (m_clickDelay <= 0) static_cast<CMapObject*>(ls)->OnMapClick(x, y, hit, &input);
  }
}

void CGamePlayProcess::CarryOutStageChange() {
  if (CWorld* world = GetWorld()) {
    world->RememberLeaderFacing();
    scr_kill_all_threads();
    world->RemoveLeader();
    if (CSpriteList* list = GetSpriteList()) list->Clear();
    world->DeleteStage();
    // A failed load goes on to the arrival all the same; the world keeps
    // no stage then.
    world->ChangeStage(m_nextStage, m_nextGateway);
  }
  m_stageChange = STAGE_CHANGE_ARRIVAL;
  m_stageChangeTimer = 4;
  if (CCursor* cursor = GetCursor()) cursor->SetKind(m_cursorKind);
  if (m_dialogue) m_dialogue->Close();
}

void CGamePlayProcess::StepStageChange() {
  if (m_stageChange & STAGE_CHANGE_FADING) {
    draw_shape(0, 0, shape_load(kLoadingPicture), kLoadingLayer);
    ShowPointer(false);
    if (m_stageChangeTimer-- == 1) m_stageChange = STAGE_CHANGE_DUE;
  } else if (m_stageChange & STAGE_CHANGE_ARRIVAL) {
    draw_shape(0, 0, shape_load(kLoadingPicture), kLoadingLayer);
    ShowPointer(true);
    if (--m_stageChangeTimer < 1) {
      m_stageChange = 0;
      StartScreenEffect(EFFECT_IN_ARRIVAL, 0, 1);
      CWorld* world = GetWorld();
      CStage* stage = world ? world->GetStage() : nullptr;
      if (stage) ShowStatusMessage(stage->m_name, 120, 0xFFFF, static_cast<uint16_t>(0x202020));
      frame_timer_reset();
    }
  }
}

bool CGamePlayProcess::StartStageChange(int32_t stage, int32_t arrivalKey, int32_t extra) {
  CWorld* world = GetWorld();
  CStage* current = world ? world->GetStage() : nullptr;
  if (!current || !current->IsLoaded() || m_stageChange != 0) return false;
  m_nextStage = stage;
  m_nextGateway = arrivalKey;
  m_stageChange = STAGE_CHANGE_FADING;
  m_stageChangeTimer = 32 + (extra > 0 ? extra : 0);
  StartScreenEffect(EFFECT_OUT_STAY, 32, 1);
  if (CGameWnd* wnd = GetGameWnd()) wnd->FadeOutMusic(70);
  CloseMainMenu();
  return true;
}

void CGamePlayProcess::RequestStageChange(int32_t stage, int32_t arrivalKey) {
  StartStageChange(stage, arrivalKey, 0);
}

void CGamePlayProcess::UseGateway(int32_t n) {
  CWorld* world = GetWorld();
  CStage* current = world ? world->GetStage() : nullptr;
  const StageGateway* g = current ? current->GetGateway(n) : nullptr;
  if (!g || g->arrivalKey <= 0) return;
  StartStageChange(g->stage, g->arrivalKey, 0);
}

void CGamePlayProcess::UseGatewayDelayed(int32_t n, int32_t extraUpdates) {
  CWorld* world = GetWorld();
  CStage* current = world ? world->GetStage() : nullptr;
  const StageGateway* g = current ? current->GetGateway(n) : nullptr;
  if (!g) return;
  StartStageChange(g->stage, g->arrivalKey, extraUpdates);
}

// ---- screen effects

void CGamePlayProcess::FreeEffect() {
  if (m_effectShape) shape_free_built(m_effectShape);
  m_effectShape = nullptr;
  delete[] m_effectPicture;
  m_effectPicture = nullptr;
}

void CGamePlayProcess::StartScreenEffect(int32_t kind, int32_t level, int32_t ticksPerStep) {
  FreeEffect();
  m_effectKind = kind;
  if (kind == EFFECT_NONE) return;
  m_effectPicture = new uint16_t[640 * 480]();
  m_effectShape = shape_from_bitmap(m_effectPicture, 640, 480, 0, 0, 640 * 2);
  m_effectLevel = level;
  // A step of 0 updates would never count down to a step.
  m_effectTicksPerStep = ticksPerStep > 0 ? ticksPerStep : 1;
  m_effectTicks = m_effectTicksPerStep;
}

void CGamePlayProcess::StepEffect() {
  if (--m_effectTicks > 0) return;
  m_effectTicks = m_effectTicksPerStep;
  switch (m_effectKind) {
    case EFFECT_OUT_THEN_IN:
      if (--m_effectLevel < 1) m_effectKind = EFFECT_IN;
      break;
    case EFFECT_IN:
    case EFFECT_IN_ARRIVAL:
      if (++m_effectLevel >= 32) {
        m_effectKind = EFFECT_NONE;
        FreeEffect();
      }
      break;
    case EFFECT_OUT_STAY:
      if (m_effectLevel > 0) --m_effectLevel;
      break;
    default:
      m_effectKind = EFFECT_NONE;
      FreeEffect();
      break;
  }
}

// ---- the main menu

void CGamePlayProcess::ToggleMainMenu() {
  if (m_mainMenuFlag) {
    ResetMainMenu();
    return;
  }
  CWorld* world = GetWorld();
  auto* menu = new CMainMenu;
  menu->Open(this, world && world->m_partyMode != -1 ? 18 : 8, SLIDE_BOTH);
  menu->SetOpenedFromShop(0);
  m_mainMenu = menu;
  LockInput();
}

void CGamePlayProcess::ResetMainMenu() {
  UnlockInput();
  m_mainMenuFlag = 0;
  m_mainMenu = nullptr;
}

void CGamePlayProcess::CloseMainMenu() {
  if (m_mainMenu) m_mainMenu->Close();
}
