// The game window, which is also the application object: it loads the game
// settings from the settings store and writes them back, owns the long-lived
// game objects, gives the model and the interface the game's services, and
// runs the shutdown of the whole program from its destructor.
#pragma once
#include <cstdint>

#include "engine/core/basewnd.h"
#include "engine/display/display.h"
#include "game/cursor.h"
#include "game/font_manager.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/input_record.h"

class CProcess;
class CSoundStream;
class CMoviePlayer;
class CProcessManager;
class CSpriteList;
class CMenuManager;
class CObjDataTable;
class CMagicTable;
class CWorld;
class CStringTable;
class CStoreTable;
class CRoleTable;
class CMonsterTable;
class CWeaponTable;
class CThingTable;
class CItemTable;
class CMagicBallTable;
class CMagicBookTable;
class CTreasureTable;
class CGroupTable;
class CAreaTable;
class CMessageTable;
class CLevelTable;
class CFixMessageTable;
class CPlayerData;
struct PakArchive;

// The settings key in the store.
extern const char kSettingsKey[];

class CGameWnd : public CBaseWnd, public CGameServices {
 public:
  CGameWnd();
  ~CGameWnd() override;

  bool Create(void* instance, const char* className, const char* title, OsWindow parent);
  // Virtual so that tests of the loop alone can start only what it needs.
  virtual bool Init();
  void Run();
  bool Quit();
  void TogglePause();
  // The frame-rate meter and, in debug mode with the right Ctrl key held,
  // the debug text: queued on the overlay layer before the process draws.
  void DrawOverlay(int32_t fps);
  // One step of the music stream's volume ramp: once per pass of the main
  // loop, and once per frame of the battle's own loop.
  void UpdateMusicFade();
  int MessageBox(const char* text, const char* caption, uint32_t style);

  // Music, voice, movies, volumes, gamma, font style and the new-game reset.
  bool PlayMusic(const char* name, bool loop, int32_t fadeInSteps) override;
  void FadeOutMusic(int32_t steps);
  void SetMusicVolume(int32_t v) override;
  bool PlayVoice(const char* name);
  void StopVoice() override;
  // True when the movie opened and played (to its end or to Esc).
  bool PlayMovie(const char* name);
  void SetSoundVolume(int32_t v) override;
  void SetGamma(int32_t g) override;
  void SetFontStyle(int32_t style) override;
  // The interface's status box, for the model's feedback.
  void ShowStatusMessage(const char* text, int32_t updates, uint16_t colour, uint16_t shadow) override;
  void ResetForNewGame();
  // The debug keys' reloads: F11 the object definitions and every sprite's
  // shapes, F12 the script modules.
  void ReloadObjectData();
  void ReloadScripts();
  // The movie player's frame callback (this window as its argument).
  static int MovieFrame(OsSurface* frame, const DisplayRect* source, const DisplayRect* size,
                        void* wnd);

  void LoadSettings();
  void SaveSettings();
  void ShutdownEngine();

  void ParseCommandLine(int argc, char** argv);
  void SetInputFileName(const char* name);
  const char* GetInputFileName() const { return m_inputFileName; }
  // Once per game-play update, right after the input poll.
  void RecordOrPlayInput();
  void FlushInputRecording();
  // The recording core: one update's record in, or the next one out (false
  // when playback has ended or there is nothing to play).
  void RecordInput(const InputRecord& record);
  bool PlayInput(InputRecord* record);

  // Alt+Enter: refused while a battle runs.
  virtual bool CanToggleFullScreen() const;

  void GetErrorText(int32_t flag, int32_t code, char* buffer, int size) override;
  void OnDestroy() override;
  void OnSysChar(uintptr_t wParam, intptr_t lParam) override;
  void OnChar(uintptr_t wParam, intptr_t lParam) override;
  void OnKeyDown(uintptr_t wParam, intptr_t lParam) override;
  void OnKeyUp(uintptr_t wParam, intptr_t lParam) override;
  void OnSysKeyDown(uintptr_t wParam, intptr_t lParam) override;
  void OnSysKeyUp(uintptr_t wParam, intptr_t lParam) override;
  void OnActivateApp(int active) override;
  void OnMouseMove(uintptr_t wParam, intptr_t lParam) override;
  void OnLButtonDown(uintptr_t wParam, intptr_t lParam) override;
  void OnLButtonUp(uintptr_t wParam, intptr_t lParam) override;
  void OnLButtonDblClk(uintptr_t wParam, intptr_t lParam) override;
  void OnRButtonDown(uintptr_t wParam, intptr_t lParam) override;
  void OnRButtonUp(uintptr_t wParam, intptr_t lParam) override;
  void OnRButtonDblClk(uintptr_t wParam, intptr_t lParam) override;
  void OnMButtonDown(uintptr_t wParam, intptr_t lParam) override;
  void OnMButtonUp(uintptr_t wParam, intptr_t lParam) override;
  void OnMButtonDblClk(uintptr_t wParam, intptr_t lParam) override;
  void OnMove(uintptr_t wParam, intptr_t lParam) override;
  void OnSize(uintptr_t wParam, intptr_t lParam) override;
  bool OnSysCommand(uintptr_t wParam, intptr_t lParam) override;

