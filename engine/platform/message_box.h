// Message boxes go through one hook. The default writes the text to stderr and
// shows SDL's box when a display exists; tests install a capturing hook.
#pragma once
#include <cstdint>

#include "engine/platform/window.h"

enum : uint32_t {
  MB_OK = 0x00,
  MB_OKCANCEL = 0x01,
  MB_YESNO = 0x04,
  MB_ICONHAND = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONASTERISK = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Text and caption are Big5; caption may be null.
using OsMessageBoxHook = int (*)(OsWindow owner, const char* text, const char* caption,
                                 uint32_t style);

// Installs a hook (null restores the default) and returns the previous one.
OsMessageBoxHook os_set_message_box_hook(OsMessageBoxHook hook);
int os_message_box(OsWindow owner, const char* text, const char* caption, uint32_t style);
int os_default_message_box(OsWindow owner, const char* text, const char* caption,
                           uint32_t style);
