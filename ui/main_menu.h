// The in-game main menu over the map: the party, gold and play time, and the
// doors to the item, magic, status, save and system screens.
#pragma once
#include <cstdint>

#include "ui/form_dialog.h"

class CProcess;

// The main menu is not built yet: until it is, Open builds nothing and gives
// false (the caller closes the empty window), and nothing is told when it goes.
class CMainMenu : public CFormDialog {
 public:
  CMainMenu() = default;
  // Opened by the game-play process (which owns it) or by a window.
  bool Open(CProcess* owner, int32_t layout, int32_t mode);
  bool Open(CWindow* owner, int32_t layout, int32_t mode);
  void SetOpenedFromShop(int32_t fromShop) { m_openedFromShop = fromShop; }

 private:
  int32_t m_openedFromShop = 0;
};
