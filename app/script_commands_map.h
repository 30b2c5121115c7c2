// The script commands that reach the map: sprites and screen sprites by
// handle, map objects and their walks, the current stage's keyed objects and
// markers, and stage and scene changes. RegisterObjectCommands (declared
// with the script start-up) registers the three blocks below in increasing
// order of id; each Register function here registers its own block.
//
// Sources by block: script_commands_sprites.cpp (queries, settings,
// animation, effects, creation and removal, screen sprites),
// script_commands_objects.cpp (map objects, the leader and vehicles) and
// script_commands_stage.cpp (keyed objects, markers, stage and scene
// changes, the freeze, Assert).
#pragma once
#include <cstdint>

#include "app/script_system.h"

void RegisterSpriteCommands();
void RegisterMapObjectCommands();
void RegisterStageCommands();

// The stand point of FindStandPoint and the marker point of NextMarker and
// both cursors are shared by every script; tests reset them.
void ResetMapCommandState();
// A facing from a script angle: (angle x 65536) & 0xFFFFFF.
int32_t ScriptFacing(float angle);
