// The renderer the battle's hand-over builds over its display facade for
// the "Hardware" setting: the first hardware 3D device when it is set, the
// software back-end otherwise.
#pragma once

#include "gfx3d/display_device.h"
#include "gfx3d/renderer.h"

// *renderer receives the new renderer, also when it is not ok (whoever
// tears the battle down deletes it); it stays null when the display lists
// no usable 3D devices because its device list could not be made. True when
// the renderer is ok.
bool CreateBattleRenderer(CDisplayRef* display, bool useHardware, CRenderer** renderer);
