// The screens that are not built yet open nothing (see their headers).
#include "ui/magic_shop_screen.h"
#include "ui/main_menu.h"
#include "ui/shop_screen.h"

bool CMainMenu::Open(CProcess*, int32_t, int32_t) { return false; }
bool CMainMenu::Open(CWindow*, int32_t, int32_t) { return false; }
bool CShopScreen::Open(CWindow*, int32_t, int32_t) { return false; }
bool CMagicShopScreen::Open(CWindow*, int32_t, int32_t) { return false; }
