// The game window's services: music, voice and movies by name, volumes,
// gamma, the font style, the status box, the new-game reset and the debug
// reloads. The free services beside it are the model's (game/services.cpp).
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "app/game_window.h"
#include "app/game_window_pending.h"
#include "engine/files/pak.h"
#include "engine/font/font.h"
#include "engine/movie/movie_player.h"
#include "engine/objdef/objdef.h"
#include "engine/platform/fs.h"
#include "engine/platform/gamma.h"
#include "engine/platform/window.h"
#include "engine/script/script_module.h"
#include "engine/sound/dsound.h"
#include "engine/sound/sound_list.h"
#include "engine/sound/sound_stream.h"
#include "game/accessors.h"
#include "game/roles.h"
#include "game/services.h"
#include "game/sprite_list.h"
#include "ui/message_box.h"

namespace {
constexpr size_t kMusicNameSize = 128;
constexpr size_t kVoiceNameSize = 256;

// The last voice played: one value for the whole run, never cleared.
char g_lastVoice[kVoiceNameSize];

bool plain_file_exists(const char* path) {
  const int32_t h = os_open(path, 0);
  if (h < 0) return false;
  os_close(h);
  return true;
}

// Where a named sound plays from: a plain file of that path, else a member
// of the mounted music archive whose name begins with it (the archive file
// opened at the member's offset). Found nowhere, the path with its "*" goes
// on and opening it fails, so nothing plays.
bool locate_sound(const char* path, PakArchive* musicArchive, char* out, size_t size,
                  uint32_t* offset) {
  *offset = 0;
  if (plain_file_exists(path)) {
    snprintf(out, size, "%s", path);
    return true;
  }
  char pattern[300];
  snprintf(pattern, sizeof pattern, "%s*", path);
  char found[kPakNameSize];
  if (musicArchive && pak_find_first(pattern, 0, found) != -1 && pak_found_archive() == musicArchive) {
    snprintf(out, size, "%s", "Music.PAK");
    *offset = pak_found_offset();
    return true;
  }
  snprintf(out, size, "%s", pattern);
  return false;
}

// The two quiet tracks play half as loud again, up to 255.
int32_t music_volume_for(const char* path, int32_t volume) {
  for (const char* loud : {"MUSIC\\TRACK34.WAV", "MUSIC\\TRACK17.WAV"}) {
    if (strcasecmp(path, loud) == 0) {
      volume = volume * 3 / 2;
      if (volume >= 255) volume = 255;
    }
  }
  return volume;
}
}  // namespace

bool CGameWnd::PlayMusic(const char* name, bool loop, int32_t fadeInSteps) {
  if (!name || name[0] == 0 || strcasecmp(name, "NULL") == 0) {
    m_musicName[0] = 0;
    if (m_musicStream) m_musicStream->Stop();
    return true;
  }
  // The same music again only comes back up; a faded or stopped one counts.
  if (strcasecmp(name, m_musicName) == 0) {
    if (m_musicStream) m_musicStream->FadeIn(40);
    return true;
  }
  // A name that cannot be kept, or that would leave the game folder, plays
  // nothing and leaves the current music alone.
  char path[160];
  if (strlen(name) >= kMusicNameSize || !MusicPath(name, path, sizeof path)) return true;
  snprintf(m_musicName, sizeof m_musicName, "%s", name);
  char source[300];
  uint32_t offset = 0;
  const bool found = locate_sound(path, m_musicArchive, source, sizeof source, &offset);
  if (m_musicStream && g_directSound) {
    // A track that is not there leaves silence, not the last one going on.
    if (!found) m_musicStream->Stop();
    m_musicStream->Play(g_directSound, source, offset, loop, fadeInSteps);
    m_musicStream->SetVolume(music_volume_for(path, m_settings.m_musicVolume));
  }
  return true;
}

void CGameWnd::FadeOutMusic(int32_t steps) {
  if (!m_musicStream) return;
  if (steps > 0)
    m_musicStream->FadeOut(steps);
  else
    m_musicStream->Stop();
}

void CGameWnd::SetMusicVolume(int32_t v) {
  m_settings.m_musicVolume = v;
  if (m_musicStream) m_musicStream->SetVolume(v);
}

bool CGameWnd::PlayVoice(const char* name) {
  if (!name) return true;
  if (strcasecmp(name, g_lastVoice) == 0) return true;
  char path[300];
  if (strlen(name) >= kVoiceNameSize || !VoicePath(name, path, sizeof path)) return true;
  snprintf(g_lastVoice, sizeof g_lastVoice, "%s", name);
  char source[320];
  uint32_t offset = 0;
  locate_sound(path, m_musicArchive, source, sizeof source, &offset);
  if (m_voiceStream && g_directSound) {
    m_voiceStream->Open(g_directSound, source, offset, false);
    m_voiceStream->SetVolume(m_settings.m_soundVolume);
    m_voiceStream->Start();
  }
  return true;
}

void CGameWnd::StopVoice() {
  if (m_voiceStream) m_voiceStream->Stop();
}

void CGameWnd::ShowStatusMessage(const char* text, int32_t updates, uint16_t colour, uint16_t shadow) {
  ::ShowStatusMessage(text, updates, colour, shadow);
}

