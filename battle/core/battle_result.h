// The results screen after a won or escaped fight: pays the battle's gold
// and loot, counts its experience into the party with level-up popups,
// raises the magic balls that earned a level, and fades out. It is the
// battle's only input listener while it runs.
#pragma once
#include <cstdint>

#include "battle/core/battle_input.h"

class CBattle;
class CMagicBall;
class CCharacter;
struct ShapeRecord;

class CBattleResult : public CInputListener {
 public:
  explicit CBattleResult(CBattle* battle);
  ~CBattleResult() override = default;

  bool OnInput(int32_t event, int32_t key) override;
  void Run();
  void AwardExperience();
  void RaiseMagicBalls();
  // Queues the page and renders it into the buffer.
  void Draw(void* buffer, int32_t pitch);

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
};
