// What the input module needs to know of the window: the size of its client
// area, to scale pointer positions to the 640 x 480 screen, and the number of
// buttons of the pointing device.
#pragma once
#include <cstdint>

// The window calls this when it is created and whenever its client area
// changes size (a resize, the full-screen toggle). A window that already
// hands pointer positions in 640 x 480 screen coordinates reports 640 x 480.
// Before the first call there is no window: the size is 0 x 0.
void os_input_set_client_size(int32_t width, int32_t height);
void os_input_client_size(int32_t* width, int32_t* height);

// Buttons of the pointing device.
int32_t os_mouse_button_count();
