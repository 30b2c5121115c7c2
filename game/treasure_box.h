// The treasure chest (type 9): a map object that holds one treasure record,
// whose number is also the story flag that marks the chest as opened. A
// chest opens to the party's item or gold, asks for a key when locked, or
// springs an ambush.
#pragma once
#include <cstdint>

#include "game/map_object.h"

constexpr int32_t kTreasureHighlight = 0x27FF;
constexpr int32_t kTextAlreadyOpened = 111;

class CTreasureBox : public CMapObject {
 public:
  bool Save(CSaveFile& file) override;
  bool Load(CSaveFile& file) override;
  void Draw() override;
  bool Init() override;
  void Activate(CSprite* activator) override;
  // The first 16-bit word of the stage record names the treasure.
  void SetInitData(const uint8_t* data) override;

  int32_t m_treasure = 0;
};
