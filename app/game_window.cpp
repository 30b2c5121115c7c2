#include "app/game_window.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/screen_link.h"
#include "battle/battle.h"
#include "engine/core/error.h"
#include "engine/draw/dlist.h"
#include "engine/font/font.h"
#include "engine/input/input.h"
#include "engine/memory/memory.h"
#include "engine/movie/avi_player.h"
#include "engine/movie/ds_player.h"
#include "engine/platform/clock.h"
#include "engine/platform/message_box.h"
#include "engine/platform/registry.h"
#include "engine/platform/string_table.h"
#include "engine/screen/screen.h"
#include "engine/sound/sound_stream.h"
#include "engine/timing/frame.h"
#include "game/accessors.h"
#include "game/process.h"
#include "game/process_manager.h"
#include "game/sprite_list.h"
#include "game/stage.h"

const char kSettingsKey[] = "Software\\ROZUREZUR\\Selvaris";
CGameWnd* g_gameWnd = nullptr;

CGameWnd* GetGameWnd() { return g_gameWnd; }

namespace {
constexpr int kInputBufferBytes = kInputRecordSize * kInputBufferRecords;

void copy_text(char* dst, size_t size, const char* src) {
  snprintf(dst, size, "%s", src ? src : "");
}

// Error texts of DirectDraw results MAKE_DDHRESULT(n): n and the text number.
struct DDText {
  uint16_t n;
  uint16_t id;
};
const DDText kDirectDrawTexts[] = {
    {5, 21},    {10, 22},   {20, 24},   {40, 32},   {55, 35},   {90, 38},   {95, 42},
    {100, 43},  {110, 44},  {120, 46},  {130, 47},  {145, 49},  {150, 51},  {160, 53},
    {170, 54},  {180, 55},  {205, 57},  {210, 59},  {212, 62},  {215, 60},  {220, 61},
    {222, 66},  {225, 68},  {230, 69},  {240, 70},  {250, 73},  {255, 87},  {260, 75},
    {280, 78},  {290, 79},  {310, 80},  {316, 81},  {317, 82},  {320, 83},  {330, 85},
    {335, 92},  {340, 93},  {350, 94},  {360, 95},  {380, 97},  {382, 98},  {384, 99},
    {387, 101}, {400, 31},  {410, 104}, {420, 105}, {430, 106}, {435, 27},  {440, 107},
    {450, 108}, {460, 109}, {470, 110}, {480, 111}, {490, 112}, {510, 114}, {520, 115},
    {537, 117}, {540, 118}, {560, 120}, {561, 45},  {562, 34},  {563, 65},  {564, 102},
    {565, 67},  {566, 103}, {567, 30},  {568, 58},  {569, 71},  {570, 40},  {571, 39},
    {572, 76},  {573, 77},  {574, 23},  {575, 56},  {576, 64},  {577, 100}, {578, 74},
    {579, 50},  {580, 84},  {581, 36},  {582, 86},  {583, 26},  {584, 89},  {585, 25},
    {586, 63},  {587, 119}, {588, 41},  {589, 91},  {590, 116}, {591, 72},  {592, 52},
    {620, 33},  {640, 28},  {660, 29},  {680, 90},
};

constexpr uint32_t kDDFacility = 0x88760000u;
constexpr uint32_t kDSFacility = 0x88780000u;
constexpr uint32_t kAviBase = 0x80044000u;  // MAKE_AVIERR(0)

// The text number of a result of the DirectX family, 0 when the result has
// none (the caller's buffer is left as it is).
int result_text_id(uint32_t r) {
  switch (r) {
    case 0x80004001u: return 113;  // E_NOTIMPL
    case 0x80004005u: return 37;   // E_FAIL
    case 0x800401F0u: return 88;   // CO_E_NOTINITIALIZED
    case 0x8007000Eu: return 96;   // E_OUTOFMEMORY
    case 0x80070057u: return 48;   // E_INVALIDARG
    case 0x80004002u:              // E_NOINTERFACE
    case 0x80040110u:              // CLASS_E_NOAGGREGATION
      return 0;
    default: break;
  }
  if ((r & 0xFFFF0000u) == kDDFacility) {
    uint32_t n = r & 0xFFFF;
    for (const DDText& t : kDirectDrawTexts)
      if (t.n == n) return t.id;
    return 2;
  }
  if ((r & 0xFFFF0000u) == kDSFacility) {
    switch (r & 0xFFFF) {
      case 10: case 30: case 50: case 70: case 100: case 120: case 130: case 150: case 160:
      case 170:
        return 0;
      default: return 2;
    }
  }
  if (r >= kAviBase + 101 && r <= kAviBase + 199) {
    uint32_t n = r - kAviBase;
    if ((n >= 101 && n <= 114) || n == 116 || n == 117 || n == 198 || n == 199) return 0;
  }
  return 2;
}

// Reads a DWORD value of the right type into field; false when missing.
bool read_dword(OsRegKey* key, const char* name, uint32_t* value) {
  uint32_t type = 0, v = 0, size = sizeof v;
  if (os_reg_query_value(key, name, &type, &v, &size) != REG_OK) return false;
  if (type != REG_DWORD || size != sizeof v) return false;
  *value = v;
  return true;
}

void write_dword(OsRegKey* key, const char* name, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  os_reg_set_value(key, name, REG_DWORD, &v, sizeof v);
}

void write_string(OsRegKey* key, const char* name, const char* text) {
  os_reg_set_value(key, name, REG_SZ, text, static_cast<uint32_t>(strlen(text)));
}
}  // namespace

