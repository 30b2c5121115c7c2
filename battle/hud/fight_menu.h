// The command menu of the acting party unit: a column of up to six command
// words with the portrait, and for Magic, Item and Summon a paged list of two
// columns by four rows with a note line and scroll buttons. It stands at the
// head of the battle's input chain. In the game's cheat mode it also takes
// typed debug sequences.
#pragma once
#include <cstdint>

#include "battle/core/battle_input.h"

class CBattle;
class CSpriteElement;
class CPartyUnit;

struct FightMenuEntry {
  char* text = nullptr;  // owned copy
  int32_t id = 0;
  int32_t enabled = 0;
};

constexpr int32_t kFightMenuEntries = 256;

class CFightMenu : public CInputListener {
 public:
  explicit CFightMenu(CBattle* battle);
  ~CFightMenu() override;

  // The menu's picture stands behind the command words while it is open.
  void SetActive(bool on);
  void SetEntryCount(int32_t n);
  void SetEntry(int32_t i, int32_t id, int32_t enabled, const char* text);
  void ClearEntries();
  void ChooseCommand(int32_t id);
  bool OnInput(int32_t event, int32_t key) override;
  void Update();
  void Draw();
  // Ceiling of entries / 8, minus 1.
  int32_t LastPage() const;

  char m_digits[16] = {};
  int32_t m_sequence = -1;
  int32_t m_sequencePos = 0;
  int32_t m_digitCount = 0;
  CBattle* m_battle = nullptr;
  CSpriteElement* m_menuPicture = nullptr;
  CSpriteElement* m_listPicture = nullptr;
  CSpriteElement* m_messagePicture = nullptr;
  CSpriteElement* m_upButton = nullptr;
  CSpriteElement* m_downButton = nullptr;
  uint8_t* m_upMask = nullptr;
  uint8_t* m_downMask = nullptr;
  uint8_t m_active = 0;
  int32_t m_highlighted = -1;
  int32_t m_hovered = -1;
  FightMenuEntry m_entries[kFightMenuEntries];
  int32_t m_entryCount = 0;
  int32_t m_page = 0;
  int32_t m_listKind = -1;  // 0 magic, 1 item, 2 summon
  uint32_t m_scrollTime = 0;  // os_tick_count at the last scroll step
  // The debug sequences the keys typed so far still fit (bit per sequence);
  // m_sequence is the first of them, -1 with none.
  uint32_t m_candidates = 0;
  int32_t m_upMaskWidth = 0, m_upMaskHeight = 0;
  int32_t m_downMaskWidth = 0, m_downMaskHeight = 0;

 private:
  CPartyUnit* ActiveUnit() const;
  bool InListMode() const;
  int32_t FillList(CPartyUnit* unit, int32_t kind);
  int32_t HighlightedId(CPartyUnit* unit) const;
  void ChooseEntry(CPartyUnit* unit, const FightMenuEntry& entry);
  bool OnButton(CSpriteElement* button, const uint8_t* mask, int32_t maskWidth, int32_t x,
                int32_t y) const;
  bool TypeDebugKey(CPartyUnit* unit, int32_t key);
  void RunDebugEffect(CPartyUnit* unit, int32_t sequence);
  void ResetSequence();
  const char* EntryNote(const FightMenuEntry& entry) const;
};
