// The screen's gamma ramp: 256 entries of 16 bits for each of red, green and
// blue. The ramp goes to the game's window when its driver has one; headless
// the layer only keeps it, and a read gives back what was last set (the
// identity until then), so tests can see what the game asked for.
#pragma once
#include <cstdint>

#include "engine/platform/window.h"

bool os_get_gamma_ramp(OsWindow window, uint16_t ramp[3][256]);
bool os_set_gamma_ramp(OsWindow window, const uint16_t ramp[3][256]);
