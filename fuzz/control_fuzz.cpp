// "setting\control.ini": the input is the file and, after "\n#--\n", a file
// it can #include ("setting\consts.h"); read by CMenuManager::Load over a
// sound list of ACCEPT and MENU1 as the game's start-up has it. Every MENU
// template then builds a message box (a form dialog with its buttons and text
// controls), which is fed a click on each control and drawn; the template
// queries are asked of every control.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/memory/memory.h"
#include "engine/sound/sound_list.h"
#include "fuzz/support/fuzz_env.h"
#include "game/accessors.h"
#include "ui/form_dialog.h"
#include "ui/menu_manager.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace {
volatile uint32_t g_sink;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!dlist_init(DL_FORMAT_565, 1 << 16)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  std::vector<std::string_view> parts = fuzz::split(data, size, "\n#--\n");
  fuzz::put_file("setting\\control.ini", parts[0]);
  if (parts.size() > 1) fuzz::put_file("setting\\consts.h", parts[1]);
  fuzz::put_file("SOUND\\ACCEPT.WAV", "x");
  fuzz::put_file("SOUND\\MENU1.WAV", "x");
  snd_scan_dir("SOUND\\");
  snd_sort_list();

  uint32_t sum = 0;
  {
    CMenuManager manager;
    g_menuManager = &manager;
    sum += manager.Load("setting\\control.ini") ? 1 : 0;
    const std::vector<int32_t> ids = manager.GetMenuTemplateIds();
    for (size_t n = 0; n < ids.size() && n < 64; ++n) {
      const int32_t id = ids[n];
      const MenuTemplate* t = manager.FindMenuTemplate(id);
      if (!t) __builtin_trap();
      sum += t->style + t->fill + static_cast<uint32_t>(t->right - t->left);
      for (size_t i = 0; i < t->controls.size() && i < 256; ++i) {
        const MenuControl& c = *t->controls[i];
        sum += static_cast<uint32_t>(c.id + c.iconSet + c.sound + c.action) + c.actionArg + c.flags;
        for (const char* p = c.text; *p; ++p) sum += static_cast<uint8_t>(*p);
        int32_t x, y, w, h;
        if (GetFormControlRectAt(id, static_cast<int32_t>(i), &x, &y, &w, &h)) sum += static_cast<uint32_t>(x + w);
        if (GetFormControlRect(id, c.id, &x, &y, &w, &h)) sum += static_cast<uint32_t>(y + h);
        if (const char* text = GetFormControlText(id, c.id)) sum += static_cast<uint32_t>(text[0]);
        sum += static_cast<uint32_t>(GetFormControlId(id, static_cast<int32_t>(i)) +
                                     GetFormControlIcon(id, static_cast<int32_t>(i)));
      }
      // Its controls as the text controls of a box, 1300 to 1330 among them.
      auto* box = new CMessageBox;
      box->CreateFromTemplate(nullptr, id);
      box->SetText("fuzz\r\ntext \xa4\x40");
      box->SetTimeout(3);
      InputState in{};
      for (size_t i = 0; i < t->controls.size() && i < 16 && HasFocusWindow(); ++i) {
        in.mouseBits = INPUT_VALID | INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_DOWN;
        in.x = static_cast<int16_t>(t->left + t->controls[i]->x1);
        in.y = static_cast<int16_t>(t->top + t->controls[i]->y1);
        DispatchWindowInput(&in);
        UpdateAllWindows();
        dlist_reset();
        DrawAllWindows();
      }
      CloseAllWindows();
    }
    for (int32_t id = -1; id < 40; ++id) {
      if (const IconSet* icon = manager.FindIconSet(id)) sum += icon->normal + icon->focus;
      if (const LifeBarTemplate* bar = manager.FindLifeBarTemplate(id)) sum += bar->fore + bar->backOff[3];
      if (const ScrollBarTemplate* bar = manager.FindScrollBarTemplate(id)) sum += bar->sound + bar->thumb[4];
    }
    g_menuManager = nullptr;
  }
  dlist_reset();
  snd_free_list();
  g_sink = sum;
  return 0;
}
