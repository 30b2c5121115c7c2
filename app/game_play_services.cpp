// What scripts, map objects and the interface ask of the game-play process.
#include "app/game_play_process.h"
#include "app/game_window.h"
#include "app/shop_visit.h"
#include "engine/sound/sound_stream.h"
#include "game/accessors.h"
#include "game/map_object.h"
#include "game/map_object_kinds.h"
#include "game/player_data.h"
#include "game/save_game.h"
#include "game/stage.h"
#include "game/world.h"

namespace {
// The music volume before the map was frozen: one value for the program, and
// only the stream's, never the stored setting.
int32_t g_frozenMusicVolume = -1;

CSoundStream* Music() {
  CGameWnd* wnd = GetGameWnd();
  return wnd ? wnd->GetMusicStream() : nullptr;
}
}  // namespace

void CGamePlayProcess::FreezeMap() {
  // A second freeze keeps the volume of the first: lowering it again would
  // compound, and the unfreeze would not bring the old one back.
  if (!m_frozen) {
    if (CSoundStream* music = Music()) {
      g_frozenMusicVolume = music->Volume();
      music->SetVolume(g_frozenMusicVolume * 5 / 6);
    }
  }
  m_frozen = 1;
  CWorld* world = GetWorld();
  if (CStage* stage = world ? world->GetStage() : nullptr) stage->SetOccupancyMarking(false);
  if (CMapObject* leader = world ? world->GetLeader() : nullptr) leader->SetRun(false);
}

void CGamePlayProcess::UnfreezeMap() {
  if (m_frozen && g_frozenMusicVolume >= 0)
    if (CSoundStream* music = Music()) music->SetVolume(g_frozenMusicVolume);
  g_frozenMusicVolume = -1;
  m_frozen = 0;
  CWorld* world = GetWorld();
  if (CStage* stage = world ? world->GetStage() : nullptr) stage->SetOccupancyMarking(true);
  if (CMapObject* leader = world ? world->GetLeader() : nullptr) leader->RestoreSpeed();
}

// Slot 0 holds the automatic save; never while a shop is open, the map is
// frozen or on the two stages that stand outside the story.
bool CGamePlayProcess::AutoSave() {
  if (m_shopOpen || m_frozen) return false;
  CWorld* world = GetWorld();
  CStage* stage = world ? world->GetStage() : nullptr;
  const int32_t n = stage ? stage->GetStageNumber() : 0;
  if (n == 910 || n == 920) return false;
  return SaveGame(0);
}

namespace {
int32_t TalkSpeedDelay() {
  CGameWnd* wnd = GetGameWnd();
  const int32_t v = wnd ? wnd->GetSettings().GetTalkSpeed() : 0;
  return v == 0 ? 6 : v == 1 ? 4 : 2;
}
}  // namespace

bool CGamePlayProcess::OpenMessage(int32_t message) {
  if (!m_dialogue) return false;
  m_dialogueLayout.delay = TalkSpeedDelay();
  return m_dialogue->Open(nullptr, message, &m_dialogueLayout);
}

bool CGamePlayProcess::OpenTalk(int32_t role) {
  if (!m_dialogue) return false;
  m_dialogueLayout.delay = TalkSpeedDelay();
  return m_dialogue->OpenRole(role, &m_dialogueLayout);
}

void CGamePlayProcess::OpenStore(int32_t store) {
  StoreRecord* record = FindStore(store);
  if (record && m_shopVisit) m_shopVisit->Start(record);
}

void CGamePlayProcess::RestParty() {
  if (CPlayerData* party = GetParty()) party->HealParty();
  StartScreenEffect(EFFECT_OUT_THEN_IN, 32, 3);
}

int32_t CGamePlayProcess::GetShopFee() const { return m_shopVisit ? m_shopVisit->GetFee() : 0; }

void CGamePlayProcess::EndShop() {
  if (m_shopVisit) m_shopVisit->End();
}

bool OpenGameMessage(int32_t message) { return g_gamePlayProcess && g_gamePlayProcess->OpenMessage(message); }
bool OpenGameTalk(int32_t role) { return g_gamePlayProcess && g_gamePlayProcess->OpenTalk(role); }
CDialogueWindow* GetGameDialogue() { return g_gamePlayProcess ? g_gamePlayProcess->GetDialogueWindow() : nullptr; }
int32_t GetGameDialogueRole() {
  CDialogueWindow* d = GetGameDialogue();
  return d ? d->GetRoleId() : 0;
}
void OpenGameStore(int32_t store) {
  if (g_gamePlayProcess) g_gamePlayProcess->OpenStore(store);
}

// ---- the map's side: map objects and the party walker

namespace {
class MapObjectHost : public CMapObjectHost {
 public:
  bool OpenTalk(int32_t role) override { return OpenGameTalk(role); }
  int32_t DialogueRole() override { return GetGameDialogueRole(); }
  void BeginLeaderScene() override {
    if (g_gamePlayProcess) g_gamePlayProcess->SetStageChange(STAGE_CHANGE_WALKER_FADE, 0);
  }
};

class EncounterHost : public CEncounterHost {
 public:
  bool BattleAllowed() override {
    const CGamePlayProcess* p = g_gamePlayProcess;
    return p && !p->IsInputLocked() && !p->IsChangingStage() && !p->IsShopOpen() && !p->IsFrozen() &&
           !p->IsFightPending();
  }
  void EnterFight(int32_t area, int32_t group) override {
    if (g_gamePlayProcess) g_gamePlayProcess->EnterFight(area, group, 0, nullptr);
  }
  bool MapFrozen() override { return g_gamePlayProcess && g_gamePlayProcess->IsFrozen(); }
};

MapObjectHost g_mapObjectHost;
EncounterHost g_encounterHost;
}  // namespace

CMapObjectHost* GamePlayMapObjectHost() { return &g_mapObjectHost; }
CEncounterHost* GamePlayEncounterHost() { return &g_encounterHost; }
