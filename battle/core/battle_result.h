// The results screen after a won or escaped fight: pays the battle's gold
// and loot, counts its experience into the party with level-up popups,
// raises the magic balls that earned a level, and fades out. It is the
// battle's only input listener while it runs.
#pragma once
#include <cstdint>
#include <functional>

#include "battle/core/battle_input.h"

class CBattle;
class CMagicBall;
class CCharacter;
class CPlayerData;
struct ShapeRecord;

class CBattleResult : public CInputListener {
 public:
  explicit CBattleResult(CBattle* battle);
  ~CBattleResult() override = default;

  bool OnInput(int32_t event, int32_t key) override;
  // Every waiting loop pumps the battle's input once a pass, runs an update
  // when one is due and presents a frame when one is due (the reserve's
  // count only pumps). Once the pump says the game is quitting, no loop
  // waits again: the steps left run at once (experience still to count goes
  // in whole) and nothing is undone.
  void Run();
  void AwardExperience();
  void RaiseMagicBalls();
  // Queues the page and renders it into the buffer.
  void Draw(void* buffer, int32_t pitch);

  // The input pass of the waiting loops: the battle's DispatchInput unless
  // set (tests feed their events and move the clock here). False: the game
  // is quitting.
  std::function<bool()> m_pump;

  CBattle* m_battle = nullptr;
  ShapeRecord* m_back = nullptr;
  ShapeRecord* m_list = nullptr;
  ShapeRecord* m_popup = nullptr;
  ShapeRecord* m_levelUp = nullptr;
  ShapeRecord* m_ballUp = nullptr;
  ShapeRecord* m_portraits[6] = {};
  ShapeRecord* m_names[6] = {};
  CMagicBall* m_ball = nullptr;
  uint8_t m_closed = 0;
  uint8_t m_popupShown = 0;
  uint8_t m_popupKind = 0;  // 1 level-up, 0 magic ball
  int32_t m_popupMember = -1;
  int32_t m_popupLevel = 0;
  int32_t m_learned[128] = {};
  int32_t m_learnedCount = 0;
  bool m_quitting = false;

 private:
  bool Pump();
  void Step();
  void Present();
  // One pass of a waiting loop; onUpdate runs after a due update and ends
  // the loop by returning false. False also once the game is quitting.
  template <class OnUpdate>
  bool Pass(OnUpdate onUpdate);
  void WaitClosed();
  void FadeScreen(bool in);
  void FadePopup(bool in);
  void CountIn(CCharacter* c, int32_t n, int32_t amount);
  void CountInReserve(CCharacter* c, int32_t n, int32_t amount);
  void ApplyLevelUp(CCharacter* c, int32_t n);
  void DrawPopup(CPlayerData* party);

  // While the screen fades, frames show this snapshot at m_frameShade
  // instead of the page.
  const uint16_t* m_frameSnapshot = nullptr;
  int32_t m_frameShade = -1;
};
