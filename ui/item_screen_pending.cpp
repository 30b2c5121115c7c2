// Placeholder until the screen is built: opens nothing.
#include "ui/item_screen.h"

bool CItemScreen::Open(CWindow*, int32_t, int32_t) { return false; }
