#include "app/screen_link.h"

// Without the screen services linked in nothing takes the request; their
// own definition takes the place of this one.
__attribute__((weak)) int32_t g_screenshotRequest = 0;
