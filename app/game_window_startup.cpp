// The game window's start-up (the objects that need the window, then every
// engine service and the game's long-lived objects in their order) and the
// shutdown that takes them down again.
#include <cstdio>
#include <cstring>
#include <new>

#include "app/console.h"
#include "app/game_window.h"
#include "app/game_window_pending.h"
#include "app/processes.h"
#include "battle/battle.h"
#include "engine/core/error.h"
#include "engine/core/mem_exception.h"
#include "engine/draw/dlist.h"
#include "engine/draw/shade.h"
#include "engine/files/pak.h"
#include "engine/files/update_mark.h"
#include "engine/input/input.h"
#include "engine/memory/memory.h"
#include "engine/movie/avi_player.h"
#include "engine/movie/ds_player.h"
#include "engine/objdef/objdef.h"
#include "engine/platform/gamma.h"
#include "engine/platform/message_box.h"
#include "engine/platform/string_table.h"
#include "engine/screen/screen.h"
#include "engine/script/script_module.h"
#include "engine/script/script_sched.h"
#include "engine/shape/shape.h"
#include "engine/sound/sound_list.h"
#include "engine/sound/sound_stream.h"
#include "game/accessors.h"
#include "game/object_data.h"
#include "game/path.h"
#include "game/process_manager.h"
#include "game/roles.h"
#include "game/sprite_list.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"
#include "ui/dialogue_window.h"
#include "ui/menu_manager.h"
#include "ui/message_table.h"

bool CGameWnd::Create(void* instance, const char* className, const char* title,
                      OsWindow parent) {
  // An update that did not finish may have left a mix of versions here.
  if (update_refuses_start()) return false;
  if (!m_moviePlayer) {
    if (m_movieType == 0)
      m_moviePlayer = new CDirectShowPlayer;
    else
      m_moviePlayer = new CAviPlayer;
  }
  if (!CBaseWnd::Create(instance, className, title, parent)) {
    char text[256];
    os_load_string(122, text, sizeof text);
    MessageBox(text, title, MB_ICONHAND);
    return false;
  }
  g_hWnd = m_hWnd;
  if (!m_display) {
    m_display = new CDisplay;
    if (!m_display->Create(m_hWnd, m_hardware == 1 ? m_deviceId : nullptr, 640, 480, 16,
                           m_fullScreen != 0, 0)) {
      char text[256];
      os_load_string(123, text, sizeof text);
      err_report(text);
      return false;
    }
    g_screenWidth = 640;
    g_screenHeight = 480;
    display_set_current(m_display);
  }
  if (!m_musicStream) {
    m_musicStream = new CSoundStream;
    m_musicStream->SetVolume(m_settings.m_musicVolume);
  }
  // The voice stream's volume is set when a voice starts.
  if (!m_voiceStream) m_voiceStream = new CSoundStream;
  return true;
}

namespace {
// "無法找到Shape.pak，請重新安裝遊戲" (Shape.pak not found, reinstall the game)
const char kNoShapePak[] =
    "\xB5\x4C\xAA\x6B\xA7\xE4\xA8\xEC" "Shape.pak" "\xA1\x41\xBD\xD0\xAD\xAB\xB7\x73\xA6\x77\xB8\xCB\xB9\x43\xC0\xB8";

// Each table is made, published and loaded in one step; false stops the
// start-up (the loader has recorded its error).
template <class Table>
bool make_table(Table*& field, Table*& global, const char* path) {
  field = new Table;
  global = field;
  return field->Load(path);
}
}  // namespace

