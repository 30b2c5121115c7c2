// Placeholder until the screen is built: opens nothing.
#include "ui/magic_screen.h"

bool CMagicScreen::Open(CWindow*, int32_t, int32_t) { return false; }
