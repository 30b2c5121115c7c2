// Placeholder until the screen is built: opens nothing.
#include "ui/system_screen.h"

bool CSystemScreen::Open(CWindow*, int32_t, int32_t) { return false; }
