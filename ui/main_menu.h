// The in-game main menu over the map: the party, gold and play time, and the
// doors to the item, magic, status, save and system screens, the quit
// question and the aircraft. Rows of the party column are reordered by
// dragging one onto another; the column has two pages, and a page change
// fades the old column out over the new one.
#pragma once
#include <cstdint>
#include <memory>

#include "ui/opening_animations.h"

class CPartyDropTarget;
struct ShapeRecord;

// Control ids of the main-menu layouts (8, and 18 in the aircraft party mode).
enum : int32_t {
  MAIN_MENU_ITEMS = 800,
  MAIN_MENU_MAGIC = 801,
  MAIN_MENU_STATUS = 802,
  MAIN_MENU_SAVE = 804,
  MAIN_MENU_LOAD = 805,
  MAIN_MENU_SYSTEM = 806,
  MAIN_MENU_QUIT = 807,
  MAIN_MENU_ROW0 = 808,      // 808 to 813: the rows of party slots 0 to 5
  MAIN_MENU_GOLD = 823,
  MAIN_MENU_TIME = 824,
  MAIN_MENU_LAUNCH = 825,
  MAIN_MENU_LAND = 826,
  MAIN_MENU_PAGE0 = 830,
  MAIN_MENU_PAGE1 = 831,
  MAIN_MENU_PAGE0_ROW0 = 832,  // 832 to 837: where slots 0 to 5 are grabbed on page 0
  MAIN_MENU_PAGE1_ROW0 = 838,  // 838 to 843: the same on page 1
  MAIN_MENU_DROP_AREA = 844,
};

// The main menu's owner when no window is its parent: the game-play process,
// which sits above the interface, implements this and hands itself over when
// it opens the menu; the menu's end tells it.
class CMainMenuOwner {
 public:
  virtual ~CMainMenuOwner() = default;
  virtual void ResetMainMenu() = 0;
};

class CMainMenu : public CSlideDialog {
 public:
  CMainMenu();
  ~CMainMenu() override;

  // Opened by the game-play process: the process is told when the menu goes
  // (it is not a window, and the menu has no parent window then).
  bool Open(CMainMenuOwner* owner, int32_t layout, int32_t mode);
  // Opened over a window (the shop screen).
  bool Open(CWindow* parentWindow, int32_t layout, int32_t mode) override;
  void SetOpenedFromShop(int32_t fromShop) { m_openedFromShop = fromShop; }
  int32_t IsOpenedFromShop() const { return m_openedFromShop; }

  void Update() override;
  void Draw() override;
  void OnInput(const InputState* input) override;
  void OnCommand(int32_t id) override;
  void DrawDragImage(uintptr_t slot) override;
  void OnDrawControl(CFormButton* control, int32_t id) override;

  // The party slot whose grab area on the current page holds the screen
  // point, or -1.
  int32_t HitPartyRow(int32_t x, int32_t y) const;
  int32_t GetPage() const { return m_page; }
  bool IsFading() const { return m_fading != 0; }
  int32_t GetLevel() const { return m_level; }
  CPartyDropTarget* GetDropTarget() const { return m_dropTarget; }

 private:
  void OpenControls(int32_t layout);
  void OpenSaveLoad(int32_t mode);
  void EndFade();
  void DrawMemberRow(CFormButton* control, int32_t character);
  void DrawFace(CFormButton* control, int32_t character);
  static void OnQuitAnswer(void* owner, int32_t value, int32_t yes);

  CPartyDropTarget* m_dropTarget = nullptr;
  int32_t m_page = 0;
  // The frame captured for the old column: the present that ends the Draw
  // which asked for it renders into it; the menu owns it until the fade ends.
  std::unique_ptr<uint16_t[]> m_capture;
  uint8_t m_fading = 0;
  int32_t m_level = 32;
  ShapeRecord* m_oldColumn = nullptr;
  uint8_t m_pageRequest = 0;
  int32_t m_targetPage = 0;
  int32_t m_openedFromShop = 0;
  CMainMenuOwner* m_owner = nullptr;
};

// The invisible area rows are dropped on: it swaps the dragged party slot
// with the one under the pointer.
class CPartyDropTarget : public CTemplateButton {
 public:
  using CTemplateButton::CTemplateButton;
  bool OnDrop(uintptr_t slot) override;
};