CGameWnd::CGameWnd()
    : m_quit(0),
      // The Esc latch starts set, so the first Esc of a run that played no
      // movie yet reaches the game.
      m_escLatch(1),
      m_paused(0),
      m_display(nullptr),
      m_musicStream(nullptr),
      m_voiceStream(nullptr),
      m_moviePlayer(nullptr),
      m_gameSpeed(1),
      m_processManager(nullptr),
      m_spriteList(nullptr),
      m_uiSpriteList(nullptr),
      m_menuManager(nullptr),
      m_objDataTable(nullptr),
      m_magicTable(nullptr),
      m_world(nullptr),
      m_stringTable(nullptr),
      m_storeTable(nullptr),
      m_roleTable(nullptr),
      m_monsterTable(nullptr),
      m_weaponTable(nullptr),
      m_thingTable(nullptr),
      m_itemTable(nullptr),
      m_magicBallTable(nullptr),
      m_magicBookTable(nullptr),
      m_treasureTable(nullptr),
      m_groupTable(nullptr),
      m_areaTable(nullptr),
      m_messageTable(nullptr),
      m_levelTable(nullptr),
      m_fixMessageTable(nullptr),
      m_playerData(nullptr),
      m_inputBuffer(nullptr),
      m_inputCount(0),
      m_inputFilePos(0),
      m_inputAvailable(-1),
      m_fullScreen(1),
      m_softwareCursor(1),
      m_hardware(-1),
      m_movieType(0),
      m_jumpProc(0),
      m_jumpLocation(1),
      m_jumpPos(1),
      m_showFPS(1),
      m_d3dDevice(0),
      m_gammaSaved(0),
      m_mainArchive(nullptr),
      m_shapeArchive(nullptr),
      m_musicArchive(nullptr) {
  m_musicName[0] = 0;
  m_inputFileName[0] = 0;
  copy_text(m_startScript, sizeof m_startScript, "Story500");
  memset(m_deviceId, 0, sizeof m_deviceId);
  memset(m_savedGammaRamp, 0, sizeof m_savedGammaRamp);
  for (int32_t& slot : m_scriptModules) slot = -1;
  g_cursor = &m_cursor;
  g_gameSettings = &m_settings;
  g_gameWnd = this;
  game_set_services(this);
  LoadSettings();
}

