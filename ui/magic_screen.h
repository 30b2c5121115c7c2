// The in-game screen of one member's magic: the member's ball slots and book
// slots, a choice of the party's learned magic, spare balls or spare books to
// put into them, and a line of information about what the pointer rests on.
#pragma once
#include <cstdint>

#include "ui/list_screen.h"

class CBookSlotList;
class CFormButton;
class CMagicBall;
class CMagicBook;
class CMagicChoiceList;
class CScrollBarWidget;
class CTwoStepScrollBar;
class CCharacter;

// What the choice list shows.
enum MagicChoiceMode : int32_t {
  MAGIC_MODE_PLAIN = 0,
  MAGIC_MODE_MIXED = 1,
  MAGIC_MODE_BALLS = 2,
  MAGIC_MODE_BOOKS = 3,
  MAGIC_MODE_SUMMONS = 4,
};

// What the information line describes; one field is meant, by the kind.
struct MagicInfo {
  enum Kind : int32_t { NONE = 0, MAGIC = 1, BALL = 2, BOOK = 3, BALL_SLOTS = 4 } kind = NONE;
  int32_t magic = 0;                 // MAGIC
  const CMagicBall* ball = nullptr;  // BALL (null for an empty slot)
  const CMagicBook* book = nullptr;  // BOOK
  int32_t slots = 0, used = 0;       // BALL_SLOTS: the member's ball slots and those in use
};

class CMagicScreen : public CListScreen {
 public:
  CMagicScreen() = default;
  ~CMagicScreen() override = default;

  // Always true; a layout without the four list controls gives lists of no
  // size.
  bool Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) override;
  void Update() override;
  void OnKeys() override;
  void OnCommand(int32_t id) override;
  void OnDrawControl(CFormButton* button, int32_t id) override;

  // Refills the choice list when the mode changes.
  void SetMode(int32_t mode);
  int32_t GetMode() const { return m_mode; }
  void FillMagicList();
  void FillBookList();
  // Puts the ball of the member's slot back into the party's spare balls.
  void TakeBall(int32_t slot);
  void StartBallFlash(int32_t slot);
  void FlashBookRow(int32_t row);
  // The shown member, null when the party has none there.
  CCharacter* GetMember() const;

  const MagicInfo& GetInfo() const { return m_info; }
  int32_t GetBallFlashState() const { return m_ballFlashState; }
  int32_t GetBallFlashSlot() const { return m_ballFlashSlot; }
  int32_t GetBallFlashLevel() const { return m_ballFlashLevel; }
  CBookSlotList* GetBookList() const { return m_bookList; }
  CMagicChoiceList* GetChoiceList() const { return m_choiceList; }
  CScrollBarWidget* GetBookBar() const { return m_bookBar; }
  CTwoStepScrollBar* GetChoiceBar() const { return m_choiceBar; }

 private:
  void UpdateInfo();
  void DrawHeader(CFormButton* button);
  void DrawBallSlot(CFormButton* button, int32_t slot);
  void DrawInfo(CFormButton* button);
  void DrawElementGrid(CFormButton* button, int32_t mask);

  CScrollBarWidget* m_bookBar = nullptr;
  CTwoStepScrollBar* m_choiceBar = nullptr;
  CBookSlotList* m_bookList = nullptr;
  CMagicChoiceList* m_choiceList = nullptr;
  int32_t m_mode = -1;
  MagicInfo m_info;
  int32_t m_ballFlashState = 0;
  int32_t m_ballFlashSlot = 0;
  int32_t m_ballFlashLevel = 0;
};
