// The script side of the game: the start-up modules of "setting\system.ini",
// the game's commands under their fixed ids, the five wait hooks, and the
// story's first function.
//
// Sources: script_system.cpp (start-up, hooks, the rules every command
// shares) and script_commands_*.cpp, one file per block of commands.
#pragma once
#include <cstdint>

#include "engine/script/script_native.h"

class CMapObject;
class CSprite;

// Wait hooks the game registers.
enum : int32_t {
  WAIT_DIALOGUE = 1,
  WAIT_SCENE_CHANGE = 2,
  WAIT_ACTION = 3,
  WAIT_SHOP = 4,
  WAIT_FIGHT = 5,
};

constexpr int32_t kStartupModuleSlots = 64;

// Called once by the start-up after the machine and its file hooks are up.
// False when "setting\system.ini" does not open (its error recorded).
bool InitScriptSystem();

// Registers every game command; the blocks go in increasing id order.
void RegisterGameCommands();
void RegisterSystemCommands();    // 1-21, 71, 88, 90, 91
void RegisterScreenCommands();    // 13-23, 43, 61, 62, 83
void RegisterDialogueCommands();  // 24-26, 34, 35, 40, 41, 49, 63, 86, 89
void RegisterShopCommands();      // 28, 29, 36, 37, 42, 60
void RegisterPartyCommands();     // 32, 33, 38, 39, 44-59, 69, 72, 73, 80-82, 87
void RegisterWorldCommands();     // 27, 30, 31, 64-68, 70, 84, 85
void RegisterObjectCommands();    // 256-418
void RegisterWaitHooks();

// The five hooks (non-zero: keep waiting).
int32_t WaitDialogueHook(ScriptWaitCell* cells, int32_t count);
int32_t WaitSceneChangeHook(ScriptWaitCell* cells, int32_t count);
int32_t WaitActionHook(ScriptWaitCell* cells, int32_t count);
int32_t WaitShopHook(ScriptWaitCell* cells, int32_t count);
int32_t WaitFightHook(ScriptWaitCell* cells, int32_t count);

// Shared by the commands: a map sprite or map object by handle, a screen
// sprite by handle (null for a handle that names nothing, or names a
// sprite of another kind), and a character 0-5 (null otherwise).
CSprite* ScriptMapSprite(int32_t handle);
CMapObject* ScriptMapObject(int32_t handle);
CSprite* ScriptScreenSprite(int32_t handle);
class CCharacter;
CCharacter* ScriptCharacter(int32_t c);
// 16.16 to a script float of whole pixels and back; angles in 256 a turn.
float ScriptFromFixed(int32_t v);
int32_t ScriptToFixed(float v);