bool CGameWnd::Init() {
  sys_devices_start();
  pak_init();
  // A missing main archive is not reported: the files may be plain.
  m_mainArchive = pak_mount("sv.pak");
  m_shapeArchive = pak_mount("shape.pak");
  if (!m_shapeArchive) MessageBox(kNoShapePak, nullptr, MB_OK);
  m_musicArchive = pak_mount("Music.pak");
  InstallGameInputHandler();
  RegisterCheatTable();
  input_set_repeat_times(200, 200);
  mem_pools_init(4194304, 20971520);
  snd_init();
  screen_init();
  os_get_gamma_ramp(m_hWnd, m_savedGammaRamp);
  m_gammaSaved = 1;
  SetGamma(m_settings.m_gamma);
  scr_init();
  // Script modules load through the archives too.
  scr_set_open_hook(file_open);
  scr_set_read_hook(file_read);
  scr_set_seek_hook(file_seek);
  scr_set_close_hook(file_close);
  if (!InitScriptSystem()) return false;
  SetBattleHost(GameBattleHost());
  // The battle is built over the window's display; a window that was never
  // created (the start-up run alone) has none, and no battle.
  if (m_display && !CreateBattleSystem(m_hardware != 0)) return false;
  shape_set_brightness(180);
  dlist_alloc_shades(32);
  shape_init("SHAPE\\", 102400);
  shape_add_directory("SHAPE\\");
  shape_sort_table();
  shape_load_default(1, "Default01.SHP");
  snd_scan_dir("SOUND\\");
  snd_sort_list();
  SetSoundVolume(m_settings.m_soundVolume);
  objdef_init();
  objdef_load("setting\\things.obd");
  m_fontManager.LoadFonts();
  m_fontManager.SelectFont(0);
  // Another style replaces the glyphs the font set-up just loaded.
  if (m_settings.m_font != 1) {
    const int32_t style = m_settings.m_font;
    m_settings.m_font = -1;
    SetFontStyle(style);
  }
  g_fontManager = &m_fontManager;
  if (!PathPoolsInit()) return false;
  if (!CreateSingletons()) return false;

  switch (m_jumpProc) {
    case 1:
      WorldNewGame(m_world);
      if (!WorldChangeStage(m_world, m_jumpLocation, m_jumpPos)) return false;
      m_processManager->SetProcess(PROCESS_GAME_PLAY);
      return true;
    default:
      // Only the logo (0) and a new game on a given stage (1) are first
      // processes; any other setting starts as a plain run does.
      m_processManager->SetProcess(PROCESS_LOGO);
      return true;
  }
}

bool CGameWnd::CreateSingletons() {
  try {
    m_spriteList = new CSpriteList;
    SetSpriteLists(m_spriteList, m_uiSpriteList);
    if (!m_spriteList->Init()) return false;
    m_uiSpriteList = new CSpriteList;
    SetSpriteLists(m_spriteList, m_uiSpriteList);
    if (!m_uiSpriteList->Init()) return false;
    m_menuManager = new CMenuManager;
    g_menuManager = m_menuManager;
    if (!m_menuManager->Load("setting\\control.ini")) return false;
    m_objDataTable = new CObjDataTable;
    SetObjDataTable(m_objDataTable);
    if (!m_objDataTable->Load("setting\\objects.ini")) return false;
    if (!make_table(m_roleTable, g_roleTable, "setting\\roles.ini")) return false;
    if (!make_table(m_monsterTable, g_monsterTable, "setting\\monster.ini")) return false;
    if (!make_table(m_weaponTable, g_weaponTable, "setting\\weapon.ini")) return false;
    if (!make_table(m_thingTable, g_thingTable, "setting\\defense.ini")) return false;
    if (!make_table(m_magicBallTable, g_magicBallTable, "setting\\magicball.ini")) return false;
    if (!make_table(m_magicBookTable, g_magicBookTable, "setting\\magicbook.ini")) return false;
    if (!make_table(m_treasureTable, g_treasureTable, "setting\\treasure.ini")) return false;
    if (!make_table(m_itemTable, g_itemTable, "setting\\item.ini")) return false;
    if (!make_table(m_groupTable, g_groupTable, "setting\\group.ini")) return false;
    if (!make_table(m_areaTable, g_areaTable, "setting\\area.ini")) return false;
    if (!make_table(m_messageTable, g_messageTable, "setting\\message.ini")) return false;
    if (!make_table(m_levelTable, g_levelTable, "setting\\level.ini")) return false;
    m_stringTable = new CStringTable;
    g_stringTable = m_stringTable;
    if (!m_stringTable->Load("setting\\strings.ini", "MISC")) return false;
    if (!make_table(m_magicTable, g_magicTable, "setting\\magic.ini")) return false;
    if (!make_table(m_storeTable, g_storeTable, "setting\\store.ini")) return false;
    if (!make_table(m_fixMessageTable, g_fixMessageTable, "setting\\FixMessage.ini")) return false;
    m_playerData = CreatePlayerData();
    g_playerData = m_playerData;
    InitTextWindows();
    m_processManager = new CProcessManager(MakeGameProcess);
    g_processManager = m_processManager;
    if (!m_processManager->Init()) return false;
    m_world = CreateWorld();
    g_world = m_world;
    return true;
  } catch (CMemException*) {
  } catch (const std::bad_alloc&) {
  }
  err_set_file(1, ERR_OUT_OF_MEMORY, 1114, "GameWnd");
  g_engineError.module = ERR_MODULE_GAME;
  return false;
}