int CGameWnd::MovieFrame(OsSurface* frame, const DisplayRect*, const DisplayRect*, void* user) {
  CGameWnd* wnd = static_cast<CGameWnd*>(user);
  if (!wnd || wnd->m_escLatch) return MOVIE_CB_STOP;
  if (!frame) return 0;
  CDisplay* display = wnd->m_display;
  if (!display || !wnd->m_moviePlayer) return 0;
  if (uint8_t* pixels = display->LockBack()) {
    const DisplayRect rect{0, 0, display->m_width, 480};
    wnd->m_moviePlayer->DrawToMemory(pixels, display->m_width, display->m_height,
                                     display->m_lockPitch, &rect);
    display->UnlockBack();
  }
  display->Present();
  return MOVIE_CB_SHOWN;
}

bool CGameWnd::PlayMovie(const char* name) {
  char path[300];
  if (!name || !MoviePath(name, path, sizeof path)) return false;
  int x = 0, y = 0, w = 0, h = 0;
  if (m_hWnd) {
    os_get_client_origin(m_hWnd, &x, &y);
    os_get_client_size(m_hWnd, &w, &h);
  }
  const DisplayRect client{x, y, x + w, y + h};
  if (!m_moviePlayer) return false;
  if (!m_moviePlayer->Open(m_display ? m_display->m_dd : nullptr, g_directSound, path, 0)) return false;
  if (m_musicStream) {
    m_musicStream->FadeOut(1);
    UpdateMusicFade();
  }
  const bool pointerShown = CursorIsVisible();
  CursorSetVisible(false);
  m_escLatch = 0;
  if (m_display) {
    m_display->ClearFront(0, 0, 0);
    m_display->ClearBack(0, 0, 0);
  }
  m_moviePlayer->SetVolume(m_settings.m_soundVolume);
  m_moviePlayer->Play(m_display ? m_display->m_front : nullptr, &client, 0x20001, &CGameWnd::MovieFrame,
                      this);
  m_moviePlayer->Close();
  if (pointerShown) CursorSetVisible(true);
  if (m_display) m_display->FlipToGdi();
  if (m_musicStream) m_musicStream->FadeIn(40);
  return true;
}

void CGameWnd::SetSoundVolume(int32_t v) {
  m_settings.m_soundVolume = v;
  snd_set_volume(v);
}

void CGameWnd::SetGamma(int32_t g) {
  m_settings.m_gamma = g;
  uint16_t ramp[3][256];
  BuildGammaRamp(GammaLevel(g), ramp[0]);
  memcpy(ramp[1], ramp[0], sizeof ramp[0]);
  memcpy(ramp[2], ramp[0], sizeof ramp[0]);
  os_set_gamma_ramp(m_hWnd, ramp);
}

namespace {
// One glyph file into a slot's half, at most the buffer's size; a slot
// without glyphs or a file that does not open keeps what it had.
void load_glyph_file(int32_t slot, int32_t half, const char* path) {
  uint8_t* data = font_glyph_data(slot, half);
  const FontSlot* s = font_slot(slot);
  if (!data || !s) return;
  const FontHalf& h = half == FONT_WIDE ? s->wide : s->narrow;
  const int64_t capacity = static_cast<int64_t>(h.glyphCount) * h.bytesPerGlyph;
  const int32_t file = file_open(path, 0);
  if (file < 0) return;
  int64_t size = file_size(file);
  if (size > capacity) size = capacity;
  if (size > 0) file_read(file, data, static_cast<int32_t>(size));
  file_close(file);
}
}  // namespace

void CGameWnd::SetFontStyle(int32_t style) {
  if (style == m_settings.m_font) return;
  m_settings.m_font = style;
  static const char* const kFiles[3][4] = {
      {"font\\NewMing.20", "font\\NewMingAsc.20", "font\\NewMing.16", "font\\NewMingASC.16"},
      {"font\\CFont.20", "font\\EFont.20", "font\\mbcht.16", "font\\mbeng.16"},
      {"font\\Font2Cht.20", "font\\Font2Eng.20", "font\\Font2Cht.16", "font\\Font2Eng.16"},
  };
  if (style < 0 || style > 2) return;
  load_glyph_file(0, FONT_WIDE, kFiles[style][0]);
  load_glyph_file(0, FONT_NARROW, kFiles[style][1]);
  load_glyph_file(4, FONT_WIDE, kFiles[style][2]);
  load_glyph_file(4, FONT_NARROW, kFiles[style][3]);
}

// A new game starts from the files again. It runs before the first stage is
// entered, so nothing that stage's scripts set is wiped afterwards.
void CGameWnd::ResetForNewGame() {
  for (int32_t i = 0; i < 32768; ++i) WorldSetFlag(m_world, i, 0);
  if (CRoleTable* roles = GetRoleTable()) roles->Load("setting\\roles.ini");
  DestroyPlayerData(m_playerData);
  m_playerData = CreatePlayerData();
  g_playerData = m_playerData;
}

void CGameWnd::ReloadObjectData() {
  objdef_free();
  objdef_load("setting\\things.obd");
  if (CSpriteList* list = GetSpriteList()) list->ReloadAllShapes();
  if (CSpriteList* list = GetUISpriteList()) list->ReloadAllShapes();
}

void CGameWnd::ReloadScripts() {
  for (int32_t& slot : m_scriptModules) {
    if (slot == -1) continue;
    scr_unload_module(slot);
    slot = -1;
  }
  InitScriptSystem();
}