  // Accessors.
  CDisplay* GetDisplay() const { return m_display; }
  bool IsQuitting() const { return m_quit != 0; }
  bool IsPaused() const { return m_paused != 0; }
  // The movie-abort latch: a playing movie ends once it is set; starting a
  // movie clears it.
  bool IsEscLatched() const { return m_escLatch != 0; }
  void ClearEscLatch() { m_escLatch = 0; }
  CSoundStream* GetMusicStream() const { return m_musicStream; }
  CSoundStream* GetVoiceStream() const { return m_voiceStream; }
  bool GetSoftwareCursor() const { return m_softwareCursor != 0; }
  void SetSoftwareCursor(bool on) { m_softwareCursor = on ? 1 : 0; }
  bool IsFullScreen() const { return m_fullScreen != 0; }
  void SetFullScreen(bool on) { m_fullScreen = on ? 1 : 0; }
  int32_t GetGameSpeed() const { return m_gameSpeed; }
  void SetGameSpeed(int32_t speed) { m_gameSpeed = speed; }
  int32_t GetHardware() const { return m_hardware; }
  int32_t GetMovieType() const { return m_movieType; }
  void SetMovieType(int32_t type) { m_movieType = type; }
  int32_t GetJumpProc() const { return m_jumpProc; }
  int32_t GetJumpLocation() const { return m_jumpLocation; }
  int32_t GetJumpPos() const { return m_jumpPos; }
  bool GetShowFPS() const { return m_showFPS != 0; }
  void SetShowFPS(bool on) { m_showFPS = on ? 1 : 0; }
  const char* GetStartScript() const { return m_startScript; }
  const uint8_t* GetDeviceId() const { return m_deviceId; }
  // The user settings and the mode flags.
  CGameSettings& GetSettings() { return m_settings; }
  const CGameSettings& GetSettings() const { return m_settings; }
  int32_t GetD3DDevice() const { return m_d3dDevice; }
  int32_t GetScriptModule(int slot) const {
    return slot >= 0 && slot < 64 ? m_scriptModules[slot] : -1;
  }
  void SetScriptModule(int slot, int32_t module) {
    if (slot >= 0 && slot < 64) m_scriptModules[slot] = module;
  }
  const char* GetMusicName() const { return m_musicName; }
  CMoviePlayer* GetMoviePlayer() const { return m_moviePlayer; }
  CFontManager* GetFontManagerObject() { return &m_fontManager; }
  PakArchive* GetMainArchive() const { return m_mainArchive; }
  PakArchive* GetShapeArchive() const { return m_shapeArchive; }
  PakArchive* GetMusicArchive() const { return m_musicArchive; }
  const uint16_t (*GetSavedGammaRamp() const)[256] { return m_savedGammaRamp; }
  bool IsGammaSaved() const { return m_gammaSaved != 0; }

 protected:
  // The current process and the switch to the requested one. No process
  // exists until the process manager is joined: there is nothing to update
  // or draw, and no switch.
  virtual CProcess* CurrentProcess();
  virtual void SwitchProcess();

  uint8_t m_quit;
  uint8_t m_escLatch;
  uint8_t m_paused;
  CDisplay* m_display;
  CSoundStream* m_musicStream;
  CSoundStream* m_voiceStream;
  CMoviePlayer* m_moviePlayer;
  int32_t m_gameSpeed;
  CProcessManager* m_processManager;
  CSpriteList* m_spriteList;
  CSpriteList* m_uiSpriteList;
  CMenuManager* m_menuManager;
  CObjDataTable* m_objDataTable;
  CMagicTable* m_magicTable;
  CWorld* m_world;
  CStringTable* m_stringTable;
  CStoreTable* m_storeTable;
  CRoleTable* m_roleTable;
  CMonsterTable* m_monsterTable;
  CWeaponTable* m_weaponTable;
  CThingTable* m_thingTable;
  CItemTable* m_itemTable;
  CMagicBallTable* m_magicBallTable;
  CMagicBookTable* m_magicBookTable;
  CTreasureTable* m_treasureTable;
  CGroupTable* m_groupTable;
  CAreaTable* m_areaTable;
  CMessageTable* m_messageTable;
  CLevelTable* m_levelTable;
  CFixMessageTable* m_fixMessageTable;
  CPlayerData* m_playerData;
  CCursor m_cursor;
  CFontManager m_fontManager;
  CGameSettings m_settings;
  char m_musicName[128];
  char m_inputFileName[128];
  uint8_t* m_inputBuffer;  // kInputBufferRecords packed records
  int32_t m_inputCount;
  int32_t m_inputFilePos;
  int32_t m_inputAvailable;
  uint8_t m_fullScreen;
  uint8_t m_softwareCursor;
  int32_t m_hardware;
  int32_t m_movieType;
  int32_t m_jumpProc;
  int32_t m_jumpLocation;
  int32_t m_jumpPos;
  uint8_t m_showFPS;
  char m_startScript[64];
  uint8_t m_deviceId[16];
  uint16_t m_savedGammaRamp[3][256];
  int32_t m_d3dDevice;
  uint8_t m_gammaSaved;
  PakArchive* m_mainArchive;
  PakArchive* m_shapeArchive;
  PakArchive* m_musicArchive;
  int32_t m_scriptModules[64];

 private:
  void AppendInputBuffer();
  bool CreateSingletons();
};

extern CGameWnd* g_gameWnd;
CGameWnd* GetGameWnd();
// The battle's view of the current game window and its game-play process
// (game_window_battle.cpp), handed over before the battle system is made.
class CBattleHost;
CBattleHost* GameBattleHost();

// First command-line pass: "-?", "-VER" (the version box, after which the
// game starts), "-Save" and "-Load".
void ParseStartOptions(int argc, char** argv);

// The program: creates the game window and runs the game; returns the exit
// code. make, when given, builds the game window object instead of new.
int GameMain(int argc, char** argv, CGameWnd* (*make)() = nullptr);