namespace {
template <class T>
void drop(T*& field) {
  delete field;
  field = nullptr;
}
// A table the window made goes with its global; a global something else set
// (a test's own table) stays.
template <class T>
void drop(T*& field, T*& global) {
  if (field && global == field) global = nullptr;
  drop(field);
}
}  // namespace

// Everything the start-up made goes in an order where nothing still in use
// is already gone: the processes (and with them game play, whose stage the
// world still holds) before the world, the world and its scripts before the
// tables and sprite lists they reach, the streams and the movie player before
// the display.
CGameWnd::~CGameWnd() {
  drop(m_processManager, g_processManager);
  DestroyWorld(m_world);
  if (g_world == m_world) g_world = nullptr;
  m_world = nullptr;
  scr_unload_all();
  drop(m_menuManager, g_menuManager);
  if (m_objDataTable && GetObjDataTable() == m_objDataTable) SetObjDataTable(nullptr);
  drop(m_objDataTable);
  drop(m_roleTable, g_roleTable);
  drop(m_monsterTable, g_monsterTable);
  drop(m_weaponTable, g_weaponTable);
  drop(m_thingTable, g_thingTable);
  drop(m_magicBallTable, g_magicBallTable);
  drop(m_magicTable, g_magicTable);
  drop(m_treasureTable, g_treasureTable);
  drop(m_itemTable, g_itemTable);
  drop(m_groupTable, g_groupTable);
  drop(m_messageTable, g_messageTable);
  if (m_spriteList || m_uiSpriteList)
    SetSpriteLists(GetSpriteList() == m_spriteList ? nullptr : GetSpriteList(),
                   GetUISpriteList() == m_uiSpriteList ? nullptr : GetUISpriteList());
  drop(m_spriteList);
  drop(m_uiSpriteList);
  drop(m_musicStream);
  drop(m_voiceStream);
  drop(m_moviePlayer);
  // The battle's objects borrow the display's surfaces.
  if (GetBattleHost() == GameBattleHost() && g_gameWnd == this) {
    DestroyBattleSystem();
    SetBattleHost(nullptr);
  }
  if (m_display && display_current() == m_display) display_set_current(nullptr);
  drop(m_display);
  drop(m_stringTable, g_stringTable);
  drop(m_storeTable, g_storeTable);
  drop(m_areaTable, g_areaTable);
  // The last tables go as well, so that a leak check sees nothing; nothing
  // uses them any more.
  drop(m_magicBookTable, g_magicBookTable);
  drop(m_levelTable, g_levelTable);
  drop(m_fixMessageTable, g_fixMessageTable);
  DestroyPlayerData(m_playerData);
  if (g_playerData == m_playerData) g_playerData = nullptr;
  m_playerData = nullptr;
  FlushInputRecording();
  SaveSettings();
  ShutdownEngine();
  if (g_fontManager == &m_fontManager) g_fontManager = nullptr;
  if (g_cursor == &m_cursor) g_cursor = nullptr;
  if (g_gameSettings == &m_settings) g_gameSettings = nullptr;
  if (game_services() == this) game_set_services(nullptr);
  if (g_gameWnd == this) g_gameWnd = nullptr;
}

void CGameWnd::ShutdownEngine() {
  m_fontManager.FreeFonts();
  PathPoolsShutdown();
  FreeTextWindows();
  scr_shutdown();
  objdef_free();
  snd_free_list();
  shape_shutdown();
  mem_pools_free();
  if (m_gammaSaved) os_set_gamma_ramp(m_hWnd, m_savedGammaRamp);
  dlist_shutdown();
  snd_shutdown();
  screen_shutdown();
  sys_devices_stop();
}
