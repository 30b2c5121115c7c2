// The screens that are not built yet open nothing (see their headers).
#include "ui/main_menu.h"

bool CMainMenu::Open(CProcess*, int32_t, int32_t) { return false; }
bool CMainMenu::Open(CWindow*, int32_t, int32_t) { return false; }
