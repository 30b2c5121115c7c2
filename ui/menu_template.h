// The records of "setting\control.ini": every 2D layout (MENU), the frame
// image sets of buttons and menu items (ICON), and the descriptions of life
// bars (LIFEBAR) and menu scroll bars (SCROLLBAR). The menu manager owns them.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

enum : uint32_t {
  MC_SKIP_IN_FORMS = 0x80000000u,  // form dialogs make no button for it
  MC_SIZE_FORM = 0x40000000u,      // x2, y2 are the width and height
};

enum : uint8_t { MC_ITEM = 0, MC_BITMAP = 1 };

struct MenuControl {
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // relative to the template's top left
  int16_t id = 0;
  int16_t iconSet = 0;     // ICON id, 0 none (always 0 for a Bitmap)
  uint16_t sound = 0xFFFF;  // sound-list index, 0xFFFF none
  uint32_t actionArg = 0;
  uint16_t action = 0;
  int16_t textX = 0, textY = 0;
  char text[65] = {};
  uint8_t kind = MC_ITEM;
  uint32_t flags = 0;
};

struct MenuTemplate {
  uint32_t id = 0;
  uint32_t style = 0;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  uint16_t back = 0;  // object definition of the background, 0 none
  uint16_t fill = 0;
  uint16_t font = 0;
  uint16_t normalColour = 0, focusColour = 0, downColour = 0, disableColour = 0;
  std::vector<std::unique_ptr<MenuControl>> controls;  // all Items, then all Bitmaps
};

// Object definition ids of the frame shown in each state; 0 none.
struct IconSet {
  uint16_t normal = 0, focus = 0, down = 0, disable = 0;
};

struct LifeBarTemplate {
  uint16_t fore = 0, back = 0;
  uint16_t posX = 0, posY = 0;
  uint16_t backOff[4] = {};
};

struct ScrollBarTemplate {
  uint16_t id = 0;
  uint16_t style = 0;
  uint16_t range[4] = {};
  uint16_t back[3] = {};
  uint16_t up[3] = {};
  uint16_t down[3] = {};
  uint16_t thumb[5] = {};
  uint16_t sound = 0xFFFF;
};

// The 5:6:5 value of r, g, b (0 to 255 each).
inline uint16_t menu_colour(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xFF) >> 3));
}