void CGameWnd::LoadSettings() {
  OsRegKey* key = os_reg_open_key(kSettingsKey);
  if (!key) return;
  CGameSettings& s = m_settings;
  uint32_t v;
  if (read_dword(key, "SoundVol", &v)) s.m_soundVolume = v > 256 ? 128 : static_cast<int32_t>(v);
  if (read_dword(key, "MusicVol", &v)) s.m_musicVolume = v > 256 ? 128 : static_cast<int32_t>(v);
  if (read_dword(key, "Gamma", &v)) s.m_gamma = v > 16 ? 8 : static_cast<int32_t>(v);
  struct Plain {
    const char* name;
    int32_t* field;
  };
  const Plain plain[] = {
      {"TalkSpeed", &s.m_talkSpeed},     {"SceneEffect", &s.m_sceneEffect},
      {"MagicEffect", &s.m_magicEffect}, {"Mask", &s.m_mask},
      {"Walk", &s.m_walk},               {"Font", &s.m_font},
      {"Movie", &s.m_movie},             {"BattleScene", &s.m_battleScene},
      {"BattleInterlace", &s.m_battleInterlace}, {"BattleShadow", &s.m_battleShadow},
      {"ShowAllItem", &s.m_showAllItem}, {"MovieType", &m_movieType},
      {"JumpProc", &m_jumpProc},         {"JumpLocation", &m_jumpLocation},
      {"JumpPos", &m_jumpPos},
  };
  for (const Plain& p : plain) {
    if (read_dword(key, p.name, &v)) *p.field = static_cast<int32_t>(v);
    if (p.field == &s.m_mask) s.m_mask = 1;  // always on, whatever was stored
  }
  if (read_dword(key, "ShowFPS", &v)) m_showFPS = v != 0 ? 1 : 0;
  m_hardware = -1;
  if (read_dword(key, "Hardware", &v)) m_hardware = static_cast<int32_t>(v);
  m_d3dDevice = 0;
  if (read_dword(key, "D3DDevice", &v)) m_d3dDevice = static_cast<int32_t>(v);

  memset(m_deviceId, 0, sizeof m_deviceId);
  uint8_t id[16] = {};
  uint32_t type = 0, size = sizeof id;
  if (os_reg_query_value(key, "ID", &type, id, &size) == REG_OK && type == REG_BINARY)
    memcpy(m_deviceId, id, sizeof id);

  // New games always start with the same script, whatever is stored.
  char text[260] = {};
  size = sizeof m_startScript;
  os_reg_query_value(key, "StartScript", &type, text, &size);
  copy_text(m_startScript, sizeof m_startScript, "Story500");

  memset(text, 0, sizeof text);
  size = sizeof text - 1;
  if (os_reg_query_value(key, "Battle", &type, text, &size) == REG_OK && type == REG_SZ &&
      strcasecmp(text, "Virtual") == 0)
    s.m_flags |= GW_VIRTUAL_BATTLES;
  os_reg_close_key(key);
}

void CGameWnd::SaveSettings() {
  OsRegKey* key = os_reg_create_key(kSettingsKey);
  if (!key) return;
  const CGameSettings& s = m_settings;
  write_dword(key, "SoundVol", s.m_soundVolume);
  write_dword(key, "MusicVol", s.m_musicVolume);
  write_dword(key, "Gamma", s.m_gamma);
  write_dword(key, "TalkSpeed", s.m_talkSpeed);
  write_dword(key, "SceneEffect", s.m_sceneEffect);
  write_dword(key, "MagicEffect", s.m_magicEffect);
  write_dword(key, "Mask", s.m_mask);
  write_dword(key, "Walk", s.m_walk);
  write_dword(key, "Font", s.m_font);
  write_dword(key, "Movie", s.m_movie);
  write_dword(key, "BattleScene", s.m_battleScene);
  write_dword(key, "BattleInterlace", s.m_battleInterlace);
  write_dword(key, "BattleShadow", s.m_battleShadow);
  write_dword(key, "ShowAllItem", s.m_showAllItem);
  write_dword(key, "MovieType", m_movieType);
  write_dword(key, "JumpProc", m_jumpProc);
  write_dword(key, "JumpLocation", m_jumpLocation);
  write_dword(key, "JumpPos", m_jumpPos);
  write_dword(key, "ShowFPS", m_showFPS ? 1 : 0);
  if (m_hardware != -1) write_dword(key, "Hardware", m_hardware);
  write_string(key, "StartScript", m_startScript);
  write_string(key, "Battle", (s.m_flags & GW_VIRTUAL_BATTLES) ? "Virtual" : "");
  os_reg_close_key(key);
}

