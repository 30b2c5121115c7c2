#include "engine/platform/input_os.h"

namespace {
int32_t s_clientWidth = 0;
int32_t s_clientHeight = 0;
}  // namespace

void os_input_set_client_size(int32_t width, int32_t height) {
  s_clientWidth = width;
  s_clientHeight = height;
}

void os_input_client_size(int32_t* width, int32_t* height) {
  if (width) *width = s_clientWidth;
  if (height) *height = s_clientHeight;
}

// The desktop pointer (SDL has no way to ask) is taken to have the usual
// three buttons: left, right and middle are the ones the game reads.
int32_t os_mouse_button_count() { return 3; }
