// The script commands that reach the map: sprites and screen sprites by
// handle, map objects and their walks, the current stage's keyed objects and
// markers, and stage and scene changes. The script start-up registers them
// with the game's other commands; each Register function registers its
// block in increasing order of id.
//
// Sources by block: script_commands_sprites.cpp (queries, settings,
// animation, effects, creation and removal, screen sprites),
// script_commands_objects.cpp (map objects, the leader and vehicles) and
// script_commands_stage.cpp (keyed objects, markers, stage and scene
// changes, the freeze, Assert).
#pragma once
#include <cstdint>

#include "engine/script/script_native.h"

void RegisterSpriteCommands();
void RegisterObjectCommands();
void RegisterStageCommands();
// All three blocks, then the two wait hooks their waiting commands use.
void RegisterMapCommands();

// Wait hook 2: busy while the game-play process's stage-change word has bit
// 0 or bit 2 set (an arrival phase or a scene change).
int32_t WaitSceneChangeHook(ScriptWaitCell* cells, int32_t count);
// Wait hook 3: busy while the object of the integer argument exists and its
// current action is the text argument (case-insensitive).
int32_t WaitActionHook(ScriptWaitCell* cells, int32_t count);

// The stand point of FindStandPoint and the marker point of NextMarker and
// both cursors are shared by every script; tests reset them.
void ResetMapCommandState();

// Script positions and angles in 16.16, from a script float: truncated,
// held within 32 bits (a NaN is 0).
int32_t ScriptFixed(float v);
// A facing from a script angle: (angle x 65536) & 0xFFFFFF.
int32_t ScriptFacing(float angle);