void CGameWnd::GetErrorText(int32_t flag, int32_t code, char* buffer, int size) {
  int id;
  if (flag != 0) {
    id = (code >= -6 && code <= -1) ? 2 - code : 2;
  } else {
    id = result_text_id(static_cast<uint32_t>(code));
    if (id == 0) return;
  }
  os_load_string(static_cast<uint32_t>(id), buffer, size);
}

namespace {
// Ticks (1/1024 s) to whole milliseconds, rounded up so that the wait
// reaches the due time; never less than 1.
uint32_t ticks_to_ms(int32_t ticks) {
  if (ticks <= 0) return 1;
  return static_cast<uint32_t>((static_cast<int64_t>(ticks) * 125 + 127) / 128);
}
}  // namespace

CProcess* CGameWnd::CurrentProcess() { return GetCurrentProcess(); }

void CGameWnd::SwitchProcess() {
  if (CProcessManager* pm = GetProcessManager()) pm->Switch();
}

void CGameWnd::Run() {
  screen_set_present_mode(0);
  frame_set_mode(FRAME_MODE_WAIT | FRAME_MODE_SKIP);
  if (!Init()) {
    char text[256];
    os_load_string(124, text, sizeof text);
    if (m_display) m_display->RestoreMode();
    err_report(text);
    return;
  }
  // The game's own pointer replaces the system one.
  os_show_cursor(m_softwareCursor == 0);
  m_cursor.SetKind(0);
  m_cursor.SetVisible(true);
  fps_reset();
  frame_timer_reset();
  SwitchProcess();

  while (!m_quit) {
    // Every waiting message is handled before anything is updated or drawn.
    OsMessage msg;
    if (os_peek_message(&msg, true)) {
      os_translate_message(&msg);
      os_dispatch_message(&msg);
      continue;
    }
    // Nothing runs while another application is active.
    if (!m_active) {
      os_wait_message();
      continue;
    }
    UpdateMusicFade();

    bool stepped = false;
    if (!m_paused && frame_is_due()) {
      stepped = true;
      m_cursor.Update();
      for (int32_t i = 0; i < m_gameSpeed; ++i) {
        if (CProcess* p = CurrentProcess()) p->Update();
        frame_tick_inc();
        kbd_update();
        SwitchProcess();
      }
      frame_done();
    }

    if (frame_should_draw() || (m_settings.m_flags & GW_DRAW_EVERY_PASS)) {
      DrawOverlay(fps_value());
      if (CProcess* p = CurrentProcess()) p->Draw();
      if (m_softwareCursor == 1) m_cursor.Draw();
      screen_present();
      frame_clear_count();
      fps_sample();
    }

    // Nothing was due: rest until the next update instead of spinning. A
    // paused game waits one period at a time for its Pause key.
    if (!stepped && !m_quit) {
      const int32_t ticks = m_paused ? frame_period() : frame_ticks_until_due();
      os_sleep(ticks_to_ms(ticks));
    }
  }
}

