// Placeholder until the screen is built: opens nothing.
#include "ui/status_screen.h"

bool CStatusScreen::Open(CWindow*, int32_t, int32_t) { return false; }
