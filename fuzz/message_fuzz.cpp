// "setting\message.ini": read by CMessageTable::Load as the game's start-up
// does; every record is walked, then each of the first messages is opened in
// the dialogue window over a frame template and typed, paged, answered and
// closed with a fixed run of inputs.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/input/input.h"
#include "fuzz/support/fuzz_env.h"
#include "game/accessors.h"
#include "ui/dialogue_window.h"
#include "ui/menu_manager.h"
#include "ui/message_table.h"

namespace {
volatile uint32_t g_sink;

// Template 4 with the eight items the dialogue uses.
constexpr const char* kControls =
    "[MENU]\r\nID = 4\r\nRange = 0, 300, 639, 479\r\nStyle = 0x1\r\n"
    "Item = 1,\"\",0,10,10,109,109,0,0,0\r\nItem = 2,\"v\",0,0,0,9,9,0,0,0\r\n"
    "Item = 3,\"\",0,120,5,300,20,0,0,0\r\nItem = 6,\"\",0,120,30,439,93,0,0,0\r\n"
    "Item = 404,\"o\",0,0,0,0,0,0,0,0\r\nItem = 405,\"o\",0,0,0,0,0,0,0,0\r\n"
    "Item = 406,\"o\",0,0,0,0,0,0,0,0\r\nItem = 407,\"o\",0,0,0,0,0,0,0,0\r\n";

void step(CMenuManager& menus, CDialogueWindow& window, uint32_t mouse, int32_t x, int32_t y, bool space) {
  InputState in{};
  in.mouseBits = INPUT_VALID | mouse;
  in.x = static_cast<int16_t>(x);
  in.y = static_cast<int16_t>(y);
  if (space) g_keyPressed[KEY_SPACE >> 5] |= 1u << (KEY_SPACE & 31);
  menus.DispatchInput(in.x, in.y, &in);
  window.OnInput(&in);
  g_keyPressed[KEY_SPACE >> 5] = 0;
  dlist_reset();
  menus.DrawMenus();
  window.Draw();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!dlist_init(DL_FORMAT_565, 1 << 16)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  fuzz::put_file("setting\\message.ini", std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::put_file("setting\\control.ini", kControls);
  uint32_t sum = 0;
  {
    CMenuManager menus;
    g_menuManager = &menus;
    if (!menus.Load("setting\\control.ini")) __builtin_trap();
    CMessageTable table;
    g_messageTable = &table;
    sum += table.Load("setting\\message.ini") ? 1 : 0;
    std::vector<int32_t> numbers;
    for (int32_t n = -2; n < 64; ++n) {
      const MessageRecord* r = table.Find(n);
      if (!r) continue;
      numbers.push_back(n);
      sum += static_cast<uint32_t>(r->face + r->nextMessage + r->end);
      for (const char* t : {r->text, r->name, r->script})
        if (t) sum += static_cast<uint32_t>(strlen(t));
      if (r->options)
        for (int i = 0; i < kMessageOptions; ++i)
          sum += static_cast<uint32_t>(r->options[i].message) + (r->options[i].text ? r->options[i].text[0] : 0);
    }
    CDialogueWindow window;
    DialogueLayout layout;
    layout.delay = 1;
    for (size_t k = 0; k < numbers.size() && k < 4; ++k) {
      if (!window.Open(nullptr, numbers[k], &layout)) __builtin_trap();
      for (int u = 0; u < 400 && (window.IsOpen() || window.GetFrameNumber()); ++u) {
        // Typing with a right click now and then, pages turned, options
        // clicked where the first one shows.
        const uint32_t mouse = u % 37 == 5 ? INPUT_MOUSE_RIGHT | INPUT_MOUSE_RIGHT_DOWN
                               : u % 11 == 3 ? INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_DOWN
                                             : 0;
        step(menus, window, mouse, 124, 300 + 30 + 16 * (1 + u % 5) + 4, u % 13 == 7);
      }
      sum += static_cast<uint32_t>(window.GetState() + window.GetMessageNumber());
    }
    g_messageTable = nullptr;
    g_menuManager = nullptr;
  }
  dlist_reset();
  g_sink = sum;
  return 0;
}