void CGameWnd::DrawOverlay(int32_t fps) {
  // Above every game layer and below the pointer, white with a black shadow.
  constexpr int32_t kLayer = 4093;
  constexpr uint16_t kColour = 0xFFFF, kShadow = 0;
  if (m_showFPS == 1) font_printf(8, 8, kLayer, kColour, kShadow, "FPS=%d", fps);
  if (!(m_settings.m_flags & GW_DEBUG) || !kbd_is_held(KEY_RCTRL)) return;
  const CSpriteList* sprites = GetSpriteList();
  font_printf(8, 36, kLayer, kColour, kShadow, "Free sprites=%d", sprites ? sprites->FreeSlotCount() : 0);
  font_printf(8, 50, kLayer, kColour, kShadow, "Free local=%d", lmem_free_space());
  font_printf(8, 64, kLayer, kColour, kShadow, "Free global=%d", gmem_free_space());
  // With a stage, the pointer's place on the map: the view's left edge
  // added, y counted up from the map's bottom row.
  int32_t x = 0, y = 0;
  input_get_mouse_pos(&x, &y);
  if (const CStage* stage = GetCurrentMap()) {
    x = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(stage->GetViewX()));
    y = static_cast<int32_t>(static_cast<uint32_t>(stage->GetMapHeight()) - static_cast<uint32_t>(y) -
                             static_cast<uint32_t>(stage->GetViewY()) - 1u);
  }
  font_printf(8, 78, kLayer, kColour, kShadow, "(%d,%d)", x, y);
  // Commands the full arena had to drop since start-up.
  font_printf(8, 92, kLayer, kColour, kShadow, "Dropped draws=%u", dlist_dropped_commands());
}

bool CGameWnd::Quit() {
  m_escLatch = 1;
  m_quit = 1;
  return true;
}

void CGameWnd::TogglePause() {
  m_paused = !m_paused;
  // No time is caught up after a pause.
  frame_timer_reset();
}

int CGameWnd::MessageBox(const char* text, const char* caption, uint32_t style) {
  if (m_display) m_display->FlipToGdi();
  return CBaseWnd::MessageBox(text, caption, style);
}

bool CGameWnd::CanToggleFullScreen() const { return !IsInBattle(); }

void CGameWnd::UpdateMusicFade() {
  if (m_musicStream) m_musicStream->UpdateFade();
}

void CGameWnd::OnKeyDown(uintptr_t wParam, intptr_t lParam) {
  switch (wParam) {
    case VK_PAUSE: TogglePause(); break;
    case VK_ESCAPE:
      // The first Esc after the latch was cleared only sets it: the game
      // does not see that press.
      if (!m_escLatch) {
        m_escLatch = 1;
        return;
      }
      break;
    case VK_MULTIPLY: g_screenshotRequest = 1; break;
    default: break;
  }
  kbd_key_down(static_cast<uint32_t>(lParam));
}

void CGameWnd::OnKeyUp(uintptr_t, intptr_t lParam) { kbd_key_up(static_cast<uint32_t>(lParam)); }

void CGameWnd::OnSysKeyUp(uintptr_t, intptr_t lParam) {
  kbd_key_up(static_cast<uint32_t>(lParam));
}

void CGameWnd::OnChar(uintptr_t wParam, intptr_t) { kbd_set_char(static_cast<uint32_t>(wParam)); }

void CGameWnd::OnSysChar(uintptr_t wParam, intptr_t) {
  kbd_set_char(static_cast<uint32_t>(wParam));
}

void CGameWnd::OnActivateApp(int active) {
  if (m_moviePlayer) m_moviePlayer->OnActivate(active != 0);
  for (CSoundStream* s : {m_musicStream, m_voiceStream}) {
    if (!s) continue;
    if (active)
      s->Resume();
    else
      s->Pause();
  }
}

#define GW_MOUSE_HANDLER(name)                                  \
  void CGameWnd::name(uintptr_t wParam, intptr_t lParam) {      \
    mouse_on_message(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam)); \
  }
