// What the game asks of the battle: making and dropping its objects over the
// game's display, running one fight modally, and its result; and what the
// battle asks of the program above it, through CBattleHost.
#pragma once
#include <cstdint>

class CDisplay;
struct OsWindowRec;

// The battle sits below the program room (the game window and its game-play
// process), so it cannot include them: the program implements this interface
// and hands it over with SetBattleHost at start-up, before CreateBattleSystem.
// Every call the battle makes of the game window or of the pending fight goes
// through it.
class CBattleHost {
 public:
  virtual ~CBattleHost() = default;

  // The game window's display (its DirectDraw object, primary surface and
  // back buffer) and its window.
  virtual CDisplay* GetDisplay() = 0;
  virtual OsWindowRec* GetWindowHandle() = 0;
  // The game window's quit flag, full-screen flag, cheat and debug modes.
  virtual bool IsQuitting() = 0;
  // False while another application is active: the battle's pump then
  // waits, as the game's own loop does.
  virtual bool IsActive() { return true; }
  virtual bool IsFullScreen() = 0;
  virtual bool IsCheatMode() = 0;
  virtual bool IsDebugMode() = 0;
  // The game settings the battle copies into its set-up.
  virtual int32_t GetMagicEffect() = 0;
  virtual int32_t GetBattleInterlace() = 0;
  virtual int32_t GetBattleShadow() = 0;
  virtual int32_t GetBattleScene() = 0;
  // The game's input recording ("-Save", "-Load") through a fight, asked by
  // the pump right after it polled: newUpdate is true on the first pump
  // after each battle update, which records or plays one record, and false
  // on the pumps between, which keep the input that record gave. A fight
  // thus takes one record an update, as the map does.
  virtual void RecordOrPlayBattleInput(bool newUpdate) { (void)newUpdate; }
  // CGameWnd::PlayMusic, FadeOutMusic and UpdateMusicFade.
  virtual void PlayMusic(const char* name, int32_t loop, int32_t fadeSteps) = 0;
  virtual void FadeOutMusic(int32_t steps) = 0;
  virtual void UpdateMusicFade() = 0;
  // The game-play process's pending fight: CGamePlayProcess::GetFightArea,
  // GetFightMonsterGroup and the request's flag word.
  virtual int32_t GetFightArea() = 0;
  virtual int32_t GetFightMonsterGroup() = 0;
  virtual int32_t GetFightFlags() = 0;
};

void SetBattleHost(CBattleHost* host);
CBattleHost* GetBattleHost();

// 1 when the battle's objects were made over the game's display (hardware 0:
// the software renderer, otherwise the first 3D device), 0 on failure.
int32_t CreateBattleSystem(int32_t hardware);
// Drops them, the battle object first and the display facade last.
void DestroyBattleSystem();
// True while a battle runs; the game window refuses the full-screen toggle
// then.
bool IsInBattle();
// Runs the requested fight to its end on the main thread, in its own loop.
// True only when a debug-mode Esc left the fight; the outcome is
// GetBattleResult's.
bool RunBattle();
// 1 when the party won or the fight ended without its defeat, 0 when it lost.
uint8_t GetBattleResult();
// The battle loop's per-frame hook: messages, input, queued sounds, the
// music fade, the held keys. False once the game is quitting.
bool PumpBattleFrame();
// Copies the engine's mouse state into the battle's mouse record.
void ReadBattleMouse();
