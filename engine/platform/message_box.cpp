/*
 * Routes a message box to the installed hook, or else to the default, which converts the Big5 text
 * to UTF-8, prints it and then shows an SDL box. Without a display, or when the box yields no
 * button, the caller still gets an affirmative answer, so nothing blocks in a headless run.
 */
#include "engine/platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/platform/text.h"
#include "engine/platform/window_sdl.h"

namespace {
OsMessageBoxHook g_hook = nullptr;

bool display_available() {
  // Once SDL video runs, its own state decides; before that only the environment can hint at a
  // display.
  if (SDL_WasInit(SDL_INIT_VIDEO)) return os_video_has_display();
  const char* driver = getenv("SDL_VIDEODRIVER");
  if (driver && (!strcmp(driver, "dummy") || !strcmp(driver, "offscreen"))) return false;
  return getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
}

int default_answer(uint32_t style) {
  // The low four bits of style select the buttons: 0x34 & 0x0F is 4, MB_YESNO.
  return (style & 0x0F) == MB_YESNO ? IDYES : IDOK;
}
}  // namespace

OsMessageBoxHook os_set_message_box_hook(OsMessageBoxHook hook) {
  OsMessageBoxHook old = g_hook;
  g_hook = hook;
  return old;
}

int os_message_box(OsWindow owner, const char* text, const char* caption, uint32_t style) {
  if (g_hook) return g_hook(owner, text ? text : "", caption, style);
  return os_default_message_box(owner, text, caption, style);
}

int os_default_message_box(OsWindow owner, const char* text, const char* caption,
                           uint32_t style) {
  std::string body = os_big5_to_utf8(text ? text : "");
  std::string title = os_big5_to_utf8(caption ? caption : "");
  // Printed before the display check, so the message is on stderr even when no box can appear.
  if (title.empty())
    fprintf(stderr, "%s\n", body.c_str());
  else
    fprintf(stderr, "%s: %s\n", title.c_str(), body.c_str());
  fflush(stderr);
  if (!display_available()) return default_answer(style);

  uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
  // Bits 4 to 7 hold the icon as one value, not as flags: 0x30 is the exclamation mark, not hand
  // plus question. Other icons stay informational.
  uint32_t icon = style & 0xF0;
  if (icon == MB_ICONHAND) flags = SDL_MESSAGEBOX_ERROR;
  if (icon == MB_ICONEXCLAMATION) flags = SDL_MESSAGEBOX_WARNING;

  SDL_MessageBoxButtonData buttons[2];
  int count = 0;
  switch (style & 0x0F) {
    case MB_YESNO:
      // Button ids are the ID values themselves, so the pressed id can be returned unchanged.
      buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
      buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
      count = 2;
      break;
    case MB_OKCANCEL:
      buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
      buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
      count = 2;
      break;
    default:
      buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                    IDOK, "OK"};
      count = 1;
  }
  SDL_MessageBoxData data = {};
  data.flags = flags;
  data.window = owner ? os_window_sdl(owner) : nullptr;
  data.title = title.c_str();
  data.message = body.c_str();
  data.numbuttons = count;
  data.buttons = buttons;
  int pressed = -1;
  // SDL leaves the id at -1 when the box is closed without a button.
  if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) return default_answer(style);
  return pressed;
}