GW_MOUSE_HANDLER(OnMouseMove)
GW_MOUSE_HANDLER(OnLButtonDown)
GW_MOUSE_HANDLER(OnLButtonUp)
GW_MOUSE_HANDLER(OnLButtonDblClk)
GW_MOUSE_HANDLER(OnRButtonDown)
GW_MOUSE_HANDLER(OnRButtonUp)
GW_MOUSE_HANDLER(OnRButtonDblClk)
GW_MOUSE_HANDLER(OnMButtonDown)
GW_MOUSE_HANDLER(OnMButtonUp)
GW_MOUSE_HANDLER(OnMButtonDblClk)
#undef GW_MOUSE_HANDLER

void CGameWnd::OnSysKeyDown(uintptr_t wParam, intptr_t lParam) {
  if (wParam == VK_RETURN) {
    if (CanToggleFullScreen()) {
      const bool playing = m_moviePlayer && m_moviePlayer->IsPlaying();
      if (playing) m_moviePlayer->Pause();
      // The battle's objects stand on the display's surfaces, which the
      // switch replaces.
      DestroyBattleSystem();
      if (m_display) m_display->ToggleFullScreen(m_hWnd);
      if (playing) {
        m_moviePlayer->SetTarget(m_display ? m_display->m_front : nullptr);
        m_moviePlayer->Resume();
      }
      // When this fails there is no battle until the next switch, and a
      // fight asked for meanwhile is skipped as not lost.
      CreateBattleSystem(m_hardware != 0);
    }
  } else if (wParam == VK_F4) {
    Quit();
  }
  // The key is recorded in every case, also when the switch was refused.
  kbd_key_down(static_cast<uint32_t>(lParam));
}

void CGameWnd::OnMove(uintptr_t, intptr_t) { OnSize(0, 0); }

// The client area in screen coordinates follows the window.
void CGameWnd::OnSize(uintptr_t, intptr_t) {
  if (!m_hWnd) return;
  int x = 0, y = 0, w = 0, h = 0;
  os_get_client_origin(m_hWnd, &x, &y);
  os_get_client_size(m_hWnd, &w, &h);
  const DisplayRect rect{x, y, x + w, y + h};
  if (m_display) m_display->SetWindowRect(rect);
  if (m_moviePlayer) m_moviePlayer->SetTargetRect(&rect);
}

bool CGameWnd::OnSysCommand(uintptr_t wParam, intptr_t) {
  if ((wParam & 0xFFF0) == SC_CLOSE) return Quit();
  return false;
}

void CGameWnd::OnDestroy() {
  if (m_musicStream) m_musicStream->Stop();
  if (m_voiceStream) m_voiceStream->Stop();
  os_post_quit_message(0);
  // The window is gone: the loop ends as after Quit.
  m_quit = 1;
}

// ---- command line ----

void CGameWnd::ParseCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!a) continue;
    if (strcasecmp(a, "-window") == 0)
      m_fullScreen = 0;
    else if (strcasecmp(a, "-cheat") == 0)
      m_settings.m_flags |= GW_CHEAT;
    else if (strcasecmp(a, "-mxqurtaw") == 0)
      m_settings.m_flags |= GW_DEBUG | GW_CHEAT;
    else if (strcasecmp(a, "-ds") == 0)
      m_movieType = 0;
    else if (strcasecmp(a, "-vfw") == 0)
      m_movieType = 1;
  }
}

void CGameWnd::SetInputFileName(const char* name) {
  if (name && strlen(name) < sizeof m_inputFileName) copy_text(m_inputFileName, sizeof m_inputFileName, name);
}

void ParseStartOptions(int argc, char** argv) {
  CGameWnd* wnd = GetGameWnd();
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!a) continue;
    if (strcasecmp(a, "-?") == 0) continue;
    // The box waits to be closed; the game then starts as it would have.
    if (strcasecmp(a, "-VER") == 0) {
      os_message_box(nullptr, "V1.0", "Selvaris", MB_OK);
      continue;
    }
    bool save = strcasecmp(a, "-Save") == 0;
    bool load = strcasecmp(a, "-Load") == 0;
    if (!save && !load) continue;
    if (wnd) wnd->GetSettings().SetFlag(save ? GW_RECORD_INPUT : GW_PLAY_INPUT);
    if (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-') {
      const char* name = argv[++i];
      bool storable = strlen(name) < 128;
      if (save && storable) {
        // The old recording goes only when the new one can be made in its
        // place: emptying the file does both at once. A name that cannot be
        // kept is left alone.
        if (FILE* f = fopen(name, "wb")) fclose(f);
      }
      if (wnd && storable) wnd->SetInputFileName(name);
    }
  }
}

