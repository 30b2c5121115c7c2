#include <cstdio>
#include <cstring>
#include <new>

#include "app/game_window.h"
#include "engine/core/error.h"
#include "engine/core/mem_exception.h"
#include "engine/platform/message_box.h"
#include "engine/platform/process.h"
#include "engine/platform/string_table.h"

namespace {
constexpr const char* kUsage =
    "usage: SV [-window] [-Save [FILE]] [-Load [FILE]] [-cheat] [-ds | -vfw] [-VER]\n"
    "  -window       play in a window instead of the full screen\n"
    "  -Save [FILE]  record the game-play input into FILE\n"
    "  -Load [FILE]  play the game-play input recorded in FILE\n"
    "  -cheat        allow the cheat console\n"
    "  -ds, -vfw     the movie player to use\n"
    "  -VER          show the version and end\n"
    "The game is played in the current folder; other words are ignored.\n";

// --help is answered before the settings are read or anything is started;
// a word of the long form the game does not know is a mistake (the game's
// own options have one dash). 0 goes on, else the exit code.
int check_long_options(int argc, char** argv) {
  for (int a = 1; a < argc; ++a)
    if (argv[a] && (!strcmp(argv[a], "--help") || !strcmp(argv[a], "-h"))) {
      std::fputs(kUsage, stdout);
      return -1;
    }
  for (int a = 1; a < argc; ++a)
    if (argv[a] && !strncmp(argv[a], "--", 2)) {
      std::fprintf(stderr, "SV: unknown option %s\n", argv[a]);
      return 2;
    }
  return 0;
}

void out_of_memory(const char* title) {
  char text[64];
  os_load_string(121, text, sizeof text);
  os_message_box(nullptr, text, title, MB_ICONHAND);
}
}  // namespace

int GameMain(int argc, char** argv, CGameWnd* (*make)()) {
  if (int code = check_long_options(argc, argv)) return code < 0 ? 0 : code;
  char title[256];
  os_load_string(1, title, sizeof title);
  // COM has no counterpart here: nothing to start or end.
  try {
    CGameWnd* wnd = make ? make() : new CGameWnd;
    if (wnd->GetHardware() == -1) {
      // The display settings were never chosen: the settings program runs
      // instead of the game. The game window is left as it is (nothing is
      // written to the store).
      if (os_start_program("SVSetup.EXE") != 0) return 0;
      os_message_box(nullptr,
                     "\xb5\x4c\xaa\x6b\xb1\xd2\xb0\xca\xb3\x5d\xa9\x77\xb5\x7b\xa6\xa1\xa1\x43",
                     nullptr, MB_ICONEXCLAMATION);  // 無法啟動設定程式。
    }
    ParseStartOptions(argc, argv);
    wnd->ParseCommandLine(argc, argv);
    if (!wnd->Create(nullptr, "Selvaris", title, nullptr)) return 0;
    wnd->Show(SW_SHOW);
    wnd->Update();
    wnd->Run();
    delete wnd;
  } catch (CMemException*) {
    out_of_memory(title);
  } catch (const std::bad_alloc&) {
    out_of_memory(title);
  }
  return 0;
}