// ---- input recording ----

void CGameWnd::RecordOrPlayInput() {
  if (m_settings.m_flags & GW_RECORD_INPUT) {
    InputRecord r;
    const InputState* in = input_state();
    r.keyBits = in->keyBits;
    r.mouseBits = in->mouseBits;
    r.x = in->x;
    r.y = in->y;
    memcpy(r.keyHeld, g_keyHeld, sizeof r.keyHeld);
    // Reading the typed character takes it: it goes straight back for the
    // game to take.
    r.lastChar = kbd_get_char();
    kbd_set_char(r.lastChar);
    RecordInput(r);
  } else if (m_settings.m_flags & GW_PLAY_INPUT) {
    InputRecord r;
    if (PlayInput(&r)) {
      InputState* in = input_state();
      in->keyBits = r.keyBits;
      in->mouseBits = r.mouseBits;
      in->x = r.x;
      in->y = r.y;
      memcpy(g_keyHeld, r.keyHeld, sizeof r.keyHeld);
      kbd_set_char(r.lastChar);
      input_set_mouse_pos(r.x, r.y);
    }
  }
}

void CGameWnd::RecordInput(const InputRecord& record) {
  if (!m_inputBuffer) {
    m_inputBuffer = new uint8_t[kInputBufferBytes];
    m_inputCount = 0;
  }
  if (m_inputCount < 0 || m_inputCount >= kInputBufferRecords) m_inputCount = 0;
  input_record_pack(record, m_inputBuffer + m_inputCount * kInputRecordSize);
  if (++m_inputCount == kInputBufferRecords) {
    AppendInputBuffer();
    m_inputCount = 0;
  }
}

bool CGameWnd::PlayInput(InputRecord* record) {
  if (!m_inputBuffer) {
    m_inputBuffer = new uint8_t[kInputBufferBytes];
    m_inputCount = 0;
    m_inputFilePos = 0;
    m_inputAvailable = -1;
  }
  if (m_inputAvailable == 0) return false;
  if (m_inputCount >= m_inputAvailable) {
    size_t got = 0;
    if (FILE* f = fopen(m_inputFileName, "rb")) {
      if (fseek(f, m_inputFilePos, SEEK_SET) == 0)
        got = fread(m_inputBuffer, 1, kInputBufferBytes, f);
      fclose(f);
    }
    m_inputFilePos += static_cast<int32_t>(got);
    m_inputAvailable = static_cast<int32_t>(got / kInputRecordSize);
    m_inputCount = 0;
    if (m_inputAvailable == 0) return false;
  }
  *record = input_record_unpack(m_inputBuffer + m_inputCount * kInputRecordSize);
  ++m_inputCount;
  return true;
}

// Appends the buffered records to the recording file; failures are silent
// and the game goes on. Only a plain file is looked at: a member of an
// archive by that name must not hide the recording.
void CGameWnd::AppendInputBuffer() {
  if (!m_inputBuffer || m_inputCount <= 0) return;
  FILE* f = fopen(m_inputFileName, "ab");
  if (!f) return;
  fwrite(m_inputBuffer, kInputRecordSize, static_cast<size_t>(m_inputCount), f);
  fclose(f);
}

void CGameWnd::FlushInputRecording() {
  if ((m_settings.m_flags & GW_RECORD_INPUT) && m_inputBuffer && m_inputCount >= 0) AppendInputBuffer();
  delete[] m_inputBuffer;
  m_inputBuffer = nullptr;
}
